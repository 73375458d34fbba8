/*
 * Runs XML-RPC calls against one endpoint. requestWithMethod() encodes a call with
 * XMLRPCDefaultEncoder into a POST that carries the client's default headers.
 * HTTPRequestOperationWithRequest() wraps that request in an operation whose completion turns the
 * body into an XMLRPCResponse and routes blank, fault, malformed and valid replies.
 * enqueueHTTPRequestOperation() hands the operation to the client's own queue, and callMethod()
 * chains all three steps. Header changes reach only requests built after them.
 */
#include "net/xmlrpc/QNXMLRPCClient.h"

#include "net/NetworkingErrors.h"
#include "net/xmlrpc/XMLRPCDefaultEncoder.h"
#include "net/xmlrpc/XMLRPCEventBasedParserDelegate.h"
#include "net/xmlrpc/XMLRPCResponse.h"

#include "platform/URLError.h"

#include <limits>

namespace {

// What a reply that is not a readable XML-RPC document fails with: it is not a result.
platform::Error unreadableReplyError(const QNHTTPRequestOperation& operation, const QString& reason,
                                     qint64 code = platform::URLErrorCannotParseResponse)
{
    // The failing URL, request and response are attached so a failure block can tell which call
    // broke; the default code marks the body as unparseable.
    QVariantMap info;
    info.insert(platform::LocalizedDescriptionKey, net::networkingString(QStringLiteral("The server’s XML-RPC reply could not be read.")));
    info.insert(platform::LocalizedFailureReasonKey, reason);
    info.insert(platform::URLErrorFailingURLErrorKey, operation.request().url());
    info.insert(QuilloNetworkingOperationFailingURLRequestErrorKey, QVariant::fromValue(operation.request()));
    info.insert(QuilloNetworkingOperationFailingURLResponseErrorKey, QVariant::fromValue(operation.response()));
    return platform::Error(QuilloNetworkingErrorDomain, code, info);
}

} // namespace

QNXMLRPCClient::QNXMLRPCClient(const QUrl& endpoint) : m_endpoint(endpoint)
{
    // Set before any caller-supplied defaults, so setDefaultHeaders() replaces it along with
    // everything else.
    m_defaultHeaders.setValue(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    // Each client owns its queue, so the concurrency limit and cancellation apply per client.
    m_operationQueue = std::make_unique<platform::OperationQueue>();
    m_operationQueue->setMaxConcurrentOperationCount(maxConcurrentOperationCount);
}

QNXMLRPCClient::~QNXMLRPCClient() = default;

std::unique_ptr<QNXMLRPCClient> QNXMLRPCClient::clientWithXMLRPCEndpoint(const QUrl& endpoint)
{
    return std::make_unique<QNXMLRPCClient>(endpoint);
}

void QNXMLRPCClient::setAuthorizationHeaderWithToken(const QString& token)
{
    // Goes through setDefaultHeader, so it reaches only requests built afterwards.
    setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Token token=\"%1\"").arg(token));
}

void QNXMLRPCClient::setAuthorizationHeaderWithUsername(const QString& username, const QString& password)
{
    // Example: user "u" and password "p" give "u:p", which encodes to "dTpw".
    const QByteArray basic = QStringLiteral("%1:%2").arg(username, password).toUtf8().toBase64();
    setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Basic ") + QString::fromLatin1(basic));
}

void QNXMLRPCClient::clearAuthorizationHeader()
{
    m_defaultHeaders.remove(QStringLiteral("Authorization"));
}

net::URLRequest QNXMLRPCClient::requestWithMethod(const QString& method, const QVariantList& parameters) const
{
    net::URLRequest request(m_endpoint);
    request.setHTTPMethod(QStringLiteral("POST"));
    // The defaults are copied before the Content-Type check, so a type set by the caller wins over
    // text/xml.
    request.setAllHTTPHeaderFields(m_defaultHeaders);
    if (!m_defaultHeaders.contains(QStringLiteral("Content-Type")))
        request.setValueForHTTPHeaderField(QStringLiteral("text/xml"), QStringLiteral("Content-Type"));
    XMLRPCDefaultEncoder encoder;
    encoder.setMethod(method, parameters);
    // The body is the UTF-8 form of a document encoded anew for each request.
    request.setHTTPBody(encoder.encode().toUtf8());
    return request;
}

platform::Error QNXMLRPCClient::faultError(const QVariant& faultCode, const QVariant& faultString)
{
    // Example for the masking below: 4294967295 keeps its low 32 bits and reads back as -1.
    qint64 code = 0;
    // Text codes go through the parser's integer reader and anything else convertible to a number
    // is taken directly; otherwise the code stays 0.
    if (faultCode.typeId() == QMetaType::QString)
        code = XMLRPCEventBasedParserDelegate::parseInteger(faultCode.toString());
    else if (faultCode.canConvert<qlonglong>())
        code = faultCode.toLongLong();
    // The code is a 32-bit value, sign-extended.
    code = qint64(qint32(quint32(quint64(code) & 0xFFFFFFFFu)));
    QVariantMap info;
    // A missing or null fault string leaves the description out instead of storing empty text.
    if (faultString.isValid() && faultString.typeId() != QMetaType::Nullptr)
        info.insert(platform::LocalizedDescriptionKey, faultString.toString());
    return platform::Error(XMLRPCErrorDomain, code, info);
}

std::shared_ptr<QNHTTPRequestOperation> QNXMLRPCClient::HTTPRequestOperationWithRequest(const net::URLRequest& request,
                                                                                       SuccessBlock success,
                                                                                       FailureBlock failure) const
{
    // Shared ownership lets the queue and the completion callbacks both hold the operation.
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    // A call answered with 301 or 302 would go on as a bodiless GET, whose reply is no answer to
    // the call: the redirect response stands, and the call fails with its status.
    operation->setRedirectResponseBlock(
        [](net::Connection*, const net::URLRequest& proposed, const net::URLResponse&) -> std::optional<net::URLRequest> {
            // A redirect that keeps POST is followed as proposed; any other method ends the
            // redirect there.
            if (proposed.httpMethod().compare(QLatin1String("POST"), Qt::CaseInsensitive) != 0)
                return std::nullopt;
            return proposed;
        });
    // The same failure block is also handed to the operation itself, so errors the operation
    // reports outside this decoding reach the caller through that one block.
    operation->setCompletionBlockWithSuccess(
        [success, failure](const std::shared_ptr<QNHTTPRequestOperation>& op, const QVariant& responseObject) {
            // The whole body is taken as bytes, and XMLRPCResponse does all the parsing.
            const XMLRPCResponse response(responseObject.toByteArray());
            // Every answer to a call is a document: a body that holds nothing (or that a broken
            // transfer cut off before its first byte) is no result, not an empty one.
            if (response.isBlank()) {
                if (failure)
                    failure(op, unreadableReplyError(*op, QStringLiteral("The reply is empty."),
                                                     platform::URLErrorZeroByteResource));
                return;
            }
            // The fault check comes before the well-formedness check, so a reply marked as a fault
            // is reported by its code and text, not as unreadable.
            if (response.isFault()) {
                if (failure)
                    failure(op, faultError(response.faultCode(), response.faultString()));
                return;
            }
            if (!response.isWellFormed()) {
                if (failure)
                    failure(op, unreadableReplyError(*op, response.parseError()));
                return;
            }
            // With a null success block the decoded value is dropped.
            if (success)
                success(op, response.object());
        },
        failure);
    return operation;
}

void QNXMLRPCClient::enqueueHTTPRequestOperation(const std::shared_ptr<QNHTTPRequestOperation>& operation)
{
    // The queue runs at most maxConcurrentOperationCount operations at once, the limit set in the
    // constructor.
    m_operationQueue->addOperation(operation);
}

void QNXMLRPCClient::cancelAllHTTPOperations()
{
    for (const auto& operation : m_operationQueue->operations())
        operation->cancel();
}

void QNXMLRPCClient::callMethod(const QString& method, const QVariantList& parameters, SuccessBlock success,
                                FailureBlock failure)
{
    // The request is built at call time, so the endpoint and default headers in effect now are the
    // ones sent.
    enqueueHTTPRequestOperation(
        HTTPRequestOperationWithRequest(requestWithMethod(method, parameters), std::move(success), std::move(failure)));
}
