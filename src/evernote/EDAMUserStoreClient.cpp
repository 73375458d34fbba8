/*
 * Implements the user-store client as thin wrappers. Each method passes invoke<T> the remote
 * method name, an EDAMCall::Raises value, the list of parameter names and the arguments in that
 * same order, then returns whatever invoke yields as T. No wrapper checks or changes its
 * arguments, so an empty optional string reaches invoke as it came. The name list and the argument
 * pack are paired only by position, so adding or reordering a parameter means changing both
 * together.
 */
#include "evernote/EDAMUserStoreClient.h"

using enum EDAMCall::Raises;

// checkVersion and getBootstrapInfo are the only calls here that pass Nothing as the Raises value;
// this one returns its result as a plain bool.
bool EDAMUserStoreClient::checkVersion(const std::optional<QString>& clientName, qint16 edamVersionMajor, qint16 edamVersionMinor)
{
    return invoke<bool>("checkVersion", Nothing, {"clientName", "edamVersionMajor", "edamVersionMinor"}, clientName, edamVersionMajor, edamVersionMinor);
}

std::shared_ptr<EDAMBootstrapInfo> EDAMUserStoreClient::getBootstrapInfo(const std::optional<QString>& locale)
{
    return invoke<std::shared_ptr<EDAMBootstrapInfo>>("getBootstrapInfo", Nothing, {"locale"}, locale);
}

// supportsTwoFactor is a plain bool, so unlike the four optional strings it always carries a
// value; five names pair with five arguments.
std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::authenticate(const std::optional<QString>& username, const std::optional<QString>& password, const std::optional<QString>& consumerKey, const std::optional<QString>& consumerSecret, bool supportsTwoFactor)
{
    return invoke<std::shared_ptr<EDAMAuthenticationResult>>("authenticate", UserSystem, {"username", "password", "consumerKey", "consumerSecret", "supportsTwoFactor"}, username, password, consumerKey, consumerSecret, supportsTwoFactor);
}

// Same as authenticate, with deviceIdentifier and deviceDescription inserted before
// supportsTwoFactor, giving seven names for seven arguments.
std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::authenticateLongSession(const std::optional<QString>& username, const std::optional<QString>& password, const std::optional<QString>& consumerKey, const std::optional<QString>& consumerSecret, const std::optional<QString>& deviceIdentifier, const std::optional<QString>& deviceDescription, bool supportsTwoFactor)
{
    return invoke<std::shared_ptr<EDAMAuthenticationResult>>("authenticateLongSession", UserSystem, {"username", "password", "consumerKey", "consumerSecret", "deviceIdentifier", "deviceDescription", "supportsTwoFactor"}, username, password, consumerKey, consumerSecret, deviceIdentifier, deviceDescription, supportsTwoFactor);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::completeTwoFactorAuthentication(const std::optional<QString>& authenticationToken, const std::optional<QString>& oneTimeCode, const std::optional<QString>& deviceIdentifier, const std::optional<QString>& deviceDescription)
{
    return invoke<std::shared_ptr<EDAMAuthenticationResult>>("completeTwoFactorAuthentication", UserSystem, {"authenticationToken", "oneTimeCode", "deviceIdentifier", "deviceDescription"}, authenticationToken, oneTimeCode, deviceIdentifier, deviceDescription);
}

// invoke<void> yields no result, so this wrapper returns nothing; the same holds for
// inviteToBusiness and removeFromBusiness.
void EDAMUserStoreClient::revokeLongSession(const std::optional<QString>& authenticationToken)
{
    invoke<void>("revokeLongSession", UserSystem, {"authenticationToken"}, authenticationToken);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::authenticateToBusiness(const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMAuthenticationResult>>("authenticateToBusiness", UserSystem, {"authenticationToken"}, authenticationToken);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMUserStoreClient::refreshAuthentication(const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMAuthenticationResult>>("refreshAuthentication", UserSystem, {"authenticationToken"}, authenticationToken);
}

std::shared_ptr<EDAMUser> EDAMUserStoreClient::getUser(const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMUser>>("getUser", UserSystem, {"authenticationToken"}, authenticationToken);
}

// The one call keyed by username rather than an authentication token, and the only one passing
// NotFoundSystemUser.
std::shared_ptr<EDAMPublicUserInfo> EDAMUserStoreClient::getPublicUserInfo(const std::optional<QString>& username)
{
    return invoke<std::shared_ptr<EDAMPublicUserInfo>>("getPublicUserInfo", NotFoundSystemUser, {"username"}, username);
}

std::shared_ptr<EDAMPremiumInfo> EDAMUserStoreClient::getPremiumInfo(const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMPremiumInfo>>("getPremiumInfo", UserSystem, {"authenticationToken"}, authenticationToken);
}

// Returns a QString by value, the only string result here; the other calls return a bool, a shared
// pointer to a record, or nothing.
QString EDAMUserStoreClient::getNoteStoreUrl(const std::optional<QString>& authenticationToken)
{
    return invoke<QString>("getNoteStoreUrl", UserSystem, {"authenticationToken"}, authenticationToken);
}

void EDAMUserStoreClient::inviteToBusiness(const std::optional<QString>& authenticationToken, const std::optional<QString>& emailAddress)
{
    invoke<void>("inviteToBusiness", UserSystem, {"authenticationToken", "emailAddress"}, authenticationToken, emailAddress);
}

// Takes the same two arguments as inviteToBusiness but passes UserSystemNotFound instead of
// UserSystem.
void EDAMUserStoreClient::removeFromBusiness(const std::optional<QString>& authenticationToken, const std::optional<QString>& emailAddress)
{
    invoke<void>("removeFromBusiness", UserSystemNotFound, {"authenticationToken", "emailAddress"}, authenticationToken, emailAddress);
}
