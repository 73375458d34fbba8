#pragma once
// One Tumblr account's OAuth token pair and the user name it belongs to. Kept in the keychain as
// a keyed archive whose root is of class "QPTumblrCredentials"; never in the accounts archive.

#include "publishing/QPArchiveCoding.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QPTumblrCredentials : public QPArchiveCoding::ArchivedRecord<QPTumblrCredentials> {
public:
    static inline const QString ClassName = QStringLiteral("QPTumblrCredentials");

    QString authenticationToken;
    QString tokenSecret;
    QString username;

    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPTumblrCredentials>> archiveFields();

    // For logs: the user name; the token is never shown.
    QString description() const;
};
