#pragma once
// Running request operations in tests: record how they ended, and on which thread.

#include "net/QNHTTPRequestOperation.h"

#include "platform/Dispatch.h"
#include "support/TestSupport.h"

#include <QByteArray>

#include <memory>

namespace nettest {

// Generous: the tests must hold on a loaded two-core machine.
inline constexpr int timeout = 30000;

struct Outcome {
    int successCalls = 0;
    int failureCalls = 0;
    bool onMainThread = true;
    QVariant responseObject;
    platform::Error error;

    bool done() const { return successCalls + failureCalls > 0; }
    bool succeeded() const { return successCalls == 1 && failureCalls == 0; }
    bool failed() const { return failureCalls == 1 && successCalls == 0; }
};

// Installs success and failure blocks that record into the outcome (on the main thread).
inline std::shared_ptr<Outcome> observe(const std::shared_ptr<QNHTTPRequestOperation>& operation)
{
    auto outcome = std::make_shared<Outcome>();
    operation->setCompletionBlockWithSuccess(
        [outcome](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& object) {
            outcome->onMainThread = outcome->onMainThread && platform::Dispatch::isMainThread();
            outcome->responseObject = object;
            ++outcome->successCalls;
        },
        [outcome](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            outcome->onMainThread = outcome->onMainThread && platform::Dispatch::isMainThread();
            outcome->error = error;
            ++outcome->failureCalls;
        });
    return outcome;
}

// Starts the operation and waits until one of its blocks ran.
inline std::shared_ptr<Outcome> run(const std::shared_ptr<QNHTTPRequestOperation>& operation)
{
    auto outcome = observe(operation);
    operation->start();
    testsupport::waitUntil([&] { return outcome->done(); }, timeout);
    return outcome;
}

// Deterministic bytes of the given length.
inline QByteArray patternBytes(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + i / 251) % 256);
    return bytes;
}

// Lets queued work run for a while (to see that nothing more happens); never an assertion of timing.
inline void drainEvents(int milliseconds = 200)
{
    testsupport::waitUntil([] { return false; }, milliseconds);
}

} // namespace nettest
