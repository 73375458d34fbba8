#pragma once
// The publishing service of WordPress sites and other blogs that speak the MetaWeblog and
// WordPress XML-RPC interfaces: one user name on one site. It finds and checks the site's
// endpoint from the address the user typed, signs in, lists the user's blogs, publishes to the
// chosen one and uploads files. The password lives in the keychain; the rest is archived.

#include "publishing/QPKeyring.h"
#include "publishing/QPPublishingService.h"
#include "publishing/metaweblog/QPMetaWeblogBlog.h"
#include "publishing/metaweblog/QPMetaWeblogEntry.h"

#include <QList>
#include <QVariantList>

class QNXMLRPCClient;

class QPMetaWeblog : public QPPublishingService {
public:
    static inline const QString ClassName = QStringLiteral("QPMetaWeblog");
    static inline const QString ErrorDomain = QStringLiteral("QPMetaWeblogErrorDomain");
    // The appkey argument of the MetaWeblog calls that take one.
    static inline const QString AppKey = QStringLiteral("blogkey58");

    using EndpointCompletion = std::function<void(const QUrl& endpoint, const platform::Error& error)>;
    using ValidationCompletion = std::function<void(bool valid, const platform::Error& error)>;

    QPMetaWeblog();
    // An account whose calls go to the endpoint.
    explicit QPMetaWeblog(const QUrl& xmlrpcEndpointURL);
    ~QPMetaWeblog() override;

    QString className() const override { return ClassName; }
    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPMetaWeblog> decodeWithCoder(const platform::ArchivedObject& archived);

    // QPPublishingService
    bool acceptsMarkdown() const override { return false; }
    std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const override;
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) override;
    QString serviceTitle() const override;
    QString serviceDetail() const override { return QStringLiteral("WordPress"); }
    QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& entry) const override;
    bool hasValidConfig() const override { return selectedBlog() != nullptr; }
    bool implements(Operation operation) const override;
    void uploadFileData(const QByteArray& data, const QString& name, const QString& mimeType,
                        UploadCompletionBlock completion) override;
    void deleteEntry(const QString& postid, CompletionBlock completion) override;
    bool isEqual(const QPPublishingService& other) const override;

    // The site's host name; the setter keeps only the host of the normalised address, and notes
    // the host and port of an address typed with an explicit "http://".
    QString blogAddress() const { return m_blogAddress; }
    void setBlogAddress(const QString& address);
    // "host:port" of the site the user typed with an explicit "http://": the one place besides
    // https endpoints where the password may go. Empty when the user typed no plain http address.
    QString plainHTTPAuthority() const { return m_plainHTTPAuthority; }
    void setPlainHTTPAuthority(const QString& authority) { m_plainHTTPAuthority = authority; }
    QString username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    QString blogid() const { return m_blogid; }
    void setBlogid(const QString& blogid) { m_blogid = blogid; }
    QList<std::shared_ptr<QPMetaWeblogBlog>> blogs() const { return m_blogs; }
    void setBlogs(const QList<std::shared_ptr<QPMetaWeblogBlog>>& blogs) { m_blogs = blogs; }
    QUrl xmlrpcEndpointURL() const { return m_xmlrpcEndpointURL; }
    // Also gives an account without a site its site (below).
    void setXmlrpcEndpointURL(const QUrl& url);
    // "scheme://host:port" of the endpoint the account was set up with: the site the password
    // belongs to. Two sites on one host differ by scheme or port, and never share a password.
    QString siteOrigin() const { return m_siteOrigin; }
    static QString originOf(const QUrl& url);

    // The listed blog with the selected id, or null.
    std::shared_ptr<QPMetaWeblogBlog> selectedBlog() const;
    // Selects the blog and moves the account to the blog's own endpoint (when it names one).
    void setSelectedBlog(const std::shared_ptr<QPMetaWeblogBlog>& blog);

    // The client of the endpoint, made on first use.
    std::shared_ptr<QNXMLRPCClient> xmlrpcClient();

    // The password in the keychain item of the account; null when there is none or the keyring
    // could not be read.
    QString password() const;
    // The keychain item as read, telling "no password" from a keyring that failed.
    QPKeyring::Read storedPassword() const;
    // Stores the password in the keychain (a null password is ignored); false with the service's
    // keyring error when the keyring refused.
    bool setPassword(const QString& password, platform::Error* error = nullptr);
    bool isAuthenticated() const { return !password().isNull(); }
    // "Quillo: <user name>@<site origin>"; empty for an account without a site.
    QString serviceIdentifier() const;
    // Accounts stored when the keychain item was named by the host alone ("Quillo: <user>@<host>"):
    // such an item moves to the account's own item when exactly one of these accounts can own it
    // (same user name and host) and that account has none yet. Where several accounts could own
    // it, nobody can tell whose password it is: the item stays in the keyring, and each of those
    // accounts without a password of its own asks for it at its next use (asksForPassword())
    // instead of being taken for refused. Once none of them asks any more, the item goes. A
    // keyring that cannot be used (locked, not running) leaves everything as it was, to be
    // settled when one of those accounts next needs its password, or at the next load.
    static void adoptHostOnlyPasswords(const QList<std::shared_ptr<QPPublishingService>>& services);
    // The account has no password of its own yet and could own a password nobody can tell the
    // owner of: its calls fail with the -1008 error, which asks the user for the password, and
    // signing in again settles it. Stored with the account.
    bool asksForPassword() const { return m_asksForPassword; }
    // The host-only item could not be settled yet because the keyring could not be used.
    bool awaitsKeyring() const { return m_pendingUpgrade != nullptr; }
    // The -1008 error of an account without a password of its own, which asks for it: one that
    // asks for a password nobody can tell the owner of, or one whose keyring holds none.
    platform::Error passwordNeededError() const;
    static bool isPasswordNeededError(const platform::Error& error)
    {
        return error.domain == ErrorDomain && error.code == -1008;
    }
    void deleteMetaWeblogCredentials();
    // Cancels pending calls and deletes the password; blogs, blog id and user name stay.
    void signOut();
    // Cancels pending calls and drops the client.
    void tearDown();

    // Signs in with "wp.getUsersBlogs" (then, for a reply that is no list, "metaWeblog.getUsersBlogs"),
    // lists the blogs and stores the user name and password.
    void retrieveUserBlogsWithUsername(const QString& username, const QString& password, CompletionBlock completion);
    // Refreshes the blog list with the stored user name and password; a keyring that cannot be
    // read fails with the keyring error, the password stays.
    void refreshUserBlogsWithCompletionBlock(CompletionBlock completion);
    // One blog-list call and its reply handling.
    void retrieveUserBlogsWithMethod(const QString& method, const QVariantList& parameters,
                                     std::function<void()> success, std::function<void(const platform::Error&)> failure);

    // The site's administration address ("wp-admin/" beside the selected blog's endpoint).
    QUrl dashboardURL() const;
    bool isWordPressDotCom() const;
    bool hasCustomFieldsSupport() const { return !isWordPressDotCom(); }

    // The host an address goes by in lists, with its port when the address names one other than
    // its scheme's: two sites on one host differ only there.
    static QString displayHost(const QUrl& url);

    // A refusal of the credentials: code 403, whatever the domain.
    static bool isMetaWeblogAuthenticationError(const platform::Error& error);

    // Whether a call that carries the password may go to the endpoint: https, or plain http to
    // exactly the host and port the user typed with "http://".
    static bool endpointMayReceiveCredentials(const QUrl& endpoint, const QString& plainHTTPAuthority);
    // The refusal (-1007) of an endpoint that may not receive the password.
    static platform::Error insecureEndpointError(const QUrl& endpoint);
    // "host:port" of an address typed with an explicit "http://", else empty.
    static QString plainHTTPAuthorityForTypedAddress(const QString& address);

    // Trims the typed address, gives it "http://" when it has no web scheme, and drops a trailing
    // login page, administration folder and slash.
    static QString normalizedURLStringFromString(const QString& string);
    // Finds the XML-RPC endpoint of a typed site address and checks it; the completion runs on the
    // main thread with the endpoint or an error. An address without a scheme is tried with https
    // first. An endpoint that the password could not be sent to is refused here already.
    static void xmlrpcEndpointURLForSite(const QString& site, EndpointCompletion completion);
    // Checks an endpoint with "system.listMethods".
    static void validateXMLRPCEdndpointURL(const QUrl& endpoint, ValidationCompletion completion);
    // The endpoint named by the site's page (its pingback or RSD link), or an empty URL and the error.
    static QUrl extractXMLRPCFromString(const QString& page, platform::Error* error);
    // Fetches the page at the normalised address and searches it.
    static void getXMLRPCURLForSite(const QString& normalizedSite, EndpointCompletion completion);

private:
    // Runs a call on the account's client; both blocks run on the main thread. A call that carries
    // the password is refused, without a request, unless the endpoint may receive it.
    void call(const QString& method, const QVariantList& parameters, std::function<void(const QVariant&)> success,
              std::function<void(const platform::Error&)> failure);
    // The -1002 error, after deleting the stored password when the server refused it.
    platform::Error credentialsError(const platform::Error& underlying = {});
    // The password for a call, or the error to report: the keyring's, or -1008 for an account
    // without one, which asks the user for it (only the site refuses a password).
    std::optional<QString> passwordForCall(platform::Error* error);
    // Moves the host-only item of the user name and host to the one account of the group that can
    // own it, or marks those that ask for it; the keyring's error when it could not be used.
    static platform::Error settleHostOnlyItem(const QString& username, const QString& host,
                                              const QList<std::shared_ptr<QPMetaWeblog>>& group);
    // A call that carries the password: the password's error when there is none, no error when
    // the arguments say there is nothing to send, and a refused password as the -1002 error.
    void callWithPassword(const QString& method,
                          const std::function<std::optional<QVariantList>(const QString& password)>& parameters,
                          std::function<void(const QVariant&)> success, std::function<void(const platform::Error&)> failure);

    QString m_blogAddress;
    QString m_username;
    QString m_blogid;
    QList<std::shared_ptr<QPMetaWeblogBlog>> m_blogs;
    QUrl m_xmlrpcEndpointURL;
    QString m_plainHTTPAuthority;
    QString m_siteOrigin;
    // Read from an archive that had no site origin: its password may still sit in the host-only item.
    bool m_hostOnlyKeychainItem = false;
    bool m_asksForPassword = false;
    // The accounts whose host-only item waits for the keyring, and why; shared by all of them.
    struct PendingUpgrade {
        QList<std::weak_ptr<QPMetaWeblog>> group;
        platform::Error keyringError;
    };
    std::shared_ptr<const PendingUpgrade> m_pendingUpgrade;
    std::shared_ptr<QNXMLRPCClient> m_xmlrpcClient;
};
