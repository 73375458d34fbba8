#pragma once
// The publishing service of a Google user's Blogger blogs: it signs in through its OAuth 2.0
// client, lists the blogs the user may post to and publishes HTML posts with labels to the chosen
// one through the Blogger JSON API. The tokens live in the keychain, never in the archive.

#include "publishing/QPPublishingService.h"
#include "publishing/QPStoredCredentials.h"
#include "publishing/blogger/QPBloggerBlog.h"
#include "publishing/blogger/QPBloggerCredentials.h"
#include "publishing/blogger/QPBloggerEntry.h"

#include "net/QNHTTPClient.h"

#include <QList>

class QPBloggerOAuth2Client;

class QPBlogger : public QPPublishingService {
public:
    static inline const QString ClassName = QStringLiteral("QPBlogger");
    static inline const QString ErrorDomain = QStringLiteral("QPBloggerErrorDomain");
    static inline const QString BlogsPath = QStringLiteral("/blogger/v3/users/self/blogs");

    QPBlogger();
    ~QPBlogger() override;

    QString className() const override { return ClassName; }
    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPBlogger> decodeWithCoder(const platform::ArchivedObject& archived);

    // QPPublishingService
    bool acceptsMarkdown() const override { return false; }
    std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const override;
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) override;
    QString serviceTitle() const override;
    QString serviceDetail() const override { return QStringLiteral("Blogger"); }
    QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& entry) const override;
    bool hasValidConfig() const override { return selectedBlog() != nullptr; }
    bool isEqual(const QPPublishingService& other) const override;

    QString userid() const { return m_userid; }
    void setUserid(const QString& userid) { m_userid = userid; }
    QList<std::shared_ptr<QPBloggerBlog>> blogs() const { return m_blogs; }
    void setBlogs(const QList<std::shared_ptr<QPBloggerBlog>>& blogs) { m_blogs = blogs; }
    QString blogid() const { return m_blogid; }
    void setBlogid(const QString& blogid) { m_blogid = blogid; }
    std::shared_ptr<QPBloggerBlog> selectedBlog() const;
    void setSelectedBlog(const std::shared_ptr<QPBloggerBlog>& blog) { m_blogid = blog ? blog->blogid : QString(); }
    QString displayName();

    // Made on first use, with the stored credentials.
    std::shared_ptr<QPBloggerOAuth2Client> bloggerClient();
    // Loaded from the keychain while none is held.
    std::shared_ptr<QPBloggerCredentials> credentials() { return m_credentials.get(keyringItem(m_userid)); }
    void setCredentials(const std::shared_ptr<QPBloggerCredentials>& credentials) { m_credentials.hold(credentials); }

    // Signs in (the browser sheet, a refresh or nothing) and stores the tokens.
    void authenticateWithCompletionBlock(CompletionBlock completion);
    // "Open the page again": a new browser sign-in in place of the one that waits for the
    // browser, or, when none is under way any more, a new one whatever tokens are held; its
    // tokens are stored as above. False while a sign-in is past the browser, whose end the
    // completion then hears.
    bool startBrowserSignInAgainWithCompletionBlock(CompletionBlock completion);
    // Refreshes the list of blogs, signing in first when needed.
    void retrieveUserBlogsWithCompletionBlock(CompletionBlock completion);
    // Cancels pending requests and forgets the tokens; user id and blogs stay.
    void signOut();
    // Ends a sign-in under way and drops the client.
    void tearDown();
    // A reply whose JSON "error" object has the code 401.
    static bool isBloggerAuthenticationError(const platform::Error& error);
    // Whether a sign-in failed because its tokens were refused: the token endpoint's invalid
    // grant, the API's refusal of a new token, or the provider's refusal in the browser. Only then
    // are the stored tokens forgotten; no connection, a time-out or a server error keeps them.
    static bool isRefusedSignIn(const platform::Error& error);

    // "Quillo: <Blogger API host>".
    static QString serviceIdentifier();
    // Reads the stored record; a keyring that cannot be read gives its error (the record stays
    // stored) and leaves none held.
    platform::Error loadBloggerCredentials() { return m_credentials.load(keyringItem(m_userid)); }
    // False with the service's keyring error when the keyring refused the record.
    bool saveBloggerCredentials(platform::Error* error = nullptr)
    {
        return m_credentials.save(m_credentials.held(), keyringItem(m_userid), error);
    }
    void deleteBloggerCredentials() { m_credentials.remove(keyringItem(m_userid)); }
    void clearCredentials();

private:
    using SignInCompletion =
        std::function<void(const std::shared_ptr<QPBloggerCredentials>& record, const platform::Error& error)>;
    // The client's block for a sign-in of this account: the tokens are kept, or forgotten when
    // refused, before the completion hears the end.
    SignInCompletion signInCompletion(CompletionBlock completion);
    // Runs the work once the client holds a valid token, signing in first when it does not.
    void whenAuthenticated(std::function<void()> work, CompletionBlock completion);
    QPKeyring::Item keyringItem(const QString& userid) const
    {
        return {serviceIdentifier(), userid, ErrorDomain, serviceDetail()};
    }
    // The common failure rule of the API requests, with the code and untranslated text of the
    // request's own failure.
    QNHTTPClient::FailureBlock requestFailureBlock(CompletionBlock completion, qint64 code, const char* description);

    QString m_userid;
    QList<std::shared_ptr<QPBloggerBlog>> m_blogs;
    QString m_blogid;
    std::shared_ptr<QPBloggerOAuth2Client> m_bloggerClient;
    QPStoredCredentials<QPBloggerCredentials> m_credentials{QPStoredCredentials<QPBloggerCredentials>::Undecodable::Keep};
};
