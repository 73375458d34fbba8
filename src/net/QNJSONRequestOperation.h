#pragma once
// A request operation for JSON replies: it accepts the JSON content types, parses the body on a
// shared processing pool (never on the network or main thread), and hands the parsed value to its
// success block.

#include "net/QNHTTPRequestOperation.h"

class QThreadPool;

class QNJSONRequestOperation : public QNHTTPRequestOperation {
public:
    // Lets a bare value ("1", "\"x\"") stand at the top of the reply.
    static constexpr quint64 JSONReadingAllowFragments = 4;

    using JSONSuccessBlock = std::function<void(const net::URLRequest& request, const net::URLResponse& response,
                                                const QVariant& JSON)>;
    using JSONFailureBlock = std::function<void(const net::URLRequest& request, const net::URLResponse& response,
                                                const platform::Error& error, const QVariant& JSON)>;

    explicit QNJSONRequestOperation(const net::URLRequest& request);

    static const QNOperationClass& operationClass();
    const QNOperationClass& instanceClass() const override { return operationClass(); }
    static std::optional<QSet<QString>> acceptableContentTypes() { return operationClass().acceptableContentTypes(); }
    static void addAcceptableContentTypes(const QSet<QString>& types) { operationClass().addAcceptableContentTypes(types); }
    static QNIndexSet acceptableStatusCodes() { return operationClass().acceptableStatusCodes(); }
    static void addAcceptableStatusCodes(const QNIndexSet& codes) { operationClass().addAcceptableStatusCodes(codes); }
    // A URL whose path ends in ".json", or an Accept header naming a JSON type.
    static bool canProcessRequest(const net::URLRequest& request) { return operationClass().canProcessRequest(request); }

    static std::shared_ptr<QNJSONRequestOperation> JSONRequestOperationWithRequest(const net::URLRequest& request,
                                                                                   JSONSuccessBlock success,
                                                                                   JSONFailureBlock failure);

    // The parsed reply (made once, when finished); invalid when there is none.
    QVariant responseJSON() const;
    platform::Error JSONError() const;
    platform::Error error() const override;
    quint64 JSONReadingOptions() const;
    void setJSONReadingOptions(quint64 options);

    // The success block receives the parsed value.
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) override;

    // The pool every JSON operation parses on.
    static QThreadPool& processingPool();

private:
    mutable QVariant m_responseJSON;
    mutable platform::Error m_JSONError;
    mutable bool m_JSONParsed = false;
    quint64 m_readingOptions = 0;
};
