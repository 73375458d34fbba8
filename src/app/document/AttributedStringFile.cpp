#include "app/document/AttributedStringFile.h"

#include "editor/rtf/DOCDocumentReader.h"
#include "editor/rtf/DOCXDocumentReader.h"
#include "editor/rtf/RTFDocumentReader.h"
#include "editor/rtf/RTFDocumentWriter.h"

#include <QFile>
#include <QFileInfo>

namespace {

platform::Error fileError(qint64 code, const QString& description, const QString& path)
{
    return platform::Error(platform::CocoaErrorDomain, code,
                           {{platform::LocalizedDescriptionKey, description}, {platform::FilePathErrorKey, path}});
}

} // namespace

namespace AttributedStringFile {

std::optional<AttributedString> read(const QUrl& url, const TextReadingOptions& options,
                                     TextDocumentAttributes* attributes, platform::Error* error,
                                     FileSignature* signature)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    auto fail = [&](qint64 code, const QString& description) -> std::optional<AttributedString> {
        if (error)
            *error = fileError(code, description, path);
        return std::nullopt;
    };
    if (!url.isLocalFile() || !info.exists())
        return fail(260, QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.")
                             .arg(info.fileName()));
    if (info.isDir())
        return fail(256, QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it is a folder.")
                             .arg(info.fileName()));
    if (info.size() > maximumFileSize)
        return fail(256, QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it is too large.")
                             .arg(info.fileName()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(file.error() == QFileDevice::PermissionsError ? 257 : 256,
                    QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because you don\u2019t have permission to view it.")
                        .arg(info.fileName()));
    }
    const QByteArray bytes = file.read(maximumFileSize + 1);
    if (bytes.size() > maximumFileSize)
        return fail(256, QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it is too large.")
                             .arg(info.fileName()));
    if (signature)
        *signature = FileSignature::ofBytes(bytes, path);
    return read(bytes, info.suffix(), options, attributes, error);
}

std::optional<AttributedString> read(const QByteArray& data, const QString& fileExtension,
                                     const TextReadingOptions& options, TextDocumentAttributes* attributes,
                                     platform::Error* error)
{
    TextDocumentAttributes read;
    std::optional<AttributedString> text;
    const bool wordExtension = fileExtension.compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0
                               || fileExtension.compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0;
    if (RTFDocumentReader::looksLikeRTF(data)) {
        // Word files are often RTF under a Word name; the bytes decide.
        read.documentType = TextDocumentType::RTF;
        text = RTFDocumentReader::read(data, error, &read.rtf);
    } else if (data.startsWith("PK\x03\x04") && wordExtension) {
        read.documentType = TextDocumentType::OfficeOpenXML;
        text = DOCXDocumentReader::read(data, error);
    } else if (DOCDocumentReader::looksLikeWord97(data) && wordExtension) {
        read.documentType = TextDocumentType::DocFormat;
        text = DOCDocumentReader::read(data, DOCDocumentReader::Format::Word97, error);
    } else if (fileExtension.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0
               && DOCDocumentReader::looksLikeWord2003XML(data)) {
        read.documentType = TextDocumentType::WordML;
        text = DOCDocumentReader::read(data, DOCDocumentReader::Format::Word2003XML, error);
    } else if (wordExtension) {
        if (error)
            *error = platform::Error::withDescription(
                platform::CocoaErrorDomain, 259,
                QStringLiteral("The file couldn\u2019t be opened because it isn\u2019t in the correct format."));
        return std::nullopt;
    } else {
        std::optional<DecodedText> decoded = PlainTextEncoding::decode(data, options.characterEncoding, error);
        if (decoded) {
            read.documentType = TextDocumentType::PlainText;
            read.characterEncoding = decoded->encoding;
            read.byteOrderMark = decoded->byteOrderMark;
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
