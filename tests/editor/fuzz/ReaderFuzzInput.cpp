/*
 * Turns raw fuzz bytes into one call of the RTF or Word reader and sorts the result into an
 * Outcome. readRTF hands the bytes to the RTF reader as they are. readDOCX first builds an archive
 * with docxArchive, which either uses the bytes after the first one as the archive or splits them
 * into up to four named parts and zips them in memory with zipOf, together with fixed
 * content-types and relationships parts. outcomeOf then maps success to Read, one specific
 * Cocoa-domain error code to Refused, and every other failure to Fault. ensureApplication has to
 * run before any reader call.
 */
#include "ReaderFuzzInput.h"

#include "editor/rtf/DOCXDocumentReader.h"
#include "editor/rtf/RTFDocumentReader.h"

#include <QGuiApplication>
#include <QList>

#include <zip.h>

namespace readerfuzz {

namespace {

// The error is looked at only when the read failed; a failure with any other domain or code counts
// as Fault.
Outcome outcomeOf(bool read, const platform::Error& error)
{
    if (read)
        return Outcome::Read;
    return error.domain == platform::CocoaErrorDomain && error.code == 259 ? Outcome::Refused : Outcome::Fault;
}

// A zip archive written by libzip into memory.
QByteArray zipOf(const QList<QPair<const char*, QByteArray>>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable memory source; opening it with ZIP_TRUNCATE writes a new archive into it.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!zip) {
        // The archive was not opened, so the buffer still belongs to this function and must be
        // freed here.
        zip_source_free(buffer);
        return {};
    }
    // On success the archive owns the buffer; the extra reference keeps it alive past zip_close so
    // the written bytes can be read back.
    zip_source_keep(buffer);
    for (const auto& part : parts) {
        // The part's bytes are not handed to libzip, so they must stay valid until zip_close; the
        // caller's list outlives that call.
        zip_source_t* source = zip_source_buffer(zip, part.second.constData(), zip_uint64_t(part.second.size()), 0);
        if (!source || zip_file_add(zip, part.first, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            zip_source_free(buffer);
            return {};
        }
    }
    QByteArray bytes;
    // zip_close writes the whole archive into the buffer; its size is found by seeking to the end
    // and back.
    if (zip_close(zip) == 0 && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        // A zero size or a short read leaves the result empty, and the caller treats an empty
        // result as no archive.
        if (size > 0) {
            bytes.resize(qsizetype(size));
            if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    } else {
        zip_discard(zip);
    }
    // Drops the reference taken by zip_source_keep.
    zip_source_free(buffer);
    return bytes;
}

const char* const contentTypes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)";

const char* const packageRelationships = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";

const char* const documentRelationships = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.com/" TargetMode="External"/></Relationships>)";

} // namespace

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Set before the application exists, so the readers run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because Qt keeps argc and argv for the application's lifetime; the application itself
    // is never deleted here.
    static int argc = 1;
    static char name[] = "reader_fuzzer";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

Outcome readRTF(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::Error error;
    // The result is discarded; the check only runs on every input.
    RTFDocumentReader::looksLikeRTF(bytes);
    return outcomeOf(RTFDocumentReader::read(bytes, &error).has_value(), error);
}

QByteArray docxArchive(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};
    // The first byte selects the mode. For example, {0x01,'P','K'} returns "PK" as the archive
    // unchanged, while {0x00,'a',0,'b'} gives document.xml "a" and styles.xml "b".
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        return rest;
    // Pieces beyond the fourth are ignored. An empty rest still yields one empty piece, so
    // document.xml is always present.
    const QList<QByteArray> given = rest.split('\0');
    static const char* const names[] = {"word/document.xml", "word/styles.xml", "word/numbering.xml",
                                        "word/_rels/document.xml.rels"};
    QList<QPair<const char*, QByteArray>> parts = {{"[Content_Types].xml", contentTypes},
                                                   {"_rels/.rels", packageRelationships}};
    for (qsizetype i = 0; i < given.size() && i < 4; ++i)
        parts.append(qMakePair(names[i], given[i]));
    // With fewer than four pieces, the default document relationships are added, which point at
    // the styles, numbering and a hyperlink.
    if (given.size() < 4)
        parts.append(qMakePair(names[3], QByteArray(documentRelationships)));
    return zipOf(parts);
}

// An empty archive, from an empty input or a libzip failure, is still passed to the reader.
Outcome readDOCX(const std::uint8_t* data, std::size_t size)
{
    const QByteArray archive = docxArchive(data, size);
    platform::Error error;
    return outcomeOf(DOCXDocumentReader::read(archive, &error).has_value(), error);
}

} // namespace readerfuzz
