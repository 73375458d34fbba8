#include "publishing/evernote/QPEvernoteCredentials.h"

#include "publishing/QPArchiveCoding.h"

namespace {
// Every field is text, stored under its own name.
const QPArchiveCoding::TextFields<QPEvernoteCredentials> textFields = {
    {"host", &QPEvernoteCredentials::host},
    {"userID", &QPEvernoteCredentials::userID},
    {"noteStoreURL", &QPEvernoteCredentials::noteStoreURL},
    {"authenticationToken", &QPEvernoteCredentials::authenticationToken},
};
} // namespace

platform::ArchivedObject QPEvernoteCredentials::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeStrings(archived.values, *this, textFields);
    return archived;
}

std::shared_ptr<QPEvernoteCredentials> QPEvernoteCredentials::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto record = std::make_shared<QPEvernoteCredentials>();
    QPArchiveCoding::decodeStrings(archived.values, *record, textFields);
    return record;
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
