#include "editor/attributes/MarkdownSyntaxHighlighter.h"

#include "editor/attributes/MarkdownHighlightPatterns.h"
#include "editor/attributes/TextAttributesProcessor.h"
#include "editor/fonts/FontManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/GuardedRegex.h"
#include "editor/view/TextHost.h"
#include "regex/RegexFacadeAdditions.h"

#include <cmath>

using platform::Range;
namespace Patterns = MarkdownHighlightPatterns;

namespace {

// Stands in the working copy for characters that no later pattern may see.
constexpr char16_t kMask = u'\u00B1';

QString masked(qsizetype length) { return QString(length, QChar(kMask)); }

bool isFound(Range range) { return !range.isNotFound(); }

// The classes of characters that a block's lines are read by: 0xFFFF for yes, 0 for no, in
// sixteen bits and without branches (see TextBuffer::endOfRun).
quint16 yes(bool b) { return quint16(-quint16(b)); }

quint16 isMetadataKeyCharacter(char16_t c)
{
    return yes(quint16((c | 0x20) - u'a') < 26) | yes(quint16(c - u'0') < 10) | yes(c == u' ') | yes(c == u'_')
           | yes(c == u'-');
}

// Any character but those at which the pattern's "." stops (ICU's line terminators).
quint16 isMetadataValueCharacter(char16_t c)
{
    return quint16(~(yes(quint16(c - 0x0A) < 4) | yes(c == 0x85) | yes((c & 0xFFFE) == 0x2028)));
}

// The length of the metadata block at the start of the range, 0 when there is none: what the
// metadata pattern matches there, read line by line in one pass. A line belongs to the block when
// it starts with a key (a letter or digit, then letters, digits, blanks, "_" and "-") followed by
// a colon that no "//" follows; the block takes each such line with its line ending, then one
// more line ending (the empty line that ends it). A line is read only up to the first character
// that cannot belong to a key, so text that cannot start a block costs next to nothing, and the
// block costs what its own lines cost, however many there are. The text keeps the last runs read
// through edits, so that a line of words millions long is not read again at every keystroke.
qsizetype metadataBlockLength(const AttributedString& text, Range range)
{
    const qsizetype end = range.end();
    // Past the range there is nothing: no character matches there.
    const auto at = [&](qsizetype i) { return i < end ? text.characterAt(i).unicode() : char16_t(0); };
    const auto skipLineEnding = [&](qsizetype i) {
        if (at(i) == u'\r')
            ++i;
        if (at(i) == u'\n')
            ++i;
        return i;
    };
    const auto startsKey = [](char16_t c) { return isMetadataKeyCharacter(c) && c != u' ' && c != u'_' && c != u'-'; };
    qsizetype position = range.location;
    bool anyLine = false;
    while (startsKey(at(position))) {
        const qsizetype colon = std::min(end, text.endOfRun(position, isMetadataKeyCharacter));
        if (at(colon) != u':' || (at(colon + 1) == u'/' && at(colon + 2) == u'/'))
            break;
        position = skipLineEnding(std::min(end, text.endOfRun(colon + 1, isMetadataValueCharacter)));
        anyLine = true;
    }
    return anyLine ? skipLineEnding(position) - range.location : 0;
}

} // namespace

// --- A pass -----------------------------------------------------------------------------------

void MarkdownSyntaxHighlighter::processRange(Range range)
{
    if (!m_attributedString || !m_attributesProcessor || m_attributedString->isEmpty() || m_processing)
        return;
    range = range.intersection(Range(0, m_attributedString->length()));
    m_processing = true;
    m_stage = m_attributedString->attributedSubstring(range);
    m_stageOffset = range.location;
    m_staging = true;

    clearAttributesForRange(range);
    m_nonHighlightedRanges.clear();
    // A pass that starts inside a line (around the view in a very long one) must not take its
    // start for a line start, where headers, quotes and list items begin: a masked character
    // stands in the working copy for the text before it.
    const bool startsInsideLine = range.location > 0 && !isLineTerminator(m_attributedString->characterAt(range.location - 1));
    m_maskedPrefix = startsInsideLine ? 1 : 0;
    m_stringToProcess = masked(m_maskedPrefix) + m_attributedString->substring(range);

    for (const QString& escape : Patterns::escapes)
        GuardedRegex::run(GuardedRegex::passTimeLimit, [&] {
            RegexFacadeAdditions::replaceOccurrencesOfRegex(m_stringToProcess, escape, masked(2));
        });

    processCodeSpanForRange(range);
    processH1ForRange(range);
    processH2ForRange(range);
    processH3ForRange(range);
    processH4ForRange(range);
    processH5ForRange(range);
    processH6ForRange(range);
    processBlockQuoteForRange(range);
    processRuleForRange(range);
    processListItemForRange(range);
    processLinkForRange(range);
    processLinkIdForRange(range);
    processFootnoteForRange(range);
    processBoldItalicInRange(range);
    processHTMLForRange(range);

    checkMetadata(range);

    RegexFacadeAdditions::flushCachedRegexData(m_stringToProcess);
    m_stringToProcess.clear();
    m_maskedPrefix = 0;
    m_staging = false;
    commitStage();
    m_processing = false;
}

Range MarkdownSyntaxHighlighter::inTarget(Range range) const
{
    if (!m_staging || range.isNotFound())
        return range;
    return Range(range.location - m_stageOffset, range.length).intersection(Range(0, m_stage.length()));
}

void MarkdownSyntaxHighlighter::commitStage()
{
    struct Change {
        TextAttributes attributes;
        Range range;
    };
    QList<Change> changes;
    m_stage.enumerateAttributes(Range(0, m_stage.length()), [&](const TextAttributes& wanted, Range run, bool&) {
        const Range inText(run.location + m_stageOffset, run.length);
        m_attributedString->enumerateAttributes(inText, [&](const TextAttributes& current, Range piece, bool&) {
            if (current != wanted)
                changes.append({wanted, piece});
        });
    });
    m_stage = AttributedString();
    if (changes.isEmpty())
        return;
    // One editing pass: the storage reports the changed stretch once.
    m_attributedString->beginEditing();
    for (const Change& change : std::as_const(changes))
        m_attributedString->setAttributes(change.attributes, change.range);
    m_attributedString->endEditing();
}

void MarkdownSyntaxHighlighter::clearAttributesForRange(Range range)
{
    m_attributesProcessor->fixAttributesForAttributedString(storedTarget(), inTarget(range));
    m_attributesProcessor->fixParagraphAttributesForAttributedString(storedTarget(), inTarget(range));
    m_attributesProcessor->removeAttribute(TextAttribute::ForegroundColor, range);
    m_attributesProcessor->removeAttribute(TextAttribute::UnderlineColor, range);
    m_attributesProcessor->removeAttribute(TextAttribute::UnderlineStyle, range);
}

// --- Matching ---------------------------------------------------------------------------------

void MarkdownSyntaxHighlighter::processRegex(const QString& regex, Range range, const MatchBlock& block)
{
    QList<QList<Range>> matches;
    const bool completed = GuardedRegex::run(GuardedRegex::passTimeLimit, [&] {
        RegexFacadeAdditions::enumerateStringsMatchedByRegex(
            m_stringToProcess, regex, RXCaseless | RXMultiline, RXWholeRange, nullptr, RXEnumerationNoCapturedStrings,
            [&](qsizetype count, const QString*, const Range* ranges, bool*) {
                QList<Range> moved;
                moved.reserve(count);
                for (qsizetype i = 0; i < count; ++i)
                    moved.append(isFound(ranges[i]) ? Range(ranges[i].location + range.location - m_maskedPrefix, ranges[i].length)
                                                    : Range(Range::notFound, 0));
                matches.append(std::move(moved));
            });
    });
    // A pattern that gave up on these lines colours none of them; the other patterns still run.
    if (!completed)
        return;
    // The blocks edit the text; they run once matching is over.
    for (const QList<Range>& ranges : std::as_const(matches))
        block(ranges);
}

void MarkdownSyntaxHighlighter::processRegexOutsideIgnoredRanges(const QString& regex, Range range,
                                                                  const MatchBlock& block)
{
    processRegex(regex, range, [&](const QList<Range>& ranges) {
        if (!isRangeWithinIgnoredRange(ranges[0]))
            block(ranges);
    });
}

void MarkdownSyntaxHighlighter::processHeaderRegex(const QString& regex, Range range, const HeaderBlock& block)
{
    processRegex(regex, range, [&](const QList<Range>& ranges) {
        if (ranges.size() == 5)
            block(ranges[0], ranges[1], ranges[2], ranges[3], ranges[4]);
    });
}

bool MarkdownSyntaxHighlighter::isRangeWithinIgnoredRange(Range range) const
{
    const qsizetype start = range.location;
    const qsizetype end = range.end();
    for (const Range& ignored : m_nonHighlightedRanges) {
        if (ignored.contains(start) || ignored.contains(end))
            return true;
    }
    return false;
}

// --- The patterns -----------------------------------------------------------------------------

void MarkdownSyntaxHighlighter::processCodeSpanForRange(Range range)
{
    processRegex(Patterns::codeSpan, range, [&](const QList<Range>& r) {
        markup(r[1]);
        markup(r[3]);
        m_nonHighlightedRanges.append(r[0]);
    });
}

void MarkdownSyntaxHighlighter::processHeaderLevel(int level, Range range)
{
    processHeaderRegex(Patterns::atxHeader(level), range,
                       [&](Range whole, Range start, Range content, Range href, Range end) {
                           if (isRangeWithinIgnoredRange(whole))
                               return;
                           applyAtxHeader(start, content, href, end, 1.0);
                       });
}

void MarkdownSyntaxHighlighter::processH1ForRange(Range range) { processHeaderLevel(1, range); }
void MarkdownSyntaxHighlighter::processH2ForRange(Range range) { processHeaderLevel(2, range); }
void MarkdownSyntaxHighlighter::processH3ForRange(Range range) { processHeaderLevel(3, range); }
void MarkdownSyntaxHighlighter::processH4ForRange(Range range) { processHeaderLevel(4, range); }
void MarkdownSyntaxHighlighter::processH5ForRange(Range range) { processHeaderLevel(5, range); }
void MarkdownSyntaxHighlighter::processH6ForRange(Range range) { processHeaderLevel(6, range); }

void MarkdownSyntaxHighlighter::processBlockQuoteForRange(Range range)
{
    processRegexOutsideIgnoredRanges(Patterns::blockQuote, range, [&](const QList<Range>& r) {
        markup(r[0]);
        setHangingIndent(r[0]);
    });
}

void MarkdownSyntaxHighlighter::processRuleForRange(Range range)
{
    // The working copy changes only once every match is found: a search that gives up leaves it
    // whole, and the rules coloured until then are rules.
    GuardedRegex::run(GuardedRegex::passTimeLimit, [&] {
        RegexFacadeAdditions::replaceOccurrencesOfRegex(
            m_stringToProcess, Patterns::thematicBreak, RXMultiline, RXWholeRange, nullptr, RXEnumerationNoOptions,
            [&](qsizetype, const QString* strings, const Range* ranges, bool*) -> QString {
                const Range match(ranges[0].location + range.location - m_maskedPrefix, ranges[0].length);
                if (isRangeWithinIgnoredRange(match))
                    return strings[0];
                markup(match);
                return masked(match.length);
            });
    });
}

void MarkdownSyntaxHighlighter::processListItemForRange(Range range)
{
    processRegexOutsideIgnoredRanges(Patterns::listItem, range, [&](const QList<Range>& r) {
        setHangingIndent(r[0]);
        markup(r[1]);
    });
}

void MarkdownSyntaxHighlighter::processLinkForRange(Range range)
{
    processRegexOutsideIgnoredRanges(Patterns::link, range, [&](const QList<Range>& r) {
        for (int group : {1, 3, 4, 5, 6, 7})
            markup(r[group]);
        if (isFound(r[6]))
            m_nonHighlightedRanges.append(r[6]);
    });
}

void MarkdownSyntaxHighlighter::processLinkIdForRange(Range range)
{
    processRegexOutsideIgnoredRanges(Patterns::linkDefinition, range, [&](const QList<Range>& r) {
        for (int group : {1, 2, 3})
            markup(r[group]);
        m_nonHighlightedRanges.append(r[0]);
    });
}

void MarkdownSyntaxHighlighter::processFootnoteForRange(Range range)
{
    processRegexOutsideIgnoredRanges(Patterns::footnote, range, [&](const QList<Range>& r) {
        markup(r[1]);
        markup(r[3]);
        m_nonHighlightedRanges.append(r[0]);
    });
}

void MarkdownSyntaxHighlighter::processBoldItalicInRange(Range range)
{
    processFontTraitRegex(Patterns::boldWordBounded, m_stringToProcess, FontBoldTrait, 2, range);
    processFontTraitRegex(Patterns::italicWordBounded, m_stringToProcess, FontItalicTrait, 1, range);
    processFontTraitRegex(Patterns::boldWordBounded, m_stringToProcess, FontBoldTrait, 2, range);
    processFontTraitRegex(Patterns::italicWordBounded, m_stringToProcess, FontItalicTrait, 1, range);
    processFontTraitRegex(Patterns::boldAsterisks, m_stringToProcess, FontBoldTrait, 2, range);
    processFontTraitRegex(Patterns::italicAsterisks, m_stringToProcess, FontItalicTrait, 1, range);
}

void MarkdownSyntaxHighlighter::processHTMLForRange(Range range)
{
    processRegexOutsideIgnoredRanges(Patterns::html, range, [&](const QList<Range>& r) {
        markup(r[0]);
    });
}

void MarkdownSyntaxHighlighter::processMetadataForRange(Range range)
{
    const qsizetype length = metadataBlockLength(*m_attributedString, range);
    if (length == 0)
        return;
    const Range block(range.location, length);
    markup(block);
    m_storedMetadataRange = block;
}

void MarkdownSyntaxHighlighter::checkMetadata(Range passRange)
{
    const qsizetype start = std::max<qsizetype>(0, passRange.location - 20);
    if (!m_storedMetadataRange.isNotFound() && start > m_storedMetadataRange.end())
        return;
    m_storedMetadataRange = Range(0, 0);
    processMetadataForRange(Range(0, m_attributedString->length()));
}

// --- Emphasis and headers ---------------------------------------------------------------------

void MarkdownSyntaxHighlighter::processFontTraitRegex(const QString& regex, QString& text, quint32 traitMask,
                                                      qsizetype tokenLength, Range originalContentRange)
{
    // The replacement is built while matching; the font edits it decides on wait until then.
    QList<Range> applied;
    const QString subject = text;
    const bool completed = GuardedRegex::run(GuardedRegex::passTimeLimit, [&] {
        RegexFacadeAdditions::replaceOccurrencesOfRegex(
            text, regex, RXCaseless | RXDotAll, RXWholeRange, nullptr, RXEnumerationNoOptions,
            [&](qsizetype, const QString* strings, const Range* ranges, bool*) -> QString {
                const Range local = ranges[0];
                if (!RegexFacadeAdditions::rangeOfRegex(subject, Patterns::emptyLine, RXNoOptions, local, 0, nullptr)
                         .isNotFound())
                    return strings[0];
                const Range match(local.location + originalContentRange.location - m_maskedPrefix, local.length);
                if (isRangeWithinIgnoredRange(match))
                    return strings[0];
                applied.append(match);
                return masked(tokenLength) + strings[2] + masked(tokenLength);
            });
    });
    // A search that gave up replaced nothing in the working copy: none of its pairs is applied.
    if (!completed)
        return;
    for (const Range& match : std::as_const(applied)) {
        markup(Range(match.location, tokenLength));
        const Range content(match.location + tokenLength, match.length - 2 * tokenLength);
        AttributedString& target = storedTarget();
        target.beginEditing();
        addFontTrait(target, traitMask, inTarget(content));
        target.endEditing();
        markup(Range(match.end() - tokenLength, tokenLength));
    }
}

QFont MarkdownSyntaxHighlighter::headerFontWithMultiplier(double multiplier) const
{
    FontManager& fontManager = FontManager::sharedFontManager();
    const double medium = fontManager.mediumFontSize();
    const double size = std::round(float(multiplier * medium));
    if (size == medium)
        return fontManager.currentFont();
    return FontManager::convertFontToSize(fontManager.currentFont(), size);
}

void MarkdownSyntaxHighlighter::applyAtxHeader(Range start, Range content, Range href, Range end,
                                               double fontMultiplier)
{
    const QFont font = headerFontWithMultiplier(fontMultiplier);
    if (isFound(end)) {
        markup(end);
        setFont(font, end);
    }
    if (isFound(href)) {
        markup(href);
        setFont(font, href);
    }
    if (isFound(content) && content.length > 0)
        setFont(FontManager::convertFontToHaveTrait(font, FontBoldTrait), content);
    if (isFound(start)) {
        setFont(font, start);
        markup(start);
    }
}

// --- Attributes -------------------------------------------------------------------------------

void MarkdownSyntaxHighlighter::markup(Range range)
{
    if (isFound(range) && range.length > 0)
        setForegroundColor(m_markupColor, range);
}

void MarkdownSyntaxHighlighter::setHangingIndent(Range range)
{
    ParagraphStyle style = m_attributesProcessor->textView() ? m_attributesProcessor->textView()->defaultParagraphStyle()
                                                             : ParagraphStyle::defaultParagraphStyle();
    AttributedString& target = storedTarget();
    const Range local = inTarget(range);
    if (local.length == 0)
        return;
    style.headIndent = double(widthOfStringInRange(target, local));
    target.beginEditing();
    target.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style), local);
    target.endEditing();
}

void MarkdownSyntaxHighlighter::setFont(const QFont& font, Range range)
{
    if (!isFound(range))
        return;
    if (!m_staging) {
        m_attributesProcessor->setFont(font, range);
        return;
    }
    const Range local = inTarget(range);
    if (local.length > 0)
        m_stage.addAttribute(TextAttribute::Font, QVariant::fromValue(font), local);
}

void MarkdownSyntaxHighlighter::setForegroundColor(const QColor& color, Range range)
{
    if (isFound(range))
        m_attributesProcessor->setForegroundColor(color, range);
}

void MarkdownSyntaxHighlighter::setUnderlineColor(const QColor& color, Range range)
{
    if (isFound(range))
        m_attributesProcessor->setUnderlineColor(color, range);
}
