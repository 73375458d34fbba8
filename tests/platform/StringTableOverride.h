#pragma once
// A string table for one language in a bundle of its own, in use for as long as the object
// lives; the bundle and the language before it come back afterwards.

#include "platform/Bundle.h"
#include "platform/Localization.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class StringTableOverride {
public:
    StringTableOverride(const QString& language, const QByteArray& json)
        : m_saved(platform::Bundle::main().resourcePath())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("strings"));
        QFile file(m_dir.path() + QStringLiteral("/strings/") + language + QStringLiteral(".json"));
        m_written = file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
        platform::Bundle::main().setResourcePath(m_dir.path());
        platform::resetLocalizationTable(language);
    }
    ~StringTableOverride()
    {
        platform::Bundle::main().setResourcePath(m_saved);
        platform::resetLocalizationTable();
    }
    StringTableOverride(const StringTableOverride&) = delete;
    StringTableOverride& operator=(const StringTableOverride&) = delete;

    bool isValid() const { return m_dir.isValid() && m_written; }

private:
    QTemporaryDir m_dir;
    QString m_saved;
    bool m_written = false;
};
