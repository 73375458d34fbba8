/*
 * Hands out one process-wide session and turns each request into a started connection operation.
 * The operation's completion block reports the body, response and error to the caller's handler.
 * The operation is returned so that the caller can cancel it.
 */
#include "publishing/QPURLSession.h"

#include "net/QNURLConnectionOperation.h"

std::shared_ptr<QPURLSession> QPURLSession::sharedSession()
{
    // A function-local static is built once, on the first call, and C++11 makes that first
    // construction thread-safe; every later caller gets the same session.
    static const std::shared_ptr<QPURLSession> session = std::make_shared<QPURLSession>();
    return session;
}

std::shared_ptr<QNURLConnectionOperation> QPURLSession::dataTaskWithRequest(const net::URLRequest& request,
                                                                            CompletionHandler completion)
{
    auto operation = std::make_shared<QNURLConnectionOperation>(request);
    // The block holds the operation until it has run once; the operation then drops the block.
    operation->setCompletionBlock([operation, completion = std::move(completion)] {
        if (!completion)
            return;
        const platform::Error error = operation->error();
        // When the error is valid, the handler gets an empty QByteArray in place of the body, so
        // no partial data reaches it after a failed transfer; the response is passed either way.
        completion(error.isValid() ? QByteArray() : operation->responseData(), operation->response(), error);
    });
    operation->start();
    return operation;
}
