/*
 * Supplies editor helpers over AttributedString. Word counts go through WordBreaker, including two
 * incremental forms that reuse a known count and count again only the stretches that differ, cut
 * at positions WordBreaker reports as safe boundaries. Other helpers detect the line ending from
 * the first line alone, and read leading blanks and widths using the font and paragraph style at
 * the range's start. The attribute and font edits wrap their removeAttribute and addAttribute
 * calls in one beginEditing/endEditing pass. The font edits change each run from inside
 * enumerateAttribute, which collects the merged runs before calling its block.
 */
#include "editor/text/AttributedStringAdditions.h"

#include "editor/fonts/FontManager.h"
#include "editor/text/WordBreaker.h"

#include <QFontMetricsF>

#include <cmath>

using platform::Range;

quint64 wordCountForRange(const AttributedString& text, Range range)
{
    // A new breaker is made for each call; no state is kept between counts.
    WordBreaker breaker;
    return quint64(breaker.countWords(text, range));
}

quint64 wordCountForRange(const AttributedString& text, Range range, Range known, quint64 knownWords)
{
    WordBreaker breaker;
    // Signed, because the count subtracted can exceed the known count before the new part is
    // added.
    const qint64 old = qint64(knownWords);
    // Words split at a position that fixes a boundary add up: [s, e) = [s, a) + [a, e).
    if (range.location == known.location && range.length > 0 && known.length > 0) {
        const qsizetype start = range.location;
        // The split starts at the shorter range's end and moves back to a safe boundary. For known
        // [0,100) with 20 words and range [0,120): if 100 is safe, the result is 20 - 0 + words in
        // [100,120); if not and 96 is, it is 20 - words[96,100) + words[96,120).
        qsizetype a = std::min(range.end(), known.end());
        while (a > start && !WordBreaker::isSafeBoundary(text, a))
            --a;
        // With no safe boundary after the shared start, the shortcut is dropped and the range is
        // counted in full below.
        if (a > start)
            return quint64(old - breaker.countWords(text, Range(a, known.end() - a))
                           + breaker.countWords(text, Range(a, range.end() - a)));
    } else if (range.end() == known.end() && range.length > 0 && known.length > 0) {
        const qsizetype end = range.end();
        // Mirrored for a shared end: b moves forward to a safe boundary. Known [50,100) and range
        // [30,100) give old - words[50,50) + words[30,50).
        qsizetype b = std::max(range.location, known.location);
        while (b < end && !WordBreaker::isSafeBoundary(text, b))
            ++b;
        if (b < end)
            return quint64(old - breaker.countWords(text, Range(known.location, b - known.location))
                           + breaker.countWords(text, Range(range.location, b - range.location)));
    }
    // Used for pairs that share neither end, for empty ranges, and where no safe boundary was
    // found.
    return quint64(breaker.countWords(text, range));
}

quint64 wordCountForRangeFromWhole(const AttributedString& text, Range range, quint64 wholeTextWords)
{
    // [s, e) = [s, a) + [a, b) + [b, e) where a and b fix a boundary, and [a, b) is the whole
    // less [0, a) and [b, end).
    const qsizetype a = WordBreaker::safeBoundaryAfter(text, range.location);
    const qsizetype b = WordBreaker::safeBoundaryBefore(text, range.end());
    // An empty range, or edges with no safe pair inside (a >= b), is counted directly.
    if (range.length <= 0 || a >= b)
        return wordCountForRange(text, range);
    WordBreaker breaker;
    // For a 1000-character text of 150 words and range [2,998) with a=5 and b=995: inside = 150 -
    // words[0,5) - words[995,1000), plus words[2,5) and words[995,998).
    const qint64 inside = qint64(wholeTextWords) - breaker.countWords(text, Range(0, a))
                          - breaker.countWords(text, Range(b, text.length() - b));
    return quint64(breaker.countWords(text, Range(range.location, a - range.location)) + inside
                   + breaker.countWords(text, Range(b, range.end() - b)));
}

Range wordRangeForCharRange(const AttributedString& text, Range range)
{
    WordBreaker breaker;
    return breaker.wordRange(text, range);
}

bool hasWindowsCompatibleLineEndings(const AttributedString& text)
{
    // Read at every Return: the first line's end is kept by the text, not searched for again.
    const qsizetype end = text.firstLineEnd();
    // When the first line has no terminator, end is the length and the test fails. "a\r\nb" gives
    // true and "a\rb" false; later lines are never looked at.
    return end + 1 < text.length() && text.characterAt(end) == u'\r' && text.characterAt(end + 1) == u'\n';
}

QString lineEndingString(const AttributedString& text)
{
    return hasWindowsCompatibleLineEndings(text) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QString leadingBlanksOfLine(const AttributedString& text, qsizetype lineStart)
{
    qsizetype end = lineStart;
    // Only spaces and tabs count, and the scan stops at the text's end, so a lineStart at the
    // length gives an empty string.
    while (end < text.length() && (text.characterAt(end) == u' ' || text.characterAt(end) == u'\t'))
        ++end;
    return text.substring(Range(lineStart, end - lineStart));
}

qint64 widthOfStringInRange(const AttributedString& text, Range range)
{
    // Leading tabs are stripped and given their tab-stop advance; the rest is measured as text.
    QString s = text.substring(range);
    qsizetype tabs = 0;
    while (tabs < s.size() && s.at(tabs) == u'\t')
        ++tabs;
    if (tabs > 0)
        s = s.mid(tabs);
    // One font and one paragraph style, those of the first character, serve the whole range; at or
    // past the end, empty attributes give TextAttributeValues' defaults.
    const TextAttributes attributes = range.location < text.length() ? text.attributesAtIndex(range.location)
                                                                       : TextAttributes();
    const QFont font = TextAttributeValues::font(attributes);
    const double width = QFontMetricsF(font).horizontalAdvance(s);
    if (tabs == 0)
        return qint64(width);
    const ParagraphStyle style = TextAttributeValues::paragraphStyle(attributes);
    const qsizetype stops = style.tabStops.size();
    // For example, with stops at 28 and 56, an interval of 36 and 3 tabs, the advance is 56 + 36 =
    // 92; with no stops it is 3 × 36 = 108, and with 3 or more stops it is the third stop's
    // location.
    double advance = 0;
    if (stops == 0)
        advance = style.defaultTabInterval * double(tabs);
    else if (stops >= tabs)
        advance = style.tabStops.at(tabs - 1).location;
    else
        advance = std::trunc(style.tabStops.last().location) + style.defaultTabInterval * double(tabs - stops);
    // Text width plus the truncated advance, truncated again: 40.6 + 92 gives 132.
    return qint64(width + std::trunc(advance));
}

void removeUnusedAttributesInRange(AttributedString& text, Range range, bool keepAttachments)
{
    text.beginEditing();
    // Each name is removed over the whole range, and all of them fall inside the one editing pass.
    for (const QString& name : {TextAttribute::StrokeColor, TextAttribute::StrokeWidth, TextAttribute::UnderlineColor,
                                TextAttribute::StrikethroughColor, TextAttribute::StrikethroughStyle,
                                TextAttribute::ToolTip})
        text.removeAttribute(name, range);
    if (!keepAttachments)
        text.removeAttribute(TextAttribute::Attachment, range);
    text.endEditing();
}

void setOrRemoveAttributes(AttributedString& text, const TextAttributes& attributes, Range range)
{
    text.beginEditing();
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        // Values that are the null marker or invalid remove the attribute; any other value
        // overwrites it over the whole range.
        if (isNullAttributeValue(it.value()))
            text.removeAttribute(it.key(), range);
        else
            text.addAttribute(it.key(), it.value(), range);
    }
    text.endEditing();
}

void setFont(AttributedString& text, const QFont& font, Range range, bool preserveStyles)
{
    text.beginEditing();
    // Runs sharing one font arrive as one piece. A piece without a font takes the given font
    // unchanged; a piece with one goes through the font manager's conversion.
    text.enumerateAttribute(TextAttribute::Font, range, [&](const QVariant& value, Range run, bool&) {
        const QFont newFont = value.isValid() ? FontManager::sharedFontManager().convertFontToFontPreserveStyles(
                                                    value.value<QFont>(), font, preserveStyles)
                                              : font;
        text.addAttribute(TextAttribute::Font, QVariant::fromValue(newFont), run);
    });
    text.endEditing();
}

namespace {

void changeFontTraits(AttributedString& text, quint32 traitMask, Range range, bool add)
{
    text.beginEditing();
    text.enumerateAttribute(TextAttribute::Font, range, [&](const QVariant& value, Range run, bool&) {
        // Runs without a font are skipped, so no font is added where none was set.
        if (!value.isValid())
            return;
        const QFont original = value.value<QFont>();
        const quint32 traits = FontManager::traitsOfFont(original);
        QFont converted = original;
        bool changed = false;
        // Only the bold and italic bits of the mask are looked at; any other bits are ignored.
        for (const quint32 trait : {quint32(FontBoldTrait), quint32(FontItalicTrait)}) {
            // A trait is skipped when it was not asked for or is already in the wanted state:
            // adding bold to a bold-italic font changes nothing.
            if (!(traitMask & trait) || bool(traits & trait) == add)
                continue;
            converted = add ? FontManager::convertFontToHaveTrait(converted, trait)
                            : FontManager::convertFontToNotHaveTrait(converted, trait);
            changed = true;
        }
        // Only runs whose font actually changed are written, so unchanged runs cause no attribute
        // change.
        if (changed)
            text.addAttribute(TextAttribute::Font, QVariant::fromValue(converted), run);
    });
    text.endEditing();
}

} // namespace

void addFontTrait(AttributedString& text, quint32 traitMask, Range range)
{
    changeFontTraits(text, traitMask, range, true);
}

void removeFontTrait(AttributedString& text, quint32 traitMask, Range range)
{
    changeFontTraits(text, traitMask, range, false);
}
