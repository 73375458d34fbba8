// Word export: the converter run on the rendered page, the .doc/.docx switch, and failures when
// the converter is missing or gives nothing.

#include "ExportTestSupport.h"

#include "export/ExportAccessoryView.h"
#include "export/ExportSavePanel.h"
#include "export/LocalPictureCopies.h"
#include "export/QuilloMarkdownExportController.h"
#include "export/QuilloWordFileExport.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include <sys/stat.h>

namespace {

const QStringList controllerNotices = {ExportNotification::MarkdownExportDidFinish, ExportNotification::MarkdownExportDidFail};

QuilloMarkdownExportData dataFor(QWidget* window, const QString& title, const QString& content)
{
    QuilloMarkdownExportData data;
    data.setWindow(window);
    data.setTitle(title);
    data.setContent(content);
    return data;
}

// A stand-in for LibreOffice that speaks its command line: it records its arguments and writes
// "<name>.<ext>" into the output folder, holding the format and the page it was given.
struct FakeConverter {
    // The folder is declared first because members are built in declaration order, so it exists
    // before `script` and `argumentsFile` take paths inside it; all three go away with the struct.
    QTemporaryDir dir;
    QString script = dir.filePath(QStringLiteral("convert"));
    QString argumentsFile = dir.filePath(QStringLiteral("arguments"));

    explicit FakeConverter(bool succeed = true)
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // The script's first step writes each argument on its own line to `argumentsFile`, before
        // any success or failure branch, so a failing run still leaves a record for `arguments()`.
        QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argumentsFile.toUtf8() + "'\n";
        // On success the loop takes the value after --convert-to as the filter and after --outdir
        // as the folder, skips other dash options and keeps the last plain argument as the input.
        // The extension is the filter up to its first colon, so "docx:MS Word 2007 XML" gives
        // "docx", and ".../text.html" gives the name "text", making "text.docx".
        if (succeed)
            body += "while [ $# -gt 0 ]; do\n"
                    "  case \"$1\" in\n"
                    "    --convert-to) shift; filter=\"$1\" ;;\n"
                    "    --outdir) shift; out=\"$1\" ;;\n"
                    "    -*) ;;\n"
                    "    *) input=\"$1\" ;;\n"
                    "  esac\n"
                    "  shift\n"
                    "done\n"
                    "ext=${filter%%:*}\n"
                    "name=$(basename \"$input\" .html)\n"
                    "{ printf 'WORD %s\\n' \"$filter\"; cat \"$input\"; } > \"$out/$name.$ext\"\n";
        else
            body += "echo 'conversion failed: no filter' >&2\nexit 1\n";
        file.write(body);
        file.close();
        // Owner read, write and execute are needed so the export can launch the script directly.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // This setting is shared by every export, so the destructor puts back an empty program for
        // the tests that follow.
        QuilloWordFileExport::setConverterProgram(script);
    }
    ~FakeConverter() { QuilloWordFileExport::setConverterProgram(QString()); }
    // One line of the arguments file per argument; empty lines are dropped.
    QStringList arguments() const { return QString::fromUtf8(exporttest::readFile(argumentsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

} // namespace

TEST(WordExport, ConvertsTheEnginePageToDocByDefaultAndDocxWhenTicked)
{
    // Each pass gets its own window and converter, so files and recorded arguments from the .doc
    // pass cannot satisfy the .docx pass.
    for (bool tick : {false, true}) {
        exporttest::DocumentWindow document;
        FakeConverter converter;
        QString proposed;
        QStringList allowed;
        QString checkboxTitle;
        // The hook replaces the save dialog. It checks that the box starts unticked, clicks it
        // when asked, and reads the name and types only after the click, so they show the switched
        // extension.
        ExportSavePanel::setChooserForTesting([&](ExportSavePanel& panel) {
            QCheckBox* box = checkboxOfAccessoryView(panel.accessoryView());
            checkboxTitle = box->text();
            EXPECT_FALSE(box->isChecked());
            if (tick)
                box->click();
            proposed = panel.nameFieldStringValue();
            allowed = panel.allowedFileTypes();
            return std::optional<QString>(document.path(QStringLiteral("essay.") + allowed.value(0)));
        });
        exporttest::NotificationRecorder recorder(controllerNotices);
        QuilloMarkdownExportController::sharedExportController().exportWordFileWithData(
            dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("# Word Title\n\nBody.\n")));
        // The export finishes asynchronously; this waits up to 20000 ms for either notice.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 20000));
        // The hook is cleared before the assertions, so a failed ASSERT that leaves early cannot
        // leave it installed.
        ExportSavePanel::setChooserForTesting({});
        // If the export fails, the message printed is the failure's description.
        ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish)
            << qPrintable(recorder.posted()[0].userInfo.value(platform::LocalizedDescriptionKey).toString());
        const QString extension = tick ? QStringLiteral("docx") : QStringLiteral("doc");
        EXPECT_EQ(checkboxTitle, QStringLiteral("Use Word 2007 format (.docx)"));
        EXPECT_EQ(proposed, QStringLiteral("Essay.") + extension);
        EXPECT_EQ(allowed, QStringList{extension});
        const QByteArray word = exporttest::readFile(document.path(QStringLiteral("essay.") + extension));
        // The "WORD <filter>" header comes from the script, so this checks which filter was asked
        // for each extension.
        EXPECT_TRUE(word.startsWith("WORD " + (tick ? QByteArray("docx:MS Word 2007 XML") : QByteArray("doc:MS Word 97"))))
            << word.left(40).constData();
        EXPECT_TRUE(word.contains("<h1>Word Title</h1>"));
        EXPECT_FALSE(word.contains("<style")) << "the page goes without the theme";

        const QStringList arguments = converter.arguments();
        // At least seven arguments are needed for the checks below, and the page must be the last
        // one.
        ASSERT_GE(arguments.size(), 7);
        EXPECT_EQ(arguments[0], QStringLiteral("--headless"));
        EXPECT_TRUE(arguments.contains(QStringLiteral("--convert-to")));
        const QString input = arguments.last();
        // The page is written as text.html in a temporary place and must be deleted once
        // conversion ends.
        EXPECT_TRUE(input.endsWith(QStringLiteral("/text.html")));
        EXPECT_FALSE(QFileInfo::exists(input)) << "the temporary page is gone";
    }
}

TEST(WordExport, TickingTwiceReturnsToDoc)
{
    QuilloWordFileExport word;
    EXPECT_EQ(word.fileExtension(), QStringLiteral("doc"));
    word.setSwitchWordExtension();
    EXPECT_EQ(word.fileExtension(), QStringLiteral("docx"));
    // Once the extension is docx, the accessory title offers the way back to .doc.
    EXPECT_EQ(word.titleForAccessoryView(), QStringLiteral("Use Word 98 compatibility format (.doc)"));
    word.setSwitchWordExtension();
    EXPECT_EQ(word.fileExtension(), QStringLiteral("doc"));
}

TEST(WordExport, MissingOrFailingConverterFailsWithAReason)
{
    // Variant 0 names a program that does not exist in the document folder; variant 1 runs the
    // script that prints to stderr and exits with 1.
    for (int variant = 0; variant < 2; ++variant) {
        exporttest::DocumentWindow document;
        std::unique_ptr<FakeConverter> failing;
        if (variant == 0)
            QuilloWordFileExport::setConverterProgram(document.path(QStringLiteral("no-such-converter")));
        else
            failing = std::make_unique<FakeConverter>(false);
        const QString target = document.path(QStringLiteral("essay.doc"));
        // The hook ignores the panel and always returns the same target.
        ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) { return std::optional<QString>(target); });
        exporttest::NotificationRecorder recorder(controllerNotices);
        QuilloMarkdownExportController::sharedExportController().exportWordFileWithData(
            dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
        // Streaming the variant shows which case timed out.
        ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFail, 1, 20000)) << variant;
        ExportSavePanel::setChooserForTesting({});
        // The program is reset by hand for variant 0; in variant 1 the converter's destructor also
        // does it at the end of the pass.
        QuilloWordFileExport::setConverterProgram(QString());
        const QVariantMap info = recorder.posted()[0].userInfo;
        // The top message is the same for both causes; the specific reason travels as the
        // underlying error.
        EXPECT_EQ(info.value(platform::LocalizedDescriptionKey).toString(), QStringLiteral("Failed to render Word contents."));
        const platform::Error error = info.value(platform::UnderlyingErrorKey).value<platform::Error>();
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        if (variant == 1)
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("conversion failed"))) << qPrintable(error.localizedDescription());
        EXPECT_FALSE(QFileInfo::exists(target)) << "no empty file is written";
    }
}

// A conversion past its time limit stops the launcher and the office it started (a process of
// its own, as LibreOffice's launcher starts one), and says why it failed.
TEST(WordExport, AConversionPastItsTimeLimitEndsWithEveryProcessItStarted)
{
    exporttest::DocumentWindow document;
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("soffice"));
    const QString sleeperFile = dir.filePath(QStringLiteral("sleeper"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script starts `sleep 600` in the background, records its process id and waits for
        // it, so the sleeper is a separate child process that outlives a kill of the script alone.
        file.write("#!/bin/sh\nsleep 600 &\necho $! > '" + sleeperFile.toUtf8() + "'\nwait $!\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QuilloWordFileExport::setConverterProgram(script);
    // A 1500 ms limit is well inside the 30000 ms wait, so only the time limit can end this
    // conversion.
    QuilloWordFileExport::setConversionTimeout(1500);
    const QString target = document.path(QStringLiteral("essay.docx"));
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) { return std::optional<QString>(target); });
    exporttest::NotificationRecorder recorder(controllerNotices);
    QuilloMarkdownExportController::sharedExportController().exportWordFileWithData(
        dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
    const bool failed = recorder.waitFor(ExportNotification::MarkdownExportDidFail, 1, 30000);
    ExportSavePanel::setChooserForTesting({});
    QuilloWordFileExport::setConverterProgram(QString());
    // The program and time limit are reset before asserting, so a failure here does not slow the
    // tests that follow.
    QuilloWordFileExport::setConversionTimeout(0);
    ASSERT_TRUE(failed);
    const platform::Error error = recorder.posted()[0].userInfo.value(platform::UnderlyingErrorKey).value<platform::Error>();
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("LibreOffice took too long to convert the document."));
    // A positive id shows the script got far enough to record the sleeper before it was stopped.
    const qint64 sleeper = QString::fromUtf8(exporttest::readFile(sleeperFile)).trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    // The process is polled for up to 10000 ms after the failure, allowing time for it to be
    // killed.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processRuns(sleeper); }, 10000))
        << "the office process " << sleeper << " still runs";
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(WordExport, WithoutLibreOfficeOnThePathTheFailureNamesIt)
{
    // PATH is pointed at an empty folder only around the lookup and put back at once; if a program
    // is still found, the test records a failure and stops.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir emptyPath;
    qputenv("PATH", emptyPath.path().toUtf8());
    const QString program = QuilloWordFileExport::converterProgram();
    qputenv("PATH", path);
    EXPECT_TRUE(program.isEmpty());
    if (!program.isEmpty())
        return;
    exporttest::DocumentWindow document;
    QuilloWordFileExport word;
    std::optional<platform::Error> reason;
    bool done = false;
    // The callback must run before `exportStringToWordData` returns, because `done` is asserted
    // right after it while PATH is still changed.
    qputenv("PATH", emptyPath.path().toUtf8());
    word.exportStringToWordData(QStringLiteral("<p>x</p>"), [&](std::optional<QByteArray> data, std::optional<platform::Error> error) {
        EXPECT_FALSE(data);
        reason = error;
        done = true;
    });
    qputenv("PATH", path);
    ASSERT_TRUE(done);
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->localizedDescription().contains(QStringLiteral("LibreOffice")));
}

TEST(WordExport, TheConverterGetsCopiesOfReadablePicturesAndTextForTheRest)
{
    exporttest::DocumentWindow document;
    // A real 6 by 4 picture that can be read and copied.
    ASSERT_TRUE(exporttest::writePicture(document.path(QStringLiteral("pic.png")), 6, 4));
    // A named pipe; reading it would block until a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(document.path(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    {
        QFile large(document.path(QStringLiteral("large.png")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // 200 MiB, that is 209715200 bytes, sparse after resize.
        ASSERT_TRUE(large.resize(200LL * 1024 * 1024));
    }
    // Five pictures: readable local, a device, the pipe, the large file and a remote address.
    const QString html = QStringLiteral(
        "<p><img src=\"pic.png\" alt=\"kept\" width=\"6\"> <img src=\"/dev/zero\" alt=\"zero\"> <img src='pipe.png' alt='pipe'>"
        " <img alt=\"large\" src=large.png> <img src=\"https://example.org/r.png\" alt=\"remote\"></p>");
    QTemporaryDir work;
    // The trailing slash makes relative sources such as pic.png resolve inside the document
    // folder.
    const QString page = pageWithLocalPictureCopies(html, QUrl::fromLocalFile(document.folder.path() + QLatin1Char('/')), work.path());
    // Only the readable picture is copied, as pictures/1.png with its other attributes kept; the
    // device, pipe and large file become their alt text; the remote address is left untouched.
    EXPECT_EQ(page, QStringLiteral("<p><img src=\"pictures/1.png\" alt=\"kept\" width=\"6\"> zero pipe large"
                                   " <img src=\"https://example.org/r.png\" alt=\"remote\"></p>"));
    // The copy holds the same bytes as the original picture.
    EXPECT_EQ(exporttest::readFile(work.filePath(QStringLiteral("pictures/1.png"))),
              exporttest::readFile(document.path(QStringLiteral("pic.png"))));

    // Through the export, the page handed to the converter holds only the text for the pipe.
    FakeConverter converter;
    // No checkbox is ticked here, so .doc is the expected format.
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) { return std::optional<QString>(document.path(QStringLiteral("out.doc"))); });
    exporttest::NotificationRecorder recorder(controllerNotices);
    QuilloMarkdownExportController::sharedExportController().exportWordFileWithData(
        dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Before ![pipe](pipe.png) after\n")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 20000));
    ExportSavePanel::setChooserForTesting({});
    ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish);
    const QByteArray word = exporttest::readFile(document.path(QStringLiteral("out.doc")));
    // The alt text stands in line where the image was, between the surrounding words.
    EXPECT_TRUE(word.contains("Before pipe after")) << word.constData();
    EXPECT_FALSE(word.contains("<img"));
}
