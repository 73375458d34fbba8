/*
 * Reads, stores and deletes account secrets through KXKeychain while keeping "no item" apart from
 * a keyring that failed, and turns such a failure into an error of the calling service. read()
 * reports a missing item as neither data nor error, and remove() counts a missing item as deleted.
 * serviceError() puts the keyring's error underneath an error coded ErrorCode, which
 * isKeyringError() then recognises.
 */
#include "publishing/QPKeyring.h"

#include "publishing/QPPublishingService.h"

#include "net/QNHTTPRequestOperation.h"
#include "net/keychain/KXKeychain.h"

#include "platform/Localization.h"

#include <QStringDecoder>

namespace QPKeyring {

namespace {

// Picks the sentence that follows the fixed first sentence of serviceError()'s description; any
// code not listed gets the generic refusal.
QString reasonForCode(qint64 code)
{
    switch (code) {
    case KXKeychainErrorLocked: return platform::localized("The keyring is locked. Unlock it and try again.");
    case KXKeychainErrorUnavailable:
        return platform::localized("No keyring service answers on this desktop. Start it (GNOME Keyring, KWallet or "
                                   "another Secret Service) and try again.");
    case KXKeychainErrorNoKeyring: return platform::localized("The desktop has no keyring to keep it in.");
    case KXKeychainErrorCancelled: return platform::localized("The keyring request was cancelled.");
    default: return platform::localized("The keyring refused the request.");
    }
}

} // namespace

QString Read::text() const
{
    // No data and an empty secret both give a null string, as a decoding error does.
    if (!data || data->isEmpty())
        return {};
    // A malformed UTF-8 sequence sets hasError, and the result is then null rather than partly
    // decoded text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(*data);
    return decoder.hasError() ? QString() : decoded;
}

Read read(const QString& service, const QString& account)
{
    Read result;
    // A null service or account reads as no item without asking the keyring, so failed() is false;
    // an empty but non-null name still goes to the keyring.
    if (service.isNull() || account.isNull())
        return result;
    platform::Error error;
    result.data = KXKeychain::passwordDataForService(service, account, &error);
    // Only a failure other than item-not-found is kept, so a missing item leaves keyringError
    // invalid and reads as "no secret".
    if (!result.data && error.isValid() && error.code != KXKeychainErrorItemNotFound)
        result.keyringError = error;
    return result;
}

bool store(const QByteArray& secret, const QString& service, const QString& account, platform::Error* keyringError)
{
    platform::Error error;
    if (KXKeychain::setPasswordData(secret, service, account, &error))
        return true;
    // The out-parameter may be null; the failure then shows only in the false return.
    if (keyringError)
        *keyringError = error;
    return false;
}

bool remove(const QString& service, const QString& account, platform::Error* keyringError)
{
    // Null names can hold no item, so there is nothing to delete and the call succeeds.
    if (service.isNull() || account.isNull())
        return true;
    platform::Error error;
    // A missing item counts as deleted, so removing the same secret twice succeeds both times.
    if (KXKeychain::deletePasswordForService(service, account, &error) || error.code == KXKeychainErrorItemNotFound)
        return true;
    if (keyringError)
        *keyringError = error;
    return false;
}

platform::Error serviceError(const QString& domain, const QString& serviceName, const platform::Error& keyringError)
{
    const QString description =
        QNFormatString(platform::localized("Your keyring, which keeps the %@ sign-in, could not be used. %@"),
                       {serviceName, reasonForCode(keyringError.code)});
    // The result carries ErrorCode in the caller's domain, with keyringError as its underlying
    // error.
    return QPMakeError(domain, ErrorCode, description, keyringError);
}

platform::Error Item::serviceError(const platform::Error& keyringError) const
{
    return QPKeyring::serviceError(errorDomain, serviceName, keyringError);
}

bool isKeyringError(const platform::Error& error)
{
    // Tests the code alone, not the domain.
    return error.code == ErrorCode;
}

} // namespace QPKeyring
