/*
 * Ties a Blogger account to its OAuth client and its keychain record. The archive carries only the
 * user id, the chosen blog id and the blog list; the tokens are read and written through
 * m_credentials, under an item keyed by the user id. Every API call goes through
 * whenAuthenticated. It runs the work at once when the client holds an unexpired token, and
 * otherwise signs in first (by refresh or in the browser) and runs the work afterwards. Sign-in
 * results pass through signInCompletion, which stores the tokens before it reports success. API
 * failures pass through requestFailureBlock, which signs the account out on a 401.
 */
#include "publishing/blogger/QPBlogger.h"

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPPublishingKit.h"
#include "publishing/QPServiceSettings.h"
#include "publishing/blogger/QPBloggerOAuth2Client.h"

#include "publishing/QPKeyring.h"

#include "platform/Localization.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Builds an error in this service's domain, with the request's own error as the underlying one
// when one is given.
platform::Error bloggerError(qint64 code, const QString& description, const platform::Error& underlying = {})
{
    return QPMakeError(QPBlogger::ErrorDomain, code, description, underlying);
}

QVariantMap replyObject(const QVariant& response)
{
    // The JSON operation may hand over a map that is already parsed; anything else is read as raw
    // JSON bytes, and bytes that cannot be parsed give an empty map.
    if (response.metaType().id() == QMetaType::QVariantMap)
        return response.toMap();
    return QJsonDocument::fromJson(response.toByteArray()).object().toVariantMap();
}

} // namespace

QPBlogger::QPBlogger() = default;

QPBlogger::~QPBlogger()
{
    // Drops the client's waiting sign-in blocks and its redirect receiver, so no sign-in outlives
    // the account.
    if (m_bloggerClient)
        m_bloggerClient->cancelAuthorize();
}

// MARK: archiving

platform::ArchivedObject QPBlogger::encodeWithCoder() const
{
    // Only these three values are archived; the tokens stay in the keychain.
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("userid"), m_userid);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("blogid"), m_blogid);
    QPArchiveCoding::encodeObjects(archived.values, QStringLiteral("blogs"), m_blogs);
    return archived;
}

std::shared_ptr<QPBlogger> QPBlogger::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto service = std::make_shared<QPBlogger>();
    service->setUserid(QPArchiveCoding::decodeString(archived.values, QStringLiteral("userid")));
    service->setBlogid(QPArchiveCoding::decodeString(archived.values, QStringLiteral("blogid")));
    // Blogs are decoded by their class name, with QPBloggerBlog's own decoder.
    service->setBlogs(QPArchiveCoding::decodeObjects<QPBloggerBlog>(archived.values, QStringLiteral("blogs"),
                                                                    QPBloggerBlog::ClassName,
                                                                    &QPBloggerBlog::decodeWithCoder));
    return service;
}

// MARK: account

std::shared_ptr<QPBloggerBlog> QPBlogger::selectedBlog() const
{
    // A null id selects nothing. An id that matches none of the listed blogs also gives null,
    // which makes hasValidConfig false.
    if (m_blogid.isNull())
        return nullptr;
    for (const auto& blog : m_blogs) {
        if (blog && blog->blogid == m_blogid)
            return blog;
    }
    return nullptr;
}

QString QPBlogger::displayName()
{
    const auto record = credentials();
    // Reading the credentials may load them from the keychain; with no record the name is a null
    // string.
    return record ? record->displayName : QString();
}

QString QPBlogger::serviceIdentifier()
{
    // This is the keyring item's service name, the same for every Blogger account; the user id
    // tells the accounts apart.
    return QStringLiteral("Quillo: %1").arg(QPServiceSettings::bloggerAPIHost());
}

void QPBlogger::clearCredentials()
{
    // The client loses its tokens and its Authorization header first; then the keychain record is
    // removed under the current user id.
    if (m_bloggerClient)
        m_bloggerClient->setCredentials(nullptr);
    deleteBloggerCredentials();
}

std::shared_ptr<QPBloggerOAuth2Client> QPBlogger::bloggerClient()
{
    if (!m_bloggerClient) {
        m_bloggerClient = std::make_shared<QPBloggerOAuth2Client>();
        // The client starts from the stored tokens, so a stored access token sets the bearer
        // header at once.
        m_bloggerClient->setCredentials(credentials());
    }
    return m_bloggerClient;
}

void QPBlogger::signOut()
{
    // Requests still queued on the client are cancelled before the tokens are dropped.
    if (m_bloggerClient)
        m_bloggerClient->operationQueue().cancelAllOperations();
    clearCredentials();
}

void QPBlogger::tearDown()
{
    if (m_bloggerClient)
        m_bloggerClient->cancelAuthorize();
    // After the reset, the next bloggerClient call builds a new client from the stored
    // credentials.
    m_bloggerClient.reset();
}

bool QPBlogger::isBloggerAuthenticationError(const platform::Error& error)
{
    // True only when the reply's JSON carries error.code 401; any other code, 403 for example, is
    // not treated as lost access.
    return reply_json_integer(error, QStringLiteral("error"), QStringLiteral("code")) == 401;
}

bool QPBlogger::isRefusedSignIn(const platform::Error& error)
{
    if (error.domain == ErrorDomain && error.code == QPBloggerOAuth2Client::RefusedErrorCode)
        return true;   // refused in the browser
    // -1005 is the client's failed user-info fetch; it counts as a refusal only when that fetch
    // itself got a 401.
    if (error.domain == ErrorDomain && error.code == -1005)
        return isBloggerAuthenticationError(error.underlyingError());
    // Otherwise the token endpoint's invalid_grant answer decides.
    return QPBloggerOAuth2Client::isRefusedGrant(error);
}

QNHTTPClient::FailureBlock QPBlogger::requestFailureBlock(CompletionBlock completion, qint64 code,
                                                          const char* description)
{
    // The block holds a strong reference, so the account stays alive until the request ends.
    auto self = std::static_pointer_cast<QPBlogger>(shared_from_this());
    return [self, completion, code, description](const std::shared_ptr<QNHTTPRequestOperation>&,
                                                 const platform::Error& error) {
        platform::Error reported;
        // Lost access signs the account out; any other failure keeps the tokens.
        if (isBloggerAuthenticationError(error)) {
            self->clearCredentials();
            // -1001 replaces the request's own code, so callers see lost access the same way
            // whatever the request was.
            reported = bloggerError(-1001, platform::localized("Invalid authentication credentials."), error);
        } else {
            reported = bloggerError(code, platform::localized(description), error);
        }
        if (completion)
            completion(false, reported);
    };
}

// MARK: sign-in and blogs

void QPBlogger::authenticateWithCompletionBlock(CompletionBlock completion)
{
    auto client = bloggerClient();
    // A sign-in that failed for want of a connection left the tokens in the keychain: the next
    // attempt starts from them again instead of asking for the browser.
    if (!client->credentials())
        client->setCredentials(credentials());
    client->authorizeWithCompletionBlock(signInCompletion(std::move(completion)));
}

bool QPBlogger::startBrowserSignInAgainWithCompletionBlock(CompletionBlock completion)
{
    // Passes on the client's answer: false while an earlier sign-in is past the browser, in which
    // case this completion waits for that sign-in's end.
    return bloggerClient()->startBrowserSignInAgain(signInCompletion(std::move(completion)));
}

QPBlogger::SignInCompletion QPBlogger::signInCompletion(CompletionBlock completion)
{
    // The client belongs to the account: its block must not keep the account alive.
    std::weak_ptr<QPBlogger> weak = std::static_pointer_cast<QPBlogger>(shared_from_this());
    return [weak, completion](const std::shared_ptr<QPBloggerCredentials>& record, const platform::Error& error) {
        // A sign-in that ends after the account is gone reports to nobody, not even to the
        // completion.
        const auto self = weak.lock();
        if (!self)
            return;
        if (record) {
            // Signed in only once the tokens are kept: a keyring that refuses them fails the
            // sign-in with its own error, and the account stays as it was.
            platform::Error keyringError;
            // The tokens are saved under the record's own user id, which may differ from the
            // account's current one; user id and held record change only after the save succeeds.
            if (!self->m_credentials.save(record, self->keyringItem(record->userid), &keyringError)) {
                if (completion)
                    completion(false, keyringError);
                return;
            }
            self->m_userid = record->userid;
            self->m_credentials.hold(record);
            if (completion)
                completion(true, {});
            return;
        }
        // Only a refusal forgets the stored tokens: a failure on the way (no connection, a
        // time-out, a server error) keeps them for the next attempt.
        if (isRefusedSignIn(error))
            self->clearCredentials();
        if (completion)
            completion(false, error);
    };
}

void QPBlogger::whenAuthenticated(std::function<void()> work, CompletionBlock completion)
{
    auto client = bloggerClient();
    // With a held, unexpired token the work runs synchronously, before whenAuthenticated returns.
    if (client->isAuthenticated()) {
        work();
        return;
    }
    // A keyring that could not be read before is asked again.
    if (!client->credentials())
        client->setCredentials(credentials());
    const auto record = client->credentials();
    // When the keyring could not be read, reportsUnreadable is handed the completion and the work
    // is skipped.
    if (m_credentials.reportsUnreadable(record, completion))
        return;
    if (!record || record->refreshToken.isNull()) {
        // Without tokens only the browser sheet could sign in, and none is on screen here: the
        // account has lost its access.
        if (completion)
            completion(false, bloggerError(-1001, platform::localized("Invalid authentication credentials.")));
        return;
    }
    // With a refresh token the client refreshes without the browser. The work runs only on
    // success; a failure goes straight to the completion.
    authenticateWithCompletionBlock([work, completion](bool success, const platform::Error& error) {
        if (success)
            work();
        else if (completion)
            completion(false, error);
    });
}

void QPBlogger::retrieveUserBlogsWithCompletionBlock(CompletionBlock completion)
{
    auto self = std::static_pointer_cast<QPBlogger>(shared_from_this());
    whenAuthenticated(
        [self, completion] {
            self->bloggerClient()->getPath(
                BlogsPath, {},
                [self, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& response) {
                    QList<std::shared_ptr<QPBloggerBlog>> blogs;
                    // A reply without "items" gives no blogs, and the held list is replaced by an
                    // empty one.
                    for (const QVariant& item : replyObject(response).value(QStringLiteral("items")).toList()) {
                        const QVariantMap members = item.toMap();
                        auto blog = std::make_shared<QPBloggerBlog>();
                        blog->blogid = members.value(QStringLiteral("id")).toString();
                        blog->name = members.value(QStringLiteral("name")).toString();
                        blog->url = QUrl(members.value(QStringLiteral("url")).toString());
                        blogs.append(blog);
                    }
                    self->m_blogs = blogs;
                    // A blog is chosen only when none was chosen before: the last one listed. A
                    // user with a single blog can therefore publish right away.
                    if (self->m_blogid.isNull() && !blogs.isEmpty())
                        self->setSelectedBlog(blogs.last());
                    if (completion)
                        completion(true, {});
                },
                self->requestFailureBlock(completion, -1002, "Could not retrieve blogs."));
        },
        completion);
}

// MARK: publishing service

std::shared_ptr<QPPublishingEntry> QPBlogger::entryWithText(const QString& text, const QString& title) const
{
    auto entry = std::make_shared<QPBloggerEntry>();
    entry->title = title;
    entry->text = text;
    return entry;
}

void QPBlogger::publishEntry(const std::shared_ptr<QPPublishingEntry>& anEntry, CompletionBlock completion)
{
    // A null result ends the publish here.
    const auto entry = entryOfKind<QPBloggerEntry>(anEntry, completion);
    if (!entry)
        return;
    auto self = std::static_pointer_cast<QPBlogger>(shared_from_this());
    whenAuthenticated(
        [self, entry, completion] {
            // The blog is checked inside the work, after sign-in, so an account without a blog
            // still signs in before it gets -1004.
            if (self->m_blogid.isNull()) {
                if (completion)
                    completion(false, bloggerError(-1004, platform::localized("No blog configured.")));
                return;
            }
            // A null title, body or label list is left out of the JSON rather than sent as an
            // empty value.
            QVariantMap parameters{{QStringLiteral("kind"), QStringLiteral("blogger#post")},
                                   {QStringLiteral("blog"), QVariantMap{{QStringLiteral("id"), self->m_blogid}}}};
            if (!entry->title.isNull())
                parameters.insert(QStringLiteral("title"), entry->title);
            if (!entry->text.isNull())
                parameters.insert(QStringLiteral("content"), entry->text);
            if (entry->labels)
                parameters.insert(QStringLiteral("labels"), *entry->labels);
            // The blog id is percent-encoded, so an id holding "/" or "?" stays a single path
            // segment.
            const QString path = QStringLiteral("/blogger/v3/blogs/%1/posts")
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(self->m_blogid)));
            self->bloggerClient()->postPath(
                path, parameters,
                [self, entry, completion](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& response) {
                    // The post's address is written into the caller's entry, where blogURLForEntry
                    // reads it later; a reply without "url" leaves an empty QUrl.
                    entry->url = QUrl(replyObject(response).value(QStringLiteral("url")).toString());
                    if (completion)
                        completion(true, {});
                },
                self->requestFailureBlock(completion, -1003, "Failed to publish blog entry."));
        },
        completion);
}

QString QPBlogger::serviceTitle() const
{
    const auto blog = selectedBlog();
    const QString host = blog ? blog->url.host() : QString();
    return host.isEmpty() ? platform::localized("No blog configured.") : host;
}

QUrl QPBlogger::blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& anEntry) const
{
    const auto entry = std::dynamic_pointer_cast<QPBloggerEntry>(anEntry);
    // An entry of another kind gives an empty URL.
    return entry ? entry->url : QUrl();
}

bool QPBlogger::isEqual(const QPPublishingService& other) const
{
    const auto* that = dynamic_cast<const QPBlogger*>(&other);
    // A null user id makes an account unequal to every other, so accounts not yet signed in can be
    // added side by side.
    return that && !m_userid.isNull() && m_userid == that->m_userid;
}
