#include "publishing/evernote/QPEvernoteCredentials.h"

#include "publishing/QPArchiveCoding.h"

platform::ArchivedObject QPEvernoteCredentials::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("host"), host);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("userID"), userID);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("noteStoreURL"), noteStoreURL);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("authenticationToken"), authenticationToken);
    return archived;
}

std::shared_ptr<QPEvernoteCredentials> QPEvernoteCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto record = std::make_shared<QPEvernoteCredentials>();
    record->host = QPArchiveCoding::decodeString(archived.values, QStringLiteral("host"));
    record->userID = QPArchiveCoding::decodeString(archived.values, QStringLiteral("userID"));
    record->noteStoreURL = QPArchiveCoding::decodeString(archived.values, QStringLiteral("noteStoreURL"));
    record->authenticationToken = QPArchiveCoding::decodeString(archived.values, QStringLiteral("authenticationToken"));
    return record;
}

QByteArray QPEvernoteCredentials::archivedData() const
{
    return platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(encodeWithCoder()));
}

std::shared_ptr<QPEvernoteCredentials> QPEvernoteCredentials::unarchive(const QByteArray& data)
{
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, {ClassName});
    if (!root || root->metaType() != QMetaType::fromType<platform::ArchivedObject>())
        return nullptr;
    return decodeWithCoder(root->value<platform::ArchivedObject>());
}

QString QPEvernoteCredentials::description() const
{
    return QStringLiteral("QPEvernoteCredentials\n\thost: %1\n\tuserID: %2\n\tnoteStoreURL: %3\n\ttoken: %4")
        .arg(host, userID, noteStoreURL,
             authenticationToken.isNull() ? QStringLiteral("(none)") : QStringLiteral("<redacted>"));
}
