#pragma once
// Reads exported files back the way other programs see them: `file` for the type, LibreOffice
// and poppler's tools where they are installed, and the zip containers of OpenDocument and
// Word files for their text and embedded pictures.

#include "editor/rtf/ZipArchiveReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace exportedfiles {

inline QString programPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// The program's standard output, or nothing when it is missing, fails or takes too long; then
// the error, when asked for, says which and what the program wrote.
inline std::optional<QByteArray> run(const QString& program, const QStringList& arguments, int milliseconds = 300000,
                                     QString* error = nullptr)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = program + QLatin1Char(' ') + why;
        return std::nullopt;
    };
    const QString path = programPath(program);
    if (path.isEmpty())
        return fail(QStringLiteral("is not installed"));
    QProcess process;
    process.start(path, arguments);
    const auto said = [&process] {
        const QString output = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
        return output.isEmpty() ? QString() : QStringLiteral(":\n") + output.right(4000);
    };
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(2000);
        return fail(QStringLiteral("took longer than %1 s").arg(milliseconds / 1000) + said());
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return fail(QStringLiteral("crashed") + said());
    if (process.exitCode() != 0)
        return fail(QStringLiteral("ended with status %1").arg(process.exitCode()) + said());
    return process.readAllStandardOutput();
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What `file` says of the file ("PDF document, version 1.4", ...); empty without the tool.
inline QString fileType(const QString& path)
{
    return QString::fromUtf8(run(QStringLiteral("file"), {QStringLiteral("-b"), path}).value_or(QByteArray())).trimmed();
}

inline bool libreOfficeInstalled()
{
    return !programPath(QStringLiteral("soffice")).isEmpty() || !programPath(QStringLiteral("libreoffice")).isEmpty();
}

// The document converted by LibreOffice ("odt", "txt:Text (encoded):UTF8"), as another word
// processor reads it: the converted file's path, or nothing, and then the error says why
// (LibreOffice missing, or how it ended and what it wrote). The profile folder is reused across
// calls, which keeps them quick; like the application's, it also holds the cache of shared
// packages, which LibreOffice run by root would otherwise share with every other run.
inline std::optional<QString> libreOfficeConverted(const QString& path, const QString& target, const QString& workFolder,
                                                   QString* error = nullptr)
{
    const QString program = !programPath(QStringLiteral("soffice")).isEmpty() ? QStringLiteral("soffice") : QStringLiteral("libreoffice");
    const QString extension = target.section(QLatin1Char(':'), 0, 0);
    const QString out = QDir(workFolder).filePath(QStringLiteral("from-%1").arg(QFileInfo(path).suffix()));
    QDir().mkpath(out);
    const QString profile = QDir(workFolder).filePath(QStringLiteral("profile"));
    const QStringList arguments = {
        QStringLiteral("--headless"), QStringLiteral("--norestore"),
        QStringLiteral("-env:UserInstallation=file://%1").arg(profile),
        QStringLiteral("-env:UNO_SHARED_PACKAGES_CACHE=file://%1/shared-packages").arg(profile),
        QStringLiteral("--convert-to"), target, QStringLiteral("--outdir"), out, path};
    QString why;
    const std::optional<QByteArray> said = run(program, arguments, 300000, &why);
    const QString converted = QDir(out).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + extension);
    if (said && QFileInfo(converted).isFile())
        return converted;
    if (error)
        *error = said ? program + QStringLiteral(" wrote no ") + QFileInfo(converted).fileName() + QStringLiteral(":\n")
                            + QString::fromLocal8Bit(*said).trimmed()
                      : why;
    return std::nullopt;
}

// The document as LibreOffice reads it, as plain text (notes are left out by this filter).
inline std::optional<QString> libreOfficeText(const QString& path, const QString& workFolder, QString* error = nullptr)
{
    const std::optional<QString> converted =
        libreOfficeConverted(path, QStringLiteral("txt:Text (encoded):UTF8"), workFolder, error);
    if (!converted)
        return std::nullopt;
    return QString::fromUtf8(readAll(*converted));
}

inline std::optional<QString> pdfText(const QString& path)
{
    const std::optional<QByteArray> text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
}

// The pictures pdfimages finds in the PDF; nothing without the tool.
inline std::optional<int> pdfPictureCount(const QString& path)
{
    const std::optional<QByteArray> list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (!list)
        return std::nullopt;
    // Two heading lines, then one line a picture.
    return int(QString::fromUtf8(*list).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 2;
}

// The text of XML markup: paragraphs end lines, tabs stay, tags go, entities are decoded.
inline QString xmlText(const QString& xml)
{
    QString text = xml;
    text.replace(QRegularExpression(QStringLiteral("</(text:p|text:h|w:p)>")), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("<(text:tab|w:tab)\\s*/>")), QStringLiteral("\t"));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// The text and embedded pictures of an OpenDocument text or a Word (.docx) file.
struct ZipDocument {
    QString text;              // notes included
    QList<QByteArray> pictures;
    int notes = 0;             // footnotes and endnotes
};

inline std::optional<ZipDocument> readZipDocument(const QString& path)
{
    ZipArchiveReader zip;
    if (!zip.open(readAll(path)))
        return std::nullopt;
    ZipDocument document;
    if (zip.contains(QStringLiteral("content.xml"))) {
        // OpenDocument: notes are inside the text; pictures are named "Pictures/...".
        const QString content = QString::fromUtf8(zip.read(QStringLiteral("content.xml")).value_or(QByteArray()));
        document.text = xmlText(content);
        document.notes = int(content.count(QStringLiteral("<text:note ")));
        static const QRegularExpression picture(QStringLiteral("xlink:href=\"(Pictures/[^\"]+)\""));
        for (const QRegularExpressionMatch& m : picture.globalMatch(content))
            document.pictures << zip.read(m.captured(1)).value_or(QByteArray());
        return document;
    }
    if (!zip.contains(QStringLiteral("word/document.xml")))
        return std::nullopt;
    const QString body = QString::fromUtf8(zip.read(QStringLiteral("word/document.xml")).value_or(QByteArray()));
    document.text = xmlText(body);
    document.notes = int(body.count(QStringLiteral("<w:footnoteReference ")) + body.count(QStringLiteral("<w:endnoteReference ")));
    if (zip.contains(QStringLiteral("word/footnotes.xml")))
        document.text += xmlText(QString::fromUtf8(zip.read(QStringLiteral("word/footnotes.xml")).value_or(QByteArray())));
    // Pictures inside the file are relationships without an external target.
    const QString relations = QString::fromUtf8(zip.read(QStringLiteral("word/_rels/document.xml.rels")).value_or(QByteArray()));
    static const QRegularExpression relation(QStringLiteral("<Relationship [^>]*/>"));
    static const QRegularExpression target(QStringLiteral("Target=\"([^\"]+)\""));
    for (const QRegularExpressionMatch& m : relation.globalMatch(relations)) {
        const QString element = m.captured();
        if (!element.contains(QStringLiteral("/image\"")) || element.contains(QStringLiteral("External")))
            continue;
        if (const std::optional<QString> part =
                ZipArchiveReader::resolvePartName(QStringLiteral("word/document.xml"), target.match(element).captured(1)))
            document.pictures << zip.read(*part).value_or(QByteArray());
    }
    return document;
}

} // namespace exportedfiles
