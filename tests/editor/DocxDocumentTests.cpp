// The Word (.docx) reader and its zip layer: a file with styles, numbering and links read
// whole, and archives that try to escape, explode or break the reader.

#include "editor/DocxReportFixture.h"
#include "editor/DocxTestArchive.h"
#include "editor/rtf/DOCXDocumentReader.h"
#include "editor/rtf/RTFDocumentReader.h"
#include "editor/rtf/RTFDocumentWriter.h"
#include "editor/rtf/ZipArchiveReader.h"

#include <gtest/gtest.h>

#include "editor/text/TextAttachment.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRandomGenerator>
#include <QUrl>

using platform::Range;
using docxtest::kNumbering;
using docxtest::notesPart;
using docxtest::kReportText;
using docxtest::pngPicture;
using docxtest::reportDocx;

namespace {

// Sizes are in half-points and spacing in twentieths of a point. So the defaults give 11 pt text
// with 8 pt after each paragraph. Heading1 is based on Normal and adds centring, 12 pt before, 0
// after, bold, 16 pt and a colour. Emphasis is a character style that only sets italic.
const char* kStyles = R"x(<?xml version="1.0" encoding="UTF-8"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/></w:rPr></w:rPrDefault>
<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:basedOn w:val="Normal"/><w:pPr><w:jc w:val="center"/><w:spacing w:before="240" w:after="0"/></w:pPr>
<w:rPr><w:b/><w:sz w:val="32"/><w:color w:val="2F5496"/></w:rPr></w:style>
<w:style w:type="character" w:styleId="Emphasis"><w:rPr><w:i/></w:rPr></w:style>
</w:styles>)x";

// rId1 and rId2 lead to the styles and numbering parts in fullDocx. rId3 is the external link that
// the body's w:hyperlink names. Its TargetMode is External, so the target is a URL and not a part
// name.
const char* kDocumentRelationships = R"x(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/page" TargetMode="External"/>
</Relationships>)x";

// Each paragraph tests one area. The second paragraph has direct and character-style runs, a tab,
// a hyperlink run with its own font, size and colour, and a deletion that must vanish next to an
// insertion that must stay. Next come five list paragraphs over two numIds and two levels. The
// last paragraph holds the paragraph properties (indents, tabs listed out of order, exact line
// height), a line break, a HYPERLINK field, a superscript run and a hidden run.
const char* kBody = R"x(
<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Report</w:t></w:r></w:p>
<w:p><w:r><w:t xml:space="preserve">Plain </w:t></w:r><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>bold italic</w:t></w:r>
<w:r><w:t xml:space="preserve"> and </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Emphasis"/><w:highlight w:val="yellow"/><w:u w:val="single"/></w:rPr><w:t>marked</w:t></w:r>
<w:r><w:tab/><w:t>see</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r>
<w:hyperlink r:id="rId3"><w:r><w:rPr><w:rFonts w:ascii="Courier New"/><w:sz w:val="18"/><w:color w:val="FF0000"/></w:rPr><w:t>this</w:t></w:r></w:hyperlink>
<w:del><w:r><w:delText>removed</w:delText></w:r></w:del><w:ins><w:r><w:t>.</w:t></w:r></w:ins></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Apples</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Pears</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>Fourth</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>Inner</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>Fifth</w:t></w:r></w:p>
<w:p><w:pPr><w:jc w:val="right"/><w:ind w:left="720" w:right="360" w:hanging="360"/><w:spacing w:line="360" w:lineRule="exact"/>
<w:tabs><w:tab w:val="center" w:pos="2880"/><w:tab w:val="left" w:pos="1440"/></w:tabs></w:pPr>
<w:r><w:t>Line</w:t><w:br/><w:t>break</w:t></w:r>
<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK "http://field.example/" </w:instrText></w:r>
<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>field</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>
<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:t>2</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>hidden</w:t></w:r></w:p>
)x";

// Packs the complete test package, so the reader can follow the styles and numbering relationships
// from the document part.
QByteArray fullDocx()
{
    return docxtest::archiveBytes({{QStringLiteral("[Content_Types].xml"), docxtest::contentTypes()},
                                   {QStringLiteral("_rels/.rels"), docxtest::packageRelationships()},
                                   {QStringLiteral("word/document.xml"), docxtest::documentPart(kBody)},
                                   {QStringLiteral("word/_rels/document.xml.rels"), kDocumentRelationships},
                                   {QStringLiteral("word/styles.xml"), kStyles},
                                   {QStringLiteral("word/numbering.xml"), kNumbering}});
}

// Test helper: the font that applies to the single character at index, taken from that character's
// attributes.
QFont fontAt(const AttributedString& text, qsizetype index)
{
    return TextAttributeValues::font(text.attributesAtIndex(index));
}

// Test helper: the paragraph style that applies at the character at index.
ParagraphStyle styleAt(const AttributedString& text, qsizetype index)
{
    return TextAttributeValues::paragraphStyle(text.attributesAtIndex(index));
}

} // namespace

// Reads the fully styled package. It checks the plain text first and then the attributes at chosen
// characters, where each value is traced from the XML units in kStyles and kBody.
TEST(DocxReader, ReadsTextFormattingStylesListsAndLinks)
{
    platform::Error error;
    const std::optional<AttributedString> text = DOCXDocumentReader::read(fullDocx(), &error);
    ASSERT_TRUE(text.has_value()) << error.localizedFailureReason().toStdString();
    const QString s = text->string();
    // The deleted "removed" and the hidden "hidden" are absent. The inserted "." stays. A list
    // paragraph gets tab, marker, tab. numId 2 starts at 4 through its override, so Fourth reads
    // "4.", and Fifth reads "5." after the nested "a)". w:br becomes U+2028. Of the field, only
    // its result "field" is kept. The last paragraph has no trailing newline.
    EXPECT_EQ(s, QStringLiteral("Report\nPlain bold italic and marked\tsee this.\n"
                                "\t\u2022\tApples\n\t\u2022\tPears\n\t4.\tFourth\n\ta)\tInner\n\t5.\tFifth\n"
                                "Line\u2028breakfield2"));

    // The heading takes its style, which is based on the default paragraph style.
    const QFont heading = fontAt(*text, 0);
    EXPECT_EQ(heading.family(), QStringLiteral("Calibri"));
    // Heading1 sets sz 32 half-points, so 32 / 2 = 16 pt. Calibri comes from the document
    // defaults, because the style names no font.
    EXPECT_DOUBLE_EQ(heading.pointSizeF(), 16);
    EXPECT_TRUE(heading.bold());
    // The style's color 2F5496 is read as hexadecimal red, green and blue bytes.
    EXPECT_EQ(text->attributesAtIndex(0).value(TextAttribute::ForegroundColor).value<QColor>(), QColor(0x2F, 0x54, 0x96));
    EXPECT_EQ(styleAt(*text, 0).alignment, TextAlignment::Center);
    // spacing before 240 twips / 20 = 12 pt.
    EXPECT_DOUBLE_EQ(styleAt(*text, 0).paragraphSpacingBefore, 12);
    // Heading1's after="0" replaces the default 160, so a zero from a style must win over the
    // inherited value.
    EXPECT_DOUBLE_EQ(styleAt(*text, 0).paragraphSpacing, 0);

    const qsizetype plain = s.indexOf(QStringLiteral("Plain"));
    // The plain paragraph has no pStyle, so the docDefaults size applies: 22 half-points gives 11
    // pt.
    EXPECT_DOUBLE_EQ(fontAt(*text, plain).pointSizeF(), 11);
    EXPECT_FALSE(fontAt(*text, plain).bold());
    EXPECT_DOUBLE_EQ(styleAt(*text, plain).paragraphSpacing, 8);
    // A lineRule of auto makes w:line a multiple in 240ths of a line: 259 / 240 ≈ 1.079. Spacing
    // after is 160 / 20 = 8 pt.
    EXPECT_NEAR(styleAt(*text, plain).lineHeightMultiple, 259.0 / 240.0, 1e-9);
    const qsizetype boldItalic = s.indexOf(QStringLiteral("bold italic"));
    EXPECT_TRUE(fontAt(*text, boldItalic).bold());
    EXPECT_TRUE(fontAt(*text, boldItalic).italic());
    const qsizetype marked = s.indexOf(QStringLiteral("marked"));
    EXPECT_TRUE(fontAt(*text, marked).italic()) << "the character style applies";
    // The highlight name yellow becomes full red and green. w:u single gives underline style 1.
    EXPECT_EQ(text->attributesAtIndex(marked).value(TextAttribute::BackgroundColor).value<QColor>(), QColor(255, 255, 0));
    EXPECT_EQ(text->attributesAtIndex(marked).value(TextAttribute::UnderlineStyle).toInt(), 1);
    const qsizetype link = s.indexOf(QStringLiteral("this"));
    EXPECT_EQ(text->attributesAtIndex(link).value(TextAttribute::Link).toUrl(), QUrl(QStringLiteral("https://example.org/page")));
    EXPECT_EQ(fontAt(*text, link).family(), QStringLiteral("Courier New"));
    // Direct run formatting wins over the defaults: sz 18 half-points is 9 pt.
    EXPECT_DOUBLE_EQ(fontAt(*text, link).pointSizeF(), 9);
    EXPECT_EQ(text->attributesAtIndex(link).value(TextAttribute::ForegroundColor).value<QColor>(), QColor(255, 0, 0));
    // The link covers only "this". The space before it and the inserted "." at link + 4 carry no
    // link attribute.
    EXPECT_FALSE(text->attributesAtIndex(link - 1).contains(TextAttribute::Link));
    EXPECT_FALSE(text->attributesAtIndex(link + 4).contains(TextAttribute::Link));

    // Apples and Pears share numId 1, so they must carry equal lists. The bullet level becomes the
    // "{disc}" marker, shown as U+2022 in the text.
    const QList<TextList> apples = styleAt(*text, s.indexOf(QStringLiteral("Apples"))).textLists;
    const QList<TextList> pears = styleAt(*text, s.indexOf(QStringLiteral("Pears"))).textLists;
    ASSERT_EQ(apples.size(), 1);
    EXPECT_EQ(apples.first().markerFormat, QStringLiteral("{disc}"));
    EXPECT_EQ(apples, pears);
    const QList<TextList> fourth = styleAt(*text, s.indexOf(QStringLiteral("Fourth"))).textLists;
    ASSERT_EQ(fourth.size(), 1);
    EXPECT_EQ(fourth.first().markerFormat, QStringLiteral("{decimal}."));
    // Level 0 of abstract list 1 starts at 1, but numId 2's startOverride sets 4.
    EXPECT_EQ(fourth.first().startingItemNumber, 4);
    const QList<TextList> inner = styleAt(*text, s.indexOf(QStringLiteral("Inner"))).textLists;
    // A level 1 item carries its parent list first and its own list last. So Inner's first list
    // equals Fourth's list, and the second is the lowerLetter level written "{lower-alpha})".
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(inner.first(), fourth.first());
    EXPECT_EQ(inner.last().markerFormat, QStringLiteral("{lower-alpha})"));

    const qsizetype line = s.indexOf(QStringLiteral("Line"));
    const ParagraphStyle last = styleAt(*text, line);
    EXPECT_EQ(last.alignment, TextAlignment::Right);
    // left 720 twips = 36 pt. A hanging indent of 360 twips (18 pt) pulls the first line back: 36
    // − 18 = 18. right 360 becomes a tail indent of −18, measured from the trailing edge.
    EXPECT_DOUBLE_EQ(last.headIndent, 36);
    EXPECT_DOUBLE_EQ(last.firstLineHeadIndent, 18);
    EXPECT_DOUBLE_EQ(last.tailIndent, -18);
    // The exact rule fixes the line at 360 / 20 = 18 pt, so both minimum and maximum are 18.
    EXPECT_DOUBLE_EQ(last.minimumLineHeight, 18);
    EXPECT_DOUBLE_EQ(last.maximumLineHeight, 18);
    ASSERT_EQ(last.tabStops.size(), 2);
    // The tabs are listed center 2880 then left 1440, but come out sorted by position: 1440 / 20 =
    // 72 pt first, then 2880 / 20 = 144 pt.
    EXPECT_EQ(last.tabStops.at(0), (TextTab{72, TextAlignment::Left}));
    EXPECT_EQ(last.tabStops.at(1), (TextTab{144, TextAlignment::Center}));
    const qsizetype field = s.indexOf(QStringLiteral("field"));
    // The HYPERLINK instruction between begin and separate links only the field's result text.
    EXPECT_EQ(text->attributesAtIndex(field).value(TextAttribute::Link).toUrl(), QUrl(QStringLiteral("http://field.example/")));
    // The last character is the superscript "2", because the hidden run after it is dropped.
    EXPECT_EQ(text->attributesAtIndex(s.size() - 1).value(TextAttribute::Superscript).toInt(), 1);
}

TEST(DocxReader, RefusesWhatIsNotAWordFile)
{
    struct Case { const char* name; QByteArray data; };
    // The nesting case turns 3200 'x' bytes into 400 copies of "<w:sdt>", which open elements
    // inside a single paragraph. The DOCTYPE case would grow by entity expansion if declarations
    // were honoured.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"plain text", QByteArray("just some text")},
        {"truncated archive", fullDocx().left(200)},
        {"archive without a document",
         docxtest::archiveBytes({{QStringLiteral("_rels/.rels"), docxtest::packageRelationships()}})},
        {"document that is not XML", docxtest::archiveBytes({{QStringLiteral("word/document.xml"), "<w:document><w:body"}})},
        {"document type declaration (entity expansion)",
         docxtest::archiveBytes({{QStringLiteral("word/document.xml"),
                                  "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                  "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                  "<w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>"}})},
        {"nesting past the bound",
         docxtest::minimalDocx("<w:p>" + QByteArray(400 * 8, 'x').replace("xxxxxxxx", "<w:sdt>") + "</w:p>")},
    };
    // Every rejected input gives nullopt with one domain and code 259, and a non-empty reason,
    // whatever the failure.
    for (const Case& c : cases) {
        platform::Error error;
        EXPECT_FALSE(DOCXDocumentReader::read(c.data, &error).has_value()) << c.name;
        EXPECT_EQ(error.domain, platform::CocoaErrorDomain) << c.name;
        EXPECT_EQ(error.code, 259) << c.name;
        EXPECT_FALSE(error.localizedFailureReason().isEmpty()) << c.name;
    }
}

TEST(DocxReader, PartNamesNeverLeaveTheArchive)
{
    struct Case { const char* base; const char* target; const char* expected; };
    // Targets resolve against the directory of base, with ".." climbing one level. A leading "/"
    // starts from the archive root, and an empty base means the root. For example,
    // "../customXml/item1.xml" from word/ gives customXml/item1.xml. The following are all
    // refused: a target that climbs above the root, URLs with a scheme, backslashes and the empty
    // target.
    const Case cases[] = {
        {"word/document.xml", "styles.xml", "word/styles.xml"},
        {"word/document.xml", "media/../media/a.png", "word/media/a.png"},
        {"word/document.xml", "../customXml/item1.xml", "customXml/item1.xml"},
        {"", "word/document.xml", "word/document.xml"},
        {"word/document.xml", "/word/styles.xml", "word/styles.xml"},
        {"word/document.xml", "../../etc/passwd", nullptr},
        {"word/document.xml", "/../secret", nullptr},
        {"word/document.xml", "file:///etc/passwd", nullptr},
        {"word/document.xml", "https://example.org/x.xml", nullptr},
        {"word/document.xml", "..\\..\\windows", nullptr},
        {"word/document.xml", "", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> resolved =
            ZipArchiveReader::resolvePartName(QString::fromLatin1(c.base), QString::fromLatin1(c.target));
        // A null expected value means the target must be refused, not resolved to some other part.
        if (c.expected)
            EXPECT_EQ(resolved, QString::fromLatin1(c.expected)) << c.target;
        else
            EXPECT_FALSE(resolved.has_value()) << c.target;
    }

    // A package whose main part points outside the archive: the reader does not follow it and
    // finds no document.
    const QByteArray escaping = docxtest::archiveBytes(
        {{QStringLiteral("_rels/.rels"),
          R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="../../../etc/passwd"/></Relationships>)x"},
         {QStringLiteral("etc/passwd"), docxtest::documentPart("<w:p><w:r><w:t>inside</w:t></w:r></w:p>")}});
    // From the package root, "../../../etc/passwd" climbs above the root, so it is refused. The
    // etc/passwd entry that does exist is not used instead, and with no main part the read fails
    // with 259.
    platform::Error error;
    EXPECT_FALSE(DOCXDocumentReader::read(escaping, &error).has_value());
    EXPECT_EQ(error.code, 259);
}

TEST(DocxReader, OversizedAndDenselyCompressedEntriesAreRefused)
{
    // Twenty megabytes of one repeated byte compress about a thousandfold: a zip bomb's shape.
    const QByteArray bomb(20 * 1024 * 1024, ' ');
    // The document is wrapped in a full document part, so the entry really is XML-shaped. Only its
    // compression ratio triggers the refusal.
    const QByteArray data = docxtest::archiveBytes(
        {{QStringLiteral("word/document.xml"), docxtest::documentPart("<w:p><w:r><w:t>" + bomb + "</w:t></w:r></w:p>")}});
    ASSERT_FALSE(data.isEmpty());
    // This guards the premise: if the archive builder did not compress, the density check would
    // not be what is tested.
    ASSERT_LT(data.size(), 200 * 1024);
    platform::Error error;
    EXPECT_FALSE(DOCXDocumentReader::read(data, &error).has_value());
    EXPECT_EQ(error.code, 259);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("densely"))) << error.localizedFailureReason().toStdString();

    // The size bounds, with varied content that does not compress well.
    QByteArray varied(300000, Qt::Uninitialized);
    // A fixed seed keeps the bytes the same on every run. Random letters carry under five bits per
    // byte, so they compress too little to count as dense.
    QRandomGenerator random(7);
    for (char& c : varied)
        c = char('a' + random.bounded(26));
    const QByteArray archive = docxtest::archiveBytes({{QStringLiteral("a.txt"), varied}, {QStringLiteral("b.txt"), varied}});
    // The reader is opened once, and its limits are set before reads. The total bound is kept
    // across reads on the same reader.
    ZipArchiveReader zip;
    ASSERT_TRUE(zip.open(archive));
    zip.setMaximumEntrySize(100000);
    // 300000 bytes exceed the 100000-byte entry bound, so the read fails with a "too large"
    // reason.
    EXPECT_FALSE(zip.read(QStringLiteral("a.txt"), &error).has_value());
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("too large")));
    zip.setMaximumEntrySize(ZipArchiveReader::defaultMaximumEntrySize);
    zip.setMaximumTotalSize(400000);
    // With the total bound at 400000, a.txt's 300000 bytes fit. Reading b.txt would bring the
    // total to 600000, so it is refused even though it is within the entry bound.
    EXPECT_EQ(zip.read(QStringLiteral("a.txt")), varied);
    EXPECT_FALSE(zip.read(QStringLiteral("b.txt"), &error).has_value()) << "the archive's total bound is used up";
    // A name that is not in the archive fails with its own "no entry" reason.
    EXPECT_FALSE(zip.read(QStringLiteral("missing.txt"), &error).has_value());
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("no entry")));
}

TEST(DocxReader, ReadsTablesPicturesNotesHeadersListsAndLinksInReadingOrder)
{
    platform::Error error;
    const std::optional<AttributedString> text = DOCXDocumentReader::read(reportDocx(), &error);
    ASSERT_TRUE(text.has_value()) << error.localizedFailureReason().toStdString();
    const QString s = text->string();
    // The whole report must read as kReportText, so the header, table, pictures, list, notes and
    // footer all come out in that order.
    EXPECT_EQ(s.toStdString(), kReportText.toStdString());

    EXPECT_TRUE(fontAt(*text, s.indexOf(QStringLiteral("bold"))).bold());
    EXPECT_TRUE(fontAt(*text, s.indexOf(QStringLiteral("italic"))).italic());
    EXPECT_TRUE(fontAt(*text, s.indexOf(QStringLiteral("time"))).italic()) << "notes keep their emphasis";
    EXPECT_EQ(text->attributesAtIndex(s.indexOf(QStringLiteral("our site"))).value(TextAttribute::Link).toUrl(),
              QUrl(QStringLiteral("https://example.org/site")));
    // Note marks are superscript numbers where the notes were.
    EXPECT_EQ(text->attributesAtIndex(s.indexOf(QStringLiteral("words1")) + 5).value(TextAttribute::Superscript).toInt(), 1);
    // Note marks are superscript, but the numbers in front of the notes' own text are not.
    EXPECT_FALSE(text->attributesAtIndex(s.indexOf(QStringLiteral("1. Counted"))).contains(TextAttribute::Superscript));

    // A table row is a paragraph whose tab stops are the column starts.
    const ParagraphStyle row = styleAt(*text, s.indexOf(QStringLiteral("Apples")));
    // Columns 2000, 1000 and 1500 twips wide. Tab stops sit at the starts of the second and third
    // columns: 2000 / 20 = 100 pt and (2000 + 1000) / 20 = 150 pt.
    ASSERT_EQ(row.tabStops.size(), 2);
    EXPECT_DOUBLE_EQ(row.tabStops.at(0).location, 100);
    EXPECT_DOUBLE_EQ(row.tabStops.at(1).location, 150);

    // The picture stored in the file is an attachment of its own size; the linked one is not
    // fetched and leaves its description, and the fallback copy is not read again.
    const qsizetype at = s.indexOf(QChar(0xFFFC));
    const QVariant attachment = text->attributesAtIndex(at).value(TextAttribute::Attachment);
    ASSERT_TRUE(attachment.canConvert<TextAttachment>());
    // The attachment keeps the part's bytes unchanged, together with a 7 by 5 pixel size.
    EXPECT_EQ(attachment.value<TextAttachment>().pixelSize, QSize(7, 5));
    EXPECT_EQ(attachment.value<TextAttachment>().contents, pngPicture());
    // Two attachment characters: the inline picture and the AlternateContent Choice. The Fallback
    // copy and the external rId11 picture add none.
    EXPECT_EQ(s.count(QChar(0xFFFC)), 2);

    // The numbered list is the text system's list.
    const QList<TextList> lists = styleAt(*text, s.indexOf(QStringLiteral("First step"))).textLists;
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first().markerFormat, QStringLiteral("{decimal}."));

    // Saved as RTF and read again, the words, their emphasis, the link, the pictures and the list stay.
    const std::optional<AttributedString> again = RTFDocumentReader::read(RTFDocumentWriter::write(*text), &error);
    ASSERT_TRUE(again.has_value()) << error.localizedFailureReason().toStdString();
    const QString t = again->string();
    EXPECT_EQ(t.toStdString(), s.toStdString());
    // Each attachment character in the re-read text must still be the same picture at the same
    // size.
    for (qsizetype i = t.indexOf(QChar(0xFFFC)); i >= 0; i = t.indexOf(QChar(0xFFFC), i + 1)) {
        const QVariant picture = again->attributesAtIndex(i).value(TextAttribute::Attachment);
        ASSERT_TRUE(picture.canConvert<TextAttachment>()) << "picture at " << i;
        EXPECT_EQ(picture.value<TextAttachment>().pixelSize, QSize(7, 5));
        EXPECT_EQ(picture.value<TextAttachment>().contents, pngPicture());
    }
    EXPECT_TRUE(fontAt(*again, t.indexOf(QStringLiteral("bold"))).bold());
    EXPECT_TRUE(fontAt(*again, t.indexOf(QStringLiteral("time"))).italic());
    EXPECT_EQ(again->attributesAtIndex(t.indexOf(QStringLiteral("our site"))).value(TextAttribute::Link).toUrl(),
              QUrl(QStringLiteral("https://example.org/site")));
    EXPECT_EQ(again->attributesAtIndex(t.indexOf(QStringLiteral("words1")) + 5).value(TextAttribute::Superscript).toInt(), 1);
    EXPECT_EQ(styleAt(*again, t.indexOf(QStringLiteral("First step"))).textLists.size(), 1);
    EXPECT_EQ(styleAt(*again, t.indexOf(QStringLiteral("Apples"))).tabStops.size(), 2);
}

TEST(DocxReader, HostileFilesEndInBoundedWorkWithTheTextReadOrAnError)
{
    // A picture part past the attachment bound is passed over unread; its description stands in.
    QByteArray huge(int(TextAttachment::maximumContentsSize) + 1024, Qt::Uninitialized);
    // Random words keep the oversized part from being refused as dense, so the attachment size
    // bound is what is tested.
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(huge.data()), huge.size() / 4);
    // The part begins with the PNG file signature, so it looks like a picture and is refused only
    // for its size.
    huge.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
    platform::Error error;
    std::optional<AttributedString> text = DOCXDocumentReader::read(reportDocx(huge), &error);
    ASSERT_TRUE(text.has_value()) << error.localizedFailureReason().toStdString();
    // Both references to rId9 are skipped, so no attachment character appears anywhere.
    EXPECT_FALSE(text->string().contains(QChar(0xFFFC)));
    // The inline picture's descr "A red box" stands in after "Figure ". The endnote check below
    // shows that the rest of the file was still read.
    EXPECT_TRUE(text->string().contains(QStringLiteral("Figure A red box")));
    EXPECT_TRUE(text->string().contains(QStringLiteral("Sources listed.")));

    // A table nested a thousand deep passes the nesting bound: a clear error, not a deep walk.
    QByteArray nested;
    // 1000 levels, each table holding a paragraph before the next table opens. Closing them all
    // keeps the XML well formed, so only the nesting bound can fail it.
    for (int i = 0; i < 1000; ++i)
        nested += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>level</w:t></w:r></w:p>";
    for (int i = 0; i < 1000; ++i)
        nested += "</w:tc></w:tr></w:tbl>";
    EXPECT_FALSE(DOCXDocumentReader::read(docxtest::minimalDocx(nested + "<w:p/>"), &error).has_value());
    EXPECT_EQ(error.code, 259);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("nest"))) << error.localizedFailureReason().toStdString();

    // A hundred thousand footnotes, and one note marked a hundred thousand times: every note
    // once, numbered in order; a note marked again keeps its number and is not repeated.
    constexpr int count = 100000;
    struct Case { const char* name; bool distinct; };
    // The first case defines 100000 distinct notes. The second marks note 1 100000 times and
    // defines it once.
    for (const Case& c : {Case{"many notes", true}, Case{"one note marked many times", false}}) {
        QByteArray body = "<w:p>";
        QByteArray notes;
        for (int i = 1; i <= count; ++i) {
            const QByteArray id = QByteArray::number(c.distinct ? i : 1);
            body += "<w:r><w:t>w</w:t></w:r><w:r><w:footnoteReference w:id=\"" + id + "\"/></w:r>";
            // In the repeated case, only the first pass writes a w:footnote, so the notes part
            // holds a single note.
            if (c.distinct || i == 1)
                notes += "<w:footnote w:id=\"" + id + "\"><w:p><w:r><w:t>Note " + id + "</w:t></w:r></w:p></w:footnote>";
        }
        body += "</w:p>";
        // The package has no content types part. The read still has to succeed from the
        // relationships alone.
        const QByteArray data = docxtest::archiveBytes(
            {{QStringLiteral("_rels/.rels"), docxtest::packageRelationships()},
             {QStringLiteral("word/document.xml"), docxtest::documentPart(body)},
             {QStringLiteral("word/_rels/document.xml.rels"),
              R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="n" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/></Relationships>)x"},
             {QStringLiteral("word/footnotes.xml"), notesPart("footnote", notes)}});
        text = DOCXDocumentReader::read(data, &error);
        ASSERT_TRUE(text.has_value()) << c.name << error.localizedFailureReason().toStdString();
        const QString s = text->string();
        if (c.distinct) {
            EXPECT_TRUE(s.startsWith(QStringLiteral("w1w2w3"))) << c.name;
            // Notes are numbered by first mark, so the last note is "100000. Note 100000", with
            // each note in its own paragraph after the marks.
            EXPECT_TRUE(s.endsWith(QStringLiteral("\n99999. Note 99999\n100000. Note 100000"))) << c.name;
        } else {
            EXPECT_TRUE(s.startsWith(QStringLiteral("w1w1w1"))) << c.name;
            // Every mark reads "1". The notes section starts after the rule of em dashes and lists
            // "1. Note 1" exactly once.
            EXPECT_TRUE(s.endsWith(QStringLiteral("\u2014\n1. Note 1"))) << c.name;
            EXPECT_EQ(s.count(QStringLiteral("Note 1")), 1) << c.name;
        }
    }
}
