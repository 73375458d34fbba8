#pragma once
// The editor's runs of the regular-expression facade over the writer's text (on the event loop,
// or over a snapshot of it on a pool thread): each runs under ICU's time limit, and what the facade raises in it (a pattern that
// overflows ICU's stack or runs past the limit, anything else ICU refuses) ends that one step,
// never the program. The text is never edited by a step that gave up; the caller goes on
// without what the step would have found.

#include "regex/RXException.h"
#include "regex/RegexMatchLimits.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

namespace GuardedRegex {

// Time limits in ICU's units (RegexMatchLimits.h), for one operation of the facade.
// The highlighter's patterns run on the lines of one pass: the lines in view, cut in a long
// paragraph at the pieces it is laid out in. On real documents one of them needs a few units
// there (no more than 6 in any 16,384 characters of seven megabytes of Markdown); text built to
// make one backtrack over every pair of characters of a pass would take it a second or more,
// and gives up after a few hundredths of one.
inline constexpr qint32 passTimeLimit = 200;
// Patterns over the whole text: the regular expressions the writer types in the find bar, and
// the editor's that look for a document's name. Half a second of matching or so before the
// search gives up: an everyday search costs a few hundred units over a few megabytes, and a
// pattern that backtracks without end is stopped while the writer waits.
inline constexpr qint32 wholeTextTimeLimit = 5000;
// Patterns that cost no more than the text's length, however it is made (the editor's
// commands, a plain search): no limit.
inline constexpr qint32 noTimeLimit = 0;
// The regular expressions the writer types in the find bar may also scan a line again and again
// in ways ICU's count never sees (an atomic group, a possessive run, a back reference, a
// look-around): a search of one also gives up once its thread has used this much CPU time,
// whatever ICU counted. It runs away from the event loop, so the writer never waits for it; an
// everyday search of a back reference (the doubled word over a few megabytes) takes a fraction of
// it, however busy the machine.
inline constexpr std::chrono::milliseconds searchTimeBudget{3000};

// How many steps have given up since the program started, for diagnostics and tests.
inline std::atomic<qint64>& gaveUpCounter()
{
    static std::atomic<qint64> count{0};
    return count;
}
inline qint64 gaveUpCount() { return gaveUpCounter().load(); }

// Runs `step`; false when the facade raised in it. `failure`, when given, takes what it raised.
// With a time budget, the step also gives up once its thread has used that much CPU time, or once
// `cancelled` (when given) is set.
template <typename Step>
bool run(qint32 timeLimit, std::chrono::milliseconds timeBudget, Step&& step,
         std::optional<RXException>* failure = nullptr, const std::atomic<bool>* cancelled = nullptr)
{
    const RXMatchLimits limits(timeLimit, timeBudget, cancelled);
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const RXException& raised) {
        ++gaveUpCounter();
        if (failure)
            failure->emplace(raised);
        return false;
    }
}

template <typename Step>
bool run(qint32 timeLimit, Step&& step, std::optional<RXException>* failure = nullptr)
{
    return run(timeLimit, std::chrono::milliseconds::zero(), std::forward<Step>(step), failure);
}

} // namespace GuardedRegex
