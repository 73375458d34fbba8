/*
 * Prepares the engine's HTML page for LibreOffice in two passes. The notes are rewritten first, as
 * LibreOffice's numbered sdfootnote anchors and sections. Then each relative or local picture is
 * replaced by a data URL of the file, read against the document folder. Because the notes go
 * first, pictures inside note bodies are embedded too.
 */
#include "export/LibreOfficePage.h"

#include "export/AttributedHTMLWriter.h"
#include "export/EngineHTMLNotes.h"
#include "export/PictureTags.h"
#include "editor/text/TextAttachment.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QString embeddedPictures(const QString& html, const QUrl& folder)
{
    return replacePictureTags(html, [&folder](const PictureTag& tag) {
        // Pictures elsewhere stay as they are; data URLs are inside already.
        const QUrl url(tag.source);
        // A tag with no source attribute, or one whose URL has a scheme other than file (http,
        // data), keeps its element unchanged.
        if (tag.source.isNull() || (!url.isRelative() && !url.isLocalFile()))
            return tag.element;
        if (const std::optional<TextAttachment> read = TextAttachment::fromPictureFile(tag.source, folder))
            return tag.withSource(pictureDataURL(*read));
        // A local picture that cannot be read leaves only its alternative text, so the page never
        // names an unreachable file.
        return tag.alternativeText();
    });
}

// Marks become "sdfootnote<n>anc" anchors and notes "sdfootnote<n>" sections, numbered in
// the order of the notes.
QString footnotes(QString html)
{
    const std::vector<EngineHTMLNotes::Note> notes = EngineHTMLNotes::takeNotes(html);
    if (notes.empty())
        return html;
    // Numbers follow the order of the notes, starting at 1; for notes a then b, a mark for b
    // becomes superscript 2.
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
        // QHash::value gives 0 for an id that is not among the notes; such a mark is not advanced
        // past, so it is copied through unchanged with the following text.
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
        // A body such as <p class="x">text</p> gets the symbol right after its opening tag; one
        // not starting with a paragraph is wrapped in a new one.
        if (paragraph.hasMatch())
            body.insert(paragraph.capturedEnd(), symbol);
        else
            body = QStringLiteral("<p>%1%2</p>").arg(symbol, body);
        sections += QStringLiteral("<div id=\"sdfootnote%1\">%2</div>\n").arg(number).arg(body);
    }
    // The sections go before the last closing body tag, in any letter case, or at the end when
    // there is none.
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
