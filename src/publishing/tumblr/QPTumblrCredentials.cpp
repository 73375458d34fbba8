#include "publishing/tumblr/QPTumblrCredentials.h"

#include "publishing/QPArchiveCoding.h"

platform::ArchivedObject QPTumblrCredentials::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("authenticationToken"), authenticationToken);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("tokenSecret"), tokenSecret);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("username"), username);
    return archived;
}

std::shared_ptr<QPTumblrCredentials> QPTumblrCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto record = std::make_shared<QPTumblrCredentials>();
    record->authenticationToken = QPArchiveCoding::decodeString(archived.values, QStringLiteral("authenticationToken"));
    record->tokenSecret = QPArchiveCoding::decodeString(archived.values, QStringLiteral("tokenSecret"));
    record->username = QPArchiveCoding::decodeString(archived.values, QStringLiteral("username"));
    return record;
}

QByteArray QPTumblrCredentials::archivedData() const
{
    return platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(encodeWithCoder()));
}

std::shared_ptr<QPTumblrCredentials> QPTumblrCredentials::unarchive(const QByteArray& data)
{
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, {ClassName});
    if (!root || root->metaType() != QMetaType::fromType<platform::ArchivedObject>())
        return nullptr;
    return decodeWithCoder(root->value<platform::ArchivedObject>());
}

QString QPTumblrCredentials::description() const
{
    return QStringLiteral("QPTumblrCredentials\n\tusername: %1\n\ttoken: %2")
        .arg(username, authenticationToken.isNull() ? QStringLiteral("(none)") : QStringLiteral("<redacted>"));
}
