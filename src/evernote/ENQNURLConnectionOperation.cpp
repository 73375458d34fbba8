#include "evernote/ENQNURLConnectionOperation.h"

#include "evernote/ENNetworkThread.h"
#include "net/Connection.h"
#include "net/HTTPHeaderFields.h"
#include "net/NetworkingErrors.h"
#include "net/RedirectRule.h"
#include "net/ServerTrust.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QVariantList>

namespace {

using namespace platform;   // the URL-loading error codes

// Set on a reply whose server's certificate did not verify.
const char certificateErrorsProperty[] = "quilloCertificateErrors";

platform::Error urlError(qint64 code, const QUrl& url, const QString& description)
{
    QVariantMap info;
    if (url.isValid()) {
        info.insert(platform::URLErrorFailingURLErrorKey, url);
        info.insert(platform::URLErrorFailingURLStringErrorKey, url.toString());
    }
    if (!description.isEmpty())
        info.insert(platform::LocalizedDescriptionKey, description);
    return platform::Error(platform::URLErrorDomain, code, info);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

ENURLResponse responseFromReply(QNetworkReply* reply)
{
    ENURLResponse response;
    response.url = reply->url();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString scheme = reply->url().scheme().toLower();
    response.isHTTP = status.isValid() || scheme == QLatin1String("http") || scheme == QLatin1String("https");
    response.statusCode = status.toInt();
    response.headers = reply->rawHeaderPairs();
    const QByteArray contentType = reply->rawHeader("Content-Type");
    const QList<QByteArray> parts = contentType.split(';');
    if (!contentType.isEmpty())
        response.mimeType = QString::fromLatin1(parts.first().trimmed()).toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray name = part.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            response.textEncodingName = QString::fromLatin1(name);
        }
    }
    bool ok = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    response.expectedContentLength = ok ? length : -1;
    return response;
}

QVariant archiveHeaders(const ENHTTPHeaderList& headers)
{
    QVariantList list;
    for (const auto& [name, value] : headers)
        list << QVariant(QVariantList{name, value});
    return list;
}

ENHTTPHeaderList unarchiveHeaders(const QVariant& v)
{
    ENHTTPHeaderList headers;
    for (const QVariant& pair : v.toList()) {
        const QVariantList kv = pair.toList();
        if (kv.size() == 2)
            headers.append({kv[0].toByteArray(), kv[1].toByteArray()});
    }
    return headers;
}

// Archives keep no secrets: the password of the address and the Authorization header stay out.
platform::ArchivedObject archiveRequest(const ENURLRequest& r)
{
    ENHTTPHeaderList headers = r.headers;
    headers.removeIf([](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    return {QStringLiteral("ENURLRequest"),
            {{"url", r.url.toString(QUrl::RemovePassword)},
             {"httpMethod", r.httpMethod},
             {"headers", archiveHeaders(headers)},
             {"httpBody", r.httpBody},
             {"timeoutInterval", r.timeoutInterval},
             {"reloadIgnoringLocalCacheData", r.reloadIgnoringLocalCacheData}}};
}

ENURLRequest unarchiveRequest(const platform::ArchivedObject& a)
{
    ENURLRequest r(QUrl(a.values.value("url").toString()));
    r.httpMethod = a.values.value("httpMethod", QByteArray("GET")).toByteArray();
    r.headers = unarchiveHeaders(a.values.value("headers"));
    r.httpBody = a.values.value("httpBody").toByteArray();
    r.timeoutInterval = a.values.value("timeoutInterval", ENURLRequest::DefaultTimeoutInterval).toDouble();
    r.reloadIgnoringLocalCacheData = a.values.value("reloadIgnoringLocalCacheData").toBool();
    return r;
}

platform::ArchivedObject archiveResponse(const ENURLResponse& r)
{
    return {QStringLiteral("ENURLResponse"),
            {{"url", r.url.toString()},
             {"isHTTP", r.isHTTP},
             {"statusCode", r.statusCode},
             {"headers", archiveHeaders(r.headers)},
             {"mimeType", r.mimeType},
             {"textEncodingName", r.textEncodingName},
             {"expectedContentLength", qlonglong(r.expectedContentLength)}}};
}

ENURLResponse unarchiveResponse(const platform::ArchivedObject& a)
{
    ENURLResponse r;
    r.url = QUrl(a.values.value("url").toString());
    r.isHTTP = a.values.value("isHTTP").toBool();
    r.statusCode = a.values.value("statusCode").toInt();
    r.headers = unarchiveHeaders(a.values.value("headers"));
    r.mimeType = a.values.value("mimeType").toString();
    r.textEncodingName = a.values.value("textEncodingName").toString();
    r.expectedContentLength = a.values.value("expectedContentLength", -1).toLongLong();
    return r;
}

platform::ArchivedObject archiveError(const platform::Error& e)
{
    return {QStringLiteral("ENError"),
            {{"domain", e.domain}, {"code", qlonglong(e.code)}, {"description", e.localizedDescription()}}};
}

platform::Error unarchiveError(const platform::ArchivedObject& a)
{
    return platform::Error::withDescription(a.values.value("domain").toString(), a.values.value("code").toLongLong(),
                                            a.values.value("description").toString());
}

} // namespace

void ENURLAuthenticationChallenge::useCredential(const QString& user, const QString& password)
{
    m_disposition = Disposition::UseCredential;
    m_user = user;
    m_password = password;
}

std::shared_ptr<ENQNURLConnectionOperation> ENQNURLConnectionOperation::operationWithRequest(const ENURLRequest& request)
{
    return std::make_shared<ENQNURLConnectionOperation>(request, Private{});
}

ENQNURLConnectionOperation::ENQNURLConnectionOperation(const ENURLRequest& request, Private)
    : m_request(request), m_outputStream(std::make_shared<QBuffer>())
{
    setState(State::Ready);
}

ENQNURLConnectionOperation::~ENQNURLConnectionOperation()
{
    if (m_outputStream && m_outputStream->isOpen())
        m_outputStream->close();
}

QThread* ENQNURLConnectionOperation::networkRequestThread()
{
    return ENNetworkThread::networkRequestThread();
}

QString ENQNURLConnectionOperation::keyForState(State state)
{
    switch (state) {
    case State::Ready: return QStringLiteral("isReady");
    case State::Executing: return QStringLiteral("isExecuting");
    case State::Finished: return QStringLiteral("isFinished");
    case State::Paused: return QStringLiteral("isPaused");
    }
    return QStringLiteral("state");
}

bool ENQNURLConnectionOperation::setState(State state)
{
    QMutexLocker lock(&m_lock);
    bool allowed = true;
    switch (m_state) {
    case State::Ready:
        allowed = state == State::Executing || state == State::Paused || (state == State::Finished && m_cancelled);
        break;
    case State::Executing:
        allowed = state == State::Paused || state == State::Finished;
        break;
    case State::Finished:
        allowed = false;
        break;
    case State::Paused:
        allowed = state == State::Ready;
        break;
    }
    if (!allowed)
        return false;
    m_state = state;
    // A credential answers one operation only: the access manager must not offer it to the next.
    if (state == State::Finished && m_answeredChallenge && m_manager)
        m_manager->clearAccessCache();
    // Observers run at once, on this thread, while the lock is held.
    if (state == State::Executing)
        platform::NotificationCenter::defaultCenter().post(DidStartNotification, this);
    if (state == State::Finished) {
        platform::NotificationCenter::defaultCenter().post(DidFinishNotification, this);
        QMutexLocker finished(&m_finishMutex);
        m_finishedFlag = true;
        m_finishedCondition.wakeAll();
    }
    return true;
}

ENQNURLConnectionOperation::State ENQNURLConnectionOperation::state() const
{
    QMutexLocker lock(&m_lock);
    return m_state;
}

bool ENQNURLConnectionOperation::isReady() const { return state() == State::Ready; }
bool ENQNURLConnectionOperation::isExecuting() const { return state() == State::Executing; }
bool ENQNURLConnectionOperation::isFinished() const { return state() == State::Finished; }
bool ENQNURLConnectionOperation::isPaused() const { return state() == State::Paused; }

bool ENQNURLConnectionOperation::isCancelled() const
{
    QMutexLocker lock(&m_lock);
    return m_cancelled;
}

void ENQNURLConnectionOperation::start()
{
    QMutexLocker lock(&m_lock);
    if (m_state != State::Ready)
        return;
    setState(State::Executing);
    auto self = shared_from_this();
    ENNetworkThread::perform([self](QNetworkAccessManager& manager) { self->operationDidStart(manager); });
}

void ENQNURLConnectionOperation::operationDidStart(QNetworkAccessManager& manager)
{
    QMutexLocker lock(&m_lock);
    if (m_state != State::Executing)
        return;   // paused before the network thread got to it
    if (m_cancelled) {
        finish();
        return;
    }
    ENURLRequest request = m_request;
    // A resumed transfer asks only for the bytes it does not have yet.
    if (m_totalBytesRead > 0 && request.valueForHTTPHeaderField("Range").isNull())
        request.setValueForHTTPHeaderField("bytes=" + QByteArray::number(m_totalBytesRead) + "-", "Range");
    m_manager = &manager;
    m_redirects = 0;
    m_authenticationFailures = 0;
    m_connectionCancelled = false;
    sendRequest(manager, request);
}

void ENQNURLConnectionOperation::sendRequest(QNetworkAccessManager& manager, const ENURLRequest& request)
{
    QUrl url = request.url;
    // Credentials in the address are offered only when the server asks for them (see the challenge).
    url.setUserInfo(QString());
    QNetworkRequest networkRequest(url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                request.reloadIgnoringLocalCacheData ? QNetworkRequest::AlwaysNetwork
                                                                     : QNetworkRequest::PreferNetwork);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The same trust as every other request of the application.
    if (url.scheme() == QLatin1String("https"))
        networkRequest.setSslConfiguration(net::requestSSLConfiguration());
    if (request.timeoutInterval > 0)
        networkRequest.setTransferTimeout(int(request.timeoutInterval * 1000));
    m_lastBytesSent = 0;

    QNetworkReply* reply = nullptr;
    if (request.httpBodyStream)
        reply = manager.sendCustomRequest(networkRequest, request.httpMethod, request.httpBodyStream.get());
    else if (request.httpMethod == "GET" && request.httpBody.isEmpty())
        reply = manager.get(networkRequest);
    else if (request.httpMethod == "HEAD")
        reply = manager.head(networkRequest);
    else
        reply = manager.sendCustomRequest(networkRequest, request.httpMethod, request.httpBody);
    m_reply = reply;

    auto self = shared_from_this();
    QObject* context = ENNetworkThread::context();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [self, reply]() {
        if (reply->property("quillo.responded").toBool())
            return;
        reply->setProperty("quillo.responded", true);
        self->didReceiveResponse(reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, context, [self, reply]() { self->didReceiveData(reply); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, context, [self, reply](qint64 sent, qint64 total) {
        if (reply != self->m_reply)
            return;
        const qint64 chunk = sent - self->m_lastBytesSent;
        self->m_lastBytesSent = sent;
        ProgressBlock block;
        {
            QMutexLocker lock(&self->m_lock);
            block = self->m_uploadProgress;
        }
        if (block && chunk > 0)
            platform::Dispatch::mainAsync([block, chunk, sent, total]() { block(chunk, sent, total); });
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, context,
                     [self, reply](const QList<QSslError>& errors) { self->handleSslErrors(reply, errors); });
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, reply,
                     [self, reply](QNetworkReply* asking, QAuthenticator* authenticator) {
                         if (asking == reply)
                             self->handleAuthentication(reply, authenticator);
                     });
    QObject::connect(reply, &QNetworkReply::finished, context, [self, reply]() {
        if (reply != self->m_reply)
            return;
        if (!reply->property("quillo.responded").toBool()) {
            reply->setProperty("quillo.responded", true);
            self->didReceiveResponse(reply);
            if (reply != self->m_reply)
                return;   // the response was a redirect that is being followed
        }
        self->didReceiveData(reply);
        self->m_reply = nullptr;
        reply->disconnect();
        reply->deleteLater();
        const QNetworkReply::NetworkError error = reply->error();
        const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        // Status codes of 400 and up are answers, not failures: the caller judges them.
        if (error == QNetworkReply::NoError || (hasStatus && error >= 200)) {
            self->didFinishLoading();
            return;
        }
        // One table of transport failures serves every connection.
        const qint64 code = net::urlErrorCodeForFailedReply(error, reply->url().isLocalFile(),
                                                            reply->property(certificateErrorsProperty).toBool());
        self->didFailWithError(urlError(code, reply->url(), reply->errorString()));
    });
}

void ENQNURLConnectionOperation::didReceiveResponse(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    const ENURLResponse response = responseFromReply(reply);
    if (response.isHTTP && isRedirect(response.statusCode) && !response.valueForHTTPHeaderField("Location").isEmpty()) {
        if (followRedirect(reply, response, *reply->manager()))
            return;
    }
    QMutexLocker lock(&m_lock);
    m_response = response;
    m_hasResponseString = false;
    const bool partial = response.statusCode == 206;
    if (m_totalBytesRead > 0 && !partial) {
        // The server sent the whole body again: start the collected body over.
        if (auto* buffer = dynamic_cast<QBuffer*>(m_outputStream.get())) {
            buffer->close();
            buffer->buffer().clear();
        }
        m_totalBytesRead = 0;
    }
    if (m_outputStream && !m_outputStream->isOpen())
        m_outputStream->open(QIODevice::WriteOnly | QIODevice::Append);
}

bool ENQNURLConnectionOperation::followRedirect(QNetworkReply* reply, const ENURLResponse& response,
                                                QNetworkAccessManager& manager)
{
    ENURLRequest proposed = m_request;
    proposed.url = reply->url().resolved(QUrl::fromEncoded(response.valueForHTTPHeaderField("Location")));
    const bool becomesGet = response.statusCode == 303 ||
                            ((response.statusCode == 301 || response.statusCode == 302) && proposed.httpMethod == "POST");
    if (becomesGet) {
        proposed.httpMethod = "GET";
        proposed.httpBody.clear();
        proposed.httpBodyStream.reset();
        proposed.setValueForHTTPHeaderField(QByteArray(), "Content-Type");
        proposed.setValueForHTTPHeaderField(QByteArray(), "Content-Length");
    }
    const net::RedirectPlan plan =
        net::planRedirect(reply->url(), proposed.url, !proposed.httpBody.isEmpty() || proposed.httpBodyStream != nullptr);
    if (!plan.follow)
        return false;   // the body is not sent to another server: the redirect response is the answer
    if (plan.dropCredentials) {
        ENHTTPHeaderList kept;
        for (const auto& header : std::as_const(proposed.headers))
            if (!net::HTTPHeaderFields::carriesCredentials(QString::fromLatin1(header.first)))
                kept.append(header);
        proposed.headers = kept;
    }
    RedirectResponseBlock block;
    {
        QMutexLocker lock(&m_lock);
        block = m_redirectResponse;
    }
    std::optional<ENURLRequest> next = proposed;
    if (block)
        next = block(proposed, response);
    if (!next)
        return false;   // the redirect response is the answer
    abortReply();
    if (++m_redirects > MaximumRedirects) {
        didFailWithError(urlError(URLErrorHTTPTooManyRedirects, response.url, QStringLiteral("too many HTTP redirects")));
        return true;
    }
    sendRequest(manager, *next);
    return true;
}

void ENQNURLConnectionOperation::didReceiveData(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    ProgressBlock block;
    qint64 total = 0;
    qint64 expected = -1;
    {
        QMutexLocker lock(&m_lock);
        m_totalBytesRead += chunk.size();
        total = m_totalBytesRead;
        expected = m_response ? m_response->expectedContentLength : -1;
        block = m_downloadProgress;
        if (m_outputStream) {
            if (!m_outputStream->isOpen())
                m_outputStream->open(QIODevice::WriteOnly | QIODevice::Append);
            if (m_outputStream->write(chunk) != chunk.size()) {
                const QString message = m_outputStream->errorString();
                abortReply();
                didFailWithError(platform::Error::withDescription(platform::CocoaErrorDomain, 512, message));
                return;
            }
        }
    }
    if (block) {
        const qint64 length = chunk.size();
        platform::Dispatch::mainAsync([block, length, total, expected]() { block(length, total, expected); });
    }
}

void ENQNURLConnectionOperation::didFinishLoading()
{
    QMutexLocker lock(&m_lock);
    if (auto* buffer = dynamic_cast<QBuffer*>(m_outputStream.get()))
        m_responseData = buffer->data();
    else
        m_responseData.reset();
    if (m_outputStream)
        m_outputStream->close();
    finish();
}

void ENQNURLConnectionOperation::didFailWithError(const platform::Error& error)
{
    QMutexLocker lock(&m_lock);
    m_error = error;
    if (m_outputStream)
        m_outputStream->close();
    finish();
}

void ENQNURLConnectionOperation::finish()
{
    std::function<void()> completion;
    {
        QMutexLocker lock(&m_lock);
        if (!setState(State::Finished))
            return;
        completion = std::move(m_completionBlock);
        m_completionBlock = nullptr;
    }
    if (completion)
        completion();
}

platform::Error ENQNURLConnectionOperation::cancellationError() const
{
    return urlError(URLErrorCancelled, m_request.url, QStringLiteral("cancelled"));
}

void ENQNURLConnectionOperation::abortReply()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    m_connectionCancelled = true;
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
}

void ENQNURLConnectionOperation::cancel()
{
    QMutexLocker lock(&m_lock);
    if (m_state == State::Finished || m_cancelled)
        return;
    m_cancelled = true;
    auto self = shared_from_this();
    ENNetworkThread::perform([self](QNetworkAccessManager&) { self->cancelConnection(); });
}

void ENQNURLConnectionOperation::cancelConnection()
{
    if (!m_reply)
        return;
    abortReply();
    didFailWithError(cancellationError());
}

void ENQNURLConnectionOperation::pause()
{
    QMutexLocker lock(&m_lock);
    if (m_state == State::Paused || m_state == State::Finished || m_cancelled)
        return;
    if (m_state == State::Executing) {
        auto self = shared_from_this();
        ENNetworkThread::perform([self](QNetworkAccessManager&) { self->abortReply(); });
        // Observers of the finish notice learn that the transfer stopped.
        platform::NotificationCenter::defaultCenter().post(DidFinishNotification, this);
    }
    setState(State::Paused);
}

void ENQNURLConnectionOperation::resume()
{
    QMutexLocker lock(&m_lock);
    if (m_state != State::Paused)
        return;
    setState(State::Ready);
    start();
}

void ENQNURLConnectionOperation::waitUntilFinished()
{
    QMutexLocker lock(&m_finishMutex);
    while (!m_finishedFlag)
        m_finishedCondition.wait(&m_finishMutex);
}

bool ENQNURLConnectionOperation::waitUntilFinished(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QMutexLocker lock(&m_finishMutex);
    while (!m_finishedFlag) {
        if (!m_finishedCondition.wait(&m_finishMutex, deadline))
            return m_finishedFlag;
    }
    return true;
}

void ENQNURLConnectionOperation::setCompletionBlock(std::function<void()> block)
{
    QMutexLocker lock(&m_lock);
    m_completionBlock = std::move(block);
}

ENURLRequest ENQNURLConnectionOperation::request() const
{
    QMutexLocker lock(&m_lock);
    return m_request;
}

std::optional<ENURLResponse> ENQNURLConnectionOperation::response() const
{
    QMutexLocker lock(&m_lock);
    return m_response;
}

platform::Error ENQNURLConnectionOperation::error() const
{
    QMutexLocker lock(&m_lock);
    return m_error;
}

std::optional<QByteArray> ENQNURLConnectionOperation::responseData() const
{
    QMutexLocker lock(&m_lock);
    return m_responseData;
}

QString ENQNURLConnectionOperation::responseString()
{
    QMutexLocker lock(&m_lock);
    if (!m_hasResponseString && m_response && m_responseData) {
        const QByteArray name = m_response->textEncodingName.toLatin1();
        QStringDecoder decoder(name.isEmpty() ? "UTF-8" : name.constData());
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Utf8);
        m_responseString = decoder.decode(*m_responseData);
        m_hasResponseString = true;
    }
    return m_responseString;
}

qint64 ENQNURLConnectionOperation::totalBytesRead() const
{
    QMutexLocker lock(&m_lock);
    return m_totalBytesRead;
}

std::shared_ptr<QIODevice> ENQNURLConnectionOperation::inputStream() const
{
    QMutexLocker lock(&m_lock);
    return m_request.httpBodyStream;
}

void ENQNURLConnectionOperation::setInputStream(std::shared_ptr<QIODevice> stream)
{
    QMutexLocker lock(&m_lock);
    m_request.httpBodyStream = std::move(stream);
}

std::shared_ptr<QIODevice> ENQNURLConnectionOperation::outputStream() const
{
    QMutexLocker lock(&m_lock);
    return m_outputStream;
}

void ENQNURLConnectionOperation::setOutputStream(std::shared_ptr<QIODevice> stream)
{
    QMutexLocker lock(&m_lock);
    if (stream == m_outputStream)
        return;
    if (m_outputStream && m_outputStream->isOpen())
        m_outputStream->close();
    m_outputStream = std::move(stream);
}

void ENQNURLConnectionOperation::setUploadProgressBlock(ProgressBlock block)
{
    QMutexLocker lock(&m_lock);
    m_uploadProgress = std::move(block);
}

void ENQNURLConnectionOperation::setDownloadProgressBlock(ProgressBlock block)
{
    QMutexLocker lock(&m_lock);
    m_downloadProgress = std::move(block);
}

void ENQNURLConnectionOperation::setAuthenticationAgainstProtectionSpaceBlock(AuthenticationAgainstProtectionSpaceBlock block)
{
    QMutexLocker lock(&m_lock);
    m_authenticationAgainstProtectionSpace = std::move(block);
}

void ENQNURLConnectionOperation::setAuthenticationChallengeBlock(AuthenticationChallengeBlock block)
{
    QMutexLocker lock(&m_lock);
    m_authenticationChallenge = std::move(block);
}

void ENQNURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block)
{
    QMutexLocker lock(&m_lock);
    m_redirectResponse = std::move(block);
}

bool ENQNURLConnectionOperation::canAuthenticateAgainstProtectionSpace(const ENURLProtectionSpace& space) const
{
    AuthenticationAgainstProtectionSpaceBlock block;
    {
        QMutexLocker lock(&m_lock);
        block = m_authenticationAgainstProtectionSpace;
    }
    if (block)
        return block(space);
    // Server trust is left to the platform's own verification.
    return space.authenticationMethod != ENURLProtectionSpace::ServerTrust &&
           space.authenticationMethod != ENURLProtectionSpace::ClientCertificate;
}

void ENQNURLConnectionOperation::handleAuthentication(QNetworkReply* reply, QAuthenticator* authenticator)
{
    if (reply != m_reply)
        return;
    // A password sent in the clear can be read on the way: the server's refusal stands.
    if (!net::mayAnswerCredentialChallenge(reply->url()))
        return;
    ENURLProtectionSpace space;
    space.host = reply->url().host();
    space.port = reply->url().port();
    space.realm = authenticator->realm();
    // The access manager does not say whether the server asked for Basic or Digest.
    space.authenticationMethod = ENURLProtectionSpace::Default;
    if (!canAuthenticateAgainstProtectionSpace(space))
        return;

    ENURLAuthenticationChallenge challenge;
    challenge.protectionSpace = space;
    challenge.previousFailureCount = m_authenticationFailures++;
    AuthenticationChallengeBlock block;
    QUrl url;
    {
        QMutexLocker lock(&m_lock);
        block = m_authenticationChallenge;
        url = m_request.url;
    }
    if (block) {
        block(challenge);
    } else if (challenge.previousFailureCount == 0 && !url.userName().isEmpty() && !url.password().isEmpty()) {
        challenge.useCredential(url.userName(), url.password());
    } else {
        // There is no shared credential store here: a challenge without a credential goes unanswered.
        challenge.continueWithoutCredential();
    }
    switch (challenge.disposition()) {
    case ENURLAuthenticationChallenge::Disposition::UseCredential:
        authenticator->setUser(challenge.user());
        authenticator->setPassword(challenge.password());
        m_answeredChallenge = true;
        break;
    case ENURLAuthenticationChallenge::Disposition::Cancel: {
        const QUrl failing = reply->url();
        abortReply();
        didFailWithError(urlError(URLErrorUserCancelledAuthentication, failing, QStringLiteral("authentication cancelled")));
        break;
    }
    case ENURLAuthenticationChallenge::Disposition::ContinueWithoutCredential:
        break;
    }
}

void ENQNURLConnectionOperation::handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    if (reply != m_reply)
        return;
    if (!errors.isEmpty())
        reply->setProperty(certificateErrorsProperty, true);
    ENURLProtectionSpace space;
    space.host = reply->url().host();
    space.port = reply->url().port(443);
    space.authenticationMethod = ENURLProtectionSpace::ServerTrust;
    if (!canAuthenticateAgainstProtectionSpace(space))
        return;   // the platform refuses the untrusted server and the connection fails
    ENURLAuthenticationChallenge challenge;
    challenge.protectionSpace = space;
    challenge.sslErrors = errors;
    AuthenticationChallengeBlock block;
    {
        QMutexLocker lock(&m_lock);
        block = m_authenticationChallenge;
    }
    // Only an explicit answer accepts a server that failed verification.
    if (block)
        block(challenge);
    if (challenge.disposition() == ENURLAuthenticationChallenge::Disposition::UseCredential)
        reply->ignoreSslErrors(errors);
}

QString ENQNURLConnectionOperation::description() const
{
    QMutexLocker lock(&m_lock);
    return QStringLiteral("<ENQNURLConnectionOperation: 0x%1, state: %2, cancelled: %3 request: %4, response: %5>")
        .arg(quintptr(this), 0, 16)
        .arg(keyForState(m_state), m_cancelled ? QStringLiteral("YES") : QStringLiteral("NO"), m_request.description(),
             m_response ? m_response->description() : QStringLiteral("(null)"));
}

platform::ArchivedObject ENQNURLConnectionOperation::encodeWithCoder()
{
    pause();
    QMutexLocker lock(&m_lock);
    platform::ArchivedObject archive{QStringLiteral("ENQNURLConnectionOperation"), {}};
    const State stored = (m_state == State::Executing || m_state == State::Paused) ? State::Ready : m_state;
    archive.values.insert("request", QVariant::fromValue(archiveRequest(m_request)));
    archive.values.insert("state", int(stored));
    archive.values.insert("isCancelled", m_cancelled);
    if (m_response)
        archive.values.insert("response", QVariant::fromValue(archiveResponse(*m_response)));
    if (m_error.isValid())
        archive.values.insert("error", QVariant::fromValue(archiveError(m_error)));
    if (m_responseData)
        archive.values.insert("responseData", *m_responseData);
    archive.values.insert("totalBytesRead", qlonglong(m_totalBytesRead));
    return archive;
}

std::shared_ptr<ENQNURLConnectionOperation> ENQNURLConnectionOperation::initWithCoder(const platform::ArchivedObject& archive)
{
    if (archive.className != QLatin1String("ENQNURLConnectionOperation"))
        return nullptr;
    const QVariant request = archive.values.value("request");
    if (request.metaType() != QMetaType::fromType<platform::ArchivedObject>())
        return nullptr;
    auto operation = operationWithRequest(unarchiveRequest(request.value<platform::ArchivedObject>()));
    QMutexLocker lock(&operation->m_lock);
    operation->setState(State(archive.values.value("state").toInt()));
    operation->m_cancelled = archive.values.value("isCancelled").toBool();
    const QVariant response = archive.values.value("response");
    if (response.metaType() == QMetaType::fromType<platform::ArchivedObject>())
        operation->m_response = unarchiveResponse(response.value<platform::ArchivedObject>());
    const QVariant error = archive.values.value("error");
    if (error.metaType() == QMetaType::fromType<platform::ArchivedObject>())
        operation->m_error = unarchiveError(error.value<platform::ArchivedObject>());
    if (archive.values.contains("responseData"))
        operation->m_responseData = archive.values.value("responseData").toByteArray();
    operation->m_totalBytesRead = archive.values.value("totalBytesRead").toLongLong();
    return operation;
}

QSet<QString> ENQNURLConnectionOperation::archiveClassNames()
{
    return {QStringLiteral("ENQNURLConnectionOperation"), QStringLiteral("ENURLRequest"),
            QStringLiteral("ENURLResponse"), QStringLiteral("ENError")};
}

std::shared_ptr<ENQNURLConnectionOperation> ENQNURLConnectionOperation::copy() const
{
    QMutexLocker lock(&m_lock);
    auto operation = operationWithRequest(m_request);
    operation->m_uploadProgress = m_uploadProgress;
    operation->m_downloadProgress = m_downloadProgress;
    operation->m_authenticationAgainstProtectionSpace = m_authenticationAgainstProtectionSpace;
    operation->m_authenticationChallenge = m_authenticationChallenge;
    operation->m_redirectResponse = m_redirectResponse;
    return operation;
}
