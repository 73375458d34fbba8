#include "publishing/blogger/QPBloggerCredentials.h"

#include "publishing/QPArchiveCoding.h"

namespace {

const QPArchiveCoding::Field<QPBloggerCredentials> archiveFields[] = {
    {"userid", &QPBloggerCredentials::userid},
    {"displayName", &QPBloggerCredentials::displayName},
    {"accessToken", &QPBloggerCredentials::accessToken},
    {"refreshToken", &QPBloggerCredentials::refreshToken},
    {"expirationDate", &QPBloggerCredentials::expirationDate},
};

} // namespace

bool QPBloggerCredentials::isExpired() const
{
    return expirationDate.isValid() && expirationDate < QDateTime::currentDateTimeUtc();
}

platform::ArchivedObject QPBloggerCredentials::encodeWithCoder() const
{
    return QPArchiveCoding::encodeRecord<QPBloggerCredentials>(*this, archiveFields);
}

std::shared_ptr<QPBloggerCredentials> QPBloggerCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    return QPArchiveCoding::decodeRecord<QPBloggerCredentials>(archived, archiveFields);
}

QByteArray QPBloggerCredentials::archivedData() const
{
    return QPArchiveCoding::archivedData(*this);
}

std::shared_ptr<QPBloggerCredentials> QPBloggerCredentials::unarchive(const QByteArray& data)
{
    return QPArchiveCoding::unarchive<QPBloggerCredentials>(data);
}
