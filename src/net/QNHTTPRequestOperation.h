#pragma once
// A connection operation with HTTP meaning: which status codes and content types count as
// success, the error that describes any other reply, Latin-1 for "text" replies without a
// charset, and success and failure blocks that run on chosen queues (the main thread by default).

#include "net/QNURLConnectionOperation.h"

#include <QSet>
#include <QVariant>

#include <functional>
#include <optional>

class QNHTTPRequestOperation : public QNURLConnectionOperation {
public:
    // Runs a block somewhere; a null queue means the main thread.
    using CallbackQueue = std::function<void(std::function<void()>)>;
    // The response object is the body (QByteArray) for HTTP operations and the parsed value for
    // JSON operations.
    using SuccessBlock = std::function<void(const std::shared_ptr<QNHTTPRequestOperation>& operation,
                                            const QVariant& responseObject)>;
    using FailureBlock = std::function<void(const std::shared_ptr<QNHTTPRequestOperation>& operation,
                                            const platform::Error& error)>;

    explicit QNHTTPRequestOperation(const net::URLRequest& request);

    static const QNOperationClass& operationClass();
    const QNOperationClass& instanceClass() const override { return operationClass(); }

    // 200 to 299 unless changed.
    static QNIndexSet acceptableStatusCodes() { return operationClass().acceptableStatusCodes(); }
    static void addAcceptableStatusCodes(const QNIndexSet& codes) { operationClass().addAcceptableStatusCodes(codes); }
    // Null (any type) unless changed.
    static std::optional<QSet<QString>> acceptableContentTypes() { return operationClass().acceptableContentTypes(); }
    static void addAcceptableContentTypes(const QSet<QString>& types) { operationClass().addAcceptableContentTypes(types); }
    static bool canProcessRequest(const net::URLRequest& request) { return operationClass().canProcessRequest(request); }

    bool hasAcceptableStatusCode() const;
    bool hasAcceptableContentType() const;
    // The error for an unacceptable reply (made once), else the connection's error.
    platform::Error error() const override;
    platform::Error HTTPError() const;
    net::StringEncoding responseStringEncoding() const override;

    // Either block may be null. The operation is kept alive until it finished and its blocks ran.
    virtual void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);

    CallbackQueue successCallbackQueue() const;
    void setSuccessCallbackQueue(CallbackQueue queue);
    CallbackQueue failureCallbackQueue() const;
    void setFailureCallbackQueue(CallbackQueue queue);

    // The types of an Accept header: split at ",", each cut at its first ";" and trimmed; nothing
    // for a null header.
    static std::optional<QSet<QString>> contentTypesOfAcceptHeader(const QString& header);
    // The rule of request operations: the plain class takes every request; a subclass takes a
    // request whose Accept header names one of its acceptable types.
    static bool requestRule(const QNOperationClass& asking, const net::URLRequest& request);

protected:
    // Runs the block on the queue, or on the main thread when the queue is null.
    static void dispatch(const CallbackQueue& queue, std::function<void()> block);
    // Hands a failed operation's error to the failure block on the failure queue; false when the
    // operation has not failed.
    static bool reportFailure(const std::shared_ptr<QNHTTPRequestOperation>& operation, const FailureBlock& failure);
    // The failure as above, else the result to the success block on the success queue.
    static void reportOutcome(const std::shared_ptr<QNHTTPRequestOperation>& operation, const SuccessBlock& success,
                              const FailureBlock& failure, const QVariant& result);
    int effectiveStatusCode() const;

private:
    mutable platform::Error m_HTTPError;
    CallbackQueue m_successQueue;
    CallbackQueue m_failureQueue;
};

// Fills "%@", "%ld", "%lu" and "%d" of a format in order with the given texts.
QString QNFormatString(const QString& format, const QStringList& arguments);
