#pragma once
// Remote procedure calls against one XML-RPC endpoint: each call is written as a methodCall
// document, posted as an HTTP request operation on the client's own queue (at most four at a
// time), and its reply decoded. A fault reply reaches the failure block as an "XMLRPC" error
// whose code is the fault code and whose description is the fault text.

#include "net/HTTPHeaderFields.h"
#include "net/QNHTTPRequestOperation.h"
#include "net/URLRequest.h"

#include "platform/Error.h"
#include "platform/OperationQueue.h"

#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

// The domain of XML-RPC faults.
inline const QString XMLRPCErrorDomain = QStringLiteral("XMLRPC");

class QNXMLRPCClient {
public:
    // The decoded value of the reply; invalid when the reply body was empty or held no value.
    using SuccessBlock = std::function<void(const std::shared_ptr<QNHTTPRequestOperation>& operation, const QVariant& value)>;
    using FailureBlock = QNHTTPRequestOperation::FailureBlock;

    static constexpr int maxConcurrentOperationCount = 4;

    explicit QNXMLRPCClient(const QUrl& endpoint);
    ~QNXMLRPCClient();
    QNXMLRPCClient(const QNXMLRPCClient&) = delete;
    QNXMLRPCClient& operator=(const QNXMLRPCClient&) = delete;

    static std::unique_ptr<QNXMLRPCClient> clientWithXMLRPCEndpoint(const QUrl& endpoint);

    QUrl xmlrpcEndpoint() const { return m_endpoint; }
    void setXmlrpcEndpoint(const QUrl& endpoint) { m_endpoint = endpoint; }
    // Copied into every request; "Accept-Encoding: gzip" after creation.
    const net::HTTPHeaderFields& defaultHeaders() const { return m_defaultHeaders; }
    void setDefaultHeaders(const net::HTTPHeaderFields& headers) { m_defaultHeaders = headers; }
    platform::OperationQueue& operationQueue() { return *m_operationQueue; }

    QString defaultValueForHeader(const QString& header) const { return m_defaultHeaders.value(header); }
    // A null value removes the header.
    void setDefaultHeader(const QString& header, const QString& value) { m_defaultHeaders.setValue(header, value); }
    // "Authorization: Token token="<token>"".
    void setAuthorizationHeaderWithToken(const QString& token);
    // "Authorization: Basic" with the user name and password, as the HTTP client writes it.
    void setAuthorizationHeaderWithUsername(const QString& username, const QString& password);
    void clearAuthorizationHeader();

    // A POST of the encoded call to the endpoint, with the default headers and "Content-Type:
    // text/xml" unless the defaults name another type.
    net::URLRequest requestWithMethod(const QString& method, const QVariantList& parameters) const;
    // An operation for the request whose completion decodes the reply; not yet queued. Either
    // block may be null; both run on the main thread.
    std::shared_ptr<QNHTTPRequestOperation> HTTPRequestOperationWithRequest(const net::URLRequest& request,
                                                                           SuccessBlock success,
                                                                           FailureBlock failure) const;
    void enqueueHTTPRequestOperation(const std::shared_ptr<QNHTTPRequestOperation>& operation);
    // Cancels every operation in the queue; each reports the cancellation through its failure block.
    void cancelAllHTTPOperations();

    // Builds, queues and returns at once; the outcome arrives through exactly one of the blocks.
    void callMethod(const QString& method, const QVariantList& parameters, SuccessBlock success, FailureBlock failure);

    // The error of a fault reply: its code is the fault code as a 32-bit integer (text codes by
    // their leading integer, 0 when missing), its description the fault text.
    static platform::Error faultError(const QVariant& faultCode, const QVariant& faultString);

private:
    QUrl m_endpoint;
    net::HTTPHeaderFields m_defaultHeaders;
    std::unique_ptr<platform::OperationQueue> m_operationQueue;
};
