#pragma once
// A queue that starts its operations as they become ready, at most a given number at a time, on
// pool threads. Concurrent operations start there and finish on their own; others run there.

#include "platform/Operation.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform {

class OperationQueue {
public:
    // No limit: operations start as soon as they are ready.
    static constexpr int DefaultMaxConcurrentOperationCount = -1;

    OperationQueue();
    // Operations already added still run; the queue's bookkeeping lives until they finish.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(const std::shared_ptr<Operation>& operation);
    void addOperations(const QList<std::shared_ptr<Operation>>& operations, bool waitUntilFinished);
    void addOperationWithBlock(Operation::Block block);

    // The operations that have not finished yet, in the order they were added.
    QList<std::shared_ptr<Operation>> operations() const;
    int operationCount() const;
    void cancelAllOperations();

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    QString name() const;
    void setName(const QString& name);

    // Blocks until every operation finished or the time ran out; true when all finished.
    bool waitUntilAllOperationsAreFinished(int milliseconds = -1);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
