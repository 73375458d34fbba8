#include "publishing/evernote/QPEvernoteCredentials.h"

#include "publishing/QPArchiveCoding.h"

namespace {

const QPArchiveCoding::Field<QPEvernoteCredentials> archiveFields[] = {
    {"host", &QPEvernoteCredentials::host},
    {"userID", &QPEvernoteCredentials::userID},
    {"noteStoreURL", &QPEvernoteCredentials::noteStoreURL},
    {"authenticationToken", &QPEvernoteCredentials::authenticationToken},
};

} // namespace

platform::ArchivedObject QPEvernoteCredentials::encodeWithCoder() const
{
    return QPArchiveCoding::encodeRecord<QPEvernoteCredentials>(*this, archiveFields);
}

std::shared_ptr<QPEvernoteCredentials> QPEvernoteCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    return QPArchiveCoding::decodeRecord<QPEvernoteCredentials>(archived, archiveFields);
}

QByteArray QPEvernoteCredentials::archivedData() const
{
    return QPArchiveCoding::archivedData(*this);
}

std::shared_ptr<QPEvernoteCredentials> QPEvernoteCredentials::unarchive(const QByteArray& data)
{
    return QPArchiveCoding::unarchive<QPEvernoteCredentials>(data);
}

QString QPEvernoteCredentials::description() const
{
    return QStringLiteral("QPEvernoteCredentials\n\thost: %1\n\tuserID: %2\n\tnoteStoreURL: %3\n\ttoken: %4")
        .arg(host, userID, noteStoreURL,
             authenticationToken.isNull() ? QStringLiteral("(none)") : QStringLiteral("<redacted>"));
}
