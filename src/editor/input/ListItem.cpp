/*
 * Parses one line of text as a Markdown list item and reads the parsed item back as a document
 * range or a debug description. parse runs the item pattern under GuardedRegex and keeps only its
 * first match. It copies the capture ranges into a ListItem, and then works out the depth from the
 * captured indentation and the number from the captured digits. rangeWithContent needs the line's
 * location in the text, which a caller sets after parsing.
 */
#include "editor/input/ListItem.h"

#include "editor/text/GuardedRegex.h"
#include "regex/RegexFacadeAdditions.h"

#include <limits>

using platform::Range;

namespace {
// Groups: 1 the indentation, 2 the mark with its blanks, 3 the mark, 4 the digits of a numbered
// mark, 5 the blanks, 6 the content; with the whole match that makes seven ranges.
const QString listItemPattern = QStringLiteral("^([ \t]*)(([*+-]|(\\d+)[.])([ \t]+))(.*)$");

// Every tab is one level; spaces count in groups of four, one counter over the whole run, so
// that one to four spaces are one level and a tab does not restart a group.
quint64 depthOfIndentation(QStringView indentation)
{
    // Example: " \t  " gives depth 1 for the first space (counter 0), 2 for the tab, and nothing
    // more for the next two spaces (counter 1 and 2).
    quint64 depth = 0;
    quint64 spaces = 0;
    for (const QChar c : indentation) {
        if (c == u'\t') {
            ++depth;
        } else if (c == u' ') {
            if (spaces % 4 == 0)
                ++depth;
            ++spaces;
        }
    }
    return depth;
}

// The digits as a signed 32-bit number that saturates, widened.
quint64 itemNumber(QStringView digits)
{
    // Checked after every digit, so value is at most the 32-bit maximum before it is multiplied by
    // ten and never overflows 64 bits; "99999999999" gives 2147483647.
    qint64 value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            return quint64(std::numeric_limits<qint32>::max());
    }
    return quint64(value);
}
} // namespace

std::optional<ListItem> ListItem::parse(const QString& line)
{
    std::optional<ListItem> item;
    const auto firstMatch = [&] {
        RegexFacadeAdditions::enumerateStringsMatchedByRegex(
            line, listItemPattern, RXNoOptions, RXWholeRange, nullptr, RXEnumerationNoCapturedStrings,
            [&](qsizetype count, const QString*, const Range* ranges, bool* stop) {
                *stop = true;
                // Fewer than seven ranges leaves item empty, so the line counts as no list item.
                if (count < 7)
                    return;
                ListItem parsed;
                parsed.m_listMarkRange = ranges[2];
                parsed.m_spaceBeforeContentRange = ranges[5];
                parsed.m_contentRange = ranges[6];
                parsed.m_depth = depthOfIndentation(QStringView(line).mid(ranges[1].location, ranges[1].length));
                // Group 4 takes part only in a numbered mark; a bullet mark leaves it not found.
                if (!ranges[4].isNotFound() && ranges[4].length > 0) {
                    parsed.m_number = itemNumber(QStringView(line).mid(ranges[4].location, ranges[4].length));
                } else {
                    parsed.m_number = quint64(Range::notFound);
                    // Group 3 is the single bullet character here.
                    parsed.m_mark = line.at(ranges[3].location).unicode();
                }
                item = parsed;
            });
    };
    // A line that ICU cannot read is no list item.
    if (!GuardedRegex::run(GuardedRegex::noTimeLimit, firstMatch))
        return std::nullopt;
    return item;
}

// The indentation runs from the line start up to the mark, so the mark's location is its length;
// an item without a mark has none.
quint64 ListItem::indentationLength(const ListItem& item)
{
    return item.m_listMarkRange.isNotFound() ? 0 : quint64(item.m_listMarkRange.location);
}

Range ListItem::rangeWithContent() const
{
    if (m_lineLocationInText == quint64(Range::notFound))
        return Range(Range::notFound, 0);
    // Line-relative ends become a length from the line start: a line at 100 holding "- a" ends its
    // content at 3, so the result is (100, 3).
    const qsizetype end = hasText() ? m_contentRange.end() : m_listMarkRange.end();
    return Range(qsizetype(m_lineLocationInText), end);
}

QString ListItem::description() const
{
    const QString hasTextString = hasText() ? QStringLiteral("YES") : QStringLiteral("NO");
    if (isOrdered())
        return QStringLiteral("OrderedListItem{depth=%1, number=%2, hasText=%3}")
            .arg(m_depth)
            .arg(m_number)
            .arg(hasTextString);
    return QStringLiteral("UnorderedListItem{depth=%1, hasText=%2}").arg(m_depth).arg(hasTextString);
}
