#pragma once
// How much work ICU may spend on one operation of the facade before it gives up. ICU counts its
// work in units of 10,000 steps of its matching engine (a tenth of a millisecond or so on a
// current desktop); past the limit the operation fails with ICU's time-out, raised as
// RXICURegexException like every other ICU failure while matching. The limit holds for the
// operations that the current thread starts while a scope is open; without one there is none.
//
// ICU counts only the backtracking states it saves. An atomic group or a possessive run (`(?>.*)x`,
// `a*+b`), a back reference or a look-ahead inside a loop can scan a long line again and again
// while saving none, so a scope may also hold a time budget on the clock: past it the search
// stops with ICU's "stopped by caller" status, raised in the same way. The budget is checked
// where ICU reports its progress (each start position it tries, every 10,000 saved states) and
// each time it reads on into the next stretch of the text, which covers the searches that do
// neither; once it has run out, ICU finds the rest of the text empty, so whatever it was doing
// ends at once, and nothing that search found counts.
//
// ICU's backtracking stack keeps its own limit (8 MB for every compiled pattern): a pattern that
// needs more fails with ICU's stack overflow in the same way, whatever the scope says.

#include <QtGlobal>

#include <chrono>

struct URegularExpression;

class RXMatchLimits {
public:
    // Operations started on this thread until the scope ends give up past `timeLimit` units
    // (0: no limit), and once `timeBudget` has passed since the scope opened (0: no budget).
    // Scopes nest; the innermost one holds.
    explicit RXMatchLimits(qint32 timeLimit, std::chrono::milliseconds timeBudget = std::chrono::milliseconds::zero());
    ~RXMatchLimits();
    RXMatchLimits(const RXMatchLimits&) = delete;
    RXMatchLimits& operator=(const RXMatchLimits&) = delete;

    // The limit in force on this thread.
    static qint32 currentTimeLimit();
    // Whether a time budget is in force on this thread.
    static bool hasTimeBudget();
    // The budget in force has run out (and was seen to by a search, or by this call).
    static bool isPastBudget();
    // Gives a compiled pattern the limits in force, before it matches. ICU's count starts again
    // with each new search (not when a search goes on to the next match), so a limit bounds a
    // whole enumeration or replacement, not each match of it; the time budget bounds the scope.
    static void apply(URegularExpression* regex);
    // Hands ICU the characters it searches (which must stay alive while it does). Under a time
    // budget ICU reads them through a text that checks the budget as it is read; otherwise it
    // reads them directly. Answers ICU's status.
    static qint32 setText(URegularExpression* regex, const char16_t* units, qint32 length);

private:
    qint32 m_previousLimit;
    std::chrono::steady_clock::time_point m_previousDeadline;
    bool m_previousHasDeadline;
    bool m_previousPast;
};
