/*
 * Stores the attribute runs in a gap vector; the run lengths add up to m_length. Lookups go
 * through findRun, which walks from a cached cursor run, so each mutator leaves m_cursorRun and
 * m_cursorStart on a run near the edit it made. A change cuts the runs at the edges of the
 * affected range with splitAt, replaces or edits the runs in between, and then calls mergeAround
 * so that equal neighbours around the change join again.
 */
#include "editor/text/AttributeRuns.h"

using platform::Range;

namespace {
const TextAttributes& emptyAttributes()
{
    // A function-local static, so that out-of-range lookups can return a reference that outlives
    // the call.
    static const TextAttributes empty;
    return empty;
}
} // namespace

qsizetype AttributeRuns::findRun(qsizetype index, qsizetype* runStart) const
{
    Q_ASSERT(!m_runs.isEmpty());
    // The cursor is used only while it still names a run; otherwise the walk starts from run 0 at
    // offset 0.
    qsizetype k = qBound<qsizetype>(0, m_cursorRun, m_runs.size() - 1);
    qsizetype start = k == m_cursorRun ? m_cursorStart : 0;
    if (k != m_cursorRun)
        k = 0;
    // Example: runs of 3, 4 and 5 with the cursor on run 2 (start 7) and index 2. The first loop
    // goes back to run 0 at start 0, and the second stops because 2 < 0 + 3. An index past the end
    // stops on the last run. The cost grows with the number of runs between the cursor and the
    // index.
    while (index < start && k > 0) {
        --k;
        start -= m_runs[k].length;
    }
    while (index >= start + m_runs[k].length && k + 1 < m_runs.size()) {
        start += m_runs[k].length;
        ++k;
    }
    // The cursor fields are mutable, so const lookups also move it.
    m_cursorRun = k;
    m_cursorStart = start;
    if (runStart)
        *runStart = start;
    return k;
}

const TextAttributes& AttributeRuns::attributesAt(qsizetype index, Range* effectiveRange) const
{
    if (m_runs.isEmpty() || index < 0 || index >= m_length) {
        if (effectiveRange)
            *effectiveRange = Range(qBound<qsizetype>(0, index, m_length), 0);
        return emptyAttributes();
    }
    qsizetype start = 0;
    const qsizetype k = findRun(index, &start);
    if (effectiveRange)
        *effectiveRange = Range(start, m_runs[k].length);
    return m_runs[k].attributes;
}

Range AttributeRuns::runRangeAt(qsizetype index) const
{
    Range range;
    attributesAt(index, &range);
    return range;
}

qsizetype AttributeRuns::splitAt(qsizetype index)
{
    if (index <= 0)
        return 0;
    // Returning the run count lets callers use the result as the end of an erase or the place of
    // an insert.
    if (index >= m_length)
        return m_runs.size();
    qsizetype start = 0;
    const qsizetype k = findRun(index, &start);
    if (start == index)
        return k;
    // Example: a run at 5 of length 6 cut at 8 keeps 3 characters, and a tail of 3 with the same
    // attributes goes after it. The head keeps its start, so a cursor on it stays right.
    Run tail{start + m_runs[k].length - index, m_runs[k].attributes};
    m_runs[k].length = index - start;
    m_runs.insert(k + 1, std::move(tail));
    return k + 1;
}

void AttributeRuns::placeCursorBefore(qsizetype runIndex, qsizetype runStart)
{
    // Leaves the cursor on the run that ends where run `runIndex` starts (or on the first run).
    if (runIndex > 0 && runIndex - 1 < m_runs.size()) {
        m_cursorRun = runIndex - 1;
        // After runs from runIndex on are erased, run runIndex-1 ends at runStart, so its start is
        // runStart minus its length.
        m_cursorStart = runStart - m_runs[runIndex - 1].length;
    } else {
        m_cursorRun = 0;
        m_cursorStart = 0;
    }
}

void AttributeRuns::mergeAround(qsizetype runIndex)
{
    // Merge the run with equal neighbours on either side; keeps the cursor valid.
    auto mergeWithNext = [this](qsizetype k) {
        if (k < 0 || k + 1 >= m_runs.size())
            return false;
        if (!(m_runs[k].attributes == m_runs[k + 1].attributes))
            return false;
        // Runs after k+1 shift down one index. A cursor on k+1 moves to k, and its start moves
        // back by k's length before the merge.
        if (m_cursorRun == k + 1) {
            m_cursorRun = k;
            m_cursorStart -= m_runs[k].length;
        } else if (m_cursorRun > k + 1) {
            --m_cursorRun;
        }
        m_runs[k].length += m_runs[k + 1].length;
        m_runs.erase(k + 1);
        return true;
    };
    // The run itself is merged with its next first, so run runIndex-1 is still in place for the
    // second call.
    mergeWithNext(runIndex);
    mergeWithNext(runIndex - 1);
}

void AttributeRuns::replace(Range range, qsizetype newLength, const TextAttributes* attributes)
{
    Q_ASSERT(range.location >= 0 && range.end() <= m_length);
    TextAttributes inherited;
    if (!attributes) {
        if (range.length > 0)
            inherited = attributesAt(range.location);
        else if (range.location > 0)
            inherited = attributesAt(range.location - 1);
        else if (m_length > 0)
            inherited = attributesAt(0);
        attributes = &inherited;

        // Typing: the new characters join the run before them.
        if (range.length == 0 && range.location > 0 && newLength > 0) {
            // The run holding the character before is lengthened, with no split or merge; it
            // already carries the inherited attributes. With runs of 5 and 3, typing two
            // characters at 5 makes the first run 7 long.
            qsizetype start = 0;
            const qsizetype k = findRun(range.location - 1, &start);
            m_runs[k].length += newLength;
            m_length += newLength;
            return;
        }
    }

    // Remove the replaced runs.
    if (range.length > 0) {
        // After both splits, runs first to last-1 cover exactly the range; once they are erased,
        // the run now at first starts at range.location.
        const qsizetype first = splitAt(range.location);
        const qsizetype last = splitAt(range.end());
        m_runs.erase(first, last - first);
        m_length -= range.length;
        placeCursorBefore(first, range.location);
    }
    if (newLength > 0) {
        // After a deletion, range.location is already a run boundary, so this split only cuts a
        // run for a pure insertion.
        const qsizetype at = splitAt(range.location);
        m_runs.insert(at, Run{newLength, *attributes});
        m_length += newLength;
        m_cursorRun = at;
        m_cursorStart = range.location;
        mergeAround(at);
    } else if (!m_runs.isEmpty() && range.location > 0 && range.location < m_length) {
        qsizetype start = 0;
        // A pure deletion can bring two equal runs together. Run k starts at range.location, so
        // k-1 and k are the runs that were on either side of the removed text, and the bounds
        // check makes sure both exist.
        const qsizetype k = findRun(range.location, &start);
        mergeAround(k - 1);
    }
    if (m_length == 0) {
        // An empty text holds no runs, and the cursor goes back to run 0.
        m_runs.clear();
        m_cursorRun = 0;
        m_cursorStart = 0;
    }
}

void AttributeRuns::replace(Range range, const AttributeRuns& runs)
{
    // The old text goes first as a pure deletion. Passing attributes skips the typing path, and a
    // length of 0 inserts nothing.
    replace(range, 0, &emptyAttributes());
    if (runs.m_length == 0)
        return;
    qsizetype at = splitAt(range.location);
    for (qsizetype i = 0; i < runs.m_runs.size(); ++i)
        m_runs.insert(at + i, runs.m_runs[i]);
    m_length += runs.m_length;
    m_cursorRun = at;
    m_cursorStart = range.location;
    // The last inserted run is merged first. Merging at `at` first could remove a run before the
    // last one and shift its index.
    mergeAround(at + runs.m_runs.size() - 1);
    mergeAround(at);
}

void AttributeRuns::setAttributes(Range range, const TextAttributes& attributes)
{
    Q_ASSERT(range.location >= 0 && range.end() <= m_length);
    if (range.length == 0)
        return;
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    m_runs.erase(first, last - first);
    // The whole range becomes a single run.
    m_runs.insert(first, Run{range.length, attributes});
    m_cursorRun = first;
    m_cursorStart = range.location;
    mergeAround(first);
}

void AttributeRuns::modify(Range range, const std::function<void(TextAttributes&)>& change)
{
    Q_ASSERT(range.location >= 0 && range.end() <= m_length);
    if (range.length == 0)
        return;
    const qsizetype first = splitAt(range.location);
    qsizetype last = splitAt(range.end());
    for (qsizetype k = first; k < last; ++k)
        change(m_runs[k].attributes);
    // Merge equal neighbours from the end back to just before the first run.
    m_cursorRun = first;
    m_cursorStart = range.location;
    // Walking downward keeps every index still to visit valid, since each merge removes a run at
    // or above the one being merged. last can equal the run count, hence the bounds check.
    for (qsizetype k = last; k >= first; --k) {
        if (k < m_runs.size())
            mergeAround(k);
    }
}

void AttributeRuns::enumerate(Range range,
                              const std::function<void(const TextAttributes&, Range, bool&)>& block) const
{
    if (m_runs.isEmpty() || range.length <= 0)
        return;
    qsizetype start = 0;
    // Each run is cut to the range by intersection, so the first and last pieces may be shorter
    // than their runs.
    qsizetype k = findRun(range.location, &start);
    bool stop = false;
    while (k < m_runs.size() && start < range.end() && !stop) {
        const Range piece = Range(start, m_runs[k].length).intersection(range);
        if (piece.length > 0)
            block(m_runs[k].attributes, piece, stop);
        start += m_runs[k].length;
        ++k;
    }
}

AttributeRuns AttributeRuns::slice(Range range) const
{
    // Gathered first, so that a slice of one run (a piece an undo step keeps, among thousands)
    // holds room for that one alone.
    std::vector<Run> runs;
    qsizetype length = 0;
    enumerate(range, [&](const TextAttributes& attributes, Range piece, bool&) {
        runs.push_back(Run{piece.length, attributes});
        length += piece.length;
    });
    AttributeRuns out;
    out.m_runs.assign(std::move(runs));
    out.m_length = length;
    return out;
}

bool operator==(const AttributeRuns& a, const AttributeRuns& b)
{
    if (a.m_length != b.m_length || a.m_runs.size() != b.m_runs.size())
        return false;
    for (qsizetype i = 0; i < a.m_runs.size(); ++i) {
        if (a.m_runs[i].length != b.m_runs[i].length || !(a.m_runs[i].attributes == b.m_runs[i].attributes))
            return false;
    }
    return true;
}
