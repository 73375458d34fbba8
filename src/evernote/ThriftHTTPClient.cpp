/*
 * Buffers one Thrift call and performs it as one synchronous POST. Writes append to m_requestData;
 * flush() sends it, waits for the reply and, on status 200, makes the reply body the read buffer
 * with the offset at 0. readAll() then hands out bytes by advancing m_responseDataOffset, and
 * bytesAvailable() is what is left. The calls must come in that order (writes, flush, reads), and
 * m_operationLock guards the running operation and the progress blocks, which cancel() and the
 * setters may touch from another thread.
 */
#include "evernote/ThriftHTTPClient.h"

#include "evernote/ENQNURLConnectionOperation.h"
#include "evernote/ThriftException.h"
#include "net/NetworkingErrors.h"
#include "net/URLResponse.h"
#include "platform/Bundle.h"
#include "platform/Locked.h"

#include <QLocale>

#include <cstring>

using platform::lockedAssign;
using platform::lockedCopy;

ThriftHTTPClient::ThriftHTTPClient(const QUrl& url) : ThriftHTTPClient(url, QString(), 0)
{
}

ThriftHTTPClient::ThriftHTTPClient(const QUrl& url, const QString& userAgent, int timeout)
    : m_url(url), m_userAgent(userAgent), m_timeout(timeout)
{
    // Only presizes the buffer; a larger call still grows it.
    m_requestData.reserve(1024);
}

ThriftHTTPClient::~ThriftHTTPClient() = default;

qint64 ThriftHTTPClient::readAll(char* buffer, qint64 offset, qint64 length)
{
    // With a 10-byte reply and offset 6, a length of 4 is served and a length of 5 raises; the
    // offset moves only after the copy, so a failed read consumes nothing.
    if (length < 0 || length > m_responseData.size() - m_responseDataOffset)
        throw ENException(QStringLiteral("NSRangeException"),
                          QStringLiteral("Range {%1, %2} exceeds data length %3")
                              .arg(m_responseDataOffset)
                              .arg(length)
                              .arg(m_responseData.size()));
    // A zero-length read touches neither buffer but still succeeds.
    if (length > 0)
        std::memcpy(buffer + offset, m_responseData.constData() + m_responseDataOffset, size_t(length));
    m_responseDataOffset += length;
    return length;
}

void ThriftHTTPClient::write(const char* buffer, qint64 offset, qint64 length)
{
    // Nothing is sent here; the bytes wait for flush().
    m_requestData.append(buffer + offset, length);
}

qint64 ThriftHTTPClient::bytesAvailable() const
{
    return m_responseData.size() - m_responseDataOffset;
}

QString ThriftHTTPClient::createClientVersionString()
{
    const QString country = QLocale::territoryToCode(QLocale().territory());
    return QStringLiteral("%1 iOS/%2 (%3);")
        .arg(platform::Bundle::applicationName(), platform::Bundle::shortVersionString(), country);
}

ENURLRequest ThriftHTTPClient::newRequest() const
{
    ENURLRequest request(m_url);
    request.httpMethod = "POST";
    request.setValueForHTTPHeaderField("application/x-thrift", "Content-Type");
    request.setValueForHTTPHeaderField("application/x-thrift", "Accept");
    // Only a null agent falls back to the version string; an empty, non-null one is sent as an
    // empty header.
    const QString agent = m_userAgent.isNull() ? createClientVersionString() : m_userAgent;
    request.setValueForHTTPHeaderField(agent.toUtf8(), "User-Agent");
    if (m_timeout != 0)
        request.timeoutInterval = m_timeout;
    return request;
}

void ThriftHTTPClient::flush()
{
    ENURLRequest request = newRequest();
    // The body is everything written since the last flush.
    request.httpBody = m_requestData;

    auto operation = ENQNURLConnectionOperation::operationWithRequest(request);
    // A call answered with 301 or 302 would go on as a bodiless GET, whose reply is no answer to
    // the call: the redirect response stands, and the exchange fails with its status.
    operation->setRedirectResponseBlock([](const ENURLRequest& proposed, const ENURLResponse&) -> std::optional<ENURLRequest> {
        if (proposed.httpMethod != "POST")
            return std::nullopt;
        return proposed;
    });
    {
        // The operation is published before it starts so that cancel() can reach it, and the
        // progress blocks set so far are attached now; blocks set later do not reach this
        // operation.
        QMutexLocker lock(&m_operationLock);
        m_httpOperation = operation;
        if (m_uploadBlock)
            operation->setUploadProgressBlock(m_uploadBlock);
        if (m_downloadBlock)
            operation->setDownloadProgressBlock(m_downloadBlock);
    }
    operation->start();
    // Blocks the calling thread for the whole exchange.
    operation->waitUntilFinished();

    const std::optional<QByteArray> data = operation->responseData();
    const std::optional<ENURLResponse> response = operation->response();
    const platform::Error error = operation->error();
    // Cleared before any outcome is judged, so the bytes of a failed call never prefix the next
    // one.
    m_requestData.clear();

    // No body at all means the exchange itself failed; the operation's error travels with the
    // exception.
    if (!data)
        throw ThriftTransportException(QStringLiteral("Could not make HTTP request"), error);
    // A response that is not HTTP, or no response beside a body, falls through to the final raise.
    if (response && response->isHTTP) {
        if (response->statusCode != 200) {
            // The status stays readable beside the reason, so that the user can be told what
            // the server said in words of their own.
            const QString reason = QStringLiteral("Bad response from HTTP server: %1").arg(response->statusCode);
            const QVariantMap status{
                {platform::LocalizedDescriptionKey, reason},
                {platform::URLErrorFailingURLErrorKey, response->url},
                {QuilloNetworkingOperationFailingURLResponseErrorKey,
                 QVariant::fromValue(net::URLResponse::http(response->url, response->statusCode, {}))}};
            throw ThriftTransportException(
                reason, platform::Error(QuilloNetworkingErrorDomain, platform::URLErrorBadServerResponse, status));
        }
        // Replaces the previous reply; any of its bytes still unread are dropped.
        m_responseData = *data;
        m_responseDataOffset = 0;
        // The progress blocks are cleared only on this success path; after a raise they stay set.
        QMutexLocker lock(&m_operationLock);
        m_uploadBlock = nullptr;
        m_downloadBlock = nullptr;
        return;
    }
    // The message names the response's class, or "(null)" when there is none.
    throw ThriftTransportException(QStringLiteral("Unexpected NSURLResponse type: %1")
                                       .arg(response ? response->className() : QStringLiteral("(null)")));
}

void ThriftHTTPClient::cancel()
{
    QMutexLocker lock(&m_operationLock);
    if (!m_httpOperation)
        return;
    // flush() holds its own reference to the operation, so forgetting it here does not destroy it
    // while it is waited on.
    m_httpOperation->cancel();
    m_uploadBlock = nullptr;
    m_downloadBlock = nullptr;
    m_httpOperation.reset();
}

void ThriftHTTPClient::setUploadProgressBlock(ProgressBlock block)
{
    // The block is attached only by a later flush(), not to an operation already running.
    lockedAssign(m_operationLock, m_uploadBlock, std::move(block));
}

void ThriftHTTPClient::setDownloadProgressBlock(ProgressBlock block)
{
    lockedAssign(m_operationLock, m_downloadBlock, std::move(block));
}

std::shared_ptr<ENQNURLConnectionOperation> ThriftHTTPClient::httpOperation() const
{
    return lockedCopy(m_operationLock, m_httpOperation);
}
