#pragma once
// The publishing service of a Tumblr account: it signs in with user name and password through
// xAuth, lists the account's blogs, publishes text posts to the chosen one and builds the address
// where the user sees the result. Every API request is signed with OAuth 1.0; the token pair
// lives in the keychain, the rest in the accounts archive.

#include "publishing/QPPublishingService.h"
#include "publishing/QPStoredCredentials.h"
#include "publishing/tumblr/QPTumblrBlog.h"
#include "publishing/tumblr/QPTumblrCredentials.h"
#include "publishing/tumblr/QPTumblrEntry.h"
#include "publishing/tumblr/QPTumblrXAuth.h"

#include "net/QNHTTPRequestOperation.h"
#include "platform/OperationQueue.h"

#include <QList>

class QPTumblr : public QPPublishingService {
public:
    static inline const QString ClassName = QStringLiteral("QPTumblr");
    static inline const QString ErrorDomain = QStringLiteral("QPTumblrErrorDomain");
    static inline const QString UserInfoPath = QStringLiteral("/v2/user/info");

    QPTumblr();
    ~QPTumblr() override;

    QString className() const override { return ClassName; }
    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPTumblr> decodeWithCoder(const platform::ArchivedObject& archived);

    // QPPublishingService
    bool acceptsMarkdown() const override { return true; }
    std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const override;
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) override;
    QString serviceTitle() const override;
    QString serviceDetail() const override { return QStringLiteral("Tumblr"); }
    QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& entry) const override;
    bool hasValidConfig() const override { return selectedBlog() != nullptr; }
    bool isEqual(const QPPublishingService& other) const override;

    QString username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    QList<std::shared_ptr<QPTumblrBlog>> blogs() const { return m_blogs; }
    void setBlogs(const QList<std::shared_ptr<QPTumblrBlog>>& blogs) { m_blogs = blogs; }
    // The stored blog when it is listed, else the listed blog with its address, else the first
    // listed blog; the answer becomes the stored blog.
    std::shared_ptr<QPTumblrBlog> selectedBlog() const;
    void setSelectedBlog(const std::shared_ptr<QPTumblrBlog>& blog) { m_selectedBlog = blog; }
    QUrl selectedBlogURL() const;

    // Loaded from the keychain while none is held.
    std::shared_ptr<QPTumblrCredentials> credentials() { return m_credentials.get(keyringItem(m_username)); }
    void setCredentials(const std::shared_ptr<QPTumblrCredentials>& credentials) { m_credentials.hold(credentials); }
    platform::OperationQueue& operationQueue() { return m_operationQueue; }
    std::shared_ptr<QPTumblrXAuth> tumblrXAuth() const { return m_tumblrXAuth; }

    void authenticateWithUsername(const QString& username, const QString& password, CompletionBlock completion);
    void retrieveUserInfoWithCompletionBlock(CompletionBlock completion);
    // Cancels pending requests and deletes the token pair.
    void signOut();
    void tearDown();
    bool isAuthenticated();
    // The reply behind the error says "meta" "status" 401.
    static bool isTumblrAuthenticationError(const platform::Error& error);

    // "Quillo: <API host>".
    static QString serviceIdentifier();
    // Reads the stored pair; a keyring that cannot be read gives its error and leaves none held.
    platform::Error loadTumblrCredentials() { return m_credentials.load(keyringItem(m_username)); }
    // False with the service's keyring error when the keyring refused the pair.
    bool saveTumblrCredentials(const std::shared_ptr<QPTumblrCredentials>& credentials, platform::Error* error = nullptr)
    {
        return m_credentials.save(credentials, keyringItem(m_username), error);
    }
    void deleteTumblrCredentials() { m_credentials.remove(keyringItem(m_username)); }

    QUrl dashboardURL() const;
    QUrl selectedBlogDashboardURL() const;
    QUrl selectedBlogDraftsURL() const;
    QUrl selectedBlogQueueURL() const;

private:
    // The common failure rule of the API requests.
    platform::Error failureError(const platform::Error& error);
    // Sends a signed request on the account's queue, its failures under the common rule; a
    // request that could not be signed fails at once with the error given.
    void send(const std::optional<net::URLRequest>& request, const platform::Error& unsignedError,
              QNHTTPRequestOperation::SuccessBlock success, CompletionBlock completion);
    QUrl siteURL(const QString& path) const;
    // A page of the selected blog on the site: "%1" in the path stands for the blog's name.
    QUrl selectedBlogSiteURL(const char* pathFormat) const;
    QPKeyring::Item keyringItem(const QString& username) const
    {
        return {serviceIdentifier(), username, ErrorDomain, serviceDetail()};
    }

    QString m_username;
    QList<std::shared_ptr<QPTumblrBlog>> m_blogs;
    mutable std::shared_ptr<QPTumblrBlog> m_selectedBlog;
    QPStoredCredentials<QPTumblrCredentials> m_credentials{QPStoredCredentials<QPTumblrCredentials>::Undecodable::Delete};
    platform::OperationQueue m_operationQueue;
    std::shared_ptr<QPTumblrXAuth> m_tumblrXAuth;
};
