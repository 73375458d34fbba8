/*
 * Lists the archive keys of a notebook record: its GUID under "notebookid", its name and the
 * default flag.
 */
#include "publishing/evernote/QPEvernoteNotebook.h"

std::span<const QPArchiveCoding::Field<QPEvernoteNotebook>> QPEvernoteNotebook::archiveFields()
{
    static const QPArchiveCoding::Field<QPEvernoteNotebook> fields[] = {
        {"notebookid", &QPEvernoteNotebook::notebookid},
        {"name", &QPEvernoteNotebook::name},
        {"defaultNotebook", &QPEvernoteNotebook::defaultNotebook},
    };
    return fields;
}
