#pragma once
// The calling thread's own CPU time, for the benches that tell what a step cost the main thread
// apart from the time it waited for its turn.

#include <ctime>

namespace benchclock {

// The calling thread's CPU time so far, in ms.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace benchclock
