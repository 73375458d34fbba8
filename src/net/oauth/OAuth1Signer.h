#pragma once
// Builds URL requests signed with OAuth 1.0 (HMAC-SHA1, RFC 5849): the protocol parameters, the
// signature base string over the request's method, base URL and every protocol and request
// parameter, and the "Authorization" header. One signer builds one request; its nonce and time
// stamp are drawn when it is made.

#include "net/URLRequest.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

class OAuth1Signer {
public:
    using Parameters = QMap<QString, QString>;
    using ParameterList = QList<QPair<QString, QString>>;

    // The consumer key must be given; a null access token leaves "oauth_token" out, a null token
    // secret makes the key end in "&".
    OAuth1Signer(const QString& consumerKey, const QString& consumerSecret, const QString& accessToken,
                 const QString& tokenSecret);
    // The same with a given nonce and time stamp, to reproduce a known request.
    OAuth1Signer(const QString& consumerKey, const QString& consumerSecret, const QString& accessToken,
                 const QString& tokenSecret, const QString& nonce, const QString& timeStamp);

    // A signed GET over the scheme, with the parameters as the query; nothing for a null path or host.
    static std::optional<net::URLRequest> URLRequestForPathGET(const QString& path, const Parameters& parameters,
                                                               const QString& scheme, const QString& host,
                                                               const QString& consumerKey, const QString& consumerSecret,
                                                               const QString& accessToken, const QString& tokenSecret);
    // The same over "http".
    static std::optional<net::URLRequest> URLRequestForPathGET(const QString& path, const Parameters& parameters,
                                                               const QString& host, const QString& consumerKey,
                                                               const QString& consumerSecret, const QString& accessToken,
                                                               const QString& tokenSecret);
    // A signed POST over "https" with the parameters as a form body; nothing for a null path or host.
    static std::optional<net::URLRequest> URLRequestForPathPOST(const QString& path, const Parameters& parameters,
                                                                const QString& host, const QString& consumerKey,
                                                                const QString& consumerSecret, const QString& accessToken,
                                                                const QString& tokenSecret);

    // The request for URL with the method, signed now: "Authorization", "Accept-Encoding: gzip",
    // the class-wide user agent when set, and a time-out of 10 seconds.
    net::URLRequest request() const;
    QString authorizationHeader() const;
    // The base64 HMAC-SHA1 signature of the base string: 28 characters.
    QString signature() const;
    QString signatureBase() const;

    // The oauth_ parameters without the signature.
    Parameters OAuthParameters() const { return m_OAuthParameters; }
    // The query or form fields of the request; they enter the signature, never the header.
    Parameters requestParameters() const { return m_requestParameters; }
    void setRequestParameters(const Parameters& parameters) { m_requestParameters = parameters; }
    QString HTTPMethod() const { return m_HTTPMethod; }
    void setHTTPMethod(const QString& method) { m_HTTPMethod = method; }
    QUrl URL() const { return m_URL; }
    void setURL(const QUrl& url) { m_URL = url; }

    // Class-wide settings, shared by every request of the process.
    static void setUserAgent(const QString& userAgent);
    static QString userAgent();
    // Seconds added to the clock for "oauth_timestamp" (for a server whose clock is off).
    static void setTimeStampOffset(qint64 seconds);

    // A fresh upper-case UUID.
    static QString nonce();
    // Seconds since 1970 plus the offset, in decimal.
    static QString timeStamp();
    // "name=value" pairs, both sides percent-encoded, joined by "&".
    static QString queryStringFromParameters(const Parameters& parameters);

    // The signature base string (RFC 5849, 3.4.1) of a request: the method, the base string URI of
    // the URL (scheme and host in lower case, the port unless it is the scheme's default, the path
    // as sent) and the normalised parameters (every pair encoded, sorted by name then value). The
    // URL's query is not read: its pairs belong in the parameters.
    static QString signatureBaseString(const QString& method, const QUrl& url, const ParameterList& parameters);
    // The base string URI alone.
    static QString baseStringURI(const QUrl& url);
    // The HMAC-SHA1 signature of a base string with the key made of the two secrets.
    static QString HMACSHA1Signature(const QString& base, const QString& consumerSecret, const QString& tokenSecret);

private:
    // A request for the method and URL with the parameters entering the signature.
    static net::URLRequest signedRequest(const QString& method, const QUrl& url, const Parameters& parameters,
                                         const QString& consumerKey, const QString& consumerSecret,
                                         const QString& accessToken, const QString& tokenSecret);

    static QUrl URLFromParts(const QString& scheme, const QString& host, const QString& path);

    Parameters m_OAuthParameters;
    QString m_consumerSecret;
    QString m_tokenSecret;
    Parameters m_requestParameters;
    QString m_HTTPMethod = QStringLiteral("GET");
    QUrl m_URL;
};
