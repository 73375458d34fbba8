/*
 * Runs blocks of work through Qt: queued calls on the application object run them on the main
 * thread, the global thread pool runs background work, and single-shot timers give delays. The
 * receiver-bound variants wrap the block in a guarded-pointer check made when it runs. Group keeps
 * a mutex-protected count, a list of blocks waiting for zero, and a condition that wakes threads
 * blocked in wait().
 */
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace platform::Dispatch {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void mainAsync(Block block)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop, so the block is dropped with a
    // warning.
    if (!app) {
        qWarning("Dispatch: no application object; main-queue work cannot run");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void mainAsync(QObject* receiver, Block block)
{
    mainAsync([receiver = QPointer<QObject>(receiver), block = std::move(block)] {
        if (receiver)
            block();
    });
}

void mainSync(Block block)
{
    // A blocking queued call from the main thread to itself would never return, so the block runs
    // inline there. It also runs inline before any application object exists.
    if (isMainThread() || !QCoreApplication::instance()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::BlockingQueuedConnection);
}

void globalAsync(Block block)
{
    QThreadPool::globalInstance()->start(std::move(block));
}

void after(int milliseconds, Block block)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning("Dispatch: no application object; delayed work cannot run");
        return;
    }
    // The timer must live on the main thread, whichever thread asks.
    mainAsync([milliseconds, block = std::move(block)]() mutable {
        // The delay counts from when the main loop reaches this block, not from the call.
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(block));
    });
}

void after(int milliseconds, QObject* receiver, Block block)
{
    after(milliseconds, [receiver = QPointer<QObject>(receiver), block = std::move(block)] {
        if (receiver)
            block();
    });
}

void Group::enter()
{
    QMutexLocker lock(&m_mutex);
    ++m_count;
}

void Group::leave()
{
    std::vector<Block> ready;
    {
        QMutexLocker lock(&m_mutex);
        if (m_count == 0) {
            qWarning("Dispatch::Group: leave() without enter()");
            return;
        }
        // Waiting blocks are taken out under the lock but posted after it is released. Each one
        // runs on the main queue even if the count rises again before it does.
        if (--m_count == 0) {
            ready.swap(m_waiting);
            m_zero.wakeAll();
        }
    }
    for (Block& b : ready)
        mainAsync(std::move(b));
}

void Group::notify(Block block)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_count > 0) {
            m_waiting.push_back(std::move(block));
            return;
        }
    }
    mainAsync(std::move(block));
}

bool Group::wait(int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(milliseconds));
    while (m_count > 0) {
        // On timeout the count is read once more, since it may have reached zero just then.
        if (!m_zero.wait(&m_mutex, deadline))
            return m_count == 0;
    }
    return true;
}

} // namespace platform::Dispatch
