#pragma once
// One Google user's Blogger tokens: the bearer token and when it expires, the refresh token, and
// the user's Blogger id and display name. Kept in the keychain as a keyed archive whose root is of
// class "QPBloggerCredentials"; never in the accounts archive.

#include "platform/KeyedArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class QPBloggerCredentials : public platform::ArchivableObject {
public:
    static inline const QString ClassName = QStringLiteral("QPBloggerCredentials");

    QString accessToken;
    QDateTime expirationDate;
    QString refreshToken;
    QString userid;
    QString displayName;

    // True once the expiration date has passed; a record without one never expires.
    bool isExpired() const;

    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPBloggerCredentials> decodeWithCoder(const platform::ArchivedObject& archived);

    // The keyed archive of the record, and the record from one (null for anything else).
    QByteArray archivedData() const;
    static std::shared_ptr<QPBloggerCredentials> unarchive(const QByteArray& data);
};
