#include "publishing/evernote/QPEvernoteNotebook.h"

#include "publishing/QPArchiveCoding.h"

platform::ArchivedObject QPEvernoteNotebook::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("notebookid"), notebookid);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("name"), name);
    QPArchiveCoding::encodeBool(archived.values, QStringLiteral("defaultNotebook"), defaultNotebook);
    return archived;
}

std::shared_ptr<QPEvernoteNotebook> QPEvernoteNotebook::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto notebook = std::make_shared<QPEvernoteNotebook>();
    notebook->notebookid = QPArchiveCoding::decodeString(archived.values, QStringLiteral("notebookid"));
    notebook->name = QPArchiveCoding::decodeString(archived.values, QStringLiteral("name"));
    notebook->defaultNotebook = QPArchiveCoding::decodeBool(archived.values, QStringLiteral("defaultNotebook"));
    return notebook;
}
