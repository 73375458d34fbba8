// Word files met as a user meets them: opened in the real document window, edited, saved as RTF
// and opened again with every word, its emphasis, the links, the notes and the pictures; and
// Word 97 and Word 2003 XML files opened through the real LibreOffice.

#include "JourneySupport.h"

#include "editor/DocxReportFixture.h"
#include "editor/rtf/LibreOfficeConversion.h"
#include "editor/text/TextAttachment.h"

#include <QBuffer>
#include <QImage>

#include <future>

using namespace journey;
using platform::Range;

namespace {

QFont fontAt(QuilloDocument* document, qsizetype index)
{
    return TextAttributeValues::font(document->textStorage()->attributesAtIndex(index));
}

struct WordJourney : JourneyFixture {
    // Pixels of the pictures' pure red in what the editor shows.
    static int redPixelsShown(QuilloDocument* document)
    {
        const QImage shown = view(document)->viewport()->grab().toImage();
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == qRgb(255, 0, 0))
                    ++red;
        return red;
    }
};

// As Word 2003 saves it: styles and document properties before the body, tables with their grid.
const QByteArray kWord2003XML = R"x(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<?mso-application progid="Word.Document"?>
<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml" xmlns:wx="http://schemas.microsoft.com/office/word/2003/auxHint" xml:space="preserve">
<w:styles><w:style w:type="paragraph" w:default="on" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles><w:docPr/>
<w:body><wx:sect>
<w:p><w:r><w:t>Old </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t> and </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>italic</w:t></w:r><w:r><w:t> words</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnote><w:p><w:r><w:t>A noted source.</w:t></w:r></w:p></w:footnote></w:r><w:r><w:t>.</w:t></w:r></w:p>
<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>Apples</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>Pears</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
<w:p><w:hlink w:dest="https://example.org/"><w:r><w:t>our site</w:t></w:r></w:hlink></w:p>
</wx:sect></w:body></w:wordDocument>)x";

// An older picture as Word writes it: a shape whose style gives its size.
QByteArray vmlPicture(const char* relationship, const char* style)
{
    return QByteArray(R"x(<w:r><w:pict><v:shapetype id="_x0000_t75" coordsize="21600,21600"/><v:shape type="#_x0000_t75" style=")x")
           + style + R"x("><v:imagedata r:id=")x" + relationship + R"x("/></v:shape></w:pict></w:r>)x";
}

// The same picture inside groups of shapes: the groups' styles give their sizes on the page,
// the shapes' styles give sizes in the innermost group's coordinates ("coordsize").
QByteArray groupedVmlPicture(const char* relationship, QList<QPair<const char*, const char*>> groups, const char* style)
{
    QByteArray open;
    QByteArray close;
    for (const auto& [groupStyle, coordinates] : groups) {
        open += QByteArray("<v:group style=\"") + groupStyle + "\"" + (coordinates ? QByteArray(" coordsize=\"") + coordinates + "\"" : QByteArray()) + ">";
        close.prepend("</v:group>");
    }
    return QByteArray(R"x(<w:r><w:pict>)x") + open + R"x(<v:shape style=")x" + style + R"x("><v:imagedata r:id=")x" + relationship
           + R"x("/></v:shape>)x" + close + R"x(</w:pict></w:r>)x";
}

enum class PictureKind { Drawing, VML, GroupedVML };

// A 20 by 10 red picture shown three times: at twice its size, at half its size, and with a
// size no picture can have (0 by 0) or none at all, which leaves it at its pixels' size. As a
// drawing it gives the size in English metric units; as an older (VML) picture in the style of
// its shape, here with the height of the small one left to the picture's proportions; grouped,
// through one group, a group with other scales across and down, and a group in a group of the
// same size (30 by 15 points) as the picture's own.
QByteArray sizedPicturesDocx(PictureKind kind)
{
    const QByteArray png = docxtest::pngPicture(20, 10);
    QByteArray large, small, unsized;
    switch (kind) {
    case PictureKind::Drawing:
        large = docxtest::drawing("rId1", "large", 381000, 190500);
        small = docxtest::drawing("rId1", "small", 95250, 47625);
        unsized = docxtest::drawing("rId1", "unsized", 0, 0);
        break;
    case PictureKind::VML:
        large = vmlPicture("rId1", "width:30pt;height:15pt");
        small = vmlPicture("rId1", "position:absolute;margin-left:0;width:7.5pt");
        unsized = vmlPicture("rId1", "visibility:visible");
        break;
    case PictureKind::GroupedVML:
        large = groupedVmlPicture("rId1", {{"width:30pt;height:15pt", "2000,1000"}}, "position:absolute;left:0;top:0;width:2000;height:1000");
        small = groupedVmlPicture("rId1", {{"position:absolute;width:15pt;height:7.5pt", "21600,21600"}},
                                  "position:absolute;left:0;top:0;width:10800;height:10800");
        unsized = groupedVmlPicture("rId1", {{"width:15pt;height:7.5pt", "100,100"}, {"position:absolute;width:200;height:200", nullptr}},
                                    "width:1000;height:1000");
        break;
    }
    QByteArray document = docxtest::documentPart(
        "<w:p><w:r><w:t xml:space=\"preserve\">Large </w:t></w:r>" + large
        + "</w:p><w:p><w:r><w:t xml:space=\"preserve\">Small </w:t></w:r>" + small
        + "</w:p><w:p><w:r><w:t xml:space=\"preserve\">Unsized </w:t></w:r>" + unsized + "</w:p>");
    document.replace("<w:document ", "<w:document" + docxtest::kDrawingNamespaces + " ");
    return docxtest::archiveBytes(
        {{QStringLiteral("[Content_Types].xml"), docxtest::contentTypes()},
         {QStringLiteral("_rels/.rels"), docxtest::packageRelationships()},
         {QStringLiteral("word/document.xml"), document},
         {QStringLiteral("word/_rels/document.xml.rels"),
          R"x(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)x"
          R"x(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/red.png"/></Relationships>)x"},
         {QStringLiteral("word/media/red.png"), png}});
}

} // namespace

TEST_F(WordJourney, AWordFileEditedAndSavedAsRTFKeepsEveryWordItsEmphasisLinksNotesAndPictures)
{
    writeFile(QStringLiteral("report.docx"), docxtest::reportDocx());
    QuilloDocument* document = open(QStringLiteral("report.docx"));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(text(document), docxtest::kReportText);
    EXPECT_TRUE(document->fileURL().isEmpty()) << "the Word file is never written over";
    // Both stored pictures (7 by 5, red) are drawn.
    EXPECT_EQ(redPixelsShown(document), 2 * 7 * 5);

    // Typing after the picture and at the end.
    const qsizetype picture = text(document).indexOf(QChar(attachmentCharacter));
    view(document)->setSelectedRange(Range(picture + 2, 0));
    type(document, QStringLiteral("(below) "));
    view(document)->setSelectedRange(Range(document->textStorage()->length(), 0));
    type(document, QStringLiteral("\nSigned"));
    QString expected = docxtest::kReportText;
    expected.insert(picture + 2, QStringLiteral("(below) "));
    expected += QStringLiteral("\nSigned");
    ASSERT_EQ(text(document), expected);
    EXPECT_EQ(redPixelsShown(document), 2 * 7 * 5) << "the pictures stay through editing";

    DialogAnswerer answers;
    answers.thenChooseFile(path(QStringLiteral("report.rtf")));
    key(document, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(answers.allAnswered());
    EXPECT_EQ(answers.unexpected, 0);
    ASSERT_TRUE(readFile(QStringLiteral("report.rtf")).startsWith("{\\rtf1"));
    document->close();

    QuilloDocument* again = open(QStringLiteral("report.rtf"));
    ASSERT_NE(again, nullptr);
    const QString s = text(again);
    EXPECT_EQ(s, expected);
    EXPECT_TRUE(fontAt(again, s.indexOf(QStringLiteral("bold"))).bold());
    EXPECT_TRUE(fontAt(again, s.indexOf(QStringLiteral("italic"))).italic());
    EXPECT_TRUE(fontAt(again, s.indexOf(QStringLiteral("time"))).italic()) << "a note keeps its emphasis";
    EXPECT_FALSE(fontAt(again, s.indexOf(QStringLiteral("Signed"))).italic());
    const TextStorage& storage = *again->textStorage();
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Link, s.indexOf(QStringLiteral("our site"))).toUrl(),
              QUrl(QStringLiteral("https://example.org/site")));
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Superscript, s.indexOf(QStringLiteral("words1")) + 5).toInt(), 1);
    EXPECT_EQ(TextAttributeValues::paragraphStyle(storage.attributesAtIndex(s.indexOf(QStringLiteral("Apples")))).tabStops.size(), 2)
        << "the table's columns stay";
    for (qsizetype i = s.indexOf(QChar(attachmentCharacter)); i >= 0; i = s.indexOf(QChar(attachmentCharacter), i + 1)) {
        const QVariant attachment = storage.attributeAtIndex(TextAttribute::Attachment, i);
        ASSERT_TRUE(attachment.canConvert<TextAttachment>()) << "picture at " << i;
        EXPECT_EQ(attachment.value<TextAttachment>().pixelSize, QSize(7, 5));
        EXPECT_EQ(QImage::fromData(attachment.value<TextAttachment>().contents), QImage::fromData(docxtest::pngPicture()));
    }
    EXPECT_EQ(redPixelsShown(again), 2 * 7 * 5);
}

// A picture shows at the size the Word file gives it, larger or smaller than its pixels, and
// keeps that size when the document is saved as RTF and opened again, as a drawing or as an
// older (VML) picture.
TEST_F(WordJourney, PicturesShowAtTheSizeTheWordFileGivesThemAndKeepItInRTF)
{
    const struct {
        PictureKind kind;
        const char* name;
        QList<QSizeF> shown;
    } kinds[] = {
        {PictureKind::Drawing, "sizes", {QSizeF(40, 20), QSizeF(10, 5), QSizeF(20, 10)}},
        {PictureKind::VML, "vml-sizes", {QSizeF(40, 20), QSizeF(10, 5), QSizeF(20, 10)}},
        {PictureKind::GroupedVML, "vml-group-sizes", {QSizeF(40, 20), QSizeF(10, 5), QSizeF(40, 20)}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const QString name = QString::fromLatin1(k.name);
        writeFile(name + QStringLiteral(".docx"), sizedPicturesDocx(k.kind));
        QuilloDocument* document = open(name + QStringLiteral(".docx"));
        ASSERT_NE(document, nullptr);
        const QList<QSizeF>& shown = k.shown;
        auto expectSizes = [&](QuilloDocument* d) {
            const QString s = text(d);
            QList<QSizeF> sizes;
            for (qsizetype i = s.indexOf(QChar(attachmentCharacter)); i >= 0; i = s.indexOf(QChar(attachmentCharacter), i + 1)) {
                const TextAttachment attachment =
                    d->textStorage()->attributeAtIndex(TextAttribute::Attachment, i).value<TextAttachment>();
                EXPECT_EQ(attachment.pixelSize, QSize(20, 10));
                sizes << attachment.shownSize();
            }
            EXPECT_EQ(sizes, shown);
            int area = 0;
            for (const QSizeF& size : shown)
                area += int(size.width() * size.height());
            EXPECT_EQ(redPixelsShown(d), area);
        };
        expectSizes(document);

        DialogAnswerer answers;
        answers.thenChooseFile(path(name + QStringLiteral(".rtf")));
        key(document, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(answers.allAnswered());
        document->close();
        QuilloDocument* again = open(name + QStringLiteral(".rtf"));
        ASSERT_NE(again, nullptr);
        expectSizes(again);
        again->close();
    }
}

// The Word file is never written over, yet the document keeps its name: saving and printing
// to PDF propose the Word file's name beside it, not the page header's label that opens the text.
TEST_F(WordJourney, AnOpenedWordFileProposesItsOwnNameForSavingAndPrinting)
{
    writeFile(QStringLiteral("Quarterly Report.v2.docx"), docxtest::reportDocx());
    QuilloDocument* document = open(QStringLiteral("Quarterly Report.v2.docx"));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(text(document).startsWith(QStringLiteral("Header: ")));
    const struct {
        const char* entry;
        std::function<void()> ask;
        const char* proposed;
    } cases[] = {
        {"Save", [&] { key(document, Qt::Key_S, Qt::ControlModifier); }, "Quarterly Report.v2.rtf"},
        {"Print to PDF", [&] { choose(document, {QStringLiteral("File"), QStringLiteral("Print to PDF\u2026")}); },
         "Quarterly Report.v2.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        QString proposed;
        DialogAnswerer answers;
        answers.then([&](QWidget* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                proposed = files->selectedFiles().value(0);
                files->reject();
            }
        });
        c.ask();
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 30000));
        EXPECT_EQ(QFileInfo(proposed).absoluteFilePath(), QFileInfo(path(QString::fromUtf8(c.proposed))).absoluteFilePath());
    }
    EXPECT_TRUE(document->fileURL().isEmpty());
}

TEST_F(WordJourney, Word97AndWord2003XMLFilesOpenThroughLibreOffice)
{
    if (LibreOfficeConversion::program().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs it)";
    // The Word 97 file is made from the same words by LibreOffice, while the XML file opens.
    platform::Error word97Error;
    auto word97 = std::async(std::launch::async, [&word97Error] {
        return LibreOfficeConversion::convert(kWord2003XML, QStringLiteral("xml"), QStringLiteral("MS Word 2003 XML"),
                                              QStringLiteral("doc:MS Word 97"), &word97Error);
    });
    auto opensWithEveryWord = [this](const QString& name) {
        SCOPED_TRACE(name.toStdString());
        QuilloDocument* document = open(name);
        ASSERT_NE(document, nullptr);
        const QString s = text(document);
        EXPECT_EQ(s, QStringLiteral("Old bold and italic words1.\nApples\tPears\nour site\n") + QString(10, QChar(0x2014))
                         + QStringLiteral("\n1. A noted source."));
        EXPECT_TRUE(fontAt(document, s.indexOf(QStringLiteral("bold"))).bold());
        EXPECT_TRUE(fontAt(document, s.indexOf(QStringLiteral("italic"))).italic());
        EXPECT_EQ(document->textStorage()->attributeAtIndex(TextAttribute::Link, s.indexOf(QStringLiteral("our site"))).toUrl(),
                  QUrl(QStringLiteral("https://example.org/")));
        EXPECT_TRUE(document->fileURL().isEmpty());
        EXPECT_EQ(document->documentFormat(), DocumentFormatRichText);
        document->close();
    };
    writeFile(QStringLiteral("report.xml"), kWord2003XML);
    opensWithEveryWord(QStringLiteral("report.xml"));
    const std::optional<QByteArray> doc = word97.get();
    ASSERT_TRUE(doc.has_value()) << qPrintable(word97Error.localizedDescription());
    writeFile(QStringLiteral("report.doc"), *doc);
    opensWithEveryWord(QStringLiteral("report.doc"));
}
