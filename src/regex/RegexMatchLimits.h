#pragma once
// How much work ICU may spend on one operation of the facade before it gives up. ICU counts its
// work in units of 10,000 steps of its matching engine (a tenth of a millisecond or so on a
// current desktop); past the limit the operation fails with ICU's time-out, raised as
// RXICURegexException like every other ICU failure while matching. The limit holds for the
// operations that the current thread starts while a scope is open; without one there is none.
//
// ICU counts only the backtracking states it saves. A back reference, an atomic group, a
// possessive run or a look-around (`(a*)\1x`, `(?>.*)x`, `(?=.*$)a\d`) can scan a long line again
// and again while saving none, so a scope may also hold a budget of the searching thread's CPU
// time, which counts the search's own work whatever the machine's load: past it the search stops
// with ICU's "stopped by caller" status, raised in the same way. For those shapes alone
// (PatternShape.h) the budget is checked where ICU reports its progress (each start position it
// tries) and each time it reads on into the next stretch of the text, which covers the searches
// that do neither; once it has run out, ICU finds the rest of the text empty, so whatever it was
// doing ends at once, and nothing that search found counts. Every other pattern is bounded by
// ICU's own count and reads the text whole, as without a budget; the budget is checked only every
// 10,000 saved states there.
//
// ICU's backtracking stack keeps its own limit (8 MB for every compiled pattern): a pattern that
// needs more fails with ICU's stack overflow in the same way, whatever the scope says.

#include <QtGlobal>

#include <atomic>
#include <chrono>

struct URegularExpression;

class RXMatchLimits {
public:
    // Operations started on this thread until the scope ends give up past `timeLimit` units
    // (0: no limit), and once this thread has used `timeBudget` of CPU time since the scope
    // opened (0: no budget), or, under a budget, once `cancelled` (when given) is set: a search
    // that is no longer wanted ends where the budget would be checked. Scopes nest; the
    // innermost one holds.
    explicit RXMatchLimits(qint32 timeLimit, std::chrono::milliseconds timeBudget = std::chrono::milliseconds::zero(),
                           const std::atomic<bool>* cancelled = nullptr);
    ~RXMatchLimits();
    RXMatchLimits(const RXMatchLimits&) = delete;
    RXMatchLimits& operator=(const RXMatchLimits&) = delete;

    // The limit in force on this thread.
    static qint32 currentTimeLimit();
    // Whether a time budget is in force on this thread.
    static bool hasTimeBudget();
    // A search has seen the budget in force run out: what it found does not count. (It reads no
    // clock, so it may be asked after every match.)
    static bool isPastBudget();
    // Whether a pattern of this shape (rx::outrunsICULimits) reads its text through the guarded
    // text under the limits in force.
    static bool readsGuarded(bool outrunsICULimits);
    // Gives a compiled pattern the limits in force, before it matches. ICU's count starts again
    // with each new search (not when a search goes on to the next match), so a limit bounds a
    // whole enumeration or replacement, not each match of it; the time budget bounds the scope.
    static void apply(URegularExpression* regex, bool outrunsICULimits);
    // Hands ICU the characters it searches (which must stay alive while it does): through a text
    // that checks the budget as it is read when readsGuarded(outrunsICULimits), otherwise whole.
    // Answers ICU's status.
    static qint32 setText(URegularExpression* regex, const char16_t* units, qint32 length, bool outrunsICULimits);

private:
    qint32 m_previousLimit;
    qint64 m_previousBudgetEnd;
    bool m_previousHasBudget;
    bool m_previousPast;
    const std::atomic<bool>* m_previousCancelled;
};
