/*
 * Runs operations on pool threads through shared bookkeeping that each queued operation's observer
 * also holds, so it outlives the queue object until every operation finishes. Added operations
 * wait in a list; isReady and isFinished notices request a pump, which is coalesced into one pool
 * task. The pump counts started entries against the limit, asks readiness outside the lock, marks
 * its picks started under the lock and dispatches their start(). A finished operation leaves the
 * list, frees its slot and wakes waiters when the list empties.
 */
#include "platform/OperationQueue.h"

#include "platform/Dispatch.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

namespace platform {

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    struct Entry {
        std::shared_ptr<Operation> operation;
        quint64 observer = 0;
        // Set when the pump hands the operation to the pool; started entries count as running
        // until isFinished removes them.
        bool started = false;
    };

    mutable QMutex mutex;
    QWaitCondition empty;
    QList<Entry> entries;
    // A negative count means no limit; zero lets nothing start.
    int maxConcurrent = DefaultMaxConcurrentOperationCount;
    bool suspended = false;
    bool pumpScheduled = false;
    QString name;

    void add(const std::shared_ptr<Operation>& operation);
    void operationChanged(Operation* operation, const QString& key);
    void schedulePump();
    void pump();
};

void OperationQueue::State::add(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return;
    {
        QMutexLocker lock(&mutex);
        for (const Entry& e : entries) {
            // Adding the same operation twice is ignored.
            if (e.operation == operation)
                return;
        }
    }
    // The observer keeps the bookkeeping alive while the operation is queued; it is removed
    // when the operation finishes.
    std::shared_ptr<State> self = shared_from_this();
    Operation* raw = operation.get();
    const quint64 token = operation->addObserver([self, raw](const QString& key, bool didChange) {
        if (didChange)
            self->operationChanged(raw, key);
    });
    {
        QMutexLocker lock(&mutex);
        entries.append(Entry{operation, token, false});
    }
    // An operation that is already finished will never announce isFinished again, so it is removed
    // here at once.
    if (operation->isFinished())
        operationChanged(raw, QStringLiteral("isFinished"));
    schedulePump();
}

void OperationQueue::State::operationChanged(Operation* operation, const QString& key)
{
    if (key == QLatin1String("isFinished") && operation->isFinished()) {
        std::shared_ptr<Operation> keep;
        quint64 token = 0;
        {
            QMutexLocker lock(&mutex);
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (entries[i].operation.get() == operation) {
                    keep = entries[i].operation;
                    token = entries[i].observer;
                    entries.removeAt(i);
                    break;
                }
            }
            // Wakes waitUntilAllOperationsAreFinished.
            if (entries.isEmpty())
                empty.wakeAll();
        }
        // Removing the observer may drop the last reference to this state: do it outside the lock,
        // through a local reference that outlives the call.
        std::shared_ptr<State> self = shared_from_this();
        if (keep)
            keep->removeObserver(token);
        // A finished operation frees a slot, so waiting ones may now start.
        self->schedulePump();
        return;
    }
    if (key == QLatin1String("isReady"))
        schedulePump();
}

void OperationQueue::State::schedulePump()
{
    {
        QMutexLocker lock(&mutex);
        // Requests arriving before the pending pump runs collapse into it.
        if (pumpScheduled)
            return;
        pumpScheduled = true;
    }
    // Readiness is asked outside the observer that reported the change: that observer may run
    // under an operation's own lock, and asking other operations from there could deadlock.
    std::weak_ptr<State> weak = weak_from_this();
    // The task holds a weak reference, so a pending pump does not keep the bookkeeping alive.
    Dispatch::globalAsync([weak] {
        if (auto state = weak.lock())
            state->pump();
    });
}

void OperationQueue::State::pump()
{
    QList<std::shared_ptr<Operation>> waiting;
    int running = 0;
    int limit = 0;
    {
        QMutexLocker lock(&mutex);
        // Cleared first so that any change after this point requests a new pump; a suspended queue
        // stops here, and setSuspended(false) requests a pump again.
        pumpScheduled = false;
        if (suspended)
            return;
        for (const Entry& e : entries) {
            if (e.started)
                ++running;
            else
                waiting.append(e.operation);
        }
        limit = maxConcurrent;
    }
    QList<std::shared_ptr<Operation>> toStart;
    for (const auto& op : waiting) {
        // With a limit of 2, one started entry and three ready waiting ones, the first waiting one
        // is picked (1 + 0 < 2) and the loop stops at the second (1 + 1 >= 2).
        if (limit >= 0 && running + toStart.size() >= limit)
            break;
        if (op->isReady())
            toStart.append(op);
    }
    if (toStart.isEmpty())
        return;
    {
        QMutexLocker lock(&mutex);
        // Another pump may have run on a pool thread meanwhile, or an operation may have left the
        // list; only entries still present and not started are kept.
        for (qsizetype i = 0; i < toStart.size();) {
            bool marked = false;
            for (Entry& e : entries) {
                if (e.operation == toStart[i] && !e.started) {
                    e.started = true;
                    marked = true;
                    break;
                }
            }
            if (marked)
                ++i;
            else
                toStart.removeAt(i);
        }
    }
    for (const auto& op : toStart)
        Dispatch::globalAsync([op] { op->start(); });
}

OperationQueue::OperationQueue() : m_state(std::make_shared<State>()) {}

OperationQueue::~OperationQueue() = default;

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation)
{
    m_state->add(operation);
}

void OperationQueue::addOperations(const QList<std::shared_ptr<Operation>>& operations, bool waitUntilFinished)
{
    // Each wait returns once that operation's completion has been handed off.
    for (const auto& op : operations)
        m_state->add(op);
    if (waitUntilFinished) {
        for (const auto& op : operations)
            op->waitUntilFinished();
    }
}

void OperationQueue::addOperationWithBlock(Operation::Block block)
{
    m_state->add(std::make_shared<BlockOperation>(std::move(block)));
}

QList<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    QMutexLocker lock(&m_state->mutex);
    QList<std::shared_ptr<Operation>> result;
    for (const auto& e : m_state->entries)
        result.append(e.operation);
    return result;
}

int OperationQueue::operationCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->entries.size());
}

void OperationQueue::cancelAllOperations()
{
    // Cancelled operations become ready and their isReady notice requests a pump; start() then
    // skips main() and finishes them, which removes them from the list.
    for (const auto& op : operations())
        op->cancel();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->maxConcurrent = count;
    }
    m_state->schedulePump();
}

bool OperationQueue::isSuspended() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->suspended;
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->suspended = suspended;
    }
    if (!suspended)
        m_state->schedulePump();
}

QString OperationQueue::name() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->name;
}

void OperationQueue::setName(const QString& name)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->name = name;
}

bool OperationQueue::waitUntilAllOperationsAreFinished(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(milliseconds));
    QMutexLocker lock(&m_state->mutex);
    while (!m_state->entries.isEmpty()) {
        // The empty condition is signalled when the last entry is removed.
        if (!m_state->empty.wait(&m_state->mutex, deadline))
            return m_state->entries.isEmpty();
    }
    return true;
}

} // namespace platform
