#include "publishing/tumblr/QPTumblrCredentials.h"

#include "publishing/QPArchiveCoding.h"

namespace {
// Every field is text, stored under its own name.
const QPArchiveCoding::TextFields<QPTumblrCredentials> textFields = {
    {"authenticationToken", &QPTumblrCredentials::authenticationToken},
    {"tokenSecret", &QPTumblrCredentials::tokenSecret},
    {"username", &QPTumblrCredentials::username},
};
} // namespace

platform::ArchivedObject QPTumblrCredentials::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeStrings(archived.values, *this, textFields);
    return archived;
}

std::shared_ptr<QPTumblrCredentials> QPTumblrCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto record = std::make_shared<QPTumblrCredentials>();
    QPArchiveCoding::decodeStrings(archived.values, *record, textFields);
    return record;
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
