/*
 * Walks the matches of a cached ICU pattern over the range it was set to. rx_findNext finds one
 * match and remembers it in the entry, RXMatchCursor steps through the matches or the pieces
 * between them, and rx_findRanges collects the ranges the facade needs. Ranges are in the
 * subject's UTF-16 units, while ICU's offsets count from setToRange.location. An ICU failure is
 * reported through `status` as a positive value and ends the walk.
 */
#include "regex/RegexMatching.h"

#include "regex/RegexMatchLimits.h"

#include <unicode/uregex.h>

using platform::Range;

// Asking again for the same range answers the remembered match without calling ICU. A range that
// starts right where the last match ended goes on with uregex_findNext, keeping ICU's own handling
// of empty matches. After an empty match the cursor asks one unit further, so (5,0) in a range
// ending at 10 goes on at 6. Any other start searches afresh from that offset.
bool rx_findNext(RXCachedRegex& e, Range find, Range& match, qint32& status)
{
    if (find == e.lastFindRange) {
        match = e.lastMatchRange;
        return !match.isNotFound();
    }

    const Range last = e.lastMatchRange;
    const bool continues = !last.isNotFound()
        && find.location == last.end() + ((last.length == 0 && last.end() < e.setToRange.end()) ? 1 : 0);
    UErrorCode st = U_ZERO_ERROR;
    const bool found = continues
        ? uregex_findNext(e.icu_regex, &st)
        : uregex_find(e.icu_regex, int32_t(find.location - e.setToRange.location), &st);
    // Once a time budget has run out, ICU may have found the rest of the text empty: nothing
    // this search found counts.
    if (U_SUCCESS(st) && RXMatchLimits::isPastBudget())
        st = U_REGEX_STOPPED_BY_CALLER;
    if (found && U_SUCCESS(st)) {
        const int32_t start = uregex_start(e.icu_regex, 0, &st);
        const int32_t end = uregex_end(e.icu_regex, 0, &st);
        match = Range(e.setToRange.location + start, end - start);
    } else {
        match = Range();
    }
    // A failure forgets the remembered match, so the next call searches afresh instead of
    // answering a stale result.
    if (U_FAILURE(st)) {
        status = st;
        e.lastFindRange = Range();
        e.lastMatchRange = Range();
        match = Range();
        return false;
    }
    e.lastFindRange = find;
    e.lastMatchRange = match;
    return found;
}

// Group 0 is the remembered match. A group that took no part (ICU start of -1) gives the not-found
// range.
Range rx_captureRange(RXCachedRegex& e, qint64 group, qint32& status)
{
    if (group == 0)
        return e.lastMatchRange;
    UErrorCode st = U_ZERO_ERROR;
    const int32_t start = uregex_start(e.icu_regex, int32_t(group), &st);
    const int32_t end = uregex_end(e.icu_regex, int32_t(group), &st);
    if (U_FAILURE(st)) {
        status = st;
        return Range();
    }
    return start < 0 ? Range() : Range(e.setToRange.location + start, end - start);
}

// True for no ranges too, when count is 0.
bool rx_isEmptyGroup(const Range* ranges, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (ranges[i].length != 0)
            return false;
    }
    return true;
}

RXMatchCursor::RXMatchCursor(RXCachedRegex& entry, bool pieces)
    : m_entry(entry), m_pieces(pieces), m_next(entry.setToRange.location), m_pieceStart(entry.setToRange.location)
{
}

// Fills ranges[0] with the match, or in pieces mode with the text since the last match, and
// ranges[1..captureCount] with the captures. `ranges` must hold captureCount + 1 entries.
bool RXMatchCursor::next(Range* ranges, qint32& status)
{
    if (m_done)
        return false;
    const qsizetype end = m_entry.setToRange.end();
    while (m_next <= end) {
        Range match;
        if (!rx_findNext(m_entry, Range(m_next, end - m_next), match, status))
            break;
        if (m_pieces && match.length == 0 && match.location == m_pieceStart) {
            // An empty match where the piece starts would give an empty piece: look further.
            m_next = match.location + 1;
            continue;
        }
        ranges[0] = m_pieces ? Range(m_pieceStart, match.location - m_pieceStart) : match;
        for (qint64 g = 1; g <= m_entry.captureCount; ++g)
            ranges[g] = rx_captureRange(m_entry, g, status);
        if (status > 0)
            break;
        m_pieceStart = match.end();
        // An empty match moves the search one unit on, so the same position is not matched again
        // and again.
        m_next = match.end() + (match.length == 0 ? 1 : 0);
        return true;
    }

    m_done = true;
    if (status > 0)
        return false;
    // In pieces mode the text after the last match comes last, with every capture not found. An
    // empty tail gives no piece.
    if (m_pieces && m_pieceStart < end) {
        ranges[0] = Range(m_pieceStart, end - m_pieceStart);
        for (qint64 g = 1; g <= m_entry.captureCount; ++g)
            ranges[g] = Range();
        m_rest = true;
        return true;
    }
    return false;
}

// Op 1 splits into pieces, op 4 keeps only the one capture of each match, and op 6 or 7 stop after
// the first match. Any other op keeps every match with all its captures.
bool rx_findRanges(RXCachedRegex& e, int op, qint64 capture, RXFindAll& found, qint32& status)
{
    const bool split = op == 1;
    const qsizetype groupSize = e.captureCount + 1;
    found.groupSize = groupSize;
    QVarLengthArray<Range, 32> group(groupSize);
    RXMatchCursor cursor(e, split);
    qsizetype keep = 0;   // for split: everything up to the last piece that is not empty

    while (cursor.next(group.data(), status)) {
        if (op == 4) {
            found.ranges.append(group[capture]);
        } else if (split && cursor.isRest()) {
            found.ranges.append(group[0]);
            keep = found.ranges.size();
        } else {
            found.ranges.append(group.constData(), groupSize);
            // A split piece whose ranges are all empty moves `keep` only when a later piece does,
            // so trailing empty pieces are cut while inner ones stay.
            if (!split || !rx_isEmptyGroup(group.constData(), groupSize))
                keep = found.ranges.size();
        }
        if (op == 6 || op == 7)
            break;
    }
    // On failure the ranges gathered so far stay in `found`, untrimmed.
    if (status > 0)
        return false;
    if (split)
        found.ranges.resize(keep);
    return true;
}
