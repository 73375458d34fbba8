#include "publishing/tumblr/QPTumblrCredentials.h"

#include "publishing/QPArchiveCoding.h"

namespace {

const QPArchiveCoding::Field<QPTumblrCredentials> archiveFields[] = {
    {"authenticationToken", &QPTumblrCredentials::authenticationToken},
    {"tokenSecret", &QPTumblrCredentials::tokenSecret},
    {"username", &QPTumblrCredentials::username},
};

} // namespace

platform::ArchivedObject QPTumblrCredentials::encodeWithCoder() const
{
    return QPArchiveCoding::encodeRecord<QPTumblrCredentials>(*this, archiveFields);
}

std::shared_ptr<QPTumblrCredentials> QPTumblrCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    return QPArchiveCoding::decodeRecord<QPTumblrCredentials>(archived, archiveFields);
}

QByteArray QPTumblrCredentials::archivedData() const
{
    return QPArchiveCoding::archivedData(*this);
}

std::shared_ptr<QPTumblrCredentials> QPTumblrCredentials::unarchive(const QByteArray& data)
{
    return QPArchiveCoding::unarchive<QPTumblrCredentials>(data);
}

QString QPTumblrCredentials::description() const
{
    return QStringLiteral("QPTumblrCredentials\n\tusername: %1\n\ttoken: %2")
        .arg(username, authenticationToken.isNull() ? QStringLiteral("(none)") : QStringLiteral("<redacted>"));
}
