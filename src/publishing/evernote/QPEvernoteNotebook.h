#pragma once
// One notebook of an Evernote account: its GUID, name and whether it is the account's default
// notebook. Archived under "QPEvernoteNotebook".

#include "publishing/QPArchiveCoding.h"

#include <QString>

#include <memory>

class QPEvernoteNotebook : public QPArchiveCoding::ArchivedRecord<QPEvernoteNotebook> {
public:
    static inline const QString ClassName = QStringLiteral("QPEvernoteNotebook");

    QString notebookid;
    QString name;
    bool defaultNotebook = false;

    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPEvernoteNotebook>> archiveFields();
};
