/*
 * Keeps plain text plain. The constructor tells the view it is not rich text and processes the
 * content, which gives the view the editor's current font and sets the paragraph attributes of the
 * whole text. A new font goes straight to the view. Fixing a range removes background and
 * foreground colours, shadows and underlines, and sets ligatures to 0.
 */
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
    fixParagraphAttributesForRange(wholeText());
    setDidProcessContent(true);
}

void PlainTextAttributesProcessor::handleDidReadSelectionFromPasteboard() { fixParagraphAttributesForRange(wholeText()); }

void PlainTextAttributesProcessor::handleApplyNewFont(const QFont& newFont, const QVariantList&)
{
    textView()->setFont(newFont);
}

void PlainTextAttributesProcessor::fixAttributesForAttributedString(AttributedString& text, Range range)
{
    TextAttributesProcessor::fixAttributesForAttributedString(text, range);
    clearAndSetAttributes(text, range,
                          {TextAttribute::BackgroundColor, TextAttribute::ForegroundColor, TextAttribute::Shadow,
                           TextAttribute::UnderlineColor, TextAttribute::UnderlineStyle},
                          {{TextAttribute::Ligature, 0}});
}

