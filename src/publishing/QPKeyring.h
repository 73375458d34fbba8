#pragma once
// The accounts' secrets in the desktop's keyring, read so that a keyring that cannot be used
// (locked, missing, not answering) is never mistaken for an account without a secret: only "no
// item" means that. A keyring failure becomes an ordinary error of the service, with its own
// code and a text that names the keyring, so that nobody removes an account or deletes a secret
// because of it.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace QPKeyring {

// The code, in each service's own domain, of a keyring that could not be used.
inline constexpr qint64 ErrorCode = -1100;

// What a read found: the secret, no item at all, or a keyring failure.
struct Read {
    std::optional<QByteArray> data;
    platform::Error keyringError;

    bool failed() const { return keyringError.isValid(); }
    // The secret as UTF-8 text; null for no item, an empty secret or one that is not UTF-8.
    QString text() const;
};

// Where one account's secret lives, and the service that names the keyring's failures.
struct Item {
    QString service;
    QString account;
    QString errorDomain;
    QString serviceName;

    platform::Error serviceError(const platform::Error& keyringError) const;
};

Read read(const QString& service, const QString& account);
// True once the secret is stored; otherwise the keyring's error.
bool store(const QByteArray& secret, const QString& service, const QString& account, platform::Error* keyringError);
// Deleting a missing item is no failure.
bool remove(const QString& service, const QString& account, platform::Error* keyringError = nullptr);

// The service's error for a keyring failure: "domain", ErrorCode, a description that names the
// keyring and the account's kind, and the keyring's own error underneath.
platform::Error serviceError(const QString& domain, const QString& serviceName, const platform::Error& keyringError);
bool isKeyringError(const platform::Error& error);

} // namespace QPKeyring
