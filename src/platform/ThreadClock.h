#pragma once
// The CPU time the calling thread has used so far: what budgets and measures of work count, since
// waiting for a processor on a busy machine never adds to it. Beside it, the time the thread has
// held, which counts its waits for anything else too.

#include <QtGlobal>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

inline qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double threadCpuMilliseconds() { return double(threadCpuNanoseconds()) / 1e6; }

// How long the calling thread has stood ready to run while the processors ran others, as the
// kernel's scheduler counts it; 0 where the kernel doesn't say.
inline qint64 threadProcessorWaitNanoseconds()
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char line[128];
    const ssize_t length = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (length <= 0)
        return 0;
    line[length] = '\0';
    // The time run, then the time waited for a processor, then the count of turns.
    char* end = nullptr;
    std::strtoll(line, &end, 10);
    return std::strtoll(end, nullptr, 10);
}

// The monotonic clock less the time the calling thread waited for a processor: between two
// readings, what the thread computed and what it waited for otherwise (a lock, the disk, a sleep,
// a worker), but nothing a busy machine adds by running others meanwhile.
inline qint64 threadHeldNanoseconds()
{
    // The clock is read between two readings of the wait that agree: a turn lost to another
    // thread in between would count in one and not in the other.
    qint64 waited = threadProcessorWaitNanoseconds();
    for (int tries = 0;; ++tries) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 after = threadProcessorWaitNanoseconds();
        if (after == waited || tries == 3)
            return qint64(now.tv_sec) * 1000000000 + now.tv_nsec - after;
        waited = after;
    }
}

inline double threadHeldMilliseconds() { return double(threadHeldNanoseconds()) / 1e6; }

} // namespace platform
