#pragma once
// The CPU time the calling thread has used so far: what budgets and measures of work count, since
// waiting for a processor on a busy machine never adds to it.

#include <QtGlobal>

#include <ctime>

namespace platform {

inline qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double threadCpuMilliseconds() { return double(threadCpuNanoseconds()) / 1e6; }

} // namespace platform
