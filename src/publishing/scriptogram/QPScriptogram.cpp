/*
 * Signs a user in to Scriptogram and posts to their blog. authenticateWithScriptogramId fetches
 * /api/user/<id>, copies the username, full name and custom domain into the object, and only then
 * stores the id in the keyring under serviceIdentifier() with the username as the account.
 * publishEntry reads that id back and sends it as user_id in a form POST together with the
 * application key. Requests run on the object's own operation queue, which signOut cancels. The
 * three user fields are what gets archived, while the id stays in the keyring.
 */
#include "publishing/scriptogram/QPScriptogram.h"

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPServiceSettings.h"

#include "net/QNHTTPRequestOperation.h"
#include "publishing/QPKeyring.h"

#include "platform/Localization.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A JSON member as text; null for a missing member or JSON null.
QString jsonText(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    // Missing and JSON null both give a null string, which callers tell apart from an empty one:
    // the "reason" fallback tests isNull.
    if (v.isUndefined() || v.isNull())
        return {};
    // A number such as 42 comes back as "42" through QVariant, so a non-string member still reads
    // as text.
    return v.isString() ? v.toString() : v.toVariant().toString();
}

QString unexpectedErrorText()
{
    return platform::localized("Unexpected Scriptogram error.");
}

QUrl APIURL(const QString& path)
{
    // Plain http on the configured host, with the path appended as given; StrictMode makes a
    // malformed result an invalid QUrl rather than a repaired one.
    return QUrl(QStringLiteral("http://%1%2").arg(QPServiceSettings::scriptogramHost(), path), QUrl::StrictMode);
}

} // namespace

QPScriptogram::QPScriptogram() = default;

QPScriptogram::~QPScriptogram() = default;

std::span<const QPArchiveCoding::Field<QPScriptogram>> QPScriptogram::archiveFields()
{
    // These key strings are what the archive holds, so renaming one leaves values stored under the
    // old key unread; the id is not listed and lives only in the keyring.
    static const QPArchiveCoding::Field<QPScriptogram> fields[] = {
        {"username", &QPScriptogram::m_username},
        {"fullName", &QPScriptogram::m_fullName},
        {"customDomain", &QPScriptogram::m_customDomain},
    };
    return fields;
}

QString QPScriptogram::serviceIdentifier()
{
    // The keyring service name follows the host setting, so ids stored while another host was set
    // are not found.
    return QStringLiteral("Quillo: %1").arg(QPServiceSettings::scriptogramHost());
}

bool QPScriptogram::saveScriptogramId(const QString& scriptogramId, const QString& username,
                                     platform::Error* keyringError)
{
    // Only null strings are refused; an empty but non-null id or username still reaches the
    // keyring.
    if (scriptogramId.isNull() || username.isNull())
        return false;
    return QPKeyring::store(scriptogramId.toUtf8(), serviceIdentifier(), username, keyringError);
}

QString QPScriptogram::scriptogramIdForUsername(const QString& username)
{
    // Only the read's text is returned; whether the read failed is not checked here.
    return QPKeyring::read(serviceIdentifier(), username).text();
}

void QPScriptogram::removeScriptogramIdForUsername(const QString& username)
{
    QPKeyring::remove(serviceIdentifier(), username);
}

bool QPScriptogram::hasValidConfig() const
{
    if (m_username.isNull())
        return false;
    const QPKeyring::Read read = QPKeyring::read(serviceIdentifier(), m_username);
    // Besides a null username, false comes only from a read that succeeded but holds no text.
    return read.failed() || !read.text().isNull();
}

QString QPScriptogram::scriptogramId() const
{
    // With no username there is no account to look up, so the keyring is not touched.
    if (m_username.isNull())
        return {};
    return scriptogramIdForUsername(m_username);
}

QString QPScriptogram::domain() const
{
    // An empty custom domain counts as none; with host "h" and user "u1" the result is "h/u1".
    if (!m_customDomain.isEmpty())
        return m_customDomain;
    return QStringLiteral("%1/%2").arg(QPServiceSettings::scriptogramHost(), m_username);
}

QUrl QPScriptogram::blogURL() const
{
    return QUrl(QStringLiteral("http://") + domain());
}

void QPScriptogram::signOut()
{
    operationQueue().cancelAllOperations();
    // A null username means nothing was stored under an account, so no keyring call is made.
    if (!m_username.isNull())
        removeScriptogramIdForUsername(m_username);
}

void QPScriptogram::authenticateWithScriptogramId(const QString& scriptogramId, CompletionBlock completion)
{
    // A null id fails at once, with an empty error and no request.
    if (scriptogramId.isNull()) {
        if (completion)
            completion(false, {});
        return;
    }
    // The id is one path segment: characters that would change the path are escaped.
    net::URLRequest request(APIURL(QStringLiteral("/api/user/%1")
                                       .arg(QString::fromLatin1(QUrl::toPercentEncoding(scriptogramId)))));
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    // The captured shared pointer keeps the service alive until the request ends; shared_from_this
    // requires the object to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<QPScriptogram>(shared_from_this());
    operation->setCompletionBlockWithSuccess(
        [self, scriptogramId, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& body) {
            const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray());
            // A body that is not a JSON object, such as an array or invalid JSON, is reported as
            // an invalid id (-1001).
            if (!document.isObject()) {
                if (completion)
                    completion(false, QPMakeError(ErrorDomain, -1001, QStringLiteral("Invalid Scriptogram ID")));
                return;
            }
            const QJsonObject user = document.object();
            // The setters run before the check below, so after a -1002 failure the object already
            // holds the reply's values.
            self->setUsername(jsonText(user, QStringLiteral("username")));
            self->setFullName(jsonText(user, QStringLiteral("full_name")));
            self->setCustomDomain(jsonText(user, QStringLiteral("custom_domain")));
            // A missing "username" member gives a null name, which fails this non-empty test.
            if (!self->hasValidUserInfo()) {
                if (completion)
                    completion(false,
                               QPMakeError(ErrorDomain, -1002, QStringLiteral("Invalid Scriptogram user information")));
                return;
            }
            // Signed in only once the id is kept.
            platform::Error keyringError;
            // A keyring refusal turns into the service's error, carrying "Scriptogram" as the
            // detail and the keyring's own error.
            if (!saveScriptogramId(scriptogramId, self->username(), &keyringError)) {
                if (completion)
                    completion(false, QPKeyring::serviceError(ErrorDomain, self->serviceDetail(), keyringError));
                return;
            }
            if (completion)
                completion(true, {});
        },
        [self, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            // Transport failures are wrapped as -1003, with the underlying error attached.
            if (completion)
                completion(false, QPMakeError(ErrorDomain, -1003,
                                              QStringLiteral("Could not retrieve Scriptogram user information. Please "
                                                             "check your internet connection."),
                                              error));
        });
    operationQueue().addOperation(operation);
}

std::shared_ptr<QPPublishingEntry> QPScriptogram::entryWithText(const QString& text, const QString& title) const
{
    auto entry = std::make_shared<QPScriptogramEntry>();
    entry->text = text;
    // The title goes into name, and the text stays raw Markdown because acceptsMarkdown is true.
    entry->name = title;
    return entry;
}

void QPScriptogram::publishEntry(const std::shared_ptr<QPPublishingEntry>& anEntry, CompletionBlock completion)
{
    const auto entry = entryOfKind<QPScriptogramEntry>(anEntry, completion);
    if (!entry)
        return;
    // With a null username the keyring is not read, and a default-constructed Read is used
    // instead.
    const QPKeyring::Read stored =
        m_username.isNull() ? QPKeyring::Read() : QPKeyring::read(serviceIdentifier(), m_username);
    // Only a failed read stops the post; a read that finds nothing still sends the request with
    // whatever text it holds as user_id.
    if (stored.failed()) {
        if (completion)
            completion(false, QPKeyring::serviceError(ErrorDomain, serviceDetail(), stored.keyringError));
        return;
    }
    const QString userId = stored.text();
    net::URLRequest request(APIURL(QStringLiteral("/api/article/post/")));
    request.setHTTPMethod(QStringLiteral("POST"));
    // This call takes the value first and the header name second.
    request.setValueForHTTPHeaderField(QStringLiteral("application/x-www-form-urlencoded"),
                                       QStringLiteral("Content-Type"));
    // Every field is form-encoded, so that no value can add fields of its own.
    const QString body = QStringLiteral("app_key=%1&user_id=%2&name=%3&text=%4")
                             .arg(QPScriptogramEntry::formEncoded(QPServiceSettings::scriptogramAppKey()),
                                  QPScriptogramEntry::formEncoded(userId), entry->nameURLEncoded(),
                                  entry->textURLEncoded());
    // For example a title "a b&c" is sent as "a%20b%26c", so its "&" cannot start a new field.
    request.setHTTPBody(body.toUtf8());
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    auto self = std::static_pointer_cast<QPScriptogram>(shared_from_this());
    operation->setCompletionBlockWithSuccess(
        [self, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& reply) {
            const QJsonDocument document = QJsonDocument::fromJson(reply.toByteArray());
            const QJsonObject object = document.object();
            // Success requires an object whose "status" is exactly the string "success"; any other
            // well-formed reply is a failure.
            if (document.isObject() && object.value(QStringLiteral("status")) == QJsonValue(QStringLiteral("success"))) {
                if (completion)
                    completion(true, {});
                return;
            }
            // A missing or null "reason", or a reply that is not an object, falls back to the
            // localized generic text; all post failures use code 0.
            QString reason = document.isObject() ? jsonText(object, QStringLiteral("reason")) : QString();
            if (reason.isNull())
                reason = unexpectedErrorText();
            if (completion)
                completion(false, QPMakeError(PostErrorDomain, 0, reason));
        },
        [self, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            // Transport failures reuse the generic text and attach the underlying error.
            if (completion)
                completion(false, QPMakeError(PostErrorDomain, 0, unexpectedErrorText(), error));
        });
    operationQueue().addOperation(operation);
}

bool QPScriptogram::isEqual(const QPPublishingService& other) const
{
    const auto* that = dynamic_cast<const QPScriptogram*>(&other);
    // Equality rests on the username alone; an object with a null username is unequal to
    // everything, itself included.
    return that && !m_username.isNull() && m_username == that->m_username;
}
