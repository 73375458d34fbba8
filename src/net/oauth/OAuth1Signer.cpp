/*
 * Signs HTTP requests with OAuth 1.0 HMAC-SHA1. A signer collects its protocol parameters at
 * construction and takes its method, URL and request parameters through setters. It signs only
 * when request() or authorizationHeader() is called, so the setters must run first.
 * signatureBase() merges protocol and request pairs into signatureBaseString(),
 * HMACSHA1Signature() keys that text with both secrets, and the header lists the protocol pairs
 * plus the signature. The static builders wrap this for GET and POST, and every signer reads a
 * user agent and a clock offset kept in process-wide statics.
 */
#include "net/oauth/OAuth1Signer.h"

#include "net/oauth/OAuth1SignerAdditions.h"
#include "net/text/Base64Coding.h"
#include "net/text/UUIDString.h"

#include "platform/Precondition.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QMutex>

#include <algorithm>
#include <atomic>

namespace {

// The class-wide settings.
QMutex& settingsMutex()
{
    // Function-local statics are built on first call, thread-safely under C++11, so the settings
    // need no setup step before any signer runs.
    static QMutex mutex;
    return mutex;
}

QString& userAgentSetting()
{
    // Read and written only while settingsMutex() is held.
    static QString userAgent;
    return userAgent;
}

std::atomic<qint64>& timeStampOffsetSetting()
{
    // Atomic rather than guarded by the mutex, so timeStamp() reads it without taking the lock; it
    // starts at 0, which means the plain clock.
    static std::atomic<qint64> offset{0};
    return offset;
}

// Callers pass a lower-cased scheme. Any other scheme yields -1, which no explicit port equals, so
// such a port is always kept in the base string URI.
int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

} // namespace

// Delegates with a fresh nonce and the current time stamp, both fixed for the life of the signer;
// a signer kept and reused later still sends its first time stamp.
OAuth1Signer::OAuth1Signer(const QString& consumerKey, const QString& consumerSecret, const QString& accessToken,
                           const QString& tokenSecret)
    : OAuth1Signer(consumerKey, consumerSecret, accessToken, tokenSecret, nonce(), timeStamp())
{
}

OAuth1Signer::OAuth1Signer(const QString& consumerKey, const QString& consumerSecret, const QString& accessToken,
                           const QString& tokenSecret, const QString& nonce, const QString& timeStamp)
    : m_consumerSecret(consumerSecret), m_tokenSecret(tokenSecret)
{
    // Checked here because every signature and header carries oauth_consumer_key.
    QUILLO_PRECONDITION(!consumerKey.isNull(), "consumerKey");
    m_OAuthParameters.insert(QStringLiteral("oauth_consumer_key"), consumerKey);
    m_OAuthParameters.insert(QStringLiteral("oauth_nonce"), nonce);
    m_OAuthParameters.insert(QStringLiteral("oauth_timestamp"), timeStamp);
    m_OAuthParameters.insert(QStringLiteral("oauth_version"), QStringLiteral("1.0"));
    m_OAuthParameters.insert(QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    // A null token leaves oauth_token out, while an empty but non-null one is still sent with an
    // empty value.
    if (!accessToken.isNull())
        m_OAuthParameters.insert(QStringLiteral("oauth_token"), accessToken);
}

// MARK: class-wide settings

void OAuth1Signer::setUserAgent(const QString& userAgent)
{
    QMutexLocker lock(&settingsMutex());
    userAgentSetting() = userAgent;
}

QString OAuth1Signer::userAgent()
{
    QMutexLocker lock(&settingsMutex());
    return userAgentSetting();
}

void OAuth1Signer::setTimeStampOffset(qint64 seconds)
{
    // Affects only signers constructed afterwards; existing ones keep the time stamp they drew at
    // construction.
    timeStampOffsetSetting().store(seconds);
}

QString OAuth1Signer::nonce()
{
    return new_uuid_string();
}

QString OAuth1Signer::timeStamp()
{
    // Example: an offset of -30 with the clock at 1000 seconds gives "970".
    const qint64 seconds = QDateTime::currentSecsSinceEpoch() + timeStampOffsetSetting().load();
    // A negative sum, reachable with a large negative offset, becomes "0", so the unsigned
    // conversion never wraps.
    return QString::number(quint64(qMax<qint64>(0, seconds)));
}

QString OAuth1Signer::queryStringFromParameters(const Parameters& parameters)
{
    QStringList pairs;
    // QMap iterates in key order, so the output is sorted by name and each name appears once.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pairs << pcen(it.key()) + QLatin1Char('=') + pcen(it.value());
    return pairs.join(QLatin1Char('&'));
}

// MARK: signing

QString OAuth1Signer::baseStringURI(const QUrl& url)
{
    // Example: an http URL with a mixed-case host and port 80 gives a lower-case scheme and host
    // and no port; port 8080 would be kept as ":8080".
    const QString scheme = url.scheme().toLower();
    QString uri = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    const int port = url.port();
    if (port != -1 && port != defaultPort(scheme))
        uri += QLatin1Char(':') + QString::number(port);
    // The path stays in the percent-encoded form in which it is sent; an empty path is written as
    // "/".
    const QString path = url.path(QUrl::FullyEncoded);
    uri += path.isEmpty() ? QStringLiteral("/") : path;
    return uri;
}

QString OAuth1Signer::signatureBaseString(const QString& method, const QUrl& url, const ParameterList& parameters)
{
    ParameterList encoded;
    encoded.reserve(parameters.size());
    // Pairs are encoded before sorting, so the order follows the encoded text rather than the raw
    // text.
    for (const auto& pair : parameters)
        encoded.append({pcen(pair.first), pcen(pair.second)});
    // Encoded texts are ASCII, so comparing UTF-16 code units is comparing bytes.
    std::sort(encoded.begin(), encoded.end());
    // Example: ("b","2") and ("a","1") sort and join to "a=1&b=2". The whole join is encoded again
    // below, so "=" and "&" become %3D and %26.
    QStringList pairs;
    for (const auto& pair : encoded)
        pairs << pair.first + QLatin1Char('=') + pair.second;
    // Each part is encoded before the parts are joined by bare "&", so an "&" inside a part can
    // never be read as a separator.
    return pcen(method.toUpper()) + QLatin1Char('&') + pcen(baseStringURI(url)) + QLatin1Char('&') +
           pcen(pairs.join(QLatin1Char('&')));
}

QString OAuth1Signer::HMACSHA1Signature(const QString& base, const QString& consumerSecret, const QString& tokenSecret)
{
    // A null or empty token secret still leaves the "&", so the key ends in "&".
    const QString key = pcen(consumerSecret) + QLatin1Char('&') + pcen(tokenSecret);
    const QByteArray digest =
        QMessageAuthenticationCode::hash(base.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1);
    // A SHA-1 digest is 20 bytes, so the base64 text is 28 characters, too short for any line
    // break to apply.
    return base64_string_from_data(digest);
}

QString OAuth1Signer::signatureBase() const
{
    // Every protocol and request parameter counts, as the server sees them: a request parameter
    // that repeats a protocol name is sent, and so signed, besides it.
    ParameterList parameters;
    // Both maps are copied into one list, so a name present in both stays twice instead of one
    // overwriting the other as a map insert would.
    for (auto it = m_OAuthParameters.cbegin(); it != m_OAuthParameters.cend(); ++it)
        parameters.append({it.key(), it.value()});
    for (auto it = m_requestParameters.cbegin(); it != m_requestParameters.cend(); ++it)
        parameters.append({it.key(), it.value()});
    return signatureBaseString(m_HTTPMethod, m_URL, parameters);
}

QString OAuth1Signer::signature() const
{
    // Recomputed on every call from the current method, URL and parameters.
    return HMACSHA1Signature(signatureBase(), m_consumerSecret, m_tokenSecret);
}

QString OAuth1Signer::authorizationHeader() const
{
    // Works on a copy, so oauth_signature never enters m_OAuthParameters and never feeds into the
    // base string of a later signature.
    Parameters parameters = m_OAuthParameters;
    parameters.insert(QStringLiteral("oauth_signature"), signature());
    QStringList pairs;
    // Keys come out in QMap order. Each pair is name="value" with both sides encoded, and the
    // pairs are joined by commas with no spaces.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pairs << pcen(it.key()) + QStringLiteral("=\"") + pcen(it.value()) + QLatin1Char('"');
    return QStringLiteral("OAuth ") + pairs.join(QLatin1Char(','));
}

net::URLRequest OAuth1Signer::request() const
{
    // Request parameters reach the server only through the URL query or the body that the builders
    // set; this request carries neither on its own.
    net::URLRequest request(m_URL);
    // The shared network manager keeps no response cache, so every request goes to the server.
    request.setTimeoutInterval(10.0);
    // Read once under the lock; an empty agent leaves the header unset.
    const QString agent = userAgent();
    if (!agent.isEmpty())
        request.setValueForHTTPHeaderField(agent, QStringLiteral("User-Agent"));
    request.setValueForHTTPHeaderField(authorizationHeader(), QStringLiteral("Authorization"));
    request.setValueForHTTPHeaderField(QStringLiteral("gzip"), QStringLiteral("Accept-Encoding"));
    request.setHTTPMethod(m_HTTPMethod);
    return request;
}

// MARK: builders

QUrl OAuth1Signer::URLFromParts(const QString& scheme, const QString& host, const QString& path)
{
    QUrl url(scheme + QStringLiteral("://") + host);
    // Paths are given unescaped: whatever they hold is escaped once when the URL is written.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

net::URLRequest OAuth1Signer::signedRequest(const QString& method, const QUrl& url, const Parameters& parameters,
                                            const QString& consumerKey, const QString& consumerSecret,
                                            const QString& accessToken, const QString& tokenSecret)
{
    // Uses the first constructor, so a new nonce and time stamp are drawn for each request.
    OAuth1Signer signer(consumerKey, consumerSecret, accessToken, tokenSecret);
    signer.setHTTPMethod(method);
    signer.setRequestParameters(parameters);
    signer.setURL(url);
    return signer.request();
}

std::optional<net::URLRequest> OAuth1Signer::URLRequestForPathGET(const QString& path, const Parameters& parameters,
                                                                  const QString& scheme, const QString& host,
                                                                  const QString& consumerKey,
                                                                  const QString& consumerSecret,
                                                                  const QString& accessToken,
                                                                  const QString& tokenSecret)
{
    // Only null is rejected; an empty path still goes on and becomes "/" in the base string.
    if (path.isNull() || host.isNull())
        return std::nullopt;
    QUrl url = URLFromParts(scheme, host, path);
    // The query repeats the parameters that also enter the signature. baseStringURI ignores the
    // query, so each pair is signed once. StrictMode takes the already encoded text as it is.
    if (!parameters.isEmpty())
        url.setQuery(queryStringFromParameters(parameters), QUrl::StrictMode);
    return signedRequest(QStringLiteral("GET"), url, parameters, consumerKey, consumerSecret, accessToken, tokenSecret);
}

std::optional<net::URLRequest> OAuth1Signer::URLRequestForPathGET(const QString& path, const Parameters& parameters,
                                                                  const QString& host, const QString& consumerKey,
                                                                  const QString& consumerSecret,
                                                                  const QString& accessToken,
                                                                  const QString& tokenSecret)
{
    return URLRequestForPathGET(path, parameters, QStringLiteral("http"), host, consumerKey, consumerSecret,
                                accessToken, tokenSecret);
}

std::optional<net::URLRequest> OAuth1Signer::URLRequestForPathPOST(const QString& path, const Parameters& parameters,
                                                                   const QString& host, const QString& consumerKey,
                                                                   const QString& consumerSecret,
                                                                   const QString& accessToken,
                                                                   const QString& tokenSecret)
{
    if (path.isNull() || host.isNull())
        return std::nullopt;
    // POST is built over https and carries its pairs in the body rather than the URL, yet they are
    // signed the same way.
    net::URLRequest request = signedRequest(QStringLiteral("POST"), URLFromParts(QStringLiteral("https"), host, path),
                                            parameters, consumerKey, consumerSecret, accessToken, tokenSecret);
    if (!parameters.isEmpty()) {
        // The body is the same encoded pair text as a GET query. Its UTF-8 byte count, which
        // equals the character count because the text is ASCII, gives Content-Length.
        const QByteArray body = queryStringFromParameters(parameters).toUtf8();
        request.setHTTPBody(body);
        request.setValueForHTTPHeaderField(QStringLiteral("application/x-www-form-urlencoded"),
                                           QStringLiteral("Content-Type"));
        request.setValueForHTTPHeaderField(QString::number(body.size()), QStringLiteral("Content-Length"));
    }
    // With no parameters the request has no body and no form headers.
    return request;
}
