#pragma once
// Small helpers shared by the Qt test executables.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <ctime>

#include <sys/resource.h>

namespace testsupport {

// The CPU time this thread, or the whole process, has used so far, in ms: stalls and budgets are
// bounded in it, never in wall time, which a loaded machine stretches.
inline double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
inline double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
inline double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// The page faults this thread has taken so far: memory it fills for the first time takes one for
// every page, so a copy of a long text made on it shows, however busy the machine.
inline long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Spins the event loop until the condition holds or the time runs out; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Notes, while it lives, the longest stretch of the main thread's CPU time between two turns of
// the event loop (the dispatcher's word that it goes to wait for events, or wakes): how long the
// window was held, whatever else the machine does. It adds no work of its own to the loop (a timer
// ticking to sample it would, in step with the wall clock), so the thread's CPU time over the same
// stretch still counts only the work done. stop() counts the stretch since the last turn too.
class HeldWatch : public QObject {
public:
    HeldWatch()
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { note(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { note(); });
        m_last = threadCpuMs();
    }
    double stop()
    {
        note();
        QAbstractEventDispatcher::instance()->disconnect(this);
        return m_longest;
    }
    double longest() const { return m_longest; }

private:
    void note()
    {
        const double now = threadCpuMs();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double m_last = 0;
    double m_longest = 0;
};

// Whether the process runs: it exists and is no zombie (one that has ended and waits for its
// parent to collect it counts as gone).
inline bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype end = fields.lastIndexOf(')');
    return end >= 0 && fields.mid(end + 2, 1) != "Z";
}

// One object of the type for the rest of the test process, made on first use. It goes when the
// application object goes, while Qt's backends (TLS, say) are still there for its destructor.
template <class T>
T& untilTheApplicationEnds()
{
    static T* object = nullptr;
    if (!object) {
        object = new T;
        qAddPostRoutine([] {
            delete object;
            object = nullptr;
        });
    }
    return *object;
}

} // namespace testsupport
