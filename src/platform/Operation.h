#pragma once
// Operations: units of work with readiness (dependencies), execution, completion and cancellation,
// whose state changes can be observed by key ("isReady", "isExecuting", "isFinished",
// "isCancelled", and whatever keys a subclass announces). Operations are shared objects: make them
// with std::make_shared.

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Operation : public std::enable_shared_from_this<Operation> {
public:
    using Block = std::function<void()>;
    // Told before (didChange false) and after (didChange true) each change of a key, on the
    // thread that makes the change. Observers must not block.
    using Observer = std::function<void(const QString& key, bool didChange)>;

    Operation();
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Runs the work on the calling thread (main()), unless the operation was cancelled, then
    // marks it finished. Concurrent subclasses start their work and return.
    virtual void start();
    virtual void main();
    virtual void cancel();

    bool isCancelled() const { return m_cancelled.load(); }
    // Ready once every dependency has finished, or once cancelled.
    virtual bool isReady() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isConcurrent() const { return false; }

    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    QList<std::shared_ptr<Operation>> dependencies() const;

    // Runs once, on a pool thread, when the operation finishes.
    virtual void setCompletionBlock(Block block);
    Block completionBlock() const;

    quint64 addObserver(Observer observer);
    void removeObserver(quint64 token);

    // Blocks the calling thread until the operation finished or the time ran out; true when finished.
    bool waitUntilFinished(int milliseconds = -1);

protected:
    void willChangeValueForKey(const QString& key);
    void didChangeValueForKey(const QString& key);
    // Sets the cancelled flag with its key-value notices; true when it was not set before.
    bool markCancelled();
    bool dependenciesFinished() const;

private:
    // Every observer hears of the key, outside the lock, before or after its change.
    void notifyObservers(const QString& key, bool didChange);
    void operationDidFinish();
    void dependencyDidFinish();

    mutable QMutex m_mutex;
    QWaitCondition m_finishedCondition;
    std::atomic<bool> m_cancelled{false};
    bool m_executing = false;
    bool m_finished = false;
    bool m_completionDelivered = false;
    Block m_completion;
    QList<std::shared_ptr<Operation>> m_dependencies;
    std::vector<std::weak_ptr<Operation>> m_dependents;
    std::vector<std::pair<quint64, std::shared_ptr<Observer>>> m_observers;
    quint64 m_nextObserver = 1;
};

// An operation that runs blocks, one after another, on the thread that starts it.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(Block block = {});
    void addExecutionBlock(Block block);
    void main() override;

private:
    QMutex m_blocksMutex;
    std::vector<Block> m_blocks;
};

} // namespace platform
