#pragma once
// Work queues: the main queue is the Qt event loop of the main thread, the global queue is the
// shared thread pool, and delayed blocks run on the main queue after a given time.

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <functional>

namespace platform::Dispatch {

using Block = std::function<void()>;

bool isMainThread();

// Runs the block later on the main thread's event loop. Safe to call from any thread.
void mainAsync(Block block);
// The same for work on the receiver's behalf: the block is dropped if the receiver is gone by then.
// Called on the main thread, where the receiver lives.
void mainAsync(QObject* receiver, Block block);
// Runs the block on the main thread and waits for it (runs it at once when called there).
void mainSync(Block block);
// Runs the block on a pool thread.
void globalAsync(Block block);
// Runs the block on the main queue after the given number of milliseconds.
void after(int milliseconds, Block block);
// The same for work on the receiver's behalf: the block is dropped if the receiver is gone by then.
// Called on the main thread, where the receiver lives.
void after(int milliseconds, QObject* receiver, Block block);

// Counts outstanding work; notify() runs a block on the main queue once the count is back to zero.
class Group {
public:
    void enter();
    void leave();
    void notify(Block block);
    // Waits at most the given time for the count to reach zero; true when it did.
    bool wait(int milliseconds = -1);

private:
    QMutex m_mutex;
    QWaitCondition m_zero;
    int m_count = 0;
    std::vector<Block> m_waiting;
};

} // namespace platform::Dispatch
