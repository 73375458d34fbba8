#pragma once
// What an Evernote sign-in yields: the host, the user's id, the address of the user's note store
// and the authentication token of the EDAM calls. Kept in the keychain as a keyed archive whose
// root is of class "QPEvernoteCredentials"; never in the accounts archive.

#include "publishing/QPArchiveCoding.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QUrl;

class QPEvernoteCredentials : public QPArchiveCoding::ArchivedRecord<QPEvernoteCredentials> {
public:
    static inline const QString ClassName = QStringLiteral("QPEvernoteCredentials");

    QString host;
    QString userID;
    QString noteStoreURL;
    QString authenticationToken;

    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPEvernoteCredentials>> archiveFields();

    // Whether the note-store address of a sign-in reply may receive the account's token: https,
    // on the service's host or a subdomain of it.
    static bool isTrustedNoteStoreURL(const QUrl& noteStoreURL, const QString& serviceHost);

    // For logs; the token is never shown.
    QString description() const;
};
