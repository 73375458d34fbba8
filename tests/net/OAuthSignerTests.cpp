// OAuth 1.0 signing: percent-encoding, base strings and signatures against RFC 5849's worked
// examples, the request builders, and a signed request checked from what a loopback peer received.

#include "NetTestSupport.h"

#include "net/oauth/OAuth1Signer.h"
#include "net/oauth/OAuth1SignerAdditions.h"
#include "peers/RoutePeer.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace nettest;

namespace {

// ---- An independent verifier, working from what is sent ----------------------------------------

QString percentEncode(const QString& text)
{
    // Upper-case hex digits, used for the two nibbles of each escaped byte.
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // Works on the UTF-8 bytes, so one non-ASCII character becomes several escapes, for example
    // "é" becomes "%C3%A9".
    for (const char c : text.toUtf8()) {
        const auto b = quint8(c);
        // Only letters, digits and "-._~" pass through. A space becomes "%20", never "+", and "~"
        // stays as it is.
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            // The high nibble comes first: "/" is 0x2F and becomes "%2F".
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

// "a=b&c=d" (percent-encoded, "+" not used) as decoded pairs.
QList<QPair<QString, QString>> formPairs(const QByteArray& encoded)
{
    QList<QPair<QString, QString>> pairs;
    // Empty input gives no pairs, rather than one pair with an empty name from splitting.
    if (encoded.isEmpty())
        return pairs;
    // Pairs keep their order and duplicates stay, because the signature covers every occurrence of
    // a name.
    for (const QByteArray& piece : encoded.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        pairs.append({QString::fromUtf8(QByteArray::fromPercentEncoding(piece.left(eq))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : piece.mid(eq + 1)))});
    }
    return pairs;
}

// The oauth_ pairs of an Authorization header, decoded.
QMap<QString, QString> headerPairs(const QString& header)
{
    QMap<QString, QString> pairs;
    // Matches name="value" items. Commas and whitespace between items are skipped because they
    // cannot start a name.
    static const QRegularExpression pair(QStringLiteral("([^=,\\s]+)=\"([^\"]*)\""));
    // Skips the six characters of "OAuth " before matching.
    auto it = pair.globalMatch(header.mid(6));
    while (it.hasNext()) {
        const auto m = it.next();
        // The map keeps one value per name, which is enough for the protocol parameters of this
        // header.
        pairs.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured(1).toLatin1())),
                     QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured(2).toLatin1())));
    }
    return pairs;
}

// Recomputes the signature of a request as a server would, from its method, Host, target, form
// body and Authorization header; true when it matches the one sent.
bool serverAccepts(const QByteArray& method, const QString& scheme, const QByteArray& hostHeader,
                   const QByteArray& target, const QByteArray& formBody, const QString& authorization,
                   const QString& consumerSecret, const QString& tokenSecret, QString* baseOut = nullptr)
{
    if (!authorization.startsWith(QStringLiteral("OAuth ")))
        return false;
    QMap<QString, QString> oauth = headerPairs(authorization);
    // The signature is taken out, since it is not among the parameters that were signed.
    const QString sent = oauth.take(QStringLiteral("oauth_signature"));
    QList<QPair<QString, QString>> all;
    for (auto it = oauth.cbegin(); it != oauth.cend(); ++it)
        all.append({it.key(), it.value()});
    // The query comes off the request target, so query pairs are signed along with the header and
    // body pairs, and the path alone goes into the base URI.
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    all += formPairs(q < 0 ? QByteArray() : target.mid(q + 1));
    all += formPairs(formBody);
    QList<QPair<QString, QString>> encoded;
    // Every name and value is encoded before sorting, so the order is that of the encoded strings.
    for (const auto& p : all)
        encoded.append({percentEncode(p.first), percentEncode(p.second)});
    // The pairs sort by name, then by value. A repeated name such as "a3" orders its values as
    // "2%20q" before "a".
    std::sort(encoded.begin(), encoded.end());
    QStringList joined;
    for (const auto& p : encoded)
        joined << p.first + QLatin1Char('=') + p.second;
    // The host is lower-cased and a default port is dropped: "example.com:80" over http becomes
    // "example.com", while ":8123" stays.
    QString host = QString::fromLatin1(hostHeader).toLower();
    if ((scheme == u"http" && host.endsWith(QStringLiteral(":80"))) || (scheme == u"https" && host.endsWith(QStringLiteral(":443"))))
        host = host.section(QLatin1Char(':'), 0, 0);
    // The path is used as sent, still percent-encoded. "/a%20b" is escaped again in the base, to
    // "%2Fa%2520b".
    const QString baseURI = scheme + QStringLiteral("://") + host + QString::fromLatin1(path);
    const QString base = QString::fromLatin1(method) + QLatin1Char('&') + percentEncode(baseURI) + QLatin1Char('&') +
                         percentEncode(joined.join(QLatin1Char('&')));
    if (baseOut)
        *baseOut = base;
    // Both secrets are encoded and joined by "&". An empty token secret leaves the key ending in
    // "&".
    const QString key = percentEncode(consumerSecret) + QLatin1Char('&') + percentEncode(tokenSecret);
    // HMAC-SHA1 over the UTF-8 base, Base64-encoded, then compared with the decoded signature from
    // the header.
    const QByteArray digest = QMessageAuthenticationCode::hash(base.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toBase64()) == sent;
}

// Rebuilds what a server would see from a request object, so locally built requests can be checked
// without a network round trip.
bool serverAccepts(const net::URLRequest& request, const QString& consumerSecret, const QString& tokenSecret,
                   QString* baseOut = nullptr)
{
    const QUrl url = request.url();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A URL without an explicit port gives a Host with no port, matching what goes on the wire.
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    // Removing scheme and authority leaves the encoded path and query, the same form as a received
    // request target.
    return serverAccepts(request.httpMethod().toLatin1(), url.scheme(), host, url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                         request.httpBody(), request.valueForHTTPHeaderField(QStringLiteral("Authorization")),
                         consumerSecret, tokenSecret, baseOut);
}

// Consumer and token credentials of the worked example, shared by the tests that reproduce its
// signatures.
const QString photosKey = QStringLiteral("dpf43f3p2l4k3l03");
const QString photosSecret = QStringLiteral("kd24iq12o263ja94");
const QString photosToken = QStringLiteral("nnpp935s01sl7vtp");
const QString photosTokenSecret = QStringLiteral("pfsferu6ol9j7j98");

} // namespace

TEST(OAuthEncoding, PercentEncodingOfRFC3986)
{
    struct Case {
        QString in;
        QString out;
    };
    // The cases cover a space and "*" being escaped while "~" is kept, "%" itself, the unreserved
    // set passing through unchanged, every reserved character, multi-byte UTF-8 and an empty
    // string.
    const QList<Case> cases{
        {QStringLiteral("a b~c*d"), QStringLiteral("a%20b~c%2Ad")},
        {QStringLiteral("/"), QStringLiteral("%2F")},
        {QStringLiteral("%"), QStringLiteral("%25")},
        {QStringLiteral("AZaz09-._~"), QStringLiteral("AZaz09-._~")},
        {QStringLiteral("!*'();:@&=+$,/?#[]"), QStringLiteral("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D")},
        {QStringLiteral("é✓"), QStringLiteral("%C3%A9%E2%9C%93")},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const Case& c : cases) {
        // Each case is checked against both pcen and this file's own encoder, so the verifier
        // below encodes exactly as the signer side does.
        EXPECT_EQ(pcen(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(percentEncode(c.in), c.out) << "the test's own encoder agrees";
    }
}

TEST(OAuthSignature, BaseStringOfRFC5849Section3_4_1)
{
    // The request of RFC 5849, 3.4.1.1, with its repeated parameter name.
    const OAuth1Signer::ParameterList parameters{
        {QStringLiteral("b5"), QStringLiteral("=%3D")},
        {QStringLiteral("a3"), QStringLiteral("a")},
        {QStringLiteral("c@"), QStringLiteral("")},
        {QStringLiteral("a2"), QStringLiteral("r b")},
        {QStringLiteral("oauth_consumer_key"), QStringLiteral("9djdj82h48djs9d2")},
        {QStringLiteral("oauth_token"), QStringLiteral("kkg2d1bg8f75shh5")},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QStringLiteral("137131201")},
        {QStringLiteral("oauth_nonce"), QStringLiteral("7d8f3e4a")},
        {QStringLiteral("c2"), QStringLiteral("")},
        {QStringLiteral("a3"), QStringLiteral("2 q")},
    };
    // Values are encoded twice: "=%3D" becomes "%3D%253D" in the parameter string, then
    // "%253D%25253D" in the base. Empty values keep their "=", so "c@" becomes "c%2540%3D".
    EXPECT_EQ(OAuth1Signer::signatureBaseString(QStringLiteral("POST"), QUrl(QStringLiteral("http://example.com/request")),
                                                parameters),
              QStringLiteral("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
                             "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a"
                             "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201"
                             "%26oauth_token%3Dkkg2d1bg8f75shh5"));
}

TEST(OAuthSignature, BaseStringURIsOfRFC5849Section3_4_1_2)
{
    struct Case {
        QString url;
        QString uri;
    };
    // The scheme and host are lower-cased, a default port (80 for http, 443 for https) is dropped
    // while 8080 and 8123 stay, query and fragment go, an empty path becomes "/", and an escape
    // already in the path is kept.
    const QList<Case> cases{
        {QStringLiteral("HTTP://EXAMPLE.COM:80/r%20v/X?id=123"), QStringLiteral("http://example.com/r%20v/X")},
        {QStringLiteral("https://www.example.net:8080/?q=1"), QStringLiteral("https://www.example.net:8080/")},
        {QStringLiteral("https://Api.Example.com:443/v2/user/info#frag"), QStringLiteral("https://api.example.com/v2/user/info")},
        {QStringLiteral("http://example.com"), QStringLiteral("http://example.com/")},
        {QStringLiteral("http://127.0.0.1:8123/a"), QStringLiteral("http://127.0.0.1:8123/a")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OAuth1Signer::baseStringURI(QUrl(c.url)), c.uri) << c.url.toStdString();
}

TEST(OAuthSignature, SignaturesOfTheWorkedExamples)
{
    // RFC 5849, 1.2: the photo request signed with the token credentials (no oauth_version).
    const OAuth1Signer::ParameterList rfc{
        {QStringLiteral("file"), QStringLiteral("vacation.jpg")},
        {QStringLiteral("size"), QStringLiteral("original")},
        {QStringLiteral("oauth_consumer_key"), photosKey},
        {QStringLiteral("oauth_token"), photosToken},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QStringLiteral("137131202")},
        {QStringLiteral("oauth_nonce"), QStringLiteral("chapoH")},
    };
    const QString base =
        OAuth1Signer::signatureBaseString(QStringLiteral("GET"), QUrl(QStringLiteral("http://photos.example.net/photos")), rfc);
    EXPECT_EQ(base, QStringLiteral("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg"
                                   "%26oauth_consumer_key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH"
                                   "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202"
                                   "%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal"));
    // The same base and secrets must always give this Base64 signature, since HMAC-SHA1 involves
    // no randomness.
    EXPECT_EQ(OAuth1Signer::HMACSHA1Signature(base, photosSecret, photosTokenSecret),
              QStringLiteral("MdpQcU8iPSUjWoN/UDMsK2sui9I="));

    // The same request as the OAuth Core 1.0 appendix signs it, with oauth_version 1.0: this
    // signer always sends the version, so the whole signer is checked here.
    OAuth1Signer signer(photosKey, photosSecret, photosToken, photosTokenSecret, QStringLiteral("kltj2428dn5320fy"),
                        QStringLiteral("1191242096"));
    signer.setHTTPMethod(QStringLiteral("GET"));
    // The parameters appear both in the URL and in setRequestParameters, yet each shows up once in
    // the base.
    signer.setURL(QUrl(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original")));
    signer.setRequestParameters({{QStringLiteral("file"), QStringLiteral("vacation.jpg")},
                                 {QStringLiteral("size"), QStringLiteral("original")}});
    EXPECT_EQ(signer.signatureBase(),
              QStringLiteral("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg"
                             "%26oauth_consumer_key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3Dkltj2428dn5320fy"
                             "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
                             "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal"));
    EXPECT_EQ(signer.signature(), QStringLiteral("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
    const net::URLRequest request = signer.request();
    const QString header = request.valueForHTTPHeaderField(QStringLiteral("Authorization"));
    // Names are sorted and values percent-encoded, so "+", "/" and "=" in the signature become
    // "%2B", "%2F" and "%3D". Items are separated by commas with no spaces, and there is no realm.
    EXPECT_EQ(header, QStringLiteral("OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\",oauth_nonce=\"kltj2428dn5320fy\","
                                     "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\","
                                     "oauth_signature_method=\"HMAC-SHA1\",oauth_timestamp=\"1191242096\","
                                     "oauth_token=\"nnpp935s01sl7vtp\",oauth_version=\"1.0\""));
    // The independent verifier recomputes the signature from the finished request and must arrive
    // at the one in the header.
    EXPECT_TRUE(serverAccepts(request, photosSecret, photosTokenSecret));
}

TEST(OAuthSignature, KeysAreTheEncodedSecretsJoinedByAmpersand)
{
    const QString base = QStringLiteral("GET&x&y");
    auto expected = [&](const QByteArray& key) {
        return QString::fromLatin1(QMessageAuthenticationCode::hash(base.toUtf8(), key, QCryptographicHash::Sha1).toBase64());
    };
    EXPECT_EQ(OAuth1Signer::HMACSHA1Signature(base, QStringLiteral("cs"), QStringLiteral("ts")), expected("cs&ts"));
    // A null token secret still contributes the joining "&", giving the key "cs&".
    EXPECT_EQ(OAuth1Signer::HMACSHA1Signature(base, QStringLiteral("cs"), QString()), expected("cs&"));
    // Secrets are encoded before joining: "c&s" becomes "c%26s" and "t s" becomes "t%20s".
    EXPECT_EQ(OAuth1Signer::HMACSHA1Signature(base, QStringLiteral("c&s"), QStringLiteral("t s")), expected("c%26s&t%20s"));
    // No token secret through the signer: the key ends in "&".
    OAuth1Signer signer(QStringLiteral("ck"), QStringLiteral("c&s"), QString(), QString(), QStringLiteral("n"), QStringLiteral("1"));
    signer.setURL(QUrl(QStringLiteral("https://api.test/x")));
    // The signer's own signature equals the static function given its base string and the same
    // secrets, so it uses no other key.
    EXPECT_EQ(signer.signature(), OAuth1Signer::HMACSHA1Signature(signer.signatureBase(), QStringLiteral("c&s"), QString()));
    // The key is also spelled out byte for byte, as the encoded consumer secret followed by a lone
    // "&".
    EXPECT_EQ(signer.signature(),
              QString::fromLatin1(QMessageAuthenticationCode::hash(signer.signatureBase().toUtf8(), "c%26s&",
                                                                   QCryptographicHash::Sha1).toBase64()));
}

TEST(OAuthSignature, RequestParametersNamedLikeProtocolOnesAreSignedBesideThem)
{
    OAuth1Signer signer(QStringLiteral("ck"), QStringLiteral("cs"), QString(), QString(), QStringLiteral("generated"),
                        QStringLiteral("100"));
    signer.setURL(QUrl(QStringLiteral("http://api.test/r?oauth_nonce=mine")));
    signer.setRequestParameters({{QStringLiteral("oauth_nonce"), QStringLiteral("mine")}});
    const QString base = signer.signatureBase();
    // A request parameter named like a protocol one is kept beside the generated one. The two
    // nonces sort by value, "generated" before "mine".
    EXPECT_TRUE(base.contains(QStringLiteral("oauth_nonce%3Dgenerated%26oauth_nonce%3Dmine"))) << base.toStdString();
    EXPECT_TRUE(signer.authorizationHeader().contains(QStringLiteral("oauth_nonce=\"generated\"")));
    // The header carries only the generated nonce; the request's own "oauth_nonce" stays in the
    // query.
    EXPECT_FALSE(signer.authorizationHeader().contains(QStringLiteral("mine")));
    // The verifier picks "mine" up from the query of the target and still matches.
    EXPECT_TRUE(serverAccepts(signer.request(), QStringLiteral("cs"), QString()));
}

TEST(OAuthRequests, GETBuilder)
{
    // A null path or a null host gives no request at all.
    EXPECT_FALSE(OAuth1Signer::URLRequestForPathGET(QString(), {}, QStringLiteral("api.test"), QStringLiteral("k"),
                                                    QStringLiteral("s"), QString(), QString()));
    EXPECT_FALSE(OAuth1Signer::URLRequestForPathGET(QStringLiteral("/x"), {}, QString(), QStringLiteral("k"),
                                                    QStringLiteral("s"), QString(), QString()));

    const auto request = OAuth1Signer::URLRequestForPathGET(
        QStringLiteral("/a b"), {{QStringLiteral("q"), QStringLiteral("x y/z")}, {QStringLiteral("lang"), QStringLiteral("é")}},
        QStringLiteral("Example.COM"), QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("tok"), QStringLiteral("ts"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->httpMethod(), QStringLiteral("GET"));
    EXPECT_EQ(request->url().toString(QUrl::FullyEncoded), QStringLiteral("http://example.com/a%20b?lang=%C3%A9&q=x%20y%2Fz"));
    EXPECT_EQ(request->valueForHTTPHeaderField(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip"));
    // Built requests get gzip accepted and a 10-second timeout, and carry no User-Agent unless one
    // has been set for the class.
    EXPECT_EQ(request->timeoutInterval(), 10.0);
    EXPECT_FALSE(request->allHTTPHeaderFields().contains(QStringLiteral("User-Agent")));
    EXPECT_TRUE(request->httpBody().isEmpty());
    QString base;
    EXPECT_TRUE(serverAccepts(*request, QStringLiteral("cs"), QStringLiteral("ts"), &base));
    // The path is signed as it is sent: the blank once escaped in the URI, then again in the base.
    EXPECT_TRUE(base.startsWith(QStringLiteral("GET&http%3A%2F%2Fexample.com%2Fa%2520b&"))) << base.toStdString();

    // This overload takes the scheme before the host, here https.
    const auto https = OAuth1Signer::URLRequestForPathGET(QStringLiteral("/oauth"), {}, QStringLiteral("https"),
                                                          QStringLiteral("sandbox.test"), QStringLiteral("ck"),
                                                          QStringLiteral("cs"), QString(), QString());
    ASSERT_TRUE(https);
    EXPECT_EQ(https->url().toString(), QStringLiteral("https://sandbox.test/oauth"));
    EXPECT_TRUE(serverAccepts(*https, QStringLiteral("cs"), QString()));
}

TEST(OAuthRequests, HeaderHoldsOnlyTheProtocolParameters)
{
    // Each header item must be a lower-case name and a quoted value made only of unreserved
    // characters and "%" escapes.
    static const QRegularExpression pair(QStringLiteral("^[a-z_]+=\"[A-Za-z0-9%._~-]*\"$"));
    for (const QString& token : {QStringLiteral("tok"), QString()}) {
        const auto request = OAuth1Signer::URLRequestForPathGET(QStringLiteral("/p"), {{QStringLiteral("extra"), QStringLiteral("v")}},
                                                                QStringLiteral("api.test"), QStringLiteral("ck"),
                                                                QStringLiteral("cs"), token, QString());
        ASSERT_TRUE(request);
        const QString header = request->valueForHTTPHeaderField(QStringLiteral("Authorization"));
        ASSERT_TRUE(header.startsWith(QStringLiteral("OAuth ")));
        const QStringList pairs = header.mid(6).split(QLatin1Char(','));
        // With a token the header has the seven protocol items seen in the worked example; without
        // one, oauth_token is missing and six remain.
        EXPECT_EQ(pairs.size(), token.isNull() ? 6 : 7);
        for (const QString& p : pairs)
            EXPECT_TRUE(pair.match(p).hasMatch()) << p.toStdString();
        EXPECT_FALSE(header.contains(QStringLiteral("extra")));
        EXPECT_EQ(header.contains(QStringLiteral("oauth_token=")), !token.isNull());
        const QString signature = headerPairs(header).value(QStringLiteral("oauth_signature"));
        // A SHA-1 digest is 20 bytes, which Base64 turns into 28 characters with one "=" of
        // padding, and no line break.
        EXPECT_EQ(signature.size(), 28);
        EXPECT_FALSE(signature.contains(QLatin1Char('\n')));
    }
}

TEST(OAuthRequests, POSTBuilderSignsTheFormBody)
{
    EXPECT_FALSE(OAuth1Signer::URLRequestForPathPOST(QString(), {}, QStringLiteral("h"), QStringLiteral("k"),
                                                     QStringLiteral("s"), QString(), QString()));
    const OAuth1Signer::Parameters form{{QStringLiteral("x_auth_username"), QStringLiteral("me@example.com")},
                                        {QStringLiteral("x_auth_password"), QStringLiteral("p&ss word")},
                                        {QStringLiteral("x_auth_mode"), QStringLiteral("client_auth")}};
    const auto request = OAuth1Signer::URLRequestForPathPOST(QStringLiteral("/oauth/access_token"), form,
                                                             QStringLiteral("www.service.test"), QStringLiteral("ck"),
                                                             QStringLiteral("cs"), QString(), QString());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->httpMethod(), QStringLiteral("POST"));
    // Without a scheme argument the POST builder uses https, unlike the GET builder.
    EXPECT_EQ(request->url().toString(), QStringLiteral("https://www.service.test/oauth/access_token"));
    // The form body is sorted by name and escaped with "%20" for spaces and "%26" and "%40" for
    // "&" and "@".
    const QByteArray body = "x_auth_mode=client_auth&x_auth_password=p%26ss%20word&x_auth_username=me%40example.com";
    EXPECT_EQ(request->httpBody(), body);
    EXPECT_EQ(request->valueForHTTPHeaderField(QStringLiteral("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(request->valueForHTTPHeaderField(QStringLiteral("Content-Length")), QString::number(body.size()));
    EXPECT_FALSE(request->valueForHTTPHeaderField(QStringLiteral("Authorization")).contains(QStringLiteral("oauth_token")));
    QString base;
    EXPECT_TRUE(serverAccepts(*request, QStringLiteral("cs"), QString(), &base));
    // Body values are escaped twice in the base, as in the URL: "p&ss word" becomes
    // "p%26ss%20word", then "p%2526ss%2520word".
    EXPECT_TRUE(base.contains(QStringLiteral("x_auth_password%3Dp%2526ss%2520word"))) << base.toStdString();

    const auto empty = OAuth1Signer::URLRequestForPathPOST(QStringLiteral("/p"), {}, QStringLiteral("h.test"),
                                                           QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("t"),
                                                           QStringLiteral("u"));
    ASSERT_TRUE(empty);
    // With no form parameters the POST has no body and no Content-Type or Content-Length.
    EXPECT_TRUE(empty->httpBody().isEmpty());
    EXPECT_FALSE(empty->allHTTPHeaderFields().contains(QStringLiteral("Content-Type")));
    EXPECT_FALSE(empty->allHTTPHeaderFields().contains(QStringLiteral("Content-Length")));
}

TEST(OAuthRequests, NoncesTimeStampsAndClassWideSettings)
{
    // Each signer built without a nonce argument generates one, so two signers differ.
    const QString first = OAuth1Signer(QStringLiteral("k"), QStringLiteral("s"), QString(), QString()).OAuthParameters().value(QStringLiteral("oauth_nonce"));
    const QString second = OAuth1Signer(QStringLiteral("k"), QStringLiteral("s"), QString(), QString()).OAuthParameters().value(QStringLiteral("oauth_nonce"));
    EXPECT_NE(first, second);
    // The nonce is 36 characters of upper-case hex digits and dashes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(first).hasMatch()) << first.toStdString();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_LE(qAbs(OAuth1Signer::timeStamp().toLongLong() - now), 5);
    // The offset is a class-wide setting and shifts every later timestamp. It is reset to 0 right
    // after use so other tests see unshifted time.
    OAuth1Signer::setTimeStampOffset(-3600);
    const qint64 behind = OAuth1Signer(QStringLiteral("k"), QStringLiteral("s"), QString(), QString())
                              .OAuthParameters()
                              .value(QStringLiteral("oauth_timestamp"))
                              .toLongLong();
    OAuth1Signer::setTimeStampOffset(0);
    // Signed an hour behind the current time, within the same five seconds of slack as above.
    EXPECT_LE(qAbs(behind - (now - 3600)), 5);

    OAuth1Signer::setUserAgent(QStringLiteral("Quillo/2.5"));
    const auto withAgent = OAuth1Signer::URLRequestForPathGET(QStringLiteral("/"), {}, QStringLiteral("h.test"),
                                                              QStringLiteral("k"), QStringLiteral("s"), QString(), QString());
    // The user agent is also class-wide, so it is cleared again before the assertions can stop the
    // test.
    OAuth1Signer::setUserAgent(QString());
    ASSERT_TRUE(withAgent);
    EXPECT_EQ(withAgent->valueForHTTPHeaderField(QStringLiteral("User-Agent")), QStringLiteral("Quillo/2.5"));
    // Secrets never show in a request's description.
    const auto secret = OAuth1Signer::URLRequestForPathGET(QStringLiteral("/"), {}, QStringLiteral("h.test"), QStringLiteral("k"),
                                                           QStringLiteral("consumer-secret"), QStringLiteral("token"),
                                                           QStringLiteral("token-secret"));
    ASSERT_TRUE(secret);
    EXPECT_FALSE(secret->description().contains(QStringLiteral("oauth_signature")));
    // The description of a request hides both the signature and any of the secrets given to it.
    EXPECT_FALSE(secret->description().contains(QStringLiteral("secret")));
}

TEST(OAuthRequests, ASignedRequestVerifiesFromWhatThePeerReceived)
{
    peers::RoutePeer peer;
    // The wildcard route accepts any path under "/v2/blog/", including one with an escaped space.
    peer.route("GET", QStringLiteral("/v2/blog/*"), [](const peers::RecordedRequest&) {
        return peers::RoutePeer::Response{200, {{"Content-Type", "application/json"}}, "{}"};
    });
    ASSERT_TRUE(peer.start());
    // The Host given to the builder carries the peer's port, which the verifier keeps because it
    // is not a default port.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
    const auto request = OAuth1Signer::URLRequestForPathGET(
        QStringLiteral("/v2/blog/my blog.example/posts"),
        {{QStringLiteral("tag"), QStringLiteral("a&b c")}, {QStringLiteral("title"), QStringLiteral("Grüße ✓")},
         {QStringLiteral("api_key"), QStringLiteral("k*y")}},
        host, QStringLiteral("consumer"), QStringLiteral("c-secret"), QStringLiteral("token"), QStringLiteral("t-secret"));
    ASSERT_TRUE(request);
    auto operation = std::make_shared<QNHTTPRequestOperation>(*request);
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    ASSERT_EQ(peer.requestCount(), 1);
    const peers::RecordedRequest received = peer.requests().first();
    QString base;
    // Verified only from what arrived: the method, the Host header, the request target and the
    // Authorization header, as a server would see them.
    EXPECT_TRUE(serverAccepts(received.method, QStringLiteral("http"), received.header("Host"), received.target,
                              received.body, QString::fromLatin1(received.header("Authorization")),
                              QStringLiteral("c-secret"), QStringLiteral("t-secret"), &base))
        << base.toStdString() << "\n" << received.target.constData();
    // A wrong token secret must fail, so the earlier match cannot come from a check that accepts
    // everything.
    EXPECT_FALSE(serverAccepts(received.method, QStringLiteral("http"), received.header("Host"), received.target,
                               received.body, QString::fromLatin1(received.header("Authorization")),
                               QStringLiteral("c-secret"), QStringLiteral("wrong")));
}
