#include "editor/attributes/PlainTextAttributesProcessor.h"

#include "editor/fonts/FontManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/view/TextHost.h"

using platform::Range;

PlainTextAttributesProcessor::PlainTextAttributesProcessor(TextHost* textView, TextStorage* textStorage)
    : TextAttributesProcessor(textView, textStorage)
{
    textView->setRichText(isRichText());
    processContent();
}

void PlainTextAttributesProcessor::processContent()
{
    TextAttributesProcessor::processContent();
    textView()->setFont(FontManager::sharedFontManager().currentFont());
    fixParagraphAttributes();
    setDidProcessContent(true);
}

void PlainTextAttributesProcessor::handleDidReadSelectionFromPasteboard() { fixParagraphAttributes(); }

void PlainTextAttributesProcessor::handleApplyNewFont(const QFont& newFont, const QVariantList&)
{
    textView()->setFont(newFont);
}

void PlainTextAttributesProcessor::fixAttributesForAttributedString(AttributedString& text, Range range)
{
    TextAttributesProcessor::fixAttributesForAttributedString(text, range);
    if (text.isEmpty())
        return;
    range = range.intersection(Range(0, text.length()));
    TextAttributes attributes;
    for (const QString& name : {TextAttribute::BackgroundColor, TextAttribute::ForegroundColor, TextAttribute::Shadow,
                                TextAttribute::UnderlineColor, TextAttribute::UnderlineStyle})
        attributes.insert(name, nullAttributeValue());
    attributes.insert(TextAttribute::Ligature, 0);
    text.beginEditing();
    setOrRemoveAttributes(text, attributes, range);
    text.endEditing();
}

void PlainTextAttributesProcessor::fixParagraphAttributes()
{
    TextStorage& storage = *textStorage();
    if (storage.isEmpty())
        return;
    storage.beginEditing();
    storage.removeAttribute(TextAttribute::ParagraphStyle, wholeText());
    storage.addAttribute(TextAttribute::ParagraphStyle,
                         TextAttributeValues::paragraphStyleValue(textView()->defaultParagraphStyle()), wholeText());
    storage.endEditing();
}
