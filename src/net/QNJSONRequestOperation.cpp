/*
 * Parses the body of a finished HTTP reply as JSON and hands the value to caller blocks. The
 * completion block set by setCompletionBlockWithSuccess first lets reportFailure take a failed
 * outcome. Otherwise it moves parsing onto the shared processing pool, where responseJSON parses
 * once under the operation's lock and caches either the value or a parse error. error() then
 * prefers that parse error to the HTTP one. The class object registers the JSON content types and
 * a rule that accepts paths ending in ".json" before deferring to the inherited rule.
 */
#include "net/QNJSONRequestOperation.h"

#include "net/NetworkingErrors.h"

#include "platform/Localization.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QThreadPool>

using namespace net;
using platform::Error;

namespace {
// The parser's error as the platform's JSON reader reports it.
Error parseError(const QJsonParseError& e)
{
    // The debug entry joins Qt's own parse message with the offset where parsing stopped.
    return Error(platform::CocoaErrorDomain, 3840,
                 {{platform::LocalizedDescriptionKey,
                   platform::localized("The data couldn’t be read because it isn’t in the correct format.")},
                  {QuilloNetworkingJSONDebugDescriptionErrorKey,
                   QStringLiteral("%1 around character %2.").arg(e.errorString()).arg(e.offset)}});
}

// Runs on behalf of the asking class, so a subclass that inherits this rule passes itself on to
// the superclass rule too.
bool jsonTypesRule(const QNOperationClass& asking, const URLRequest& request)
{
    if (QFileInfo(request.url().path()).suffix() == QLatin1String("json") &&
        request.url().path().endsWith(QLatin1String(".json")))
        return true;
    // Any other path falls to the nearest rule above this class.
    return QNJSONRequestOperation::operationClass().superclassCanProcessRequest(request, asking);
}
} // namespace

const QNOperationClass& QNJSONRequestOperation::operationClass()
{
    // Built once, thread-safely, on the first call and never deleted, so the returned reference
    // and the registry entry made by the constructor stay valid for the whole process.
    static QNOperationClass* c = [] {
        auto* cls = new QNOperationClass(QStringLiteral("QNJSONRequestOperation"), &QNHTTPRequestOperation::operationClass(),
                                         [](const URLRequest& r) { return std::make_shared<QNJSONRequestOperation>(r); });
        cls->defineAcceptableContentTypes(
            QSet<QString>{QStringLiteral("application/json"), QStringLiteral("text/json"), QStringLiteral("text/javascript")});
        cls->defineRequestRule(&jsonTypesRule);
        return cls;
    }();
    return *c;
}

QNJSONRequestOperation::QNJSONRequestOperation(const URLRequest& request) : QNHTTPRequestOperation(request) {}

QThreadPool& QNJSONRequestOperation::processingPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("org.quillo.networking.json-processing"));
        return p;
    }();
    return *pool;
}

std::shared_ptr<QNJSONRequestOperation> QNJSONRequestOperation::JSONRequestOperationWithRequest(
    const URLRequest& request, JSONSuccessBlock success, JSONFailureBlock failure)
{
    // The operation must already be owned by a shared_ptr here, because
    // setCompletionBlockWithSuccess calls shared_from_this.
    auto operation = std::make_shared<QNJSONRequestOperation>(request);
    operation->setCompletionBlockWithSuccess(
        [success](const std::shared_ptr<QNHTTPRequestOperation>& op, const QVariant& json) {
            if (success)
                success(op->request(), op->response(), json);
        },
        [failure](const std::shared_ptr<QNHTTPRequestOperation>& op, const Error& error) {
            // The failure block also gets whatever JSON was parsed, which may be an invalid value.
            if (failure)
                failure(op->request(), op->response(), error,
                        std::static_pointer_cast<QNJSONRequestOperation>(op)->responseJSON());
        });
    return operation;
}

quint64 QNJSONRequestOperation::JSONReadingOptions() const
{
    QMutexLocker lock(&this->lock());
    return m_readingOptions;
}

void QNJSONRequestOperation::setJSONReadingOptions(quint64 options)
{
    QMutexLocker lock(&this->lock());
    m_readingOptions = options;
}

QVariant QNJSONRequestOperation::responseJSON() const
{
    QMutexLocker lock(&this->lock());
    // Parses only once the operation has finished with a non-empty body and no earlier parse
    // error; otherwise the cached value, possibly invalid, is returned.
    if (!m_JSONParsed && !responseData().isEmpty() && isFinished() && !m_JSONError.isValid()) {
        const QString text = responseString();
        // A null text leaves the parsed flag unset, so a later call tries again.
        if (text.isNull())
            return m_responseJSON;
        // Set before parsing so a failing parse is not repeated; a stored error also blocks later
        // attempts.
        m_JSONParsed = true;
        if (text == QLatin1String(" "))
            return m_responseJSON;
        if (!QStringView(text).isValidUtf16()) {
            m_JSONError = Error(QuilloNetworkingErrorDomain, platform::URLErrorCannotDecodeContentData,
                                {{platform::LocalizedDescriptionKey,
                                  QStringLiteral("Operation responseData failed decoding as a UTF-8 string")},
                                 {platform::LocalizedFailureReasonKey,
                                  QNFormatString(QStringLiteral("Could not decode string: %@"), {text})}});
            return m_responseJSON;
        }
        const bool fragments = m_readingOptions & JSONReadingAllowFragments;
        // With fragments allowed, the text is wrapped as a one-element array so a bare value
        // parses: "1" becomes "[1\n]" and yields 1.
        const QByteArray bytes = fragments ? "[" + text.toUtf8() + "\n]" : text.toUtf8();
        QJsonParseError status;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &status);
        if (status.error != QJsonParseError::NoError) {
            // Takes back the added "[" so the offset points into the original text: 5 in the
            // wrapped bytes reports 4, and qMax keeps it at zero or above.
            if (fragments)
                status.offset = qMax(0, status.offset - 1);
            m_JSONError = parseError(status);
        } else if (fragments) {
            // An empty wrapper, as for text that is only whitespace, leaves the value invalid.
            m_responseJSON = document.array().isEmpty() ? QVariant() : document.array().first().toVariant();
        } else {
            m_responseJSON = document.toVariant();
        }
    }
    return m_responseJSON;
}

Error QNJSONRequestOperation::JSONError() const
{
    QMutexLocker lock(&this->lock());
    return m_JSONError;
}

Error QNJSONRequestOperation::error() const
{
    QMutexLocker lock(&this->lock());
    // A parse failure counts as the operation's error even when the HTTP exchange succeeded.
    return m_JSONError.isValid() ? m_JSONError : QNHTTPRequestOperation::error();
}

void QNJSONRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure)
{
    // The captured pointer keeps the operation alive until the completion block and the pooled
    // parse have both run.
    auto self = std::static_pointer_cast<QNJSONRequestOperation>(shared_from_this());
    setCompletionBlock([self, success, failure] {
        // When reportFailure takes the outcome, the parse and the success path are skipped.
        if (reportFailure(self, failure))
            return;
        // Parsing, which can be slow for large bodies, runs on the pool instead of the thread that
        // fires the completion block, and reportOutcome is called from that pool thread.
        processingPool().start([self, success, failure] {
            const QVariant json = self->responseJSON();
            reportOutcome(self, success, failure, json);
        });
    });
}
