#include "evernote/EDAMUserStoreClient.h"

#include "evernote/EDAMCall.h"

using namespace EDAMCall;

EDAMUserStoreClient::EDAMUserStoreClient(std::shared_ptr<ThriftProtocol> protocol) : EDAMUserStoreClient(protocol, protocol)
{
}

EDAMUserStoreClient::EDAMUserStoreClient(std::shared_ptr<ThriftProtocol> inProtocol, std::shared_ptr<ThriftProtocol> outProtocol)
    : m_inProtocol(std::move(inProtocol)), m_outProtocol(std::move(outProtocol))
{
}

bool EDAMUserStoreClient::checkVersion(const std::optional<QString>& clientName, qint16 edamVersionMajor, qint16 edamVersionMinor)
{
    const QString callName = QStringLiteral("checkVersion");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "clientName", clientName),
                 argInt16(2, "edamVersionMajor", edamVersionMajor),
                 argInt16(3, "edamVersionMinor", edamVersionMinor)},
                {resultField(TSFieldTypeBoolean)});
    return boolResult(callName, reply);
}

std::shared_ptr<EDAMBootstrapInfo> EDAMUserStoreClient::getBootstrapInfo(const std::optional<QString>& locale)
{
    const QString callName = QStringLiteral("getBootstrapInfo");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "locale", locale)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMBootstrapInfo::staticClass())});
    return recordResult<EDAMBootstrapInfo>(callName, reply);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::authenticate(const std::optional<QString>& username, const std::optional<QString>& password, const std::optional<QString>& consumerKey, const std::optional<QString>& consumerSecret, bool supportsTwoFactor)
{
    const QString callName = QStringLiteral("authenticate");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "username", username),
                 argString(2, "password", password),
                 argString(3, "consumerKey", consumerKey),
                 argString(4, "consumerSecret", consumerSecret),
                 argBool(5, "supportsTwoFactor", supportsTwoFactor)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMAuthenticationResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMAuthenticationResult>(callName, reply);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::authenticateLongSession(const std::optional<QString>& username, const std::optional<QString>& password, const std::optional<QString>& consumerKey, const std::optional<QString>& consumerSecret, const std::optional<QString>& deviceIdentifier, const std::optional<QString>& deviceDescription, bool supportsTwoFactor)
{
    const QString callName = QStringLiteral("authenticateLongSession");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "username", username),
                 argString(2, "password", password),
                 argString(3, "consumerKey", consumerKey),
                 argString(4, "consumerSecret", consumerSecret),
                 argString(5, "deviceIdentifier", deviceIdentifier),
                 argString(6, "deviceDescription", deviceDescription),
                 argBool(7, "supportsTwoFactor", supportsTwoFactor)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMAuthenticationResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMAuthenticationResult>(callName, reply);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::completeTwoFactorAuthentication(const std::optional<QString>& authenticationToken, const std::optional<QString>& oneTimeCode, const std::optional<QString>& deviceIdentifier, const std::optional<QString>& deviceDescription)
{
    const QString callName = QStringLiteral("completeTwoFactorAuthentication");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "oneTimeCode", oneTimeCode),
                 argString(3, "deviceIdentifier", deviceIdentifier),
                 argString(4, "deviceDescription", deviceDescription)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMAuthenticationResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMAuthenticationResult>(callName, reply);
}

void EDAMUserStoreClient::revokeLongSession(const std::optional<QString>& authenticationToken)
{
    call(*m_inProtocol, *m_outProtocol, QStringLiteral("revokeLongSession"),
                {argString(1, "authenticationToken", authenticationToken)},
                {exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::authenticateToBusiness(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("authenticateToBusiness");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMAuthenticationResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMAuthenticationResult>(callName, reply);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::refreshAuthentication(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("refreshAuthentication");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMAuthenticationResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMAuthenticationResult>(callName, reply);
}

std::shared_ptr<EDAMUser> EDAMUserStoreClient::getUser(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("getUser");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMUser::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMUser>(callName, reply);
}

std::shared_ptr<EDAMPublicUserInfo> EDAMUserStoreClient::getPublicUserInfo(const std::optional<QString>& username)
{
    const QString callName = QStringLiteral("getPublicUserInfo");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "username", username)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMPublicUserInfo::staticClass()),
                 exceptionField(1, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "userException", EDAMUserException::staticClass())});
    return recordResult<EDAMPublicUserInfo>(callName, reply);
}

std::shared_ptr<EDAMPremiumInfo> EDAMUserStoreClient::getPremiumInfo(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("getPremiumInfo");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMPremiumInfo::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMPremiumInfo>(callName, reply);
}

QString EDAMUserStoreClient::getNoteStoreUrl(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("getNoteStoreUrl");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return stringResult(callName, reply);
}

void EDAMUserStoreClient::inviteToBusiness(const std::optional<QString>& authenticationToken, const std::optional<QString>& emailAddress)
{
    call(*m_inProtocol, *m_outProtocol, QStringLiteral("inviteToBusiness"),
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "emailAddress", emailAddress)},
                {exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
}

void EDAMUserStoreClient::removeFromBusiness(const std::optional<QString>& authenticationToken, const std::optional<QString>& emailAddress)
{
    call(*m_inProtocol, *m_outProtocol, QStringLiteral("removeFromBusiness"),
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "emailAddress", emailAddress)},
                {exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
}
