#pragma once
// The Blogger API's HTTP client, which also signs the user in to Google with OAuth 2.0 for native
// applications (RFC 8252, with PKCE): it asks for the sign-in in the user's browser by a
// notification, receives the provider's redirect on a loopback listener of its own, checks that
// the answer carries this sign-in's state, exchanges the code with its verifier for tokens,
// refreshes them, fetches the user's id and name, and then carries the bearer token in every
// request. Main thread only.

#include "publishing/blogger/QPBloggerCredentials.h"
#include "publishing/blogger/QPLoopbackRedirectReceiver.h"

#include "net/QNHTTPClient.h"

#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

// Posted by the client when a browser sign-in must start; object: the client. The interface
// opens the page in the user's browser (through oneTimeAuthorizationAddress) and shows that it
// waits.
inline const QString QPBloggerNeedsAuthorizationNotification = QStringLiteral("QPBloggerNeedsAuthorizationNotification");
// The authorization page (a QUrl).
inline const QString QPBloggerAuthorizationURLKey = QStringLiteral("QPBloggerAuthorizationURLKey");

class QPBloggerOAuth2Client : public QNHTTPClient, public std::enable_shared_from_this<QPBloggerOAuth2Client> {
public:
    // Called once, with the record or with the error.
    using AuthCompletionBlock =
        std::function<void(const std::shared_ptr<QPBloggerCredentials>& credentials, const platform::Error& error)>;

    static inline const QString ErrorDomain = QStringLiteral("QPBloggerErrorDomain");
    static inline const QString UserInfoPath = QStringLiteral("/blogger/v3/users/self");
    // The provider answered the sign-in with an "error" instead of a code: it refused it.
    static constexpr qint64 RefusedErrorCode = -1008;

    // Make it with std::make_shared: pending requests keep it alive.
    QPBloggerOAuth2Client();
    ~QPBloggerOAuth2Client() override;

    QString scope() const { return m_scope; }
    void setScope(const QString& scope) { m_scope = scope; }
    QString clientID() const { return m_clientID; }
    void setClientID(const QString& clientID) { m_clientID = clientID; }
    QString clientSecret() const { return m_clientSecret; }
    void setClientSecret(const QString& clientSecret) { m_clientSecret = clientSecret; }

    std::shared_ptr<QPBloggerCredentials> credentials() const { return m_credentials; }
    // Sets the bearer header from the record's token, or clears it for no record.
    void setCredentials(const std::shared_ptr<QPBloggerCredentials>& credentials);
    void setAuthorizationHeaderWithBearerToken(const QString& token);

    // A valid access token that has not expired.
    bool isAuthenticated() const;
    bool hasUserInfo() const { return m_credentials && !m_credentials->userid.isNull(); }

    // Nothing to do with a valid token, a refresh with a refresh token, else the browser sign-in.
    // Asked again while a sign-in is under way, the block waits for that one's outcome.
    void authorizeWithCompletionBlock(AuthCompletionBlock block);
    // Nobody waits any more: the loopback listener closes; a request under way runs to its end.
    void cancelAuthorize();
    // The redirect address of the browser sign-in under way; empty when none waits for the browser.
    QUrl redirectURI() const;
    // An address for the user's browser that takes it, once, to the sign-in page of the browser
    // sign-in under way: a one-time path on the loopback listener, the same each time it is asked
    // for. Unlike the sign-in page's own address it holds none of the sign-in's secrets, so it may
    // stand on a command line; but any account of the machine can read it there. The listener
    // hears only the user's own account, and a second load from it ends the sign-in with the
    // error -1007 (the first may not have been the user's browser). Empty when no sign-in waits
    // for the browser.
    QUrl oneTimeAuthorizationAddress();
    // Replaces the browser sign-in that waits for the browser with a new one (a new state, PKCE
    // verifier, listener and port, announced like the first), for the same callers and the block
    // when one is given: whatever the first one handed out is refused from now on. With no sign-in
    // under way (none started, or the last one ended, however it ended), starts a new browser
    // sign-in, whatever tokens are held, for the block. True when a browser sign-in now waits for
    // the browser; false while a sign-in is past the browser, which the block then waits for.
    bool startBrowserSignInAgain(AuthCompletionBlock block = {});

    // The endpoints, from the settings.
    static QUrl authorizationEndpoint();
    static QUrl tokenEndpoint();
    // The seconds a token request may wait in silence, from the settings.
    static double tokenRequestTimeout();

    // Whether the error is the token endpoint's refusal of the grant (a code or a refresh token
    // that is invalid, expired or revoked): a 400 or 401 reply whose "error" is "invalid_grant".
    static bool isRefusedGrant(const platform::Error& error);

private:
    void oauthStart();
    void oauthReceivedRedirect(const QMap<QString, QString>& parameters);
    void oauthAddressLoadedTwice();
    void oauthRequestAccessTokenAndRefreshTokenWithAuthorizationCode(const QString& code);
    void oauthRequestAccessTokenWithRefreshToken(const QString& refreshToken);
    void oauthCompletedWithSuccess(bool success, const platform::Error& error);
    void retrieveUserInfo();
    void authenticationDidSucceed();
    void authenticationDidFailWithError(const platform::Error& error);
    // Tells the browser of the browser sign-in under way how it ended, and lets its listener go.
    void finishBrowserSignIn(bool signedIn, const QString& reason);
    // Posts a form to the token endpoint outside the client's queue and default headers.
    void postTokenRequest(const QString& body, std::function<void(const QVariantMap& reply)> success);
    QString m_scope;
    QString m_clientID;
    QString m_clientSecret;
    std::shared_ptr<QPBloggerCredentials> m_credentials;
    // Everyone waiting for the sign-in under way; empty when none is.
    std::vector<AuthCompletionBlock> m_authCompletionBlocks;
    // The browser sign-in under way: its listener, the redirect address it named, its sign-in page
    // and the PKCE verifier whose challenge it sent.
    std::unique_ptr<QPLoopbackRedirectReceiver> m_redirectReceiver;
    QUrl m_redirectURI;
    QUrl m_authorizationURL;
    QString m_codeVerifier;
};
