/*
 * Registers the user-store records with the TS record machinery. Each TS_DEFINE_RECORD ties a
 * class to its record name, and each structFields() lists the class's fields. An entry gives the
 * Thrift field id, the wire type, a boolean flag and the name, and for nested or list fields also
 * the element type and the nested record's class. The names repeat the property names declared in
 * the header.
 */
#include "evernote/EDAMUserStoreTypes.h"

// The record name is the class name without its EDAM prefix; the other records here follow the
// same pattern.
TS_DEFINE_RECORD(EDAMPublicUserInfo, "PublicUserInfo")

QList<TSField> EDAMPublicUserInfo::structFields()
{
    // userId and shardId carry the flag false, while privilege, username and the two address
    // fields carry true.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, false, QStringLiteral("userId")),
        TSField::fieldWithIndex(2, TSFieldTypeString, false, QStringLiteral("shardId")),
        TSField::fieldWithIndex(3, TSFieldTypeInt32, true, QStringLiteral("privilege")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("username")),
        TSField::fieldWithIndex(5, TSFieldTypeString, true, QStringLiteral("noteStoreUrl")),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("webApiUrlPrefix")),
    };
}

TS_DEFINE_RECORD(EDAMAuthenticationResult, "AuthenticationResult")

QList<TSField> EDAMAuthenticationResult::structFields()
{
    // The flag is false for currentTime, authenticationToken and expiration and true for the other
    // six. user and publicUserInfo nest whole records, found through staticClass() of EDAMUser and
    // EDAMPublicUserInfo.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt64, false, QStringLiteral("currentTime")),
        TSField::fieldWithIndex(2, TSFieldTypeString, false, QStringLiteral("authenticationToken")),
        TSField::fieldWithIndex(3, TSFieldTypeInt64, false, QStringLiteral("expiration")),
        TSField::fieldWithIndex(4, TSFieldTypeStruct, true, QStringLiteral("user"), TSFieldTypeStruct, &EDAMUser::staticClass()),
        TSField::fieldWithIndex(5, TSFieldTypeStruct, true, QStringLiteral("publicUserInfo"), TSFieldTypeStruct, &EDAMPublicUserInfo::staticClass()),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("noteStoreUrl")),
        TSField::fieldWithIndex(7, TSFieldTypeString, true, QStringLiteral("webApiUrlPrefix")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, true, QStringLiteral("secondFactorRequired")),
        TSField::fieldWithIndex(9, TSFieldTypeString, true, QStringLiteral("secondFactorDeliveryHint")),
    };
}

TS_DEFINE_RECORD(EDAMBootstrapInfo, "BootstrapInfo")

QList<TSField> EDAMBootstrapInfo::structFields()
{
    // profiles is a list whose elements are EDAMBootstrapProfile records, matching the QList of
    // shared_ptr declared for it in the header.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeList, false, QStringLiteral("profiles"), TSFieldTypeStruct, &EDAMBootstrapProfile::staticClass()),
    };
}

TS_DEFINE_RECORD(EDAMBootstrapProfile, "BootstrapProfile")

QList<TSField> EDAMBootstrapProfile::structFields()
{
    // settings nests a single EDAMBootstrapSettings record, so bootstrap information is three
    // levels deep: info, then profiles, then settings.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, false, QStringLiteral("name")),
        TSField::fieldWithIndex(2, TSFieldTypeStruct, false, QStringLiteral("settings"), TSFieldTypeStruct, &EDAMBootstrapSettings::staticClass()),
    };
}

TS_DEFINE_RECORD(EDAMBootstrapSettings, "BootstrapSettings")

QList<TSField> EDAMBootstrapSettings::structFields()
{
    // Ids 14 and 15 sit between 4 and 5, following the property order in the header. The id, not
    // the position in this list, is the Thrift field id, so the entries keep their numbers
    // whatever order they are listed in.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, false, QStringLiteral("serviceHost")),
        TSField::fieldWithIndex(2, TSFieldTypeString, false, QStringLiteral("marketingUrl")),
        TSField::fieldWithIndex(3, TSFieldTypeString, false, QStringLiteral("supportUrl")),
        TSField::fieldWithIndex(4, TSFieldTypeString, false, QStringLiteral("accountEmailDomain")),
        TSField::fieldWithIndex(14, TSFieldTypeString, true, QStringLiteral("cardscanUrl")),
        TSField::fieldWithIndex(15, TSFieldTypeString, true, QStringLiteral("announcementsUrl")),
        TSField::fieldWithIndex(5, TSFieldTypeBoolean, true, QStringLiteral("enableFacebookSharing")),
        TSField::fieldWithIndex(6, TSFieldTypeBoolean, true, QStringLiteral("enableGiftSubscriptions")),
        TSField::fieldWithIndex(7, TSFieldTypeBoolean, true, QStringLiteral("enableSupportTickets")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, true, QStringLiteral("enableSharedNotebooks")),
        TSField::fieldWithIndex(9, TSFieldTypeBoolean, true, QStringLiteral("enableSingleNoteSharing")),
        TSField::fieldWithIndex(10, TSFieldTypeBoolean, true, QStringLiteral("enableSponsoredAccounts")),
        TSField::fieldWithIndex(11, TSFieldTypeBoolean, true, QStringLiteral("enableTwitterSharing")),
        TSField::fieldWithIndex(12, TSFieldTypeBoolean, true, QStringLiteral("enableLinkedInSharing")),
        TSField::fieldWithIndex(13, TSFieldTypeBoolean, true, QStringLiteral("enablePublicNotebooks")),
    };
}
