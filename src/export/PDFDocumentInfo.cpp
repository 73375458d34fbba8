#include "export/PDFDocumentInfo.h"

#include "engine/markdown.hpp"
#include "export/QPDFSession.h"
#include "export/QuilloEngineRenderer.h"

#include <QCryptographicHash>

// qpdf's C interface: its C++ headers bring in a JSON class that libstdc++ 12 cannot instantiate
// under clang in C++20 (a vector of the class inside its own definition), and this reading needs
// nothing the C interface lacks.

#include <cctype>
#include <cstring>
#include <optional>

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

// The structure of the original file that the update refers to.
struct Original {
    int rootObject = 0;
    int rootGeneration = 0;
    long long size = 0;
    std::optional<QByteArray> firstIdentifier;
};

// qpdf reads the cross-references (tables or streams) and the trailer they end with; a file it
// could only read by reconstructing them, or an encrypted one, answers nothing.
std::optional<Original> readOriginal(const QByteArray& pdf)
{
    QPDFSession reader;
    qpdf_set_suppress_warnings(reader, QPDF_TRUE);
    qpdf_set_attempt_recovery(reader, QPDF_FALSE);
    if (qpdf_read_memory(reader, "exported PDF", pdf.constData(), static_cast<unsigned long long>(pdf.size()), nullptr)
            != QPDF_SUCCESS
        || qpdf_has_error(reader) || qpdf_more_warnings(reader) || qpdf_is_encrypted(reader))
        return std::nullopt;
    const qpdf_oh trailer = qpdf_get_trailer(reader);
    const qpdf_oh root = qpdf_oh_get_key(reader, trailer, "/Root");
    const qpdf_oh size = qpdf_oh_get_key(reader, trailer, "/Size");
    Original original;
    if (!qpdf_oh_is_indirect(reader, root) || !qpdf_oh_is_integer(reader, size))
        return std::nullopt;
    original.rootObject = qpdf_oh_get_object_id(reader, root);
    original.rootGeneration = qpdf_oh_get_generation(reader, root);
    original.size = qpdf_oh_get_int_value(reader, size);
    const qpdf_oh ids = qpdf_oh_get_key(reader, trailer, "/ID");
    if (qpdf_oh_is_array(reader, ids) && qpdf_oh_get_array_n_items(reader, ids) == 2) {
        const qpdf_oh first = qpdf_oh_get_array_item(reader, ids, 0);
        if (qpdf_oh_is_string(reader, first)) {
            size_t length = 0;
            const char* bytes = qpdf_oh_get_binary_string_value(reader, first, &length);
            original.firstIdentifier = QByteArray(bytes, qsizetype(length));
        }
    }
    // An object that could not be read (in a stream of objects, say) is an error only now.
    if (qpdf_has_error(reader) || qpdf_more_warnings(reader))
        return std::nullopt;
    return original;
}

// The file identifiers of the updated file. The first stays what the file had, since it names
// the file for good; the second names this version of it, a digest of the original bytes and the
// update, as writers make a deterministic identifier. A file without them gets both anew.
QByteArray fileIdentifiers(const Original& file, const QByteArray& original, const QByteArray& update)
{
    auto hex = [](const QByteArray& bytes) { return '<' + bytes.toHex().toUpper() + '>'; };
    const QByteArray fresh = QCryptographicHash::hash(original + update, QCryptographicHash::Md5);
    const QByteArray permanent =
        file.firstIdentifier ? *file.firstIdentifier : QCryptographicHash::hash(original, QCryptographicHash::Md5);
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
    // A file that cannot be read as it is, or an encrypted one, is left as it is.
    const std::optional<Original> original = readOriginal(pdf);
    const qint64 previousXref = lastStartXref(pdf);
    if (!original || original->size <= 0 || previousXref <= 0)
        return pdf;
    const qint64 object = original->size;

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
    out += "trailer\n<< /Size " + QByteArray::number(object + 1) + " /Root " + QByteArray::number(original->rootObject)
           + ' ' + QByteArray::number(original->rootGeneration) + " R /Info " + QByteArray::number(object) + " 0 R /ID "
           + fileIdentifiers(*original, pdf, out.mid(objectOffset)) + " /Prev " + QByteArray::number(previousXref)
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
