#include "editor/text/TextChangeMap.h"

#include "editor/text/AttributedString.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>
#include <limits>

using platform::Range;
using Piece = TextChangeMap::Piece;

namespace {

// What a comparison may spend, in steps (a character or line compared, a diagonal tried): this
// many per line and per character of both texts, plus a little for short texts; and for one
// stretch, this many per line or character of it. A stretch whose finer comparison would go
// over is taken as changed from both its ends.
constexpr qint64 kStepsPerLine = 16;
constexpr qint64 kStepsPerCharacter = 2;
constexpr qint64 kStepsPerStretch = 8;
constexpr qint64 kSpareSteps = 1 << 20;
// The most differences looked for in one stretch: the search keeps a band of its past steps,
// which grows with their square.
constexpr qsizetype kMaxLineEdits = 1024;
constexpr qsizetype kMaxCharacterEdits = 512;
// Gaps this small (lines before times lines after) are compared line by line at once.
constexpr qsizetype kSmallGap = 64;
// Changed lines this short in all (characters before and after) are compared as one stretch.
constexpr qsizetype kShortStretch = 4096;

// An equal stretch: `length` items from x of the old sequence and y of the new one.
struct Run {
    qsizetype x = 0;
    qsizetype y = 0;
    qsizetype length = 0;
};

qsizetype commonPrefix(QStringView a, QStringView b)
{
    constexpr qsizetype slice = 4096;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; i += slice) {
        const qsizetype count = std::min(slice, n - i);
        if (std::memcmp(a.data() + i, b.data() + i, size_t(count) * sizeof(QChar)) != 0)
            return i + (std::mismatch(a.begin() + i, a.begin() + i + count, b.begin() + i).first - (a.begin() + i));
    }
    return n;
}

qsizetype commonSuffix(QStringView a, QStringView b)
{
    constexpr qsizetype slice = 4096;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; i += slice) {
        const qsizetype count = std::min(slice, n - i);
        const QChar* x = a.data() + a.size() - i - count;
        const QChar* y = b.data() + b.size() - i - count;
        if (std::memcmp(x, y, size_t(count) * sizeof(QChar)) != 0) {
            qsizetype same = 0;
            while (same < count && x[count - 1 - same] == y[count - 1 - same])
                ++same;
            return i + same;
        }
    }
    return n;
}

// The start of the line that holds the character at `index`.
qsizetype lineStartOf(QStringView text, qsizetype index)
{
    if (index > 0 && text[index] == u'\n' && text[index - 1] == u'\r')
        --index;
    while (index > 0 && !isLineTerminator(text[index - 1]))
        --index;
    return index;
}

// The first line start at or after `index` (after a line ending that starts there or later).
qsizetype nextLineStart(QStringView text, qsizetype index)
{
    for (qsizetype i = index; i < text.size(); ++i) {
        if (!isLineTerminator(text[i]))
            continue;
        return i + (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1);
    }
    return text.size();
}

// Whether a position stands between two characters as the user sees them: not between a CR and
// its LF, inside a surrogate pair, or before a combining mark or a joiner.
bool isCharacterBoundary(QStringView text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    if (before == u'\r')
        return after != u'\n';
    // Nothing below the combining marks joins another character.
    if (before < 0x300 && after < 0x300)
        return true;
    // The rest as Unicode has it, over the characters around (no cluster is that long).
    constexpr qsizetype around = 32;
    qsizetype from = std::max<qsizetype>(0, position - around);
    if (from > 0 && text[from].isLowSurrogate())
        --from;
    const qsizetype to = std::min(text.size(), position + around);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, to - from);
    finder.setPosition(position - from);
    return finder.isAtBoundary();
}

// The shortest way from one sequence to the other, found by following the furthest-reaching
// paths with 0, 1, 2 ... differences (Myers). Gives up past maxEdits differences or once it has
// taken `allowance` steps; `spent` counts the steps either way. The equal stretches come out in
// order.
// What a search keeps between its steps, kept from one search to the next.
struct SearchRoom {
    std::vector<qsizetype> furthest;
    // The band of diagonals after each number of differences d, at [d * d, d * d + 2d + 1).
    std::vector<qsizetype> trace;
    std::vector<Run> runs;
};

template <typename Equal>
bool shortestEdit(qsizetype n, qsizetype m, const Equal& equal, qsizetype maxEdits, qint64 allowance,
                  SearchRoom& room, qint64& spent)
{
    std::vector<Run>& runs = room.runs;
    runs.clear();
    const qsizetype limit = std::min(maxEdits, n + m);
    const qsizetype offset = limit + 1;
    std::vector<qsizetype>& furthest = room.furthest;
    furthest.assign(size_t(2 * limit + 3), 0);
    std::vector<qsizetype>& trace = room.trace;
    trace.clear();
    qsizetype lowTrim = 0;
    qsizetype highTrim = 0;
    qsizetype edits = -1;
    for (qsizetype d = 0; d <= limit && edits < 0; ++d) {
        for (qsizetype k = -d + lowTrim; k <= d - highTrim; k += 2) {
            qsizetype x = k == -d || (k != d && furthest[offset + k - 1] < furthest[offset + k + 1])
                              ? furthest[offset + k + 1]
                              : furthest[offset + k - 1] + 1;
            qsizetype y = x - k;
            const qsizetype from = x;
            while (x < n && y < m && equal(x, y)) {
                ++x;
                ++y;
            }
            spent += 1 + (x - from);
            furthest[offset + k] = x;
            // Paths past either end lead nowhere: their diagonals are dropped.
            if (x > n) {
                highTrim += 2;
            } else if (y > m) {
                lowTrim += 2;
            } else if (x == n && y == m) {
                edits = d;
                break;
            }
        }
        trace.insert(trace.end(), furthest.begin() + (offset - d), furthest.begin() + (offset + d + 1));
        if (edits < 0 && spent > allowance)
            return false;
    }
    if (edits < 0)
        return false;
    auto before = [&](qsizetype d, qsizetype k) { return trace[size_t(d * d + k + d)]; };
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = edits; d > 0; --d) {
        const qsizetype k = x - y;
        const bool down = k == -d || (k != d && before(d - 1, k - 1) < before(d - 1, k + 1));
        const qsizetype previousK = down ? k + 1 : k - 1;
        const qsizetype previousX = before(d - 1, previousK);
        const qsizetype startX = down ? previousX : previousX + 1;
        if (x > startX)
            runs.push_back({startX, startX - k, x - startX});
        x = previousX;
        y = previousX - previousK;
    }
    if (x > 0)
        runs.push_back({0, 0, x});
    std::reverse(runs.begin(), runs.end());
    return true;
}

// A stretch of a character comparison: the same in both texts, or changed.
struct Step {
    qsizetype oldLength = 0;
    qsizetype newLength = 0;
    bool same = false;
};

// The steps of a comparison, with every equal stretch that is no longer than the changes on
// both its sides taken into the change: a letter two unrelated words happen to share does not
// cut a replacement in two.
void meaningfulSteps(qsizetype n, qsizetype m, const std::vector<Run>& runs, std::vector<Step>& steps)
{
    steps.clear();
    auto push = [&steps](Step step) {
        if (!step.same && !steps.empty() && !steps.back().same) {
            steps.back().oldLength += step.oldLength;
            steps.back().newLength += step.newLength;
        } else {
            steps.push_back(step);
        }
        if (step.same)
            return;
        while (steps.size() >= 3) {
            Step& left = steps[steps.size() - 3];
            const Step& same = steps[steps.size() - 2];
            const Step& right = steps.back();
            if (left.same || !same.same)
                break;
            const qsizetype length = same.oldLength;
            if (length > std::max(left.oldLength, left.newLength) || length > std::max(right.oldLength, right.newLength))
                break;
            left.oldLength += length + right.oldLength;
            left.newLength += length + right.newLength;
            steps.pop_back();
            steps.pop_back();
        }
    };
    qsizetype x = 0;
    qsizetype y = 0;
    for (const Run& run : runs) {
        if (run.x > x || run.y > y)
            push({run.x - x, run.y - y, false});
        push({run.length, run.length, true});
        x = run.x + run.length;
        y = run.y + run.length;
    }
    if (x < n || y < m)
        push({n - x, m - y, false});
}

// A text's lines over a stretch of it, each with the hash of its characters before its line
// ending. Kept small, as a long text has millions of lines.
struct Lines {
    QStringView text;
    qsizetype from = 0;
    std::vector<quint32> ends;  // where each line ends, line ending included, from `from` on
    std::vector<quint32> hashes;

    qsizetype count() const { return qsizetype(ends.size()); }
    qsizetype start(qsizetype line) const { return from + (line > 0 ? ends[size_t(line) - 1] : 0); }
    qsizetype end(qsizetype line) const { return from + ends[size_t(line)]; }
    qsizetype contentEnd(qsizetype line) const
    {
        const qsizetype start = this->start(line);
        qsizetype end = this->end(line);
        if (end > start && isLineTerminator(text[end - 1]))
            end -= end - 1 > start && text[end - 1] == u'\n' && text[end - 2] == u'\r' ? 2 : 1;
        return end;
    }
    QStringView content(qsizetype line) const { return text.sliced(start(line), contentEnd(line) - start(line)); }
    QStringView ending(qsizetype line) const { return text.sliced(contentEnd(line), end(line) - contentEnd(line)); }

    // Whether a stretch is short enough for its lines to be counted from its start as they are.
    static bool fits(qsizetype length) { return length < qsizetype(std::numeric_limits<quint32>::max()); }

    Lines(QStringView whole, qsizetype from, qsizetype to) : text(whole), from(from)
    {
        const char16_t* data = reinterpret_cast<const char16_t*>(whole.utf16());
        auto endsLine = [](char16_t c) { return !(c > 0x0D && c < 0x85) && isLineTerminator(QChar(c)); };
        // Room enough for lines of a few words: what is reserved and not written costs nothing.
        const size_t room = size_t((to - from) / 8 + 16);
        ends.reserve(room);
        hashes.reserve(room);
        qsizetype lineStart = from;
        for (qsizetype i = from; i < to; ++i) {
            if (!endsLine(data[i]))
                continue;
            const size_t hash = qHash(whole.sliced(lineStart, i - lineStart));
            if (data[i] == u'\r' && i + 1 < to && data[i + 1] == u'\n')
                ++i;
            ends.push_back(quint32(i + 1 - from));
            hashes.push_back(quint32(hash ^ (hash >> 32)));
            lineStart = i + 1;
        }
        if (lineStart < to) {
            const size_t hash = qHash(whole.sliced(lineStart, to - lineStart));
            ends.push_back(quint32(to - from));
            hashes.push_back(quint32(hash ^ (hash >> 32)));
        }
    }
};

// Line numbers within the stretch compared; a stretch of more lines than this is changed whole.
using Line = qint32;
constexpr qsizetype kMaxLines = std::numeric_limits<Line>::max() / 2;

// A line of the old text and one of the new.
struct LinePair {
    Line x = 0;
    Line y = 0;
};

// The lines' hashes, each given a small number of its own, so that counts can be kept per line.
class LineNumbering {
public:
    explicit LineNumbering(qsizetype expected)
    {
        size_t capacity = 1024;
        while (capacity < size_t(expected) && capacity < (size_t(1) << 16))
            capacity *= 2;
        m_slots.assign(capacity, Slot());
    }
    Line find(quint32 hash) const
    {
        hash = hash ? hash : 1;
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot].hash == hash)
                return m_slots[slot].id;
            if (m_slots[slot].hash == 0)
                return -1;
        }
    }
    Line add(quint32 hash)
    {
        hash = hash ? hash : 1;
        const size_t mask = m_slots.size() - 1;
        size_t slot = hash & mask;
        for (; m_slots[slot].hash != 0; slot = (slot + 1) & mask)
            if (m_slots[slot].hash == hash)
                return m_slots[slot].id;
        m_slots[slot] = {hash, m_count};
        if (size_t(++m_count) * 2 > m_slots.size())
            grow();
        return m_count - 1;
    }

private:
    struct Slot {
        quint32 hash = 0;
        Line id = -1;
    };
    void grow()
    {
        std::vector<Slot> grown(m_slots.size() * 2);
        const size_t mask = grown.size() - 1;
        for (const Slot& old : m_slots) {
            if (!old.hash)
                continue;
            size_t slot = old.hash & mask;
            while (grown[slot].hash != 0)
                slot = (slot + 1) & mask;
            grown[slot] = old;
        }
        m_slots.swap(grown);
    }

    std::vector<Slot> m_slots;
    Line m_count = 0;
};

// The longest chain of pairs that rises in both texts, from pairs in the order of the old text.
std::vector<LinePair> longestRisingChain(const std::vector<LinePair>& pairs)
{
    std::vector<Line> tails;  // for each chain length, the pair its lowest known chain ends in
    std::vector<Line> previous(pairs.size(), -1);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), pairs[i].y,
                                         [&pairs](Line tail, Line y) { return pairs[size_t(tail)].y < y; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(Line(i));
        else
            *at = Line(i);
    }
    std::vector<LinePair> chain(tails.size());
    Line at = tails.empty() ? -1 : tails.back();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it, at = previous[size_t(at)])
        *it = pairs[size_t(at)];
    return chain;
}

// One comparison: the stretches of the two texts that differ, as pieces in order.
class Comparison {
public:
    Comparison(QStringView before, QStringView after, std::vector<Piece>& pieces)
        : m_old(before), m_new(after), m_pieces(pieces),
          m_characterSteps(kStepsPerCharacter * (before.size() + after.size()) + kSpareSteps)
    {
    }

    void run()
    {
        // What is the same at both ends is left alone, whole lines of it.
        const qsizetype prefix = commonPrefix(m_old, m_new);
        if (prefix == m_old.size() && prefix == m_new.size())
            return;
        const qsizetype from = prefix > 0 ? lineStartOf(m_old, prefix - 1) : 0;
        const qsizetype suffix = commonSuffix(m_old.sliced(from), m_new.sliced(from));
        const qsizetype oldTo = nextLineStart(m_old, m_old.size() - suffix);
        const qsizetype newTo = oldTo - m_old.size() + m_new.size();
        if (!Lines::fits(oldTo - from) || !Lines::fits(newTo - from)) {
            add(from, oldTo, from, newTo);
            return;
        }
        const Lines oldLines(m_old, from, oldTo);
        const Lines newLines(m_new, from, newTo);
        m_lineSteps = kStepsPerLine * (oldLines.count() + newLines.count()) + kSpareSteps;

        // Between lines that stay, lines that changed: often a piece or two for each.
        const std::vector<Line> match = matchLines(oldLines, newLines);
        m_pieces.reserve(size_t(std::max(oldLines.count(), newLines.count()) * 2 + 16));
        qsizetype oldLine = 0;
        qsizetype newLine = 0;
        for (qsizetype i = 0; i <= oldLines.count(); ++i) {
            const qsizetype j = i < oldLines.count() ? match[size_t(i)] : newLines.count();
            if (j < 0)
                continue;
            if (i > oldLine || j > newLine)
                compareLines(oldLines, oldLine, i, newLines, newLine, j);
            if (i < oldLines.count())
                compareEndings(oldLines, i, newLines, j);
            oldLine = i + 1;
            newLine = j + 1;
        }
        keepCharactersWhole();
    }

private:
    void add(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        if (oldStart != oldEnd || newStart != newEnd)
            m_pieces.push_back({oldStart, oldEnd, newStart, newEnd});
    }

    static bool sameLine(const Lines& a, qsizetype i, const Lines& b, qsizetype j)
    {
        return a.hashes[size_t(i)] == b.hashes[size_t(j)] && a.content(i) == b.content(j);
    }

    // For each old line, the new line it stays as, or -1. Lines are matched first where they
    // are found once in each text (or as often in each, in the order they come), keeping the
    // longest chain of such matches that rises in both; the gaps between are matched the same way
    // in turn. A gap where that finds nothing is compared line by line while that stays cheap,
    // or else is left changed as a whole.
    std::vector<Line> matchLines(const Lines& a, const Lines& b)
    {
        struct Gap {
            Line a0, a1, b0, b1;
        };
        std::vector<Line> match(size_t(a.count()), -1);
        if (a.count() > kMaxLines || b.count() > kMaxLines)
            return match;
        std::vector<Gap> gaps{{0, Line(a.count()), 0, Line(b.count())}};
        while (!gaps.empty()) {
            Gap gap = gaps.back();
            gaps.pop_back();
            const Line a1 = gap.a1;
            const Line b1 = gap.b1;
            while (gap.a0 < gap.a1 && gap.b0 < gap.b1 && sameLine(a, gap.a0, b, gap.b0))
                match[size_t(gap.a0++)] = gap.b0++;
            while (gap.a1 > gap.a0 && gap.b1 > gap.b0 && sameLine(a, gap.a1 - 1, b, gap.b1 - 1))
                match[size_t(--gap.a1)] = --gap.b1;
            m_lineSteps -= (a1 - gap.a1) + (b1 - gap.b1) + 1;
            if (gap.a0 == gap.a1 || gap.b0 == gap.b1)
                continue;
            const qsizetype size = qsizetype(gap.a1 - gap.a0) + (gap.b1 - gap.b0);
            if (qsizetype(gap.a1 - gap.a0) * (gap.b1 - gap.b0) > kSmallGap && m_lineSteps >= 2 * size) {
                m_lineSteps -= 2 * size;
                const std::vector<LinePair> anchors = lineAnchors(a, b, gap.a0, gap.a1, gap.b0, gap.b1);
                if (!anchors.empty()) {
                    Line a0 = gap.a0;
                    Line b0 = gap.b0;
                    for (const LinePair& anchor : anchors) {
                        match[size_t(anchor.x)] = anchor.y;
                        if (a0 < anchor.x && b0 < anchor.y)
                            gaps.push_back({a0, anchor.x, b0, anchor.y});
                        a0 = anchor.x + 1;
                        b0 = anchor.y + 1;
                    }
                    if (a0 < gap.a1 && b0 < gap.b1)
                        gaps.push_back({a0, gap.a1, b0, gap.b1});
                    continue;
                }
            }
            qint64 spent = 0;
            const qint64 allowance = std::min(m_lineSteps, kStepsPerStretch * size + 1024);
            const Line a0 = gap.a0;
            const Line b0 = gap.b0;
            const bool found = allowance > 0
                               && shortestEdit(gap.a1 - a0, gap.b1 - b0,
                                               [&](qsizetype i, qsizetype j) { return sameLine(a, a0 + i, b, b0 + j); },
                                               kMaxLineEdits, allowance, m_room, spent);
            m_lineSteps -= spent;
            if (found)
                for (const Run& run : m_room.runs)
                    for (qsizetype k = 0; k < run.length; ++k)
                        match[size_t(a0 + run.x + k)] = Line(b0 + run.y + k);
        }
        return match;
    }

    // Lines of the gap that match for sure: those found once on each side, or else those found
    // as often on each side, matched in the order they come; the longest chain of them that
    // rises in both.
    std::vector<LinePair> lineAnchors(const Lines& a, const Lines& b, Line a0, Line a1, Line b0, Line b1)
    {
        LineNumbering numbering(a1 - a0);
        std::vector<Line> oldIds(size_t(a1 - a0));
        std::vector<Line> oldCount;
        for (Line i = a0; i < a1; ++i) {
            const Line id = numbering.add(a.hashes[size_t(i)]);
            if (id == Line(oldCount.size()))
                oldCount.push_back(0);
            ++oldCount[size_t(id)];
            oldIds[size_t(i - a0)] = id;
        }
        std::vector<Line> newIds(size_t(b1 - b0));
        std::vector<Line> newCount(oldCount.size(), 0);
        std::vector<Line> lastNew(oldCount.size(), -1);
        for (Line j = b0; j < b1; ++j) {
            const Line id = numbering.find(b.hashes[size_t(j)]);
            newIds[size_t(j - b0)] = id;
            if (id >= 0) {
                ++newCount[size_t(id)];
                lastNew[size_t(id)] = j;
            }
        }
        std::vector<LinePair> pairs;
        for (Line i = a0; i < a1; ++i) {
            const size_t id = size_t(oldIds[size_t(i - a0)]);
            if (oldCount[id] == 1 && newCount[id] == 1 && sameLine(a, i, b, lastNew[id]))
                pairs.push_back({i, lastNew[id]});
        }
        if (pairs.empty()) {
            // Lines found as often on each side: the k-th of the old text's with the k-th of the new.
            std::vector<Line> first(oldCount.size() + 1, 0);
            for (size_t id = 0; id < oldCount.size(); ++id)
                first[id + 1] = first[id] + (oldCount[id] == newCount[id] ? newCount[id] : 0);
            std::vector<Line> places(size_t(first.back()));
            std::vector<Line>& taken = lastNew;
            std::fill(taken.begin(), taken.end(), 0);
            for (Line j = b0; j < b1; ++j) {
                const Line id = newIds[size_t(j - b0)];
                if (id >= 0 && oldCount[size_t(id)] == newCount[size_t(id)])
                    places[size_t(first[size_t(id)] + taken[size_t(id)]++)] = j;
            }
            std::fill(taken.begin(), taken.end(), 0);
            for (Line i = a0; i < a1; ++i) {
                const size_t id = size_t(oldIds[size_t(i - a0)]);
                if (oldCount[id] != newCount[id])
                    continue;
                const Line j = places[size_t(first[id] + taken[id]++)];
                if (sameLine(a, i, b, j))
                    pairs.push_back({i, j});
            }
        }
        return longestRisingChain(pairs);
    }

    // Lines that were matched: only their endings can differ, and are changed as a whole.
    void compareEndings(const Lines& a, qsizetype i, const Lines& b, qsizetype j)
    {
        if (a.ending(i) != b.ending(j))
            add(a.contentEnd(i), a.end(i), b.contentEnd(j), b.end(j));
    }

    // Lines that changed. As many on each side are taken a pair at a time (as a substitution
    // leaves them). Of a long stretch with more lines on one side, the lines still alike are
    // paired, and the rest compared as stretches; a short one is compared as one stretch.
    void compareLines(const Lines& a, qsizetype a0, qsizetype a1, const Lines& b, qsizetype b0, qsizetype b1)
    {
        if (a0 == a1 || b0 == b1) {
            add(a.start(a0), a.start(a1), b.start(b0), b.start(b1));
            return;
        }
        if (a1 - a0 == b1 - b0) {
            for (qsizetype i = a0, j = b0; i < a1; ++i, ++j)
                compareLinePair(a, i, b, j);
            return;
        }
        if ((a.start(a1) - a.start(a0)) + (b.start(b1) - b.start(b0)) > kShortStretch) {
            qint64 spent = 0;
            const qint64 allowance = std::min(m_lineSteps, kStepsPerStretch * ((a1 - a0) + (b1 - b0)) + 1024);
            const bool found = allowance > 0
                               && shortestEdit(a1 - a0, b1 - b0,
                                               [&](qsizetype i, qsizetype j) { return alike(a, a0 + i, b, b0 + j); },
                                               kMaxLineEdits, allowance, m_room, spent);
            m_lineSteps -= spent;
            if (found) {
                const std::vector<Run> runs = m_room.runs;
                qsizetype i = a0;
                qsizetype j = b0;
                for (const Run& run : runs) {
                    compareStretch(a, i, a0 + run.x, b, j, b0 + run.y);
                    for (qsizetype k = 0; k < run.length; ++k)
                        compareLinePair(a, a0 + run.x + k, b, b0 + run.y + k);
                    i = a0 + run.x + run.length;
                    j = b0 + run.y + run.length;
                }
                compareStretch(a, i, a1, b, j, b1);
                return;
            }
        }
        compareStretch(a, a0, a1, b, b0, b1);
    }

    void compareStretch(const Lines& a, qsizetype a0, qsizetype a1, const Lines& b, qsizetype b0, qsizetype b1)
    {
        compareCharacters(a.start(a0), a.start(a1), b.start(b0), b.start(b1));
    }

    void compareLinePair(const Lines& a, qsizetype i, const Lines& b, qsizetype j)
    {
        compareCharacters(a.start(i), a.contentEnd(i), b.start(j), b.contentEnd(j));
        compareEndings(a, i, b, j);
    }

    // Whether two lines are still alike: the same for at least half the shorter one's length,
    // counted from their two ends (a line quoted, a word replaced).
    static bool alike(const Lines& a, qsizetype i, const Lines& b, qsizetype j)
    {
        const QStringView x = a.content(i);
        const QStringView y = b.content(j);
        const qsizetype shorter = std::min(x.size(), y.size());
        const qsizetype prefix = commonPrefix(x, y);
        if (2 * prefix >= shorter)
            return true;
        return 2 * (prefix + commonSuffix(x.sliced(prefix), y.sliced(prefix))) >= shorter;
    }

    void compareCharacters(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        const QStringView a = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView b = m_new.sliced(newStart, newEnd - newStart);
        const qsizetype prefix = commonPrefix(a, b);
        const qsizetype suffix = commonSuffix(a.sliced(prefix), b.sliced(prefix));
        const QStringView x = a.sliced(prefix, a.size() - prefix - suffix);
        const QStringView y = b.sliced(prefix, b.size() - prefix - suffix);
        oldStart += prefix;
        newStart += prefix;
        if (x.isEmpty() || y.isEmpty()) {
            add(oldStart, oldStart + x.size(), newStart, newStart + y.size());
            return;
        }
        qint64 spent = 0;
        const qint64 allowance = std::min(m_characterSteps, kStepsPerStretch * (x.size() + y.size()) + 1024);
        const bool found = allowance > 0
                           && shortestEdit(x.size(), y.size(), [&](qsizetype i, qsizetype j) { return x[i] == y[j]; },
                                           kMaxCharacterEdits, allowance, m_room, spent);
        m_characterSteps -= spent;
        if (!found) {
            add(oldStart, oldStart + x.size(), newStart, newStart + y.size());
            return;
        }
        meaningfulSteps(x.size(), y.size(), m_room.runs, m_steps);
        for (const Step& step : m_steps) {
            if (!step.same)
                add(oldStart, oldStart + step.oldLength, newStart, newStart + step.newLength);
            oldStart += step.oldLength;
            newStart += step.newLength;
        }
    }

    // Widens every piece that would start or end inside a character of either text (a CR and its
    // LF, a surrogate pair, a letter and its marks) to the whole character; pieces that meet so
    // become one.
    void keepCharactersWhole()
    {
        auto whole = [this](qsizetype oldPosition, qsizetype newPosition) {
            return isCharacterBoundary(m_old, oldPosition) && isCharacterBoundary(m_new, newPosition);
        };
        // Pieces only ever merge, so they are written back over those already read.
        size_t kept = 0;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            Piece piece = m_pieces[i];
            while (!whole(piece.oldStart, piece.newStart)) {
                if (piece.oldStart > (kept ? m_pieces[kept - 1].oldEnd : 0)) {
                    --piece.oldStart;
                    --piece.newStart;
                } else if (kept) {
                    --kept;
                    piece.oldStart = m_pieces[kept].oldStart;
                    piece.newStart = m_pieces[kept].newStart;
                } else {
                    break;
                }
            }
            while (!whole(piece.oldEnd, piece.newEnd)) {
                if (piece.oldEnd < (i + 1 < m_pieces.size() ? m_pieces[i + 1].oldStart : m_old.size())) {
                    ++piece.oldEnd;
                    ++piece.newEnd;
                } else if (i + 1 < m_pieces.size()) {
                    ++i;
                    piece.oldEnd = m_pieces[i].oldEnd;
                    piece.newEnd = m_pieces[i].newEnd;
                } else {
                    break;
                }
            }
            m_pieces[kept++] = piece;
        }
        m_pieces.resize(kept);
    }

    QStringView m_old;
    QStringView m_new;
    std::vector<Piece>& m_pieces;
    qint64 m_characterSteps = 0;
    qint64 m_lineSteps = 0;
    SearchRoom m_room;
    std::vector<Step> m_steps;
};

} // namespace

TextChangeMap::TextChangeMap(QStringView before, QStringView after)
    : m_lengthBefore(before.size()), m_lengthAfter(after.size())
{
    Comparison(before, after, m_pieces).run();
}

qsizetype TextChangeMap::position(qsizetype before, Edge edge) const
{
    before = std::clamp<qsizetype>(before, 0, m_lengthBefore);
    const auto first = std::partition_point(m_pieces.begin(), m_pieces.end(),
                                            [before](const Piece& piece) { return piece.oldEnd < before; });
    // The pieces that touch the position: one it is inside of, insertions at it, one that ends
    // there and one that starts there.
    const Piece* firstInsertion = nullptr;
    const Piece* lastInsertion = nullptr;
    const Piece* ending = nullptr;
    const Piece* starting = nullptr;
    for (auto it = first; it != m_pieces.end() && it->oldStart <= before; ++it) {
        if (it->oldStart < before && before < it->oldEnd)
            return it->newEnd;
        if (it->oldStart == it->oldEnd) {
            if (!firstInsertion)
                firstInsertion = &*it;
            lastInsertion = &*it;
        } else if (it->oldEnd == before) {
            ending = &*it;
        } else {
            starting = &*it;
        }
    }
    if (firstInsertion)
        return edge == Edge::End ? firstInsertion->newStart : lastInsertion->newEnd;
    if (ending)
        return ending->newEnd;
    if (starting)
        return starting->newStart;
    if (first == m_pieces.begin())
        return before;
    const Piece& previous = *(first - 1);
    return before - previous.oldEnd + previous.newEnd;
}

Range TextChangeMap::selection(Range before) const
{
    if (before.isNotFound())
        return before;
    const qsizetype start = std::clamp<qsizetype>(before.location, 0, m_lengthBefore);
    const qsizetype end = std::clamp<qsizetype>(before.end(), start, m_lengthBefore);
    if (start == end)
        return Range(position(start, Edge::Caret), 0);
    // Whether any selected character is still there.
    qsizetype covered = start;
    for (auto it = std::partition_point(m_pieces.begin(), m_pieces.end(),
                                        [start](const Piece& piece) { return piece.oldEnd <= start; });
         it != m_pieces.end() && it->oldStart <= covered && covered < end; ++it)
        covered = std::max(covered, it->oldEnd);
    if (covered >= end)
        return Range(position(end, Edge::End), 0);
    const qsizetype newStart = position(start, Edge::Start);
    return Range(newStart, std::max<qsizetype>(0, position(end, Edge::End) - newStart));
}
