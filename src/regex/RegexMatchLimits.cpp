#include "regex/RegexMatchLimits.h"

#include <unicode/uregex.h>

namespace {
thread_local qint32 t_timeLimit = 0;
}

RXMatchLimits::RXMatchLimits(qint32 timeLimit) : m_previous(t_timeLimit)
{
    t_timeLimit = qMax<qint32>(0, timeLimit);
}

RXMatchLimits::~RXMatchLimits()
{
    t_timeLimit = m_previous;
}

qint32 RXMatchLimits::currentTimeLimit()
{
    return t_timeLimit;
}

void RXMatchLimits::apply(URegularExpression* regex)
{
    if (!regex)
        return;
    // Setting the time limit keeps the matcher's position, so a search that goes on from the
    // last match still can.
    UErrorCode status = U_ZERO_ERROR;
    uregex_setTimeLimit(regex, t_timeLimit, &status);
}
