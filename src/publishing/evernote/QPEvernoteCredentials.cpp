/*
 * Archives the Evernote sign-in record under four keys. It describes the record for logs without
 * the token, and decides which note-store addresses may receive that token.
 */
#include "publishing/evernote/QPEvernoteCredentials.h"

#include <QUrl>

std::span<const QPArchiveCoding::Field<QPEvernoteCredentials>> QPEvernoteCredentials::archiveFields()
{
    static const QPArchiveCoding::Field<QPEvernoteCredentials> fields[] = {
        {"host", &QPEvernoteCredentials::host},
        {"userID", &QPEvernoteCredentials::userID},
        {"noteStoreURL", &QPEvernoteCredentials::noteStoreURL},
        {"authenticationToken", &QPEvernoteCredentials::authenticationToken},
    };
    return fields;
}

QString QPEvernoteCredentials::description() const
{
    return QStringLiteral("QPEvernoteCredentials\n\thost: %1\n\tuserID: %2\n\tnoteStoreURL: %3\n\ttoken: %4")
        .arg(host, userID, noteStoreURL,
             authenticationToken.isNull() ? QStringLiteral("(none)") : QStringLiteral("<redacted>"));
}

// Refuses any address that is not https or that carries user info. After that, the store's host
// must equal the service host or end with a dot followed by it. With service host
// "sandbox.example.com:8443", "eu.sandbox.example.com" passes and "badsandbox.example.com" fails.
bool QPEvernoteCredentials::isTrustedNoteStoreURL(const QUrl& noteStoreURL, const QString& serviceHost)
{
    if (!noteStoreURL.isValid() || noteStoreURL.scheme().toLower() != QLatin1String("https")
        || !noteStoreURL.userInfo().isEmpty())
        return false;
    // The setting may carry a port; only its host counts.
    const QString host = QUrl(QStringLiteral("https://") + serviceHost).host().toLower();
    const QString storeHost = noteStoreURL.host().toLower();
    if (host.isEmpty() || storeHost.isEmpty())
        return false;
    return storeHost == host || storeHost.endsWith(QLatin1Char('.') + host);
}
