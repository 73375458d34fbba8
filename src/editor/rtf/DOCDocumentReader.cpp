#include "editor/rtf/DOCDocumentReader.h"

#include "editor/rtf/DOCXDocumentReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

platform::Error readError(const QString& reason)
{
    return platform::Error(platform::CocoaErrorDomain, 259,
                           {{platform::LocalizedFailureReasonKey, reason},
                            {platform::LocalizedDescriptionKey,
                             QStringLiteral("The file couldn\u2019t be opened because it isn\u2019t in the correct format.")}});
}

} // namespace

QString DOCDocumentReader::converterProgram()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

std::optional<AttributedString> DOCDocumentReader::read(const QString& path, platform::Error* error)
{
    auto fail = [&](const QString& reason) -> std::optional<AttributedString> {
        if (error)
            *error = readError(reason);
        return std::nullopt;
    };
    const QString program = converterProgram();
    if (program.isEmpty())
        return fail(QStringLiteral("Reading Word 97\u20132004 (.doc) files needs LibreOffice, which is not installed."));
    QTemporaryDir work;
    if (!work.isValid())
        return fail(QStringLiteral("No temporary folder for the conversion could be made."));
    // The input is copied under a plain name, so that no file name reaches the command line as
    // anything but a path.
    const QString input = work.filePath(QStringLiteral("input.doc"));
    if (!QFile::copy(path, input))
        return fail(QStringLiteral("The file could not be read."));
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                          QStringLiteral("docx"), QStringLiteral("--outdir"), work.path(), input});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(conversionTimeoutMilliseconds)) {
        process.kill();
        process.waitForFinished(2000);
        return fail(QStringLiteral("LibreOffice did not convert the file in time."));
    }
    QFile converted(work.filePath(QStringLiteral("input.docx")));
    if (process.exitStatus() != QProcess::NormalExit || !converted.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("LibreOffice could not convert the file."));
    return DOCXDocumentReader::read(converted.readAll(), error);
}
