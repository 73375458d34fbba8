// Rich text from Markdown: the HTML reader, the rich-text renderer, RTF and RTFD files and the
// rich-text clipboard.

#include "ExportTestSupport.h"

#include "editor/rtf/RTFDocumentReader.h"
#include "editor/rtf/RTFDocumentWriter.h"
#include "export/ExportSavePanel.h"
#include "export/HTMLRichTextReader.h"
#include "export/QuilloMarkdownExportController.h"
#include "export/QuilloRTFRenderer.h"
#include "export/RichTextData.h"
#include "editor/text/TextAttachment.h"
#include "platform/Bundle.h"
#include "support/ExportedFileReading.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// The two notices a controller export ends with; each recorder listens for both, so a wait on
// "anything posted" ends on failure as well as on success.
const QStringList controllerNotices = {ExportNotification::MarkdownExportDidFinish, ExportNotification::MarkdownExportDidFail};

// Every read starts from this 12-point family, so the tests can tell derived fonts (headings,
// code) from the base by size and family.
QFont baseFont()
{
    QFont font(QStringLiteral("Test Sans"));
    font.setPointSizeF(12);
    return font;
}

// Reads HTML with the test font; an empty base URL means relative picture paths are not resolved,
// as the picture test shows at its end.
AttributedString readHTML(const QString& html, const QUrl& base = {})
{
    return HTMLRichTextReader(baseFont(), base).read(html);
}

// Font at the first occurrence of the given text; text that is not found is reported as a failure,
// and qMax turns the -1 into index 0 so the lookup still has a valid position.
QFont fontAt(const AttributedString& text, const QString& of)
{
    const qsizetype at = text.string().indexOf(of);
    EXPECT_GE(at, 0) << qPrintable(of);
    return TextAttributeValues::font(text.attributesAtIndex(qMax<qsizetype>(0, at)));
}

// Same lookup for the paragraph style, but without the failure check: text that is not found
// quietly reads the style at index 0.
ParagraphStyle styleAt(const AttributedString& text, const QString& of)
{
    return TextAttributeValues::paragraphStyle(text.attributesAtIndex(qMax<qsizetype>(0, text.string().indexOf(of))));
}

// Builds the export input from a window, a title and the Markdown; the clipboard tests pass an
// empty title.
QuilloMarkdownExportData dataFor(QWidget* window, const QString& title, const QString& content)
{
    QuilloMarkdownExportData data;
    data.setWindow(window);
    data.setTitle(title);
    data.setContent(content);
    return data;
}

} // namespace

// One document checks that head, style, script and comments leave no text, that runs of spaces
// collapse outside pre but not inside it, and that each block ends with a single newline.
TEST(HTMLRichTextReader, BlocksAndInlineStylesBecomeParagraphsAndFonts)
{
    const AttributedString text = readHTML(QStringLiteral(
        "<html><head><title>Hidden</title><style>p { color: red }</style></head><body>\n"
        "<h1 id=\"x\">Big   Title</h1>\n<p>Plain <strong>bold</strong> <em>italic</em> <code>code()</code> "
        "<a href=\"https://example.org/\">link</a> &amp; &#8220;quoted&#x201D; &hellip;</p>\n"
        "<blockquote>\n<p>Quoted words</p>\n</blockquote>\n<pre><code>line one\n  line two\n</code></pre>\n"
        "<script>document.write('no')</script><!-- a comment --><p>x<sup>2</sup> <del>gone</del></p></body></html>"));
    // "Big   Title" becomes "Big Title", the entities decode to &, curly quotes and an ellipsis,
    // the pre block keeps its two leading spaces, and sup and del keep their characters.
    EXPECT_EQ(text.string(), QStringLiteral("Big Title\nPlain bold italic code() link & “quoted” …\nQuoted words\n"
                                            "line one\n  line two\nx2 gone"));
    EXPECT_TRUE(fontAt(text, QStringLiteral("Big")).bold());
    // The h1 is expected at 24 points against the 12-point base font.
    EXPECT_DOUBLE_EQ(fontAt(text, QStringLiteral("Big")).pointSizeF(), 24.0);
    EXPECT_DOUBLE_EQ(fontAt(text, QStringLiteral("Plain")).pointSizeF(), 12.0);
    EXPECT_EQ(fontAt(text, QStringLiteral("Plain")).family(), QStringLiteral("Test Sans"));
    EXPECT_TRUE(fontAt(text, QStringLiteral("bold")).bold());
    EXPECT_FALSE(fontAt(text, QStringLiteral("Plain")).bold());
    EXPECT_TRUE(fontAt(text, QStringLiteral("italic")).italic());
    // Code, inline and in pre, must not be in the base family; the test does not say which family
    // it gets.
    EXPECT_NE(fontAt(text, QStringLiteral("code()")).family(), QStringLiteral("Test Sans"));
    EXPECT_NE(fontAt(text, QStringLiteral("  line two")).family(), QStringLiteral("Test Sans"));
    const qsizetype link = text.string().indexOf(QStringLiteral("link"));
    EXPECT_EQ(text.attributeAtIndex(TextAttribute::Link, link).toUrl(), QUrl(QStringLiteral("https://example.org/")));
    // Only the quotation is indented; the plain paragraph beside it has a head indent of 0.
    EXPECT_GT(styleAt(text, QStringLiteral("Quoted words")).headIndent, 0);
    EXPECT_EQ(styleAt(text, QStringLiteral("Plain")).headIndent, 0);
    // Superscript and strikethrough are stored as attribute values of 1 on the characters
    // themselves, not as font changes.
    EXPECT_EQ(text.attributeAtIndex(TextAttribute::Superscript, text.string().indexOf(QLatin1Char('2'))).toInt(), 1);
    EXPECT_EQ(text.attributeAtIndex(TextAttribute::StrikethroughStyle, text.string().indexOf(QStringLiteral("gone"))).toInt(), 1);
}

TEST(HTMLRichTextReader, ListsKeepTheirMarkersInTheTextAndNestDeeper)
{
    // Markers are real text followed by a tab: a bullet for ul, and numbers counting on from
    // start="3" for the nested ol.
    const AttributedString text = readHTML(QStringLiteral(
        "<ul>\n<li><p>first</p></li>\n<li>second\n<ol start=\"3\">\n<li>three</li>\n<li>four</li>\n</ol></li>\n</ul>"));
    EXPECT_EQ(text.string(), QStringLiteral("\u2022\tfirst\n\u2022\tsecond\n3.\tthree\n4.\tfour"));
    const ParagraphStyle outer = styleAt(text, QStringLiteral("first"));
    const ParagraphStyle inner = styleAt(text, QStringLiteral("three"));
    // Each paragraph carries exactly one list, its innermost one; the nested ol must also get a
    // larger head indent than the outer ul.
    ASSERT_EQ(outer.textLists.size(), 1);
    ASSERT_EQ(inner.textLists.size(), 1);
    EXPECT_EQ(outer.textLists[0].markerFormat, QStringLiteral("{disc}"));
    EXPECT_EQ(inner.textLists[0].markerFormat, QStringLiteral("{decimal}."));
    EXPECT_GT(inner.headIndent, outer.headIndent);
    // Both items of the outer list must compare equal on their list, so they read as one list
    // rather than two lists of one item.
    EXPECT_EQ(styleAt(text, QStringLiteral("second")).textLists, outer.textLists) << "one list, one identity";
}

// A list's start is any int the page gives, and the numbers after it run on past the int's range
// (each used to overflow an int); a start that is no int (too large, not a number) is no start,
// as a browser takes it. The RTF written from the text numbers its list the same way.
TEST(HTMLRichTextReader, AListStartsAtAnyNumberAndItsItemsCountOnWithoutOverflow)
{
    // For example, start 2147483647 is the int maximum, so its second item is 2147483648, beyond
    // int; start 2147483648 is itself beyond int, so the list falls back to 1.
    const struct {
        const char* start;
        qint64 first;
        const char* text;
    } cases[] = {
        {"3", 3, "3.\tone\n4.\ttwo\n5.\tthree"},
        {nullptr, 1, "1.\tone\n2.\ttwo\n3.\tthree"},
        {"0", 0, "0.\tone\n1.\ttwo\n2.\tthree"},
        {"-1", -1, "-1.\tone\n0.\ttwo\n1.\tthree"},
        {"-2147483648", -2147483648LL, "-2147483648.\tone\n-2147483647.\ttwo\n-2147483646.\tthree"},
        {"2147483647", 2147483647, "2147483647.\tone\n2147483648.\ttwo\n2147483649.\tthree"},
        {"2147483646", 2147483646, "2147483646.\tone\n2147483647.\ttwo\n2147483648.\tthree"},
        {"2147483648", 1, "1.\tone\n2.\ttwo\n3.\tthree"},
        {"-2147483649", 1, "1.\tone\n2.\ttwo\n3.\tthree"},
        {"lots", 1, "1.\tone\n2.\ttwo\n3.\tthree"},
    };
    for (const auto& c : cases) {
        // A null start leaves the attribute out entirely; every other value is written unquoted,
        // as a page may write it.
        const QString open = c.start ? QStringLiteral("<ol start=%1>").arg(QLatin1String(c.start)) : QStringLiteral("<ol>");
        const AttributedString text = readHTML(open + QStringLiteral("<li>one</li><li>two</li><li>three</li></ol>"));
        const QString name = c.start ? QLatin1String(c.start) : QStringLiteral("no start");
        EXPECT_EQ(text.string().toStdString(), c.text) << qPrintable(name);
        const ParagraphStyle style = styleAt(text, QStringLiteral("three"));
        ASSERT_EQ(style.textLists.size(), 1) << qPrintable(name);
        EXPECT_EQ(style.textLists[0].startingItemNumber, c.first) << qPrintable(name);

        const QByteArray rtf = RTFDocumentWriter::write(text);
        // The closing backslash pins the whole number, so a start of 3 cannot be matched by
        // \levelstartat30 or \levelstartat300.
        EXPECT_TRUE(rtf.contains("\\levelstartat" + QByteArray::number(c.first) + "\\")) << qPrintable(name);
        const std::optional<AttributedString> back = RTFDocumentReader::read(rtf);
        ASSERT_TRUE(back) << qPrintable(name);
        // trimmed() drops the line ends around the paragraphs before the text read back from RTF
        // is compared with the expected one.
        EXPECT_EQ(back->string().trimmed().toStdString(), c.text) << qPrintable(name);
    }
}

TEST(HTMLRichTextReader, PicturesBesideTheDocumentBecomeAttachments)
{
    QTemporaryDir folder;
    // An 8 by 6 picture beside the page; the other two images name a file that does not exist and
    // a remote address.
    ASSERT_TRUE(exporttest::writePicture(folder.filePath(QStringLiteral("pic.png")), 8, 6));
    const QUrl base = QUrl::fromLocalFile(folder.path() + QLatin1Char('/'));
    const AttributedString text = readHTML(
        QStringLiteral("<p>See <img src=\"pic.png\" alt=\"a pic\"/> and <img src=\"gone.png\" alt=\"missing\"/>"
                       " and <img src=\"https://example.org/remote.png\" alt=\"remote\"/></p>"),
        base);
    // Only the local picture becomes the object replacement character; the missing and the remote
    // image are replaced by their alt text.
    EXPECT_EQ(text.string(), QStringLiteral("See \uFFFC and missing and remote"));
    // Index 4 is right after "See ", where the replacement character sits.
    const QVariant value = text.attributeAtIndex(TextAttribute::Attachment, 4);
    ASSERT_TRUE(value.canConvert<TextAttachment>());
    const TextAttachment attachment = value.value<TextAttachment>();
    EXPECT_EQ(attachment.fileName, QStringLiteral("pic.png"));
    EXPECT_EQ(attachment.pixelSize, QSize(8, 6));
    EXPECT_EQ(attachment.contents, exporttest::readFile(folder.filePath(QStringLiteral("pic.png"))));
    // One attachment is enough for the text to be classed as an RTFD document.
    EXPECT_EQ(RichTextData::documentType(text), RichTextData::DocumentType::RTFD);
    // Plain text drops the replacement character, leaving the two spaces that surrounded it.
    EXPECT_EQ(RichTextData::plainText(text), QStringLiteral("See  and missing and remote"));
    // Without a base, relative pictures are not looked for.
    EXPECT_EQ(readHTML(QStringLiteral("<img src=\"pic.png\" alt=\"alt\">")).string(), QStringLiteral("alt"));
}

TEST(HTMLRichTextReader, DevicesPipesAndHugeFilesBecomeTheMissingPicturePlaceholder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(exporttest::writePicture(folder.filePath(QStringLiteral("pic.png")), 3, 3));
    // A named pipe blocks a reader until something writes to it, and /dev/zero never ends; the
    // test expects both to be refused.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    {
        QFile large(folder.filePath(QStringLiteral("large.png")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // resize() sets the file's length to 200 × 1024 × 1024 = 209715200 bytes without writing
        // its contents.
        ASSERT_TRUE(large.resize(200LL * 1024 * 1024));
    }
    const QUrl base = QUrl::fromLocalFile(folder.path() + QLatin1Char('/'));
    // The folder's own path is given as a src as well, so a directory is also tried as a picture.
    const AttributedString text = readHTML(
        QStringLiteral("<p><img src=\"/dev/zero\" alt=\"zero\"> <img src=\"pipe.png\" alt=\"pipe\">"
                       " <img src=\"large.png\" alt=\"large\"> <img src=\"%1\" alt=\"folder\">"
                       " <img src=\"pic.png\" alt=\"kept\"></p>")
            .arg(folder.path()),
        base);
    // Four alt texts and one replacement character: only the real picture is attached.
    EXPECT_EQ(text.string(), QStringLiteral("zero pipe large folder \uFFFC"));
    // The attachment on the last character is the 3 by 3 picture, not any of the refused paths.
    EXPECT_EQ(text.attributeAtIndex(TextAttribute::Attachment, text.string().size() - 1).value<TextAttachment>().pixelSize,
              QSize(3, 3));
}

TEST(RTFClipboard, UnreadablePicturePathsFinishWithPlaceholders)
{
    exporttest::DocumentWindow document;
    // The same refused sources as in the reader test, reached this time through Markdown and the
    // clipboard export; the pipe and the large file sit beside the document.
    ASSERT_EQ(::mkfifo(QFile::encodeName(document.path(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    {
        QFile large(document.path(QStringLiteral("large.png")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(200LL * 1024 * 1024));
    }
    exporttest::NotificationRecorder recorder(controllerNotices);
    // /dev/zero is absolute; the pipe and the large file are named relative to the document.
    QuilloMarkdownExportController::sharedExportController().copyRTFToClipboardWithData(dataFor(
        document.window.get(), QString(), QStringLiteral("A ![zero](/dev/zero) B ![pipe](pipe.png) C ![large](large.png) D\n")));
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The plain-text flavour holds each alt text where its picture would be.
    EXPECT_EQ(data->text(), QStringLiteral("A zero B pipe C large D"));
    // No picture group at all may appear in the RTF flavour.
    EXPECT_FALSE(data->data(QStringLiteral("text/rtf")).contains("\\pict"));
}

TEST(HTMLRichTextReader, MalformedMarkupNeverLosesText)
{
    // The input has a bare '<', a b and an i never closed, a b closed across paragraphs, an
    // unknown entity, a zero character reference and a stray end tag.
    const AttributedString text = readHTML(QStringLiteral("<p>a < b and <b>unclosed <i>deep</p><p>next</b> &unknown; &#0; </x>end"));
    // The bare '<' and the unknown entity stay as written, &#0; becomes U+FFFD, and the stray </x>
    // leaves only the text after it.
    EXPECT_EQ(text.string(), QStringLiteral("a < b and unclosed deep\nnext &unknown; \uFFFD end"));
}

TEST(RTFRenderer, DeliversRichTextOnceAndStopsCleanly)
{
    auto renderer = std::make_shared<QuilloRTFRenderer>();
    int calls = 0;
    std::optional<AttributedString> text;
    // The callback counts deliveries and keeps the rich text taken from the output.
    renderer->renderString(QStringLiteral("# Heading\n\nBody *text*.\n"), [&](std::optional<RenderOutput> output) {
        ++calls;
        text = renderedRichText(output);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }));
    // A condition that is never true makes waitUntil just run events for 200 ms, time enough for a
    // second delivery to show up if there were one.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), QStringLiteral("Heading\nBody text."));
    // After delivering, the renderer no longer holds the callback.
    EXPECT_FALSE(renderer->completionBlock()) << "cleared once delivered";

    int stopped = 0;
    // A render stopped before it finishes must never call its callback, even after 500 ms of
    // events.
    renderer->renderString(QStringLiteral("Text\n"), [&](std::optional<RenderOutput>) { ++stopped; });
    renderer->stopRenderer();
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_EQ(stopped, 0);
}

TEST(RTFFileExport, DocumentWithoutPicturesIsAFlatRTFFileThatReadsBack)
{
    exporttest::DocumentWindow document;
    QString proposed;
    const QString target = document.path(QStringLiteral("essay.rtf"));
    // Answers the panel with the target path and records the name it proposed.
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel& panel) {
        proposed = panel.nameFieldStringValue();
        return std::optional<QString>(target);
    });
    // Puts known text on the clipboard so the end of the test can show that the export left it
    // alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    exporttest::NotificationRecorder recorder(controllerNotices);
    QuilloMarkdownExportController::sharedExportController().exportRTFFileWithData(
        dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("# Title\n\nSome **bold** words — and more.\n")));
    // Waits for either notice; the first one posted must then be the finish notice.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }));
    // Clears the chooser so that later tests open real panels.
    ExportSavePanel::setChooserForTesting({});
    ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish);
    // The proposed name is the title plus the format's extension.
    EXPECT_EQ(proposed, QStringLiteral("Essay.rtf"));
    const QByteArray rtf = exporttest::readFile(target);
    // A flat RTF file starts with the RTF group header, rather than being a folder.
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
    platform::Error error;
    // The reader reports why it failed through the error, which is printed if the read fails.
    const std::optional<AttributedString> back = RTFDocumentReader::read(rtf, &error);
    ASSERT_TRUE(back) << qPrintable(error.localizedDescription());
    EXPECT_EQ(back->string().trimmed(), QStringLiteral("Title\nSome bold words — and more."));
    EXPECT_TRUE(fontAt(*back, QStringLiteral("bold")).bold());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept")) << "the clipboard is not used for rendering";
}

TEST(RTFFileExport, PicturesTravelInsideTheRTFFileAndAPackageIsWrittenOnlyWhenAskedFor)
{
    exporttest::DocumentWindow document;
    // A 20 by 10 picture beside the document, placed between two paragraphs of the Markdown.
    ASSERT_TRUE(exporttest::writePicture(document.path(QStringLiteral("figure.png")), 20, 10));
    const QByteArray png = exporttest::readFile(document.path(QStringLiteral("figure.png")));
    const QString markdown = QStringLiteral("Before\n\n![figure](figure.png)\n\nAfter\n");
    struct Case {
        bool package;
        const char* chosen;
        const char* proposed;
    } cases[] = {{false, "Essay-export.rtf", "Essay.rtf"}, {true, "Essay.rtfd", "Essay.rtfd"}};
    for (const Case& c : cases) {
        QString proposed;
        const QString target = document.path(QLatin1String(c.chosen));
        ExportSavePanel::setChooserForTesting([&](ExportSavePanel& panel) {
            proposed = panel.nameFieldStringValue();
            return std::optional<QString>(target);
        });
        exporttest::NotificationRecorder recorder(controllerNotices);
        QuilloMarkdownExportController& exports = QuilloMarkdownExportController::sharedExportController();
        const QuilloMarkdownExportData data = dataFor(document.window.get(), QStringLiteral("Essay"), markdown);
        c.package ? exports.exportRTFDFileWithData(data) : exports.exportRTFFileWithData(data);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }));
        ExportSavePanel::setChooserForTesting({});
        ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish);
        EXPECT_EQ(proposed, QLatin1String(c.proposed));
        QByteArray rtf;
        if (c.package) {
            // A package is a folder holding the picture under its own name and the text as
            // TXT.rtf.
            ASSERT_TRUE(QFileInfo(target).isDir());
            EXPECT_EQ(exporttest::readFile(QDir(target).filePath(QStringLiteral("figure.png"))), png);
            rtf = exporttest::readFile(QDir(target).filePath(QStringLiteral("TXT.rtf")));
            // The package's RTF names the picture file; the expected size is 15 times the pixel
            // size, 20 × 15 = 300 and 10 × 15 = 150.
            EXPECT_TRUE(rtf.contains("{{\\NeXTGraphic figure.png \\width300 \\height150}\\'ac}")) << rtf.constData();
        } else {
            ASSERT_TRUE(QFileInfo(target).isFile()) << "a user who chooses RTF gets an RTF file";
            EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".rtfd")));
            rtf = exporttest::readFile(target);
            // A flat file embeds the picture as a PNG picture group carrying its pixel size.
            EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw20\\pich10")) << rtf.constData();
            // The first 64 hex digits, the picture's first 32 bytes, must appear hex-encoded in
            // the RTF.
            EXPECT_TRUE(rtf.contains(png.toHex().left(64)));
        }
        // Neither form may leave the string QUILLOPICTURE in the RTF.
        EXPECT_FALSE(rtf.contains("QUILLOPICTURE"));
        const std::optional<AttributedString> back = RTFDocumentReader::read(rtf);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->string().contains(QStringLiteral("Before")));
        EXPECT_TRUE(back->string().contains(QStringLiteral("After")));
    }
    // After both exports the document folder holds no name containing ".tmp", hidden entries
    // included.
    EXPECT_TRUE(QDir(document.folder.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral(".tmp")).isEmpty());
}

TEST(RTFFileExport, NotesBecomeFootnotesAndListsAreNumberedOnce)
{
    exporttest::DocumentWindow document;
    const QString target = document.path(QStringLiteral("notes.rtf"));
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) { return std::optional<QString>(target); });
    exporttest::NotificationRecorder recorder(controllerNotices);
    // Two notes, a numbered list and a bullet list; the first note carries emphasis.
    QuilloMarkdownExportController::sharedExportController().exportRTFFileWithData(dataFor(
        document.window.get(), QStringLiteral("Notes"),
        QStringLiteral("A claim.[^a] Another.[^b]\n\n1. first\n2. second\n\n* bullet\n\n[^a]: The *first* note.\n[^b]: The second note.\n")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }));
    ExportSavePanel::setChooserForTesting({});
    ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish);
    const QByteArray rtf = exporttest::readFile(target);
    // Each note becomes one footnote group.
    EXPECT_EQ(rtf.count("{\\footnote"), 2) << rtf.constData();
    // Two notes, each with its mark once in the text and once in the note: 2 × 2 = 4.
    EXPECT_EQ(rtf.count("\\chftn"), 4) << "each mark numbers itself, in the text and in its note";
    EXPECT_TRUE(rtf.contains("The second note.}"));
    // No bracketed number is written; the numbering is left to whatever reads the RTF.
    EXPECT_FALSE(rtf.contains("[1]")) << "the marks are numbered by the reader";
    // Every list item's marker is its list text, never a second number in the text.
    EXPECT_TRUE(rtf.contains("{\\listtext"));
    // Looks for a group right after \ilvl0 that is not the list text but still holds "1." and a
    // tab, that is, a number written into the item's own text.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\\\\ilvl0 \\{(?!\\\\listtext)[^}]*1\\.\\\\tab")).match(QString::fromLatin1(rtf)).hasMatch());
    const std::optional<AttributedString> back = RTFDocumentReader::read(rtf);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->string().contains(QStringLiteral("A claim.")));
    // The second mark reads back as "2", and the paragraph ends right after it.
    EXPECT_TRUE(back->string().contains(QStringLiteral("Another.2\n"))) << "the paragraph ends after its last mark";
    EXPECT_TRUE(back->string().contains(QStringLiteral("The second note."))) << "the notes' text arrives";

    // As another word processor reads it: two real notes, each list item numbered once.
    QTemporaryDir work;
    // Without LibreOffice, the checks above on the bytes are all that is done.
    if (!exportedfiles::libreOfficeInstalled())
        GTEST_SKIP() << "LibreOffice is not installed: the RTF was checked by its bytes";
    QString error;
    // Converts to ODT and counts the real notes in it; the second note's text must appear once,
    // not also in the body.
    const std::optional<QString> odt = exportedfiles::libreOfficeConverted(target, QStringLiteral("odt"), work.path(), &error);
    ASSERT_TRUE(odt) << qPrintable(error);
    const std::optional<exportedfiles::ZipDocument> read = exportedfiles::readZipDocument(*odt);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->notes, 2) << qPrintable(read->text);
    EXPECT_TRUE(read->text.contains(QStringLiteral("The first note.")));
    EXPECT_EQ(read->text.count(QStringLiteral("The second note.")), 1);
    EXPECT_TRUE(read->text.contains(QStringLiteral("first")));
    // An item whose text still held its own number would read as "1.\tfirst".
    EXPECT_FALSE(read->text.contains(QStringLiteral("1.\tfirst"))) << "the list numbers its items itself";
}

TEST(RTFFileExport, RenderFailureEndsBeforeAnyPanelAndBadFoldersFail)
{
    exporttest::DocumentWindow document;
    int panels = 0;
    // The chooser always answers with a path inside folders that do not exist, so rendering
    // succeeds and only the save fails.
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) {
        ++panels;
        return std::optional<QString>(document.path(QStringLiteral("no/such/folder/x.rtf")));
    });
    exporttest::NotificationRecorder recorder(controllerNotices);
    QuilloMarkdownExportController::sharedExportController().exportRTFFileWithData(
        dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFail));
    // The panel opened exactly once before the failure.
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(recorder.posted()[0].userInfo.value(platform::LocalizedDescriptionKey).toString(),
              QStringLiteral("Failed to save RTF file."));
    // The failure carries an underlying error as well as its description.
    EXPECT_TRUE(recorder.posted()[0].userInfo.contains(platform::UnderlyingErrorKey));

    // Without the theme's template nothing renders, and no panel opens.
    QTemporaryDir empty;
    // Points the main bundle at an empty folder so the theme's template cannot be found; the saved
    // path is put back right after the failure notice.
    const QString saved = platform::Bundle::main().resourcePath();
    platform::Bundle::main().setResourcePath(empty.path());
    exporttest::NotificationRecorder failed(controllerNotices);
    QuilloMarkdownExportController::sharedExportController().exportRTFFileWithData(
        dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
    ASSERT_TRUE(failed.waitFor(ExportNotification::MarkdownExportDidFail));
    platform::Bundle::main().setResourcePath(saved);
    ExportSavePanel::setChooserForTesting({});
    // Still one panel: the render failure ended the export before any panel could open.
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(failed.posted()[0].userInfo.value(platform::LocalizedDescriptionKey).toString(),
              QStringLiteral("Failed to render HTML content."));
}

TEST(RTFClipboard, HoldsRichTextWithThePictureAndPlainText)
{
    exporttest::DocumentWindow document;
    ASSERT_TRUE(exporttest::writePicture(document.path(QStringLiteral("pic.png")), 5, 5));
    exporttest::NotificationRecorder recorder(controllerNotices);
    // The 5 by 5 picture sits inline between plain text and emphasis.
    QuilloMarkdownExportController::sharedExportController().copyRTFToClipboardWithData(
        dataFor(document.window.get(), QString(), QStringLiteral("Look at ![pic](pic.png) *done*\n")));
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
    // The plain-text flavour drops the picture, leaving the two spaces around it.
    EXPECT_EQ(data->text(), QStringLiteral("Look at  done"));
    const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
    // The RTF flavour embeds the PNG with its pixel size, as the flat file export does.
    EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw5\\pich5")) << rtf.constData();
    const QByteArray png = exporttest::readFile(document.path(QStringLiteral("pic.png")));
    EXPECT_TRUE(rtf.contains(png.toHex().left(64)));
    const std::optional<AttributedString> back = RTFDocumentReader::read(rtf);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->string().contains(QStringLiteral("done")));
}
