#pragma once
// The records that only the user store returns: public user information, the authentication
// result and the bootstrap information with its profiles and settings.

#include "evernote/EDAMUserTypes.h"

class EDAMPublicUserInfo;
class EDAMAuthenticationResult;
class EDAMBootstrapSettings;
class EDAMBootstrapProfile;
class EDAMBootstrapInfo;

// What anyone may know about a user: id, shard and service addresses.
class EDAMPublicUserInfo : public TSObject {
    TS_RECORD(EDAMPublicUserInfo)

    TS_PROPERTY(qint32, userId, setUserId)
    TS_PROPERTY(QString, shardId, setShardId)
    TS_PROPERTY(qint32, privilege, setPrivilege)
    TS_PROPERTY(QString, username, setUsername)
    TS_PROPERTY(QString, noteStoreUrl, setNoteStoreUrl)
    TS_PROPERTY(QString, webApiUrlPrefix, setWebApiUrlPrefix)
};

// The result of signing in: the token, its expiry, the user and the service addresses.
class EDAMAuthenticationResult : public TSObject {
    TS_RECORD(EDAMAuthenticationResult)

    TS_PROPERTY(qint64, currentTime, setCurrentTime)
    TS_PROPERTY(QString, authenticationToken, setAuthenticationToken)
    TS_PROPERTY(qint64, expiration, setExpiration)
    TS_STRUCT_PROPERTY(EDAMUser, user, setUser)
    TS_STRUCT_PROPERTY(EDAMPublicUserInfo, publicUserInfo, setPublicUserInfo)
    TS_PROPERTY(QString, noteStoreUrl, setNoteStoreUrl)
    TS_PROPERTY(QString, webApiUrlPrefix, setWebApiUrlPrefix)
    TS_PROPERTY(bool, secondFactorRequired, setSecondFactorRequired)
    TS_PROPERTY(QString, secondFactorDeliveryHint, setSecondFactorDeliveryHint)
};

// The hosts, addresses and features of one service profile.
class EDAMBootstrapSettings : public TSObject {
    TS_RECORD(EDAMBootstrapSettings)

    TS_PROPERTY(QString, serviceHost, setServiceHost)
    TS_PROPERTY(QString, marketingUrl, setMarketingUrl)
    TS_PROPERTY(QString, supportUrl, setSupportUrl)
    TS_PROPERTY(QString, accountEmailDomain, setAccountEmailDomain)
    TS_PROPERTY(QString, cardscanUrl, setCardscanUrl)
    TS_PROPERTY(QString, announcementsUrl, setAnnouncementsUrl)
    TS_PROPERTY(bool, enableFacebookSharing, setEnableFacebookSharing)
    TS_PROPERTY(bool, enableGiftSubscriptions, setEnableGiftSubscriptions)
    TS_PROPERTY(bool, enableSupportTickets, setEnableSupportTickets)
    TS_PROPERTY(bool, enableSharedNotebooks, setEnableSharedNotebooks)
    TS_PROPERTY(bool, enableSingleNoteSharing, setEnableSingleNoteSharing)
    TS_PROPERTY(bool, enableSponsoredAccounts, setEnableSponsoredAccounts)
    TS_PROPERTY(bool, enableTwitterSharing, setEnableTwitterSharing)
    TS_PROPERTY(bool, enableLinkedInSharing, setEnableLinkedInSharing)
    TS_PROPERTY(bool, enablePublicNotebooks, setEnablePublicNotebooks)
};

// One named service profile.
class EDAMBootstrapProfile : public TSObject {
    TS_RECORD(EDAMBootstrapProfile)

    TS_PROPERTY(QString, name, setName)
    TS_STRUCT_PROPERTY(EDAMBootstrapSettings, settings, setSettings)
};

// The service profiles offered to a client for its locale.
class EDAMBootstrapInfo : public TSObject {
    TS_RECORD(EDAMBootstrapInfo)

    TS_PROPERTY(QList<std::shared_ptr<EDAMBootstrapProfile>>, profiles, setProfiles)
};
