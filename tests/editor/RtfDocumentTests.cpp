// The RTF reader and writer: round trips of every attribute the editor keeps, files as other
// writers produce them, and hostile input.

#include "editor/rtf/CodePageText.h"
#include "editor/rtf/RTFDocumentReader.h"
#include "editor/rtf/RTFDocumentWriter.h"
#include "editor/rtf/RTFListMarkers.h"
#include "editor/text/TextAttachment.h"
#include "editor/text/TextFootnote.h"
#include "editor/layout/QuilloLayoutManager.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRandomGenerator>
#include <QUrl>

using platform::Range;

namespace {

// Builds an attribute map with only a Font entry. The size goes through setPointSizeF, so
// fractional sizes such as 10.5 reach the writer intact. Bold and italic default to off, so a
// two-argument call gives a plain face.
TextAttributes fontAttributes(const QString& family, double size, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    return {{TextAttribute::Font, TextAttributeValues::fontValue(font)}};
}

// Writes the text, then reads the bytes back. The same info pointer is both the source of the page
// settings written and the destination the reader fills, so a caller's info ends up holding what
// was read. On failure the expectation prints the reason and the whole RTF. An empty string is
// then returned, so the caller's string comparison fails instead of dereferencing an empty
// optional.
AttributedString roundTrip(const AttributedString& text, RTFDocumentInfo* info = nullptr)
{
    const QByteArray rtf = RTFDocumentWriter::write(text, info ? *info : RTFDocumentInfo{});
    platform::Error error;
    std::optional<AttributedString> back = RTFDocumentReader::read(rtf, &error, info);
    EXPECT_TRUE(back.has_value()) << error.localizedFailureReason().toStdString() << "\n" << rtf.toStdString();
    return back.value_or(AttributedString());
}

// Reads the font from the attributes of the single character at the index, which must lie inside
// the text.
QFont fontAt(const AttributedString& text, qsizetype index)
{
    return TextAttributeValues::font(text.attributesAtIndex(index));
}

// The paragraph-style counterpart of fontAt, used where whole styles are compared after a read.
ParagraphStyle styleAt(const AttributedString& text, qsizetype index)
{
    return TextAttributeValues::paragraphStyle(text.attributesAtIndex(index));
}

} // namespace

// The runs start at 0, 6, 11 and 18, because "Plain " is 6 characters, "bold " 5 and "italic " 7.
// Each case below probes the first character of one run.
TEST(RtfRoundTrip, FontsTraitsAndSizes)
{
    AttributedString text;
    text.append(AttributedString(QStringLiteral("Plain "), fontAttributes(QStringLiteral("Courier"), 13)));
    text.append(AttributedString(QStringLiteral("bold "), fontAttributes(QStringLiteral("Times"), 18, true)));
    text.append(AttributedString(QStringLiteral("italic "), fontAttributes(QStringLiteral("Times"), 10.5, false, true)));
    text.append(AttributedString(QStringLiteral("both"), fontAttributes(QStringLiteral("Helvetica"), 24, true, true)));

    const AttributedString back = roundTrip(text);
    ASSERT_EQ(back.string(), text.string());
    struct Case { qsizetype index; const char* family; double size; bool bold; bool italic; };
    const Case cases[] = {{0, "Courier", 13, false, false},
                          {6, "Times", 18, true, false},
                          {11, "Times", 10.5, false, true},
                          {18, "Helvetica", 24, true, true}};
    for (const Case& c : cases) {
        const QFont font = fontAt(back, c.index);
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family)) << c.index;
        // An exact comparison. RTF counts sizes in half points, so 10.5 must travel as 21 half
        // points and come back without being rounded to a whole size.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.size) << c.index;
        EXPECT_EQ(font.bold(), c.bold) << c.index;
        EXPECT_EQ(font.italic(), c.italic) << c.index;
    }
}

// The runs begin at 0 ("red "), 4 ("marked "), 11 ("struck ") and 18 ("link"). Each expectation
// below samples one of those indexes.
TEST(RtfRoundTrip, ColoursUnderlineStrikeScriptAndLinks)
{
    TextAttributes red = fontAttributes(QStringLiteral("Helvetica"), 12);
    red.insert(TextAttribute::ForegroundColor, QColor(200, 10, 20));
    TextAttributes highlighted = fontAttributes(QStringLiteral("Helvetica"), 12);
    highlighted.insert(TextAttribute::BackgroundColor, QColor(255, 255, 0));
    highlighted.insert(TextAttribute::UnderlineStyle, 1);
    TextAttributes struck = fontAttributes(QStringLiteral("Helvetica"), 12);
    struck.insert(TextAttribute::StrikethroughStyle, 1);
    struck.insert(TextAttribute::Superscript, 1);
    TextAttributes linked = fontAttributes(QStringLiteral("Helvetica"), 12);
    linked.insert(TextAttribute::Link, QUrl(QStringLiteral("https://example.org/a?b=\"c\"")));

    AttributedString text;
    text.append(AttributedString(QStringLiteral("red "), red));
    text.append(AttributedString(QStringLiteral("marked "), highlighted));
    text.append(AttributedString(QStringLiteral("struck "), struck));
    text.append(AttributedString(QStringLiteral("link"), linked));

    const AttributedString back = roundTrip(text);
    ASSERT_EQ(back.string(), text.string());
    EXPECT_EQ(back.attributesAtIndex(0).value(TextAttribute::ForegroundColor).value<QColor>(), QColor(200, 10, 20));
    // A colour set on one run must not spread to its neighbours, so the red run has no background
    // entry at all.
    EXPECT_FALSE(back.attributesAtIndex(0).contains(TextAttribute::BackgroundColor));
    EXPECT_EQ(back.attributesAtIndex(4).value(TextAttribute::BackgroundColor).value<QColor>(), QColor(255, 255, 0));
    EXPECT_EQ(back.attributesAtIndex(4).value(TextAttribute::UnderlineStyle).toInt(), 1);
    EXPECT_EQ(back.attributesAtIndex(11).value(TextAttribute::StrikethroughStyle).toInt(), 1);
    EXPECT_EQ(back.attributesAtIndex(11).value(TextAttribute::Superscript).toInt(), 1);
    EXPECT_FALSE(back.attributesAtIndex(0).contains(TextAttribute::Link));
    // The quote inside the address is written escaped, so the field's instruction stays whole.
    EXPECT_EQ(back.attributesAtIndex(18).value(TextAttribute::Link).toUrl(),
              QUrl(QStringLiteral("https://example.org/a?b=%22c%22")));
    // Asks for the link's effective range across the whole string. It must be exactly the four
    // characters of "link", neither starting on the space before it nor running past the end.
    Range linkRange;
    back.attributeAtIndex(TextAttribute::Link, 18, &linkRange, Range(0, back.length()));
    EXPECT_EQ(linkRange, Range(18, 4));
}

TEST(RtfRoundTrip, ParagraphStyles)
{
    ParagraphStyle centered = ParagraphStyle::defaultParagraphStyle();
    centered.alignment = TextAlignment::Center;
    centered.paragraphSpacingBefore = 6;
    centered.paragraphSpacing = 12;
    centered.lineHeightMultiple = 1.5;
    ParagraphStyle indented = ParagraphStyle::defaultParagraphStyle();
    indented.alignment = TextAlignment::Justified;
    indented.headIndent = 36;
    indented.firstLineHeadIndent = 54;
    // A negative tail indent is kept as given. The style is compared whole below, so this value,
    // the three tab stops with their alignments and the equal minimum and maximum line heights
    // must all survive.
    indented.tailIndent = -18;
    indented.tabStops = {TextTab{72, TextAlignment::Left}, TextTab{144, TextAlignment::Right},
                         TextTab{216, TextAlignment::Center}};
    indented.minimumLineHeight = 20;
    indented.maximumLineHeight = 20;
    ParagraphStyle natural = ParagraphStyle::defaultParagraphStyle();
    natural.alignment = TextAlignment::Right;
    natural.defaultTabInterval = 36;

    TextAttributes a = fontAttributes(QStringLiteral("Helvetica"), 12);
    AttributedString text;
    TextAttributes withCentered = a;
    withCentered.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(centered));
    TextAttributes withIndented = a;
    withIndented.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(indented));
    TextAttributes withNatural = a;
    withNatural.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(natural));
    // "Title\n" covers 0 to 5, so index 7 below falls in the second paragraph and the last index
    // falls in "End". Each paragraph carries one of the three styles.
    text.append(AttributedString(QStringLiteral("Title\n"), withCentered));
    text.append(AttributedString(QStringLiteral("Body\ttext\twith tabs\n"), withIndented));
    text.append(AttributedString(QStringLiteral("End"), withNatural));

    const AttributedString back = roundTrip(text);
    ASSERT_EQ(back.string(), text.string());
    // This is whole-style equality, so any field the writer drops or the reader defaults makes it
    // fail, not just the alignment.
    EXPECT_EQ(styleAt(back, 0), centered);
    EXPECT_EQ(styleAt(back, 7), indented);
    EXPECT_EQ(styleAt(back, back.length() - 1), natural);
}

TEST(RtfRoundTrip, TextListsKeepMarkersNumbersAndIdentity)
{
    const TextList bullets = TextList::create(QStringLiteral("{disc}"));
    TextList numbers = TextList::create(QStringLiteral("{decimal}."));
    numbers.startingItemNumber = 3;
    const TextList nested = TextList::create(QStringLiteral("{lower-alpha})"));

    // Gives each item a head indent of 36 per list it belongs to: 36 for a top-level item and 72
    // for the nested item, which holds two lists.
    auto item = [](const QList<TextList>& lists) {
        ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
        style.textLists = lists;
        style.headIndent = 36 * lists.size();
        TextAttributes attributes = fontAttributes(QStringLiteral("Helvetica"), 12);
        attributes.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style));
        return attributes;
    };
    AttributedString text;
    // The marker text ("\t•\t", "\t3.\t") is part of the string itself. The round trip must keep
    // it as ordinary characters as well as rebuilding the lists.
    text.append(AttributedString(QStringLiteral("\t\u2022\tOne\n"), item({bullets})));
    text.append(AttributedString(QStringLiteral("\t\u2022\tTwo\n"), item({bullets})));
    text.append(AttributedString(QStringLiteral("Between\n"), fontAttributes(QStringLiteral("Helvetica"), 12)));
    text.append(AttributedString(QStringLiteral("\t3.\tThree\n"), item({numbers})));
    text.append(AttributedString(QStringLiteral("\ta)\tNested\n"), item({numbers, nested})));
    text.append(AttributedString(QStringLiteral("\t4.\tFour"), item({numbers})));

    const AttributedString back = roundTrip(text);
    ASSERT_EQ(back.string(), text.string());
    // The probed indexes are 0 and 9 in the two bullet items, which are 7 characters each. Index
    // 18 lies in "Between", which starts at 14, and 26 in the "Three" item, which starts at 22.
    const QList<TextList> first = styleAt(back, 0).textLists;
    const QList<TextList> second = styleAt(back, 9).textLists;
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().markerFormat, QStringLiteral("{disc}"));
    // TextList equality serves as list identity here. The two bullet items must come back holding
    // one shared list, not two lists that merely have equal markers.
    EXPECT_EQ(first, second) << "items of one list share the list";
    EXPECT_TRUE(styleAt(back, 18).textLists.isEmpty());
    const QList<TextList> numbered = styleAt(back, 26).textLists;
    ASSERT_EQ(numbered.size(), 1);
    EXPECT_EQ(numbered.first().markerFormat, QStringLiteral("{decimal}."));
    EXPECT_EQ(numbered.first().startingItemNumber, 3);
    EXPECT_NE(numbered.first(), first.first()) << "two lists stay two lists";
    const qsizetype nestedAt = back.string().indexOf(QStringLiteral("Nested"));
    const QList<TextList> inner = styleAt(back, nestedAt).textLists;
    ASSERT_EQ(inner.size(), 2);
    // The nested item's outer list is the same numbered list as its neighbours. The last item,
    // after the nested one, must again hold that list alone.
    EXPECT_EQ(inner.first(), numbered.first());
    EXPECT_EQ(inner.last().markerFormat, QStringLiteral("{lower-alpha})"));
    EXPECT_EQ(styleAt(back, back.length() - 1).textLists, numbered);
}

TEST(RtfRoundTrip, CharactersOfEveryKind)
{
    const QString samples[] = {
        QStringLiteral("ASCII with \\ backslash, {braces} and ;semicolons;"),
        QStringLiteral("Latin-1 and 1252: caf\u00e9 \u00fc\u00df \u20ac \u201cquoted\u201d \u2014 dash"),
        QStringLiteral("Greek \u03b1\u03b2\u03b3, CJK \u65e5\u672c\u8a9e, emoji \U0001F600 outside the BMP"),
        QStringLiteral("tabs\tand\u2028line separators\u00a0and no-break spaces"),
        QStringLiteral("Windows\r\nline\rends\nbecome paragraph breaks"),
    };
    for (const QString& sample : samples) {
        const AttributedString back = roundTrip(AttributedString(sample, fontAttributes(QStringLiteral("Helvetica"), 12)));
        QString expected = sample;
        // "\r\n" is replaced before lone "\r". Done the other way round, "\r\n" would become
        // "\n\n" and expect two paragraph breaks where the reader gives one.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        EXPECT_EQ(back.string(), expected);
    }
}

TEST(RtfRoundTrip, DocumentInfo)
{
    RTFDocumentInfo info;
    // Sizes are in points. RTF stores twips, 20 to a point, so 595 by 842 travel as 11900 by
    // 16840, the same values the desktop sample below carries. QMarginsF takes left, top, right
    // and bottom in that order.
    info.paperSize = QSizeF(595, 842);
    info.margins = QMarginsF(72, 36, 54, 90);
    info.defaultTabInterval = 36;
    const QByteArray rtf = RTFDocumentWriter::write(AttributedString(QStringLiteral("x")), info);
    RTFDocumentInfo read;
    // No error object is passed. Only the page settings the reader writes into read are checked.
    ASSERT_TRUE(RTFDocumentReader::read(rtf, nullptr, &read).has_value());
    EXPECT_EQ(read.paperSize, info.paperSize);
    EXPECT_EQ(read.margins, info.margins);
    EXPECT_EQ(read.defaultTabInterval, info.defaultTabInterval);
}

TEST(RtfReader, FilesAsOtherWritersMakeThem)
{
    // The shape the desktop text system writes: PostScript font names, an expanded colour
    // table, a list with its marker and list text, \uc0 escapes and backslash-newline breaks.
    const QByteArray cocoa =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n\\cocoatextscaling0\\cocoaplatform0"
        "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fswiss\\fcharset0 Helvetica-Bold;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;\\red251\\green0\\blue7;}\n"
        "{\\*\\expandedcolortbl;;\\cssrgb\\c100000\\c0\\c0;}\n"
        "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0"
        "\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0{\\*\\levelmarker \\{disc\\}}"
        "{\\leveltext\\leveltemplateid1\\'01\\uc0\\u8226 ;}{\\levelnumbers;}\\fi-360\\li720\\lin720 }"
        "{\\listname ;}\\listid1}}\n"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n"
        "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
        "\\pard\\tx720\\tx1440\\pardirnatural\\qc\\partightenfactor0\n\n"
        "\\f1\\b\\fs36 \\cf2 Caf\\'e9 \\uc0\\u8364  title\\\n"
        "\\pard\\tx220\\tx720\\li720\\fi-720\\pardirnatural\\partightenfactor0\n"
        "\\ls1\\ilvl0\n\\f0\\b0\\fs24 \\cf0 {\\listtext\t\\uc0\\u8226 \t}item one\\\n"
        "{\\listtext\t\\uc0\\u8226 \t}item two}";
    RTFDocumentInfo info;
    platform::Error error;
    const std::optional<AttributedString> text = RTFDocumentReader::read(cocoa, &error, &info);
    ASSERT_TRUE(text.has_value()) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(text->string(), QStringLiteral("Caf\u00e9 \u20ac title\n\t\u2022\titem one\n\t\u2022\titem two"));
    const QFont title = fontAt(*text, 0);
    EXPECT_EQ(title.family(), QStringLiteral("Helvetica"));
    EXPECT_TRUE(title.bold());
    // \fs36 counts half points, so the title is expected at 18 points. The face comes from the
    // font table entry named Helvetica-Bold together with \b.
    EXPECT_DOUBLE_EQ(title.pointSizeF(), 18);
    // \cf2 picks the third colour-table entry, because the first entry is the empty one before the
    // first semicolon. The expected value, 251, 0, 7, is the one \colortbl gives.
    EXPECT_EQ(text->attributesAtIndex(0).value(TextAttribute::ForegroundColor).value<QColor>(), QColor(251, 0, 7));
    EXPECT_EQ(styleAt(*text, 0).alignment, TextAlignment::Center);
    // "Café € title\n" takes indexes 0 to 12, so 13 is the first character of the first list item.
    const ParagraphStyle item = styleAt(*text, 13);
    ASSERT_EQ(item.textLists.size(), 1);
    EXPECT_EQ(item.textLists.first().markerFormat, QStringLiteral("{disc}"));
    EXPECT_DOUBLE_EQ(item.headIndent, 36);
    EXPECT_DOUBLE_EQ(item.firstLineHeadIndent, 0);
    EXPECT_EQ(item.tabStops.size(), 2);
    // \b0 in the item paragraph must end the title's bold, even though the font number changes at
    // the same time.
    EXPECT_FALSE(fontAt(*text, 13).bold());
    ASSERT_TRUE(info.paperSize.has_value());
    // 11900 / 20 = 595 and 16840 / 20 = 842 points.
    EXPECT_EQ(*info.paperSize, QSizeF(595, 842));

    // The shape word processors write: a style sheet and document information that are not
    // text, \pntext fallbacks, a numbered list without a level marker, and a Cyrillic font.
    const QByteArray word =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
        "{\\f1\\fswiss\\fcharset204{\\*\\panose 020b0604020202020204}Arial;}}"
        "{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}{\\info{\\title Secret}{\\author Somebody}}"
        "{\\*\\listtable{\\list\\listtemplateid7{\\listlevel\\levelnfc0\\levelstartat5{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}}\\listid42}}{\\*\\listoverridetable{\\listoverride\\listid42\\ls1}}"
        "\\pard\\plain\\f0\\fs20 Normal {\\field{\\*\\fldinst HYPERLINK \"http://example.com/\" \\\\l \"top\"}"
        "{\\fldrslt {\\ul link}}} done.\\par"
        "\\pard\\ls1\\ilvl0{\\listtext 5.\\tab}{\\pntext skipped}First\\par"
        "\\pard\\f1\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}";
    // Read without page info. The stylesheet and \info groups must add no text.
    const std::optional<AttributedString> fromWord = RTFDocumentReader::read(word, &error);
    ASSERT_TRUE(fromWord.has_value()) << error.localizedFailureReason().toStdString();
    // The \pntext group is dropped while \listtext supplies "5.\t". The last paragraph's bytes are
    // read through the \fcharset204 of font 1, not through the document's \ansicpg1252.
    EXPECT_EQ(fromWord->string(), QStringLiteral("Normal link done.\n5.\tFirst\n\u041f\u0440\u0438\u0432\u0435\u0442\n"));
    // \fs20 is 20 half points, so 10 points is expected.
    EXPECT_DOUBLE_EQ(fontAt(*fromWord, 0).pointSizeF(), 10);
    EXPECT_EQ(fontAt(*fromWord, 0).family(), QStringLiteral("Times New Roman"));
    // Index 7 is the "l" of "link", since "Normal " is 7 characters. The \l switch of the
    // HYPERLINK instruction becomes the URL's fragment.
    EXPECT_EQ(fromWord->attributesAtIndex(7).value(TextAttribute::Link).toUrl(),
              QUrl(QStringLiteral("http://example.com/#top")));
    EXPECT_EQ(fromWord->attributesAtIndex(7).value(TextAttribute::UnderlineStyle).toInt(), 1);
    // Index 19 lies in "5.\tFirst", the paragraph after the 18 characters of the first one.
    // \levelnfc0 with \levelstartat5 must come back as a decimal marker starting at 5, although
    // the level has no \levelmarker.
    const ParagraphStyle numbered = styleAt(*fromWord, 19);
    ASSERT_EQ(numbered.textLists.size(), 1);
    EXPECT_EQ(numbered.textLists.first().markerFormat, QStringLiteral("{decimal}."));
    EXPECT_EQ(numbered.textLists.first().startingItemNumber, 5);
}

// Deleted text of tracked changes is left out wherever it stands; "\deleted" is character
// formatting, scoped by groups and ended by "\deleted0" and "\plain".
TEST(RtfReader, TrackedDeletionsAreLeftOut)
{
    struct Case { const char* rtf; const char16_t* expected; };
    const Case cases[] = {
        {"{\\rtf1 a{\\deleted b}c}", u"ac"},
        {"{\\rtf1 a\\deleted b\\deleted0 c}", u"ac"},
        {"{\\rtf1 a\\deleted b\\plain c}", u"ac"},
        {"{\\rtf1 a{\\revised b}c}", u"abc"},
        {"{\\rtf1 one{\\deleted\\par}two\\par}", u"onetwo\n"},
        {"{\\rtf1 a{\\deleted \\'e9\\u8364?\\tab\\line\\emdash}b}", u"ab"},
        {"{\\rtf1 a{\\deleted{\\b b}}c}", u"ac"},
        {"{\\rtf1 x\\cell{\\deleted y}\\cell\\row}", u"x\t\t\n"},
        {"{\\rtf1 a{\\deleted\\chftn{\\footnote\\plain\\chftn note}}b}", u"ab"},
        {"{\\rtf1 a{\\deleted{\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt link}}}b}", u"ab"},
    };
    for (const Case& c : cases) {
        platform::Error error;
        const std::optional<AttributedString> text = RTFDocumentReader::read(QByteArray(c.rtf), &error);
        ASSERT_TRUE(text.has_value()) << c.rtf;
        EXPECT_EQ(text->string(), QString::fromUtf16(c.expected)) << c.rtf;
    }
}

// A table row as word processors write it: one paragraph whose cells stand at the row's cell edges,
// so that no cell's text runs into the next one's.
TEST(RtfReader, TableCellsStandInTheirColumns)
{
    // \cellx961 and \cellx1757 give the cells' right edges in twips, and \trgaph108 gives the gap.
    // Each \cell shows in the expected string as a tab, and each \row as a newline.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl\\f0 Noto Serif;}\\f0\\fs24 Before\\par"
        "\\trowd\\trgaph108\\cellx961\\cellx1757\\pard\\intbl{Region}\\cell\\pard\\intbl{Sales}\\cell\\row"
        "\\pard\\trowd\\cellx961\\cellx1757\\pard\\intbl North\\cell\\pard\\intbl 10\\cell\\row"
        "\\pard After\\par}";
    std::optional<AttributedString> text = RTFDocumentReader::read(rtf);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), QStringLiteral("Before\nRegion\tSales\t\nNorth\t10\t\nAfter\n"));
    const qsizetype region = text->string().indexOf(QStringLiteral("Region"));
    const QList<TextTab> stops = TextAttributeValues::paragraphStyle(text->attributesAtIndex(region)).tabStops;
    ASSERT_EQ(stops.size(), 1);
    // The single stop sits where the second cell's text begins: 961 twips plus the 108-twip gap,
    // 1069 / 20 = 53.45 points.
    EXPECT_DOUBLE_EQ(stops.first().location, 961 / 20.0 + 108 / 20.0);
    // Laid out, each second cell starts clear of the first one's text.
    inputtest::EditorHarness editor;
    editor.storage.setText(*text);
    editor.view.setTextStorage(&editor.storage);
    QuilloLayoutManager* layout = editor.view.layoutManager();
    for (const QString& first : {QStringLiteral("Region"), QStringLiteral("North")}) {
        const qsizetype at = text->string().indexOf(first);
        const QRectF word = layout->boundingRectForCharacterRange(Range(at, first.size()));
        // at + first.size() + 1 steps over the first word and its tab to the first character of
        // the second cell, "S" or "1".
        const QRectF next = layout->boundingRectForCharacterRange(Range(at + first.size() + 1, 1));
        // At least 3 units must separate the end of the first cell's word from the start of the
        // second cell's.
        EXPECT_GE(next.left() - word.right(), 3.0) << first.toStdString();
    }
}

TEST(RtfReader, UnicodeEscapesSkipTheirFallbacks)
{
    struct Case { const char* rtf; const char16_t* expected; };
    const Case cases[] = {
        {"{\\rtf1 a\\u233?b}", u"a\u00e9b"},
        {"{\\rtf1\\uc2 a\\u233??b}", u"a\u00e9b"},
        {"{\\rtf1\\uc1 a\\u233\\'e9b}", u"a\u00e9b"},
        {"{\\rtf1\\uc0 a\\u233 b}", u"a\u00e9b"},
        {"{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"},
        {"{\\rtf1 {\\uc3 \\u233?}b}", u"\u00e9b"},          // the group's end ends the skipping
        {"{\\rtf1 lone \\u-10179?half}", u"lone \uFFFDhalf"}, // a broken pair is replaced
        {"{\\rtf1\\mac caf\\'8e}", u"caf\u00e9"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf}", u"\u041f"},
        {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", u"\u3042"},
    };
    for (const Case& c : cases) {
        const std::optional<AttributedString> text = RTFDocumentReader::read(QByteArray(c.rtf));
        ASSERT_TRUE(text.has_value()) << c.rtf;
        EXPECT_EQ(text->string(), QString::fromUtf16(c.expected)) << c.rtf;
    }
}

TEST(RtfReader, MalformedInputNeverEndsTheProgram)
{
    // Each case must either read or fail with the corrupt-file error; none may crash or hang.
    struct Case { QByteArray rtf; bool readable; const char* expectedText; };
    const Case cases[] = {
        {"", false, nullptr},
        {"plain text, not RTF", false, nullptr},
        {"{\\rt", false, nullptr},
        {"{\\rtf1", true, ""},
        {"{\\rtf1 unterminated {group {deeper", true, "unterminated group deeper"},
        {"{\\rtf1 closed}} after the end {\\b ignored}", true, "closed"},
        {"{\\rtf1 \\", true, ""},
        {"{\\rtf1 \\'", true, ""},
        {"{\\rtf1 \\'zz text}", true, "zz text"},
        {"{\\rtf1 \\'4", true, "4"},
        {"{\\rtf1 \\u", true, ""},
        {"{\\rtf1 \\u99999999999999999999 x}", true, nullptr},
        {"{\\rtf1 \\uc-5 \\u65 x}", true, "Ax"},
        {"{\\rtf1 \\bin999999999 abc}", true, ""},
        {"{\\rtf1 \\bin-5 abc}", true, "abc"},
        {"{\\rtf1 \\fs-40 \\fs0 \\fs99999999 big}", true, "big"},
        {"{\\rtf1 {\\colortbl;\\red999\\green-4;}\\cf1 \\cf9999 \\cb-3 x}", true, "x"},
        {"{\\rtf1 {\\fonttbl{\\f1;}{\\f-2 ;}\\f;}\\f77777 x\\f-1 y}", true, "xy"},
        {"{\\rtf1 {\\*\\listtable{\\listlevel{\\leveltext\\'ff;}}}\\ls1\\ilvl99 \\ls-1 x\\par}", true, "x\n"},
        {"{\\rtf1 {\\*\\listoverridetable{\\listoverride\\ls1}}\\ls1 x}", true, "x"},
        {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK}{\\fldrslt a}}{\\field{\\fldrslt b}}{\\fldrslt c}}", true, "abc"},
        {"{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz123 x}", true, "x"},
        {"{\\rtf1 \\sl-99999999\\slmult1\\tx-5\\li-99999\\fi99999 x}", true, "x"},
        {QByteArray("{\\rtf1 nul\0byte}", 15), true, "nulbyte"},
    };
    for (const Case& c : cases) {
        platform::Error error;
        const std::optional<AttributedString> text = RTFDocumentReader::read(c.rtf, &error);
        // Readability must match both ways: a case that fails unexpectedly counts as much as one
        // that reads unexpectedly.
        EXPECT_EQ(text.has_value(), c.readable) << c.rtf.toStdString();
        // A failed read must carry this domain and code, not only an empty result.
        if (!text) {
            EXPECT_EQ(error.domain, platform::CocoaErrorDomain);
            EXPECT_EQ(error.code, 259);
        } else if (c.expectedText) {
            EXPECT_EQ(text->string(), QString::fromUtf8(c.expectedText)) << c.rtf.toStdString();
        }
    }
}

TEST(RtfReader, NestingIsBounded)
{
    // The outer group plus depth - 2 inner groups opens depth - 1 groups in all, each closed
    // again. The text therefore sits one level below maximumGroupDepth and must still read.
    const int depth = RTFDocumentReader::maximumGroupDepth;
    QByteArray allowed = "{\\rtf1 ";
    allowed += QByteArray(depth - 2, '{') + "deep" + QByteArray(depth - 2, '}') + '}';
    std::optional<AttributedString> text = RTFDocumentReader::read(allowed);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->string(), QStringLiteral("deep"));

    // A million groups are opened and never closed. The read must stop with an error whose reason
    // mentions nesting instead of working through every level.
    QByteArray bomb = "{\\rtf1 " + QByteArray(1000000, '{') + "x";
    platform::Error error;
    EXPECT_FALSE(RTFDocumentReader::read(bomb, &error).has_value());
    EXPECT_EQ(error.code, 259);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("nest")));
}

TEST(RtfReader, RandomMutationsOfAValidFile)
{
    // Bytes of a full document flipped, dropped and repeated at random: every variant reads or
    // fails cleanly. The seed is fixed so that a failure can be replayed.
    AttributedString text;
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    style.textLists = {TextList::create(QStringLiteral("{decimal}."))};
    TextAttributes attributes = fontAttributes(QStringLiteral("Helvetica"), 12, true);
    attributes.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style));
    attributes.insert(TextAttribute::Link, QUrl(QStringLiteral("https://example.org")));
    attributes.insert(TextAttribute::BackgroundColor, QColor(Qt::yellow));
    text.append(AttributedString(QStringLiteral("\t1.\tcaf\u00e9 \U0001F600 {x}\n"), attributes));
    const QByteArray valid = RTFDocumentWriter::write(text);
    QRandomGenerator random(20240611);
    const char alphabet[] = "{}\\'*0123456789-;u bin";
    for (int round = 0; round < 3000; ++round) {
        QByteArray mutated = valid;
        // Each round applies one to eight edits. The loop stops early if removals empty the array,
        // so a position can always be drawn from a nonempty array.
        const int edits = 1 + int(random.bounded(8));
        for (int e = 0; e < edits && !mutated.isEmpty(); ++e) {
            const int at = int(random.bounded(mutated.size()));
            // Each edit works at the drawn position. It replaces one byte, removes one to four
            // bytes (cut short at the end of the array), or inserts a copy of up to six bytes
            // taken from the same position.
            switch (random.bounded(3)) {
            case 0: mutated[at] = alphabet[random.bounded(int(sizeof alphabet) - 1)]; break;
            case 1: mutated.remove(at, 1 + int(random.bounded(4))); break;
            default: mutated.insert(at, mutated.mid(at, 1 + int(random.bounded(6)))); break;
            }
        }
        platform::Error error;
        const std::optional<AttributedString> read = RTFDocumentReader::read(mutated, &error);
        // A successful read is not inspected; only a failure's code is checked.
        if (!read)
            EXPECT_EQ(error.code, 259);
    }
}

TEST(RtfReader, PicturesInFormsQtReadsBecomeAttachments)
{
    // A 9 by 4 image, encoded as PNG and as JPEG, gives real picture bytes for the hex and binary
    // forms below.
    QImage image(9, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const QByteArray png = encoded("PNG");
    const QByteArray jpeg = encoded("JPEG");
    // One byte over TextAttachment::maximumContentsSize, sent with \bin, to check that the bound
    // holds.
    const QByteArray tooLarge(int(TextAttachment::maximumContentsSize) + 1, 'x');
    // Shown one unit a pixel unless the file gives a size (twips, 15 a unit) and a scale.
    struct Case { const char* name; QByteArray rtf; QByteArray contents; QSizeF shown = QSizeF(9, 4); };
    const Case cases[] = {
        {"PNG as hex", "{\\rtf1 a{\\pict\\pngblip\\picw9\\pich4 " + png.toHex() + "}b}", png},
        {"JPEG as hex split over lines", "{\\rtf1 a{\\pict{\\*\\blipuid 00ff}\\jpegblip\n" + jpeg.toHex().insert(20, "\r\n") + "}b}", jpeg},
        {"PNG as binary", "{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}b}", png},
        {"shape picture beside its stand-in", "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip " + png.toHex() + "}}{\\nonshppict{\\pict\\wmetafile8 0100}}b}", png},
        {"PNG given a larger size", "{\\rtf1 a{\\pict\\pngblip\\picw9\\pich4\\picwgoal270\\pichgoal120 " + png.toHex() + "}b}", png, QSizeF(18, 8)},
        {"PNG given a size and a scale", "{\\rtf1 a{\\pict\\picscalex50\\picscaley25\\picwgoal270\\pichgoal120\\pngblip " + png.toHex() + "}b}", png, QSizeF(9, 2)},
        {"PNG scaled without a size", "{\\rtf1 a{\\pict\\picscalex200\\picscaley200\\pngblip " + png.toHex() + "}b}", png, QSizeF(18, 8)},
        {"a size no picture has", "{\\rtf1 a{\\pict\\pngblip\\picwgoal270\\pichgoal99999999 " + png.toHex() + "}b}", png},
        {"metafile", "{\\rtf1 a{\\pict\\wmetafile8 010009000003}b}", {}},
        {"not a picture", "{\\rtf1 a{\\pict\\pngblip 0123456789abcdef}b}", {}},
        {"past the size bound", "{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(tooLarge.size()) + " " + tooLarge + "}b}", {}},
    };
    for (const Case& c : cases) {
        platform::Error error;
        const std::optional<AttributedString> text = RTFDocumentReader::read(c.rtf, &error);
        ASSERT_TRUE(text.has_value()) << c.name << error.localizedFailureReason().toStdString();
        // A picture the reader cannot use leaves no character behind, only the text around it.
        if (c.contents.isEmpty()) {
            EXPECT_EQ(text->string(), QStringLiteral("ab")) << c.name;
            continue;
        }
        // U+FFFC marks the attachment in the text. In the JPEG case the line break inside the hex
        // and the \blipuid group must be skipped. In the shape case only the \shppict picture may
        // yield a character, not the \nonshppict one beside it.
        ASSERT_EQ(text->string(), QStringLiteral("a\uFFFCb")) << c.name;
        const TextAttachment attachment = text->attributesAtIndex(1).value(TextAttribute::Attachment).value<TextAttachment>();
        EXPECT_EQ(attachment.contents, c.contents) << c.name;
        // The pixel size comes from the decoded image, so it stays 9 by 4 whatever size the file
        // asks to show.
        EXPECT_EQ(attachment.pixelSize, QSize(9, 4)) << c.name;
        EXPECT_EQ(attachment.shownSize(), c.shown) << c.name;
        // The attachment covers only its own character, not the "b" after it.
        EXPECT_FALSE(text->attributesAtIndex(2).contains(TextAttribute::Attachment)) << c.name;
    }
}

// Footnotes and endnotes, as word processors and this writer make them, arrive after the
// text under a rule, each after its number; the marks stay where the notes were.
TEST(RtfReader, NotesFollowTheTextUnderARule)
{
    // The first two notes take automatic marks (\chftn), and the second is flagged \ftnalt. The
    // third uses a literal star as its mark and contains a footnote of its own. The \ftnsep group
    // adds no text.
    const QByteArray word =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}{\\*\\ftnsep \\chftnsep}"
        "\\pard\\plain Words{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} First \\i note\\i0 .}"
        " more{\\cs16\\super \\chftn}{\\footnote\\ftnalt\\pard\\plain {\\super\\chftn} Second}"
        " and a star{\\super *}{\\footnote {\\super *} Third {\\footnote nested}.} end.\\par}";
    platform::Error error;
    const std::optional<AttributedString> text = RTFDocumentReader::read(word, &error);
    ASSERT_TRUE(text.has_value()) << error.localizedFailureReason().toStdString();
    const QString s = text->string();
    const QString rule(10, QChar(0x2014));
    // Each automatic mark becomes its running number and the star stays as written. After the text
    // come a rule of ten em dashes and one line per note, mark first. The \ftnalt note is placed
    // like the others, and the nested note's text is folded into the note that holds it.
    EXPECT_EQ(s, QStringLiteral("Words1 more2 and a star* end.\n") + rule
                     + QStringLiteral("\n1 First note.\n2 Second\n* Third nested."));
    // Index 5 is the mark "1" after "Words", which is superscript; the space after it, at 6, is
    // not.
    EXPECT_EQ(text->attributesAtIndex(5).value(TextAttribute::Superscript).toInt(), 1);
    EXPECT_FALSE(text->attributesAtIndex(6).contains(TextAttribute::Superscript));
    // \i inside the note must make "note." italic, while "Second" in the next note stays upright.
    EXPECT_TRUE(fontAt(*text, s.indexOf(QStringLiteral("note."))).italic());
    EXPECT_FALSE(fontAt(*text, s.indexOf(QStringLiteral("Second"))).italic());

    // Notes this writer writes (an export's) read back the same way, with their words and emphasis.
    AttributedString noted(QStringLiteral("Claim1 stands."), fontAttributes(QStringLiteral("Helvetica"), 12));
    AttributedString note(QStringLiteral("Seen in 1999."), fontAttributes(QStringLiteral("Helvetica"), 12, false, true));
    // The Footnote attribute on Range(5, 1) covers the "1" in "Claim1". The note brings its own
    // italic text.
    noted.addAttribute(TextAttribute::Footnote, QVariant::fromValue(TextFootnote{QStringLiteral("1"), note}), Range(5, 1));
    const AttributedString back = roundTrip(noted);
    // Notes from this writer come back with a no-break space between number and text, where the
    // word-processor sample above gives a plain space.
    EXPECT_EQ(back.string(), QStringLiteral("Claim1 stands.\n") + rule + QStringLiteral("\n1\u00A0Seen in 1999."));
    EXPECT_TRUE(fontAt(back, back.string().indexOf(QStringLiteral("Seen"))).italic());

    // A hundred thousand notes, and a note the file never closes, end with their text.
    QByteArray many = "{\\rtf1 ";
    // Each repetition adds one "w", one mark and one note whose text is "n". No other "n" appears,
    // so the count checks that every note arrives.
    for (int i = 0; i < 100000; ++i)
        many += "w{\\super\\chftn}{\\footnote n}";
    many += '}';
    const std::optional<AttributedString> manyRead = RTFDocumentReader::read(many, &error);
    ASSERT_TRUE(manyRead.has_value());
    EXPECT_EQ(manyRead->string().count(QLatin1Char('n')), 100000);
    // The marks must be numbered in order up to 100000, with the rule directly after the main
    // text's last mark.
    EXPECT_TRUE(manyRead->string().contains(QStringLiteral("w99999w100000\n") + rule));
    // The input ends inside the note. Its text is kept and placed after the rule as if the note
    // were closed.
    const std::optional<AttributedString> open = RTFDocumentReader::read("{\\rtf1 Text{\\super\\chftn}{\\footnote cut", &error);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->string(), QStringLiteral("Text1\n") + rule + QStringLiteral("\ncut"));
}

// The page header and footer of a word processor's RTF open and close the text, marked, as a
// Word file's do; those of the first page only and of later sections repeat them and are left.
TEST(RtfReader, ThePageHeaderAndFooterOpenAndCloseTheText)
{
    // The input has a first-page-only \headerf, the first section's \header and \footer, a
    // footnote, and a second section with its own header.
    const QByteArray word =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\sectd{\\headerf\\pard First page only\\par}"
        "{\\header\\pard\\qc  {\\b Acme} report\\par}{\\footer\\pard Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
        "\\pard Body{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Note.}"
        "\\sect\\sectd{\\header\\pard Second section\\par}\\pard More.\\par}";
    platform::Error error;
    const std::optional<AttributedString> text = RTFDocumentReader::read(word, &error);
    ASSERT_TRUE(text.has_value()) << error.localizedFailureReason().toStdString();
    const QString s = text->string();
    // Only the first section's \header and \footer appear, labelled, at the start and at the very
    // end, with the footer after the notes. The first-page header and the second section's header
    // are dropped. The PAGE field shows its stored result, "1".
    EXPECT_EQ(s, QStringLiteral("Header: Acme report\nBody1\nMore.\n") + QString(10, QChar(0x2014))
                     + QStringLiteral("\n1 Note.\nFooter: Page 1"));
    // Bold inside the header reaches "Acme", while its label at 0 stays plain.
    EXPECT_TRUE(fontAt(*text, s.indexOf(QStringLiteral("Acme"))).bold());
    EXPECT_FALSE(fontAt(*text, 0).bold());
    // The header keeps its \qc, and the body's own \pard brings back natural alignment.
    EXPECT_EQ(styleAt(*text, 0).alignment, TextAlignment::Center);
    EXPECT_EQ(styleAt(*text, s.indexOf(QStringLiteral("Body"))).alignment, TextAlignment::Natural);
    // "Body1" + 4 is the note mark, which must stay superscript where the note stood.
    EXPECT_EQ(text->attributesAtIndex(s.indexOf(QStringLiteral("Body1")) + 4).value(TextAttribute::Superscript).toInt(), 1);
}

TEST(RtfListMarkers, MarkerFormatsAndLevelTexts)
{
    // format is the \levelnfc number expected for each marker.
    struct Case { const char* marker; int format; };
    const Case cases[] = {{"{disc}", 23}, {"{hyphen}", 23}, {"{decimal}.", 0}, {"({lower-roman})", 2},
                          {"{upper-alpha}.", 3}, {"{decimal-leading-zero}", 22}};
    // Each marker is mapped to its number format. Level text built for levels 0 and 3 must then
    // lead back to the same marker. "{disc}" and "{hyphen}" share one number format, so only the
    // level text can tell them apart on the way back.
    for (const Case& c : cases) {
        const QString marker = QString::fromLatin1(c.marker);
        EXPECT_EQ(RTFListMarkers::numberFormatForMarkerFormat(marker), c.format) << c.marker;
        for (int level : {0, 3}) {
            const QString levelText = RTFListMarkers::levelTextForMarkerFormat(marker, level);
            EXPECT_EQ(RTFListMarkers::markerFormatForLevel(c.format, levelText, level), marker) << c.marker;
        }
    }
    // A multi-level number ("1.2.") keeps only the item's own number and what follows it.
    const QString twoLevels = QString(QChar(4)) + QChar(0) + QLatin1Char('.') + QChar(1) + QLatin1Char('.');
    EXPECT_EQ(RTFListMarkers::markerFormatForLevel(0, twoLevels, 1), QStringLiteral("{decimal}."));
}

TEST(CodePageText, DecodesAndEncodesLegacyCodePages)
{
    // Code page 10000 maps to "macintosh". 1252 maps to some converter whose name is not checked.
    // 123456 has none, which shows as an empty name.
    EXPECT_EQ(CodePageText::converterNameForCodePage(10000), QStringLiteral("macintosh"));
    EXPECT_FALSE(CodePageText::converterNameForCodePage(1252).isEmpty());
    EXPECT_TRUE(CodePageText::converterNameForCodePage(123456).isEmpty());
    // In the "macintosh" encoding the test pairs é with byte 0x8e, in both directions.
    EXPECT_EQ(CodePageText::decode("caf\x8e", QStringLiteral("macintosh")), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(CodePageText::encode(QStringLiteral("caf\u00e9"), QStringLiteral("macintosh")), QByteArray("caf\x8e"));
    // encode returns no value, rather than substituting, when a character has no byte in the
    // target encoding.
    EXPECT_FALSE(CodePageText::encode(QStringLiteral("\u65e5"), QStringLiteral("macintosh")).has_value());
    // With the third argument true, bytes that are not valid UTF-8 give no value.
    EXPECT_FALSE(CodePageText::decode("\xff\xfe", QStringLiteral("UTF-8"), true).has_value());
    // The euro sign gives 0x80 and é gives 0xE9. The result is -1 both for ASCII "a" and for a
    // character outside code page 1252.
    EXPECT_EQ(CodePageText::windows1252ByteForCharacter(0x20AC), 0x80);
    EXPECT_EQ(CodePageText::windows1252ByteForCharacter(0x00E9), 0xE9);
    EXPECT_EQ(CodePageText::windows1252ByteForCharacter(u'a'), -1);
    EXPECT_EQ(CodePageText::windows1252ByteForCharacter(0x65E5), -1);
}
