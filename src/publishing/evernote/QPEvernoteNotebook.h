#pragma once
// One notebook of an Evernote account: its GUID, name and whether it is the account's default
// notebook. Archived under "QPEvernoteNotebook".

#include "platform/KeyedArchive.h"

#include <QString>

#include <memory>

class QPEvernoteNotebook : public platform::ArchivableObject {
public:
    static inline const QString ClassName = QStringLiteral("QPEvernoteNotebook");

    QString notebookid;
    QString name;
    bool defaultNotebook = false;

    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPEvernoteNotebook> decodeWithCoder(const platform::ArchivedObject& archived);
};
