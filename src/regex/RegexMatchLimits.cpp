#include "regex/RegexMatchLimits.h"

#include "platform/ThreadClock.h"

#include <unicode/uregex.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <cstring>

namespace {

thread_local qint32 t_timeLimit = 0;
thread_local bool t_hasBudget = false;
// In the thread's CPU time, in ns: waiting for a processor on a busy machine never counts against
// a search's budget.
thread_local qint64 t_budgetEnd = 0;
thread_local bool t_past = false;
thread_local const std::atomic<bool>* t_cancelled = nullptr;

bool pastBudget()
{
    if (!t_hasBudget)
        return false;
    if (!t_past && ((t_cancelled && t_cancelled->load(std::memory_order_relaxed)) || platform::threadCpuNanoseconds() >= t_budgetEnd))
        t_past = true;
    return t_past;
}

UBool U_CALLCONV goOnMatching(const void*, int32_t)
{
    return !pastBudget();
}

// ICU reports each start position it tries (to the patterns that read guarded): the clock is read
// at every 256th, the rest cost a count. (A position whose search reads far, or saves states, meets another check meanwhile.)
thread_local quint32 t_positions = 0;

UBool U_CALLCONV goOnFinding(const void*, int64_t)
{
    if (t_past)
        return false;
    if ((++t_positions & 255) != 0)
        return true;
    return !pastBudget();
}

// --- The text ICU reads under a time budget, for the patterns that outrun its count ----------------------------------------------------------
// The caller's UTF-16 units, handed to ICU a stretch at a time, so that ICU asks for the next
// stretch as it reads on; that is where the budget is checked. Native indexes are UTF-16 indexes.
// `context` holds the units, `a` their length.

constexpr int64_t StretchUnits = 2048;

const UChar* unitsOf(const UText* ut)
{
    return static_cast<const UChar*>(ut->context);
}

// No stretch: the position is `at`, with nothing to read there.
void standAt(UText* ut, int64_t at)
{
    ut->chunkContents = unitsOf(ut) + at;
    ut->chunkNativeStart = at;
    ut->chunkNativeLimit = at;
    ut->chunkLength = 0;
    ut->chunkOffset = 0;
    ut->nativeIndexingLimit = 0;
}

UText* U_CALLCONV cloneText(UText* dest, const UText* src, UBool deep, UErrorCode* status)
{
    if (U_FAILURE(*status))
        return dest;
    if (deep) {
        *status = U_UNSUPPORTED_ERROR;
        return dest;
    }
    UText* copy = utext_setup(dest, 0, status);
    if (U_FAILURE(*status))
        return copy;
    copy->pFuncs = src->pFuncs;
    copy->context = src->context;
    copy->a = src->a;
    copy->chunkContents = src->chunkContents;
    copy->chunkNativeStart = src->chunkNativeStart;
    copy->chunkNativeLimit = src->chunkNativeLimit;
    copy->chunkLength = src->chunkLength;
    copy->chunkOffset = src->chunkOffset;
    copy->nativeIndexingLimit = src->nativeIndexingLimit;
    return copy;
}

int64_t U_CALLCONV textLength(UText* ut)
{
    return ut->a;
}

UBool U_CALLCONV accessText(UText* ut, int64_t index, UBool forward)
{
    const int64_t length = ut->a;
    index = qBound<int64_t>(0, index, length);
    const bool inStretch = forward ? (index >= ut->chunkNativeStart && index < ut->chunkNativeLimit)
                                   : (index > ut->chunkNativeStart && index <= ut->chunkNativeLimit);
    if (inStretch) {
        ut->chunkOffset = int32_t(index - ut->chunkNativeStart);
        return true;
    }
    // Past the budget the search runs out of text here: forwards at the end, backwards at the
    // start, so every loop of the matcher ends at once. What it finds then is thrown away.
    if (pastBudget()) {
        standAt(ut, forward ? length : 0);
        return false;
    }
    if (forward ? index == length : index == 0) {
        standAt(ut, index);
        return false;
    }
    const UChar* units = unitsOf(ut);
    int64_t start = forward ? index : qMax<int64_t>(0, index - StretchUnits);
    int64_t limit = qMin(length, start + StretchUnits);
    // A stretch never splits a surrogate pair.
    if (start > 0 && U16_IS_TRAIL(units[start]) && U16_IS_LEAD(units[start - 1]))
        --start;
    if (limit < length && U16_IS_LEAD(units[limit - 1]) && U16_IS_TRAIL(units[limit]))
        ++limit;
    ut->chunkContents = units + start;
    ut->chunkNativeStart = start;
    ut->chunkNativeLimit = limit;
    ut->chunkLength = int32_t(limit - start);
    ut->nativeIndexingLimit = ut->chunkLength;
    ut->chunkOffset = int32_t(index - start);
    return true;
}

int32_t U_CALLCONV extractText(UText* ut, int64_t start, int64_t limit, UChar* dest, int32_t capacity,
                               UErrorCode* status)
{
    if (U_FAILURE(*status))
        return 0;
    if (capacity < 0 || (dest == nullptr && capacity > 0) || start > limit) {
        *status = U_ILLEGAL_ARGUMENT_ERROR;
        return 0;
    }
    const int64_t length = ut->a;
    const UChar* units = unitsOf(ut);
    // Both ends on whole code points.
    auto pin = [&](int64_t at) {
        at = qBound<int64_t>(0, at, length);
        if (at > 0 && at < length && U16_IS_TRAIL(units[at]) && U16_IS_LEAD(units[at - 1]))
            --at;
        return at;
    };
    start = pin(start);
    limit = pin(limit);
    const auto count = int32_t(limit - start);
    const int32_t copied = qMin(count, capacity);
    if (copied > 0)
        std::memcpy(dest, units + start, size_t(copied) * sizeof(UChar));
    if (count < capacity)
        dest[count] = 0;
    else if (count == capacity)
        *status = U_STRING_NOT_TERMINATED_WARNING;
    else
        *status = U_BUFFER_OVERFLOW_ERROR;
    accessText(ut, limit, true);
    return count;
}

int64_t U_CALLCONV mapOffsetToNative(const UText* ut)
{
    return ut->chunkNativeStart + ut->chunkOffset;
}

int32_t U_CALLCONV mapNativeIndexToUTF16(const UText* ut, int64_t index)
{
    return int32_t(index - ut->chunkNativeStart);
}

const UTextFuncs budgetedTextFuncs = {
    sizeof(UTextFuncs), 0, 0, 0,
    cloneText, textLength, accessText, extractText,
    nullptr, nullptr,                       // read only
    mapOffsetToNative, mapNativeIndexToUTF16,
    nullptr,                                // nothing of its own to close
    nullptr, nullptr, nullptr,
};

} // namespace

RXMatchLimits::RXMatchLimits(qint32 timeLimit, std::chrono::milliseconds timeBudget, const std::atomic<bool>* cancelled)
    : m_previousLimit(t_timeLimit), m_previousBudgetEnd(t_budgetEnd), m_previousHasBudget(t_hasBudget),
      m_previousPast(t_past), m_previousCancelled(t_cancelled)
{
    t_cancelled = cancelled;
    t_timeLimit = qMax<qint32>(0, timeLimit);
    t_hasBudget = timeBudget.count() > 0;
    t_budgetEnd = t_hasBudget ? platform::threadCpuNanoseconds() + std::chrono::nanoseconds(timeBudget).count() : 0;
    t_past = false;
}

RXMatchLimits::~RXMatchLimits()
{
    t_timeLimit = m_previousLimit;
    t_budgetEnd = m_previousBudgetEnd;
    t_hasBudget = m_previousHasBudget;
    t_past = m_previousPast;
    t_cancelled = m_previousCancelled;
}

qint32 RXMatchLimits::currentTimeLimit()
{
    return t_timeLimit;
}

bool RXMatchLimits::hasTimeBudget()
{
    return t_hasBudget;
}

bool RXMatchLimits::isPastBudget()
{
    return t_past;
}

bool RXMatchLimits::readsGuarded(bool outrunsICULimits)
{
    return t_hasBudget && outrunsICULimits;
}

void RXMatchLimits::apply(URegularExpression* regex, bool outrunsICULimits)
{
    if (!regex)
        return;
    // Setting the limits keeps the matcher's position, so a search that goes on from the last
    // match still can. ICU calls the match callback every 10,000 saved states, which costs
    // nothing to speak of; the progress callback at every start position, which a cheap search
    // feels, goes only to the shapes that need it.
    UErrorCode status = U_ZERO_ERROR;
    uregex_setTimeLimit(regex, t_timeLimit, &status);
    status = U_ZERO_ERROR;
    uregex_setMatchCallback(regex, t_hasBudget ? goOnMatching : nullptr, nullptr, &status);
    status = U_ZERO_ERROR;
    uregex_setFindProgressCallback(regex, readsGuarded(outrunsICULimits) ? goOnFinding : nullptr, nullptr, &status);
}

qint32 RXMatchLimits::setText(URegularExpression* regex, const char16_t* units, qint32 length, bool outrunsICULimits)
{
    UErrorCode status = U_ZERO_ERROR;
    if (!readsGuarded(outrunsICULimits)) {
        uregex_setText(regex, reinterpret_cast<const UChar*>(units), length, &status);
        return status;
    }
    UText text = UTEXT_INITIALIZER;
    UText* budgeted = utext_setup(&text, 0, &status);
    if (U_FAILURE(status))
        return status;
    budgeted->pFuncs = &budgetedTextFuncs;
    budgeted->context = units;
    budgeted->a = length;
    standAt(budgeted, 0);
    // ICU keeps a copy of the text object (not of the characters).
    uregex_setUText(regex, budgeted, &status);
    utext_close(budgeted);
    return status;
}
