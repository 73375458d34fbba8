/*
 * Declares the user-store client as a thin set of calls over EDAMCall::Caller, which it inherits
 * privately so that only the constructors and the two protocol accessors become public. Each
 * method hands back its decoded reply directly: a shared_ptr to a record from the user-store or
 * user types, a bool, a QString, or nothing. String arguments are std::optional, so a caller can
 * pass no value at all, which is distinct from passing an empty QString.
 */
#pragma once
// The client of the user store (accounts, authentication, bootstrap information): each operation is
// one Thrift call, synchronous on the calling thread, raising on every failure like the note-store
// client.

#include "evernote/EDAMCall.h"
#include "evernote/EDAMExceptions.h"
#include "evernote/EDAMNoteStoreTypes.h"
#include "evernote/EDAMNoteTypes.h"
#include "evernote/EDAMUserStoreTypes.h"
#include "evernote/EDAMUserTypes.h"
#include "evernote/ThriftProtocol.h"

#include <memory>
#include <optional>

// Private inheritance keeps outside code from treating the client as a Caller; the
// using-declarations below are the only members of Caller it exposes.
class EDAMUserStoreClient : private EDAMCall::Caller {
public:
    // Made on one protocol, or on an input and an output protocol.
    using Caller::Caller;
    using Caller::inProtocol;
    using Caller::outProtocol;

    bool checkVersion(const std::optional<QString>& clientName, qint16 edamVersionMajor, qint16 edamVersionMinor);
    std::shared_ptr<EDAMBootstrapInfo> getBootstrapInfo(const std::optional<QString>& locale);
    std::shared_ptr<EDAMAuthenticationResult> authenticate(const std::optional<QString>& username, const std::optional<QString>& password, const std::optional<QString>& consumerKey, const std::optional<QString>& consumerSecret, bool supportsTwoFactor);
    std::shared_ptr<EDAMAuthenticationResult> authenticateLongSession(const std::optional<QString>& username, const std::optional<QString>& password, const std::optional<QString>& consumerKey, const std::optional<QString>& consumerSecret, const std::optional<QString>& deviceIdentifier, const std::optional<QString>& deviceDescription, bool supportsTwoFactor);
    std::shared_ptr<EDAMAuthenticationResult> completeTwoFactorAuthentication(const std::optional<QString>& authenticationToken, const std::optional<QString>& oneTimeCode, const std::optional<QString>& deviceIdentifier, const std::optional<QString>& deviceDescription);
    // revokeLongSession, inviteToBusiness and removeFromBusiness return void, so their success
    // shows only as the call returning without raising.
    void revokeLongSession(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMAuthenticationResult> authenticateToBusiness(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMAuthenticationResult> refreshAuthentication(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMUser> getUser(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMPublicUserInfo> getPublicUserInfo(const std::optional<QString>& username);
    std::shared_ptr<EDAMPremiumInfo> getPremiumInfo(const std::optional<QString>& authenticationToken);
    // Unlike the other lookups, the note-store address comes back as a plain QString value, not as
    // a shared_ptr to a record.
    QString getNoteStoreUrl(const std::optional<QString>& authenticationToken);
    void inviteToBusiness(const std::optional<QString>& authenticationToken, const std::optional<QString>& emailAddress);
    void removeFromBusiness(const std::optional<QString>& authenticationToken, const std::optional<QString>& emailAddress);
};
