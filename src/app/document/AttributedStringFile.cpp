/*
 * Reads a document file's bytes, turning every refusal or failure into a Cocoa-domain error whose
 * sentence names the file, then chooses a reader from the bytes' own signature together with the
 * file extension, recording in the attributes what was read. Writing uses those attributes' type
 * and supports only RTF and plain text. The URL form of read hands the same bytes to both the
 * signature and the parser, so the signature describes exactly the text that was shown.
 */
#include "app/document/AttributedStringFile.h"

#include "editor/rtf/DOCDocumentReader.h"
#include "editor/rtf/DOCXDocumentReader.h"
#include "editor/rtf/RTFDocumentReader.h"
#include "editor/rtf/RTFDocumentWriter.h"

#include "platform/Progress.h"
#include "platform/RegularFile.h"

#include <QFileInfo>

#include <cstring>

namespace {

platform::Error fileError(qint64 code, const QString& description, const QString& path)
{
    return platform::Error(platform::CocoaErrorDomain, code,
                           {{platform::LocalizedDescriptionKey, description}, {platform::FilePathErrorKey, path}});
}

} // namespace

namespace AttributedStringFile {

std::optional<QByteArray> readBytes(const QUrl& url, platform::Error* error, platform::Progress* progress)
{
    const QString path = url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // Fills the error only when the caller gave one and always answers nullopt, so each refusal
    // below is a single return.
    auto fail = [&](qint64 code, const QString& reason) -> std::optional<QByteArray> {
        if (error)
            *error = fileError(code, QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because %2.").arg(name, reason),
                               path);
        return std::nullopt;
    };
    // A non-local URL has no path to open, so it gets the same 260 error as a missing file.
    if (!url.isLocalFile())
        return fail(260, QStringLiteral("there is no such file"));
    // Only a regular file is read: a pipe, a socket or a device would hold the window (and every
    // other window) waiting for bytes that may never come.
    platform::RegularFile file = platform::RegularFile::open(path);
    using Refusal = platform::RegularFile::Refusal;
    switch (file.refusal()) {
    case Refusal::None:
        break;
    case Refusal::Missing:
        return fail(260, QStringLiteral("there is no such file"));
    case Refusal::Folder:
        return fail(256, QStringLiteral("it is a folder"));
    case Refusal::Pipe:
        return fail(256, QStringLiteral("it is a named pipe, not a regular file"));
    case Refusal::Socket:
        return fail(256, QStringLiteral("it is a socket, not a regular file"));
    case Refusal::Device:
        return fail(256, QStringLiteral("it is a device, not a regular file"));
    case Refusal::OtherKind:
        return fail(256, QStringLiteral("it is not a regular file"));
    case Refusal::NoPermission:
        return fail(257, QStringLiteral("you don\u2019t have permission to view it"));
    case Refusal::Failed:
        // The system's message for the error number is lowercased so it reads as the tail of the
        // sentence, e.g. "…because input/output error."
        return fail(256, QString::fromLocal8Bit(std::strerror(file.error())).toLower());
    }
    // This early check refuses an oversized file without reading any of it; the read below is
    // capped again.
    if (file.size() > maximumFileSize)
        return fail(256, QStringLiteral("it is too large"));
    // The file may have grown since it was measured.
    std::optional<QByteArray> contents = file.readAll(maximumFileSize, progress);
    // A cancelled read leaves the caller's error untouched, so the caller can tell a cancellation
    // apart from a failure.
    if (!contents && progress && progress->isCancelled())
        return std::nullopt;
    if (!contents)
        return fail(256, file.size() > maximumFileSize ? QStringLiteral("it is too large")
                                                       : QStringLiteral("it could not be read"));
    return contents;
}

std::optional<AttributedString> read(const QUrl& url, const TextReadingOptions& options,
                                     TextDocumentAttributes* attributes, platform::Error* error,
                                     FileSignature* signature)
{
    // No progress is passed here, so this reading cannot be cancelled.
    const std::optional<QByteArray> bytes = readBytes(url, error);
    if (!bytes)
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (signature)
        *signature = FileSignature::ofBytes(*bytes, path);
    return read(*bytes, QFileInfo(path).suffix(), options, attributes, error);
}

std::optional<AttributedString> read(const QByteArray& data, const QString& fileExtension,
                                     const TextReadingOptions& options, TextDocumentAttributes* attributes,
                                     platform::Error* error)
{
    // Collects what is learned in a local copy; the caller's attributes are assigned only when
    // text comes back, so a failed read leaves them unchanged.
    TextDocumentAttributes read;
    std::optional<AttributedString> text;
    // Case-insensitive, so "Report.DOCX" and "old.Doc" both count as Word names.
    const bool wordExtension = fileExtension.compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0
                               || fileExtension.compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0;
    // The RTF test runs first and ignores the extension, so RTF saved as .doc or .docx is read as
    // RTF.
    if (RTFDocumentReader::looksLikeRTF(data)) {
        // Word files are often RTF under a Word name; the bytes decide.
        read.documentType = TextDocumentType::RTF;
        text = RTFDocumentReader::read(data, error, &read.rtf);
    } else if (data.startsWith("PK\x03\x04") && wordExtension) {
        read.documentType = TextDocumentType::OfficeOpenXML;
        text = DOCXDocumentReader::read(data, error);
    } else if (DOCDocumentReader::looksLikeWord97(data) && wordExtension) {
        read.documentType = TextDocumentType::DocFormat;
        text = DOCDocumentReader::read(data, DOCDocumentReader::Format::Word97, error, options.progress);
    } else if (fileExtension.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0
               && DOCDocumentReader::looksLikeWord2003XML(data)) {
        read.documentType = TextDocumentType::WordML;
        text = DOCDocumentReader::read(data, DOCDocumentReader::Format::Word2003XML, error, options.progress);
    } else if (wordExtension) {
        if (error)
            *error = platform::Error::withDescription(
                platform::CocoaErrorDomain, 259,
                QStringLiteral("The file couldn\u2019t be opened because it isn\u2019t in the correct format."));
        return std::nullopt;
    } else {
        // The encoding from the options is used when one is given; when decoding fails, text stays
        // empty and nothing is written to the attributes.
        std::optional<DecodedText> decoded = PlainTextEncoding::decode(data, options.characterEncoding, error);
        if (decoded) {
            read.documentType = TextDocumentType::PlainText;
            read.characterEncoding = decoded->encoding;
            read.byteOrderMark = decoded->byteOrderMark;
            // Judged in the encoding that was found, so zero bytes that belong to UTF-16 or UTF-32
            // text do not mark it as binary.
            read.notText = PlainTextEncoding::looksBinary(data, decoded->encoding);
            text = AttributedString(decoded->text);
        }
    }
    if (text && attributes)
        *attributes = read;
    return text;
}

std::optional<QByteArray> data(const AttributedString& text, const TextDocumentAttributes& attributes,
                               platform::Error* error)
{
    // The switch has no default, so the three Word types leave it and end in the 66062 error
    // below.
    switch (attributes.documentType) {
    case TextDocumentType::RTF:
        return RTFDocumentWriter::write(text, attributes.rtf);
    case TextDocumentType::PlainText:
        return PlainTextEncoding::encode(text.string(), attributes.characterEncoding, attributes.byteOrderMark, error);
    case TextDocumentType::DocFormat:
    case TextDocumentType::OfficeOpenXML:
    case TextDocumentType::WordML:
        break;
    }
    if (error)
        *error = platform::Error::withDescription(platform::CocoaErrorDomain, 66062,
                                                  QStringLiteral("Word documents can\u2019t be written; save as RTF."));
    return std::nullopt;
}

} // namespace AttributedStringFile
