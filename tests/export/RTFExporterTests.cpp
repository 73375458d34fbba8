// The rich-text document exporter: supported types, proposed names, conversions on a
// background thread and the delegate told on the main thread.

#include "ExportTestSupport.h"

#include "editor/rtf/RTFDocumentReader.h"
#include "export/ExportAccessoryView.h"
#include "export/ExportSavePanel.h"
#include "editor/rtf/LibreOfficeConversion.h"
#include "export/RTFExporter.h"
#include "editor/text/TextAttachment.h"
#include "platform/Dispatch.h"

#include "support/ExportedFileReading.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QThreadPool>

namespace {

// Exercises RTFExporter: its static tables of supported types and extensions, the save panel flow
// driven by a test chooser, and exports to HTML, RTFD, RTF, OpenDocument and Word that run off the
// main thread. Each test builds an exporter around a RecordingDelegate, starts an export and then
// polls with testsupport::waitUntil until the delegate records a finish or a failure, because
// results arrive later. The chooser hook and the LibreOfficeConversion program are process-wide
// settings, so the tests that set one reset it before they end. RecordingDelegate also notes
// whether every callback ran on the main thread.
class RecordingDelegate : public RTFExportDelegate {
public:
    // Count of finish callbacks; tests that reuse one delegate wait for it to pass an earlier
    // value.
    int finished = 0;
    // Errors in arrival order; ConversionFailuresReachTheDelegate indexes them to tell its two
    // failures apart.
    std::vector<platform::Error> failures;
    // Starts true and can only be cleared, so one callback off the main thread leaves it false for
    // the rest of the test.
    bool onMainThread = true;
    void RTFExporterFinishedExport(RTFExporter&) override
    {
        onMainThread = onMainThread && platform::Dispatch::isMainThread();
        ++finished;
    }
    void RTFExporterFailedExportWithError(RTFExporter&, const platform::Error& error) override
    {
        onMainThread = onMainThread && platform::Dispatch::isMainThread();
        failures.push_back(error);
    }
    // True once any callback, success or failure, has arrived; used as the wait condition when
    // either outcome is possible.
    bool ended() const { return finished + int(failures.size()) > 0; }
};

// The first seven characters, "Heading", get a bold 14-point font; the second line holds &, < and
// > so HTML escaping can be checked.
AttributedString sampleText()
{
    QFont bold(QStringLiteral("Serif"));
    bold.setPointSizeF(14);
    bold.setBold(true);
    AttributedString text(QStringLiteral("Heading\nBody & <text>\n"));
    text.addAttribute(TextAttribute::Font, TextAttributeValues::fontValue(bold), {0, 7});
    return text;
}

// Writes "<name>.<ext>" with the target filter and the input, as LibreOffice's command line would.
struct FakeOffice {
    QTemporaryDir dir;
    FakeOffice()
    {
        const QString script = dir.filePath(QStringLiteral("office"));
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // The script walks its arguments: --convert-to sets the filter, --outdir the directory,
        // other options are skipped and a plain argument becomes the input. ${name%.*} drops the
        // input's last extension and ${filter%%:*} keeps the filter up to its first colon, so
        // "docx:MS Word 2007 XML" on "in.rtf" writes "in.docx" holding "CONVERTED docx:MS Word
        // 2007 XML" and then the input bytes.
        file.write("#!/bin/sh\n"
                   "while [ $# -gt 0 ]; do\n"
                   "  case \"$1\" in\n"
                   "    --convert-to) shift; filter=\"$1\" ;;\n"
                   "    --outdir) shift; out=\"$1\" ;;\n"
                   "    -*) ;;\n"
                   "    *) input=\"$1\" ;;\n"
                   "  esac\n"
                   "  shift\n"
                   "done\n"
                   "name=$(basename \"$input\"); name=${name%.*}\n"
                   "{ printf 'CONVERTED %s\\n' \"$filter\"; cat \"$input\"; } > \"$out/$name.${filter%%:*}\"\n");
        file.close();
        // Owner execute permission lets the conversion run the script as a program.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Process-wide; the destructor sets an empty program again so the script does not outlive
        // the test.
        LibreOfficeConversion::setProgram(script);
    }
    ~FakeOffice() { LibreOfficeConversion::setProgram(QString()); }
};

} // namespace

TEST(RTFExporter, SupportedTypesAndTheirExtensions)
{
    // 489 is the sum of the supported bits in the table below: 1+8+32+64+128+256.
    EXPECT_EQ(RTFExporter::supportedConversionTypes(), 489);
    struct Case {
        qint64 type;
        bool supported;
        const char* extension;
    } cases[] = {{1, true, "html"}, {8, true, "rtf"}, {32, true, "odt"}, {64, true, "doc"}, {128, true, "docx"},
                 {256, true, "rtfd"}, {2, false, ""},  {4, false, ""},   {16, false, ""}, {512, false, ""}};
    // Unsupported types must also map to an empty extension, not only fail isTypeSupported.
    for (const Case& c : cases) {
        EXPECT_EQ(RTFExporter::isTypeSupported(c.type), c.supported) << c.type;
        EXPECT_EQ(RTFExporter::extensionForType(c.type), QString::fromLatin1(c.extension)) << c.type;
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    auto exporter = RTFExporter::converterWithDelegate(delegate);
    // The exporter hands back the same shared delegate it was built with.
    EXPECT_EQ(exporter->delegate(), delegate);
    int panels = 0;
    // The chooser takes the place of the interactive panel and counts how often one is shown;
    // returning nullopt acts as a cancel.
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) {
        ++panels;
        return std::nullopt;
    });
    QWidget window;
    // Type 4 is unsupported, so the call returns false and, as the pause and count below check, no
    // panel is ever shown.
    EXPECT_FALSE(exporter->showSavePanelOnWindow(&window, sampleText(), 4));
    // A predicate that never holds turns waitUntil into a fixed 100 ms pause, giving a queued
    // panel time to appear.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(panels, 0);
    // A cancelled panel tells the delegate nothing.
    EXPECT_TRUE(exporter->showSavePanelOnWindow(&window, sampleText(), 1));
    // The panel is shown after showSavePanelOnWindow returns, so the count is polled rather than
    // read at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return panels == 1; }));
    // A further pause so that a late delegate callback would still be caught by the next check.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(delegate->ended());
    // Clears the process-wide chooser before the test ends.
    ExportSavePanel::setChooserForTesting({});
}

TEST(RTFExporter, ProposedNamesCutSavedTitlesAtTheirFirstFullStop)
{
    QTemporaryDir dir;
    QWidget saved;
    saved.setWindowFilePath(dir.filePath(QStringLiteral("Essay.draft.rtf")));
    saved.setWindowTitle(QStringLiteral("Essay.draft.rtf[*]"));
    QWidget unsaved;
    unsaved.setWindowTitle(QStringLiteral("Untitled 2.notes"));
    // A saved window's name comes from its file path cut at the first full stop, "Essay", with the
    // new extension added.
    EXPECT_EQ(RTFExporter::proposedNameForWindow(&saved, QStringLiteral("docx")), QStringLiteral("Essay.docx"));
    // Without a file path the whole title is kept, full stop included, and the extension is
    // appended.
    EXPECT_EQ(RTFExporter::proposedNameForWindow(&unsaved, QStringLiteral("html")), QStringLiteral("Untitled 2.notes.html"));
}

TEST(RTFExporter, HTMLAndRTFDAreWrittenOnABackgroundThreadAndReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(exporttest::writePicture(dir.filePath(QStringLiteral("pic.png"))));
    AttributedString text = sampleText();
    // The attachment carries the PNG bytes read back from disk and a 4x3 size; both show up in the
    // outputs checked below.
    TextAttachment picture{QStringLiteral("pic.png"), exporttest::readFile(dir.filePath(QStringLiteral("pic.png"))), QSize(4, 3)};
    // A one-character string holding attachmentCharacter carries the picture and is appended after
    // the sample text.
    AttributedString withPicture{QString(QChar(attachmentCharacter))};
    withPicture.addAttribute(TextAttribute::Attachment, QVariant::fromValue(picture), {0, 1});
    text.append(withPicture);

    auto delegate = std::make_shared<RecordingDelegate>();
    auto exporter = RTFExporter::converterWithDelegate(delegate);
    // A true result only means the export was started; its outcome reaches the delegate later.
    ASSERT_TRUE(exporter->exportRTF(text, RTFExportType::HTML, QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.html")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->finished, 1);
    // The file is written on a background thread, yet the callback must arrive on the main thread.
    EXPECT_TRUE(delegate->onMainThread);
    const QString html = QString::fromUtf8(exporttest::readFile(dir.filePath(QStringLiteral("out.html"))));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Heading</b>"))) << qPrintable(html);
    EXPECT_TRUE(html.contains(QStringLiteral("Body &amp; &lt;text&gt;")));
    // HTML embeds the picture as a base64 data URL instead of a separate file.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,")));

    ASSERT_TRUE(exporter->exportRTF(text, RTFExportType::RTFD, QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.rtfd")))));
    // The delegate is shared by all three exports, so its finish count climbs to 2 here and 3
    // below.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished == 2; }));
    const QByteArray rtf = exporttest::readFile(dir.filePath(QStringLiteral("out.rtfd/TXT.rtf")));
    // RTFD is a directory: TXT.rtf names the picture by file name and the picture is copied beside
    // it byte for byte.
    EXPECT_TRUE(rtf.contains("\\NeXTGraphic pic.png"));
    EXPECT_TRUE(RTFDocumentReader::read(rtf).has_value());
    EXPECT_EQ(exporttest::readFile(dir.filePath(QStringLiteral("out.rtfd/pic.png"))), picture.contents);

    // RTF is one file with the picture inside.
    ASSERT_TRUE(exporter->exportRTF(text, RTFExportType::RTF, QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.rtf")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished == 3; }));
    ASSERT_TRUE(QFileInfo(dir.filePath(QStringLiteral("out.rtf"))).isFile());
    const QByteArray flat = exporttest::readFile(dir.filePath(QStringLiteral("out.rtf")));
    // picw4 and pich3 come from the attachment's 4x3 size.
    EXPECT_TRUE(flat.contains("{\\pict\\pngblip\\picw4\\pich3"));
    // The first 16 picture bytes, written as 32 hex digits, must appear inside the RTF.
    EXPECT_TRUE(flat.contains(picture.contents.toHex().left(32)));
    EXPECT_TRUE(RTFDocumentReader::read(flat).has_value());
}

// The application waits for the background threads when it ends: an export still under way
// then finishes without the main thread's help, instead of both waiting for ever.
TEST(RTFExporter, AnExportUnderWayEndsWhileTheMainThreadWaitsForIt)
{
    QTemporaryDir dir;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto exporter = RTFExporter::converterWithDelegate(delegate);
    ASSERT_TRUE(exporter->exportRTF(sampleText(), RTFExportType::RTF, QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.rtf")))));
    // Blocks the main thread on the global pool for up to 20 s; true means every pool job ended
    // without the main thread running events.
    const bool ended = QThreadPool::globalInstance()->waitForDone(20000);
    // An export that waited for the main thread is let go of now, so that the test can end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->ended(); }));
    // Checked only after the delegate has been reached, so the test does not end with a callback
    // still queued.
    EXPECT_TRUE(ended);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_TRUE(delegate->onMainThread);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("out.rtf"))).isFile());
}

TEST(RTFExporter, PicturesTravelIntoTheFilesLibreOfficeWrites)
{
    // Skips when no soffice program is found, since this test runs the real converter.
    if (exportedfiles::programPath(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed: the converter's input is checked with a stand-in elsewhere";
    QTemporaryDir dir;
    // A 12x8 picture, so the size read back from each archive can be told from a default.
    ASSERT_TRUE(exporttest::writePicture(dir.filePath(QStringLiteral("pic.png")), 12, 8));
    AttributedString text = sampleText();
    AttributedString withPicture{QString(QChar(attachmentCharacter))};
    withPicture.addAttribute(TextAttribute::Attachment,
                             QVariant::fromValue(TextAttachment{QStringLiteral("pic.png"), exporttest::readFile(dir.filePath(QStringLiteral("pic.png"))), QSize(12, 8)}),
                             {0, 1});
    text.append(withPicture);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto exporter = RTFExporter::converterWithDelegate(delegate);
    for (const auto& [type, name] : {std::pair{RTFExportType::OpenDocument, "out.odt"}, std::pair{RTFExportType::WordDOCX, "out.docx"}}) {
        const int before = delegate->finished;
        ASSERT_TRUE(exporter->exportRTF(text, type, QUrl::fromLocalFile(dir.filePath(QLatin1String(name)))));
        // Waits up to 400 s, stopping early on any failure so its message can be shown.
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished == before + 1 || !delegate->failures.empty(); }, 400000));
        // The streamed failures[0] is evaluated only when the assertion fails, that is when the
        // vector is not empty.
        ASSERT_TRUE(delegate->failures.empty()) << qPrintable(delegate->failures[0].localizedDescription());
        // Both formats are zip archives; the reader pulls out their text and picture entries.
        const std::optional<exportedfiles::ZipDocument> read = exportedfiles::readZipDocument(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(read) << name;
        EXPECT_TRUE(read->text.contains(QStringLiteral("Heading"))) << qPrintable(read->text);
        ASSERT_EQ(read->pictures.size(), 1) << name;
        EXPECT_EQ(QImage::fromData(read->pictures[0]).size(), QSize(12, 8)) << name;
    }
}

TEST(RTFExporter, WordCheckboxSwitchesToDocxAndLibreOfficeConvertsTheRTF)
{
    // The script stays in place for the whole test and is unset when office is destroyed.
    FakeOffice office;
    QTemporaryDir dir;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Letter"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto exporter = RTFExporter::converterWithDelegate(delegate);
    QString proposed;
    // The chooser clicks the accessory checkbox before reading the name, so the proposed name
    // already shows the switch to docx.
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel& panel) {
        checkboxOfAccessoryView(panel.accessoryView())->click();
        proposed = panel.nameFieldStringValue();
        return std::optional<QString>(dir.filePath(proposed));
    });
    // WordDOC is requested; the checkbox click turns it into WordDOCX.
    ASSERT_TRUE(exporter->showSavePanelOnWindow(&window, sampleText(), RTFExportType::WordDOC));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->ended(); }, 20000));
    ExportSavePanel::setChooserForTesting({});
    ASSERT_EQ(delegate->finished, 1);
    // "Letter" has no full stop, so only the extension is added.
    EXPECT_EQ(proposed, QStringLiteral("Letter.docx"));
    EXPECT_EQ(exporter->exportType(), RTFExportType::WordDOCX);
    const QByteArray word = exporttest::readFile(dir.filePath(QStringLiteral("Letter.docx")));
    // The script's output shows the docx filter it was given followed by the bytes it converted,
    // which start as RTF.
    EXPECT_TRUE(word.startsWith("CONVERTED docx:MS Word 2007 XML\n{\\rtf1")) << word.left(60).constData();
}

TEST(RTFExporter, ConversionFailuresReachTheDelegate)
{
    // A program path that cannot be run makes the OpenDocument conversion fail.
    LibreOfficeConversion::setProgram(QStringLiteral("/nonexistent/office"));
    QTemporaryDir dir;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto exporter = RTFExporter::converterWithDelegate(delegate);
    ASSERT_TRUE(exporter->exportRTF(sampleText(), RTFExportType::OpenDocument, QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.odt")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->ended(); }, 20000));
    // Reset before the assertions so a failing ASSERT cannot leave the bad program set for later
    // tests.
    LibreOfficeConversion::setProgram(QString());
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_FALSE(delegate->failures[0].localizedDescription().isEmpty());
    // A failed conversion leaves no file at the target.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.odt"))));

    // The "none" directory does not exist, so writing the HTML fails without any converter.
    ASSERT_TRUE(exporter->exportRTF(sampleText(), RTFExportType::HTML, QUrl::fromLocalFile(dir.filePath(QStringLiteral("none/x.html")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->failures.size() == 2; }));
    // This write failure is reported in CocoaErrorDomain.
    EXPECT_EQ(delegate->failures[1].domain, platform::CocoaErrorDomain);
}
