#include "publishing/blogger/QPBloggerCredentials.h"

#include "publishing/QPArchiveCoding.h"

namespace {
// Every field but the expiry date is text, stored under its own name.
const QPArchiveCoding::TextFields<QPBloggerCredentials> textFields = {
    {"userid", &QPBloggerCredentials::userid},
    {"displayName", &QPBloggerCredentials::displayName},
    {"accessToken", &QPBloggerCredentials::accessToken},
    {"refreshToken", &QPBloggerCredentials::refreshToken},
};
} // namespace

bool QPBloggerCredentials::isExpired() const
{
    return expirationDate.isValid() && expirationDate < QDateTime::currentDateTimeUtc();
}

platform::ArchivedObject QPBloggerCredentials::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeStrings(archived.values, *this, textFields);
    QPArchiveCoding::encodeDate(archived.values, QStringLiteral("expirationDate"), expirationDate);
    return archived;
}

std::shared_ptr<QPBloggerCredentials> QPBloggerCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto record = std::make_shared<QPBloggerCredentials>();
    QPArchiveCoding::decodeStrings(archived.values, *record, textFields);
    record->expirationDate = QPArchiveCoding::decodeDate(archived.values, QStringLiteral("expirationDate"));
    return record;
}

QByteArray QPBloggerCredentials::archivedData() const
{
    return QPArchiveCoding::archivedData(*this);
}

std::shared_ptr<QPBloggerCredentials> QPBloggerCredentials::unarchive(const QByteArray& data)
{
    return QPArchiveCoding::unarchive<QPBloggerCredentials>(data);
}
