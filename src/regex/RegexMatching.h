#pragma once
// Matching on a compiled entry that is set to its subject: the next match (continuing where the
// last search ended when it can), the ranges of its captures, and a cursor that walks the matches
// or the pieces between them. The caller holds the cache lock for a shared entry; an
// enumeration's private entry needs none.

#include "platform/Range.h"
#include "regex/RegexCache.h"

#include <QVarLengthArray>

// The first match at or after find.location in the entry's range (find always runs to the end
// of that range). False when there is none or ICU fails (status > 0).
bool rx_findNext(RXCachedRegex& entry, platform::Range find, platform::Range& match, qint32& status);

// The range of capture group `group` of the current match; not-found when it took no part.
platform::Range rx_captureRange(RXCachedRegex& entry, qint64 group, qint32& status);

// Walks the matches of an entry's range, or the pieces between them.
class RXMatchCursor {
public:
    RXMatchCursor(RXCachedRegex& entry, bool pieces);

    // Fills ranges[0 ... captureCount] with the next match and its captures; for pieces, with
    // the piece before the next match and that match's captures, and last with the rest of the
    // range after the final match (captures not-found). False at the end or when ICU fails.
    bool next(platform::Range* ranges, qint32& status);
    // The group just returned is the rest of the range, which no match ends.
    bool isRest() const { return m_rest; }

private:
    RXCachedRegex& m_entry;
    bool m_pieces;
    qsizetype m_next;
    qsizetype m_pieceStart;
    bool m_done = false;
    bool m_rest = false;
};

// True when every range of the group is empty (or took no part).
bool rx_isEmptyGroup(const platform::Range* ranges, qsizetype count);

// The collected ranges of one operation: they start in a fixed inline area and move to the heap
// only when they outgrow it.
struct RXFindAll {
    QVarLengthArray<platform::Range, 2048> ranges;
    qsizetype groupSize = 1;   // ranges per match, for the operations that keep whole matches
};

// Collects the ranges of operation `op` (1 split, 4 one capture of every match, 5 all captures
// of every match, 6 of the first match, 7 for a dictionary of the first, 8 for dictionaries of
// every match). False when ICU fails.
bool rx_findRanges(RXCachedRegex& entry, int op, qint64 capture, RXFindAll& found, qint32& status);
