#include "editor/input/MarkdownCode.h"

#include "editor/input/ListItem.h"
#include "editor/text/AttributedString.h"

#include <QStringView>

#include <algorithm>

using platform::Range;

namespace {

struct Line {
    qsizetype start;
    qsizetype contentEnd;  // where its line ending starts
};

Line lineAt(const AttributedString& text, qsizetype position)
{
    const Range line = text.lineRangeForRange(Range(position, 0));
    qsizetype contentEnd = line.end();
    while (contentEnd > line.location && isLineTerminator(text.characterAt(contentEnd - 1)))
        --contentEnd;
    return {line.location, contentEnd};
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool isBlankLine(const AttributedString& text, const Line& line)
{
    for (qsizetype i = line.start; i < line.contentEnd; ++i)
        if (!isBlank(text.characterAt(i)))
            return false;
    return true;
}

// Whether the line starts with blanks that reach the fourth column: a tab, four spaces, or spaces
// and a tab.
bool isIndented(const AttributedString& text, const Line& line)
{
    int column = 0;
    for (qsizetype i = line.start; i < line.contentEnd && column < 4; ++i) {
        const QChar c = text.characterAt(i);
        if (c == u' ')
            ++column;
        else if (c == u'\t')
            column = (column / 4 + 1) * 4;
        else
            return false;
    }
    return column >= 4;
}

// The end of the run of backticks that starts at `from`.
qsizetype backtickRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && text.at(from) == u'`')
        ++from;
    return from;
}

// A span opens at a run of backticks and closes at the next run of as many; the runs of other
// lengths between them are its text.
bool isInsideCodeSpan(const AttributedString& text, const Line& line, qsizetype position)
{
    if (position > line.contentEnd)
        return false;  // in the line's ending
    qsizetype open = 0;
    {
        const QStringView before = text.view(Range(line.start, position - line.start));
        for (qsizetype tick = before.indexOf(u'`'); tick >= 0;) {
            const qsizetype end = backtickRunEnd(before, tick);
            if (end == before.size() && position < line.contentEnd && text.characterAt(position) == u'`')
                return false;  // in the run itself, which is no code
            const qsizetype run = end - tick;
            open = open == 0 ? run : run == open ? 0 : open;
            tick = before.indexOf(u'`', end);
        }
    }
    if (open == 0)
        return false;
    const QStringView after = text.view(Range(position, line.contentEnd - position));
    for (qsizetype tick = after.indexOf(u'`'); tick >= 0;) {
        const qsizetype end = backtickRunEnd(after, tick);
        if (end - tick == open)
            return true;
        tick = after.indexOf(u'`', end);
    }
    return false;
}

// An indented line is code when a blank line (or the text's start) stands between it and the
// text above; without one it continues the paragraph above, and under a list item it is the
// item's own text.
bool isInsideIndentedBlock(const AttributedString& text, const Line& line)
{
    if (!isIndented(text, line) || isBlankLine(text, line))
        return false;
    bool blankBelow = false;  // whether the line below the one looked at is blank
    Line current = line;
    while (current.start > 0) {
        const Line above = lineAt(text, current.start - 1);
        if (isBlankLine(text, above)) {
            blankBelow = true;
        } else if (isIndented(text, above)) {
            blankBelow = false;
        } else {
            if (!blankBelow)
                return false;
            // A list item's mark stands in the first characters of its line.
            const qsizetype length = std::min<qsizetype>(above.contentEnd - above.start, 1024);
            return !ListItem::parse(text.substring(Range(above.start, length))).has_value();
        }
        current = above;
    }
    return true;
}

// The fences of the text above the line, read in order: a run of three or more backticks at a
// line's start (after up to three spaces) opens a block when no other backtick follows on its
// line, and a run of as many with only blanks after it closes it.
bool isInsideFencedBlock(const AttributedString& text, qsizetype lineStart)
{
    const QStringView before = text.view(Range(0, lineStart));
    qsizetype open = 0;
    for (qsizetype tick = before.indexOf(u'`'); tick >= 0;) {
        const qsizetype end = backtickRunEnd(before, tick);
        qsizetype indent = tick;
        while (indent > 0 && tick - indent < 3 && before.at(indent - 1) == u' ')
            --indent;
        if (end - tick >= 3 && (indent == 0 || isLineTerminator(before.at(indent - 1)))) {
            qsizetype lineEnd = end;
            while (lineEnd < before.size() && !isLineTerminator(before.at(lineEnd)))
                ++lineEnd;
            const QStringView rest = before.mid(end, lineEnd - end);
            if (open == 0 && !rest.contains(u'`'))
                open = end - tick;
            else if (open == end - tick && std::all_of(rest.begin(), rest.end(), isBlank))
                open = 0;
            tick = before.indexOf(u'`', lineEnd);
        } else {
            tick = before.indexOf(u'`', end);
        }
    }
    return open > 0;
}

} // namespace

bool isInsideMarkdownCode(const AttributedString& text, qsizetype position)
{
    const Line line = lineAt(text, position);
    return isInsideCodeSpan(text, line, position) || isInsideIndentedBlock(text, line)
           || isInsideFencedBlock(text, line.start);
}
