#pragma once
// Evernote sign-in with three-legged OAuth 1.0: temporary credentials, the user's approval on the
// service's page (shown by the publishing interface, reached through two notifications), and the
// exchange of the approved token for the access token that serves as the EDAM authentication
// token. Main thread only.

#include "publishing/evernote/QPEvernoteCredentials.h"

#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QUrl>

#include <functional>
#include <memory>

// Posted when the user must approve; object: the QPEvernoteOAuth.
inline const QString QPEvernoteNeedsAuthorizationNotification = QStringLiteral("QPEvernoteNeedsAuthorizationNotification");
// Posted by the sign-in sheet when it reaches the callback; without the callback URL it is a cancel.
inline const QString QPEvernoteCompletedAuthorizationNotification =
    QStringLiteral("QPEvernoteCompletedAuthorizationNotification");
// The authorization page (a QUrl).
inline const QString QPEvernoteAuthorizationURLKey = QStringLiteral("QPEvernoteAuthorizationURLKey");
// The callback address that the sheet watches for (a QString).
inline const QString QPEvernoteAuthorizationCallbackPrefixKey =
    QStringLiteral("QPEvernoteAuthorizationCallbackPrefixKey");
// The intercepted callback (a QUrl).
inline const QString QPEvernoteAuthorizationCallbackURLKey = QStringLiteral("QPEvernoteAuthorizationCallbackURLKey");

class QPEvernoteOAuth : public std::enable_shared_from_this<QPEvernoteOAuth> {
public:
    using CompletionBlock =
        std::function<void(const std::shared_ptr<QPEvernoteCredentials>& credentials, const platform::Error& error)>;

    static inline const QString ErrorDomain = QStringLiteral("QPEvernoteErrorDomain");
    // The domain of an incomplete access-token reply.
    static inline const QString ReplyErrorDomain = QStringLiteral("Evernote");

    // Make it with std::make_shared: requests under way keep it alive.
    QPEvernoteOAuth() = default;
    ~QPEvernoteOAuth();

    QString host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    QString consumerKey() const { return m_consumerKey; }
    void setConsumerKey(const QString& key) { m_consumerKey = key; }
    QString consumerSecret() const { return m_consumerSecret; }
    void setConsumerSecret(const QString& secret) { m_consumerSecret = secret; }
    QString tokenSecret() const { return m_tokenSecret; }
    CompletionBlock completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }

    // "en-<consumer key>".
    QString oauthCallbackScheme() const { return QStringLiteral("en-%1").arg(m_consumerKey); }
    // "en-<consumer key>://response".
    QString oauthCallback() const { return QStringLiteral("%1://response").arg(oauthCallbackScheme()); }

    void authenticateWithCompletionBlock(CompletionBlock completion);
    // Nobody waits any more; a request under way runs to its end.
    void cancelAuthenticate();

    void oauthStartStep1();
    void oauthHandleStep1ResponseData(const QByteArray& data);
    void oauthStartStep2WithRequestToken(const QString& token);
    void oauthPresentAuthorizationViewControllerWithURL(const QUrl& url);
    void oauthReceivedAuthorizationCallbackNotification(const platform::Notification& notification);
    void oauthStartStep3WithCallbackURL(const QUrl& callbackURL);
    void oauthHandleStep3ResponseData(const QByteArray& data);
    void oauthFailedAuthenticationWithError(const platform::Error& error);

private:
    void runSignedGET(const QVariantMap& parameters, const QString& accessToken, const QString& tokenSecret,
                      std::function<void(const QByteArray&)> success);
    void stopObservingCompletion();

    QString m_host;
    QString m_consumerKey;
    QString m_consumerSecret;
    QString m_tokenSecret;
    // The temporary token the approval must name.
    QString m_requestToken;
    CompletionBlock m_completionBlock;
    platform::NotificationCenter::Token m_completionObserver = 0;
};
