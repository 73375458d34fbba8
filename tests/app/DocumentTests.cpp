// The document and its controller on real files in temporary folders: reading and writing in
// every encoding and type, conversion with undo, names, the selection attribute, other writers,
// outside-editor events, printing, the folder menu, and the controller's opening rules.

#include "app/document/DocumentPrintOperation.h"
#include "app/document/QuilloDocument.h"
#include "app/document/SelectedRangeAttribute.h"
#include "app/document/TextDocumentController.h"
#include "editor/rtf/LibreOfficeConversion.h"
#include "platform/MenuItem.h"
#include "editor/DocxTestArchive.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/view/TextView.h"
#include "support/TestSupport.h"
#include "StandInConverter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>

using platform::Range;

namespace {

// A window controller with a real editor view on the document's storage.
class TestWindowController : public DocumentWindowControlling {
public:
    // Binds the editor view to the document's own text storage and undo stack, so selections set
    // through textView() and undo or redo through the document's undo manager act on the same text
    // the document reads and saves.
    explicit TestWindowController(QuilloDocument& document)
    {
        m_view.setTextStorage(document.textStorage());
        m_view.setUndoStack(document.undoManager());
    }
    // The const override hands out a mutable pointer to the member view; it stays valid only as
    // long as this window controller lives.
    TextView* textView() const override { return const_cast<TextView*>(&m_view); }
    // Counts format-change callbacks; the conversion test compares the count before and after
    // converting, so callbacks made while opening are not counted.
    void didChangeDocumentFormat() override { ++formatChanges; }
    // Records each revert result in call order; after one outside rewrite the other-writers test
    // expects exactly one entry, true.
    void setRevertedDocumentContent(bool success) override { reverts.append(success); }
    // Tests set `sheet` to make the window report an attached sheet. The opening-rules test uses
    // this to keep a transient untitled document from being taken over by the next file opened.
    bool hasAttachedSheet() const override { return sheet; }

    int formatChanges = 0;
    QList<bool> reverts;
    bool sheet = false;

private:
    TextView m_view;
};

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same; callers compare exact bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper, so the calling test goes on after a
// failed open. Truncate matters when shorter text replaces a longer file, as in the other-writers
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Another writer's file time, seconds after the time the file has now.
void laterFileTime(const QString& path, int seconds)
{
    // setFileTime needs an open file, hence ReadWrite. The new time is the file's current
    // modification time plus `seconds`: a file stamped at t becomes t + 2 s for laterFileTime(p,
    // 2). This gives a rewrite its own later time even when it lands within the file system's time
    // resolution.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime now = QFileInfo(path).lastModified();
    ASSERT_TRUE(file.setFileTime(now.addSecs(seconds), QFileDevice::FileModificationTime));
}

// The controller is one shared instance for the whole process, so settings and documents from one
// test reach the next unless SetUp and TearDown reset them.
TextDocumentController& controller() { return TextDocumentController::sharedDocumentController(); }

class DocumentTest : public ::testing::Test {
protected:
    // SetUp resets the defaults to plain text with the "md" extension, because several tests
    // change them. It installs a factory so every opened document gets a TestWindowController that
    // window() can cast back to. It also clears the current event and the sender's recorded
    // events, so the outside-editor test counts only its own sends.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QuilloUserDefaults::standardUserDefaults().setDefaultDocumentFormat(DocumentFormatPlainText);
        QuilloUserDefaults::standardUserDefaults().setPreferredPlainTextFileExtension(QStringLiteral("md"));
        controller().setWindowControllerFactory(
            [](QuilloDocument& document) { return std::make_unique<TestWindowController>(document); });
        controller().setCurrentAppleEvent(nullptr);
        static_cast<RecordingAppleEventSender&>(controller().appleEventSender()).clear();
    }
    void TearDown() override
    {
        // Closing the front document must remove it from documents(); otherwise this loop would
        // never end.
        while (!controller().documents().empty())
            controller().documents().front()->close();
        controller().setCurrentAppleEvent(nullptr);
        // Pending deferred deletions are flushed here, so objects scheduled for deletion during a
        // test are destroyed before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Every file lives in this fixture's temporary folder, which QTemporaryDir deletes with its
    // contents when the fixture is destroyed.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // Opens through the controller with display on. It returns nullptr on failure and fills
    // `error` only when one is passed.
    QuilloDocument* open(const QString& name, platform::Error* error = nullptr)
    {
        return controller().openDocumentWithContentsOfURL(url(name), true, error);
    }
    // The static_cast holds only because SetUp's factory makes every window controller a
    // TestWindowController.
    static TestWindowController* window(QuilloDocument* document)
    {
        return static_cast<TestWindowController*>(document->windowController());
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DocumentTest, PlainTextEncodingsRoundTrip)
{
    // Each case gives a file's raw bytes, the text they must read as, the encoding the document
    // must report, and the bytes a save with no edits must produce.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char16_t* text;
        StringEncoding documentEncoding;  // the encoding the document writes back in
        QByteArray written;               // the bytes after an edit-free save
    };
    // The UTF-16 cases pass explicit lengths (10 and 8) because their bytes contain zeros, which
    // would end a C string early. The mixed CR, LF and CRLF case expects the text and the written
    // bytes unchanged, so line endings are kept, not normalized. In the UTF-8 case with a
    // byte-order mark, the mark is absent from the text but written back.
    const Case cases[] = {
        {"utf8.md", "caf\xC3\xA9\r\nline two\r\n", u"caf\u00e9\r\nline two\r\n", StringEncodings::UTF8,
         "caf\xC3\xA9\r\nline two\r\n"},
        {"ascii.txt", "plain\rold mac\nunix\r\n", u"plain\rold mac\nunix\r\n", StringEncodings::UTF8,
         "plain\rold mac\nunix\r\n"},
        // Files go back in the encoding they came in, with their byte-order mark.
        {"utf16.md", QByteArray("\xFF\xFE" "h\0i\0\x1b\x20\n\0", 10), u"hi\u201b\n",
         StringEncodings::UTF16LittleEndian, QByteArray("\xFF\xFE" "h\0i\0\x1b\x20\n\0", 10)},
        {"utf16be.md", QByteArray("\xFE\xFF" "\0h\0i\0\n", 8), u"hi\n", StringEncodings::UTF16BigEndian,
         QByteArray("\xFE\xFF" "\0h\0i\0\n", 8)},
        {"bom.md", "\xEF\xBB\xBFwith mark", u"with mark", StringEncodings::UTF8, "\xEF\xBB\xBFwith mark"},
        {"latin1.txt", "Le na\xEF" "f caf\xE9 \xE0 Z\xFCrich\n", u"Le na\u00eff caf\u00e9 \u00e0 Z\u00fcrich\n",
         StringEncodings::ISOLatin1, "Le na\xEF" "f caf\xE9 \xE0 Z\xFCrich\n"},
        {"cp1252.txt", "\x93Quoted\x94 d\xE9j\xE0 vu costs \x80" "5\n", u"\u201cQuoted\u201d d\u00e9j\u00e0 vu costs \u20ac5\n",
         StringEncodings::WindowsCP1252, "\x93Quoted\x94 d\xE9j\xE0 vu costs \x80" "5\n"},
        {"macroman.md", "caf\x8E cr\x8Fme br\x9El\x8E" "e\n", u"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e\n",
         StringEncodings::MacOSRoman, "caf\x8E cr\x8Fme br\x9El\x8E" "e\n"},
    };
    // For each case: write the bytes, open, check text, encoding, format and type, save unedited,
    // compare the bytes, close. Closing matters because reopening an open file only brings the
    // existing document forward.
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        writeFile(path(name), c.bytes);
        platform::Error error;
        QuilloDocument* document = open(name, &error);
        // The error's description is streamed into the failure message, so a case that fails to
        // open says why.
        ASSERT_NE(document, nullptr) << c.name << " " << error.localizedDescription().toStdString();
        EXPECT_EQ(document->textStorage()->string(), QString::fromUtf16(c.text)) << c.name;
        EXPECT_EQ(document->encoding(), c.documentEncoding) << c.name;
        EXPECT_EQ(document->documentFormat(), DocumentFormatPlainText) << c.name;
        EXPECT_EQ(document->fileType(), kUTTypePlainText) << c.name;
        // The character counter must agree with the storage length. For the little-endian UTF-16
        // case, "hi", U+201B and "\n" give 4.
        EXPECT_EQ(document->textCounters()->characterCount(), document->textStorage()->length()) << c.name;
        // The save runs with no edit, so any difference in the written bytes comes from the
        // encoding, the byte-order mark or the line endings alone.
        ASSERT_TRUE(document->saveDocument(&error)) << c.name;
        EXPECT_EQ(readFile(path(name)), c.written) << c.name;
        document->close();
    }
}

TEST_F(DocumentTest, MacRomanTextThatCannotBeWrittenBackFailsClearly)
{
    writeFile(path(QStringLiteral("roman.txt")), "Le na\x8F" "f caf\x8E d\x8E" "cor\n");
    QuilloDocument* document = open(QStringLiteral("roman.txt"));
    ASSERT_NE(document, nullptr);
    // The document must detect Mac OS Roman first; otherwise the later save would not test writing
    // in that encoding.
    ASSERT_EQ(document->encoding(), StringEncodings::MacOSRoman);
    // Range(0, 0) inserts at the start without replacing anything. The CJK character has no place
    // in Mac OS Roman.
    document->textStorage()->replaceCharacters(Range(0, 0), QStringLiteral("\u65e5 "));
    platform::Error error;
    // The save must fail with code 517 and leave the original bytes on disk. The file is not
    // truncated or half-written.
    EXPECT_FALSE(document->saveDocument(&error));
    EXPECT_EQ(error.code, 517);
    EXPECT_EQ(readFile(path(QStringLiteral("roman.txt"))), QByteArray("Le na\x8F" "f caf\x8E d\x8E" "cor\n"))
        << "the file is untouched";
}

TEST_F(DocumentTest, RichTextReadsAndWritesRTF)
{
    // The color table's first entry is empty, so \cf1 picks the red entry. Only "friend" is bold
    // and red; \par ends the first paragraph.
    writeFile(path(QStringLiteral("letter.rtf")),
              "{\\rtf1\\ansi{\\fonttbl\\f0 Times;}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs28 Dear {\\b\\cf1 friend},\\par Bye}");
    QuilloDocument* document = open(QStringLiteral("letter.rtf"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->documentFormat(), DocumentFormatRichText);
    EXPECT_EQ(document->fileType(), kUTTypeRTF);
    // The RTF \par reads as a single "\n".
    EXPECT_EQ(document->textStorage()->string(), QStringLiteral("Dear friend,\nBye"));
    // A rich text document offers RTF as its only Save As type.
    EXPECT_EQ(document->writableTypesForSaveOperation(SaveOperation::SaveAs), QStringList{kUTTypeRTF});

    // Range(0, 4) covers "Dear", which becomes "Hello" and shifts the rest one character right.
    document->textStorage()->replaceCharacters(Range(0, 4), QStringLiteral("Hello"));
    platform::Error error;
    ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
    const QByteArray written = readFile(path(QStringLiteral("letter.rtf")));
    ASSERT_TRUE(written.startsWith("{\\rtf1"));
    document->close();
    QuilloDocument* again = open(QStringLiteral("letter.rtf"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->textStorage()->string(), QStringLiteral("Hello friend,\nBye"));
    // Index 6 is the 'f' of "friend" in "Hello friend,": "Hello" is 0 to 4 and the space is 5. It
    // is the first character of the bold red run, so the run survived the write and the reread.
    const TextAttributes bold = again->textStorage()->attributesAtIndex(6);
    EXPECT_TRUE(TextAttributeValues::font(bold).bold());
    EXPECT_EQ(bold.value(TextAttribute::ForegroundColor).value<QColor>(), QColor(255, 0, 0));
}

// A file saved with changes tracked reads as it stands once they are accepted: deleted words,
// a deleted paragraph mark, a deleted note and a deleted table cell's text are gone, inserted
// words are ordinary text, and saving writes none of the deleted text back.
TEST_F(DocumentTest, TrackedChangesReadAsAccepted)
{
    // The fixture is copied into the temporary folder, so the save below writes over the copy and
    // never the fixture.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLO_APP_FIXTURES "/tracked-changes.rtf"), path(QStringLiteral("minutes.rtf"))));
    QuilloDocument* document = open(QStringLiteral("minutes.rtf"));
    ASSERT_NE(document, nullptr);
    const QString expected = QStringLiteral("The meeting is on Tuesday at noon.\nBring the notes.Room 4 is booked.\n"
                                            "Lunch follows.\nCake\t\t\nEnd.\n");
    EXPECT_EQ(document->textStorage()->string(), expected);
    // Per the test's comment, "Tuesday" was an inserted change. Equal attributes with index 0 show
    // no revision marking is left on it.
    const qsizetype inserted = expected.indexOf(QStringLiteral("Tuesday"));
    EXPECT_EQ(document->textStorage()->attributesAtIndex(inserted), document->textStorage()->attributesAtIndex(0));
    EXPECT_TRUE(TextAttributeValues::font(document->textStorage()->attributesAtIndex(expected.indexOf(QLatin1Char('4')))).bold());

    // expected.size() - 1 is the last "\n", so " Thanks." goes just before it. This gives the save
    // a real edit to write.
    document->textStorage()->replaceCharacters(Range(expected.size() - 1, 0), QStringLiteral(" Thanks."));
    platform::Error error;
    ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();
    const QByteArray written = readFile(path(QStringLiteral("minutes.rtf")));
    // None of these words may appear in the written RTF, so the tracked deletions are not carried
    // back into the file.
    for (const char* gone : {"Monday", "slides", "Pie", "Ask first", "included"})
        EXPECT_FALSE(written.contains(gone)) << gone;
}

TEST_F(DocumentTest, WordFilesBecomeUntitledRichText)
{
    // minimalDocx wraps the given paragraph XML in a Word archive; the one run's text is "From
    // Word".
    const QByteArray docx = docxtest::minimalDocx("<w:p><w:r><w:t>From Word</w:t></w:r></w:p>");
    writeFile(path(QStringLiteral("report.docx")), docx);
    QuilloDocument* document = open(QStringLiteral("report.docx"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->textStorage()->string(), QStringLiteral("From Word"));
    // The document has no file URL, so a save must go through Save As and cannot write RTF over
    // the .docx.
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_EQ(document->documentFormat(), DocumentFormatRichText);
    EXPECT_EQ(document->fileType(), kUTTypeRTF);
    SavePanelSettings panel;
    document->prepareSavePanel(panel);
    // The save panel still suggests the Word file's base name, "report", without its extension.
    EXPECT_EQ(panel.nameFieldStringValue, QStringLiteral("report"));
    EXPECT_EQ(document->fileNameExtensionForType(document->fileType(), SaveOperation::SaveAs), QStringLiteral("rtf"));
    // The Word file's bytes must match what was written before opening.
    EXPECT_EQ(readFile(path(QStringLiteral("report.docx"))), docx);
}

namespace {

// A Word 2003 XML document whose three runs read "Old ", a bold "bold" and " words.".
const QByteArray kWord2003XML = R"x(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<?mso-application progid="Word.Document"?>
<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml"><w:body>
<w:p><w:r><w:t>Old </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t> words.</w:t></w:r></w:p>
</w:body></w:wordDocument>)x";

} // namespace

TEST_F(DocumentTest, Word2003XMLAndWord97FilesOpenThroughLibreOfficeAsUntitledRichText)
{
    // The converter object hands this archive back as its result. xml:space="preserve" keeps the
    // spaces around "bold", so the text reads "Old bold words.".
    const QByteArray converted =
        docxtest::minimalDocx("<w:p><w:r><w:t xml:space=\"preserve\">Old </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r>"
                              "<w:r><w:t xml:space=\"preserve\"> words.</w:t></w:r></w:p>");
    // `filter` is the import filter expected after --infilter=. `input` is the expected ending of
    // the last argument, which is the file's path inside the conversion's private folder.
    struct Case { const char* name; QByteArray contents; const char* filter; const char* input; };
    const Case cases[] = {
        {"report.xml", kWord2003XML, "MS Word 2003 XML", "/text.xml"},
        {"old.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, '\0'), "MS Word 97", "/text.doc"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        writeFile(path(name), c.contents);
        {
            // The converter object is scoped to this block, so its result and recorded arguments
            // apply only to the open inside it.
            StandInConverter converter(converted);
            platform::Error error;
            QuilloDocument* document = open(name, &error);
            ASSERT_NE(document, nullptr) << c.name << qPrintable(error.localizedDescription());
            EXPECT_EQ(document->textStorage()->string(), QStringLiteral("Old bold words.")) << c.name;
            // Index 4 is the 'b' of "bold": "Old " takes indexes 0 to 3.
            EXPECT_TRUE(TextAttributeValues::font(document->textStorage()->attributesAtIndex(4)).bold()) << c.name;
            EXPECT_TRUE(document->fileURL().isEmpty()) << c.name;
            EXPECT_EQ(document->documentFormat(), DocumentFormatRichText) << c.name;
            EXPECT_EQ(document->fileType(), kUTTypeRTF) << c.name;
            // The Word or XML file is only read; its bytes must be the same after opening.
            EXPECT_EQ(readFile(path(name)), c.contents) << c.name << ": the Word file is never written";
            const QStringList arguments = converter.arguments();
            EXPECT_TRUE(arguments.contains(QStringLiteral("--infilter=") + QLatin1String(c.filter))) << c.name;
            EXPECT_TRUE(arguments.contains(QStringLiteral("docx:MS Word 2007 XML"))) << c.name;
            ASSERT_FALSE(arguments.isEmpty());
            EXPECT_TRUE(arguments.last().endsWith(QLatin1String(c.input))) << c.name;
            // What LibreOffice writes for itself, its profile and its cache of the installation's
            // shared packages, is in the private folder: concurrent runs share none of it.
            const QString privateFolder = QFileInfo(arguments.last()).absolutePath() + QLatin1Char('/');
            // Both settings must name a location inside the private folder. mid(setting.size())
            // drops the "-env:...=" prefix, and the rest is a file URL turned into a local path
            // for the comparison.
            for (const QLatin1String setting : {QLatin1String("-env:UserInstallation="), QLatin1String("-env:UNO_SHARED_PACKAGES_CACHE=")}) {
                const auto given = std::find_if(arguments.begin(), arguments.end(),
                                                [&](const QString& argument) { return argument.startsWith(setting); });
                ASSERT_NE(given, arguments.end()) << c.name << " " << setting.data();
                EXPECT_TRUE(QUrl(given->mid(setting.size())).toLocalFile().startsWith(privateFolder)) << qPrintable(*given);
            }
            // The private folder that held the input copy must already be deleted when open()
            // returns.
            EXPECT_FALSE(QFileInfo::exists(arguments.last())) << c.name << ": the private folder is gone";
            document->close();
        }
        {
            // A conversion that fails says which kind of file could not be opened, and why.
            StandInConverter failing{QByteArray()};
            platform::Error error;
            EXPECT_EQ(open(name, &error), nullptr) << c.name;
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("couldn\u2019t be opened"))) << c.name;
            EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("could not be loaded")))
                << c.name << qPrintable(error.localizedFailureReason());
        }
        {
            // Without LibreOffice the message names it.
            const QByteArray searchPath = qgetenv("PATH");
            QTemporaryDir emptyPath;
            qputenv("PATH", emptyPath.path().toUtf8());
            platform::Error error;
            QuilloDocument* document = open(name, &error);
            qputenv("PATH", searchPath);
            EXPECT_EQ(document, nullptr) << c.name;
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("needs LibreOffice"))) << c.name;
        }
    }

    // Other XML is no document Quillo opens.
    writeFile(path(QStringLiteral("data.xml")), "<root><item>1</item></root>");
    platform::Error error;
    EXPECT_EQ(open(QStringLiteral("data.xml"), &error), nullptr);
    EXPECT_EQ(error.code, 262);
}

TEST_F(DocumentTest, ConversionIsUndoneWithItsFile)
{
    writeFile(path(QStringLiteral("notes.md")), "# Notes\n");
    QuilloDocument* document = open(QStringLiteral("notes.md"));
    ASSERT_NE(document, nullptr);
    // The count is taken after opening, so only the conversion's own format callbacks are
    // compared.
    const int changesBefore = window(document)->formatChanges;
    document->convertDocumentToRichText();
    EXPECT_EQ(document->documentFormat(), DocumentFormatRichText);
    EXPECT_EQ(document->fileType(), kUTTypeRTF);
    // The converted document drops its file URL and becomes untitled, as the Word files do.
    EXPECT_TRUE(document->fileURL().isEmpty()) << "the Markdown file is never written over as RTF";
    EXPECT_GT(window(document)->formatChanges, changesBefore);
    EXPECT_TRUE(document->isDocumentEdited());

    // One undo brings back the file URL, the plain-text format and type, and the clean state
    // together, so the conversion is a single undo step.
    document->undoManager()->undo();
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("notes.md")));
    EXPECT_EQ(document->documentFormat(), DocumentFormatPlainText);
    EXPECT_EQ(document->fileType(), kUTTypePlainText);
    EXPECT_FALSE(document->isDocumentEdited());
    // Redo repeats the whole conversion, including dropping the file URL.
    document->undoManager()->redo();
    EXPECT_EQ(document->documentFormat(), DocumentFormatRichText);
    EXPECT_TRUE(document->fileURL().isEmpty());
}

TEST_F(DocumentTest, DisplayNamesComeFromTheText)
{
    // The plain-text cases show the priorities. A "title:" line anywhere wins and is trimmed.
    // Otherwise a Markdown heading is used, with its closing hashes dropped. Otherwise the first
    // three words are used, and empty text falls back to "Untitled". Rich text ignores the title
    // line: from "Title: not used..." only "Title" is kept.
    struct Case { DocumentFormat format; const char16_t* text; const char* expected; };
    const Case cases[] = {
        {DocumentFormatPlainText, u"Intro\ntitle:   My Title  \nmore", "My Title"},
        {DocumentFormatPlainText, u"Some words\n## Heading Two ##\n", "Heading Two"},
        {DocumentFormatPlainText, u"one two three four five", "one two three"},
        {DocumentFormatPlainText, u"single", "single"},
        {DocumentFormatPlainText, u"", "Untitled"},
        {DocumentFormatRichText, u"Rich text name here", "Rich text name"},
        {DocumentFormatRichText, u"Title: not used in rich text", "Title"},
    };
    for (const Case& c : cases) {
        platform::Error error;
        QuilloDocument* document = controller().openUntitledDocumentAndDisplay(false, &error);
        ASSERT_NE(document, nullptr);
        document->setDocumentFormat(c.format);
        document->textStorage()->setAttributedString(AttributedString(QString::fromUtf16(c.text)));
        const QString name = document->suggestedDisplayName();
        // "Untitled" is matched by prefix, because with other untitled documents open the name may
        // carry a number.
        EXPECT_TRUE(name == QString::fromLatin1(c.expected) || (QString::fromLatin1(c.expected) == QLatin1String("Untitled")
                                                                 && name.startsWith(QStringLiteral("Untitled"))))
            << c.expected << " got " << name.toStdString();
        document->close();
    }
    // A run of hashes that the heading pattern would try pair by pair: that search gives up, and
    // the words after it name the document.
    QuilloDocument* document = controller().openUntitledDocumentAndDisplay(false, nullptr);
    ASSERT_NE(document, nullptr);
    document->textStorage()->setAttributedString(
        AttributedString(QStringLiteral("#").repeated(30000) + QStringLiteral("\nnamed by these words")));
    EXPECT_EQ(document->suggestedDisplayName(), QStringLiteral("named by these"));
    document->close();
}

TEST_F(DocumentTest, SaveAsRemembersThePlainTextExtension)
{
    QuilloDocument* document = controller().openUntitledDocumentAndDisplay(false, nullptr);
    ASSERT_NE(document, nullptr);
    document->textStorage()->setAttributedString(AttributedString(QStringLiteral("Text")));
    platform::Error error;
    // The panel callback checks the settings the document prepared and answers with the URL the
    // user would pick. The first allowed type is "md", the preference from SetUp;
    // allowsOtherFileTypes lets the ".markdown" answer be accepted.
    ASSERT_TRUE(document->runModalSavePanelForSaveOperation(
        SaveOperation::SaveAs, [&](const SavePanelSettings& panel) {
            EXPECT_EQ(panel.allowedFileTypes.first(), QStringLiteral("md"));
            EXPECT_TRUE(panel.allowsOtherFileTypes);
            return url(QStringLiteral("saved.markdown"));
        }, &error));
    // Save As to a plain-text name makes that name's extension the new preference.
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().preferredPlainTextFileExtension(), QStringLiteral("markdown"));
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("saved.markdown")));
    EXPECT_EQ(readFile(path(QStringLiteral("saved.markdown"))), QByteArray("Text"));

    // Autosaves never change the preference.
    QuilloUserDefaults::standardUserDefaults().setPreferredPlainTextFileExtension(QStringLiteral("txt"));
    // Range(4, 0) is the end of "Text", so the file should read "Text!"; updateChangeCount marks
    // the edit so there is something to autosave.
    document->textStorage()->replaceCharacters(Range(4, 0), QStringLiteral("!"));
    document->updateChangeCount(DocumentChange::Done);
    // The autosave writes in place to the document's own file, and afterwards
    // hasUnautosavedChanges() is false.
    ASSERT_TRUE(document->autosaveDocument(&error));
    EXPECT_EQ(readFile(path(QStringLiteral("saved.markdown"))), QByteArray("Text!"));
    EXPECT_FALSE(document->hasUnautosavedChanges());
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().preferredPlainTextFileExtension(), QStringLiteral("txt"));
}

TEST_F(DocumentTest, SelectionAttributeIsKeptInTheFile)
{
    writeFile(path(QStringLiteral("selected.md")), "0123456789abcdefghij");
    // A probe attribute is set first; file systems that refuse user extended attributes skip the
    // test rather than fail it.
    if (::setxattr(QFile::encodeName(path(QStringLiteral("selected.md"))).constData(), "user.quillo.probe", "x", 1, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system refuses user extended attributes";
    QuilloDocument* document = open(QStringLiteral("selected.md"));
    ASSERT_NE(document, nullptr);
    // A freshly written file has no selection attribute, so the getter reports not found.
    EXPECT_TRUE(document->getSelectedRangeExtendedAttribute().isNotFound());
    document->textView()->setSelectedRange(Range(12, 5));
    // Preparing to close writes the current selection, 5 characters from index 12, as the text
    // "{12, 5}".
    document->documentShouldClose(false);
    char value[64] = {};
    const ssize_t length = ::getxattr(QFile::encodeName(path(QStringLiteral("selected.md"))).constData(),
                                      "user.org.quillo.Quillo.selectedRange", value, sizeof value);
    // getxattr returns the value's length, so the QByteArray holds exactly the bytes written,
    // without a terminator.
    EXPECT_EQ(QByteArray(value, int(length)), QByteArray("{12, 5}"));
    EXPECT_EQ(document->getSelectedRangeExtendedAttribute(), Range(12, 5));

    // Values of 128 bytes or more are not trusted; an untitled document writes nothing.
    EXPECT_TRUE(SelectedRangeAttribute::write(path(QStringLiteral("selected.md")), Range(1, 2)));
    // 130 bytes is over the 128-byte limit, so the document reads the oversized value as not
    // found, although write() just stored a valid one.
    const QByteArray big(130, '1');
    ::setxattr(QFile::encodeName(path(QStringLiteral("selected.md"))).constData(),
               "user.org.quillo.Quillo.selectedRange", big.constData(), size_t(big.size()), 0);
    EXPECT_TRUE(document->getSelectedRangeExtendedAttribute().isNotFound());
    QuilloDocument* untitled = controller().openUntitledDocumentAndDisplay(false, nullptr);
    // The untitled document is left open here; TearDown closes it with the rest.
    EXPECT_TRUE(untitled->getSelectedRangeExtendedAttribute().isNotFound());
    struct Case { const char* text; Range expected; };
    // Parsing rules: "{3, 4}" is location 3, length 4. A bare "7" is location 7 with length 0.
    // Unparsable text gives (0, 0). A negative location gives notFound with length 0.
    const Case cases[] = {{"{3, 4}", Range(3, 4)}, {"7", Range(7, 0)}, {"none", Range(0, 0)}, {"{-1, 2}", Range(Range::notFound, 0)}};
    for (const Case& c : cases)
        EXPECT_EQ(SelectedRangeAttribute::rangeFromString(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST_F(DocumentTest, OtherWritersAreFollowedUnlessTheUserHasEdits)
{
    writeFile(path(QStringLiteral("shared.md")), "first version of the text");
    QuilloDocument* document = open(QStringLiteral("shared.md"));
    ASSERT_NE(document, nullptr);
    // Range(6, 7) is "version" in "first version of the text": "first " takes indexes 0 to 5.
    document->textView()->setSelectedRange(Range(6, 7));
    // A probe step is pushed and the document marked clean, so the outside rewrite meets an
    // unedited document that already has undo history.
    document->undoManager()->push(new QUndoCommand(QStringLiteral("probe")));
    document->updateChangeCount(DocumentChange::Cleared);
    {
        // Another program replaces the file the safe way: written aside, renamed over, with a
        // file time of its own.
        QSaveFile other(path(QStringLiteral("shared.md")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("now the first version of the text");
        ASSERT_TRUE(other.commit());
        laterFileTime(path(QStringLiteral("shared.md")), 2);
    }
    // Polls for up to 5000 ms until the document has reread the file.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return document->textStorage()->string() == QStringLiteral("now the first version of the text"); }, 5000));
    // Still on "version", which the other program's words before it moved.
    EXPECT_EQ(document->textView()->selectedRange(), Range(14, 7));
    EXPECT_EQ(window(document)->reverts, QList<bool>{true});
    // The text it replaced is one undo step away.
    document->undoManager()->undo();
    EXPECT_EQ(document->textStorage()->string(), QStringLiteral("first version of the text"));
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager()->redo();
    EXPECT_EQ(document->textStorage()->string(), QStringLiteral("now the first version of the text"));
    EXPECT_FALSE(document->isDocumentEdited());

    // With unsaved edits the user's text stays.
    document->textStorage()->replaceCharacters(Range(0, 0), QStringLiteral("mine "));
    document->updateChangeCount(DocumentChange::Done);
    const QString edited = document->textStorage()->string();
    writeFile(path(QStringLiteral("shared.md")), "third version");
    laterFileTime(path(QStringLiteral("shared.md")), 4);
    // With unsaved edits the outside change is only recorded in outsideChange(); the text must
    // stay exactly as the user left it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }));
    EXPECT_EQ(document->textStorage()->string(), edited);

    // While another in-process writer holds the file, notices are ignored.
    bool wrote = false;
    // While the writer block runs, relinquishToWriter() reports true and notices are ignored.
    // Calling reacquire() ends that state, so afterwards it reports false again.
    document->relinquishPresentedItemToWriter([&](const Document::Reacquirer& reacquire) {
        EXPECT_TRUE(document->relinquishToWriter());
        wrote = true;
        reacquire();
    });
    EXPECT_TRUE(wrote);
    EXPECT_FALSE(document->relinquishToWriter());
}

TEST_F(DocumentTest, OutsideEditorClientsHearOfSavesAndTheClose)
{
    writeFile(path(QStringLiteral("remote.md")), "from the client");
    // The open event carries the file's URL as its direct object. Its property record carries the
    // sender's code and a token of type "tokn"; both must come back in every later notice.
    AppleEvent openEvent;
    openEvent.eventClass = AppleEventCodes::CoreEventClass;
    openEvent.eventID = AppleEventCodes::OpenDocuments;
    openEvent.parameters.insert(AppleEventCodes::DirectObject,
                           {AppleEventCodes::FileURL, url(QStringLiteral("remote.md")).toString().toUtf8(), {}});
    AppleEventDescriptor properties;
    properties.record.insert(AppleEventCodes::FileSender,
                             {AppleEventCodes::TypeCode, AppleEventDescriptor::bytesOfCode(fourCharCode("Cyb1")), {}});
    properties.record.insert(AppleEventCodes::SenderToken, {fourCharCode("tokn"), "secret-token", {}});
    openEvent.parameters.insert(AppleEventCodes::PropertyData, properties);
    // The current event is set only around the open, so only this open reads its parameters.
    controller().setCurrentAppleEvent(&openEvent);
    QuilloDocument* document = open(QStringLiteral("remote.md"));
    controller().setCurrentAppleEvent(nullptr);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->isODBDocument());
    // The sender's code is stored as the remote ID and used to address later notices.
    EXPECT_EQ(document->odbParameters()->value(QStringLiteral("remoteID")).toUInt(), fourCharCode("Cyb1"));
    // Files opened for an outside editor are kept out of the recent documents list.
    EXPECT_FALSE(controller().recentDocumentURLs().contains(url(QStringLiteral("remote.md"))));

    platform::Error error;
    // A save in place, a Save As to moved.md and the close should each send one notice, three in
    // all.
    ASSERT_TRUE(document->saveDocument(&error));
    ASSERT_TRUE(document->saveToURL(url(QStringLiteral("moved.md")), kUTTypePlainText, SaveOperation::SaveAs, &error));
    document->close();
    const QList<AppleEvent> sent = static_cast<RecordingAppleEventSender&>(controller().appleEventSender()).sentEvents();
    ASSERT_EQ(sent.size(), 3);
    // Each notice goes to the sender's application code, with the token's bytes and its original
    // type copied unchanged.
    for (const AppleEvent& event : sent) {
        EXPECT_EQ(event.eventClass, AppleEventCodes::EditorSuite);
        EXPECT_EQ(event.target.type, AppleEventCodes::ApplicationSignature);
        EXPECT_EQ(event.target.fourCharCodeValue(), fourCharCode("Cyb1"));
        ASSERT_NE(event.parameter(AppleEventCodes::Token), nullptr);
        EXPECT_EQ(event.parameter(AppleEventCodes::Token)->data, QByteArray("secret-token"));
        EXPECT_EQ(event.parameter(AppleEventCodes::Token)->type, fourCharCode("tokn"));
    }
    // The first notice names the original file and has no new-location parameter. The second adds
    // moved.md as the new location. The close notice names moved.md, the file the document ended
    // on.
    EXPECT_EQ(sent.at(0).eventID, AppleEventCodes::FileModified);
    EXPECT_EQ(sent.at(0).parameter(AppleEventCodes::DirectObject)->data, url(QStringLiteral("remote.md")).toString().toUtf8());
    EXPECT_EQ(sent.at(0).parameter(AppleEventCodes::NewLocation), nullptr);
    EXPECT_EQ(sent.at(1).eventID, AppleEventCodes::FileModified);
    EXPECT_EQ(sent.at(1).parameter(AppleEventCodes::NewLocation)->data, url(QStringLiteral("moved.md")).toString().toUtf8());
    EXPECT_EQ(sent.at(2).eventID, AppleEventCodes::FileClosed);
    EXPECT_EQ(sent.at(2).parameter(AppleEventCodes::DirectObject)->data, url(QStringLiteral("moved.md")).toString().toUtf8());
}

TEST_F(DocumentTest, ControllerOpeningRules)
{
    // An upper-case ".MD" extension is refused like the PDF. The check is case-sensitive, as the
    // folder menu's is.
    writeFile(path(QStringLiteral("upper.MD")), "x");
    writeFile(path(QStringLiteral("paper.pdf")), "%PDF");
    writeFile(path(QStringLiteral("lower.md")), "lower");
    for (const char* name : {"upper.MD", "paper.pdf"}) {
        platform::Error error;
        EXPECT_EQ(open(QString::fromLatin1(name), &error), nullptr) << name;
        // Each refusal uses the same domain and code, 262, and carries no user info.
        EXPECT_EQ(error.domain, platform::CocoaErrorDomain);
        EXPECT_EQ(error.code, 262) << name;
        EXPECT_TRUE(error.userInfo.isEmpty());
    }
    // Failed opens must leave no document behind.
    EXPECT_TRUE(controller().documents().empty());

    // Launch: the automatic untitled document is transient and takes the first file opened.
    AppleEvent launch;
    launch.eventClass = AppleEventCodes::CoreEventClass;
    launch.eventID = AppleEventCodes::OpenApplication;
    controller().setCurrentAppleEvent(&launch);
    // Only an untitled document made while the open-application event is current becomes
    // transient.
    QuilloDocument* untitled = controller().openUntitledDocumentAndDisplay(true, nullptr);
    controller().setCurrentAppleEvent(nullptr);
    ASSERT_NE(untitled, nullptr);
    EXPECT_TRUE(untitled->transient());
    // Opening a file into the transient document reuses it: the same pointer comes back, still one
    // document, now named and filled from lower.md.
    QuilloDocument* opened = open(QStringLiteral("lower.md"));
    EXPECT_EQ(opened, untitled);
    EXPECT_EQ(controller().documents().size(), 1u);
    EXPECT_EQ(opened->displayName(), QStringLiteral("lower.md"));
    EXPECT_EQ(opened->textStorage()->string(), QStringLiteral("lower"));
    // Opening an already open file returns its document instead of a second copy.
    EXPECT_EQ(open(QStringLiteral("lower.md")), opened) << "an open file is brought forward, not opened twice";

    // A typed-into or sheet-bearing untitled document is not replaced.
    opened->close();
    controller().setCurrentAppleEvent(&launch);
    untitled = controller().openUntitledDocumentAndDisplay(true, nullptr);
    controller().setCurrentAppleEvent(nullptr);
    // An attached sheet blocks reuse, so second.md opens in its own document.
    window(untitled)->sheet = true;
    writeFile(path(QStringLiteral("second.md")), "second");
    QuilloDocument* second = open(QStringLiteral("second.md"));
    EXPECT_NE(second, untitled);
    EXPECT_EQ(controller().documents().size(), 2u);
    EXPECT_FALSE(untitled->transient()) << "a second document ends the first one's transience";

    // DOCX into a transient document: untitled rich text, the Word file untouched.
    while (!controller().documents().empty())
        controller().documents().front()->close();
    controller().setCurrentAppleEvent(&launch);
    untitled = controller().openUntitledDocumentAndDisplay(true, nullptr);
    controller().setCurrentAppleEvent(nullptr);
    writeFile(path(QStringLiteral("w.docx")), docxtest::minimalDocx("<w:p><w:r><w:t>Word</w:t></w:r></w:p>"));
    // A Word file also fills the transient document, but as untitled rich text, like any Word
    // file.
    QuilloDocument* word = open(QStringLiteral("w.docx"));
    EXPECT_EQ(word, untitled);
    EXPECT_TRUE(word->fileURL().isEmpty());
    EXPECT_EQ(word->documentFormat(), DocumentFormatRichText);
    EXPECT_EQ(word->textStorage()->string(), QStringLiteral("Word"));
}

TEST_F(DocumentTest, NewDocumentItemsFollowTheDefaultFormat)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setDefaultDocumentFormat(DocumentFormatPlainText);
    // Tag 1 names the default format and tag 2 the other one; tag 0 has no title.
    EXPECT_EQ(controller().titleForNewDocumentMenuItemWithTag(1), QStringLiteral("Markdown (Plain Text)"));
    EXPECT_EQ(controller().titleForNewDocumentMenuItemWithTag(2), QStringLiteral("Rich Text"));
    EXPECT_FALSE(controller().titleForNewDocumentMenuItemWithTag(0).has_value());
    // validateMenuItem retitles an action named "newDocument:" from its tag; tag 2 with the
    // plain-text default becomes "Rich Text".
    QAction item(QStringLiteral("New"));
    platform::setActionName(&item, QStringLiteral("newDocument:"));
    platform::setTag(&item, 2);
    controller().validateMenuItem(&item);
    EXPECT_EQ(item.text(), QStringLiteral("Rich Text"));

    // Switching the default swaps the two titles, and newDocument() follows the swap: tag 2 now
    // makes plain text.
    defaults.setDefaultDocumentFormat(DocumentFormatRichText);
    EXPECT_EQ(controller().titleForNewDocumentMenuItemWithTag(1), QStringLiteral("Rich Text"));
    EXPECT_EQ(controller().titleForNewDocumentMenuItemWithTag(2), QStringLiteral("Markdown (Plain Text)"));
    QuilloDocument* markdown = controller().newDocument(2);
    ASSERT_NE(markdown, nullptr);
    EXPECT_EQ(markdown->documentFormat(), DocumentFormatPlainText);
    EXPECT_EQ(markdown->fileType(), kUTTypePlainText);
    QuilloDocument* rich = controller().newDocument(1);
    EXPECT_EQ(rich->documentFormat(), DocumentFormatRichText);

    // The list of open documents: files only, front to back, outside-editor ones left out.
    writeFile(path(QStringLiteral("a.md")), "a");
    writeFile(path(QStringLiteral("b.txt")), "b");
    // b.txt is opened last and so is frontmost. It must be the first URL stored, and the two
    // untitled documents must not be stored at all.
    open(QStringLiteral("a.md"));
    open(QStringLiteral("b.txt"));
    controller().saveOpenedDocumentURLs();
    const QVariantList stored = defaults.openedDocumentURLs().toList();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(QUrl(stored.at(0).toString()), url(QStringLiteral("b.txt")));
    while (!controller().documents().empty())
        controller().documents().front()->close();
    // a.md is deleted before restoring, so restore opens only b.txt and skips the missing file.
    QFile::remove(path(QStringLiteral("a.md")));
    controller().restoreOpenedDocuments();
    ASSERT_EQ(controller().documents().size(), 1u) << "an unreachable file is skipped";
    EXPECT_EQ(controller().documents().front()->fileURL(), url(QStringLiteral("b.txt")));
    // After a restore the stored list is either removed or empty, so it is not restored a second
    // time.
    EXPECT_FALSE(defaults.openedDocumentURLs().isValid() && !defaults.openedDocumentURLs().toList().isEmpty());
    // The default is reset, although SetUp sets it again for the next test.
    defaults.setDefaultDocumentFormat(DocumentFormatPlainText);
}

TEST_F(DocumentTest, PrintsToPDFPageByPage)
{
    QString text;
    // 150 lines of the same length in one fixed font give enough text for at least three pages.
    for (int i = 0; i < 150; ++i)
        text += QStringLiteral("Line %1 of a document long enough for several pages.\n").arg(i);
    QuilloDocument* document = controller().openUntitledDocumentAndDisplay(false, nullptr);
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(12);
    document->textStorage()->setAttributedString(AttributedString(text, {{TextAttribute::Font, TextAttributeValues::fontValue(font)}}));
    const PrintInfo info = document->printInfo();
    // The default print info uses 72-point margins on every side and fits the text to the page
    // width.
    EXPECT_EQ(info.margins, QMarginsF(72, 72, 72, 72));
    EXPECT_EQ(info.horizontalPagination, PrintInfo::Pagination::Fit);
    // Settings passed here end up in the operation's print info dictionary; copies 2 reads back as
    // 2.
    auto operation = document->printOperationWithSettings({{QStringLiteral("copies"), 2}}, nullptr);
    EXPECT_EQ(operation->printInfo().dictionary.value(QStringLiteral("copies")).toInt(), 2);
    EXPECT_EQ(operation->printPanelOptions(), DocumentPrintOperation::ShowsPaperSize | DocumentPrintOperation::ShowsOrientation);
    // pageStarts() holds each page's first character index. They must rise strictly, and the
    // character before each start must be "\n", so no line is split across pages.
    const QList<qsizetype> starts = operation->pageStarts();
    ASSERT_GE(starts.size(), 3);
    for (qsizetype i = 1; i < starts.size(); ++i) {
        EXPECT_GT(starts.at(i), starts.at(i - 1));
        EXPECT_EQ(document->textStorage()->characterAt(starts.at(i) - 1), QLatin1Char('\n')) << "pages break between lines";
    }

    const QString pdf = path(QStringLiteral("out.pdf"));
    platform::Error error;
    ASSERT_TRUE(document->printToPDF(pdf, &error)) << error.localizedDescription().toStdString();
    const QByteArray bytes = readFile(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // Page objects are counted as "/Type /Page" followed by a newline, a carriage return or a
    // space. A following 's' is excluded, so the "/Type /Pages" tree node is not counted. The
    // count must equal the number of page starts.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), starts.size());
}

TEST_F(DocumentTest, FolderMenuListsTheTextDocumentsBeside)
{
    writeFile(path(QStringLiteral("alone.md")), "alone");
    QuilloDocument* document = open(QStringLiteral("alone.md"));
    // With only the document itself in the folder, the menu holds just "New Document", with no
    // separator or placeholder.
    std::unique_ptr<QMenu> menu = document->currentDirectoryDocumentsMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("New Document"));

    // Once the folder holds another file that is not a text document, the menu adds a separator
    // and a disabled placeholder instead of the PNG.
    writeFile(path(QStringLiteral("picture.png")), QByteArray("\x89PNG\r\n\x1a\n", 8));
    menu = document->currentDirectoryDocumentsMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("No documents in current folder."));
    EXPECT_FALSE(menu->actions().at(2)->isEnabled());

    // Only other.txt is listed. The hidden .hidden.md, the upper-case shout.MD and the document's
    // own file are all left out.
    writeFile(path(QStringLiteral("other.txt")), "other");
    writeFile(path(QStringLiteral(".hidden.md")), "hidden");
    writeFile(path(QStringLiteral("shout.MD")), "case");
    menu = document->currentDirectoryDocumentsMenu();
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("New Document"), QStringLiteral("-"), QStringLiteral("other.txt")}));
    // Each file item carries the file's URL as its data.
    EXPECT_EQ(menu->actions().at(2)->data().toUrl(), url(QStringLiteral("other.txt")));

    QuilloDocument* untitled = controller().openUntitledDocumentAndDisplay(false, nullptr);
    // An untitled document has no folder, so no menu is built.
    EXPECT_FALSE(untitled->currentDirectoryDocumentsMenu());
}

TEST_F(DocumentTest, SavesKeepThePermissionsAndOtherProgramsAttributes)
{
    const QString file = path(QStringLiteral("kept.md"));
    writeFile(file, "before");
    const QByteArray name = QFile::encodeName(file);
    // An attribute from another program is set first; file systems that refuse it skip the test.
    if (::setxattr(name.constData(), "user.xdg.origin.url", "https://example.org/", 20, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system refuses user extended attributes";
    ::setxattr(name.constData(), "user.org.quillo.Quillo.selectedRange", "{1, 2}", 6, 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    QuilloDocument* document = open(QStringLiteral("kept.md"));
    ASSERT_NE(document, nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(name.constData(), &info), 0);
    // The inode is kept so the test can tell a file written in place from one replaced by a
    // rename.
    const ino_t before = info.st_ino;
    document->textStorage()->replaceCharacters(Range(6, 0), QStringLiteral(" and after"));
    document->updateChangeCount(DocumentChange::Done);
    platform::Error error;
    ASSERT_TRUE(document->saveDocument(&error)) << error.localizedDescription().toStdString();

    EXPECT_EQ(readFile(file), QByteArray("before and after"));
    ASSERT_EQ(::stat(name.constData(), &info), 0);
    // A new inode means the text was written to another file and renamed over the original. The
    // mode bits, 0640, must still carry over.
    EXPECT_NE(info.st_ino, before) << "written aside and renamed over";
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    char value[64] = {};
    const ssize_t length = ::getxattr(name.constData(), "user.xdg.origin.url", value, sizeof value);
    // getxattr returns -1 when the attribute is missing; std::max keeps the QByteArray length from
    // going negative.
    EXPECT_EQ(QByteArray(value, int(std::max<ssize_t>(length, 0))), QByteArray("https://example.org/"));
    // Only the other program's attribute is copied to the new file; the selection attribute is
    // absent until the next close writes it.
    EXPECT_LT(::getxattr(name.constData(), "user.org.quillo.Quillo.selectedRange", value, sizeof value), 0)
        << "the editor's own attribute is written again at close, never carried over";
}

TEST_F(DocumentTest, SavesKilledAtAnyMomentLeaveTheWholeOldOrTheWholeNewText)
{
    // Two versions of a 5 MB document of different lengths, so that any cut or mix shows.
    const QByteArray oldText = QByteArray("the old text of this document\n").repeated(5 * 1024 * 1024 / 30);
    const QByteArray newText = QByteArray("and the new one, a little longer\n").repeated(5 * 1024 * 1024 / 33 + 7);
    writeFile(path(QStringLiteral("old.txt")), oldText);
    writeFile(path(QStringLiteral("new.txt")), newText);
    // The child program must sit beside the test executable; the test fails rather than skips when
    // it is missing.
    const QString child = QCoreApplication::applicationDirPath() + QStringLiteral("/document_save_child");
    ASSERT_TRUE(QFileInfo::exists(child)) << child.toStdString();

    // Fifty kills: ten rounds of five children, each saving its own document in a loop and
    // killed at its own random moment of it. Every other child saves as the autosave timer does,
    // on a worker thread.
    constexpr int rounds = 10;
    constexpr int children = 5;
    // The seed is included in every failure message, so the same kill times can be replayed.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 400);  // milliseconds into the save loops
    // whole[0] counts files found with the old text and whole[1] those with the new.
    int whole[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> processes;
        std::vector<std::pair<int, int>> kills;  // (moment, child)
        for (int i = 0; i < children; ++i) {
            // Each child gets its own document in the old version, plus both version files to
            // alternate between.
            const QString document = path(QStringLiteral("large%1.md").arg(i));
            writeFile(document, oldText);
            auto process = std::make_unique<QProcess>();
            QStringList arguments{document, path(QStringLiteral("old.txt")), path(QStringLiteral("new.txt"))};
            // Odd running indexes get the "autosave" argument. Round 0's children 1 and 3 get it,
            // and round 1's child 0 (index 5) does too, so the worker-thread saves alternate
            // across rounds as well.
            if ((round * children + i) % 2 == 1)
                arguments << QStringLiteral("autosave");
            process->start(child, arguments);
            ASSERT_TRUE(process->waitForStarted());
            processes.push_back(std::move(process));
            kills.emplace_back(moment(random), i);
        }
        // The loops run once each has reported its first save.
        for (const auto& process : processes)
            ASSERT_TRUE(process->waitForReadyRead(60000)) << process->readAllStandardError().toStdString();
        // Kills are sorted by moment and each sleep covers only the gap: moments 50, 120 and 300
        // ms give sleeps of 50, 70 and 180 ms.
        std::sort(kills.begin(), kills.end());
        int elapsed = 0;
        for (const auto& [at, which] : kills) {
            QThread::msleep(unsigned(at - elapsed));
            elapsed = at;
            ::kill(pid_t(processes[size_t(which)]->processId()), SIGKILL);
        }
        for (int i = 0; i < children; ++i) {
            ASSERT_TRUE(processes[size_t(i)]->waitForFinished(30000));
            const QByteArray onDisk = readFile(path(QStringLiteral("large%1.md").arg(i)));
            // Each file must equal one whole version, byte for byte; its size is printed to tell a
            // cut from a mix.
            ASSERT_TRUE(onDisk == oldText || onDisk == newText)
                << "round " << round << ", child " << i << " (seed " << seed << "): " << onDisk.size() << " bytes";
            ++whole[onDisk == newText ? 1 : 0];
        }
        // A killed save may leave its unfinished temporary file beside the document.
        for (const QString& left : QDir(m_dir.path()).entryList({QStringLiteral("large*.md?*")}, QDir::Files))
            QFile::remove(m_dir.filePath(left));
    }
    // The tallies show how often kills landed before and after a save finished.
    std::printf("killed saves left the old text %d times and the new text %d times\n", whole[0], whole[1]);
}
