/*
 * Implements a QNetworkReply that speaks HTTP/1.1 itself over a QTcpSocket or QSslSocket, opening
 * one connection per attempt and sending Connection: close. The constructor settles the body
 * length, from the announced value, from the device size, or by first gathering a sequential
 * stream whole, then queues connectToServer. connectToServer opens the socket, and onConnected
 * writes the head; writeMoreBody then feeds a stream body as the socket drains. readFromSocket
 * passes bytes to HTTPResponseReader, which appends body bytes to m_buffer for readData. takeHead
 * publishes the status, header fields and cookies once, or answers a 401 challenge by
 * reconnecting. Every path ends in finishWithSuccess or finishWithError, and isFinished is checked
 * after each emitted signal because a slot may have aborted.
 */
#include "net/WireReply.h"

#include "net/HTTPResponseReader.h"
#include "net/ReplyAuthenticator.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QLocale>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace net {

namespace {
// Upper bound on the bytes taken from the socket in one read, and the size of the socket's own
// read buffer.
constexpr qint64 socketReadSize = 64 * 1024;
// A stream body is written only while fewer than this many bytes wait unsent in the socket, and a
// gathered stream is read in pieces of this size.
constexpr qint64 bodyWriteSize = 64 * 1024;
// A server that keeps refusing answers is not asked again and again.
constexpr int maximumChallengeAnswers = 8;

// Whether the bytes may stand as a header value: a line break or a null character would end the
// line (or the head) early for the server, and what follows would be read as a field, or as a
// request, of its own.
bool isHeaderValue(QByteArrayView value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

bool isHTTPS(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QNetworkReply::NetworkError replyErrorForSocket(QAbstractSocket::SocketError error)
{
    // A socket error with no reply counterpart becomes UnknownNetworkError, and a proxy protocol
    // error is reported as the proxy closing the connection.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::NetworkError: return QNetworkReply::TemporaryNetworkFailureError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::ProxyConnectionClosedError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

QNetworkAccessManager::Operation operationForMethod(const QByteArray& method)
{
    // Only exact upper-case names match: any other method, lower-case get included, is a
    // CustomOperation.
    if (method == "GET")
        return QNetworkAccessManager::GetOperation;
    if (method == "HEAD")
        return QNetworkAccessManager::HeadOperation;
    if (method == "POST")
        return QNetworkAccessManager::PostOperation;
    if (method == "PUT")
        return QNetworkAccessManager::PutOperation;
    if (method == "DELETE")
        return QNetworkAccessManager::DeleteOperation;
    return QNetworkAccessManager::CustomOperation;
}

// A challenge of a WWW-Authenticate field: its scheme and parameters (names lower-cased).
struct Challenge {
    QByteArray scheme;
    QHash<QByteArray, QByteArray> parameters;
};

// Reads `scheme name=value, name="quoted value", …`; one challenge per field.
Challenge parseChallenge(QByteArrayView text)
{
    // Example: Digest realm="a b", nonce=xyz gives scheme digest with realm a b and nonce xyz. The
    // scheme ends at the first space, so text that starts with a space gives an empty scheme.
    Challenge challenge;
    qsizetype i = 0;
    while (i < text.size() && text[i] != ' ')
        ++i;
    challenge.scheme = text.first(i).toByteArray().toLower();
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ','))
            ++i;
        const qsizetype nameStart = i;
        // A name stops at '=' or ','; a bare token with no '=' is passed over by the continue
        // below without being stored.
        while (i < text.size() && text[i] != '=' && text[i] != ',')
            ++i;
        const QByteArray name = text.sliced(nameStart, i - nameStart).trimmed().toByteArray().toLower();
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        QByteArray value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash makes the next byte literal; a backslash that is the last byte is
                // kept as a plain byte.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            // Steps over the closing quote; an unterminated quoted value simply runs to the end of
            // the text.
            ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < text.size() && text[i] != ',')
                ++i;
            value = text.sliced(valueStart, i - valueStart).trimmed().toByteArray();
        }
        // A later parameter of the same name replaces an earlier one.
        if (!name.isEmpty())
            challenge.parameters.insert(name, value);
    }
    return challenge;
}

QByteArray md5Hex(const QByteArray& text)
{
    // Digest authentication combines and compares its hashes in this lower-case hex form.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QByteArray quoted(const QByteArray& text)
{
    // Backslashes are doubled before quotes are escaped; the other order would also double the
    // backslash put in front of each quote.
    QByteArray escaped = text;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

// The user's language first, then any: "en,*" for English or an unnamed locale.
QByteArray acceptLanguage()
{
    // QLocale names use an underscore, as in de_DE, while Accept-Language wants a hyphen, so that
    // locale gives de-DE,en,*.
    const QString name = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (name == QLatin1String("C") || name.isEmpty())
        return "en,*";
    // An English locale already names English, so en is not added a second time: en-GB gives
    // en-GB,*.
    if (name.startsWith(QLatin1String("en")))
        return name.toLatin1() + ",*";
    return name.toLatin1() + ",en,*";
}

// The path and query of the address, as the request line names them.
QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.front() != '/')
        target.prepend('/');
    return target;
}
} // namespace

bool WireReply::handles(const QUrl& url)
{
    // Only http and https addresses that have a host name are handled; one with an empty host is
    // not.
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

WireReply::WireReply(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body,
                     QIODevice* stream, QNetworkCookieJar* cookies, QObject* parent)
    : QNetworkReply(parent), m_method(method), m_body(body), m_stream(stream), m_cookies(cookies),
      m_transferTimer(new QTimer(this))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operationForMethod(method));
    // Opened unbuffered because body bytes wait in m_buffer, which readData serves directly and
    // bytesAvailable counts.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (m_stream) {
        // The body starts at the stream's current position, not at 0, and writeRequest seeks back
        // to this point before any resend.
        m_streamStart = m_stream->pos();
        bool known = false;
        const qint64 announced = request.rawHeader("Content-Length").trimmed().toLongLong(&known);
        // A Content-Length field set by the caller takes precedence over the device size.
        if (known && announced >= 0) {
            m_bodyLength = announced;
        } else if (!m_stream->isSequential()) {
            // A position beyond the device size counts as an empty body instead of a negative
            // length.
            m_bodyLength = qMax<qint64>(0, m_stream->size() - m_streamStart);
        } else {
            // No length to announce: the stream is taken in whole first, as it comes (a throttled
            // one pauses between its reads), and the request goes out once the stream has ended.
            m_gatheringBody = true;
        }
    }
    // For a byte body the length is its size, so an empty body gives 0.
    if (!m_stream)
        m_bodyLength = m_body.size();
    if (isHTTPS(request.url())) {
        // The caller's configuration is copied once, and every socket opened for this reply is
        // given this copy.
        m_sslConfiguration = request.sslConfiguration();
        // This class speaks HTTP/1.1 only.
        m_sslConfiguration.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    }
    // Single-shot and restarted on each sign of progress, the timer measures a stretch without
    // progress rather than the whole transfer; it gets its interval when first started with the
    // request's transferTimeout.
    m_transferTimer->setSingleShot(true);
    connect(m_transferTimer, &QTimer::timeout, this, [this] {
        // interval() is in milliseconds, so 30000 is reported as 30 seconds.
        const double seconds = m_transferTimer->interval() / 1000.0;
        finishWithError(OperationCanceledError,
                        m_gatheringBody ? QStringLiteral("The request body gave nothing for %1 seconds.").arg(seconds)
                                        : QStringLiteral("The server sent nothing for %1 seconds.").arg(seconds));
    });
    // Queued so that the caller can connect to the reply's signals before anything is opened or
    // emitted.
    QMetaObject::invokeMethod(this, &WireReply::connectToServer, Qt::QueuedConnection);
}

WireReply::~WireReply()
{
    closeSocket();
}

void WireReply::closeSocket()
{
    if (!m_socket)
        return;
    // m_socket is cleared before abort so that the handlers find no socket. disconnect(this) cuts
    // the socket off from this reply's slots, and deleteLater keeps the object alive if this runs
    // inside one of its own signals.
    QAbstractSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QString WireReply::unsendableRequestReason() const
{
    if (!isHTTPToken(m_method))
        return QStringLiteral("The request’s method is not a valid HTTP method.");
    const QNetworkRequest& r = request();
    for (const QByteArray& name : r.rawHeaderList()) {
        // Every field the caller set, Authorization and Cookie included, is checked before a byte
        // leaves.
        if (!isHTTPToken(name) || !isHeaderValue(r.rawHeader(name)))
            return QStringLiteral("A header field of the request has a name that is not a token, or a line break or "
                                  "null character in its value.");
    }
    return {};
}

void WireReply::connectToServer()
{
    // Also reached by a queued call, which can arrive after the reply was aborted.
    if (isFinished())
        return;
    // A resend after a challenge also comes through here, so the previous socket is dropped first.
    closeSocket();
    // Checked before any connection is opened, so that the server sees nothing of such a request.
    if (const QString reason = unsendableRequestReason(); !reason.isEmpty()) {
        finishWithError(ProtocolInvalidOperationError, reason);
        return;
    }
    if (m_gatheringBody) {
        gatherBody();
        return;
    }
    // The reader is told whether this is a HEAD request, because by HTTP a reply to HEAD carries
    // no body whatever its head announces.
    m_reader = std::make_unique<HTTPResponseReader>(m_method == "HEAD");
    // Every per-attempt counter and flag starts over, so a resend counts written bytes from zero
    // and starts with an empty body buffer.
    m_headSize = 0;
    m_written = 0;
    m_bodyQueued = 0;
    m_lastProgress = 0;
    m_requestSent = false;
    m_headTaken = false;
    m_socketEnded = false;
    m_buffer.clear();

    const QUrl address = url();
    const bool secure = isHTTPS(address);
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    // Only the first proxy the factory offers is used; with none, the connection goes direct.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(address));
    if (!proxies.isEmpty())
        proxy = proxies.first();
    m_viaProxy = false;
    m_proxyAuthorization.clear();
    QString host = address.host();
    // Falls back to port 443 or 80 when the address names no port.
    quint16 port = quint16(address.port(secure ? 443 : 80));

    QAbstractSocket* socket = nullptr;
    if (secure) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(m_sslConfiguration);
        connect(ssl, &QSslSocket::encrypted, this, &WireReply::onConnected);
        connect(ssl, &QSslSocket::sslErrors, this, &WireReply::onSslErrors);
        socket = ssl;
        // TLS is tunnelled through an HTTP or SOCKS proxy; a caching proxy cannot carry it.
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy)
            socket->setProxy(proxy);
        else
            socket->setProxy(QNetworkProxy::NoProxy);
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &WireReply::onConnected);
        // Only a plain request can use an HTTP caching proxy. The socket then connects straight to
        // the proxy, and requestHead names the full address in the request line.
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy) {
            // Plain requests go to an HTTP proxy whole, naming the address they are for.
            m_viaProxy = true;
            host = proxy.hostName();
            port = proxy.port();
            socket->setProxy(QNetworkProxy::NoProxy);
            // The proxy's credentials go out as Basic, the base64 of user:password: user u with
            // password p gives Basic dTpw.
            if (!proxy.user().isEmpty())
                m_proxyAuthorization = "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64();
        } else {
            // A SOCKS5 proxy is handed to the socket; any other proxy type is passed over and the
            // connection goes direct.
            socket->setProxy(proxy.type() == QNetworkProxy::Socks5Proxy ? proxy : QNetworkProxy(QNetworkProxy::NoProxy));
        }
    }
    m_socket = socket;
    // Only a little is taken from the connection ahead of the reader.
    socket->setReadBufferSize(socketReadSize);
    connect(socket, &QIODevice::readyRead, this, &WireReply::readFromSocket);
    connect(socket, &QIODevice::bytesWritten, this, &WireReply::onBytesWritten);
    connect(socket, &QAbstractSocket::disconnected, this, &WireReply::onSocketDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &WireReply::onSocketError);
    // The timer starts along with the connection attempt, so a server that never accepts also runs
    // into the timeout.
    if (const int timeout = request().transferTimeout(); timeout > 0)
        m_transferTimer->start(timeout);
    emit socketStartedConnecting();
    // A slot of socketStartedConnecting may have aborted the reply, in which case no connection is
    // opened.
    if (isFinished())
        return;
    if (secure) {
        const QString peerName = request().peerVerifyName();
        // The certificate is verified against peerVerifyName when the request sets one, and
        // otherwise against the host connected to.
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(host, port, peerName.isEmpty() ? host : peerName);
    } else {
        socket->connectToHost(host, port);
    }
}

void WireReply::onSslErrors(const QList<QSslError>& errors)
{
    // Reset before emitting, so only an ignoreSslErrors call made by a slot during this emission
    // lets the handshake go on.
    m_ignoreSslErrors = false;
    // Saved so that sslConfiguration() can still report the peer's certificates after a failed
    // handshake has closed the socket.
    m_sessionConfiguration = static_cast<QSslSocket*>(m_socket)->sslConfiguration();
    emit sslErrors(errors);
    if (isFinished())
        return;
    if (m_ignoreSslErrors)
        static_cast<QSslSocket*>(m_socket)->ignoreSslErrors();
}

void WireReply::ignoreSslErrors()
{
    m_ignoreSslErrors = true;
}

void WireReply::ignoreSslErrorsImplementation(const QList<QSslError>&)
{
    m_ignoreSslErrors = true;
}

void WireReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    // Prefers the live socket's configuration, then the session saved at the handshake or at an
    // error, then the configuration the reply was made with.
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket))
        configuration = ssl->sslConfiguration();
    else if (!m_sessionConfiguration.isNull())
        configuration = m_sessionConfiguration;   // the connection has closed since
    else
        configuration = m_sslConfiguration;
}

void WireReply::onConnected()
{
    // A queued connect or encrypted signal can arrive after the reply was aborted.
    if (isFinished())
        return;
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
        m_sessionConfiguration = ssl->sslConfiguration();
        emit encrypted();
        if (isFinished())
            return;
    }
    writeRequest();
}

QByteArray WireReply::requestHead() const
{
    const QUrl address = url();
    QByteArray head = m_method + ' ';
    // Through an HTTP proxy, the request line names the full address without user information or
    // fragment; on a direct connection it names just path and query.
    head += m_viaProxy ? address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded() : requestTarget(address);
    head += " HTTP/1.1\r\n";
    const QNetworkRequest& r = request();
    // A Host field set by the caller is kept as given. Otherwise the field is built from the
    // address's authority without user information, so it includes a port when the address names
    // one.
    if (!r.hasRawHeader("Host"))
        head += "Host: " + address.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const QByteArray& name : r.rawHeaderList()) {
        // The framing and the connection are this class's own.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0 ||
            (!m_authorization.isEmpty() && name.compare("Authorization", Qt::CaseInsensitive) == 0))
            continue;
        head += name + ": " + r.rawHeader(name) + "\r\n";
    }
    // An answer to a challenge takes the place of any Authorization field the caller set, which
    // the loop above skipped.
    if (!m_authorization.isEmpty())
        head += "Authorization: " + m_authorization + "\r\n";
    if (!m_proxyAuthorization.isEmpty())
        head += "Proxy-Authorization: " + m_proxyAuthorization + "\r\n";
    // Cookies from the jar are added only when the caller set no Cookie field; they are joined as
    // a=1; b=2.
    if (m_cookies && !r.hasRawHeader("Cookie")) {
        QByteArray cookies;
        for (const QNetworkCookie& cookie : m_cookies->cookiesForUrl(address)) {
            // A cookie that would break the line is left out; the others still go.
            const QByteArray pair = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
            if (!isHeaderValue(pair))
                continue;
            if (!cookies.isEmpty())
                cookies += "; ";
            cookies += pair;
        }
        if (!cookies.isEmpty())
            head += "Cookie: " + cookies + "\r\n";
    }
    // What Qt's access manager sent when the caller set none, so that servers see the same.
    if (!r.hasRawHeader("User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    if (!r.hasRawHeader("Accept-Language"))
        head += "Accept-Language: " + acceptLanguage() + "\r\n";
    // A body without a Content-Type is declared as form data.
    if (m_bodyLength > 0 && !r.hasRawHeader("Content-Type"))
        head += "Content-Type: application/x-www-form-urlencoded\r\n";
    // Content-Length goes with any body, and as 0 with a bodiless request of any method but GET
    // and HEAD; an empty GET carries none.
    if (m_bodyLength > 0 || (m_method != "GET" && m_method != "HEAD"))
        head += "Content-Length: " + QByteArray::number(m_bodyLength) + "\r\n";
    // With Connection: close, the end of the connection ends the exchange, which is why each
    // attempt opens its own socket.
    head += "Connection: close\r\n\r\n";
    return head;
}

void WireReply::writeRequest()
{
    const QByteArray head = requestHead();
    // Kept so that onBytesWritten can tell head bytes from body bytes.
    m_headSize = head.size();
    // On a resend the stream has moved on, so it is rewound to m_streamStart; a sequential stream,
    // or a seek that fails, ends the reply.
    if (m_stream && m_stream->pos() != m_streamStart && (m_stream->isSequential() || !m_stream->seek(m_streamStart))) {
        finishWithError(UnknownContentError, QStringLiteral("The request body cannot be read again."));
        return;
    }
    m_socket->write(head);
    // A byte body goes out in one write, and a stream body in bounded pieces.
    if (!m_stream)
        m_socket->write(m_body);
    else
        writeMoreBody();
}

void WireReply::writeMoreBody()
{
    // Writes only while the socket holds less than 64 KiB unsent and the announced length is not
    // yet queued; onBytesWritten calls this again as the socket drains. Example: a 150 KiB body
    // goes out as pieces of at most 64 KiB.
    while (m_stream && m_socket && m_bodyQueued < m_bodyLength && m_socket->bytesToWrite() < bodyWriteSize) {
        // Never asks for more than the bytes still owed, so a stream longer than announced is cut
        // at the announced length.
        const QByteArray piece = m_stream->read(qMin(bodyWriteSize, m_bodyLength - m_bodyQueued));
        if (piece.isEmpty()) {
            // An empty read from a random-access device, or from a sequential one at its end,
            // means the body is shorter than announced.
            if (m_stream->atEnd() || !m_stream->isSequential()) {
                finishWithError(UnknownContentError,
                                QStringLiteral("The request body ended before the %1 bytes it announced.").arg(m_bodyLength));
                return;
            }
            // A sequential stream with nothing yet: more follows when it has some.
            connect(m_stream, &QIODevice::readyRead, this, &WireReply::writeMoreBody, Qt::UniqueConnection);
            return;
        }
        m_bodyQueued += piece.size();
        m_socket->write(piece);
    }
}

void WireReply::gatherBody()
{
    // Also entered from readyRead and readChannelFinished, which may fire after an abort or after
    // gathering has finished.
    if (isFinished() || !m_gatheringBody)
        return;
    QByteArray buffer(bodyWriteSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = m_stream->read(buffer.data(), buffer.size());
        if (n < 0) {
            // What was read so far is not the whole body: nothing is sent.
            finishWithError(UnknownContentError,
                            QStringLiteral("The request body could not be read: %1").arg(m_stream->errorString()));
            return;
        }
        if (n == 0)
            break;
        m_body.append(buffer.constData(), n);
        // interval() is above 0 only once the timer has been given the transfer timeout, so each
        // piece read restarts it as progress.
        if (m_transferTimer->interval() > 0)
            m_transferTimer->start();
    }
    if (!m_stream->atEnd()) {
        // More follows when the stream has some.
        connect(m_stream, &QIODevice::readyRead, this, &WireReply::gatherBody, Qt::UniqueConnection);
        connect(m_stream, &QIODevice::readChannelFinished, this, &WireReply::gatherBody, Qt::UniqueConnection);
        // The timer is started only once here; later rounds merely restart it on progress.
        if (const int timeout = request().transferTimeout(); timeout > 0 && !m_transferTimer->isActive())
            m_transferTimer->start(timeout);
        return;
    }
    // From here the gathered bytes are sent as a byte body, and their size becomes the
    // Content-Length.
    disconnect(m_stream, nullptr, this, nullptr);
    m_stream = nullptr;
    m_gatheringBody = false;
    m_bodyLength = m_body.size();
    m_transferTimer->stop();
    // connectToServer now takes the normal path, since m_gatheringBody is false.
    connectToServer();
}

void WireReply::onBytesWritten(qint64 bytes)
{
    if (isFinished())
        return;
    // Head and body bytes are counted together.
    m_written += bytes;
    if (m_transferTimer->interval() > 0 && m_transferTimer->isActive())
        m_transferTimer->start();
    // Example: with a 300-byte head and a 1000-byte body, 800 written gives bodySent 500, 200
    // written gives 0, and anything past 1300 is capped at 1000.
    const qint64 bodySent = qBound<qint64>(0, m_written - m_headSize, m_bodyLength);
    // Progress is emitted only when the body count grows, so head bytes alone emit nothing.
    if (bodySent > m_lastProgress) {
        m_lastProgress = bodySent;
        emit uploadProgress(bodySent, m_bodyLength);
        if (isFinished())
            return;
    }
    // requestSent fires once per attempt, when the whole head and body have gone out.
    if (!m_requestSent && m_written >= m_headSize + m_bodyLength) {
        m_requestSent = true;
        emit requestSent();
        if (isFinished())
            return;
    }
    writeMoreBody();
}

void WireReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    // Kept here as well because readFromSocket stops taking from the socket once m_buffer holds
    // this many bytes; 0 means no limit.
    m_readBufferSize = size;
}

qint64 WireReply::bytesAvailable() const
{
    // Body bytes wait in m_buffer, which the inherited count does not include.
    return m_buffer.size() + QNetworkReply::bytesAvailable();
}

qint64 WireReply::readData(char* data, qint64 maxSize)
{
    // -1 marks the end only after the reply has finished; before that, an empty buffer means
    // nothing has arrived yet.
    if (m_buffer.isEmpty())
        return isFinished() ? -1 : 0;
    const qint64 size = qMin<qint64>(maxSize, m_buffer.size());
    memcpy(data, m_buffer.constData(), size_t(size));
    m_buffer.remove(0, size);
    // The reader caught up: what waits on the connection is taken in on the next round.
    if (m_buffer.isEmpty() && m_socket && !isFinished())
        QMetaObject::invokeMethod(this, &WireReply::readFromSocket, Qt::QueuedConnection);
    return size;
}

bool WireReply::answerChallenge()
{
    // Only a 401 is answered, and at most eight times for one reply.
    if (m_reader->statusCode() != 401 || m_challengesAnswered >= maximumChallengeAnswers)
        return false;
    ReplyAuthenticator* authenticator = ReplyAuthenticator::forReply(this);
    // Without an authenticator for this reply, the 401 is delivered as it came.
    if (!authenticator)
        return false;
    // Digest is preferred: it does not send the password itself.
    std::optional<Challenge> chosen;
    for (const auto& field : m_reader->fields()) {
        if (field.first.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        Challenge challenge = parseChallenge(field.second);
        // A challenge that names no algorithm counts as MD5.
        const QByteArray algorithm = challenge.parameters.value("algorithm", "MD5").toUpper();
        if (challenge.scheme == "digest" && challenge.parameters.contains("nonce") &&
            (algorithm == "MD5" || algorithm == "MD5-SESS")) {
            chosen = challenge;
            break;
        }
        // A Basic challenge is kept only as a fallback: the first one seen is held, and a later
        // usable Digest challenge replaces it.
        if (challenge.scheme == "basic" && !chosen)
            chosen = challenge;
    }
    if (!chosen)
        return false;
    QAuthenticator answer;
    answer.setRealm(QString::fromUtf8(chosen->parameters.value("realm")));
    authenticator->authenticationRequired(&answer);
    // An empty user name and password means the caller offers nothing; the slot may also have
    // aborted the reply.
    if (isFinished() || (answer.user().isEmpty() && answer.password().isEmpty()))
        return false;
    // The same answer again would only be refused again.
    if (m_challengesAnswered > 0 && answer.user() == m_lastUser && answer.password() == m_lastPassword &&
        !(chosen->scheme == "digest" && chosen->parameters.value("stale").toLower() == "true"))
        return false;
    if (m_stream && m_stream->isSequential())
        return false;   // the body cannot be sent again
    const QByteArray user = answer.user().toUtf8();
    const QByteArray password = answer.password().toUtf8();
    QByteArray authorization;
    if (chosen->scheme == "basic") {
        // Example: user u with password p gives Basic dTpw.
        authorization = "Basic " + (user + ':' + password).toBase64();
    } else {
        const auto& p = chosen->parameters;
        const QByteArray realm = p.value("realm");
        const QByteArray nonce = p.value("nonce");
        const QByteArray uri = requestTarget(url());
        // A random 64-bit client nonce, written in hex.
        const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        // The nonce count rises with each answer and is sent as eight hex digits, the first being
        // 00000001.
        const QByteArray count = QByteArray::number(++m_digestCount, 16).rightJustified(8, '0');
        bool qopAuth = false;
        // qop=auth is used only when auth appears in the server's qop list, as in auth,auth-int.
        for (const QByteArray& qop : p.value("qop").split(','))
            qopAuth = qopAuth || qop.trimmed().toLower() == "auth";
        // HA1 is MD5 of user:realm:password; for MD5-sess it is hashed once more with the nonce
        // and the client nonce.
        QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
        if (p.value("algorithm").toUpper() == "MD5-SESS")
            ha1 = md5Hex(ha1 + ':' + nonce + ':' + cnonce);
        const QByteArray ha2 = md5Hex(m_method + ':' + uri);
        // With qop the response hashes HA1:nonce:nc:cnonce:auth:HA2, and without it only
        // HA1:nonce:HA2.
        const QByteArray response = qopAuth ? md5Hex(ha1 + ':' + nonce + ':' + count + ':' + cnonce + ":auth:" + ha2)
                                            : md5Hex(ha1 + ':' + nonce + ':' + ha2);
        authorization = "Digest username=" + quoted(user) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce) +
                        ", uri=" + quoted(uri) + ", response=" + quoted(response);
        // algorithm and opaque are echoed only when the server sent them, algorithm unquoted and
        // spelled as the server spelled it.
        if (p.contains("algorithm"))
            authorization += ", algorithm=" + p.value("algorithm");
        if (p.contains("opaque"))
            authorization += ", opaque=" + quoted(p.value("opaque"));
        if (qopAuth)
            authorization += ", qop=auth, nc=" + count + ", cnonce=" + quoted(cnonce);
    }
    // What the server put in its challenge (or a user name) is never written back as lines of
    // its own: such an answer is not sent, and the refusal stands.
    if (!isHeaderValue(authorization))
        return false;
    // The credentials are kept to recognise a repeated answer next time, and requestHead sends
    // m_authorization on the resend.
    m_authorization = authorization;
    m_lastUser = answer.user();
    m_lastPassword = answer.password();
    ++m_challengesAnswered;
    return true;
}

bool WireReply::takeHead()
{
    // Set first, so the head is taken once per attempt whichever path below returns.
    m_headTaken = true;
    // The proxy that carries a plain request wants to know who asks: no answer of the server's,
    // and nothing of it (cookies included) is taken as one.
    if (m_viaProxy && m_reader->statusCode() == 407) {
        finishWithError(ProxyAuthenticationRequiredError,
                        QStringLiteral("The proxy asks for a user name and password (407 Proxy Authentication Required)."));
        return false;
    }
    // Cookies are stored even from a 401 that will be answered, so the resend carries them.
    if (m_cookies) {
        for (const auto& field : m_reader->fields()) {
            if (field.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                m_cookies->setCookiesFromUrl(QNetworkCookie::parseCookies(field.second), url());
        }
    }
    if (answerChallenge()) {
        // The same request again, on a new connection, with the answer.
        QMetaObject::invokeMethod(this, &WireReply::connectToServer, Qt::QueuedConnection);
        closeSocket();
        return false;
    }
    // authenticationRequired may have aborted the reply.
    if (isFinished())
        return false;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_reader->statusCode());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reader->reasonPhrase()));
    // Fields of one name are joined as one value (cookies one to a line).
    QList<QByteArray> names;
    // Names are collected in first-seen order and compared without regard to case.
    for (const auto& field : m_reader->fields()) {
        bool seen = false;
        for (const QByteArray& name : std::as_const(names))
            seen = seen || name.compare(field.first, Qt::CaseInsensitive) == 0;
        if (!seen)
            names.append(field.first);
    }
    for (const QByteArray& name : std::as_const(names)) {
        const bool cookie = name.compare("Set-Cookie", Qt::CaseInsensitive) == 0;
        QByteArray value;
        for (const auto& field : m_reader->fields()) {
            if (field.first.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Example: Cache-Control fields no-cache and no-store give no-cache, no-store.
            // Set-Cookie values are joined by a line break instead, because a cookie's expiry date
            // holds a comma.
            if (!value.isEmpty())
                value += cookie ? "\n" : ", ";
            value += field.second;
        }
        setRawHeader(name, value);
    }
    // Location is passed on as it came, so a relative target stays relative.
    const QByteArray location = m_reader->field("Location");
    if (!location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
    emit metaDataChanged();
    // A slot of metaDataChanged may have aborted the reply; false then tells the caller to stop.
    return !isFinished();
}

void WireReply::readFromSocket()
{
    while (m_socket && !isFinished()) {
        // The reader has not taken what it was given: the connection waits (readData resumes).
        if (m_readBufferSize > 0 && m_buffer.size() >= m_readBufferSize)
            return;
        const QByteArray bytes = m_socket->read(socketReadSize);
        if (bytes.isEmpty()) {
            // An empty read after the disconnect means every buffered byte has been taken, so the
            // end is handled now.
            if (m_socketEnded)
                onSocketDisconnected();
            return;
        }
        // Each chunk received restarts the timer as progress.
        if (m_transferTimer->interval() > 0)
            m_transferTimer->start();
        const qsizetype before = m_buffer.size();
        // The reader appends body bytes to m_buffer; on a malformed reply whatever was buffered is
        // dropped and the reply fails.
        if (!m_reader->read(bytes, m_buffer)) {
            m_buffer.clear();
            finishWithError(ProtocolFailure, m_reader->failure());
            return;
        }
        if (m_reader->hasHead() && !m_headTaken) {
            if (!takeHead())
                return;
        }
        // readyRead is emitted only when body bytes were added, not for head bytes alone.
        if (m_buffer.size() > before) {
            emit readyRead();
            if (isFinished())
                return;
        }
        // A reply whose end the reader can tell finishes here, without waiting for the server to
        // close the connection.
        if (m_reader->isComplete()) {
            finishWithSuccess();
            return;
        }
    }
}

void WireReply::onSocketDisconnected()
{
    if (isFinished() || !m_socket)
        return;
    m_socketEnded = true;
    // Bytes still in the connection's buffer are read first.
    if (m_socket->bytesAvailable() > 0) {
        readFromSocket();
        return;
    }
    if (m_readBufferSize > 0 && m_buffer.size() >= m_readBufferSize)
        return;   // the end is taken once the reader has caught up
    // finish() tells whether the reply may end here. An early end is reported as the host closing
    // the connection, and any other failure as a protocol failure.
    if (!m_reader->finish()) {
        finishWithError(m_reader->failedForEarlyEnd() ? RemoteHostClosedError : ProtocolFailure, m_reader->failure());
        return;
    }
    // A head that is complete only at the end of the connection is taken now.
    if (m_reader->hasHead() && !m_headTaken && !takeHead())
        return;
    finishWithSuccess();
}

void WireReply::onSocketError()
{
    if (isFinished() || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // The server closing the connection is read as the end of the reply (see above).
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    finishWithError(replyErrorForSocket(error), m_socket->errorString());
}

void WireReply::finishWithSuccess()
{
    // The socket is closed before the signals go out, and readChannelFinished precedes finished.
    m_transferTimer->stop();
    closeSocket();
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void WireReply::finishWithError(NetworkError error, const QString& text)
{
    // Only the first error counts; any later failure of a finished reply is dropped.
    if (isFinished())
        return;
    m_transferTimer->stop();
    closeSocket();
    setError(error, text);
    setFinished(true);
    emit errorOccurred(error);
    emit finished();
}

void WireReply::abort()
{
    // An abort after the end changes nothing; before the end, the reply finishes with
    // OperationCanceledError.
    if (isFinished())
        return;
    finishWithError(OperationCanceledError, QStringLiteral("Operation canceled"));
}

} // namespace net
