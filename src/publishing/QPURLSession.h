#pragma once
// Plain URL loading for the services that do not go through the HTTP client (Medium and the
// WordPress endpoint discovery): one data task per request, whose reply is handed, whatever its
// status code, to a completion that runs on a pool thread (the session's callback queue).

#include "net/URLRequest.h"
#include "net/URLResponse.h"

#include "platform/Error.h"

#include <QByteArray>

#include <functional>
#include <memory>

class QNURLConnectionOperation;

class QPURLSession {
public:
    // The body (null on failure), the response and the transport error (invalid on success).
    using CompletionHandler =
        std::function<void(const QByteArray& data, const net::URLResponse& response, const platform::Error& error)>;

    QPURLSession() = default;
    virtual ~QPURLSession() = default;

    // The session of the whole process, made on first use.
    static std::shared_ptr<QPURLSession> sharedSession();

    // Starts the request at once; returns the running task, which can be cancelled.
    virtual std::shared_ptr<QNURLConnectionOperation> dataTaskWithRequest(const net::URLRequest& request,
                                                                          CompletionHandler completion);
};
