/*
 * Publishes to Medium with a personal access token kept in the keyring under the account's
 * username. Signing in checks the token against /v1/me and stores it before recording the account.
 * Publishing posts the entry as JSON to the user's posts path, and uploads send one image as
 * multipart form data. Every request goes through runRequest: the shared session runs it, judge
 * turns the reply into data or an error on the session's queue, and then the reply handler and the
 * completion run on the main thread.
 */
#include "publishing/medium/QPMedium.h"

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPPublishingKit.h"
#include "publishing/QPServiceSettings.h"
#include "publishing/QPURLSession.h"

#include "publishing/QPKeyring.h"

#include "net/NetworkingErrors.h"

#include "platform/Dispatch.h"
#include "platform/Precondition.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// All service errors share QPMedium::ErrorDomain. The codes used here are 1002 for a missing
// token, 1010 for a body that cannot be encoded, 1020 for an unexpected reply and 1021 for
// Medium's own error.
platform::Error mediumError(qint64 code, const QString& description)
{
    return QPMakeError(QPMedium::ErrorDomain, code, description);
}

const QString kUnexpectedResponse = QStringLiteral("Medium returned an unexpected response");

// The reply's verdict: the object under "data", or the error to report.
struct Verdict {
    QVariantMap data;
    platform::Error error;
};

// Checks run in this order: transport error, unparsable or non-object body, Medium's "errors"
// list, non-2xx status, then data. A 401 with {"errors":[{"message":"Token was invalid."}]} gives
// 1021 with that message. A 500 with an HTML body gives 1020 carrying the URL and response, while
// a 200 with bad JSON gives a bare 1020. A 200 with {"data":{"id":"x"}} gives that map.
Verdict judge(const QByteArray& body, const net::URLResponse& response, const platform::Error& transportError)
{
    if (transportError.isValid())
        return {{}, transportError};
    // A status outside 2xx is never a success, whatever object comes with it.
    const bool refused = response.isHTTP() && (response.statusCode() < 200 || response.statusCode() > 299);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A refusal without Medium's own words keeps the status it came with, for the user's message.
    const auto refusal = [&response] {
        platform::Error error = mediumError(1020, kUnexpectedResponse);
        error.userInfo.insert(platform::URLErrorFailingURLErrorKey, response.url());
        error.userInfo.insert(QuilloNetworkingOperationFailingURLResponseErrorKey, QVariant::fromValue(response));
        return error;
    };
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {{}, refused ? refusal() : mediumError(1020, kUnexpectedResponse)};
    const QVariantMap object = document.object().toVariantMap();
    const auto errors = object.constFind(QStringLiteral("errors"));
    // A JSON null under "errors" is not an error. An empty list, or a first entry without a
    // message, falls back to the stock text.
    if (errors != object.constEnd() && errors->isValid() && errors->metaType().id() != QMetaType::Nullptr) {
        QString message;
        const QVariantList list = errors->toList();
        if (!list.isEmpty())
            message = list.first().toMap().value(QStringLiteral("message")).toString();
        return {{}, mediumError(1021, message.isEmpty() ? kUnexpectedResponse : message)};
    }
    if (refused)
        return {{}, refusal()};
    // A missing or non-object "data" gives an empty map, not an error.
    return {object.value(QStringLiteral("data")).toMap(), {}};
}

// A file name as it may stand in a quoted header parameter.
QString quotedParameterValue(const QString& name)
{
    // Quotes and line breaks are percent-escaped, so the value can neither close the quoted
    // parameter nor start a new header line: a"b.png becomes a%22b.png.
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("%22"));
    escaped.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return escaped;
}

// A value as one path segment: every character outside the unreserved set is escaped. Nothing
// for a value that would be no segment at all, or a dot segment that climbs the path (an escaped
// dot is a dot again to every address parser).
std::optional<QString> pathSegment(const QString& value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        return std::nullopt;
    // QUrl::toPercentEncoding leaves only letters, digits, '-', '.', '_' and '~' as they are, so
    // "a/b" becomes "a%2Fb" and cannot add a segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QPMedium::QPMedium() = default;
QPMedium::~QPMedium() = default;

std::span<const QPArchiveCoding::Field<QPMedium>> QPMedium::archiveFields()
{
    static const QPArchiveCoding::Field<QPMedium> fields[] = {
        {"userId", &QPMedium::m_userId},
        {"userURL", &QPMedium::m_userURL},
        {"username", &QPMedium::m_username},
        {"fullName", &QPMedium::m_fullName},
    };
    return fields;
}

std::shared_ptr<QPURLSession> QPMedium::URLSession()
{
    // The shared session is taken on first use and kept.
    if (!m_URLSession)
        m_URLSession = QPURLSession::sharedSession();
    return m_URLSession;
}

QString QPMedium::accessToken() const
{
    // Null without a username, and then no keyring read is made.
    if (m_username.isNull())
        return {};
    return QPKeyring::read(serviceIdentifier(), m_username).text();
}

std::optional<QString> QPMedium::accessTokenForRequest(platform::Error* error) const
{
    // Unlike accessToken, this tells the two failures apart. A keyring that cannot be read reports
    // the keyring's service error; a missing token reports 1002. Without a username, the default
    // Read is checked instead of the keyring.
    const QPKeyring::Read read = m_username.isNull() ? QPKeyring::Read() : QPKeyring::read(serviceIdentifier(), m_username);
    if (read.failed()) {
        *error = QPKeyring::serviceError(ErrorDomain, serviceDetail(), read.keyringError);
        return std::nullopt;
    }
    const QString token = read.text();
    if (token.isNull()) {
        *error = mediumError(1002, QStringLiteral("Unauthorized: Missing access token."));
        return std::nullopt;
    }
    return token;
}

bool QPMedium::saveAccessToken(const QString& token, const QString& username, platform::Error* keyringError)
{
    // A null token or username returns false without touching the keyring and leaves keyringError
    // unset, which sign-in then reports as 1020.
    if (token.isNull() || username.isNull())
        return false;
    return QPKeyring::store(token.toUtf8(), serviceIdentifier(), username, keyringError);
}

void QPMedium::deleteAccessToken(const QString& username)
{
    QPKeyring::remove(serviceIdentifier(), username);
}

void QPMedium::signOut()
{
    deleteAccessToken(m_username);
}

net::URLRequest QPMedium::APIRequest(const QString& host, const QString& path, const QString& token) const
{
    // Always https; the token is sent as a Bearer authorization.
    QUrl url(QStringLiteral("https://") + host);
    // The path is given escaped; strict parsing keeps each escape as it is.
    url.setPath(path, QUrl::StrictMode);
    net::URLRequest request(url);
    request.setValueForHTTPHeaderField(QStringLiteral("Bearer %1").arg(token), QStringLiteral("Authorization"));
    return request;
}

void QPMedium::runRequest(const net::URLRequest& request, ReplyHandler handler,
                          std::function<void(bool, const platform::Error&)> completion)
{
    // Both the session callback and the main-thread block keep the service alive until the
    // completion has run.
    auto self = std::static_pointer_cast<QPMedium>(shared_from_this());
    URLSession()->dataTaskWithRequest(
        request, [self, handler, completion](const QByteArray& body, const net::URLResponse& response,
                                             const platform::Error& error) {
            // Judged on the session's queue; the account and the entry change on the main thread
            // only, just before the completion, so that nobody reads them half written.
            const Verdict verdict = judge(body, response, error);
            platform::Dispatch::mainAsync([self, handler, completion, verdict] {
                // The handler runs only on success and before the completion, so the completion
                // sees what it wrote.
                if (!verdict.error.isValid() && handler)
                    handler(verdict.data);
                if (completion)
                    completion(!verdict.error.isValid(), verdict.error);
            });
        });
}

void QPMedium::authenticateWithAccessToken(const QString& token, CompletionBlock completion)
{
    net::URLRequest request = APIRequest(QPServiceSettings::mediumWebHost(), QStringLiteral("/v1/me"), token);
    // The reply's user object is shared between the handler, which fills it, and the completion,
    // which reads it.
    auto user = std::make_shared<QVariantMap>();
    auto self = std::static_pointer_cast<QPMedium>(shared_from_this());
    runRequest(
        request, [user](const QVariantMap& data) { *user = data; },
        [self, user, token, completion](bool success, const platform::Error& error) {
            if (!success) {
                if (completion)
                    completion(false, error);
                return;
            }
            // Signed in only once the token is kept; until then the account stays as it was.
            const QString username = reply_text(*user, QStringLiteral("username"));
            platform::Error keyringError;
            // A keyring refusal becomes the keyring service error. A reply without a username
            // saves nothing and reports 1020.
            if (!saveAccessToken(token, username, &keyringError)) {
                if (completion)
                    completion(false, keyringError.isValid()
                                          ? QPKeyring::serviceError(ErrorDomain, self->serviceDetail(), keyringError)
                                          : mediumError(1020, kUnexpectedResponse));
                return;
            }
            self->m_userId = reply_text(*user, QStringLiteral("id"));
            self->m_username = username;
            self->m_fullName = reply_text(*user, QStringLiteral("name"));
            self->m_userURL = reply_text(*user, QStringLiteral("url"));
            if (completion)
                completion(true, {});
        });
}

std::shared_ptr<QPPublishingEntry> QPMedium::entryWithText(const QString& text, const QString& title) const
{
    // Entries start as HTML drafts.
    auto entry = std::make_shared<QPMediumEntry>();
    entry->title = title;
    entry->content = text;
    entry->contentFormat = QStringLiteral("html");
    entry->publishStatus = QStringLiteral("draft");
    return entry;
}

void QPMedium::publishEntry(const std::shared_ptr<QPPublishingEntry>& anEntry, CompletionBlock completion)
{
    const auto entry = entryOfKind<QPMediumEntry>(anEntry, completion);
    if (!entry)
        return;
    platform::Error tokenError;
    // The token is read from the keyring at each publish, so a sign-out takes effect at once.
    const std::optional<QString> token = accessTokenForRequest(&tokenError);
    if (!token) {
        if (completion)
            completion(false, tokenError);
        return;
    }
    // The user id came from a reply: it stays one path segment whatever it holds.
    const std::optional<QString> userSegment = pathSegment(m_userId);
    // An empty, "." or ".." user id fails with 1020 before any request is made.
    if (!userSegment) {
        if (completion)
            completion(false, mediumError(1020, kUnexpectedResponse));
        return;
    }
    net::URLRequest request = APIRequest(QPServiceSettings::mediumAPIHost(),
                                         QStringLiteral("/v1/users/%1/posts").arg(*userSegment), *token);
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
    request.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Accept"));
    request.setValueForHTTPHeaderField(QStringLiteral("utf-8"), QStringLiteral("Accept-Charset"));

    QJsonObject body;
    // Null fields are left out of the JSON rather than sent as empty strings.
    if (!entry->title.isNull())
        body.insert(QStringLiteral("title"), entry->title);
    if (!entry->content.isNull())
        body.insert(QStringLiteral("content"), entry->content);
    if (!entry->contentFormat.isNull())
        body.insert(QStringLiteral("contentFormat"), entry->contentFormat);
    if (!entry->publishStatus.isNull())
        body.insert(QStringLiteral("publishStatus"), entry->publishStatus);
    if (entry->tags)
        body.insert(QStringLiteral("tags"), QJsonValue::fromVariant(*entry->tags));
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (json.isEmpty()) {
        if (completion)
            completion(false, mediumError(1010, QStringLiteral("Unable to convert input to valid JSON.")));
        return;
    }
    request.setHTTPBody(json);
    runRequest(
        request,
        [entry](const QVariantMap& data) {
            // On success the entry takes the post's id, author, URL and the status from the reply,
            // replacing the status that was sent.
            entry->postid = reply_text(data, QStringLiteral("id"));
            entry->authorId = reply_text(data, QStringLiteral("authorId"));
            entry->url = reply_text(data, QStringLiteral("url"));
            entry->publishStatus = reply_text(data, QStringLiteral("publishStatus"));
        },
        completion);
}

bool QPMedium::implements(Operation operation) const
{
    // Only the two upload operations are offered.
    return operation == Operation::UploadFileAtURL || operation == Operation::UploadFileData;
}

void QPMedium::uploadFileData(const QByteArray& data, const QString& name, const QString& mimeType,
                              UploadCompletionBlock completion)
{
    // Empty data fails at once with no error and no address.
    if (data.isEmpty()) {
        if (completion)
            completion(false, {}, {});
        return;
    }
    platform::Error tokenError;
    const std::optional<QString> token = accessTokenForRequest(&tokenError);
    if (!token) {
        if (completion)
            completion(false, tokenError, {});
        return;
    }
    net::URLRequest request = APIRequest(QPServiceSettings::mediumAPIHost(), QStringLiteral("/v1/images"), *token);
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setValueForHTTPHeaderField(QStringLiteral("multipart/form-data; boundary=%1").arg(FormBoundary),
                                       QStringLiteral("Content-Type"));
    request.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Accept"));
    request.setValueForHTTPHeaderField(QStringLiteral("utf-8"), QStringLiteral("Accept-Charset"));
    // One part named "image": the boundary line, the disposition with the file name, the content
    // type, a blank line, the bytes, CRLF, and the closing boundary with its trailing dashes.
    QByteArray body;
    body += QStringLiteral("--%1\r\n").arg(FormBoundary).toUtf8();
    body += QStringLiteral("Content-Disposition: form-data; name=\"image\"; filename=\"%1\"\r\n")
                .arg(quotedParameterValue(name))
                .toUtf8();
    body += QStringLiteral("Content-Type: %1\r\n").arg(quotedParameterValue(mimeType)).toUtf8();
    body += "\r\n";
    body += data;
    body += "\r\n";
    body += QStringLiteral("--%1--\r\n").arg(FormBoundary).toUtf8();
    request.setHTTPBody(body);

    // Filled by the handler on success and read by the completion; on failure the address passed
    // on is an invalid QVariant.
    auto address = std::make_shared<QString>();
    runRequest(
        request, [address](const QVariantMap& reply) { *address = reply_text(reply, QStringLiteral("url")); },
        [completion, address](bool success, const platform::Error& error) {
            if (completion)
                completion(success, error, success ? QVariant(*address) : QVariant());
        });
}

QUrl QPMedium::blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& anEntry) const
{
    const auto entry = std::dynamic_pointer_cast<QPMediumEntry>(anEntry);
    // Any other entry kind breaks the precondition.
    QUILLO_PRECONDITION(entry != nullptr, "[entry isKindOfClass:[QPMediumEntry class]]");
    return QUrl(entry->url);
}

bool QPMedium::isEqual(const QPPublishingService& other) const
{
    const auto* that = dynamic_cast<const QPMedium*>(&other);
    // An account without a user id equals no other, not even one with an equally null id.
    return that && !m_userId.isNull() && m_userId == that->m_userId;
}

QString QPMedium::debugDescription() const
{
    // The token itself is never printed, only whether one is stored; this reads the keyring.
    const QString token = accessToken().isNull() ? QStringLiteral("(none)") : QStringLiteral("<redacted>");
    return QStringLiteral("Medium client { token: %1; userId: %2; username: %3; fullName: %4; url: %5;")
        .arg(token, m_userId, m_username, m_fullName, m_userURL);
}
