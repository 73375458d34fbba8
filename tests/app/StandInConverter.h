#pragma once
// A stand-in for LibreOffice that speaks its command line: it records its arguments and answers
// a conversion to DOCX with the Word file it was given, or fails without one. It can take its
// time, as the real one does, so that what happens meanwhile can be seen.

#include "editor/rtf/LibreOfficeConversion.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

struct StandInConverter {
    QTemporaryDir dir;
    QString script = dir.filePath(QStringLiteral("soffice"));
    QString argumentsFile = dir.filePath(QStringLiteral("arguments"));
    QString sleeperFile = dir.filePath(QStringLiteral("sleeper"));

    explicit StandInConverter(const QByteArray& docx, double seconds = 0)
    {
        QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argumentsFile.toUtf8() + "'\n";
        // The time is taken by a process of its own, as LibreOffice's launcher starts the office.
        if (seconds > 0)
            body += "sleep " + QByteArray::number(seconds) + " &\necho $! > '" + sleeperFile.toUtf8() + "'\nwait $!\n";
        if (docx.isEmpty()) {
            body += "echo 'Error: source file could not be loaded' >&2\nexit 1\n";
        } else {
            write(dir.filePath(QStringLiteral("result.docx")), docx);
            body += "while [ $# -gt 0 ]; do\n  case \"$1\" in\n    --outdir) shift; out=\"$1\" ;;\n  esac\n  shift\ndone\n"
                    "cp '" + dir.filePath(QStringLiteral("result.docx")).toUtf8() + "' \"$out/text.docx\"\n";
        }
        write(script, body);
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        LibreOfficeConversion::setProgram(script);
    }
    ~StandInConverter() { LibreOfficeConversion::setProgram(QString()); }
    StandInConverter(const StandInConverter&) = delete;
    StandInConverter& operator=(const StandInConverter&) = delete;

    QStringList arguments() const
    {
        QFile file(argumentsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The process that takes the time, once it runs (0 before).
    qint64 sleeperPid() const
    {
        QFile file(sleeperFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
};
