/*
 * Signs a user in to Tumblr through QPTumblrXAuth, keeps the resulting token pair in the keyring
 * and in m_credentials, lists the user's blogs, and posts text entries to the selected blog with
 * OAuth 1 signed requests. Signing in has to come before retrieveUserInfoWithCompletionBlock fills
 * m_blogs, and publishEntry needs a blog, which selectedBlog takes from that list. Every request
 * goes through send, which queues it on the object's operation queue and routes transport failures
 * through failureError, where a 401 status in the reply deletes the stored credentials. Only the
 * username, the blog list and the selected blog are archived.
 */
#include "publishing/tumblr/QPTumblr.h"

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPPublishingKit.h"
#include "publishing/QPServiceSettings.h"

#include "net/QNHTTPRequestOperation.h"
#include "publishing/QPKeyring.h"
#include "net/oauth/OAuth1Signer.h"

#include "platform/Localization.h"
#include "platform/Precondition.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject replyObject(const QVariant& response)
{
    return QJsonDocument::fromJson(response.toByteArray()).object();
}

// An id as text: integers exactly as sent, text as it is.
QString idText(const QJsonValue& value)
{
    // A numeric id is kept exact: an integer like 123456789012345678 held as LongLong prints in
    // full, where going through a double would lose digits.
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const QVariant v = value.toVariant();
        if (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Int)
            return QString::number(v.toLongLong());
        // Non-integer numbers use 17 significant digits.
        return QString::number(value.toDouble(), 'g', 17);
    }
    // Any other type gives a null string, which blogURLForEntry then treats as no post id.
    return {};
}

} // namespace

QPTumblr::QPTumblr() = default;

QPTumblr::~QPTumblr()
{
    // An in-flight sign-in is cancelled along with the account; its block holds only a weak
    // pointer, so it finds no account afterwards.
    if (m_tumblrXAuth)
        m_tumblrXAuth->cancelAuthenticate();
}

// MARK: archiving

platform::ArchivedObject QPTumblr::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("username"), m_username);
    QPArchiveCoding::encodeObjects(archived.values, QStringLiteral("blogs"), m_blogs);
    // selectedBlog() may re-point m_selectedBlog first, so with no selection but some blogs, the
    // first blog is what gets archived.
    if (const auto selected = selectedBlog())
        archived.values.insert(QStringLiteral("selectedBlog"), QVariant::fromValue(selected->encodeWithCoder()));
    return archived;
}

std::shared_ptr<QPTumblr> QPTumblr::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto service = std::make_shared<QPTumblr>();
    service->setUsername(QPArchiveCoding::decodeString(archived.values, QStringLiteral("username")));
    service->setBlogs(QPArchiveCoding::decodeObjects<QPTumblrBlog>(archived.values, QStringLiteral("blogs"),
                                                                   QPTumblrBlog::ClassName,
                                                                   &QPTumblrBlog::decodeWithCoder));
    // The selected blog is decoded as its own object; on first access selectedBlog() swaps it for
    // the list's blog with the same URL.
    if (const auto selected =
            QPArchiveCoding::decodeObject(archived.values, QStringLiteral("selectedBlog"), QPTumblrBlog::ClassName))
        service->setSelectedBlog(QPTumblrBlog::decodeWithCoder(*selected));
    return service;
}

// MARK: account

std::shared_ptr<QPTumblrBlog> QPTumblr::selectedBlog() const
{
    if (m_selectedBlog) {
        // The first check is pointer identity; the loop below then matches by URL, which is the
        // case after the list has been rebuilt with new objects.
        if (m_blogs.contains(m_selectedBlog))
            return m_selectedBlog;
        for (const auto& blog : m_blogs) {
            if (blog && blog->url() == m_selectedBlog->url()) {
                m_selectedBlog = blog;
                return blog;
            }
        }
    }
    // A selection that no blog matches gives way to the first blog, so the old selection is lost.
    if (!m_blogs.isEmpty()) {
        m_selectedBlog = m_blogs.first();
        return m_selectedBlog;
    }
    // With an empty list the stored selection is returned as it is, which may be null or a blog
    // outside the list.
    return m_selectedBlog;
}

QUrl QPTumblr::selectedBlogURL() const
{
    const auto blog = selectedBlog();
    // With no blog the result is an empty URL, and serviceTitle likewise gives a null string.
    return blog ? blog->url() : QUrl();
}

QString QPTumblr::serviceTitle() const
{
    const auto blog = selectedBlog();
    return blog ? blog->domain() : QString();
}

QString QPTumblr::serviceIdentifier()
{
    // Keyring entries are named after the API host, so changing that setting leaves earlier
    // credentials unfound.
    return QStringLiteral("Quillo: %1").arg(QPServiceSettings::tumblrAPIHost());
}

bool QPTumblr::isAuthenticated()
{
    const auto record = credentials();
    // Only a record holding a non-null token counts as signed in.
    return record && !record->authenticationToken.isNull();
}

void QPTumblr::signOut()
{
    operationQueue().cancelAllOperations();
    // Unlike tearDown, this deletes the stored credentials; tearDown keeps them and only drops the
    // sign-in client and pending requests.
    deleteTumblrCredentials();
}

void QPTumblr::tearDown()
{
    if (m_tumblrXAuth)
        m_tumblrXAuth->cancelAuthenticate();
    m_tumblrXAuth.reset();
    operationQueue().cancelAllOperations();
}

bool QPTumblr::isTumblrAuthenticationError(const platform::Error& error)
{
    // The 401 is read from the reply body's meta.status through reply_json_integer, not from the
    // transport error's own code.
    return reply_json_integer(error, QStringLiteral("meta"), QStringLiteral("status")) == 401;
}

platform::Error QPTumblr::failureError(const platform::Error& error)
{
    if (!isTumblrAuthenticationError(error))
        return error;
    // Deleting the credentials is a side effect of reporting, so each 401 signs the account out.
    deleteTumblrCredentials();
    // The original error stays attached beneath the -1001.
    return QPMakeError(ErrorDomain, -1001, platform::localized("Invalid username or password."), error);
}

void QPTumblr::send(const std::optional<net::URLRequest>& request, const platform::Error& unsignedError,
                    QNHTTPRequestOperation::SuccessBlock success, CompletionBlock completion)
{
    // An empty request means signing failed, so unsignedError is reported and nothing is queued;
    // publishEntry passes an empty error for this case.
    if (!request) {
        if (completion)
            completion(false, unsignedError);
        return;
    }
    auto operation = std::make_shared<QNHTTPRequestOperation>(*request);
    auto self = std::static_pointer_cast<QPTumblr>(shared_from_this());
    // The caller's success block runs as given, while every failure is rewritten by failureError
    // before it reaches the completion.
    operation->setCompletionBlockWithSuccess(
        std::move(success),
        [self, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            const platform::Error reported = self->failureError(error);
            if (completion)
                completion(false, reported);
        });
    operationQueue().addOperation(operation);
}

// MARK: sign-in and blogs

void QPTumblr::authenticateWithUsername(const QString& username, const QString& password, CompletionBlock completion)
{
    // Each call builds a new client, which replaces any earlier one.
    m_tumblrXAuth = std::make_shared<QPTumblrXAuth>();
    m_tumblrXAuth->setConsumerKey(QPServiceSettings::tumblrConsumerKey());
    m_tumblrXAuth->setConsumerSecret(QPServiceSettings::tumblrConsumerSecret());
    // The sign-in client belongs to the account: its block must not keep the account alive.
    std::weak_ptr<QPTumblr> weak = std::static_pointer_cast<QPTumblr>(shared_from_this());
    m_tumblrXAuth->authenticateWithUsername(
        username, password,
        [weak, username, completion](const std::shared_ptr<QPTumblrCredentials>& record, const platform::Error& error) {
            const auto self = weak.lock();
            // Without a completion block the result is dropped and nothing is saved.
            if (!self || !completion)
                return;
            if (record) {
                // Signed in only once the pair is kept.
                const QString previousUsername = self->m_username;
                // m_username is set before saving and restored if the keyring refuses, so a failed
                // save leaves the previous account name in place.
                self->m_username = username;
                record->username = username;
                platform::Error keyringError;
                if (!self->saveTumblrCredentials(record, &keyringError)) {
                    self->m_username = previousUsername;
                    completion(false, keyringError);
                    return;
                }
                // The new pair replaces any pair held from before, so that no stale token signs.
                self->m_credentials.hold(record);
                completion(true, {});
            } else if (error.domain == platform::URLErrorDomain) {
                completion(false, error);
            } else {
                completion(false, QPMakeError(ErrorDomain, -1001, platform::localized("Invalid username or password")));
            }
        });
}

void QPTumblr::retrieveUserInfoWithCompletionBlock(CompletionBlock completion)
{
    const auto record = credentials();
    if (m_credentials.reportsUnreadable(record, completion))
        return;
    // Over HTTPS like the posts: the request carries the account's token.
    const auto request = OAuth1Signer::URLRequestForPathGET(
        UserInfoPath, {}, QStringLiteral("https"), QPServiceSettings::tumblrAPIHost(),
        QPServiceSettings::tumblrConsumerKey(), QPServiceSettings::tumblrConsumerSecret(),
        record ? record->authenticationToken : QString(), record ? record->tokenSecret : QString());
    auto self = std::static_pointer_cast<QPTumblr>(shared_from_this());
    // The error passed here is the one reported when the signer cannot build the request.
    send(
        request,
        platform::Error::withDescription(platform::URLErrorDomain, -1000, platform::localized("The Tumblr address is not valid.")),
        [self, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& response) {
            // Any missing level yields an empty object or array, so a malformed reply still
            // succeeds, with an empty list.
            const QJsonArray list = replyObject(response)
                                        .value(QStringLiteral("response"))
                                        .toObject()
                                        .value(QStringLiteral("user"))
                                        .toObject()
                                        .value(QStringLiteral("blogs"))
                                        .toArray();
            QList<std::shared_ptr<QPTumblrBlog>> blogs;
            for (const QJsonValue& element : list) {
                const QJsonObject blog = element.toObject();
                const QJsonValue url = blog.value(QStringLiteral("url"));
                const QJsonValue name = blog.value(QStringLiteral("name"));
                // The record needs both its address and its name.
                if (!url.isString() || !name.isString())
                    continue;
                blogs.append(std::make_shared<QPTumblrBlog>(url.toString(), name.toString()));
            }
            // The whole list is replaced; selectedBlog later re-matches its choice by URL.
            self->m_blogs = blogs;
            if (completion)
                completion(true, {});
        },
        completion);
}

// MARK: publishing service

std::shared_ptr<QPPublishingEntry> QPTumblr::entryWithText(const QString& text, const QString& title) const
{
    auto entry = std::make_shared<QPTumblrEntry>();
    entry->text = text;
    entry->title = title;
    // "published" is the default state, and blogURLForEntry turns it into a post address.
    entry->state = QStringLiteral("published");
    return entry;
}

void QPTumblr::publishEntry(const std::shared_ptr<QPPublishingEntry>& anEntry, CompletionBlock completion)
{
    const auto entry = std::dynamic_pointer_cast<QPTumblrEntry>(anEntry);
    const auto blog = selectedBlog();
    // A non-Tumblr entry or a missing blog fails with an empty error, before any request is made.
    if (!entry || !blog) {
        if (completion)
            completion(false, {});
        return;
    }
    OAuth1Signer::Parameters fields{{QStringLiteral("type"), QStringLiteral("text")}};
    auto add = [&fields](const QString& name, const QString& value) {
        // Null fields are left out, but empty non-null ones are sent; tags go out as the single
        // string the entry holds.
        if (!value.isNull())
            fields.insert(name, value);
    };
    add(QStringLiteral("body"), entry->text);
    add(QStringLiteral("state"), entry->state);
    add(QStringLiteral("tags"), entry->tags);
    add(QStringLiteral("title"), entry->title);
    add(QStringLiteral("slug"), entry->slug);
    const auto record = credentials();
    if (m_credentials.reportsUnreadable(record, completion))
        return;
    const auto request = OAuth1Signer::URLRequestForPathPOST(
        QStringLiteral("/v2/blog/%1/post").arg(blog->domain()), fields, QPServiceSettings::tumblrAPIHost(),
        QPServiceSettings::tumblrConsumerKey(), QPServiceSettings::tumblrConsumerSecret(),
        record ? record->authenticationToken : QString(), record ? record->tokenSecret : QString());
    auto self = std::static_pointer_cast<QPTumblr>(shared_from_this());
    send(
        request, {},
        [self, entry, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& response) {
            // The id is written onto the caller's entry object, and a missing id leaves it null.
            entry->postid =
                idText(replyObject(response).value(QStringLiteral("response")).toObject().value(QStringLiteral("id")));
            if (completion)
                completion(true, {});
        },
        completion);
}

QUrl QPTumblr::siteURL(const QString& path) const
{
    // Plain http on the site host, and setPath replaces any path the host string carried.
    QUrl url(QStringLiteral("http://%1").arg(QPServiceSettings::tumblrSiteHost()));
    url.setPath(path);
    return url;
}

QUrl QPTumblr::selectedBlogSiteURL(const char* pathFormat) const
{
    const auto blog = selectedBlog();
    // Callers must make sure a blog is selected, since these site URLs need its name.
    QUILLO_PRECONDITION(blog != nullptr, "selectedBlog");
    // For example "/blog/%1/drafts" with blog name "n" becomes "/blog/n/drafts".
    return siteURL(QString::fromLatin1(pathFormat).arg(blog->name()));
}

QUrl QPTumblr::dashboardURL() const
{
    return siteURL(QStringLiteral("/dashboard"));
}

QUrl QPTumblr::selectedBlogDashboardURL() const
{
    return selectedBlogSiteURL("/blog/%1");
}

QUrl QPTumblr::selectedBlogDraftsURL() const
{
    return selectedBlogSiteURL("/blog/%1/drafts");
}

QUrl QPTumblr::selectedBlogQueueURL() const
{
    return selectedBlogSiteURL("/blog/%1/queue");
}

QUrl QPTumblr::blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& anEntry) const
{
    const auto entry = std::dynamic_pointer_cast<QPTumblrEntry>(anEntry);
    // Only Tumblr entries are accepted here.
    QUILLO_PRECONDITION(entry != nullptr, "[entry isKindOfClass:[QPTumblrEntry class]]");
    // An entry with no post id, whether unpublished or with an id the reply left unreadable, links
    // to the blog itself.
    if (entry->postid.isEmpty())
        return selectedBlogURL();
    if (entry->state == QLatin1String("draft"))
        return selectedBlogDraftsURL();
    if (entry->state == QLatin1String("private"))
        return selectedBlogDashboardURL();
    if (entry->state == QLatin1String("queue"))
        return selectedBlogQueueURL();
    if (entry->state == QLatin1String("published"))
        return selectedBlogURL().resolved(QUrl(QStringLiteral("post/%1").arg(entry->postid)));
    // Any state not listed above opens the general dashboard.
    return dashboardURL();
}

bool QPTumblr::isEqual(const QPPublishingService& other) const
{
    const auto* that = dynamic_cast<const QPTumblr*>(&other);
    // Equality rests on the username alone, and a null username is unequal to everything.
    return that && !m_username.isNull() && m_username == that->m_username;
}
