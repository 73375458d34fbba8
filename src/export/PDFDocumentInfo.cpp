#include "export/PDFDocumentInfo.h"

#include "engine/markdown.hpp"
#include "export/QuilloEngineRenderer.h"

#include <QRegularExpression>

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
    const qsizetype startXref = pdf.lastIndexOf("startxref");
    if (startXref < 0)
        return pdf;
    static const QRegularExpression number(QStringLiteral("^startxref\\s+(\\d+)"));
    const QRegularExpressionMatch previous = number.match(QString::fromLatin1(pdf.mid(startXref, 40)));
    if (!previous.hasMatch())
        return pdf;
    const qint64 previousXref = previous.captured(1).toLongLong();
    // Only classic cross-reference tables with a trailer are followed.
    if (previousXref <= 0 || previousXref >= pdf.size() || !pdf.mid(previousXref, 4).startsWith("xref"))
        return pdf;
    const qsizetype trailer = pdf.lastIndexOf("trailer", startXref);
    if (trailer < previousXref)
        return pdf;
    const QString dictionary = QString::fromLatin1(pdf.mid(trailer, startXref - trailer));
    static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    const QRegularExpressionMatch rootMatch = root.match(dictionary);
    const QRegularExpressionMatch sizeMatch = size.match(dictionary);
    if (!rootMatch.hasMatch() || !sizeMatch.hasMatch())
        return pdf;
    const qint64 object = sizeMatch.captured(1).toLongLong();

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
    out += "trailer\n<< /Size " + QByteArray::number(object + 1) + " /Root " + rootMatch.captured(1).toLatin1() + " /Info "
           + QByteArray::number(object) + " 0 R /Prev " + QByteArray::number(previousXref) + " >>\nstartxref\n"
           + QByteArray::number(xrefOffset) + "\n%%EOF\n";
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
