/*
 * Recognises Word 97 and Word 2003 XML data from their first bytes, and reads both by having
 * LibreOffice convert them to DOCX, which DOCXDocumentReader then reads. read first checks that a
 * LibreOffice program is found. It then converts under a time limit and an output size limit. Each
 * failure becomes one error kind with a localized description, and a conversion failure keeps the
 * converter's own description as the reason.
 */
#include "editor/rtf/DOCDocumentReader.h"

#include "editor/rtf/DOCXDocumentReader.h"
#include "editor/rtf/LibreOfficeConversion.h"
#include "platform/Localization.h"

#include <QXmlStreamReader>

namespace {

const QString kWord2003Namespace = QStringLiteral("http://schemas.microsoft.com/office/word/2003/wordml");

platform::Error readError(const QString& description, const QString& reason)
{
    // Every read failure made here has the same domain and code; only the description and the
    // reason differ.
    return platform::Error(platform::CocoaErrorDomain, 259,
                           {{platform::LocalizedDescriptionKey, description}, {platform::LocalizedFailureReasonKey, reason}});
}

} // namespace

bool DOCDocumentReader::looksLikeWord97(const QByteArray& data)
{
    // Only the fixed eight-byte signature at the start is compared; shorter data never matches.
    return data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

bool DOCDocumentReader::looksLikeWord2003XML(const QByteArray& data)
{
    // Only the prologue is looked at: the root element comes after at most a declaration, the
    // application's processing instruction and comments.
    QXmlStreamReader xml(data.left(64 * 1024));
    // Namespace processing is turned on so that the root element's namespace URI can be compared.
    xml.setNamespaceProcessing(true);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The first start element decides: a root with any other name or namespace gives false.
        if (token == QXmlStreamReader::StartElement)
            return xml.name() == QLatin1String("wordDocument") && xml.namespaceUri() == kWord2003Namespace;
        // A document type declaration or a malformed prologue gives false at once, without reading
        // further.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::Invalid)
            return false;
    }
    // Data with no start element in its first 64 KiB gives false.
    return false;
}

std::optional<AttributedString> DOCDocumentReader::read(const QByteArray& data, Format format, platform::Error* error,
                                                        const platform::Progress* progress)
{
    const bool word97 = format == Format::Word97;
    const QString kind = word97 ? QStringLiteral("Word 97\u20132004 (.doc)") : QStringLiteral("Word 2003 XML");
    // This is checked before any conversion, and the same message serves as both description and
    // reason.
    if (LibreOfficeConversion::program().isEmpty()) {
        if (error) {
            const QString message =
                platform::localized("Opening %1 files needs LibreOffice, which is not installed.").arg(kind);
            *error = readError(message, message);
        }
        return std::nullopt;
    }
    platform::Error conversionError;
    // Word 97 data goes in with the doc extension and its filter, XML data with xml and its
    // filter; both come out as DOCX.
    const std::optional<QByteArray> docx = LibreOfficeConversion::convert(
        data, word97 ? QStringLiteral("doc") : QStringLiteral("xml"),
        word97 ? QStringLiteral("MS Word 97") : QStringLiteral("MS Word 2003 XML"),
        QStringLiteral("docx:MS Word 2007 XML"), &conversionError, conversionTimeoutMilliseconds,
        LibreOfficeConversion::maximumOutputSize, progress);
    if (!docx) {
        if (error)
            *error = readError(platform::localized("The %1 file couldn\u2019t be opened.").arg(kind),
                               conversionError.localizedDescription());
        return std::nullopt;
    }
    // The DOCX reader sets error itself when the converted package cannot be read.
    return DOCXDocumentReader::read(*docx, error);
}
