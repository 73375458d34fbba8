// The operation queue the client runs its requests on: dependencies, the concurrency limit and
// cancellation of operations that have not started.

#include "platform/OperationQueue.h"
#include "support/TestSupport.h"

#include <QMutex>

#include <gtest/gtest.h>

using platform::BlockOperation;
using platform::OperationQueue;

// The operations go in as last, second, first, so the recorded order first, second, last can only
// come from the dependencies, and with one operation at a time no two blocks overlap while they
// append.
TEST(OperationQueue, DependenciesAndTheConcurrencyLimitOrderTheWork)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    QMutex mutex;
    QStringList order;
    // Each call returns a block that captures the mutex and list by reference but copies the
    // label, because `what` is a parameter that is gone once `note` returns.
    auto note = [&](const QString& what) {
        return [&, what] {
            QMutexLocker lock(&mutex);
            order << what;
        };
    };
    auto last = std::make_shared<BlockOperation>(note(QStringLiteral("last")));
    auto first = std::make_shared<BlockOperation>(note(QStringLiteral("first")));
    auto second = std::make_shared<BlockOperation>(note(QStringLiteral("second")));
    last->addDependency(first);
    last->addDependency(second);
    second->addDependency(first);
    queue.addOperations({last, second, first}, false);

    // Asserting here stops the test if the queue does not drain within the timeout, so the order
    // check below never reads a partial list.
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(30000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("last")}));
    // Finished operations leave the queue, so after the wait none are counted.
    EXPECT_EQ(queue.operationCount(), 0);
    EXPECT_TRUE(last->isFinished());
}

TEST(OperationQueue, CancelledOperationsFinishWithoutRunning)
{
    OperationQueue queue;
    // Suspending first keeps the operation from starting before the cancel, so the test always
    // cancels one that has not started.
    queue.setSuspended(true);
    std::atomic<int> ran{0};
    std::atomic<int> completions{0};
    auto op = std::make_shared<BlockOperation>([&] { ++ran; });
    op->setCompletionBlock([&] { ++completions; });
    queue.addOperation(op);
    queue.cancelAllOperations();
    // Once resumed, the queue moves the cancelled operation to finished without calling its block,
    // which `ran` staying 0 confirms.
    queue.setSuspended(false);
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(30000));
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(ran.load(), 0);
    // The completion block is polled instead of checked at once, since the queue's wait returning
    // is not taken as proof that it has already run.
    EXPECT_TRUE(testsupport::waitUntil([&] { return completions.load() == 1; }, 30000));
}
