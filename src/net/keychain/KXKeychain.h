#pragma once
// Passwords, tokens and archived credentials of the publishing accounts, kept in the desktop's
// Secret Service: one item per service name and account name. Every operation is one synchronous
// call into the store. Secrets never leave it but through these reads, and are never logged.
//
// A store that cannot be reached (no session bus, no Secret Service) fails with
// KXKeychainErrorUnavailable, which callers can tell from "no such item".

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

inline const QString KXKeychainErrorDomain = QStringLiteral("org.quillo.keychain");

enum KXKeychainErrorCode : qint64 {
    // A required argument was null; the store was not asked.
    KXKeychainErrorMissingArgument = -1001,
    // No item matches.
    KXKeychainErrorItemNotFound = -25300,
    // The Secret Service cannot be reached.
    KXKeychainErrorUnavailable = -25291,
    // The keyring is locked and was not unlocked.
    KXKeychainErrorLocked = -25308,
    // The user dismissed the store's prompt.
    KXKeychainErrorCancelled = -128,
    // The store has no keyring to keep the item in.
    KXKeychainErrorNoKeyring = -25294,
    // Any other refusal of the store.
    KXKeychainErrorFailed = -2070,
};

// Keys of the attribute maps that the account listings return.
inline const QString KXKeychainServiceKey = QStringLiteral("svce");
inline const QString KXKeychainAccountKey = QStringLiteral("acct");
inline const QString KXKeychainLabelKey = QStringLiteral("labl");
inline const QString KXKeychainCreationDateKey = QStringLiteral("cdat");
inline const QString KXKeychainModificationDateKey = QStringLiteral("mdat");

class KXKeychain {
public:
    KXKeychain() = delete;

    // The attributes of every item (service, account, label, dates), or nothing when there are
    // none (KXKeychainErrorItemNotFound) or the store failed.
    static std::optional<QList<QVariantMap>> allAccounts(platform::Error* error = nullptr);
    // The same for the items of one service; a null service lists every item.
    static std::optional<QList<QVariantMap>> accountsForService(const QString& service, platform::Error* error = nullptr);

    // The secret as UTF-8 text; nothing when there is no item, the secret is empty or not UTF-8,
    // an argument is null, or the store failed (only the last two fill the error, and no item).
    static std::optional<QString> passwordForService(const QString& service, const QString& account,
                                                     platform::Error* error = nullptr);
    // The secret's bytes (empty when an empty secret is stored); nothing when there is no item,
    // an argument is null or the store failed.
    static std::optional<QByteArray> passwordDataForService(const QString& service, const QString& account,
                                                            platform::Error* error = nullptr);

    // True when an item was deleted; false when there was none (KXKeychainErrorItemNotFound), an
    // argument is null or the store failed.
    static bool deletePasswordForService(const QString& service, const QString& account, platform::Error* error = nullptr);

    // Replaces whatever is stored under the service and account. A null password is a missing
    // argument. When the store refuses, the secret stored before stays.
    static bool setPassword(const QString& password, const QString& service, const QString& account,
                            platform::Error* error = nullptr);
    static bool setPasswordData(const std::optional<QByteArray>& data, const QString& service, const QString& account,
                                platform::Error* error = nullptr);
};
