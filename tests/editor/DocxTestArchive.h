#pragma once
// Builds small Word files for tests: a zip archive written with libzip to a real file, from
// part names and contents, read back as bytes.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <zip.h>

namespace docxtest {

using Parts = QList<QPair<QString, QByteArray>>;

// Writes the parts as a zip file at path; false when libzip fails.
inline bool writeArchive(const QString& path, const Parts& parts)
{
    int status = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &status);
    if (!zip)
        return false;
    for (const auto& part : parts) {
        zip_source_t* source = zip_source_buffer(zip, part.second.constData(), zip_uint64_t(part.second.size()), 0);
        if (!source || zip_file_add(zip, part.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

inline QByteArray archiveBytes(const Parts& parts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    if (!writeArchive(path, parts))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline const char* contentTypes()
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>)";
}

inline const char* packageRelationships()
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>)";
}

// A document part around the given body XML.
inline QByteArray documentPart(const QByteArray& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)"
           + body + "</w:body></w:document>";
}

// The smallest Word file: content types, the package relationships and the document.
inline QByteArray minimalDocx(const QByteArray& body)
{
    return archiveBytes({{QStringLiteral("[Content_Types].xml"), contentTypes()},
                         {QStringLiteral("_rels/.rels"), packageRelationships()},
                         {QStringLiteral("word/document.xml"), documentPart(body)}});
}

} // namespace docxtest
