/*
 * Attribute processor for rich text: it keeps the user's fonts, colours and lists, and enforces
 * the editor's paragraph defaults and the theme's highlight look. As the storage's delegate, it
 * handles attribute edits that do not shorten the text. It rebuilds highlights from background
 * colours, turns ligatures on and refits paragraph styles. A highlight is stored as a background
 * colour; drawing adds the theme's highlight text colour and shadow. List items are lines made of
 * tabs, a marker and a tab; fixListMarkersInRange rewrites their markers, and indent commands move
 * indents by kIndentStep, never below zero.
 */
#include "editor/attributes/RTFAttributesProcessor.h"

#include "editor/attributes/TextListQueries.h"
#include "editor/fonts/FontManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/view/TextHost.h"

#include <QHash>

#include <cmath>

using platform::Range;

namespace {

// An invalid colour, or no shadow, when the theme sets none.
QColor colorOf(const QuilloColorRef& color) { return color ? *color : QColor(); }

std::optional<QuilloShadow> shadowOf(const QuilloShadowRef& shadow)
{
    return shadow ? std::optional<QuilloShadow>(*shadow) : std::nullopt;
}

// Rounds a positive indent up to the next multiple of the indent step.
double roundedIndent(double indent)
{
    // Zero and negative indents stay as they are; with step s, an indent of 1.1 s becomes 2 s, and
    // one of exactly s stays s.
    if (indent <= 0)
        return indent;
    return std::ceil(indent / RTFAttributesProcessor::kIndentStep) * RTFAttributesProcessor::kIndentStep;
}

struct StyleRun {
    ParagraphStyle style;
    Range range;
};

// The paragraph-style runs of a range, collected before any of them changes.
QList<StyleRun> paragraphStyleRuns(const AttributedString& text, Range range)
{
    QList<StyleRun> runs;
    text.enumerateAttribute(TextAttribute::ParagraphStyle, range, [&](const QVariant& value, Range run, bool&) {
        // Runs without a style get the default style, so later code always has a full style to
        // change.
        runs.append({value.isValid() ? value.value<ParagraphStyle>() : ParagraphStyle::defaultParagraphStyle(), run});
    });
    return runs;
}

} // namespace

RTFAttributesProcessor::RTFAttributesProcessor(TextHost* textView, TextStorage* textStorage)
    : TextAttributesProcessor(textView, textStorage)
{
    processContent();
    textStorage->setDelegate(this);
}

void RTFAttributesProcessor::processContent()
{
    TextAttributesProcessor::processContent();
    if (!textStorage()->isEmpty())
        setDidProcessContent(true);
}

void RTFAttributesProcessor::fixAttributesForAttributedString(AttributedString& text, Range range)
{
    TextAttributesProcessor::fixAttributesForAttributedString(text, range);
    // Strings other than this processor's storage get only the base fixes.
    if (text.isEmpty() || &text != static_cast<AttributedString*>(textStorage()))
        return;
    range = range.intersection(Range(0, text.length()));
    struct BackgroundRun {
        bool highlighted;
        Range range;
    };
    QList<BackgroundRun> runs;
    // Background runs are collected first because highlightRange rewrites the same attribute while
    // the loop runs.
    text.enumerateAttribute(TextAttribute::BackgroundColor, range, [&](const QVariant& value, Range run, bool&) {
        runs.append({value.isValid(), run});
    });
    for (const BackgroundRun& run : std::as_const(runs)) {
        // Each run is highlighted again or cleared, so its text colour and shadow follow the
        // current theme.
        if (run.highlighted)
            highlightRange(run.range);
        else
            removeHighlightFromRange(run.range);
    }
    text.beginEditing();
    // Ligatures are turned on over the whole fixed range.
    text.addAttribute(TextAttribute::Ligature, 1, range);
    text.endEditing();
}

void RTFAttributesProcessor::setParagraphAttributesForAttributedString(AttributedString& text, Range range)
{
    range = range.intersection(Range(0, text.length()));
    if (range.length == 0)
        return;
    // Spacing, line height, tail indent and tab interval always come from the view's defaults.
    const ParagraphStyle defaults = textView()->defaultParagraphStyle();
    // One replacement disc list for each hyphen list, so the paragraphs of a list stay together.
    QHash<quint64, TextList> replacements;
    text.beginEditing();
    for (const StyleRun& run : paragraphStyleRuns(text, range)) {
        ParagraphStyle style = run.style;
        style.paragraphSpacing = defaults.paragraphSpacing;
        style.lineHeightMultiple = defaults.lineHeightMultiple;
        style.tailIndent = defaults.tailIndent;
        style.defaultTabInterval = defaults.defaultTabInterval;
        QList<TextTab> tabs = defaults.tabStops;
        if (!style.textLists.isEmpty()) {
            QList<TextList> lists = style.textLists;
            for (TextList& list : lists) {
                // Example: two runs in hyphen list 7 both get the same new bulleted list, made the
                // first time id 7 is met.
                if (list.markerFormat != QLatin1String("{hyphen}"))
                    continue;
                auto it = replacements.find(list.identifier);
                if (it == replacements.end())
                    it = replacements.insert(list.identifier, TextList::create(bulletedMarkerFormat()));
                list = *it;
            }
            // One leading default tab is dropped for each nesting level past the first. Example: 3
            // lists and stops at 36, 72, 108 and 144 leave 108 and 144.
            for (qsizetype i = 1; i < lists.size() && !tabs.isEmpty(); ++i)
                tabs.removeFirst();
            // If every stop was dropped, the last default stop is kept.
            if (tabs.isEmpty() && !defaults.tabStops.isEmpty())
                tabs.append(defaults.tabStops.last());
            style.textLists = lists;
            style.tabStops = tabs;
            // In the example above the head indent becomes 144, the second stop; a single stop
            // gives that stop plus the tab interval.
            if (tabs.size() >= 2)
                style.headIndent = tabs.at(1).location;
            else if (tabs.size() == 1)
                style.headIndent = tabs.at(0).location + style.defaultTabInterval;
            style.firstLineHeadIndent = 0;
        } else {
            // Tab stops of its own (a table row's columns) stay; others follow the editor's.
            if (style.tabStops.isEmpty() || style.tabStops == ParagraphStyle::defaultParagraphStyle().tabStops)
                style.tabStops = tabs;
            // Non-list paragraphs have their indents rounded up to the indent grid.
            style.firstLineHeadIndent = roundedIndent(style.firstLineHeadIndent);
            style.headIndent = roundedIndent(style.headIndent);
        }
        text.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style), run.range);
    }
    text.endEditing();
}

void RTFAttributesProcessor::textStorageDidProcessEditing(TextStorage& storage)
{
    // Skips empty storage, edits that shorten the text, and edits that changed only characters.
    if (storage.isEmpty() || storage.changeInLength() < 0 || !(storage.editedMask() & TextStorageEditedAttributes))
        return;
    const Range range = storage.editedRange();
    fixAttributesForAttributedString(storage, range);
    // Qt falls back to other fonts glyph by glyph when it draws, so the text's fonts need no
    // fixing for missing glyphs here.
    setParagraphAttributesForAttributedString(storage, range);
}

void RTFAttributesProcessor::handleThemeChange()
{
    TextAttributesProcessor::handleThemeChange();
    // Typing attributes that are highlighted take the new theme's highlight values.
    fixHighlightTypingAttributes();
}

TextAttributes RTFAttributesProcessor::temporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base)
{
    const TextStorage& storage = *textStorage();
    // Indices outside the text or without a background colour get the base drawing attributes.
    if (index < 0 || index >= storage.length()
        || !storage.attributeAtIndex(TextAttribute::BackgroundColor, index).isValid())
        return TextAttributesProcessor::temporaryAttributesAtCharacterIndex(index, base);
    TextAttributes attributes = base;
    // A highlighted character gets the theme's highlight shadow and text colour, replacing those
    // in the base.
    if (textHighlightShadow())
        attributes.insert(TextAttribute::Shadow, shadowAttributeValue(textHighlightShadow()));
    if (textHighlightTextColor())
        attributes.insert(TextAttribute::ForegroundColor, colorAttributeValue(textHighlightTextColor()));
    return attributes;
}

// --- Highlight --------------------------------------------------------------------------------

void RTFAttributesProcessor::handleInsertHighlightForRange(Range range)
{
    range = clipped(range);
    if (range.length == 0)
        return;
    // The change is bracketed by the view's change notifications.
    textView()->shouldChangeTextInRange(range, std::nullopt);
    // The first character decides the toggle: if it is highlighted, the whole range is cleared.
    if (textStorage()->attributeAtIndex(TextAttribute::BackgroundColor, range.location).isValid())
        removeHighlightFromRange(range);
    else
        highlightRange(range);
    textView()->didChangeText();
}

void RTFAttributesProcessor::highlightRange(Range range)
{
    // Without a theme highlight colour nothing is set.
    if (!textHighlightBackgroundColor())
        return;
    setBackgroundColor(colorOf(textHighlightBackgroundColor()), range);
    setForegroundColor(colorOf(textHighlightTextColor()), range);
    setShadow(shadowOf(textHighlightShadow()), range);
}

void RTFAttributesProcessor::removeHighlightFromRange(Range range)
{
    removeAttribute(TextAttribute::BackgroundColor, range);
    // Clearing restores the theme's plain text colour and shadow.
    setForegroundColor(colorOf(textColor()), range);
    setShadow(shadowOf(textShadow()), range);
}

void RTFAttributesProcessor::fixHighlightTypingAttributes()
{
    TextAttributes typing = textView()->typingAttributes();
    // Acts only while typing is highlighted; each value is set to the theme's, or removed when the
    // theme has none.
    if (!typing.value(TextAttribute::BackgroundColor).isValid())
        return;
    auto setOrRemove = [&](const QString& name, const QVariant& value) {
        if (value.isValid())
            typing.insert(name, value);
        else
            typing.remove(name);
    };
    setOrRemove(TextAttribute::BackgroundColor, colorAttributeValue(textHighlightBackgroundColor()));
    setOrRemove(TextAttribute::ForegroundColor, colorAttributeValue(textHighlightTextColor()));
    setOrRemove(TextAttribute::Shadow, shadowAttributeValue(textHighlightShadow()));
    textView()->setTypingAttributes(typing);
}

// --- Typing -----------------------------------------------------------------------------------

bool RTFAttributesProcessor::handleInsertNewline()
{
    const TextStorage& storage = *textStorage();
    if (storage.isEmpty())
        return false;
    const Range selection = textView()->selectedRange();
    // The character before the caret, clamped: a caret at 0 reads index 0, and a caret past the
    // end reads the last character.
    const qsizetype index = std::min(selection.location > 0 ? selection.location - 1 : 0, storage.length() - 1);
    const ParagraphStyle current = TextAttributeValues::paragraphStyle(storage.attributesAtIndex(index));
    TextAttributes typing = textView()->typingAttributes();
    ParagraphStyle style = TextAttributeValues::paragraphStyle(typing);
    // The new paragraph keeps the first-line indent of the paragraph being split.
    style.firstLineHeadIndent = current.firstLineHeadIndent;
    typing.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style));
    textView()->setTypingAttributes(typing);
    return false;
}

void RTFAttributesProcessor::handleDidDeleteBackwards()
{
    TextAttributes typing = textView()->typingAttributes();
    ParagraphStyle style = TextAttributeValues::paragraphStyle(typing);
    // Only when typing is in a list.
    if (style.textLists.isEmpty())
        return;
    const TextStorage& storage = *textStorage();
    const Range line = storage.lineRangeForRange(clipped(textView()->selectedRange()));
    // A line that still has a marker keeps its list typing attributes.
    if (hasListMarker(storage.substring(line)) != 0)
        return;
    const ParagraphStyle defaults = textView()->defaultParagraphStyle();
    // Otherwise typing leaves the list: default tabs, tab interval and head indent, while the
    // first-line indent is kept.
    style.tabStops = defaults.tabStops;
    style.defaultTabInterval = defaults.defaultTabInterval;
    style.textLists.clear();
    style.headIndent = defaults.headIndent;
    typing.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style));
    textView()->setTypingAttributes(typing);
}

TextAttributes RTFAttributesProcessor::handleTypingAttributesWithBaseAttributes(const TextAttributes& base)
{
    FontManager& fontManager = FontManager::sharedFontManager();
    const QFont current = fontManager.currentFont();
    TextAttributes attributes = base;
    // With no font, the current editor font is used.
    if (!TextAttributeValues::hasFont(base)) {
        attributes.insert(TextAttribute::Font, QVariant::fromValue(current));
        return attributes;
    }
    const QFont font = TextAttributeValues::font(base);
    // A font of the current family is kept as it is; others are converted by the font manager
    // towards the current font.
    if (font.family() == current.family())
        return base;
    attributes.insert(TextAttribute::Font,
                      QVariant::fromValue(fontManager.convertFontToFontPreserveStyles(font, current, true)));
    return attributes;
}

// --- Lists ------------------------------------------------------------------------------------

QString RTFAttributesProcessor::listItemWithMarker(const QString& markerFormat) const
{
    // The marker for item 1 between two tabs.
    return QStringLiteral("\t%1\t").arg(TextList::create(markerFormat).markerForItemNumber(1));
}

qsizetype RTFAttributesProcessor::hasListMarker(const QString& line) const
{
    qsizetype length = line.size();
    // Trailing line terminators are not counted.
    while (length > 0 && isLineTerminator(line.at(length - 1)))
        --length;
    if (length == 0 || line.at(0) != u'\t')
        return 0;
    qsizetype start = 0;
    while (start < length && line.at(start) == u'\t')
        ++start;
    // A line of only tabs has no marker.
    if (start == length)
        return 0;
    // A marker ends at a tab; text that never reaches one carries no marker.
    const qsizetype close = line.indexOf(u'\t', start);
    if (close < 0 || close >= length)
        return 0;
    // Returns the length through the closing tab. Example: "\t\t•\tText\n" has its tabs end at 2
    // and its closing tab at 3, so 4 is returned.
    return close + 1;
}

void RTFAttributesProcessor::fixListMarkersInRange(Range range, const QList<TextList>& textLists)
{
    TextStorage& storage = *textStorage();
    range = clipped(range);
    storage.beginEditing();
    qsizetype position = range.location;
    qsizetype end = range.end();
    while (position < end) {
        const Range line = storage.lineRangeForRange(Range(position, 0));
        const qsizetype markerLength = hasListMarker(storage.substring(line));
        qsizetype delta = 0;
        if (markerLength > 0) {
            // The innermost list, last in the array, is tried first; the first one whose range
            // holds the line's start gives the marker.
            for (qsizetype i = textLists.size() - 1; i >= 0; --i) {
                const TextList& list = textLists.at(i);
                const Range listRange = rangeOfTextList(storage, list, line.location);
                if (listRange.isNotFound() || !listRange.contains(line.location))
                    continue;
                const QString marker =
                    QStringLiteral("\t%1\t").arg(list.markerForItemNumber(itemNumberInTextList(storage, list, line.location)));
                storage.replaceCharacters(Range(line.location, markerLength), marker);
                // delta is how much the replacement changed the line's length.
                delta = marker.size() - markerLength;
                break;
            }
        }
        // The end moves by the same amount, so the loop still covers the lines it was given.
        end += delta;
        // Stops when the line would have no characters left.
        if (line.length + delta <= 0)
            break;
        position = line.end() + delta;
    }
    storage.endEditing();
}

// --- Indents ----------------------------------------------------------------------------------

void RTFAttributesProcessor::increaseParagraphFirstLineIndent()
{
    setParagraphIndent(kIndentStep, textView()->selectedRange(), true);
}

void RTFAttributesProcessor::decreaseParagraphFirstLineIndent()
{
    setParagraphIndent(-kIndentStep, textView()->selectedRange(), true);
}

void RTFAttributesProcessor::increaseParagraphHeadIndent()
{
    setParagraphIndent(kIndentStep, textView()->selectedRange(), false);
}

void RTFAttributesProcessor::decreaseParagraphHeadIndent()
{
    setParagraphIndent(-kIndentStep, textView()->selectedRange(), false);
}

void RTFAttributesProcessor::setParagraphIndent(double delta, Range range, bool firstLine)
{
    TextStorage& storage = *textStorage();
    auto shifted = [delta](double indent) {
        const double value = indent + delta;
        // Clamped at zero: an indent of 10 with delta -36 becomes 0.
        return value > 0 ? value : 0;
    };
    const Range paragraphs = storage.paragraphRangeForRange(clipped(range));
    // With no paragraph to change, the indent goes into the typing attributes only.
    if (paragraphs.length == 0) {
        TextAttributes typing = textView()->typingAttributes();
        ParagraphStyle style = TextAttributeValues::paragraphStyle(typing);
        if (firstLine)
            style.firstLineHeadIndent = shifted(style.firstLineHeadIndent);
        else
            style.headIndent = shifted(style.headIndent);
        typing.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style));
        textView()->setTypingAttributes(typing);
        return;
    }
    for (const StyleRun& run : paragraphStyleRuns(storage, paragraphs)) {
        ParagraphStyle style = run.style;
        const double indent = firstLine ? style.firstLineHeadIndent : style.headIndent;
        // A list paragraph whose indent is positive gets its first-line indent reset to 0 instead
        // of shifted.
        if (!style.textLists.isEmpty() && indent > 0)
            style.firstLineHeadIndent = 0;
        else if (firstLine)
            style.firstLineHeadIndent = shifted(style.firstLineHeadIndent);
        else
            style.headIndent = shifted(style.headIndent);
        // Each run is changed and notified on its own.
        textView()->shouldChangeTextInRange(run.range, std::nullopt);
        storage.beginEditing();
        storage.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style), run.range);
        storage.endEditing();
        textView()->didChangeText();
    }
}
