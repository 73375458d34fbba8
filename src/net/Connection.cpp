#include "net/Connection.h"

#include "net/ContentDecoder.h"
#include "net/NetworkRequestThread.h"
#include "net/NetworkingErrors.h"
#include "net/RedirectRule.h"
#include "net/ReplyLimits.h"
#include "net/ServerTrust.h"
#include "net/WireReply.h"

#include "platform/Localization.h"

#include <QAuthenticator>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace net {

using namespace platform;

namespace {
constexpr int maximumRedirects = 16;
constexpr qint64 readBufferSize = 16 * 1024;

int milliseconds(double seconds)
{
    return int(qBound(1.0, seconds * 1000.0, double(INT_MAX)));
}

QByteArray headerBytes(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return text.toUtf8();
    }
    return text.toLatin1();
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool mayAnswerCredentialChallenge(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {
// Whether the reply error is only Qt's word for the status of a complete response: Qt reports
// status codes of 4xx and 5xx as errors (content errors, "invalid operation" for 400, server
// errors), but for a URL connection they are ordinary responses. Below 400 the same errors mean
// that the body itself failed, and a failed transfer is a failure whatever the status.
bool isHTTPStatusError(QNetworkReply::NetworkError error, const QVariant& status)
{
    if (!status.isValid() || status.toInt() < 400)
        return false;
    const int e = int(error);
    return (e >= 200 && e <= 299) || error == QNetworkReply::ProtocolInvalidOperationError || (e >= 400 && e <= 499);
}

// Qt's errors about the content of a reply that arrived (the 2xx range of its codes).
bool isContentError(QNetworkReply::NetworkError error)
{
    return int(error) >= 200 && int(error) <= 299;
}
} // namespace

Connection::Connection(const URLRequest& request, std::shared_ptr<ConnectionDelegate> delegate, Options options)
    : m_request(request), m_firstURL(request.url()), m_delegate(std::move(delegate)), m_options(options),
      m_headTimer(new QTimer(this)),
      m_wholeRequestTimer(new QTimer(this))
{
    m_headTimer->setSingleShot(true);
    m_wholeRequestTimer->setSingleShot(true);
    connect(m_headTimer, &QTimer::timeout, this, [this] {
        failForTime(QStringLiteral("The server sent no reply within %1 seconds.").arg(m_request.timeoutInterval()));
    });
    connect(m_wholeRequestTimer, &QTimer::timeout, this, [this] {
        failForTime(QStringLiteral("The request did not end within %1 seconds.")
                        .arg(double(m_wholeRequestTimer->interval()) / 1000.0));
    });
}

Connection::~Connection()
{
    detachReply();
}

Connection* Connection::forReply(QNetworkReply* reply)
{
    return reply ? dynamic_cast<Connection*>(reply->property(replyAuthenticatorProperty).value<QObject*>()) : nullptr;
}

void Connection::start()
{
    const double whole = m_options.wholeRequestTimeout > 0
                             ? m_options.wholeRequestTimeout
                             : wholeRequestTimeout(m_request);
    if (whole > 0)
        m_wholeRequestTimer->start(milliseconds(whole));
    send();
}

void Connection::failForTime(const QString& reason)
{
    fail(urlError(URLErrorTimedOut, m_request.url(), reason));
}

void Connection::cancel()
{
    m_cancelled = true;
    end();
    m_delegate.reset();
}

void Connection::detachReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->setProperty(replyAuthenticatorProperty, QVariant());
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void Connection::send()
{
    NetworkRequestThread* thread = NetworkRequestThread::current();
    QNetworkAccessManager* manager = thread ? thread->manager() : nullptr;
    const QUrl url = m_request.url();
    if (!url.isValid() || url.isRelative() || !manager) {
        // Reported later, like every other failure, so that the start is told before the end.
        const Error error = urlError(url.isEmpty() || !url.isValid() ? URLErrorBadURL : URLErrorUnsupportedURL, url);
        QMetaObject::invokeMethod(this, [this, error] { fail(error); }, Qt::QueuedConnection);
        return;
    }
    // Qt would answer a challenge with the user and password of the address by itself, over any
    // scheme; they go through the operation's answer instead, where the credential rule applies.
    QNetworkRequest request(url.adjusted(QUrl::RemoveUserInfo));
    for (const auto& field : m_request.allHTTPHeaderFields().fields())
        request.setRawHeader(headerBytes(field.first), headerBytes(field.second));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (m_request.timeoutInterval() > 0) {
        request.setTransferTimeout(milliseconds(m_request.timeoutInterval()));
        m_headTimer->start(milliseconds(m_request.timeoutInterval()));
    }
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        request.setSslConfiguration(requestSSLConfiguration());
        // Qt shares connections between requests to one host; naming the host explicitly keeps
        // strictly checked requests off connections whose certificate problems were waved through.
        if (!m_options.mayAcceptUntrustedServer)
            request.setPeerVerifyName(url.host());
    }
    // Bodies are inflated here, never by Qt: a body that does not inflate then fails instead of
    // arriving empty, and the inflated size counts against the connection's limit as it grows.
    // A hand-set Accept-Encoding is sent as it is; otherwise the codings this class inflates.
    if (!m_request.allHTTPHeaderFields().contains(QStringLiteral("Accept-Encoding")))
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
    m_decoder.reset();
    m_refusedCodings.clear();
    m_responseDelivered = false;
    m_trustDecided = false;
    m_sslErrors.clear();
    m_lastBytesSent = 0;

    const QByteArray method = headerBytes(m_request.httpMethod().isEmpty() ? QStringLiteral("GET") : m_request.httpMethod());
    QNetworkReply* reply = nullptr;
    if (WireReply::handles(url)) {
        // HTTP goes through a reply of our own, which checks the framing of what comes back (see
        // WireReply); the access manager serves the other schemes.
        auto stream = m_request.httpBodyStream();
        if (stream && !stream->isOpen())
            stream->open(QIODevice::ReadOnly);
        reply = new WireReply(request, method, m_request.httpBody(), stream.get(), manager->cookieJar());
    } else if (auto stream = m_request.httpBodyStream()) {
        if (!stream->isOpen())
            stream->open(QIODevice::ReadOnly);
        if (m_request.allHTTPHeaderFields().contains(QStringLiteral("Content-Length")))
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = manager->sendCustomRequest(request, method, stream.get());
    } else if (!m_request.httpBody().isEmpty() || (method != "GET" && method != "HEAD")) {
        reply = manager->sendCustomRequest(request, method, m_request.httpBody());
    } else if (method == "HEAD") {
        reply = manager->head(request);
    } else {
        reply = manager->get(request);
    }
    m_reply = reply;
    // No more of the body is held before the connection takes it, so that bytes are counted
    // against the limits as they arrive, not after they were gathered.
    reply->setReadBufferSize(readBufferSize);
    reply->setProperty(replyAuthenticatorProperty, QVariant::fromValue<QObject*>(this));
    connect(reply, &QNetworkReply::metaDataChanged, this, &Connection::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &Connection::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &Connection::onFinished);
    connect(reply, &QNetworkReply::sslErrors, this, &Connection::onSslErrors);
    connect(reply, &QNetworkReply::encrypted, this, &Connection::onEncrypted);
    // A reply opens a connection of its own again to answer a challenge: that server is judged
    // anew, on its own certificates, before the request goes out on it.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
        m_trustDecided = false;
        m_sslErrors.clear();
    });
    connect(reply, &QNetworkReply::uploadProgress, this, &Connection::onUploadProgress);
}

URLResponse Connection::responseFromReply() const
{
    const QUrl url = m_reply->url();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        HTTPHeaderFields headers;
        for (const auto& pair : m_reply->rawHeaderPairs())
            headers.addValue(QString::fromLatin1(pair.first), QString::fromLatin1(pair.second));
        return URLResponse::http(url, status.toInt(), headers);
    }
    QString mime = m_reply->header(QNetworkRequest::ContentTypeHeader).toString().section(QLatin1Char(';'), 0, 0).trimmed();
    if (mime.isEmpty())
        mime = QMimeDatabase().mimeTypeForFile(url.path(), QMimeDatabase::MatchExtension).name();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    return URLResponse::other(url, mime, length.isValid() ? length.toLongLong() : -1);
}

bool Connection::decideServerTrust(const QList<QSslError>& errors)
{
    m_trustDecided = true;
    AuthenticationChallenge challenge;
    challenge.kind = AuthenticationChallenge::Kind::ServerTrust;
    challenge.host = m_reply->url().host();
    challenge.port = m_reply->url().port(443);
    challenge.presentedCertificates = m_reply->sslConfiguration().peerCertificateChain();
    if (challenge.presentedCertificates.isEmpty() && !m_reply->sslConfiguration().peerCertificate().isNull())
        challenge.presentedCertificates = {m_reply->sslConfiguration().peerCertificate()};
    challenge.sslErrors = errors;
    if (m_delegate)
        m_delegate->connectionWillSendRequestForAuthenticationChallenge(this, challenge);
    switch (challenge.disposition()) {
    case AuthenticationChallenge::Disposition::UseCredential:
        // Only a credential for the server trust itself accepts the server. A user and password
        // answer a server that asks for them, never whether its certificates are to be trusted: a
        // block that hands them to every question leaves the chain to its own trust.
        return challenge.credential().isNull() || errors.isEmpty();
    case AuthenticationChallenge::Disposition::Cancel:
        return false;
    default:
        return errors.isEmpty();
    }
}

bool Connection::ensureServerTrust()
{
    if (m_trustDecided || !m_reply)
        return true;
    if (m_reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        m_trustDecided = true;
        return true;
    }
    // A reply on a connection opened earlier has no handshake of its own: judge the chain now,
    // before anything of the reply reaches the delegate.
    if (decideServerTrust({}))
        return true;
    m_failure = urlError(URLErrorUserCancelledAuthentication, m_request.url());
    m_reply->abort();
    return false;
}

void Connection::onSslErrors(const QList<QSslError>& errors)
{
    m_sslErrors = errors;
    if (decideServerTrust(errors))
        m_reply->ignoreSslErrors();
}

void Connection::onEncrypted()
{
    ensureServerTrust();
}

void Connection::onUploadProgress(qint64 sent, qint64 total)
{
    if (m_done || sent <= m_lastBytesSent)
        return;
    const qint64 written = sent - m_lastBytesSent;
    m_lastBytesSent = sent;
    // The wait for the reply head counts from the last byte sent; the whole request stays bounded.
    if (m_headTimer->isActive())
        m_headTimer->start();
    if (m_delegate)
        m_delegate->connectionDidSendBodyData(this, written, sent, total);
}

bool Connection::followRedirectIfAny()
{
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.toInt();
    const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!statusValue.isValid() || !isRedirectStatus(status) || location.isEmpty())
        return false;
    const URLResponse redirectResponse = responseFromReply();
    URLRequest proposed = m_request;
    proposed.setURL(m_reply->url().resolved(location));
    const QString method = m_request.httpMethod().toUpper();
    if ((status == 303 && method != QLatin1String("HEAD")) ||
        ((status == 301 || status == 302) && method == QLatin1String("POST"))) {
        proposed.setHTTPMethod(QStringLiteral("GET"));
        proposed.setHTTPBody({});
        proposed.setValueForHTTPHeaderField(QString(), QStringLiteral("Content-Type"));
        proposed.setValueForHTTPHeaderField(QString(), QStringLiteral("Content-Length"));
    }
    const bool sendsBody = !proposed.httpBody().isEmpty() || proposed.httpBodyStream() != nullptr;
    const RedirectPlan plan = planRedirect(m_reply->url(), proposed.url(), sendsBody);
    if (plan.refuses()) {
        failForRedirectTarget();
        return true;
    }
    if (!plan.follows())
        return false;   // the redirect response is the final one
    if (plan.dropCredentials) {
        HTTPHeaderFields headers = proposed.allHTTPHeaderFields();
        for (const auto& field : m_request.allHTTPHeaderFields().fields()) {
            if (HTTPHeaderFields::carriesCredentials(field.first))
                headers.remove(field.first);
        }
        proposed.setAllHTTPHeaderFields(headers);
    }
    std::optional<URLRequest> next =
        m_delegate ? m_delegate->connectionWillSendRequest(this, proposed, redirectResponse) : std::optional(proposed);
    if (!next)
        return false;   // the redirect response is the final one
    // The redirect block may answer with an address of its own: the scheme rule holds for it too.
    if (!isWebScheme(next->url()) || next->url().host().isEmpty()) {
        failForRedirectTarget();
        return true;
    }
    if (auto stream = next->httpBodyStream(); stream && (stream->isSequential() || !stream->reset())) {
        fail(urlError(URLErrorBadServerResponse, m_request.url(),
                      QStringLiteral("The request body cannot be sent again for the redirect.")));
        return true;
    }
    if (++m_redirects > maximumRedirects) {
        fail(urlError(URLErrorHTTPTooManyRedirects, m_request.url()));
        return true;
    }
    detachReply();
    m_request = *next;
    send();
    return true;
}

void Connection::failForRedirectTarget()
{
    fail(urlError(URLErrorUnsupportedURL, m_request.url(),
                  QStringLiteral("The server redirected to an address that is neither http nor https.")));
}

void Connection::failForSize()
{
    fail(urlError(URLErrorDataLengthExceedsMaximum, m_request.url(),
                  QStringLiteral("The reply is larger than %1 bytes, the most this request accepts.")
                      .arg(m_options.maximumReplySize)));
}

void Connection::deliverResponseIfNeeded()
{
    if (m_responseDelivered || !m_reply || m_done)
        return;
    m_responseDelivered = true;
    m_headTimer->stop();
    m_bodyBytes = 0;
    const URLResponse response = responseFromReply();
    if (response.isHTTP()) {
        // A body announced larger than the caller takes is refused before any of it is read. A
        // HEAD reply announces the size of a body it does not send.
        const qint64 announced = response.expectedContentLength();
        if (m_options.maximumReplySize > 0 && announced > m_options.maximumReplySize &&
            m_request.httpMethod().compare(QLatin1String("HEAD"), Qt::CaseInsensitive) != 0) {
            failForSize();
            return;
        }
        const QString codings = response.allHeaderFields().value(QStringLiteral("Content-Encoding"));
        // A body still compressed after what can be undone is not the body the caller asked for:
        // its first byte fails the request (a reply without a body has nothing to refuse).
        m_refusedCodings = ContentDecoder::refusesContentEncoding(codings) ? codings : QString();
        m_decoder = ContentDecoder::forContentEncoding(codings, m_options.maximumReplySize);
    }
    if (m_delegate)
        m_delegate->connectionDidReceiveResponse(this, response);
}

void Connection::onMetaDataChanged()
{
    if (m_done || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    if (!ensureServerTrust())
        return;
    if (isRedirectStatus(status.toInt()) && followRedirectIfAny())
        return;
    deliverResponseIfNeeded();
}

void Connection::deliverBody()
{
    if (!m_reply || m_done)
        return;
    const QByteArray raw = m_reply->readAll();
    if (raw.isEmpty())
        return;
    // The bytes as received count as well, so that a compressed body is bounded before it inflates.
    m_bodyBytes += raw.size();
    if (m_options.maximumReplySize > 0 && m_bodyBytes > m_options.maximumReplySize) {
        failForSize();
        return;
    }
    if (!m_refusedCodings.isEmpty()) {
        fail(urlError(URLErrorCannotDecodeContentData, m_request.url(),
                      QStringLiteral("The reply is compressed in a way that cannot be undone (%1).").arg(m_refusedCodings)));
        return;
    }
    if (!m_decoder) {
        if (m_delegate)
            m_delegate->connectionDidReceiveData(this, raw);
        return;
    }
    const bool decoded = m_decoder->decode(raw, [this](const QByteArray& run) {
        if (m_delegate)
            m_delegate->connectionDidReceiveData(this, run);
        return !m_done;
    });
    if (decoded || m_done)
        return;
    if (m_decoder->exceededSize())
        failForSize();
    else if (m_decoder->exceededRatio())
        fail(urlError(URLErrorCannotDecodeContentData, m_request.url(),
                      QStringLiteral("The compressed reply inflates far beyond its own size.")));
    else
        fail(urlError(URLErrorCannotDecodeRawData, m_request.url()));
}

void Connection::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    if (!ensureServerTrust())
        return;
    deliverResponseIfNeeded();
    deliverBody();
}

void Connection::onFinished()
{
    if (m_done || !m_reply)
        return;
    QNetworkReply* reply = m_reply;
    if (m_failure) {
        fail(*m_failure);
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool fileURL = reply->url().isLocalFile();
    if (error == QNetworkReply::NoError || isHTTPStatusError(error, status)) {
        if (!ensureServerTrust())
            return;   // the abort finishes the reply again, with the failure
        if (status.isValid() && isRedirectStatus(status.toInt()) && !m_responseDelivered && followRedirectIfAny())
            return;
        deliverResponseIfNeeded();
        deliverBody();
        if (m_done)
            return;
        if (m_decoder && !m_decoder->isComplete()) {
            fail(urlError(URLErrorCannotDecodeRawData, m_request.url()));
            return;
        }
        end();
        if (auto delegate = m_delegate)
            delegate->connectionDidFinishLoading(this);
        return;
    }
    // A body Qt could not take in: whatever of it arrived is dropped with the failure.
    if (status.isValid() && isContentError(error)) {
        fail(urlError(URLErrorCannotDecodeContentData, m_request.url(), reply->errorString()));
        return;
    }
    // This connection never aborts a reply it still listens to, except with a failure of its own
    // (handled above).
    const qint64 code = urlErrorCodeForFailedReply(error, fileURL, !m_sslErrors.isEmpty());
    QVariantMap extra;
    if (error == QNetworkReply::SslHandshakeFailedError && !m_sslErrors.isEmpty()) {
        QStringList problems;
        for (const QSslError& e : m_sslErrors)
            problems << e.errorString();
        extra.insert(QuilloNetworkingSSLErrorsErrorKey, problems);
    }
    Error failure = urlError(code, m_request.url(), reply->errorString());
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        failure.userInfo.insert(it.key(), it.value());
    // The authentication asked for is the proxy's, not the server's: it says so.
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        failure.userInfo.insert(LocalizedDescriptionKey, localized("The proxy requires authentication."));
    fail(failure);
}

void Connection::fail(const Error& error)
{
    if (m_done)
        return;
    end();
    if (auto delegate = m_delegate)
        delegate->connectionDidFailWithError(this, error);
}

void Connection::end()
{
    m_done = true;
    m_headTimer->stop();
    m_wholeRequestTimer->stop();
    detachReply();
    if (m_sentCredential && !m_options.keepsCredentials) {
        m_sentCredential = false;
        if (NetworkRequestThread* thread = NetworkRequestThread::current(); thread && thread->manager())
            thread->manager()->clearAccessCache();
    }
}

void Connection::authenticationRequired(QAuthenticator* authenticator)
{
    if (m_done || !m_reply)
        return;
    // A password sent in the clear can be read on the way: the server's refusal stands.
    if (!mayAnswerCredentialChallenge(m_reply->url()))
        return;
    // A credential is for the server the request was meant for: one that a redirect led to, on
    // another origin, gets none, as it gets none of the caller's own credential header fields.
    if (!isSameOrigin(m_firstURL, m_reply->url()))
        return;
    AuthenticationChallenge challenge;
    challenge.kind = AuthenticationChallenge::Kind::Credential;
    challenge.host = m_reply->url().host();
    challenge.port = m_reply->url().port();
    challenge.realm = authenticator->realm();
    challenge.previousFailureCount = m_authenticationFailures++;
    if (m_delegate)
        m_delegate->connectionWillSendRequestForAuthenticationChallenge(this, challenge);
    switch (challenge.disposition()) {
    case AuthenticationChallenge::Disposition::UseCredential:
        authenticator->setUser(challenge.credential().user);
        authenticator->setPassword(challenge.credential().password);
        m_sentCredential = true;
        break;
    case AuthenticationChallenge::Disposition::Cancel:
        m_failure = urlError(URLErrorUserCancelledAuthentication, m_request.url());
        break;
    default:
        break;   // no credential: the server's refusal becomes the response
    }
}

} // namespace net
