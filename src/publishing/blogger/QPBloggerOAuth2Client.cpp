#include "publishing/blogger/QPBloggerOAuth2Client.h"

#include "publishing/QPServiceSettings.h"

#include "net/QNJSONRequestOperation.h"
#include "net/QNQueryString.h"

#include "platform/Localization.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The reply as a JSON object: parsed from raw bytes, or as the JSON operation handed it over.
QVariantMap replyObject(const QVariant& response)
{
    if (response.metaType().id() == QMetaType::QVariantMap)
        return response.toMap();
    return QJsonDocument::fromJson(response.toByteArray()).object().toVariantMap();
}

QString replyText(const QVariantMap& reply, const QString& key)
{
    const QVariant v = reply.value(key);
    if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr)
        return {};
    return v.toString();
}

QString formValue(const QString& value)
{
    return net::percentEscaped(value, net::UTF8StringEncoding);
}

} // namespace

QPBloggerOAuth2Client::QPBloggerOAuth2Client()
    : QNHTTPClient(QUrl(QStringLiteral("https://%1/").arg(QPServiceSettings::bloggerAPIHost())))
{
    registerHTTPOperationClass(QNJSONRequestOperation::operationClass());
    setParameterEncoding(QNJSONParameterEncoding);
    m_scope = QStringLiteral("https://%1/auth/blogger").arg(QPServiceSettings::bloggerAPIHost());
    m_clientID = QPServiceSettings::bloggerClientID();
    m_clientSecret = QPServiceSettings::bloggerClientSecret();
}

QPBloggerOAuth2Client::~QPBloggerOAuth2Client()
{
    stopObservingCompletion();
}

QUrl QPBloggerOAuth2Client::authorizationEndpoint()
{
    return QUrl(QStringLiteral("https://%1/o/oauth2/auth").arg(QPServiceSettings::bloggerAccountsHost()));
}

QUrl QPBloggerOAuth2Client::tokenEndpoint()
{
    return QUrl(QStringLiteral("https://%1/o/oauth2/token").arg(QPServiceSettings::bloggerAccountsHost()));
}

void QPBloggerOAuth2Client::setCredentials(const std::shared_ptr<QPBloggerCredentials>& credentials)
{
    m_credentials = credentials;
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
    return m_credentials && !m_credentials->accessToken.isNull() && !m_credentials->isExpired();
}

void QPBloggerOAuth2Client::authorizeWithCompletionBlock(AuthCompletionBlock block)
{
    m_authCompletionBlock = std::move(block);
    if (isAuthenticated())
        oauthCompletedWithSuccess(true, {});
    else if (m_credentials && !m_credentials->refreshToken.isNull())
        oauthRequestAccessTokenWithRefreshToken(m_credentials->refreshToken);
    else
        oauthStart();
}

void QPBloggerOAuth2Client::cancelAuthorize()
{
    m_authCompletionBlock = nullptr;
    stopObservingCompletion();
}

void QPBloggerOAuth2Client::stopObservingCompletion()
{
    if (m_completionObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_completionObserver);
        m_completionObserver = 0;
    }
}

void QPBloggerOAuth2Client::oauthStart()
{
    const QVariantMap parameters{{QStringLiteral("scope"), m_scope},
                                 {QStringLiteral("client_id"), m_clientID},
                                 {QStringLiteral("redirect_uri"), RedirectURI},
                                 {QStringLiteral("response_type"), QStringLiteral("code")}};
    const QString query = QNURLEncodedQueryString(parameters, net::UTF8StringEncoding);
    const QUrl url(QStringLiteral("%1?%2").arg(authorizationEndpoint().toString(QUrl::FullyEncoded), query),
                   QUrl::StrictMode);

    // Observe before posting, so that a sheet that answers at once is heard.
    stopObservingCompletion();
    std::weak_ptr<QPBloggerOAuth2Client> weak = weak_from_this();
    m_completionObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QPBloggerCompletedAuthorizationNotification, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->oauthReceivedAuthorizationCallbackNotification(notification);
        });
    platform::NotificationCenter::defaultCenter().post(QPBloggerNeedsAuthorizationNotification, this,
                                                       {{QPBloggerAuthorizationURLKey, url}});
}

void QPBloggerOAuth2Client::oauthReceivedAuthorizationCallbackNotification(const platform::Notification& notification)
{
    stopObservingCompletion();
    const QString code = notification.userInfo.value(QPBloggerAuthorizationCallbackStringKey).toString();
    if (code.isEmpty()) {
        authenticationDidFailWithError(
            platform::Error::withDescription(ErrorDomain, -1001, platform::localized("Authorization cancelled.")));
        return;
    }
    oauthRequestAccessTokenAndRefreshTokenWithAuthorizationCode(code);
}

void QPBloggerOAuth2Client::postTokenRequest(const QString& body, std::function<void(const QVariantMap&)> success)
{
    net::URLRequest request(tokenEndpoint());
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setValueForHTTPHeaderField(QStringLiteral("application/x-www-form-urlencoded"),
                                       QStringLiteral("Content-Type"));
    request.setHTTPBody(body.toUtf8());
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    auto self = shared_from_this();
    operation->setCompletionBlockWithSuccess(
        [self, success](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& response) {
            success(replyObject(response));
        },
        [self](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            self->oauthCompletedWithSuccess(false, error);
        });
    operation->start();
}

void QPBloggerOAuth2Client::oauthRequestAccessTokenAndRefreshTokenWithAuthorizationCode(const QString& code)
{
    // Every value is form-encoded, so that a code holding "&" or "+" reaches the server intact.
    const QString body = QStringLiteral("code=%1&client_id=%2&client_secret=%3&redirect_uri=%4&grant_type=%5")
                             .arg(formValue(code), formValue(m_clientID), formValue(m_clientSecret),
                                  formValue(RedirectURI), QStringLiteral("authorization_code"));
    postTokenRequest(body, [this](const QVariantMap& reply) {
        auto record = std::make_shared<QPBloggerCredentials>();
        record->accessToken = replyText(reply, QStringLiteral("access_token"));
        record->expirationDate =
            QDateTime::currentDateTimeUtc().addSecs(reply.value(QStringLiteral("expires_in")).toLongLong());
        record->refreshToken = replyText(reply, QStringLiteral("refresh_token"));
        setCredentials(record);
        oauthCompletedWithSuccess(true, {});
    });
}

void QPBloggerOAuth2Client::oauthRequestAccessTokenWithRefreshToken(const QString& refreshToken)
{
    clearAuthorizationHeader();
    const QString body = QStringLiteral("refresh_token=%1&client_id=%2&client_secret=%3&grant_type=%4")
                             .arg(formValue(refreshToken), formValue(m_clientID), formValue(m_clientSecret),
                                  QStringLiteral("refresh_token"));
    postTokenRequest(body, [this](const QVariantMap& reply) {
        if (!m_credentials)
            m_credentials = std::make_shared<QPBloggerCredentials>();
        m_credentials->accessToken = replyText(reply, QStringLiteral("access_token"));
        m_credentials->expirationDate =
            QDateTime::currentDateTimeUtc().addSecs(reply.value(QStringLiteral("expires_in")).toLongLong());
        oauthCompletedWithSuccess(true, {});
    });
}

void QPBloggerOAuth2Client::oauthCompletedWithSuccess(bool success, const platform::Error& error)
{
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
            self->m_credentials->userid = replyText(reply, QStringLiteral("id"));
            self->m_credentials->displayName = replyText(reply, QStringLiteral("displayName"));
            self->authenticationDidSucceed();
        },
        [self](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            const QString suggestion =
                platform::localized("Make sure you have an active Blogger account. If you are not sure, go to ")
                + QPServiceSettings::bloggerWebHost() + platform::localized(" and sign in with your account.");
            QVariantMap info{{platform::LocalizedDescriptionKey, platform::localized("Unable to retrieve your user info")},
                             {platform::LocalizedRecoverySuggestionKey, suggestion},
                             {platform::UnderlyingErrorKey, QVariant::fromValue(error)}};
            self->authenticationDidFailWithError(platform::Error(ErrorDomain, -1005, info));
        });
}

void QPBloggerOAuth2Client::authenticationDidSucceed()
{
    if (m_credentials && !m_credentials->accessToken.isNull())
        setAuthorizationHeaderWithBearerToken(m_credentials->accessToken);
    if (m_authCompletionBlock) {
        const AuthCompletionBlock block = std::move(m_authCompletionBlock);
        m_authCompletionBlock = nullptr;
        block(m_credentials, {});
    }
}

void QPBloggerOAuth2Client::authenticationDidFailWithError(const platform::Error& error)
{
    setCredentials(nullptr);
    if (m_authCompletionBlock) {
        const AuthCompletionBlock block = std::move(m_authCompletionBlock);
        m_authCompletionBlock = nullptr;
        block(nullptr, error);
    }
}
