/*
 * Turns rich text into one HTML page. HTMLFromAttributedString walks the text paragraph by
 * paragraph, writes each as a p element with its alignment and indents, and hands each run of
 * equal attributes to runHTML. runHTML escapes the characters and wraps them in style elements, an
 * inline-style span and a link. Pictures become img elements whose source is a data URL from
 * pictureDataURL, so the page stands alone.
 */
#include "export/AttributedHTMLWriter.h"

#include "editor/text/TextAttachment.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImageReader>
#include <QUrl>

namespace {

// Any other alignment gives an empty string, which the caller takes as no text-align rule.
QString alignmentCSS(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center: return QStringLiteral("center");
    case TextAlignment::Right: return QStringLiteral("right");
    case TextAlignment::Justified: return QStringLiteral("justify");
    default: return {};
    }
}

QString pictureHTML(const TextAttachment& attachment)
{
    return QStringLiteral("<img src=\"%1\" alt=\"%2\" width=\"%3\" height=\"%4\">")
        .arg(pictureDataURL(attachment), attachment.fileName.toHtmlEscaped())
        .arg(qRound(attachment.shownSize().width()))
        .arg(qRound(attachment.shownSize().height()));
}

// Wraps from the inside out: b, i, u, s, sup or sub, the style span, then the link. A bold,
// underlined, linked "x" with a font becomes <a href=...><span
// style=...><u><b>x</b></u></span></a>.
QString runHTML(const AttributedString& text, platform::Range run, const TextAttributes& attributes)
{
    QString chars = text.substring(run);
    QString body;
    const QVariant attachment = attributes.value(TextAttribute::Attachment);
    for (QChar c : chars) {
        // The attachment character becomes a picture only when the run's attribute holds a
        // TextAttachment; otherwise it is dropped. U+2028 becomes a line break.
        if (c == QChar(attachmentCharacter)) {
            if (attachment.canConvert<TextAttachment>() && attachment.isValid())
                body += pictureHTML(attachment.value<TextAttachment>());
        } else if (c == QChar(0x2028)) {
            body += QStringLiteral("<br>");
        } else {
            body += QString(c).toHtmlEscaped();
        }
    }
    QString css;
    if (TextAttributeValues::hasFont(attributes)) {
        const QFont font = TextAttributeValues::font(attributes);
        // toHtmlEscaped leaves single quotes alone, so they are backslash-escaped to keep the
        // family name inside its CSS quotes.
        css += QStringLiteral("font-family: '%1';").arg(font.family().toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("\\'")));
        if (font.pointSizeF() > 0)
            css += QStringLiteral(" font-size: %1pt;").arg(font.pointSizeF());
        if (font.bold())
            body = QStringLiteral("<b>%1</b>").arg(body);
        if (font.italic())
            body = QStringLiteral("<i>%1</i>").arg(body);
    }
    if (const QVariant background = attributes.value(TextAttribute::BackgroundColor); background.canConvert<QColor>() && background.isValid())
        css += QStringLiteral(" background-color: %1;").arg(background.value<QColor>().name());
    if (attributes.value(TextAttribute::UnderlineStyle).toInt() != 0)
        body = QStringLiteral("<u>%1</u>").arg(body);
    if (attributes.value(TextAttribute::StrikethroughStyle).toInt() != 0)
        body = QStringLiteral("<s>%1</s>").arg(body);
    const int superscript = attributes.value(TextAttribute::Superscript).toInt();
    // Positive values raise the run, negative values lower it, and zero leaves it as it is.
    if (superscript > 0)
        body = QStringLiteral("<sup>%1</sup>").arg(body);
    else if (superscript < 0)
        body = QStringLiteral("<sub>%1</sub>").arg(body);
    if (!css.isEmpty())
        body = QStringLiteral("<span style=\"%1\">%2</span>").arg(css.trimmed(), body);
    const QVariant link = attributes.value(TextAttribute::Link);
    // The link may be stored as a QUrl or as a plain string.
    const QString href = link.canConvert<QUrl>() ? link.toUrl().toString() : link.toString();
    if (link.isValid() && !href.isEmpty())
        body = QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), body);
    return body;
}

} // namespace

QByteArray HTMLFromAttributedString(const AttributedString& text, const QString& title)
{
    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                  "<style>\np { margin: 0 0 0.3em; white-space: pre-wrap; }\n</style>\n</head>\n<body>\n")
                       .arg(title.toHtmlEscaped());
    qsizetype start = 0;
    const qsizetype length = text.length();
    while (start < length) {
        // contentsEnd stops before the paragraph separator, while the paragraph range includes it;
        // its end is where the next paragraph starts.
        const qsizetype contentsEnd = text.paragraphContentsEnd(start);
        const platform::Range paragraph = text.paragraphRangeForRange({start, 0});
        const ParagraphStyle style = TextAttributeValues::paragraphStyle(text.attributesAtIndex(start));
        QString css;
        if (const QString align = alignmentCSS(style.alignment); !align.isEmpty())
            css += QStringLiteral("text-align: %1; ").arg(align);
        if (style.headIndent > 0)
            css += QStringLiteral("margin-left: %1pt; ").arg(style.headIndent);
        // text-indent is the first line's offset from the other lines: headIndent 18 with
        // firstLineHeadIndent 0 gives margin-left 18pt and text-indent -18pt, a hanging indent.
        if (style.firstLineHeadIndent != style.headIndent)
            css += QStringLiteral("text-indent: %1pt; ").arg(style.firstLineHeadIndent - style.headIndent);
        page += css.isEmpty() ? QStringLiteral("<p>") : QStringLiteral("<p style=\"%1\">").arg(css.trimmed());
        if (contentsEnd > start)
            text.enumerateAttributes({start, contentsEnd - start},
                                     [&](const TextAttributes& attributes, platform::Range run, bool&) {
                                         page += runHTML(text, run, attributes);
                                     });
        else
            page += QStringLiteral("<br>");
        page += QStringLiteral("</p>\n");
        const qsizetype next = paragraph.location + paragraph.length;
        // Stops if the paragraph range does not move past start, so the loop cannot repeat
        // forever.
        if (next <= start)
            break;
        start = next;
    }
    page += QStringLiteral("</body>\n</html>\n");
    // UTF-8, matching the page's meta charset.
    return page.toUtf8();
}

QString pictureDataURL(const TextAttachment& attachment)
{
    QByteArray bytes = attachment.contents;
    // QBuffer needs a non-const array, hence the copy; the format is guessed from the bytes, e.g.
    // "png" gives "image/png", and unknown data is typed application/octet-stream.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    const QString type = format.isEmpty() ? QStringLiteral("application/octet-stream") : QStringLiteral("image/") + QString::fromLatin1(format);
    return QStringLiteral("data:%1;base64,%2").arg(type, QString::fromLatin1(attachment.contents.toBase64()));
}
