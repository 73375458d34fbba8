/*
 * Runs the Blogger OAuth 2.0 sign-in and then serves as the JSON client for API calls with a
 * bearer token. authorizeWithCompletionBlock queues the caller's block and takes one of three
 * paths: an unexpired token, a refresh-token request, or a browser flow with a loopback receiver,
 * a random state and a PKCE verifier. The browser's redirect leads to a code exchange, and then
 * possibly to a user-info fetch. Each path ends in authenticationDidSucceed or
 * authenticationDidFailWithError; these answer the browser and call each queued block. Only the
 * first queued caller starts the work, and later callers wait for the same end.
 */
#include "publishing/blogger/QPBloggerOAuth2Client.h"

#include "publishing/QPPublishingKit.h"
#include "publishing/QPServiceSettings.h"

#include "net/NetworkingErrors.h"
#include "net/QNJSONRequestOperation.h"
#include "net/QNQueryString.h"

#include "platform/CallOnce.h"
#include "platform/Localization.h"
#include "platform/StoredNumber.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

// The token's lifetime in seconds, as the reply gives it; a number out of any sane range is none.
qint64 expiresIn(const QVariantMap& reply)
{
    // The bounds run from 0 to ten years in seconds. A reply of "3600" gives 3600; an unusable
    // value gives 0, which puts the expiry at the moment the reply was read.
    return qint64(platform::storedReal(reply.value(QStringLiteral("expires_in")), 0, 10.0 * 365 * 24 * 3600).value_or(0));
}

// The reply as a JSON object: parsed from raw bytes, or as the JSON operation handed it over.
QVariantMap replyObject(const QVariant& response)
{
    if (response.metaType().id() == QMetaType::QVariantMap)
        return response.toMap();
    return QJsonDocument::fromJson(response.toByteArray()).object().toVariantMap();
}

QString formValue(const QString& value)
{
    // Percent-escapes the value as UTF-8 for the token requests' form bodies.
    return net::percentEscaped(value, StringEncodings::UTF8);
}

// Random bytes in the unpadded base64url alphabet: 32 bytes give 43 characters, what PKCE asks of
// a verifier at the least.
QString randomToken(int bytes = 32)
{
    // The buffer can be left uninitialized because the system generator overwrites every byte.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    // For example, 32 bytes encode to 44 base64 characters with one "=" of padding; dropping the
    // padding leaves 43.
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallenge(const QString& verifier)
{
    // The S256 challenge is the SHA-256 of the verifier's bytes in base64url without padding, so
    // the 32 hash bytes give 43 characters.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The provider's "error" answer: the sign-in was refused there. Its code comes from outside and
// is named only when it is a short word of the characters such codes are made of.
platform::Error refusalError(const QString& code)
{
    constexpr qsizetype maximumCodeLength = 64;
    bool nameable = !code.isEmpty() && code.size() <= maximumCodeLength;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        // The flag is only ever ANDed, so a single character outside letters, digits, "_", "-" and
        // "." makes the code unnamed.
        nameable = nameable && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                                || u == '-' || u == '.');
    }
    const QString description =
        nameable ? platform::localized("Google refused the sign-in (error code \u201c%1\u201d).").arg(code)
                 : platform::localized("Google refused the sign-in.");
    QVariantMap info{{platform::LocalizedDescriptionKey, description},
                     {platform::LocalizedRecoverySuggestionKey,
                      platform::localized("Open the page again to sign in anew, and allow Quillo there.")}};
    // Carries RefusedErrorCode, so a refusal can be told apart from a failure on the way.
    return platform::Error(QPBloggerOAuth2Client::ErrorDomain, QPBloggerOAuth2Client::RefusedErrorCode, info);
}

} // namespace

QPBloggerOAuth2Client::QPBloggerOAuth2Client()
    : QNHTTPClient(QUrl(QStringLiteral("https://%1/").arg(QPServiceSettings::bloggerAPIHost())))
{
    // API replies are parsed as JSON and API parameters are sent as a JSON body; the token
    // requests build their own form bodies instead.
    registerHTTPOperationClass(QNJSONRequestOperation::operationClass());
    setParameterEncoding(QNJSONParameterEncoding);
    m_scope = QStringLiteral("https://%1/auth/blogger").arg(QPServiceSettings::bloggerAPIHost());
    m_clientID = QPServiceSettings::bloggerClientID();
    m_clientSecret = QPServiceSettings::bloggerClientSecret();
}

QPBloggerOAuth2Client::~QPBloggerOAuth2Client() = default;

QUrl QPBloggerOAuth2Client::authorizationEndpoint()
{
    return QUrl(QStringLiteral("https://%1/o/oauth2/auth").arg(QPServiceSettings::bloggerAccountsHost()));
}

QUrl QPBloggerOAuth2Client::tokenEndpoint()
{
    return QUrl(QStringLiteral("https://%1/o/oauth2/token").arg(QPServiceSettings::bloggerAccountsHost()));
}

double QPBloggerOAuth2Client::tokenRequestTimeout()
{
    const double seconds = QPServiceSettings::value(QPServiceSettings::BloggerTokenRequestTimeoutKey).toDouble();
    // A missing, zero or negative setting falls back to 60 seconds.
    return seconds > 0 ? seconds : 60;
}

bool QPBloggerOAuth2Client::isRefusedGrant(const platform::Error& error)
{
    // Only networking-domain errors carry the failing response, so any other error is not a
    // refused grant.
    if (error.domain != QuilloNetworkingErrorDomain)
        return false;
    const auto response = error.userInfo.value(QuilloNetworkingOperationFailingURLResponseErrorKey).value<net::URLResponse>();
    // Other statuses, a 500 for example, are failures on the way and do not count as refused.
    if (response.statusCode() != 400 && response.statusCode() != 401)
        return false;
    // The reply body is read as JSON from the recovery-suggestion entry; a body that is not JSON
    // gives an empty object and false.
    const QJsonDocument reply =
        QJsonDocument::fromJson(error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString().toUtf8());
    return reply.object().value(QStringLiteral("error")).toString() == QLatin1String("invalid_grant");
}

void QPBloggerOAuth2Client::setCredentials(const std::shared_ptr<QPBloggerCredentials>& credentials)
{
    m_credentials = credentials;
    // A null record clears the header; a record without an access token leaves any earlier header
    // in place.
    if (!credentials)
        clearAuthorizationHeader();
    else if (!credentials->accessToken.isNull())
        setAuthorizationHeaderWithBearerToken(credentials->accessToken);
}

void QPBloggerOAuth2Client::setAuthorizationHeaderWithBearerToken(const QString& token)
{
    setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer %1").arg(token));
}

bool QPBloggerOAuth2Client::isAuthenticated() const
{
    // A record that holds only a refresh token is not authenticated; it needs a non-null access
    // token that has not expired.
    return m_credentials && !m_credentials->accessToken.isNull() && !m_credentials->isExpired();
}

void QPBloggerOAuth2Client::authorizeWithCompletionBlock(AuthCompletionBlock block)
{
    // A second sign-in would replace the first one's page or refresh and leave its caller waiting.
    const bool underWay = !m_authCompletionBlocks.empty();
    // A null block is replaced by a no-op, so a non-empty queue alone marks a sign-in as under
    // way.
    m_authCompletionBlocks.push_back(block ? std::move(block) : [](const auto&, const auto&) {});
    if (underWay)
        return;
    // When already authenticated, the client goes straight to the completion step, which may still
    // fetch the user info.
    if (isAuthenticated())
        oauthCompletedWithSuccess(true, {});
    else if (m_credentials && !m_credentials->refreshToken.isNull())
        oauthRequestAccessTokenWithRefreshToken(m_credentials->refreshToken);
    else
        oauthStart();
}

void QPBloggerOAuth2Client::cancelAuthorize()
{
    // The queued blocks are dropped without being called, and the redirect receiver is destroyed.
    m_authCompletionBlocks.clear();
    m_redirectReceiver.reset();
}

QUrl QPBloggerOAuth2Client::redirectURI() const
{
    // Empty once the receiver stops listening, so no caller is given an address that nothing
    // answers.
    return m_redirectReceiver && m_redirectReceiver->isListening() ? m_redirectURI : QUrl();
}

QUrl QPBloggerOAuth2Client::oneTimeAuthorizationAddress()
{
    if (!m_redirectReceiver || !m_redirectReceiver->isListening())
        return {};
    // The browser is sent through the receiver's forwarding address rather than to the raw
    // authorization URL.
    return m_redirectReceiver->forwardingAddress(m_authorizationURL);
}

bool QPBloggerOAuth2Client::startBrowserSignInAgain(AuthCompletionBlock block)
{
    const bool underWay = !m_authCompletionBlocks.empty();
    const bool waitsForTheBrowser = m_redirectReceiver && m_redirectReceiver->isListening();
    // Past the browser (the code being exchanged, the user fetched), the sign-in runs to its end,
    // and a new caller hears that end.
    if (underWay && !waitsForTheBrowser) {
        if (block)
            m_authCompletionBlocks.push_back(std::move(block));
        return false;
    }
    // A null block on a sign-in already under way adds nothing, because the callers already queued
    // will hear the new sign-in. With no sign-in under way, a no-op is queued to mark one as
    // running.
    if (block || !underWay)
        m_authCompletionBlocks.push_back(block ? std::move(block) : [](const auto&, const auto&) {});
    // The old receiver is dropped before oauthStart, so the earlier page's redirect is no longer
    // taken; the state and verifier are replaced as well.
    m_redirectReceiver.reset();
    oauthStart();
    // False when oauthStart could not listen; by then the queued blocks have already heard the
    // -1006 failure.
    return m_redirectReceiver != nullptr;
}

void QPBloggerOAuth2Client::finishBrowserSignIn(bool signedIn, const QString& reason)
{
    // There is nothing to answer when no browser flow is open, for example after a refresh-token
    // sign-in.
    if (!m_redirectReceiver)
        return;
    // The browser that waits on the redirect is told the outcome before the receiver is destroyed.
    m_redirectReceiver->answerBrowser(signedIn, reason);
    m_redirectReceiver.reset();
}

void QPBloggerOAuth2Client::oauthStart()
{
    // A new state and verifier for every sign-in: an answer meant for another one is refused.
    const QString state = randomToken();
    // The verifier stays on the client until the code exchange; only its hash goes to the browser.
    m_codeVerifier = randomToken();
    // The callbacks capture a weak reference: the client owns the receiver, and a strong capture
    // would keep the client alive through its own member.
    std::weak_ptr<QPBloggerOAuth2Client> weak = weak_from_this();
    m_redirectReceiver = std::make_unique<QPLoopbackRedirectReceiver>(state, [weak](const QMap<QString, QString>& parameters) {
        if (auto self = weak.lock())
            self->oauthReceivedRedirect(parameters);
    });
    m_redirectReceiver->setSpentHandler([weak] {
        if (auto self = weak.lock())
            self->oauthAddressLoadedTwice();
    });
    // With no free port the sign-in fails at once with -1006, and every queued block hears it.
    if (!m_redirectReceiver->listen()) {
        m_redirectReceiver.reset();
        authenticationDidFailWithError(platform::Error::withDescription(
            ErrorDomain, -1006, platform::localized("Quillo could not wait for the sign-in: no local port is free.")));
        return;
    }
    // The redirect URI is kept because the code exchange must send the same value.
    m_redirectURI = m_redirectReceiver->redirectURI();
    const QVariantMap parameters{{QStringLiteral("scope"), m_scope},
                                 {QStringLiteral("client_id"), m_clientID},
                                 {QStringLiteral("redirect_uri"), m_redirectURI.toString()},
                                 {QStringLiteral("response_type"), QStringLiteral("code")},
                                 {QStringLiteral("state"), state},
                                 {QStringLiteral("code_challenge"), codeChallenge(m_codeVerifier)},
                                 {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    const QString query = QNURLEncodedQueryString(parameters, StringEncodings::UTF8);
    // The endpoint is taken fully encoded and the query is already escaped, so StrictMode keeps
    // the URL as it was built.
    const QUrl url(QStringLiteral("%1?%2").arg(authorizationEndpoint().toString(QUrl::FullyEncoded), query),
                   QUrl::StrictMode);
    m_authorizationURL = url;
    // Observers of this notification receive the authorization address.
    platform::NotificationCenter::defaultCenter().post(QPBloggerNeedsAuthorizationNotification, this,
                                                       {{QPBloggerAuthorizationURLKey, url}});
}

void QPBloggerOAuth2Client::oauthReceivedRedirect(const QMap<QString, QString>& parameters)
{
    // The listener has closed itself: one answer per sign-in. The browser that brought it waits
    // for the outcome, which the end of the sign-in tells it.
    const QString code = parameters.value(QStringLiteral("code"));
    // A missing code means the provider sent an error or nothing at all; both are reported as a
    // refusal, and an empty error code gives the generic message.
    if (code.isEmpty()) {
        // The provider's "error": refused there, which is no cancel of the user's in Quillo.
        authenticationDidFailWithError(refusalError(parameters.value(QStringLiteral("error"))));
        return;
    }
    oauthRequestAccessTokenAndRefreshTokenWithAuthorizationCode(code);
}

void QPBloggerOAuth2Client::oauthAddressLoadedTwice()
{
    // The listener has closed: no answer under this sign-in's state is taken, and its verifier
    // proves nothing any more.
    m_codeVerifier.clear();
    QVariantMap info{
        {platform::LocalizedDescriptionKey, platform::localized("The sign-in ended: its page was opened twice.")},
        {platform::LocalizedRecoverySuggestionKey,
         platform::localized("Another program of yours on this computer may have opened it, so Quillo takes no "
                             "answer from that sign-in. Open the page again to sign in anew.")}};
    // -1007 ends every queued caller's wait; a new sign-in needs a new page.
    authenticationDidFailWithError(platform::Error(ErrorDomain, -1007, info));
}

void QPBloggerOAuth2Client::postTokenRequest(const QString& body, std::function<void(const QVariantMap&)> success)
{
    net::URLRequest request(tokenEndpoint());
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setValueForHTTPHeaderField(QStringLiteral("application/x-www-form-urlencoded"),
                                       QStringLiteral("Content-Type"));
    request.setHTTPBody(body.toUtf8());
    // The token requests use their own timeout, taken from the settings.
    request.setTimeoutInterval(tokenRequestTimeout());
    // The operation is built straight from the request with its own form body, not through the
    // client's getPath or postPath.
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    // The strong capture keeps the client alive until the token request ends.
    auto self = shared_from_this();
    operation->setCompletionBlockWithSuccess(
        [self, success](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& response) {
            success(replyObject(response));
        },
        [self](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            // Any transport or HTTP failure ends the sign-in with that error, which isRefusedGrant
            // can inspect later.
            self->oauthCompletedWithSuccess(false, error);
        });
    operation->start();
}

void QPBloggerOAuth2Client::oauthRequestAccessTokenAndRefreshTokenWithAuthorizationCode(const QString& code)
{
    // Every value is form-encoded, so that a code holding "&" or "+" reaches the server intact.
    const QString body =
        QStringLiteral("code=%1&client_id=%2&client_secret=%3&redirect_uri=%4&grant_type=%5&code_verifier=%6")
            .arg(formValue(code), formValue(m_clientID), formValue(m_clientSecret), formValue(m_redirectURI.toString()),
                 QStringLiteral("authorization_code"), formValue(m_codeVerifier));
    // The verifier proves this exchange only once.
    m_codeVerifier.clear();
    postTokenRequest(body, [this](const QVariantMap& reply) {
        // A new record is built from the reply and replaces any record held before.
        auto record = std::make_shared<QPBloggerCredentials>();
        record->accessToken = reply_text(reply, QStringLiteral("access_token"));
        // For example, an expires_in of 3599 puts the expiry 3599 seconds after the reply was
        // read.
        record->expirationDate =
            QDateTime::currentDateTimeUtc().addSecs(expiresIn(reply));
        record->refreshToken = reply_text(reply, QStringLiteral("refresh_token"));
        setCredentials(record);
        oauthCompletedWithSuccess(true, {});
    });
}

void QPBloggerOAuth2Client::oauthRequestAccessTokenWithRefreshToken(const QString& refreshToken)
{
    // The old bearer header is dropped before the refresh starts.
    clearAuthorizationHeader();
    const QString body = QStringLiteral("refresh_token=%1&client_id=%2&client_secret=%3&grant_type=%4")
                             .arg(formValue(refreshToken), formValue(m_clientID), formValue(m_clientSecret),
                                  QStringLiteral("refresh_token"));
    postTokenRequest(body, [this](const QVariantMap& reply) {
        // The refresh keeps the held record's refresh token, user id and name, and replaces only
        // the access token and its expiry.
        if (!m_credentials)
            m_credentials = std::make_shared<QPBloggerCredentials>();
        m_credentials->accessToken = reply_text(reply, QStringLiteral("access_token"));
        m_credentials->expirationDate =
            QDateTime::currentDateTimeUtc().addSecs(expiresIn(reply));
        oauthCompletedWithSuccess(true, {});
    });
}

void QPBloggerOAuth2Client::oauthCompletedWithSuccess(bool success, const platform::Error& error)
{
    // Success goes on to a user-info request when the record has no user info yet; only then do
    // the callers hear.
    if (!success)
        authenticationDidFailWithError(error);
    else if (hasUserInfo())
        authenticationDidSucceed();
    else
        retrieveUserInfo();
}

void QPBloggerOAuth2Client::retrieveUserInfo()
{
    auto self = shared_from_this();
    getPath(
        UserInfoPath, {},
        [self](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& response) {
            const QVariantMap reply = replyObject(response);
            if (!self->m_credentials)
                self->m_credentials = std::make_shared<QPBloggerCredentials>();
            // A reply without "id" leaves the user id null, and the account then stores it that
            // way.
            self->m_credentials->userid = reply_text(reply, QStringLiteral("id"));
            self->m_credentials->displayName = reply_text(reply, QStringLiteral("displayName"));
            self->authenticationDidSucceed();
        },
        [self](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            const QString suggestion =
                platform::localized("Make sure you have an active Blogger account. If you are not sure, go to ")
                + QPServiceSettings::bloggerWebHost() + platform::localized(" and sign in with your account.");
            QVariantMap info{{platform::LocalizedDescriptionKey, platform::localized("Unable to retrieve your user info")},
                             {platform::LocalizedRecoverySuggestionKey, suggestion},
                             {platform::UnderlyingErrorKey, QVariant::fromValue(error)}};
            // The request's own error is attached as the underlying error.
            self->authenticationDidFailWithError(platform::Error(ErrorDomain, -1005, info));
        });
}

void QPBloggerOAuth2Client::authenticationDidSucceed()
{
    // The header is set again with the final token before the callers hear.
    if (m_credentials && !m_credentials->accessToken.isNull())
        setAuthorizationHeaderWithBearerToken(m_credentials->accessToken);
    finishBrowserSignIn(true, QString());
    // Every queued caller hears the same record with an invalid error.
    platform::callEachOnce(m_authCompletionBlocks, m_credentials, platform::Error());
}

void QPBloggerOAuth2Client::authenticationDidFailWithError(const platform::Error& error)
{
    // A failure drops the held record, including any refresh token, and clears the Authorization
    // header; the keychain copy is left to the account.
    setCredentials(nullptr);
    // The browser page gets the error's description as the reason.
    finishBrowserSignIn(false, error.localizedDescription());
    platform::callEachOnce(m_authCompletionBlocks, std::shared_ptr<QPBloggerCredentials>(), error);
}
