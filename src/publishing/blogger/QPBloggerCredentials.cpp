#include "publishing/blogger/QPBloggerCredentials.h"

#include "publishing/QPArchiveCoding.h"

bool QPBloggerCredentials::isExpired() const
{
    return expirationDate.isValid() && expirationDate < QDateTime::currentDateTimeUtc();
}

platform::ArchivedObject QPBloggerCredentials::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("userid"), userid);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("displayName"), displayName);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("accessToken"), accessToken);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("refreshToken"), refreshToken);
    QPArchiveCoding::encodeDate(archived.values, QStringLiteral("expirationDate"), expirationDate);
    return archived;
}

std::shared_ptr<QPBloggerCredentials> QPBloggerCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto record = std::make_shared<QPBloggerCredentials>();
    record->userid = QPArchiveCoding::decodeString(archived.values, QStringLiteral("userid"));
    record->displayName = QPArchiveCoding::decodeString(archived.values, QStringLiteral("displayName"));
    record->accessToken = QPArchiveCoding::decodeString(archived.values, QStringLiteral("accessToken"));
    record->refreshToken = QPArchiveCoding::decodeString(archived.values, QStringLiteral("refreshToken"));
    record->expirationDate = QPArchiveCoding::decodeDate(archived.values, QStringLiteral("expirationDate"));
    return record;
}

QByteArray QPBloggerCredentials::archivedData() const
{
    return platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(encodeWithCoder()));
}

std::shared_ptr<QPBloggerCredentials> QPBloggerCredentials::unarchive(const QByteArray& data)
{
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, {ClassName});
    if (!root || root->metaType() != QMetaType::fromType<platform::ArchivedObject>())
        return nullptr;
    return decodeWithCoder(root->value<platform::ArchivedObject>());
}
