#include "publishing/evernote/QPEvernoteNotebook.h"

#include "publishing/QPArchiveCoding.h"

namespace {

const QPArchiveCoding::Field<QPEvernoteNotebook> archiveFields[] = {
    {"notebookid", &QPEvernoteNotebook::notebookid},
    {"name", &QPEvernoteNotebook::name},
    {"defaultNotebook", &QPEvernoteNotebook::defaultNotebook},
};

} // namespace

platform::ArchivedObject QPEvernoteNotebook::encodeWithCoder() const
{
    return QPArchiveCoding::encodeRecord<QPEvernoteNotebook>(*this, archiveFields);
}

std::shared_ptr<QPEvernoteNotebook> QPEvernoteNotebook::decodeWithCoder(const platform::ArchivedObject& archived)
{
    return QPArchiveCoding::decodeRecord<QPEvernoteNotebook>(archived, archiveFields);
}
