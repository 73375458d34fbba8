// Finding a site's XML-RPC endpoint from the address the user typed: normalising the address,
// reading the endpoint from the site's page, and checking it with "system.listMethods".

#include "publishing/metaweblog/QPMetaWeblog.h"

#include "publishing/QPURLSession.h"

#include "net/NetworkingErrors.h"
#include "net/xmlrpc/QNXMLRPCClient.h"

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/URLError.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

platform::Error endpointError(qint64 code, const QString& description, const platform::Error& underlying = {})
{
    return QPMakeError(QPMetaWeblog::ErrorDomain, code, description, underlying);
}

const QString kNotFoundText = QStringLiteral(
    "WordPress XML-RPC interface not found. Confirm that the given address points to a WordPress blog.");

// The first capture of the pattern in the page, or a null string.
QString firstCapture(const QString& pattern, const QString& page)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = expression.match(page);
    return match.hasMatch() ? match.captured(1) : QString();
}

QUrl urlFromString(const QString& string)
{
    if (string.isEmpty())
        return {};
    const QUrl url(string, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace

QString QPMetaWeblog::normalizedURLStringFromString(const QString& string)
{
    qsizetype start = 0;
    qsizetype end = string.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(string.at(start)))
        ++start;
    while (end > start && blank(string.at(end - 1)))
        --end;
    QString normalized = string.mid(start, end - start);
    if (!normalized.startsWith(QLatin1String("http://")) && !normalized.startsWith(QLatin1String("https://")))
        normalized = QStringLiteral("http://%1").arg(normalized);
    for (const char* pattern : {"/wp-login.php$", "/wp-admin/?$", "/?$"}) {
        normalized.replace(QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption),
                           QString());
    }
    return normalized;
}

QUrl QPMetaWeblog::extractXMLRPCFromString(const QString& page, platform::Error* error)
{
    if (!page.isNull()) {
        const QUrl pingback =
            urlFromString(firstCapture(QStringLiteral("<link[ \\t]*rel=\"pingback\"[ \\t]*href=\"(.*?)\"[ \\t]*/?>"), page));
        if (!pingback.isEmpty())
            return pingback;
        const QUrl rsd =
            urlFromString(firstCapture(QStringLiteral("<link[ \\t]*rel=\"EditURI\".*href=\"(.*?)\\?rsd\"[ \\t]*/?>"), page));
        if (!rsd.isEmpty())
            return rsd;
    }
    if (error)
        *error = endpointError(-1006, kNotFoundText);
    return {};
}

void QPMetaWeblog::getXMLRPCURLForSite(const QString& normalizedSite, EndpointCompletion completion)
{
    net::URLRequest request{QUrl(normalizedSite)};
    QPURLSession::sharedSession()->dataTaskWithRequest(
        request, [completion](const QByteArray& data, const net::URLResponse&, const platform::Error& error) {
            if (error.isValid()) {
                platform::Dispatch::mainAsync([completion, error] { completion({}, error); });
                return;
            }
            // Runs on the session's queue: the page may be large.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString page = decoder.decode(data);
            if (decoder.hasError())
                page = QString();
            platform::Error searchError;
            const QUrl endpoint = extractXMLRPCFromString(page, &searchError);
            platform::Dispatch::mainAsync([completion, endpoint, searchError] { completion(endpoint, searchError); });
        });
}

namespace {

// Whether an endpoint found at a page may later receive the password; the refusal otherwise.
using EndpointJudge = std::function<platform::Error(const QUrl& endpoint)>;

// One attempt at one normalised address: the endpoint (named by the address itself or by the
// page there), judged before anything is sent to it, then checked.
void findAndValidateEndpoint(const QString& normalized, EndpointJudge judge, QPMetaWeblog::EndpointCompletion completion)
{
    auto validate = [judge, completion](const QUrl& endpoint, const platform::Error& error) {
        if (endpoint.isEmpty()) {
            completion({}, error);
            return;
        }
        if (const platform::Error refused = judge(endpoint); refused.isValid()) {
            completion({}, refused);
            return;
        }
        QPMetaWeblog::validateXMLRPCEdndpointURL(endpoint, [completion, endpoint](bool valid, const platform::Error& error) {
            completion(valid ? endpoint : QUrl(), valid ? platform::Error() : error);
        });
    };
    if (normalized.contains(QLatin1String("xmlrpc.php"), Qt::CaseInsensitive)) {
        const QUrl endpoint = urlFromString(normalized);
        const platform::Error error =
            endpoint.isEmpty() ? endpointError(-1006, QStringLiteral("Not a valid XML-RPC URL.")) : platform::Error();
        platform::Dispatch::mainAsync([validate, endpoint, error] { validate(endpoint, error); });
        return;
    }
    QPMetaWeblog::getXMLRPCURLForSite(normalized, validate);
}

} // namespace

void QPMetaWeblog::xmlrpcEndpointURLForSite(const QString& site, EndpointCompletion completion)
{
    const QString normalized = normalizedURLStringFromString(site);
    const QString plainAuthority = plainHTTPAuthorityForTypedAddress(site);
    const QString typedHost = QUrl(normalized).host().toLower();
    // The endpoint a page names gets the password only when it is https (or the plain http site
    // the user typed). A page read without TLS could be anybody's: the endpoint it names must then
    // also be on the typed host.
    auto judgeFor = [plainAuthority, typedHost](const QString& pageAddress) -> EndpointJudge {
        const bool pageIsSecure = pageAddress.startsWith(QLatin1String("https://"));
        return [plainAuthority, typedHost, pageIsSecure](const QUrl& endpoint) {
            const bool sameHost = endpoint.host().toLower() == typedHost;
            if (!endpointMayReceiveCredentials(endpoint, plainAuthority) || (!pageIsSecure && !sameHost))
                return insecureEndpointError(endpoint);
            return platform::Error();
        };
    };
    auto finish = [completion](const QUrl& endpoint, const platform::Error& error) {
        if (completion)
            completion(endpoint, error);
    };
    const QString typed = site.trimmed();
    if (typed.startsWith(QLatin1String("http://")) || typed.startsWith(QLatin1String("https://"))) {
        findAndValidateEndpoint(normalized, judgeFor(normalized), finish);
        return;
    }
    // Without a scheme the secure address comes first; plain http only when it fails.
    const QString secure = QStringLiteral("https://") + normalized.mid(int(qstrlen("http://")));
    findAndValidateEndpoint(secure, judgeFor(secure), [normalized, judgeFor, finish](const QUrl& endpoint,
                                                                                    const platform::Error& error) {
        if (!endpoint.isEmpty() || (error.domain == QPMetaWeblog::ErrorDomain && error.code == -1007)) {
            finish(endpoint, error);
            return;
        }
        findAndValidateEndpoint(normalized, judgeFor(normalized), finish);
    });
}

namespace {
// What a check of the interface answered with nothing tells the writer (an empty body, or a
// document without a value).
platform::Error emptyResponseError()
{
    return endpointError(-1001, QStringLiteral("WordPress XML-RPC interface returned an empty response. Check your "
                                               "WordPress configuration or contact your administrator."));
}
} // namespace

void QPMetaWeblog::validateXMLRPCEdndpointURL(const QUrl& endpoint, ValidationCompletion completion)
{
    auto client = std::make_shared<QNXMLRPCClient>(endpoint);
    client->callMethod(
        QStringLiteral("system.listMethods"), {},
        [client, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& value) {
            if (!completion)
                return;
            if (value.isValid())
                completion(true, {});
            else
                completion(false, emptyResponseError());
        },
        [client, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            if (!completion)
                return;
            if (error.domain == QuilloNetworkingErrorDomain && error.code == platform::URLErrorZeroByteResource)
                completion(false, emptyResponseError());
            else if (error.code == -1011)
                completion(false, endpointError(-1001,
                                                platform::localized("WordPress XML-RPC returned bad server response. Check "
                                                                    "your WordPress configuration or contact your "
                                                                    "administrator."),
                                                error));
            else
                completion(false, error);
        });
}
