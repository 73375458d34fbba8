#pragma once
// One Tumblr account's OAuth token pair and the user name it belongs to. Kept in the keychain as
// a keyed archive whose root is of class "QPTumblrCredentials"; never in the accounts archive.

#include "platform/KeyedArchive.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QPTumblrCredentials : public platform::ArchivableObject {
public:
    static inline const QString ClassName = QStringLiteral("QPTumblrCredentials");

    QString authenticationToken;
    QString tokenSecret;
    QString username;

    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPTumblrCredentials> decodeWithCoder(const platform::ArchivedObject& archived);
    QByteArray archivedData() const;
    // Null for data that is not an archive of a record.
    static std::shared_ptr<QPTumblrCredentials> unarchive(const QByteArray& data);

    // For logs: the user name; the token is never shown.
    QString description() const;
};
