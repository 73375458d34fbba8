/*
 * Drives an operation through ready, executing and finished, announcing each change to observers
 * as a will/did pair. The isFinished did-notice triggers the one-time finish step: waking waiters,
 * dispatching the completion block and re-announcing readiness on dependents. Dependencies are
 * held strongly and dependents weakly, so a finished operation keeps no waiter alive.
 */
#include "platform/Operation.h"

#include "platform/Dispatch.h"

#include <QDeadlineTimer>

namespace platform {

namespace {
const QString isReadyKey = QStringLiteral("isReady");
const QString isExecutingKey = QStringLiteral("isExecuting");
const QString isFinishedKey = QStringLiteral("isFinished");
const QString isCancelledKey = QStringLiteral("isCancelled");
} // namespace

Operation::Operation() = default;
Operation::~Operation() = default;

void Operation::start()
{
    {
        QMutexLocker lock(&m_mutex);
        // Later calls to start after the first one began do nothing, so the work runs at most
        // once.
        if (m_executing || m_finished)
            return;
    }
    if (!isReady())
        return;
    // A cancelled operation skips main() but still passes through the finishing steps below, so
    // its completion block runs and its dependents are told.
    if (!isCancelled()) {
        willChangeValueForKey(isExecutingKey);
        {
            QMutexLocker lock(&m_mutex);
            m_executing = true;
        }
        didChangeValueForKey(isExecutingKey);
        main();
    }
    // Both will-notices precede the state change and both did-notices follow it, isExecuting
    // before isFinished; the isFinished did-notice is what calls operationDidFinish.
    willChangeValueForKey(isExecutingKey);
    willChangeValueForKey(isFinishedKey);
    {
        QMutexLocker lock(&m_mutex);
        m_executing = false;
        m_finished = true;
    }
    didChangeValueForKey(isExecutingKey);
    didChangeValueForKey(isFinishedKey);
}

void Operation::main() {}

void Operation::cancel()
{
    markCancelled();
}

bool Operation::markCancelled()
{
    if (m_cancelled.load())
        return false;
    willChangeValueForKey(isCancelledKey);
    // Cancelling makes the operation ready (see isReady), so readiness observers are told as well.
    willChangeValueForKey(isReadyKey);
    // The exchange reports whether another thread set the flag after the early check, so only one
    // caller gets true.
    const bool wasSet = m_cancelled.exchange(true);
    didChangeValueForKey(isReadyKey);
    didChangeValueForKey(isCancelledKey);
    return !wasSet;
}

bool Operation::dependenciesFinished() const
{
    // Copied so that each dependency is asked with this lock released, never holding two
    // operations' locks at once.
    QList<std::shared_ptr<Operation>> deps;
    {
        QMutexLocker lock(&m_mutex);
        deps = m_dependencies;
    }
    for (const auto& d : deps) {
        if (!d->isFinished())
            return false;
    }
    return true;
}

bool Operation::isReady() const
{
    return isCancelled() || dependenciesFinished();
}

bool Operation::isExecuting() const
{
    QMutexLocker lock(&m_mutex);
    return m_executing;
}

bool Operation::isFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_finished;
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation)
{
    // A null pointer or the operation itself is ignored, since a self-dependency could never
    // become ready.
    if (!operation || operation.get() == this)
        return;
    willChangeValueForKey(isReadyKey);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_dependencies.contains(operation))
            m_dependencies.append(operation);
    }
    {
        QMutexLocker lock(&operation->m_mutex);
        // Registered as a weak dependent so that the dependency, once finished, can re-announce
        // this operation's readiness.
        operation->m_dependents.push_back(weak_from_this());
    }
    didChangeValueForKey(isReadyKey);
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    willChangeValueForKey(isReadyKey);
    {
        QMutexLocker lock(&m_mutex);
        m_dependencies.removeAll(operation);
    }
    didChangeValueForKey(isReadyKey);
}

QList<std::shared_ptr<Operation>> Operation::dependencies() const
{
    QMutexLocker lock(&m_mutex);
    return m_dependencies;
}

void Operation::setCompletionBlock(Block block)
{
    QMutexLocker lock(&m_mutex);
    m_completion = std::move(block);
}

Operation::Block Operation::completionBlock() const
{
    QMutexLocker lock(&m_mutex);
    return m_completion;
}

quint64 Operation::addObserver(Observer observer)
{
    QMutexLocker lock(&m_mutex);
    const quint64 token = m_nextObserver++;
    m_observers.emplace_back(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void Operation::removeObserver(quint64 token)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void Operation::notifyObservers(const QString& key, bool didChange)
{
    // Snapshot under the lock, calls outside it, so an observer can remove itself or read this
    // operation's state without deadlock.
    std::vector<std::shared_ptr<Observer>> observers;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& entry : m_observers)
            observers.push_back(entry.second);
    }
    for (const auto& o : observers)
        (*o)(key, didChange);
}

void Operation::willChangeValueForKey(const QString& key)
{
    notifyObservers(key, false);
}

void Operation::didChangeValueForKey(const QString& key)
{
    notifyObservers(key, true);
    if (key == isFinishedKey && isFinished())
        operationDidFinish();
}

void Operation::operationDidFinish()
{
    Block completion;
    std::vector<std::weak_ptr<Operation>> dependents;
    {
        QMutexLocker lock(&m_mutex);
        // Guards against delivering twice when isFinished is announced more than once.
        if (m_completionDelivered)
            return;
        m_completionDelivered = true;
        completion = m_completion;
        dependents = m_dependents;
        m_finishedCondition.wakeAll();
    }
    // The completion block is handed to the pool, not run on the finishing thread.
    if (completion)
        Dispatch::globalAsync(std::move(completion));
    for (const auto& weak : dependents) {
        if (auto dependent = weak.lock())
            dependent->dependencyDidFinish();
    }
}

void Operation::dependencyDidFinish()
{
    // The empty will/did pair only asks observers, such as a queue, to ask isReady again.
    willChangeValueForKey(isReadyKey);
    didChangeValueForKey(isReadyKey);
}

bool Operation::waitUntilFinished(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(milliseconds));
    QMutexLocker lock(&m_mutex);
    // Waits for m_completionDelivered, not m_finished, so it returns once the completion has been
    // handed off; a negative time waits forever, and on timeout the flag is returned as it stands.
    while (!m_completionDelivered) {
        if (!m_finishedCondition.wait(&m_mutex, deadline))
            return m_completionDelivered;
    }
    return true;
}

BlockOperation::BlockOperation(Block block)
{
    if (block)
        m_blocks.push_back(std::move(block));
}

void BlockOperation::addExecutionBlock(Block block)
{
    QMutexLocker lock(&m_blocksMutex);
    m_blocks.push_back(std::move(block));
}

void BlockOperation::main()
{
    std::vector<Block> blocks;
    {
        QMutexLocker lock(&m_blocksMutex);
        // Blocks added after this copy do not run in this call.
        blocks = m_blocks;
    }
    for (const Block& b : blocks) {
        if (b)
            b();
    }
}

} // namespace platform
