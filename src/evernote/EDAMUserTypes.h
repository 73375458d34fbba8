/*
 * Declares the account-side record classes. Each is a TSObject subclass that opens with TS_RECORD
 * and lists its data with TS_PROPERTY, for scalars, strings and string lists, or with
 * TS_STRUCT_PROPERTY, for one nested record. EDAMUserTypes.cpp gives each class a TS_DEFINE_RECORD
 * and a structFields() table with one entry per property, by the same name and in the same order.
 * A property added here therefore needs a matching entry there to get a field id. EDAMUser nests
 * the attributes, accounting, premium and business records; EDAMUserProfile and EDAMSavedSearch
 * each nest one record, and the rest nest none.
 */
#pragma once
// The EDAM records of the account side: the user with the user's attributes, accounting, premium
// status and business membership, the business profile, tags, saved searches and linked notebooks.

#include "evernote/TSRecord.h"

// The forward declarations name all twelve records before any of them is defined, so any class
// below can refer to another regardless of the order of definitions.
class EDAMUserAttributes;
class EDAMAccounting;
class EDAMPremiumInfo;
class EDAMBusinessUserInfo;
class EDAMUser;
class EDAMBusinessUserAttributes;
class EDAMUserProfile;
class EDAMTag;
class EDAMSavedSearchScope;
class EDAMSavedSearch;
class EDAMLinkedNotebook;
class EDAMNotebookDescriptor;

// The settings and history of a user account.
class EDAMUserAttributes : public TSObject {
    // defaultLatitude and defaultLongitude are double, the only floating-point properties in this
    // file. viewedPromotions and recentMailedAddresses are QStringList and correspond to
    // list-of-string fields in the table.
    TS_RECORD(EDAMUserAttributes)

    TS_PROPERTY(QString, defaultLocationName, setDefaultLocationName)
    TS_PROPERTY(double, defaultLatitude, setDefaultLatitude)
    TS_PROPERTY(double, defaultLongitude, setDefaultLongitude)
    TS_PROPERTY(bool, preactivation, setPreactivation)
    TS_PROPERTY(QStringList, viewedPromotions, setViewedPromotions)
    TS_PROPERTY(QString, incomingEmailAddress, setIncomingEmailAddress)
    TS_PROPERTY(QStringList, recentMailedAddresses, setRecentMailedAddresses)
    TS_PROPERTY(QString, comments, setComments)
    TS_PROPERTY(qint64, dateAgreedToTermsOfService, setDateAgreedToTermsOfService)
    TS_PROPERTY(qint32, maxReferrals, setMaxReferrals)
    TS_PROPERTY(qint32, referralCount, setReferralCount)
    TS_PROPERTY(QString, refererCode, setRefererCode)
    TS_PROPERTY(qint64, sentEmailDate, setSentEmailDate)
    TS_PROPERTY(qint32, sentEmailCount, setSentEmailCount)
    TS_PROPERTY(qint32, dailyEmailLimit, setDailyEmailLimit)
    TS_PROPERTY(qint64, emailOptOutDate, setEmailOptOutDate)
    TS_PROPERTY(qint64, partnerEmailOptInDate, setPartnerEmailOptInDate)
    TS_PROPERTY(QString, preferredLanguage, setPreferredLanguage)
    TS_PROPERTY(QString, preferredCountry, setPreferredCountry)
    TS_PROPERTY(bool, clipFullPage, setClipFullPage)
    TS_PROPERTY(QString, twitterUserName, setTwitterUserName)
    TS_PROPERTY(QString, twitterId, setTwitterId)
    TS_PROPERTY(QString, groupName, setGroupName)
    TS_PROPERTY(QString, recognitionLanguage, setRecognitionLanguage)
    TS_PROPERTY(QString, referralProof, setReferralProof)
    TS_PROPERTY(bool, educationalDiscount, setEducationalDiscount)
    TS_PROPERTY(QString, businessAddress, setBusinessAddress)
    TS_PROPERTY(bool, hideSponsorBilling, setHideSponsorBilling)
    TS_PROPERTY(bool, taxExempt, setTaxExempt)
    TS_PROPERTY(bool, useEmailAutoFiling, setUseEmailAutoFiling)
    TS_PROPERTY(qint32, reminderEmailConfig, setReminderEmailConfig)
};

// The account's limits, premium service and billing state.
class EDAMAccounting : public TSObject {
    // Every property here is a scalar or a QString; none is nested. businessId, businessName and
    // businessRole share their names with properties of EDAMBusinessUserInfo, and EDAMUser holds
    // both records, so these names occur twice within one user.
    TS_RECORD(EDAMAccounting)

    TS_PROPERTY(qint64, uploadLimit, setUploadLimit)
    TS_PROPERTY(qint64, uploadLimitEnd, setUploadLimitEnd)
    TS_PROPERTY(qint64, uploadLimitNextMonth, setUploadLimitNextMonth)
    TS_PROPERTY(qint32, premiumServiceStatus, setPremiumServiceStatus)
    TS_PROPERTY(QString, premiumOrderNumber, setPremiumOrderNumber)
    TS_PROPERTY(QString, premiumCommerceService, setPremiumCommerceService)
    TS_PROPERTY(qint64, premiumServiceStart, setPremiumServiceStart)
    TS_PROPERTY(QString, premiumServiceSKU, setPremiumServiceSKU)
    TS_PROPERTY(qint64, lastSuccessfulCharge, setLastSuccessfulCharge)
    TS_PROPERTY(qint64, lastFailedCharge, setLastFailedCharge)
    TS_PROPERTY(QString, lastFailedChargeReason, setLastFailedChargeReason)
    TS_PROPERTY(qint64, nextPaymentDue, setNextPaymentDue)
    TS_PROPERTY(qint64, premiumLockUntil, setPremiumLockUntil)
    TS_PROPERTY(qint64, updated, setUpdated)
    TS_PROPERTY(QString, premiumSubscriptionNumber, setPremiumSubscriptionNumber)
    TS_PROPERTY(qint64, lastRequestedCharge, setLastRequestedCharge)
    TS_PROPERTY(QString, currency, setCurrency)
    TS_PROPERTY(qint32, unitPrice, setUnitPrice)
    TS_PROPERTY(qint32, businessId, setBusinessId)
    TS_PROPERTY(QString, businessName, setBusinessName)
    TS_PROPERTY(qint32, businessRole, setBusinessRole)
    TS_PROPERTY(qint32, unitDiscount, setUnitDiscount)
    TS_PROPERTY(qint64, nextChargeDate, setNextChargeDate)
    TS_PROPERTY(qint32, availablePoints, setAvailablePoints)
};

// The premium status of an account.
class EDAMPremiumInfo : public TSObject {
    // This record is reached both as EDAMUser::premiumInfo and directly as the reply of
    // getPremiumInfo in the user-store client. premiumExpirationDate is qint64, the same width as
    // currentTime.
    TS_RECORD(EDAMPremiumInfo)

    TS_PROPERTY(qint64, currentTime, setCurrentTime)
    TS_PROPERTY(bool, premium, setPremium)
    TS_PROPERTY(bool, premiumRecurring, setPremiumRecurring)
    TS_PROPERTY(qint64, premiumExpirationDate, setPremiumExpirationDate)
    TS_PROPERTY(bool, premiumExtendable, setPremiumExtendable)
    TS_PROPERTY(bool, premiumPending, setPremiumPending)
    TS_PROPERTY(bool, premiumCancellationPending, setPremiumCancellationPending)
    TS_PROPERTY(bool, canPurchaseUploadAllowance, setCanPurchaseUploadAllowance)
    TS_PROPERTY(QString, sponsoredGroupName, setSponsoredGroupName)
    TS_PROPERTY(qint32, sponsoredGroupRole, setSponsoredGroupRole)
    TS_PROPERTY(bool, premiumUpgradable, setPremiumUpgradable)
};

// The business a user belongs to.
class EDAMBusinessUserInfo : public TSObject {
    // role is qint32, like businessRole in EDAMAccounting and sponsoredGroupRole in
    // EDAMPremiumInfo.
    TS_RECORD(EDAMBusinessUserInfo)

    TS_PROPERTY(qint32, businessId, setBusinessId)
    TS_PROPERTY(QString, businessName, setBusinessName)
    TS_PROPERTY(qint32, role, setRole)
    TS_PROPERTY(QString, email, setEmail)
    TS_PROPERTY(qint64, updated, setUpdated)
};

// A user account.
class EDAMUser : public TSObject {
    // Defined after the four records it nests, and itself nested in EDAMAuthenticationResult as
    // user. Its id and privilege are qint32, and created, updated and deleted are qint64.
    TS_RECORD(EDAMUser)

    TS_PROPERTY(qint32, id, setId)
    TS_PROPERTY(QString, username, setUsername)
    TS_PROPERTY(QString, email, setEmail)
    TS_PROPERTY(QString, name, setName)
    TS_PROPERTY(QString, timezone, setTimezone)
    TS_PROPERTY(qint32, privilege, setPrivilege)
    TS_PROPERTY(qint64, created, setCreated)
    TS_PROPERTY(qint64, updated, setUpdated)
    TS_PROPERTY(qint64, deleted, setDeleted)
    TS_PROPERTY(bool, active, setActive)
    TS_PROPERTY(QString, shardId, setShardId)
    TS_STRUCT_PROPERTY(EDAMUserAttributes, attributes, setAttributes)
    TS_STRUCT_PROPERTY(EDAMAccounting, accounting, setAccounting)
    TS_STRUCT_PROPERTY(EDAMPremiumInfo, premiumInfo, setPremiumInfo)
    TS_STRUCT_PROPERTY(EDAMBusinessUserInfo, businessUserInfo, setBusinessUserInfo)
};

// Profile details of a business user.
class EDAMBusinessUserAttributes : public TSObject {
    // EDAMUserProfile nests this record as attributes; all five of its properties are QString.
    TS_RECORD(EDAMBusinessUserAttributes)

    TS_PROPERTY(QString, title, setTitle)
    TS_PROPERTY(QString, location, setLocation)
    TS_PROPERTY(QString, department, setDepartment)
    TS_PROPERTY(QString, mobilePhone, setMobilePhone)
    TS_PROPERTY(QString, linkedInProfileUrl, setLinkedInProfileUrl)
};

// The profile of a user as other business users see it.
class EDAMUserProfile : public TSObject {
    // Its attributes property is an EDAMBusinessUserAttributes, not the EDAMUserAttributes that
    // EDAMUser holds under the same name. Code that moves between the two records must not mix the
    // two types.
    TS_RECORD(EDAMUserProfile)

    TS_PROPERTY(qint32, id, setId)
    TS_PROPERTY(QString, name, setName)
    TS_PROPERTY(QString, email, setEmail)
    TS_PROPERTY(QString, username, setUsername)
    TS_STRUCT_PROPERTY(EDAMBusinessUserAttributes, attributes, setAttributes)
    TS_PROPERTY(qint64, joined, setJoined)
};

// A tag, possibly nested under a parent tag.
class EDAMTag : public TSObject {
    // updateSequenceNum is qint32, as it is in EDAMSavedSearch and EDAMLinkedNotebook.
    TS_RECORD(EDAMTag)

    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(QString, name, setName)
    TS_PROPERTY(QString, parentGuid, setParentGuid)
    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
};

// Which notebooks a saved search covers.
class EDAMSavedSearchScope : public TSObject {
    // Holds three bool properties and nothing else; EDAMSavedSearch holds one of these as scope.
    TS_RECORD(EDAMSavedSearchScope)

    TS_PROPERTY(bool, includeAccount, setIncludeAccount)
    TS_PROPERTY(bool, includePersonalLinkedNotebooks, setIncludePersonalLinkedNotebooks)
    TS_PROPERTY(bool, includeBusinessLinkedNotebooks, setIncludeBusinessLinkedNotebooks)
};

// A stored search query.
class EDAMSavedSearch : public TSObject {
    // Declared after EDAMSavedSearchScope, which it nests as scope; format is a plain qint32.
    TS_RECORD(EDAMSavedSearch)

    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(QString, name, setName)
    TS_PROPERTY(QString, query, setQuery)
    TS_PROPERTY(qint32, format, setFormat)
    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
    TS_STRUCT_PROPERTY(EDAMSavedSearchScope, scope, setScope)
};

// A notebook of another user that this account has joined.
class EDAMLinkedNotebook : public TSObject {
    // noteStoreUrl and webApiUrlPrefix mirror same-named properties of EDAMPublicUserInfo and
    // EDAMAuthenticationResult, but each record lists them under its own field ids in its table.
    TS_RECORD(EDAMLinkedNotebook)

    TS_PROPERTY(QString, shareName, setShareName)
    TS_PROPERTY(QString, username, setUsername)
    TS_PROPERTY(QString, shardId, setShardId)
    TS_PROPERTY(QString, sharedNotebookGlobalId, setSharedNotebookGlobalId)
    TS_PROPERTY(QString, uri, setUri)
    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
    TS_PROPERTY(QString, noteStoreUrl, setNoteStoreUrl)
    TS_PROPERTY(QString, webApiUrlPrefix, setWebApiUrlPrefix)
    TS_PROPERTY(QString, stack, setStack)
    TS_PROPERTY(qint32, businessId, setBusinessId)
};

// A short description of a notebook found by a related-content query.
class EDAMNotebookDescriptor : public TSObject {
    // Has no nested records: its three strings, one bool and one qint32 make up all of its data.
    TS_RECORD(EDAMNotebookDescriptor)

    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(QString, notebookDisplayName, setNotebookDisplayName)
    TS_PROPERTY(QString, contactName, setContactName)
    TS_PROPERTY(bool, hasSharedNotebook, setHasSharedNotebook)
    TS_PROPERTY(qint32, joinedUserCount, setJoinedUserCount)
};
