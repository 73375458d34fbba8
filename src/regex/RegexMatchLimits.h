#pragma once
// How much work ICU may spend on one operation of the facade before it gives up. ICU counts its
// work in units of 10,000 steps of its matching engine (a tenth of a millisecond or so on a
// current desktop); past the limit the operation fails with ICU's time-out, raised as
// RXICURegexException like every other ICU failure while matching. The limit holds for the
// operations that the current thread starts while a scope is open; without one there is none.
//
// ICU's backtracking stack keeps its own limit (8 MB for every compiled pattern): a pattern that
// needs more fails with ICU's stack overflow in the same way, whatever the scope says.

#include <QtGlobal>

struct URegularExpression;

class RXMatchLimits {
public:
    // Operations started on this thread until the scope ends give up past `timeLimit` units
    // (0: no limit). Scopes nest; the innermost one holds.
    explicit RXMatchLimits(qint32 timeLimit);
    ~RXMatchLimits();
    RXMatchLimits(const RXMatchLimits&) = delete;
    RXMatchLimits& operator=(const RXMatchLimits&) = delete;

    // The limit in force on this thread.
    static qint32 currentTimeLimit();
    // Gives a compiled pattern the limit in force, before it matches. ICU's count starts again
    // with each new search (not when a search goes on to the next match), so a limit bounds a
    // whole enumeration or replacement, not each match of it.
    static void apply(URegularExpression* regex);

private:
    qint32 m_previous;
};
