/*
 * Adds HTTP rules to the connection operation. A class record, built once, holds the acceptable
 * status codes (200 to 299), the acceptable content types (any) and the rule that decides which
 * operation class takes a request. Each reply is checked against the record of the instance's
 * class, and error() turns an unacceptable reply into an error that is stored under the
 * operation's lock. Completion goes through reportOutcome, which hands either that error to the
 * failure block or the body to the success block, each on its own queue.
 */
#include "net/QNHTTPRequestOperation.h"

#include "net/NetworkingErrors.h"

#include "platform/Dispatch.h"

#include <QStringList>

using namespace net;
using platform::Error;

// Walks the format left to right and tries each specifier at every position. Each match uses the
// next argument, or inserts nothing once the arguments run out, so "(%@), got %ld" with "200-299"
// and "404" gives "(200-299), got 404". Any other "%" sequence is copied unchanged.
QString QNFormatString(const QString& format, const QStringList& arguments)
{
    static const QStringList specifiers{QStringLiteral("%@"), QStringLiteral("%ld"), QStringLiteral("%lu"),
                                        QStringLiteral("%d")};
    QString result;
    qsizetype next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        bool replaced = false;
        for (const QString& s : specifiers) {
            if (format.mid(i, s.size()) == s) {
                result += next < arguments.size() ? arguments[next] : QString();
                ++next;
                i += s.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += format[i++];
    }
    return result;
}

const QNOperationClass& QNHTTPRequestOperation::operationClass()
{
    // Made on the first call by a function-local static and never deleted, so the returned
    // reference stays valid for the rest of the program. Its factory makes plain operations, and
    // its parent is the connection operation's record.
    static QNOperationClass* c = [] {
        auto* cls = new QNOperationClass(QStringLiteral("QNHTTPRequestOperation"), &QNURLConnectionOperation::operationClass(),
                                         [](const URLRequest& r) { return std::make_shared<QNHTTPRequestOperation>(r); });
        // A start of 200 and a length of 100 covers 200 through 299.
        cls->defineAcceptableStatusCodes(QNIndexSet::withRange(200, 100));
        // No set means every content type is acceptable; hasAcceptableContentType relies on this.
        cls->defineAcceptableContentTypes(std::nullopt);
        cls->defineRequestRule(&QNHTTPRequestOperation::requestRule);
        return cls;
    }();
    return *c;
}

QNHTTPRequestOperation::QNHTTPRequestOperation(const URLRequest& request) : QNURLConnectionOperation(request) {}

// "text/html;q=0.9, application/json" gives {"text/html", "application/json"}. Blank pieces are
// dropped, so an empty but non-null header gives an empty set, which intersects nothing.
std::optional<QSet<QString>> QNHTTPRequestOperation::contentTypesOfAcceptHeader(const QString& header)
{
    if (header.isNull())
        return std::nullopt;
    QSet<QString> types;
    for (const QString& piece : header.split(QLatin1Char(','))) {
        const QString type = piece.section(QLatin1Char(';'), 0, 0).trimmed();
        if (!type.isEmpty())
            types.insert(type);
    }
    return types;
}

// Classes are compared by address, and the plain class takes every request. Any other class needs
// both a type list and an Accept header, so a class that accepts any type, or a request without
// Accept, is refused.
bool QNHTTPRequestOperation::requestRule(const QNOperationClass& asking, const URLRequest& request)
{
    if (&asking == &operationClass())
        return true;
    const auto acceptable = asking.acceptableContentTypes();
    const auto accepted = contentTypesOfAcceptHeader(request.valueForHTTPHeaderField(QStringLiteral("Accept")));
    if (!acceptable || !accepted)
        return false;
    return acceptable->intersects(*accepted);
}

// A reply that is not HTTP counts as 200, so it passes the default status check.
int QNHTTPRequestOperation::effectiveStatusCode() const
{
    const URLResponse r = response();
    return r.isHTTP() ? r.statusCode() : 200;
}

bool QNHTTPRequestOperation::hasAcceptableStatusCode() const
{
    if (response().isNull())
        return false;
    return instanceClass().acceptableStatusCodes().containsIndex(effectiveStatusCode());
}

bool QNHTTPRequestOperation::hasAcceptableContentType() const
{
    const URLResponse r = response();
    if (r.isNull())
        return false;
    // A reply with no MIME type is judged as application/octet-stream.
    const QString type = r.mimeType().isEmpty() ? QStringLiteral("application/octet-stream") : r.mimeType();
    const auto acceptable = instanceClass().acceptableContentTypes();
    return !acceptable || acceptable->contains(type);
}

Error QNHTTPRequestOperation::HTTPError() const
{
    QMutexLocker lock(&this->lock());
    return m_HTTPError;
}

// The HTTP error is built at most once; after that it is returned without checking again. A bad
// status takes precedence. A wrong content type only gives an error when the body is non-empty, so
// an empty body falls through to the connection's error.
Error QNHTTPRequestOperation::error() const
{
    QMutexLocker lock(&this->lock());
    const URLResponse r = response();
    if (!m_HTTPError.isValid() && !r.isNull()) {
        const bool statusAcceptable = hasAcceptableStatusCode();
        const bool typeAcceptable = hasAcceptableContentType();
        if (!statusAcceptable || !typeAcceptable) {
            QVariantMap info;
            const QString text = responseString();
            if (!text.isNull())
                info.insert(platform::LocalizedRecoverySuggestionKey, text);
            info.insert(platform::URLErrorFailingURLErrorKey, request().url());
            info.insert(QuilloNetworkingOperationFailingURLRequestErrorKey, QVariant::fromValue(request()));
            info.insert(QuilloNetworkingOperationFailingURLResponseErrorKey, QVariant::fromValue(r));
            if (!statusAcceptable) {
                // For example, the default codes and a 404 reply give "Expected status code in
                // (200-299), got 404".
                info.insert(platform::LocalizedDescriptionKey,
                            QNFormatString(networkingString(QStringLiteral("Expected status code in (%@), got %ld")),
                                           {instanceClass().acceptableStatusCodes().rangesDescription(),
                                            QString::number(effectiveStatusCode())}));
                m_HTTPError = Error(QuilloNetworkingErrorDomain, platform::URLErrorBadServerResponse, info);
            } else if (!responseData().isEmpty()) {
                // The types are sorted so the message does not depend on set order. A class that
                // accepts any type would print "{()}".
                QStringList types = instanceClass().acceptableContentTypes().value_or(QSet<QString>()).values();
                types.sort();
                info.insert(platform::LocalizedDescriptionKey,
                            QNFormatString(networkingString(QStringLiteral("Expected content type %@, got %@")),
                                           {QStringLiteral("{(") + types.join(QStringLiteral(", ")) + QStringLiteral(")}"),
                                            r.mimeType()}));
                m_HTTPError = Error(QuilloNetworkingErrorDomain, platform::URLErrorCannotDecodeContentData, info);
            }
        }
    }
    return m_HTTPError.isValid() ? m_HTTPError : QNURLConnectionOperation::error();
}

StringEncoding QNHTTPRequestOperation::responseStringEncoding() const
{
    QMutexLocker lock(&this->lock());
    const URLResponse r = response();
    // This applies only when the reply names no charset, has body data, and is HTTP with headers.
    // "text/plain" picks Latin-1; anything else is left to the base class.
    if (!r.isNull() && r.textEncodingName().isEmpty() && !responseData().isNull() && r.isHTTP() &&
        !r.allHeaderFields().isEmpty()) {
        const QString contentType = r.allHeaderFields().value(QStringLiteral("Content-Type"));
        const QString type = contentType.section(QLatin1Char('/'), 0, 0).trimmed();
        if (contentType.contains(QLatin1Char('/')) && type == QLatin1String("text"))
            return StringEncodings::ISOLatin1;
    }
    return QNURLConnectionOperation::responseStringEncoding();
}

// With a null queue the block is posted to the main thread asynchronously.
void QNHTTPRequestOperation::dispatch(const CallbackQueue& queue, std::function<void()> block)
{
    if (queue)
        queue(std::move(block));
    else
        platform::Dispatch::mainAsync(std::move(block));
}

bool QNHTTPRequestOperation::reportFailure(const std::shared_ptr<QNHTTPRequestOperation>& operation,
                                           const FailureBlock& failure)
{
    // This first error() call may create the stored HTTP error, so the one inside the block
    // returns the same value.
    if (!operation->error().isValid())
        return false;
    if (failure)
        dispatch(operation->failureCallbackQueue(), [operation, failure] { failure(operation, operation->error()); });
    return true;
}

void QNHTTPRequestOperation::reportOutcome(const std::shared_ptr<QNHTTPRequestOperation>& operation,
                                           const SuccessBlock& success, const FailureBlock& failure,
                                           const QVariant& result)
{
    // The success block runs only when there is no error. A null block simply means nothing is
    // dispatched for that outcome.
    if (!reportFailure(operation, failure) && success)
        dispatch(operation->successCallbackQueue(), [operation, success, result] { success(operation, result); });
}

void QNHTTPRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure)
{
    // shared_from_this requires the operation to be owned by a shared_ptr. Capturing it keeps the
    // operation alive while the completion block is held, and the success result is the raw body.
    auto self = std::static_pointer_cast<QNHTTPRequestOperation>(shared_from_this());
    setCompletionBlock([self, success, failure] {
        reportOutcome(self, success, failure, QVariant(self->responseData()));
    });
}

QNHTTPRequestOperation::CallbackQueue QNHTTPRequestOperation::successCallbackQueue() const
{
    // The queues are guarded by the same lock as the stored error.
    QMutexLocker lock(&this->lock());
    return m_successQueue;
}

void QNHTTPRequestOperation::setSuccessCallbackQueue(CallbackQueue queue)
{
    QMutexLocker lock(&this->lock());
    m_successQueue = std::move(queue);
}

QNHTTPRequestOperation::CallbackQueue QNHTTPRequestOperation::failureCallbackQueue() const
{
    QMutexLocker lock(&this->lock());
    return m_failureQueue;
}

void QNHTTPRequestOperation::setFailureCallbackQueue(CallbackQueue queue)
{
    QMutexLocker lock(&this->lock());
    m_failureQueue = std::move(queue);
}
