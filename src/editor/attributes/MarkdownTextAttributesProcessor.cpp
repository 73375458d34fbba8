/*
 * Attaches the Markdown syntax highlighter to a text view and its storage, and decides when a
 * highlighting pass runs. The constructor ties the highlighter to this processor and the storage,
 * reads the highlighting setting, passes on the theme's markup colour, processes the content,
 * becomes the storage's delegate and watches the view's bounds. The view's frame is watched only
 * after the first layout. Every trigger ends in runSyntaxHighlighter, which turns the visible rect
 * into whole lines within the layout blocks that hold them, cuts them at the laid-out text and
 * runs one pass. Edits outside a pass only reset the plain look of text that grew.
 */
#include "editor/attributes/MarkdownTextAttributesProcessor.h"

#include "editor/fonts/FontManager.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextHost.h"

#include <QFontMetricsF>
#include <QObject>

using platform::NotificationCenter;
using platform::Range;

namespace {

// The lines holding a range, their line endings included, looked for only within a window.
Range linesWithin(const AttributedString& text, Range range, Range window)
{
    // Starts at the later of the range's start and the window's start, then steps back to just
    // after the previous line terminator, never before the window's start.
    qsizetype start = std::max(range.location, window.location);
    while (start > window.location && !isLineTerminator(text.characterAt(start - 1)))
        --start;
    // Example: window (0,100), range (10,5), terminators at 7 and 20. The start steps back from 10
    // to 8, the end runs from 15 to 20, the terminator is taken, and the result is (8,13).
    qsizetype end = std::min(range.end(), window.end());
    while (end < window.end() && !isLineTerminator(text.characterAt(end)))
        ++end;
    if (end < window.end()) {
        // A CR LF pair is one line ending, so both characters are taken; any other terminator
        // takes one character. A line cut by the window's end takes none.
        const bool pair = text.characterAt(end) == u'\r' && end + 1 < window.end() && text.characterAt(end + 1) == u'\n';
        end += pair ? 2 : 1;
    }
    // The max keeps the length from going negative when the end falls before the start.
    return Range(start, std::max(start, end) - start);
}

} // namespace

MarkdownTextAttributesProcessor::MarkdownTextAttributesProcessor(TextHost* textView, TextStorage* textStorage)
    : TextAttributesProcessor(textView, textStorage)
{
    m_finishedLayout = false;
    m_isPerformingSyntaxHighlight = false;
    // Read only here, so a later change of the setting does not reach this processor.
    m_doSyntaxHighlighting = QuilloUserDefaults::standardUserDefaults().markdownSyntaxHighlighting();
    // Made before updateThemeValues, which returns early without a highlighter, so the markup
    // colour reaches it.
    m_syntaxHighlighter = std::make_unique<MarkdownSyntaxHighlighter>();
    m_syntaxHighlighter->setAttributesProcessor(this);
    m_syntaxHighlighter->setAttributedString(textStorage);
    updateThemeValues();
    processContent();
    // The storage's delegate is set only after the content has been processed.
    textStorage->setDelegate(this);
    // Scrolling reruns a pass; the token is removed in the destructor.
    m_boundsObserver = NotificationCenter::defaultCenter().addObserver(
        TextViewBoundsDidChangeNotification, textView,
        [this](const platform::Notification&) { viewBoundsDidChange(); });
}

MarkdownTextAttributesProcessor::~MarkdownTextAttributesProcessor()
{
    NotificationCenter::defaultCenter().removeObserver(m_boundsObserver);
    NotificationCenter::defaultCenter().removeObserver(m_frameObserver);
}

void MarkdownTextAttributesProcessor::processContent()
{
    TextAttributesProcessor::processContent();
    // With empty storage the content is not marked as processed, so textStorageDidProcessEditing
    // calls processContent again on the first edit that leaves text.
    if (textStorage()->isEmpty())
        return;
    textView()->setFont(FontManager::sharedFontManager().currentFont());
    fixParagraphAttributesForRange(wholeText());
    setDidProcessContent(true);
}

void MarkdownTextAttributesProcessor::processRevertedDocumentContent()
{
    TextAttributesProcessor::processRevertedDocumentContent();
    runSyntaxHighlighter();
}

void MarkdownTextAttributesProcessor::fixAttributesForAttributedString(AttributedString& text, Range range)
{
    TextAttributesProcessor::fixAttributesForAttributedString(text, range);
    // After the base fixes, colours, shadow, underline and links are removed and the current
    // editor font is set, so inserted text starts plain; colours come back only through a
    // highlighting pass.
    clearAndSetAttributes(text, range,
                          {TextAttribute::BackgroundColor, TextAttribute::ForegroundColor, TextAttribute::Shadow,
                           TextAttribute::UnderlineStyle, TextAttribute::UnderlineColor, TextAttribute::Link},
                          {{TextAttribute::Font, QVariant::fromValue(FontManager::sharedFontManager().currentFont())}});
}

double MarkdownTextAttributesProcessor::defaultTabInterval() const
{
    const QFont font = FontManager::sharedFontManager().currentFont();
    const QFontMetricsF metrics(font);
    const double space = metrics.horizontalAdvance(QStringLiteral(" "));
    // Example: a space advance of 7.5 gives 30; a zero-width space falls back to four times the
    // widest glyph.
    return space > 0 ? 4 * space : 4 * metrics.maxWidth();
}

void MarkdownTextAttributesProcessor::updateThemeValues()
{
    TextAttributesProcessor::updateThemeValues();
    if (!m_syntaxHighlighter)
        return;
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    const QuilloColorRef markup = theme ? theme->themeMarkdownMarkupColor() : nullptr;
    // An invalid colour when there is no theme or no markup colour; the highlighter then draws
    // markup in the text colour.
    m_syntaxHighlighter->setMarkupColor(markup ? *markup : QColor());
}

void MarkdownTextAttributesProcessor::handleDidChangeText()
{
    // Edits before the first layout do not highlight; handleDidFinishFirstLayout runs the first
    // pass.
    if (m_finishedLayout)
        runSyntaxHighlighter();
}

void MarkdownTextAttributesProcessor::handleDidFinishFirstLayout()
{
    m_finishedLayout = true;
    runSyntaxHighlighter();
    // Drops any earlier frame observer, so a repeated notice does not register a second one.
    NotificationCenter::defaultCenter().removeObserver(m_frameObserver);
    m_frameObserver = NotificationCenter::defaultCenter().addObserver(
        TextViewFrameDidChangeNotification, textView(),
        [this](const platform::Notification&) { viewFrameDidChange(); });
}

void MarkdownTextAttributesProcessor::viewBoundsDidChange() { runSyntaxHighlighter(); }

void MarkdownTextAttributesProcessor::viewFrameDidChange() { runSyntaxHighlighter(); }

void MarkdownTextAttributesProcessor::handleThemeChange()
{
    TextAttributesProcessor::handleThemeChange();
    runSyntaxHighlighter();
}

void MarkdownTextAttributesProcessor::handleDidReadSelectionFromPasteboard()
{
    // Pasted text gets the paragraph attributes of the whole text before the pass colours it.
    fixParagraphAttributesForRange(wholeText());
    runSyntaxHighlighter();
}

TextAttributes MarkdownTextAttributesProcessor::temporaryAttributesAtCharacterIndex(qsizetype,
                                                                                   const TextAttributes& base)
{
    // Drawing only: the theme's text colour and shadow fill in where the base attributes, which
    // carry the highlighter's colours, set none.
    TextAttributes attributes = base;
    if (textColor() && !attributes.contains(TextAttribute::ForegroundColor))
        attributes.insert(TextAttribute::ForegroundColor, colorAttributeValue(textColor()));
    if (textShadow() && !attributes.contains(TextAttribute::Shadow))
        attributes.insert(TextAttribute::Shadow, shadowAttributeValue(textShadow()));
    return attributes;
}

void MarkdownTextAttributesProcessor::handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes)
{
    TextAttributesProcessor::handleApplyNewFont(newFont, oldFontSizes);
    TextStorage& storage = *textStorage();
    if (storage.isEmpty())
        return;
    const double interval = defaultTabInterval();
    storage.beginEditing();
    // After the base handling, each paragraph-style run gets the new font's tab interval; a run
    // without a style gets the default style with that interval.
    storage.enumerateAttribute(TextAttribute::ParagraphStyle, wholeText(), [&](const QVariant& value, Range run, bool&) {
        ParagraphStyle style = value.isValid() ? value.value<ParagraphStyle>() : ParagraphStyle::defaultParagraphStyle();
        style.defaultTabInterval = interval;
        storage.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style), run);
    });
    storage.endEditing();
}

void MarkdownTextAttributesProcessor::handleTypographyChanges(QObject* sender)
{
    TextStorage& storage = *textStorage();
    const auto* converter = dynamic_cast<const TextAttributesConverter*>(sender);
    if (storage.isEmpty() || !converter)
        return;
    qsizetype index = textView()->selectedRange().location;
    // Clamped to the last character: with the caret at the end of 10 characters, index 9 is read.
    if (index >= storage.length())
        index = storage.length() - 1;
    const TextAttributes converted = converter->convertAttributes(storage.attributesAtIndex(std::max<qsizetype>(0, index)));
    const QFont font = TextAttributeValues::font(converted, FontManager::sharedFontManager().currentFont());
    // Font features travel as the font's feature settings; a QFont carries none of its own, so
    // the converter hands them over as an attribute of their own.
    QVariantMap descriptorAttributes;
    if (const auto features = converted.constFind(FontManager::FontFeatureSettingsAttribute);
        features != converted.constEnd())
        descriptorAttributes.insert(FontManager::FontFeatureSettingsAttribute, *features);
    // Gets an empty map when the converter gave no feature settings.
    FontManager::sharedFontManager().setFontFeatures(FontManager::fontFeaturesFromFontAttributes(descriptorAttributes));
    storage.beginEditing();
    // One font for the whole text, taken from the converted attributes or the current editor font.
    storage.addAttribute(TextAttribute::Font, QVariant::fromValue(font), wholeText());
    storage.endEditing();
}

void MarkdownTextAttributesProcessor::textStorageDidProcessEditing(TextStorage& storage)
{
    // A pass's own edits, and edits that leave the storage empty, are ignored.
    if (m_isPerformingSyntaxHighlight || storage.isEmpty())
        return;
    if (!didProcessContent()) {
        processContent();
        return;
    }
    // Deletions and attribute-only edits keep their attributes.
    if (storage.changeInLength() <= 0)
        return;
    // Only the laid-out part of the edited range is reset.
    const Range range = validLayoutManagerRangeForRange(storage.editedRange());
    if (range.length > 0)
        fixAttributesForAttributedString(storage, range);
}

void MarkdownTextAttributesProcessor::runSyntaxHighlighter()
{
    // A pass's own edits can move the view (its scroll range follows the layout); they must
    // not start a pass inside the pass.
    if (!m_syntaxHighlighter || !m_doSyntaxHighlighting || m_isPerformingSyntaxHighlight)
        return;
    QuilloLayoutManager* layoutManager = textView()->layoutManager();
    TextStorage& storage = *textStorage();
    // A pass needs a layout manager that lays out this storage.
    if (!layoutManager || layoutManager->textStorage() != &storage || storage.isEmpty())
        return;
    const QSizeF inset = textView()->textContainerInset();
    // The visible rect is moved into container coordinates by taking away the inset.
    const QRectF visible = textView()->documentVisibleRect().translated(-inset.width(), -inset.height());
    const Range characters = layoutManager->characterRangeForRect(visible);
    // The lines holding the visible characters, within the layout blocks that hold them: a
    // paragraph too long to lay out whole is highlighted around the view, not from its start
    // to its end.
    const Range firstBlock = layoutManager->blockRangeAtIndex(characters.location);
    const Range lastBlock = layoutManager->blockRangeAtIndex(characters.end());
    // The max gives an empty window instead of a negative length when the last block ends before
    // the first starts.
    const Range window(firstBlock.location, std::max(lastBlock.end(), firstBlock.location) - firstBlock.location);
    const Range range = validLayoutManagerRangeForRange(linesWithin(storage, characters, window));
    if (range.length == 0)
        return;
    // The flag stays set for the whole pass, so the pass's edits do not start another one.
    m_isPerformingSyntaxHighlight = true;
    m_syntaxHighlighter->processRange(range);
    m_isPerformingSyntaxHighlight = false;
}

Range MarkdownTextAttributesProcessor::validLayoutManagerRangeForRange(Range range) const
{
    const QuilloLayoutManager* layoutManager = textView()->layoutManager();
    // Without a matching layout manager, or for a not-found range, an empty range at the same
    // location is returned, so callers do nothing.
    if (!layoutManager || layoutManager->textStorage() != textStorage() || range.isNotFound())
        return Range(range.location, 0);
    return layoutManager->laidOutPartOfRange(range);
}
