#pragma once
// Tumblr sign-in in the xAuth manner: one OAuth 1.0 signed POST turns a user name and password
// into an access token and token secret, without a browser step.

#include "publishing/tumblr/QPTumblrCredentials.h"

#include "platform/Error.h"

#include <functional>
#include <memory>

class QPTumblrXAuth : public std::enable_shared_from_this<QPTumblrXAuth> {
public:
    // Called once, with the record or with the error as the HTTP layer gave it.
    using CompletionBlock =
        std::function<void(const std::shared_ptr<QPTumblrCredentials>& credentials, const platform::Error& error)>;

    static inline const QString AccessTokenPath = QStringLiteral("/oauth/access_token");

    // Make it with std::make_shared: the request under way keeps it alive.
    QPTumblrXAuth() = default;

    QString consumerKey() const { return m_consumerKey; }
    void setConsumerKey(const QString& key) { m_consumerKey = key; }
    QString consumerSecret() const { return m_consumerSecret; }
    void setConsumerSecret(const QString& secret) { m_consumerSecret = secret; }
    CompletionBlock completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }

    void authenticateWithUsername(const QString& username, const QString& password, CompletionBlock completion);
    // Nobody waits any more; the request under way runs to its end.
    void cancelAuthenticate() { m_completionBlock = nullptr; }

    void xauthStartStep1WithUsername(const QString& username, const QString& password);
    void xauthHandleStep1ResponseData(const QByteArray& data);
    void xauthFailedAuthenticationWithError(const platform::Error& error);

private:
    QString m_consumerKey;
    QString m_consumerSecret;
    CompletionBlock m_completionBlock;
};
