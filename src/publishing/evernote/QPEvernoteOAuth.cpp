/*
 * Drives the three OAuth 1.0 legs as a chain of callbacks. Step 1 asks for a temporary token; step
 * 2 posts the authorization page for the interface and waits for the completion notification; step
 * 3 trades the approved token and verifier for the access token and builds the credentials. Every
 * failure, refusal or cancel ends in oauthFailedAuthenticationWithError, and success and failure
 * both reach the stored completion block through callOnce. The temporary token and its secret are
 * kept in members between the legs.
 */
#include "publishing/evernote/QPEvernoteOAuth.h"

#include "publishing/QPPublishingKit.h"

#include "net/QNQueryString.h"
#include "net/oauth/OAuth1Signer.h"

#include "platform/CallOnce.h"
#include "platform/Localization.h"

namespace {

// Gives code -1001 with a localized "Authorization cancelled.". A null description picks that
// default; any other description replaces it.
platform::Error cancelledError(const QString& description = {})
{
    return platform::Error::withDescription(QPEvernoteOAuth::ErrorDomain, -1001,
                                            description.isNull() ? platform::localized("Authorization cancelled.")
                                                                 : description);
}

} // namespace

QPEvernoteOAuth::~QPEvernoteOAuth()
{
    // Removes the notification observer so the center keeps no callback for a destroyed object.
    stopObservingCompletion();
}

// Replaces any earlier completion block; the chain starts with step 1 at once.
void QPEvernoteOAuth::authenticateWithCompletionBlock(CompletionBlock completion)
{
    m_completionBlock = std::move(completion);
    oauthStartStep1();
}

void QPEvernoteOAuth::cancelAuthenticate()
{
    m_completionBlock = nullptr;
    stopObservingCompletion();
}

void QPEvernoteOAuth::stopObservingCompletion()
{
    if (m_completionObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_completionObserver);
        m_completionObserver = 0;
    }
}

void QPEvernoteOAuth::runSignedGET(const QVariantMap& parameters, const QString& accessToken,
                                   const QString& tokenSecret, std::function<void(const QByteArray&)> success)
{
    // Every parameter value is sent as its string form. Step 1 signs with no token, while step 3
    // signs with the temporary token and its secret.
    OAuth1Signer::Parameters signed_;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        signed_.insert(it.key(), it.value().toString());
    const auto request = OAuth1Signer::URLRequestForPathGET(QStringLiteral("/oauth"), signed_, QStringLiteral("https"),
                                                            m_host, m_consumerKey, m_consumerSecret, accessToken,
                                                            tokenSecret);
    // Both callbacks hold a shared pointer, which keeps the object alive while the request runs;
    // the step handlers run inside the success callback.
    auto self = shared_from_this();
    send_sign_in_request(request, [self, success](const QByteArray& body) { success(body); },
                         [self](const platform::Error& error) { self->oauthFailedAuthenticationWithError(error); });
}

void QPEvernoteOAuth::oauthStartStep1()
{
    runSignedGET({{QStringLiteral("oauth_callback"), oauthCallback()}}, QString(), QString(),
                 [this](const QByteArray& data) { oauthHandleStep1ResponseData(data); });
}

void QPEvernoteOAuth::oauthHandleStep1ResponseData(const QByteArray& data)
{
    const QMap<QString, QString> reply = dictionary_from_query_string(QString::fromUtf8(data));
    if (reply.value(QStringLiteral("oauth_callback_confirmed")) != QLatin1String("true")
        || reply.value(QStringLiteral("oauth_token")).isEmpty()) {
        // Without confirmed temporary credentials the sign-in cannot go on; say so instead of
        // leaving the caller waiting.
        oauthFailedAuthenticationWithError(platform::Error(ReplyErrorDomain, 0));
        return;
    }
    // This secret signs the step 3 request together with the approved token.
    m_tokenSecret = reply.value(QStringLiteral("oauth_token_secret"));
    oauthStartStep2WithRequestToken(reply.value(QStringLiteral("oauth_token")));
}

void QPEvernoteOAuth::oauthStartStep2WithRequestToken(const QString& token)
{
    m_requestToken = token;
    QUrl url(QStringLiteral("https://%1").arg(m_host));
    url.setPath(QStringLiteral("/OAuth.action"));
    url.setQuery(QStringLiteral("oauth_token=") + net::percentEscaped(token, StringEncodings::UTF8), QUrl::StrictMode);
    oauthPresentAuthorizationViewControllerWithURL(url);
}

void QPEvernoteOAuth::oauthPresentAuthorizationViewControllerWithURL(const QUrl& url)
{
    // Drops any earlier observer so that only one waits. The observer holds a weak pointer, so a
    // destroyed object is simply not called.
    stopObservingCompletion();
    std::weak_ptr<QPEvernoteOAuth> weak = weak_from_this();
    m_completionObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QPEvernoteCompletedAuthorizationNotification, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->oauthReceivedAuthorizationCallbackNotification(notification);
        });
    // Posted with this object as sender. The sheet watches for the callback prefix and answers
    // with the completion notification.
    platform::NotificationCenter::defaultCenter().post(
        QPEvernoteNeedsAuthorizationNotification, this,
        {{QPEvernoteAuthorizationURLKey, url}, {QPEvernoteAuthorizationCallbackPrefixKey, oauthCallback()}});
}

void QPEvernoteOAuth::oauthReceivedAuthorizationCallbackNotification(const platform::Notification& notification)
{
    // The observer is stopped first, so a second completion notification for the same sheet is
    // ignored.
    stopObservingCompletion();
    const QVariant callback = notification.userInfo.value(QPEvernoteAuthorizationCallbackURLKey);
    // A missing or empty callback URL is how the sheet reports a cancel.
    if (!callback.isValid() || callback.toUrl().isEmpty()) {
        oauthFailedAuthenticationWithError(cancelledError());
        return;
    }
    oauthStartStep3WithCallbackURL(callback.toUrl());
}

void QPEvernoteOAuth::oauthStartStep3WithCallbackURL(const QUrl& callbackURL)
{
    const QMap<QString, QString> query = dictionary_from_query_string(callbackURL.query(QUrl::FullyEncoded));
    const QString token = query.value(QStringLiteral("oauth_token"));
    const QString verifier = query.value(QStringLiteral("oauth_verifier"));
    // A callback without a verifier is reported as a cancel with the default message.
    if (verifier.isEmpty()) {
        oauthFailedAuthenticationWithError(cancelledError());
        return;
    }
    // Only the approval of this sign-in, delivered to this application's callback, is taken.
    const bool expectedCallback = callbackURL.scheme().compare(oauthCallbackScheme(), Qt::CaseInsensitive) == 0
                                  && callbackURL.host().compare(QLatin1String("response"), Qt::CaseInsensitive) == 0;
    if (!expectedCallback || token.isEmpty() || token != m_requestToken) {
        oauthFailedAuthenticationWithError(
            cancelledError(platform::localized("The sign-in answer does not belong to this sign-in.")));
        return;
    }
    // Step 3 is signed with the approved token and the step 1 secret; the verifier is its only
    // added parameter.
    runSignedGET({{QStringLiteral("oauth_verifier"), verifier}}, token, m_tokenSecret,
                 [this](const QByteArray& data) { oauthHandleStep3ResponseData(data); });
}

void QPEvernoteOAuth::oauthHandleStep3ResponseData(const QByteArray& data)
{
    const QMap<QString, QString> reply = dictionary_from_query_string(QString::fromUtf8(data));
    // All four keys must be present, edam_webApiUrlPrefix included even though it is not kept. A
    // missing key fails with code 0 in ReplyErrorDomain.
    for (const char* key : {"oauth_token", "edam_noteStoreUrl", "edam_userId", "edam_webApiUrlPrefix"}) {
        if (!reply.contains(QString::fromLatin1(key))) {
            oauthFailedAuthenticationWithError(platform::Error(ReplyErrorDomain, 0));
            return;
        }
    }
    // The token goes only to the service itself: a note store elsewhere, or without TLS, is refused.
    if (!QPEvernoteCredentials::isTrustedNoteStoreURL(QUrl(reply.value(QStringLiteral("edam_noteStoreUrl"))), m_host)) {
        oauthFailedAuthenticationWithError(platform::Error::withDescription(
            ErrorDomain, -1006,
            platform::localized("Evernote named a note store that is not one of its own secure addresses.")));
        return;
    }
    auto credentials = std::make_shared<QPEvernoteCredentials>();
    credentials->host = m_host;
    // The access token returned in step 3 becomes the EDAM authentication token.
    credentials->authenticationToken = reply.value(QStringLiteral("oauth_token"));
    credentials->userID = reply.value(QStringLiteral("edam_userId"));
    credentials->noteStoreURL = reply.value(QStringLiteral("edam_noteStoreUrl"));
    platform::callOnce(m_completionBlock, credentials, platform::Error());
}

void QPEvernoteOAuth::oauthFailedAuthenticationWithError(const platform::Error& error)
{
    // Failures pass null credentials with the error through the same callOnce as success.
    platform::callOnce(m_completionBlock, nullptr, error);
}
