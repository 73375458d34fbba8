#pragma once
// One Google user's Blogger tokens: the bearer token and when it expires, the refresh token, and
// the user's Blogger id and display name. Kept in the keychain as a keyed archive whose root is of
// class "QPBloggerCredentials"; never in the accounts archive.

#include "publishing/QPArchiveCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class QPBloggerCredentials : public QPArchiveCoding::ArchivedRecord<QPBloggerCredentials> {
public:
    static inline const QString ClassName = QStringLiteral("QPBloggerCredentials");

    QString accessToken;
    QDateTime expirationDate;
    QString refreshToken;
    QString userid;
    QString displayName;

    // True once the expiration date has passed; a record without one never expires.
    bool isExpired() const;

    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPBloggerCredentials>> archiveFields();
};
