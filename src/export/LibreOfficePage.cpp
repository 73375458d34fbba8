#include "export/LibreOfficePage.h"

#include "export/AttributedHTMLWriter.h"
#include "export/EngineHTMLNotes.h"
#include "editor/text/TextAttachment.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QString embeddedPictures(const QString& html, const QUrl& folder)
{
    static const QRegularExpression picture(QStringLiteral("<img\\s[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression source(QStringLiteral("\\ssrc=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alternative(QStringLiteral("\\salt=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = picture.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch tag = it.next();
        const QString element = tag.captured();
        const QRegularExpressionMatch src = source.match(element);
        if (!src.hasMatch())
            continue;
        const QUrl url(src.captured(1));
        // Pictures elsewhere stay as they are; data URLs are inside already.
        if (!url.isRelative() && !url.isLocalFile())
            continue;
        out += html.mid(copied, tag.capturedStart() - copied);
        copied = tag.capturedEnd();
        if (const std::optional<TextAttachment> read = TextAttachment::fromPictureFile(src.captured(1), folder)) {
            QString embedded = element;
            embedded.replace(src.capturedStart(1), src.capturedLength(1), pictureDataURL(*read));
            out += embedded;
        } else {
            out += alternative.match(element).captured(1);
        }
    }
    return out + html.mid(copied);
}

// Marks become "sdfootnote<n>anc" anchors and notes "sdfootnote<n>" sections, numbered in
// the order of the notes.
QString footnotes(QString html)
{
    const std::vector<EngineHTMLNotes::Note> notes = EngineHTMLNotes::takeNotes(html);
    if (notes.empty())
        return html;
    QHash<QString, int> numbers;
    for (const EngineHTMLNotes::Note& note : notes)
        numbers.insert(note.id, int(numbers.size()) + 1);
    static const QRegularExpression mark(QStringLiteral("<a href=\"#fn:([^\"]+)\"[^>]*class=\"footnote\"[^>]*>.*?</a>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = mark.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch found = it.next();
        const int number = numbers.value(found.captured(1));
        if (number == 0)
            continue;
        out += html.mid(copied, found.capturedStart() - copied);
        copied = found.capturedEnd();
        out += QStringLiteral("<a class=\"sdfootnoteanc\" name=\"sdfootnote%1anc\" href=\"#sdfootnote%1sym\"><sup>%1</sup></a>")
                   .arg(number);
    }
    out += html.mid(copied);

    QString sections;
    for (const EngineHTMLNotes::Note& note : notes) {
        const int number = numbers.value(note.id);
        const QString symbol = QStringLiteral("<a class=\"sdfootnotesym\" name=\"sdfootnote%1sym\" href=\"#sdfootnote%1anc\">%1</a>")
                                   .arg(number);
        QString body = note.body;
        // The number heads the note's first paragraph.
        static const QRegularExpression firstParagraph(QStringLiteral("^<p(\\s[^>]*)?>"));
        const QRegularExpressionMatch paragraph = firstParagraph.match(body);
        if (paragraph.hasMatch())
            body.insert(paragraph.capturedEnd(), symbol);
        else
            body = QStringLiteral("<p>%1%2</p>").arg(symbol, body);
        sections += QStringLiteral("<div id=\"sdfootnote%1\">%2</div>\n").arg(number).arg(body);
    }
    const qsizetype bodyEnd = out.lastIndexOf(QStringLiteral("</body>"), -1, Qt::CaseInsensitive);
    if (bodyEnd >= 0)
        out.insert(bodyEnd, sections);
    else
        out += sections;
    return out;
}

} // namespace

namespace LibreOfficePage {

QString prepared(const QString& html, const QUrl& documentFolder)
{
    return embeddedPictures(footnotes(html), documentFolder);
}

} // namespace LibreOfficePage
