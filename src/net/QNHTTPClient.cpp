/*
 * An HTTP client bound to a base URL. It builds requests from a method, a relative path and
 * parameters, putting the parameters in the query or in the body according to its parameter
 * encoding, and adds default headers such as Accept-Language, User-Agent and Authorization.
 * Requests are wrapped in operations chosen from the registered operation classes and added to the
 * client's own queue. A batch gives each operation a wrapper completion that reports progress and
 * leaves a dispatch group, plus one final operation that depends on all of them. Reachability
 * reports come from a watch on the main thread through a shared link, which the client detaches
 * when it stops monitoring.
 */
#include "net/QNHTTPClient.h"

#include "net/NetworkingErrors.h"
#include "net/PropertyListWriter.h"
#include "net/QNQueryString.h"
#include "net/ReachabilityWatch.h"
#include "net/URLArchiving.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Precondition.h"
#include "platform/StoredNumber.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRecursiveMutex>
#include <QSysInfo>

#include <cstdio>

using namespace net;

namespace {
// NFKD splits accented letters into a base letter and combining marks; the marks are dropped and
// the ASCII is kept, so "é" becomes "e". Any other non-ASCII character, such as a CJK ideograph,
// makes the result empty.
QString asciiTransliteration(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (QChar c : decomposed) {
        if (c.unicode() < 0x80)
            out += c;
        else if (c.category() != QChar::Mark_NonSpacing)
            return {};   // not representable in Latin script
    }
    return out;
}

bool isASCII(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
} // namespace

QString QNHTTPClient::acceptLanguageHeader(const QStringList& preferredLanguages)
{
    QStringList entries;
    for (qsizetype i = 0; i < preferredLanguages.size(); ++i) {
        // Weights fall by 0.1 per position. "%0.1g" prints one significant digit, so ["en-US",
        // "en", "fr"] gives "en-US;q=1, en;q=0.9, fr;q=0.8". The loop stops after q = 0.5, so at
        // most six languages are sent.
        const float q = 1.0f - 0.1f * float(i);
        char weight[16];
        std::snprintf(weight, sizeof weight, "%0.1g", double(q));
        entries << QStringLiteral("%1;q=%2").arg(preferredLanguages[i], QString::fromLatin1(weight));
        if (q <= 0.5f)
            break;
    }
    return entries.join(QStringLiteral(", "));
}

QNHTTPClient::QNHTTPClient(const QUrl& baseURL)
{
    QUILLO_PRECONDITION(!baseURL.isEmpty(), "url");
    QUrl url = baseURL;
    if (!url.path().isEmpty() && !url.toString().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    m_baseURL = url;
    m_stringEncoding = StringEncodings::UTF8;
    m_parameterEncoding = QNFormURLParameterEncoding;

    m_defaultHeaders.setValue(QStringLiteral("Accept-Language"), acceptLanguageHeader(QLocale::system().uiLanguages()));
    // Built from the application name, its short version, the kernel type (with "linux" written as
    // "Linux") and the kernel version.
    QString userAgent = QStringLiteral("%1/%2 (%3 %4)")
                            .arg(platform::Bundle::applicationName(), platform::Bundle::shortVersionString(),
                                 QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux")
                                                                                  : QSysInfo::kernelType(),
                                 QSysInfo::kernelVersion());
    // A non-ASCII agent is replaced by its transliteration when one exists; otherwise it is sent
    // unchanged.
    if (!isASCII(userAgent)) {
        const QString latin = asciiTransliteration(userAgent);
        if (!latin.isEmpty())
            userAgent = latin;
    }
    m_defaultHeaders.setValue(QStringLiteral("User-Agent"), userAgent);

    m_reachabilityStatus = QNNetworkReachabilityStatusUnknown;
    // Monitoring may finish later on the main thread; until the first report arrives, the status
    // stays unknown.
    startMonitoringNetworkReachability();
    m_operationQueue = std::make_unique<platform::OperationQueue>();
    m_operationQueue->setMaxConcurrentOperationCount(platform::OperationQueue::DefaultMaxConcurrentOperationCount);
}

QNHTTPClient::~QNHTTPClient()
{
    stopMonitoringNetworkReachability();
}

std::unique_ptr<QNHTTPClient> QNHTTPClient::clientWithBaseURL(const QUrl& baseURL)
{
    return std::make_unique<QNHTTPClient>(baseURL);
}

bool QNHTTPClient::registerHTTPOperationClass(const QNOperationClass& operationClass)
{
    // Only subclasses of the HTTP operation class are accepted.
    if (!operationClass.isSubclassOf(QNHTTPRequestOperation::operationClass()))
        return false;
    // Registering a class again moves it to the front, so the newest registration is tried first
    // in HTTPRequestOperationWithRequest.
    m_classNames.removeAll(operationClass.name());
    m_classNames.prepend(operationClass.name());
    return true;
}

void QNHTTPClient::unregisterHTTPOperationClass(const QNOperationClass& operationClass)
{
    m_classNames.removeAll(operationClass.name());
}

void QNHTTPClient::setAuthorizationHeaderWithUsername(const QString& username, const QString& password)
{
    // Basic credentials: "username:password" in UTF-8, then Base64. For example, "a" and "b" give
    // "Basic YTpi".
    const QByteArray basic = QStringLiteral("%1:%2").arg(username, password).toUtf8().toBase64();
    setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Basic ") + QString::fromLatin1(basic));
}

void QNHTTPClient::setAuthorizationHeaderWithToken(const QString& token)
{
    setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Token token=\"%1\"").arg(token));
}

void QNHTTPClient::clearAuthorizationHeader()
{
    m_defaultHeaders.remove(QStringLiteral("Authorization"));
}

// MARK: reachability

// The watch lives on the main thread, where its reports arrive, while the client may go on any
// thread: on a network thread, for one, when the last block holding its owner ends there, perhaps
// as the main thread waits for that thread at the application's end. So the client never waits
// for the main thread. A report reaches the client only while the link names it, and the watch
// is deleted on the main thread afterwards.
struct QNHTTPClient::ReachabilityLink {
    // Recursive: a report's block may let go of the client on the main thread.
    QRecursiveMutex mutex;
    // Cleared under the mutex when monitoring stops; each report checks it before touching the
    // client.
    QNHTTPClient* client = nullptr;
    // Set on the main thread once the watch exists; null before that and after monitoring stops.
    net::ReachabilityWatch* watch = nullptr;
};

void QNHTTPClient::startMonitoringNetworkReachability()
{
    // Restarting first detaches any earlier link, so at most one watch reports to this client.
    stopMonitoringNetworkReachability();
    // Without a host there is nothing to watch, and the status stays unknown.
    if (m_baseURL.isEmpty() || m_baseURL.host().isEmpty())
        return;
    auto link = std::make_shared<ReachabilityLink>();
    link->client = this;
    m_reachability = link;
    // The watch is always made on the main thread, either right away or in a queued block.
    auto watch = [link] {
        auto* made = new net::ReachabilityWatch([link](int status, bool initial) {
            QMutexLocker lock(&link->mutex);
            if (link->client)
                link->client->reachabilityChanged(QNNetworkReachabilityStatus(status), !initial);
        });
        QMutexLocker lock(&link->mutex);
        // If the client stopped monitoring before the queued block ran, the new watch is discarded
        // at once.
        if (link->client)
            link->watch = made;
        else
            made->deleteLater();
    };
    if (platform::Dispatch::isMainThread())
        watch();
    else
        platform::Dispatch::mainAsync(std::move(watch));
}

void QNHTTPClient::stopMonitoringNetworkReachability()
{
    // The client drops its reference. The link lives on as long as the watch's callback or a
    // queued block still holds it.
    const std::shared_ptr<ReachabilityLink> link = std::move(m_reachability);
    m_reachability.reset();
    if (!link)
        return;
    QMutexLocker lock(&link->mutex);
    // Once this is null, every later report skips the client. Taking the lock first waits for any
    // report in progress on another thread.
    link->client = nullptr;
    // Later, never in the middle of one of its own reports.
    if (link->watch)
        link->watch->deleteLater();
    link->watch = nullptr;
}

void QNHTTPClient::reachabilityChanged(QNNetworkReachabilityStatus status, bool notify)
{
    // Runs on the main thread, inside a report, with the link's mutex held.
    m_reachabilityStatus = status;
    if (m_reachabilityBlock)
        m_reachabilityBlock(status);
    if (notify)
        platform::Dispatch::mainAsync([status] {
            platform::NotificationCenter::defaultCenter().post(
                QuilloNetworkingReachabilityDidChangeNotification, nullptr,
                {{QuilloNetworkingReachabilityNotificationStatusItem, int(status)}});
        });
}

// MARK: requests

URLRequest QNHTTPClient::requestWithMethod(const QString& method, const QString& path, const QVariantMap& parameters) const
{
    QUILLO_PRECONDITION(!method.isEmpty(), "method");
    // A null path becomes empty, so the request targets the base URL itself.
    const QString relative = path.isNull() ? QString(QLatin1String("")) : path;
    URLRequest request(m_baseURL.resolved(QUrl(relative)));
    request.setHTTPMethod(method);
    request.setAllHTTPHeaderFields(m_defaultHeaders);
    if (parameters.isEmpty())
        return request;

    // For GET, HEAD and DELETE the parameters go in the query, joined with "&" when the path
    // already has a '?'. For example, "items?page=2" with {q: "x"} gives "…/items?page=2&q=x".
    if (method == QLatin1String("GET") || method == QLatin1String("HEAD") || method == QLatin1String("DELETE")) {
        const QString query = QNURLEncodedQueryString(parameters, m_stringEncoding);
        const QString separator = relative.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
        // Built from the fully encoded URL string, so the query is appended exactly as encoded.
        request.setURL(QUrl(request.url().toString(QUrl::FullyEncoded) + separator + query, QUrl::StrictMode));
        return request;
    }
    // Every other method carries its parameters in the body, labelled with the charset name of the
    // client's encoding.
    const QString charset = ianaCharsetName(m_stringEncoding);
    switch (m_parameterEncoding) {
    case QNFormURLParameterEncoding: {
        request.setValueForHTTPHeaderField(QStringLiteral("application/x-www-form-urlencoded; charset=%1").arg(charset),
                                           QStringLiteral("Content-Type"));
        const QString query = QNURLEncodedQueryString(parameters, m_stringEncoding);
        // Falls back to UTF-8 when the client's encoding cannot hold the query.
        request.setHTTPBody(encodeString(query, m_stringEncoding).value_or(query.toUtf8()));
        break;
    }
    case QNJSONParameterEncoding: {
        request.setValueForHTTPHeaderField(QStringLiteral("application/json; charset=%1").arg(charset),
                                           QStringLiteral("Content-Type"));
        const QJsonDocument document = QJsonDocument::fromVariant(parameters);
        // If the parameters cannot be written, the request keeps its Content-Type but has no body;
        // the property-list branch behaves the same way.
        if (document.isNull())
            qWarning("QNHTTPClient requestWithMethod: the parameters cannot be written as JSON");
        else
            request.setHTTPBody(document.toJson(QJsonDocument::Compact));
        break;
    }
    case QNPropertyListParameterEncoding: {
        request.setValueForHTTPHeaderField(QStringLiteral("application/x-plist; charset=%1").arg(charset),
                                           QStringLiteral("Content-Type"));
        platform::Error error;
        if (auto data = xmlPropertyListData(parameters, &error))
            request.setHTTPBody(*data);
        else
            qWarning("QNHTTPClient requestWithMethod: %s", qPrintable(error.localizedDescription()));
        break;
    }
    default:
        break;
    }
    return request;
}

URLRequest QNHTTPClient::multipartFormRequestWithMethod(const QString& method, const QString& path,
                                                        const QVariantMap& parameters,
                                                        const std::function<void(QNMultipartFormData&)>& block) const
{
    QUILLO_PRECONDITION(!method.isEmpty(), "method");
    QUILLO_PRECONDITION(method != QLatin1String("GET") && method != QLatin1String("HEAD"),
                        "method != GET && method != HEAD");
    // Called without parameters, so the starting request has only the URL, the method and the
    // default headers; all parameters become parts instead.
    QNStreamingMultipartFormData formData(requestWithMethod(method, path), m_stringEncoding);
    for (const QNQueryStringPair& pair : QNQueryStringPairsForDictionary(parameters)) {
        const QVariant value = pair.value();
        QByteArray data;
        // Byte values go in unchanged, null parameters become empty parts, and anything else
        // becomes text in the client's encoding.
        if (value.typeId() == QMetaType::QByteArray)
            data = value.toByteArray();
        else if (!isNullParameter(value))
            data = encodeString(parameterText(value), m_stringEncoding).value_or(parameterText(value).toUtf8());
        formData.appendPartWithFormData(data, parameterText(pair.field()));
    }
    if (block)
        block(formData);
    // The block can add further parts before the multipart body is finalized into the request.
    return formData.requestByFinalizingMultipartFormData();
}

// MARK: operations

std::shared_ptr<QNHTTPRequestOperation> QNHTTPClient::HTTPRequestOperationWithRequest(const URLRequest& request,
                                                                                     SuccessBlock success,
                                                                                     FailureBlock failure) const
{
    std::shared_ptr<QNHTTPRequestOperation> operation;
    // Classes are tried newest first. The first class that accepts the request and makes an HTTP
    // operation wins; if none does, a plain operation is made.
    for (const QString& name : m_classNames) {
        const QNOperationClass* cls = QNOperationClass::named(name);
        if (cls && cls->canProcessRequest(request)) {
            operation = std::dynamic_pointer_cast<QNHTTPRequestOperation>(cls->makeOperation(request));
            if (operation)
                break;
        }
    }
    if (!operation)
        operation = std::make_shared<QNHTTPRequestOperation>(request);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    // Each operation takes the client's defaults at the moment it is made; later changes to the
    // client do not reach it.
    operation->setCredential(m_defaultCredential);
    operation->setSSLPinningMode(m_defaultPinningMode);
    operation->setAllowsInvalidSSLCertificate(m_allowsInvalidSSLCertificate);
    return operation;
}

void QNHTTPClient::enqueueHTTPRequestOperation(const std::shared_ptr<QNHTTPRequestOperation>& operation)
{
    m_operationQueue->addOperation(operation);
}

void QNHTTPClient::cancelAllHTTPOperationsWithMethod(const QString& method, const QString& path)
{
    // The path is resolved through requestWithMethod so that it compares with the resolved paths
    // of queued requests; an empty method uses GET only for this resolution.
    const QString pathToMatch =
        requestWithMethod(method.isEmpty() ? QStringLiteral("GET") : method, path).url().path();
    for (const auto& op : m_operationQueue->operations()) {
        auto http = std::dynamic_pointer_cast<QNHTTPRequestOperation>(op);
        if (!http)
            continue;
        const URLRequest r = http->request();
        // A null method matches operations of any method.
        if ((method.isNull() || r.httpMethod() == method) && r.url().path() == pathToMatch)
            http->cancel();
    }
}

void QNHTTPClient::enqueueBatchOfHTTPRequestOperationsWithRequests(const QList<URLRequest>& requests,
                                                                   BatchProgressBlock progress,
                                                                   BatchCompletionBlock completion)
{
    QList<std::shared_ptr<QNHTTPRequestOperation>> operations;
    for (const URLRequest& request : requests)
        operations.append(HTTPRequestOperationWithRequest(request, nullptr, nullptr));
    enqueueBatchOfHTTPRequestOperations(operations, std::move(progress), std::move(completion));
}

void QNHTTPClient::enqueueBatchOfHTTPRequestOperations(const QList<std::shared_ptr<QNHTTPRequestOperation>>& operations,
                                                       BatchProgressBlock progress, BatchCompletionBlock completion)
{
    auto group = std::make_shared<platform::Dispatch::Group>();
    // Runs only after every operation has finished, because of its dependencies. It then waits on
    // the group, so completion follows every wrapped completion block, including ones sent to
    // other queues.
    auto batchedOperation = std::make_shared<platform::BlockOperation>([group, operations, completion] {
        group->notify([operations, completion] {
            if (completion)
                completion(operations);
        });
    });
    const qint64 total = operations.size();
    for (const auto& operation : operations) {
        const platform::Operation::Block original = operation->completionBlock();
        // One enter per operation, matched by the leave at the end of its wrapper.
        group->enter();
        std::weak_ptr<QNHTTPRequestOperation> weak = operation;
        operation->setCompletionBlock([weak, original, group, progress, operations, total] {
            auto op = weak.lock();
            // The operation's success callback queue, read when it completes; without one, the
            // work runs on the main thread.
            QNHTTPRequestOperation::CallbackQueue queue = op ? op->successCallbackQueue() : nullptr;
            auto work = [original, group, progress, operations, total] {
                if (original)
                    original();
                // Counts the operations finished at that moment: with 3 of 5 done, progress gets
                // (3, 5).
                qint64 finished = 0;
                for (const auto& o : operations) {
                    if (o->isFinished())
                        ++finished;
                }
                if (progress)
                    progress(finished, total);
                group->leave();
            };
            if (queue)
                queue(work);
            else
                platform::Dispatch::mainAsync(work);
        });
        batchedOperation->addDependency(operation);
    }
    QList<std::shared_ptr<platform::Operation>> all;
    for (const auto& operation : operations)
        all.append(operation);
    // The operations are added without waiting, and the batch operation goes in last.
    m_operationQueue->addOperations(all, false);
    m_operationQueue->addOperation(batchedOperation);
}

void QNHTTPClient::getPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    enqueueHTTPRequestOperation(HTTPRequestOperationWithRequest(requestWithMethod(QStringLiteral("GET"), path, parameters),
                                                                std::move(success), std::move(failure)));
}

void QNHTTPClient::postPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    enqueueHTTPRequestOperation(HTTPRequestOperationWithRequest(requestWithMethod(QStringLiteral("POST"), path, parameters),
                                                                std::move(success), std::move(failure)));
}

void QNHTTPClient::putPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    enqueueHTTPRequestOperation(HTTPRequestOperationWithRequest(requestWithMethod(QStringLiteral("PUT"), path, parameters),
                                                                std::move(success), std::move(failure)));
}

void QNHTTPClient::deletePath(const QString& path, const QVariantMap& parameters, SuccessBlock success,
                              FailureBlock failure)
{
    enqueueHTTPRequestOperation(HTTPRequestOperationWithRequest(
        requestWithMethod(QStringLiteral("DELETE"), path, parameters), std::move(success), std::move(failure)));
}

void QNHTTPClient::patchPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    enqueueHTTPRequestOperation(HTTPRequestOperationWithRequest(
        requestWithMethod(QStringLiteral("PATCH"), path, parameters), std::move(success), std::move(failure)));
}

// MARK: archiving, copying, description

platform::ArchivedObject QNHTTPClient::encodeWithCoder() const
{
    // The base URL is archived without its user info, so archives hold no user name or password.
    // The reachability block, the credential and the SSL settings are not archived.
    return {QStringLiteral("QNHTTPClient"),
            {{QStringLiteral("baseURL"), m_baseURL.adjusted(QUrl::RemoveUserInfo)},
             {QStringLiteral("stringEncoding"), qint64(m_stringEncoding)},
             {QStringLiteral("parameterEncoding"), qint64(m_parameterEncoding)},
             {QStringLiteral("registeredHTTPOperationClassNames"), m_classNames},
             {QStringLiteral("defaultHeaders"), archiveHeaderFields(m_defaultHeaders)}}};
}

std::unique_ptr<QNHTTPClient> QNHTTPClient::decodeWithCoder(const platform::ArchivedObject& archive)
{
    const QUrl url = archive.values.value(QStringLiteral("baseURL")).toUrl();
    // An archive without a base URL gives no client.
    if (url.isEmpty())
        return nullptr;
    auto client = std::make_unique<QNHTTPClient>(url);
    // Numbers outside what the client knows keep its defaults.
    if (const auto encoding = platform::storedInteger(archive.values.value(QStringLiteral("stringEncoding")), 1))
        client->m_stringEncoding = StringEncoding(*encoding);
    if (const auto encoding = platform::storedInteger(archive.values.value(QStringLiteral("parameterEncoding")),
                                                      QNFormURLParameterEncoding, QNPropertyListParameterEncoding))
        client->m_parameterEncoding = QNHTTPClientParameterEncoding(*encoding);
    // The class names are restored as stored, without checking them against the registered
    // classes.
    client->m_classNames = archive.values.value(QStringLiteral("registeredHTTPOperationClassNames")).toStringList();
    client->m_defaultHeaders = unarchiveHeaderFields(archive.values.value(QStringLiteral("defaultHeaders")).toList());
    return client;
}

void QNHTTPClient::copySettingsTo(QNHTTPClient& other) const
{
    // The other client keeps its own base URL, queue and reachability watch. The credential and
    // SSL settings are not copied.
    other.m_stringEncoding = m_stringEncoding;
    other.m_parameterEncoding = m_parameterEncoding;
    other.m_classNames = m_classNames;
    other.m_defaultHeaders = m_defaultHeaders;
    other.m_reachabilityBlock = m_reachabilityBlock;
}

std::unique_ptr<QNHTTPClient> QNHTTPClient::copy() const
{
    // Made from the same base URL, so the copy starts its own reachability monitoring and its own
    // queue.
    auto client = std::make_unique<QNHTTPClient>(m_baseURL);
    copySettingsTo(*client);
    return client;
}

QString QNHTTPClient::description() const
{
    // Shows the base URL without user info and the headers in redacted form.
    return QStringLiteral("<QNHTTPClient: 0x%1, baseURL: %2, defaultHeaders: %3, registeredOperationClasses: (%4), "
                          "operationQueue: <OperationQueue %5 operations>>")
        .arg(quintptr(this), 0, 16)
        .arg(m_baseURL.toString(QUrl::RemoveUserInfo), m_defaultHeaders.redactedDescription(),
             m_classNames.join(QStringLiteral(", ")))
        .arg(m_operationQueue->operationCount());
}
