#include "export/PDFDocumentInfo.h"

#include "engine/markdown.hpp"
#include "export/QuilloEngineRenderer.h"

#include <QCryptographicHash>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cctype>
#include <cstring>

namespace {

// A text string as UTF-16 with its byte-order mark, written in hex: any character, no escapes.
QByteArray textString(const QString& text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

// Where the last cross-reference section starts: the number after the file's last "startxref".
qint64 lastStartXref(const QByteArray& pdf)
{
    const qsizetype keyword = pdf.lastIndexOf("startxref");
    if (keyword < 0)
        return -1;
    qsizetype at = keyword + qsizetype(std::strlen("startxref"));
    while (at < pdf.size() && std::isspace(static_cast<unsigned char>(pdf.at(at))))
        ++at;
    qsizetype end = at;
    while (end < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf.at(end))))
        ++end;
    bool ok = false;
    const qint64 offset = pdf.mid(at, end - at).toLongLong(&ok);
    return ok ? offset : -1;
}

// The file identifiers of the updated file. The first stays what the file had, since it names
// the file for good; the second names this version of it, a digest of the original bytes and the
// update, as writers make a deterministic identifier. A file without them gets both anew.
QByteArray fileIdentifiers(QPDFObjectHandle trailer, const QByteArray& original, const QByteArray& update)
{
    auto hex = [](const QByteArray& bytes) { return '<' + bytes.toHex().toUpper() + '>'; };
    const QByteArray fresh = QCryptographicHash::hash(original + update, QCryptographicHash::Md5);
    QByteArray permanent = QCryptographicHash::hash(original, QCryptographicHash::Md5);
    QPDFObjectHandle ids = trailer.getKey("/ID");
    if (ids.isArray() && ids.getArrayNItems() == 2 && ids.getArrayItem(0).isString()) {
        const std::string first = ids.getArrayItem(0).getStringValue();
        permanent = QByteArray(first.data(), qsizetype(first.size()));
    }
    return '[' + hex(permanent) + ' ' + hex(fresh) + ']';
}

QString metadata(const QByteArray& source, const char* key)
{
    const std::optional<std::string> value =
        markdown::markdown_metadata_value(std::string_view(source.constData(), size_t(source.size())),
                                          QuilloEngineRenderer::optionsForSource(source), key);
    return value ? QString::fromStdString(*value).trimmed() : QString();
}

} // namespace

namespace PDFDocumentInfo {

QByteArray withInfo(const QByteArray& pdf, const Info& info)
{
    if (info.title.isEmpty() && info.author.isEmpty())
        return pdf;
    // qpdf reads the cross-references (tables or streams) and the trailer they end with; a file
    // it could only read by reconstructing them, or an encrypted one, is left as it is.
    QPDF reader;
    reader.setSuppressWarnings(true);
    reader.setAttemptRecovery(false);
    QPDFObjectHandle trailer;
    try {
        reader.processMemoryFile("exported PDF", pdf.constData(), size_t(pdf.size()));
        if (reader.anyWarnings() || reader.isEncrypted())
            return pdf;
        trailer = reader.getTrailer();
    } catch (const std::exception&) {
        return pdf;
    }
    QPDFObjectHandle root = trailer.getKey("/Root");
    QPDFObjectHandle size = trailer.getKey("/Size");
    const qint64 previousXref = lastStartXref(pdf);
    if (!root.isIndirect() || !size.isInteger() || size.getIntValue() <= 0 || previousXref <= 0)
        return pdf;
    const qint64 object = size.getIntValue();

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    const qint64 objectOffset = out.size();
    out += QByteArray::number(object) + " 0 obj\n<<";
    if (!info.title.isEmpty())
        out += " /Title " + textString(info.title);
    if (!info.author.isEmpty())
        out += " /Author " + textString(info.author);
    out += " /Creator (Quillo) >>\nendobj\n";
    const qint64 xrefOffset = out.size();
    out += "xref\n" + QByteArray::number(object) + " 1\n" + QByteArray::number(objectOffset).rightJustified(10, '0')
           + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(object + 1) + " /Root " + QByteArray::number(root.getObjectID())
           + ' ' + QByteArray::number(root.getGeneration()) + " R /Info " + QByteArray::number(object) + " 0 R /ID "
           + fileIdentifiers(trailer, pdf, out.mid(objectOffset)) + " /Prev " + QByteArray::number(previousXref)
           + " >>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return out;
}

Info forMarkdown(const QString& markdownSource, const QString& fallbackTitle)
{
    const QByteArray source = markdownSource.toUtf8();
    Info info{metadata(source, "title"), metadata(source, "author")};
    if (info.title.isEmpty())
        info.title = fallbackTitle;
    return info;
}

} // namespace PDFDocumentInfo
