/*
 * Defines the account-side records declared in EDAMUserTypes.h. Each TS_DEFINE_RECORD binds a
 * class to its record name, and each structFields() returns that class's field table, with one
 * TSField per property in the order the header declares them. An entry gives the Thrift field id,
 * the wire type, a flag, the property name and, for a nested record or a list, the element type
 * and the nested class obtained through its staticClass(). Gaps in the ids are left as they are,
 * so each field keeps its Thrift field id. EDAMPremiumInfo is the only table here that passes
 * false as the flag; every other table passes true throughout.
 */
#include "evernote/EDAMUserTypes.h"

// Binds EDAMUser to the record name "User"; each record below does the same, dropping the EDAM
// prefix.
TS_DEFINE_RECORD(EDAMUser, "User")

QList<TSField> EDAMUser::structFields()
{
    // Ids 5, 8 and 12 are absent, and the list skips over them rather than renumbering the later
    // entries. The four struct entries name records whose definitions come further down this file;
    // only their staticClass() declarations from the header are needed for this to compile.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, true, QStringLiteral("id")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("username")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("email")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("name")),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("timezone")),
        TSField::fieldWithIndex(7, TSFieldTypeInt32, true, QStringLiteral("privilege")),
        TSField::fieldWithIndex(9, TSFieldTypeInt64, true, QStringLiteral("created")),
        TSField::fieldWithIndex(10, TSFieldTypeInt64, true, QStringLiteral("updated")),
        TSField::fieldWithIndex(11, TSFieldTypeInt64, true, QStringLiteral("deleted")),
        TSField::fieldWithIndex(13, TSFieldTypeBoolean, true, QStringLiteral("active")),
        TSField::fieldWithIndex(14, TSFieldTypeString, true, QStringLiteral("shardId")),
        TSField::fieldWithIndex(15, TSFieldTypeStruct, true, QStringLiteral("attributes"), TSFieldTypeStruct, &EDAMUserAttributes::staticClass()),
        TSField::fieldWithIndex(16, TSFieldTypeStruct, true, QStringLiteral("accounting"), TSFieldTypeStruct, &EDAMAccounting::staticClass()),
        TSField::fieldWithIndex(17, TSFieldTypeStruct, true, QStringLiteral("premiumInfo"), TSFieldTypeStruct, &EDAMPremiumInfo::staticClass()),
        TSField::fieldWithIndex(18, TSFieldTypeStruct, true, QStringLiteral("businessUserInfo"), TSFieldTypeStruct, &EDAMBusinessUserInfo::staticClass()),
    };
}

// EDAMUser reaches this record through its attributes entry, which passes
// EDAMUserAttributes::staticClass() as the nested class.
TS_DEFINE_RECORD(EDAMUserAttributes, "UserAttributes")

QList<TSField> EDAMUserAttributes::structFields()
{
    // Ids 8, 10 and 27 are skipped. defaultLatitude and defaultLongitude use TSFieldTypeDouble to
    // match their double properties. viewedPromotions and recentMailedAddresses are lists of
    // strings, held as QStringList in the header, and pass nullptr as the class because their
    // elements are not records.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("defaultLocationName")),
        TSField::fieldWithIndex(2, TSFieldTypeDouble, true, QStringLiteral("defaultLatitude")),
        TSField::fieldWithIndex(3, TSFieldTypeDouble, true, QStringLiteral("defaultLongitude")),
        TSField::fieldWithIndex(4, TSFieldTypeBoolean, true, QStringLiteral("preactivation")),
        TSField::fieldWithIndex(5, TSFieldTypeList, true, QStringLiteral("viewedPromotions"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("incomingEmailAddress")),
        TSField::fieldWithIndex(7, TSFieldTypeList, true, QStringLiteral("recentMailedAddresses"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(9, TSFieldTypeString, true, QStringLiteral("comments")),
        TSField::fieldWithIndex(11, TSFieldTypeInt64, true, QStringLiteral("dateAgreedToTermsOfService")),
        TSField::fieldWithIndex(12, TSFieldTypeInt32, true, QStringLiteral("maxReferrals")),
        TSField::fieldWithIndex(13, TSFieldTypeInt32, true, QStringLiteral("referralCount")),
        TSField::fieldWithIndex(14, TSFieldTypeString, true, QStringLiteral("refererCode")),
        TSField::fieldWithIndex(15, TSFieldTypeInt64, true, QStringLiteral("sentEmailDate")),
        TSField::fieldWithIndex(16, TSFieldTypeInt32, true, QStringLiteral("sentEmailCount")),
        TSField::fieldWithIndex(17, TSFieldTypeInt32, true, QStringLiteral("dailyEmailLimit")),
        TSField::fieldWithIndex(18, TSFieldTypeInt64, true, QStringLiteral("emailOptOutDate")),
        TSField::fieldWithIndex(19, TSFieldTypeInt64, true, QStringLiteral("partnerEmailOptInDate")),
        TSField::fieldWithIndex(20, TSFieldTypeString, true, QStringLiteral("preferredLanguage")),
        TSField::fieldWithIndex(21, TSFieldTypeString, true, QStringLiteral("preferredCountry")),
        TSField::fieldWithIndex(22, TSFieldTypeBoolean, true, QStringLiteral("clipFullPage")),
        TSField::fieldWithIndex(23, TSFieldTypeString, true, QStringLiteral("twitterUserName")),
        TSField::fieldWithIndex(24, TSFieldTypeString, true, QStringLiteral("twitterId")),
        TSField::fieldWithIndex(25, TSFieldTypeString, true, QStringLiteral("groupName")),
        TSField::fieldWithIndex(26, TSFieldTypeString, true, QStringLiteral("recognitionLanguage")),
        TSField::fieldWithIndex(28, TSFieldTypeString, true, QStringLiteral("referralProof")),
        TSField::fieldWithIndex(29, TSFieldTypeBoolean, true, QStringLiteral("educationalDiscount")),
        TSField::fieldWithIndex(30, TSFieldTypeString, true, QStringLiteral("businessAddress")),
        TSField::fieldWithIndex(31, TSFieldTypeBoolean, true, QStringLiteral("hideSponsorBilling")),
        TSField::fieldWithIndex(32, TSFieldTypeBoolean, true, QStringLiteral("taxExempt")),
        TSField::fieldWithIndex(33, TSFieldTypeBoolean, true, QStringLiteral("useEmailAutoFiling")),
        TSField::fieldWithIndex(34, TSFieldTypeInt32, true, QStringLiteral("reminderEmailConfig")),
    };
}

// EDAMUser reaches this record through its accounting entry, which passes
// EDAMAccounting::staticClass().
TS_DEFINE_RECORD(EDAMAccounting, "Accounting")

QList<TSField> EDAMAccounting::structFields()
{
    // Id 15 is skipped, between updated (14) and premiumSubscriptionNumber (16). The Int64
    // entries, such as uploadLimit, premiumServiceStart and nextChargeDate, match qint64
    // properties in the header, and the Int32 entries, such as premiumServiceStatus, unitPrice and
    // availablePoints, match qint32 ones.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt64, true, QStringLiteral("uploadLimit")),
        TSField::fieldWithIndex(2, TSFieldTypeInt64, true, QStringLiteral("uploadLimitEnd")),
        TSField::fieldWithIndex(3, TSFieldTypeInt64, true, QStringLiteral("uploadLimitNextMonth")),
        TSField::fieldWithIndex(4, TSFieldTypeInt32, true, QStringLiteral("premiumServiceStatus")),
        TSField::fieldWithIndex(5, TSFieldTypeString, true, QStringLiteral("premiumOrderNumber")),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("premiumCommerceService")),
        TSField::fieldWithIndex(7, TSFieldTypeInt64, true, QStringLiteral("premiumServiceStart")),
        TSField::fieldWithIndex(8, TSFieldTypeString, true, QStringLiteral("premiumServiceSKU")),
        TSField::fieldWithIndex(9, TSFieldTypeInt64, true, QStringLiteral("lastSuccessfulCharge")),
        TSField::fieldWithIndex(10, TSFieldTypeInt64, true, QStringLiteral("lastFailedCharge")),
        TSField::fieldWithIndex(11, TSFieldTypeString, true, QStringLiteral("lastFailedChargeReason")),
        TSField::fieldWithIndex(12, TSFieldTypeInt64, true, QStringLiteral("nextPaymentDue")),
        TSField::fieldWithIndex(13, TSFieldTypeInt64, true, QStringLiteral("premiumLockUntil")),
        TSField::fieldWithIndex(14, TSFieldTypeInt64, true, QStringLiteral("updated")),
        TSField::fieldWithIndex(16, TSFieldTypeString, true, QStringLiteral("premiumSubscriptionNumber")),
        TSField::fieldWithIndex(17, TSFieldTypeInt64, true, QStringLiteral("lastRequestedCharge")),
        TSField::fieldWithIndex(18, TSFieldTypeString, true, QStringLiteral("currency")),
        TSField::fieldWithIndex(19, TSFieldTypeInt32, true, QStringLiteral("unitPrice")),
        TSField::fieldWithIndex(20, TSFieldTypeInt32, true, QStringLiteral("businessId")),
        TSField::fieldWithIndex(21, TSFieldTypeString, true, QStringLiteral("businessName")),
        TSField::fieldWithIndex(22, TSFieldTypeInt32, true, QStringLiteral("businessRole")),
        TSField::fieldWithIndex(23, TSFieldTypeInt32, true, QStringLiteral("unitDiscount")),
        TSField::fieldWithIndex(24, TSFieldTypeInt64, true, QStringLiteral("nextChargeDate")),
        TSField::fieldWithIndex(25, TSFieldTypeInt32, true, QStringLiteral("availablePoints")),
    };
}

// Reached from EDAMUser through businessUserInfo. businessId and businessName repeat same-named
// fields of EDAMAccounting under different ids: 1 and 2 here, 20 and 21 there.
TS_DEFINE_RECORD(EDAMBusinessUserInfo, "BusinessUserInfo")

QList<TSField> EDAMBusinessUserInfo::structFields()
{
    // All five entries carry the flag true, and the ids run from 1 to 5 with no gap.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, true, QStringLiteral("businessId")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("businessName")),
        TSField::fieldWithIndex(3, TSFieldTypeInt32, true, QStringLiteral("role")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("email")),
        TSField::fieldWithIndex(5, TSFieldTypeInt64, true, QStringLiteral("updated")),
    };
}

// Besides being nested in EDAMUser as premiumInfo, this is the reply type of getPremiumInfo in the
// user-store client.
TS_DEFINE_RECORD(EDAMPremiumInfo, "PremiumInfo")

QList<TSField> EDAMPremiumInfo::structFields()
{
    // Ids 1, 2, 3 and 5 to 8 pass false as the flag, while premiumExpirationDate (4) and the three
    // entries with ids 9 to 11 pass true.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt64, false, QStringLiteral("currentTime")),
        TSField::fieldWithIndex(2, TSFieldTypeBoolean, false, QStringLiteral("premium")),
        TSField::fieldWithIndex(3, TSFieldTypeBoolean, false, QStringLiteral("premiumRecurring")),
        TSField::fieldWithIndex(4, TSFieldTypeInt64, true, QStringLiteral("premiumExpirationDate")),
        TSField::fieldWithIndex(5, TSFieldTypeBoolean, false, QStringLiteral("premiumExtendable")),
        TSField::fieldWithIndex(6, TSFieldTypeBoolean, false, QStringLiteral("premiumPending")),
        TSField::fieldWithIndex(7, TSFieldTypeBoolean, false, QStringLiteral("premiumCancellationPending")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, false, QStringLiteral("canPurchaseUploadAllowance")),
        TSField::fieldWithIndex(9, TSFieldTypeString, true, QStringLiteral("sponsoredGroupName")),
        TSField::fieldWithIndex(10, TSFieldTypeInt32, true, QStringLiteral("sponsoredGroupRole")),
        TSField::fieldWithIndex(11, TSFieldTypeBoolean, true, QStringLiteral("premiumUpgradable")),
    };
}

// Among the records shown, this one is reached only through the attributes entry of
// EDAMUserProfile.
TS_DEFINE_RECORD(EDAMBusinessUserAttributes, "BusinessUserAttributes")

QList<TSField> EDAMBusinessUserAttributes::structFields()
{
    // All five entries are strings with the flag true, using ids 1 to 5.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("title")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("location")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("department")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("mobilePhone")),
        TSField::fieldWithIndex(5, TSFieldTypeString, true, QStringLiteral("linkedInProfileUrl")),
    };
}

// Its attributes entry points at EDAMBusinessUserAttributes, not EDAMUserAttributes, even though
// EDAMUser has a property of the same name.
TS_DEFINE_RECORD(EDAMUserProfile, "UserProfile")

QList<TSField> EDAMUserProfile::structFields()
{
    // Apart from the nested attributes entry at id 5, the entries are scalars: id is Int32, joined
    // is Int64 and the rest are strings.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, true, QStringLiteral("id")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("name")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("email")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("username")),
        TSField::fieldWithIndex(5, TSFieldTypeStruct, true, QStringLiteral("attributes"), TSFieldTypeStruct, &EDAMBusinessUserAttributes::staticClass()),
        TSField::fieldWithIndex(6, TSFieldTypeInt64, true, QStringLiteral("joined")),
    };
}

// Tag, SavedSearch and LinkedNotebook each carry an Int32 updateSequenceNum entry, at ids 4, 5 and
// 8 respectively.
TS_DEFINE_RECORD(EDAMTag, "Tag")

QList<TSField> EDAMTag::structFields()
{
    // parentGuid is a plain string entry; nothing in this table links it to another EDAMTag
    // record.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("name")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("parentGuid")),
        TSField::fieldWithIndex(4, TSFieldTypeInt32, true, QStringLiteral("updateSequenceNum")),
    };
}

TS_DEFINE_RECORD(EDAMSavedSearch, "SavedSearch")

QList<TSField> EDAMSavedSearch::structFields()
{
    // scope nests an EDAMSavedSearchScope, whose table follows. format is a plain Int32 entry.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("name")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("query")),
        TSField::fieldWithIndex(4, TSFieldTypeInt32, true, QStringLiteral("format")),
        TSField::fieldWithIndex(5, TSFieldTypeInt32, true, QStringLiteral("updateSequenceNum")),
        TSField::fieldWithIndex(6, TSFieldTypeStruct, true, QStringLiteral("scope"), TSFieldTypeStruct, &EDAMSavedSearchScope::staticClass()),
    };
}

// Reached through the scope entry of EDAMSavedSearch.
TS_DEFINE_RECORD(EDAMSavedSearchScope, "SavedSearchScope")

QList<TSField> EDAMSavedSearchScope::structFields()
{
    // Three Boolean entries with ids 1 to 3, each with the flag true.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeBoolean, true, QStringLiteral("includeAccount")),
        TSField::fieldWithIndex(2, TSFieldTypeBoolean, true, QStringLiteral("includePersonalLinkedNotebooks")),
        TSField::fieldWithIndex(3, TSFieldTypeBoolean, true, QStringLiteral("includeBusinessLinkedNotebooks")),
    };
}

TS_DEFINE_RECORD(EDAMLinkedNotebook, "LinkedNotebook")

QList<TSField> EDAMLinkedNotebook::structFields()
{
    // The ids start at 2: there is no entry with id 1, and shareName keeps id 2 rather than being
    // renumbered. noteStoreUrl and webApiUrlPrefix use ids 9 and 10 here, but 5 and 6 in
    // EDAMPublicUserInfo and 6 and 7 in EDAMAuthenticationResult, so the ids are local to each
    // record.
    return {
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("shareName")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("username")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("shardId")),
        TSField::fieldWithIndex(5, TSFieldTypeString, true, QStringLiteral("sharedNotebookGlobalId")),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("uri")),
        TSField::fieldWithIndex(7, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(8, TSFieldTypeInt32, true, QStringLiteral("updateSequenceNum")),
        TSField::fieldWithIndex(9, TSFieldTypeString, true, QStringLiteral("noteStoreUrl")),
        TSField::fieldWithIndex(10, TSFieldTypeString, true, QStringLiteral("webApiUrlPrefix")),
        TSField::fieldWithIndex(11, TSFieldTypeString, true, QStringLiteral("stack")),
        TSField::fieldWithIndex(12, TSFieldTypeInt32, true, QStringLiteral("businessId")),
    };
}

// This record has no nested records or lists, so none of its entries passes an element type or a
// class.
TS_DEFINE_RECORD(EDAMNotebookDescriptor, "NotebookDescriptor")

QList<TSField> EDAMNotebookDescriptor::structFields()
{
    // The ids run from 1 to 5 without gaps; hasSharedNotebook is the only Boolean entry and
    // joinedUserCount the only Int32 entry.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("notebookDisplayName")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("contactName")),
        TSField::fieldWithIndex(4, TSFieldTypeBoolean, true, QStringLiteral("hasSharedNotebook")),
        TSField::fieldWithIndex(5, TSFieldTypeInt32, true, QStringLiteral("joinedUserCount")),
    };
}
