/*
 * Runs the xAuth sign-in. The user name and password go into one signed POST to the access-token
 * path on the sign-in host. The reply's form-encoded body becomes a credentials record, or else an
 * error. Success and failure both end by passing the stored completion block to
 * platform::callOnce. The request's handlers hold a shared pointer to this object, which keeps it
 * alive until the reply is handled.
 */
#include "publishing/tumblr/QPTumblrXAuth.h"

#include "publishing/QPPublishingKit.h"
#include "publishing/QPServiceSettings.h"

#include "net/oauth/OAuth1Signer.h"

#include "platform/CallOnce.h"
#include "platform/Localization.h"

void QPTumblrXAuth::authenticateWithUsername(const QString& username, const QString& password,
                                             CompletionBlock completion)
{
    // Stored before the request starts, so whichever handler runs finds it.
    m_completionBlock = std::move(completion);
    xauthStartStep1WithUsername(username, password);
}

void QPTumblrXAuth::xauthStartStep1WithUsername(const QString& username, const QString& password)
{
    const OAuth1Signer::Parameters parameters{{QStringLiteral("x_auth_username"), username},
                                              {QStringLiteral("x_auth_password"), password},
                                              {QStringLiteral("x_auth_mode"), QStringLiteral("client_auth")}};
    // The token and token secret are empty: no access token exists yet, so the request is signed
    // with the consumer pair alone.
    const auto request = OAuth1Signer::URLRequestForPathPOST(AccessTokenPath, parameters,
                                                             QPServiceSettings::tumblrSignInHost(), m_consumerKey,
                                                             m_consumerSecret, QString(), QString());
    // Needs a shared owner, which is why the object must be made with std::make_shared; the copies
    // in both handlers keep it alive after the caller lets go.
    auto self = shared_from_this();
    send_sign_in_request(request, [self](const QByteArray& body) { self->xauthHandleStep1ResponseData(body); },
                         [self](const platform::Error& error) { self->xauthFailedAuthenticationWithError(error); });
}

void QPTumblrXAuth::xauthHandleStep1ResponseData(const QByteArray& data)
{
    const QMap<QString, QString> reply = dictionary_from_query_string(QString::fromUtf8(data));
    // A reply without both tokens signed nobody in, whatever its status said.
    if (reply.value(QStringLiteral("oauth_token")).isEmpty() || reply.value(QStringLiteral("oauth_token_secret")).isEmpty()) {
        xauthFailedAuthenticationWithError(platform::Error::withDescription(
            QStringLiteral("QPTumblrErrorDomain"), -1003, platform::localized("Tumblr did not grant access.")));
        return;
    }
    auto record = std::make_shared<QPTumblrCredentials>();
    record->authenticationToken = reply.value(QStringLiteral("oauth_token"), QString());
    record->tokenSecret = reply.value(QStringLiteral("oauth_token_secret"), QString());
    platform::callOnce(m_completionBlock, record, platform::Error());
}

void QPTumblrXAuth::xauthFailedAuthenticationWithError(const platform::Error& error)
{
    // The failure passes a null record and the error unchanged.
    platform::callOnce(m_completionBlock, nullptr, error);
}
