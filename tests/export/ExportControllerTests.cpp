// The export controller and the HTML and LaTeX file exports: checks of the data, relaying each
// export's end exactly once, the save panel's proposals, written files and failures.

#include "ExportTestSupport.h"

#include "editor/settings/QuilloUserDefaults.h"
#include "export/ExportAccessoryView.h"
#include "export/ExportSavePanel.h"
#include "export/PastedPictures.h"
#include "export/QuilloClipboardExport.h"
#include "export/QuilloFileExport.h"
#include "export/QuilloMarkdownExportController.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Every recorder in these tests listens to both end notices, so a test can count finishes and
// failures together and see that nothing extra arrives under either name.
const QStringList controllerNotices = {ExportNotification::MarkdownExportDidFinish, ExportNotification::MarkdownExportDidFail};

// Every test uses this one shared controller, so an operation one test leaves running would show
// up in the next test's currentExportOperations checks.
QuilloMarkdownExportController& controller()
{
    return QuilloMarkdownExportController::sharedExportController();
}

// Fills only the three fields the controller validates; a null window, an empty title or empty
// content gives the invalid cases of the first test.
QuilloMarkdownExportData dataFor(QWidget* window, const QString& title, const QString& content)
{
    QuilloMarkdownExportData data;
    data.setWindow(window);
    data.setTitle(title);
    data.setContent(content);
    return data;
}

// Answers every save panel with a path (or cancels), and remembers what the panel proposed.
struct PanelAnswer {
    // Left unset, the chooser returns no path, so a PanelAnswer whose path is never assigned
    // cancels every panel it sees.
    std::optional<QString> path;
    // Runs after the proposed name and folder are recorded and before the allowed types are read,
    // so a hook that changes the panel is reflected in allowedTypes.
    std::function<void(ExportSavePanel&)> before;
    // One entry per panel shown, so an empty list proves that no panel was opened.
    QStringList proposedNames;
    QList<QUrl> directories;
    QStringList allowedTypes;

    // The chooser lambda captures this, so the object must stay in place and outlive every panel
    // it answers; the hook lasts only as long as this object.
    PanelAnswer()
    {
        ExportSavePanel::setChooserForTesting([this](ExportSavePanel& panel) {
            proposedNames << panel.nameFieldStringValue();
            directories << panel.directoryURL();
            if (before)
                before(panel);
            // Assigned rather than appended, so only the last panel's types are kept.
            allowedTypes = panel.allowedFileTypes();
            return path;
        });
    }
    ~PanelAnswer() { ExportSavePanel::setChooserForTesting({}); }
};

// A null pointer gives an empty string, so the result can be streamed into an assertion message
// even when nothing was posted.
QString failureMessage(const exporttest::Posted* posted)
{
    return posted ? posted->userInfo.value(platform::LocalizedDescriptionKey).toString() : QString();
}

} // namespace

TEST(ExportController, InvalidDataFailsWithoutRunningAnExport)
{
    exporttest::DocumentWindow document;
    struct Case {
        const char* name;
        QuilloMarkdownExportData data;
        // Copying HTML needs no title, so only the untitled case succeeds on the clipboard while
        // the file export and printing still fail.
        bool clipboardAllowed;
    } cases[] = {
        {"empty text", dataFor(document.window.get(), QStringLiteral("Essay"), QString()), false},
        {"no window", dataFor(nullptr, QStringLiteral("Essay"), QStringLiteral("text")), false},
        {"no title", dataFor(document.window.get(), QString(), QStringLiteral("text")), true},
    };
    // If a panel did open, this answer would cancel it but still record its proposed name, which
    // the check below then catches.
    PanelAnswer answer;
    for (const Case& c : cases) {
        // A new recorder for each case keeps one case's notices out of the next case's counts.
        exporttest::NotificationRecorder recorder(controllerNotices);
        controller().exportHTMLFileWithData(c.data);
        controller().printHTMLWithData(c.data);
        // Counted straight after the calls with no waiting, so each invalid request must fail
        // synchronously, and exactly once.
        EXPECT_EQ(recorder.count(ExportNotification::MarkdownExportDidFail), 2) << c.name;
        for (const exporttest::Posted& posted : recorder.posted()) {
            EXPECT_EQ(posted.object, &controller());
            EXPECT_EQ(posted.userInfo.value(platform::LocalizedDescriptionKey).toString(),
                      QStringLiteral("The Markdown content is invalid."));
            // A validation failure carries no underlying error, unlike the write failure checked
            // in a later test.
            EXPECT_FALSE(posted.userInfo.contains(platform::UnderlyingErrorKey));
        }
        EXPECT_TRUE(controller().currentExportOperations().empty()) << c.name;
        EXPECT_TRUE(answer.proposedNames.isEmpty()) << "no panel for " << c.name;

        // A separate recorder, because a successful copy can end after the event loop runs and is
        // waited for rather than counted at once.
        exporttest::NotificationRecorder clipboard(controllerNotices);
        controller().copyHTMLToClipboardWithData(c.data);
        if (c.clipboardAllowed) {
            ASSERT_TRUE(clipboard.waitFor(ExportNotification::MarkdownExportDidFinish)) << c.name;
            // The content "text" renders as the single paragraph "<p>text</p>".
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<p>text</p>"));
        } else {
            EXPECT_EQ(clipboard.count(ExportNotification::MarkdownExportDidFail), 1) << c.name;
        }
    }
}

TEST(ExportController, CancelledPanelFailsOnceWithoutUserInformation)
{
    exporttest::DocumentWindow document;
    PanelAnswer answer;  // no path: cancel
    exporttest::NotificationRecorder recorder(controllerNotices);
    controller().exportHTMLFileWithData(dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("# Hi\n")));
    // Checked right after the call, before the event loop runs, so the operation must already be
    // registered when the request returns.
    EXPECT_EQ(controller().currentExportOperations().size(), 1u) << "kept while the panel is open";
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFail));
    // The predicate never holds, so this only runs the event loop for 300 ms, giving a second,
    // duplicate notice time to arrive if the end were relayed twice.
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(recorder.posted().size(), 1u);
    // Only the window the export came from, so that only that window hears of it.
    const QVariantMap info = recorder.posted()[0].userInfo;
    // Exactly one key, so a cancel carries neither a description nor an underlying error.
    EXPECT_EQ(info.size(), 1);
    EXPECT_EQ(info.value(ExportNotification::WindowKey).value<QWidget*>(), document.window.get());
    EXPECT_TRUE(controller().currentExportOperations().empty());
}

TEST(ExportController, HTMLFileProposesTitleInTheDocumentFolderAndWritesTheEngineDocument)
{
    exporttest::DocumentWindow document;
    // With the theme off the file holds the engine's own document, which the missing "<style"
    // check below depends on.
    QuilloUserDefaults::standardUserDefaults().setUseThemeOnExport(false);
    PanelAnswer answer;
    answer.path = document.path(QStringLiteral("out.html"));
    exporttest::NotificationRecorder recorder(controllerNotices);
    controller().exportHTMLFileWithData(
        dataFor(document.window.get(), QStringLiteral("Essay.v2"), QStringLiteral("Title: Essay\n\n# Heading\n\nText.\n")));
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish));
    // ".html" is appended to the whole title, so "Essay.v2" is not read as a name with an
    // extension.
    EXPECT_EQ(answer.proposedNames, QStringList{QStringLiteral("Essay.v2.html")});
    // The folder comes from the window's file path (Essay.md in the temporary folder) and is
    // proposed with a trailing slash.
    EXPECT_EQ(answer.directories.value(0).toLocalFile(), document.folder.path() + QLatin1Char('/'));
    EXPECT_EQ(answer.allowedTypes, QStringList{QStringLiteral("html")});
    const QString html = QString::fromUtf8(exporttest::readFile(*answer.path));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // The page's title is "Essay" from the metadata line, not the export title "Essay.v2", which
    // would not match this string.
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Essay</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Heading</h1>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<style")));
    EXPECT_EQ(recorder.posted().size(), 1u);
}

TEST(ExportController, DocumentOfBlankLinesExportsAsAnHTMLFile)
{
    exporttest::DocumentWindow document;
    QuilloUserDefaults::standardUserDefaults().setUseThemeOnExport(false);
    PanelAnswer answer;
    answer.path = document.path(QStringLiteral("blank.html"));
    exporttest::NotificationRecorder recorder(controllerNotices);
    controller().exportHTMLFileWithData(dataFor(document.window.get(), QStringLiteral("Blank"), QStringLiteral("\n\n\n")));
    // Waits for any notice rather than for a finish, so that a failure is reported with its
    // message on the next line instead of as a timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 10000));
    EXPECT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish) << failureMessage(&recorder.posted()[0]).toStdString();
    EXPECT_TRUE(QFileInfo::exists(*answer.path));
}

TEST(ExportController, ThemeCheckboxChoosesTheThemedPageAndIsRemembered)
{
    exporttest::DocumentWindow document;
    // Starting with the setting off means the box must be unchecked when the panel opens.
    QuilloUserDefaults::standardUserDefaults().setUseThemeOnExport(false);
    PanelAnswer answer;
    answer.path = document.path(QStringLiteral("themed.html"));
    // Starts true, so the check below passes only if the hook ran and saw an unchecked box.
    bool startedChecked = true;
    // The hook runs inside the chooser, so a failing ASSERT_NE returns from this lambda only, not
    // from the test.
    answer.before = [&](ExportSavePanel& panel) {
        QCheckBox* box = checkboxOfAccessoryView(panel.accessoryView());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Include Quillo theme"));
        startedChecked = box->isChecked();
        // Clicking toggles the box, and the new state is stored in the user defaults, as the check
        // of useThemeOnExport shows.
        box->click();
    };
    exporttest::NotificationRecorder recorder(controllerNotices);
    // Angle brackets in the title test that the themed page escapes it inside <title>.
    controller().exportHTMLFileWithData(dataFor(document.window.get(), QStringLiteral("My <Essay>"), QStringLiteral("Text.\n")));
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish));
    EXPECT_FALSE(startedChecked);
    EXPECT_TRUE(QuilloUserDefaults::standardUserDefaults().useThemeOnExport());
    const QString html = QString::fromUtf8(exporttest::readFile(*answer.path));
    EXPECT_TRUE(html.contains(QStringLiteral("<style type=\"text/css\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>My &lt;Essay&gt;</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Text.</p>")));

    // The next export starts with the box ticked; clearing it gives the bare document again.
    exporttest::NotificationRecorder second(controllerNotices);
    // Reuses answer.path, overwriting themed.html; the same hook clicks again, which turns the
    // theme off for this export and for the setting.
    controller().exportHTMLFileWithData(dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text.\n")));
    ASSERT_TRUE(second.waitFor(ExportNotification::MarkdownExportDidFinish));
    EXPECT_TRUE(startedChecked);
    EXPECT_FALSE(QuilloUserDefaults::standardUserDefaults().useThemeOnExport());
    EXPECT_FALSE(exporttest::readFile(*answer.path).contains("<style"));
}

TEST(ExportController, UnsavedDocumentProposesTheTitleWithoutAFolder)
{
    // Passing false leaves the window without a file path, as for a document never saved.
    exporttest::DocumentWindow document(false);
    PanelAnswer answer;
    exporttest::NotificationRecorder recorder(controllerNotices);
    controller().exportLaTeXFileWithData(dataFor(document.window.get(), QStringLiteral("Untitled"), QStringLiteral("x\n")));
    // The answer has no path, so the panel cancels and the export fails; only the proposals matter
    // here.
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFail));
    EXPECT_EQ(answer.proposedNames, QStringList{QStringLiteral("Untitled.tex")});
    // With no saved file there is no folder to propose, so the directory URL is empty.
    EXPECT_TRUE(answer.directories.value(0).isEmpty());
}

TEST(ExportController, UnwritableDestinationFailsWithTheWriteError)
{
    exporttest::DocumentWindow document;
    // A regular file takes the name a folder would need, so no file can be created beneath it.
    QFile blocker(document.path(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PanelAnswer answer;
    answer.path = document.path(QStringLiteral("not-a-folder/out.html"));
    exporttest::NotificationRecorder recorder(controllerNotices);
    controller().exportHTMLFileWithData(dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFail));
    const exporttest::Posted* failure = recorder.first(ExportNotification::MarkdownExportDidFail);
    EXPECT_EQ(failureMessage(failure), QStringLiteral("Failed to save file."));
    const platform::Error error = failure->userInfo.value(platform::UnderlyingErrorKey).value<platform::Error>();
    EXPECT_TRUE(error.isValid());
    // The underlying error records the chosen path under FilePathErrorKey.
    EXPECT_EQ(error.userInfo.value(platform::FilePathErrorKey).toString(), *answer.path);
    EXPECT_FALSE(QFileInfo::exists(*answer.path));
}

TEST(ExportController, LaTeXFileHoldsTheEngineOutputOrFailsToRender)
{
    exporttest::DocumentWindow document;
    PanelAnswer answer;
    answer.path = document.path(QStringLiteral("paper.tex"));
    exporttest::NotificationRecorder recorder(controllerNotices);
    controller().exportLaTeXFileWithData(dataFor(document.window.get(), QStringLiteral("Paper"), QStringLiteral("# Intro\n\nText.\n")));
    // Waits for any notice, because whether this export finishes or fails depends on the engine
    // the build has.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 10000));
    if (exporttest::engineWritesLaTeX()) {
        ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish);
        const QString latex = QString::fromUtf8(exporttest::readFile(*answer.path));
        EXPECT_TRUE(latex.contains(QStringLiteral("Intro")));
        // A backslash in the output is taken as a sign of LaTeX commands.
        EXPECT_TRUE(latex.contains(QLatin1Char('\\')));
    } else {
        ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFail);
        EXPECT_EQ(failureMessage(&recorder.posted()[0]), QStringLiteral("Failed to render HTML content."));
        EXPECT_FALSE(QFileInfo::exists(*answer.path));
    }
}

TEST(ExportController, TwoExportsRunTogetherAndAreEachRelayedOnce)
{
    exporttest::DocumentWindow document;
    // Counts panels so that each export gets its own file name, numbered in the order the panels
    // are shown.
    int panels = 0;
    // Set directly instead of through PanelAnswer, so it has to be cleared by hand once both
    // exports have ended.
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) {
        return std::optional<QString>(document.path(QStringLiteral("file%1.html").arg(++panels)));
    });
    exporttest::NotificationRecorder recorder(controllerNotices);
    const auto data = dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n"));
    controller().exportHTMLFileWithData(data);
    controller().exportHTMLFileWithData(data);
    // Both operations are held at once right after the two calls, showing that the second does not
    // wait for the first.
    EXPECT_EQ(controller().currentExportOperations().size(), 2u);
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish, 2));
    // Runs the event loop a while longer so that a third notice would arrive if either end were
    // relayed twice.
    testsupport::waitUntil([] { return false; }, 300);
    ExportSavePanel::setChooserForTesting({});
    EXPECT_EQ(recorder.posted().size(), 2u);
    EXPECT_TRUE(controller().currentExportOperations().empty());
    EXPECT_TRUE(QFileInfo::exists(document.path(QStringLiteral("file1.html"))));
    EXPECT_TRUE(QFileInfo::exists(document.path(QStringLiteral("file2.html"))));
}

TEST(ExportController, HTMLClipboardHoldsTheBodyMarkupAsHTMLAndAsPlainText)
{
    exporttest::DocumentWindow document;
    exporttest::NotificationRecorder recorder(controllerNotices);
    // An empty title is allowed for the clipboard, as the first test's untitled case also shows.
    controller().copyHTMLToClipboardWithData(
        dataFor(document.window.get(), QString(), QStringLiteral("Title: Secret Head\n\n# Heading\n\nSome *text*.\n")));
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    QStringList formats = data->formats();
    formats.sort();
    // Sorted because the order of formats is not fixed; exactly these two must be present.
    EXPECT_EQ(formats, (QStringList{QStringLiteral("text/html"), QStringLiteral("text/plain")}));
    const QString text = data->text();
    // The plain text is the same markup as the HTML, not a rendering of it.
    EXPECT_EQ(data->html(), text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<h1>Heading</h1>"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<em>text</em>")));
    // The metadata line stays out of the copied body.
    EXPECT_FALSE(text.contains(QStringLiteral("Secret Head")));
    // Only the body's markup is copied, with no page around it.
    EXPECT_FALSE(text.contains(QStringLiteral("<body>")));
}

// The pictures Copy HTML puts into its HTML: read only where the document's folder (or an
// absolute path) names a regular file that is a picture, all of them together within the budget;
// a picture past it is named by its absolute file address, and anything else keeps its source.
TEST(ExportController, PastedHTMLCarriesOnlyPicturesWithinTheBudget)
{
    exporttest::DocumentWindow document;
    ASSERT_TRUE(exporttest::writePicture(document.path(QStringLiteral("a.png")), 40, 30));
    ASSERT_TRUE(exporttest::writePicture(document.path(QStringLiteral("b.png")), 40, 30));
    const QByteArray a = exporttest::readFile(document.path(QStringLiteral("a.png")));
    const QByteArray b = exporttest::readFile(document.path(QStringLiteral("b.png")));
    {
        QFile notes(document.path(QStringLiteral("notes.png")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        // The name ends in .png but the bytes are not an image, so the "no picture" case must keep
        // its source unchanged.
        notes.write("user=ada\npassword=hunter2\n");  // named like a picture, and none
    }
    // The trailing slash makes relative sources resolve inside the folder instead of beside it.
    const QUrl folder = QUrl::fromLocalFile(document.folder.path() + QLatin1Char('/'));
    // Base64 of the exact file bytes, so a pasted picture is expected byte for byte as stored on
    // disk.
    const QString dataA = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(a.toBase64());
    const QString dataB = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(b.toBase64());
    // The fully encoded file URL is how a picture past the budget is named.
    const QString fileB = QUrl::fromLocalFile(document.path(QStringLiteral("b.png"))).toString(QUrl::FullyEncoded);
    const QString absoluteA = document.path(QStringLiteral("a.png"));

    // The working folder holds a picture too; no source may reach it.
    const QString working = QDir::currentPath();
    // With the working folder holding a.png, a relative source resolved against it would be read;
    // the "relative, no folder" case expecting its source unchanged proves it is not.
    ASSERT_TRUE(QDir::setCurrent(document.folder.path()));
    struct Case {
        const char* name;
        QString source;
        QUrl folder;
        qint64 budget;
        QString expected;  // the source in the pasted HTML
    };
    // The last case's budget is one byte short of b.png, so that picture is named by its file URL
    // instead of being embedded.
    const Case cases[] = {
        {"beside the document", QStringLiteral("a.png"), folder, maximumPastedPictureBytes, dataA},
        {"absolute path, no folder", absoluteA, QUrl(), maximumPastedPictureBytes, dataA},
        {"relative, no folder", QStringLiteral("a.png"), QUrl(), maximumPastedPictureBytes, QStringLiteral("a.png")},
        {"file URL with a relative path", QStringLiteral("file:a.png"), folder, maximumPastedPictureBytes,
         QStringLiteral("file:a.png")},
        {"another host", QStringLiteral("//host/a.png"), folder, maximumPastedPictureBytes, QStringLiteral("//host/a.png")},
        {"a device", QStringLiteral("/dev/zero"), folder, maximumPastedPictureBytes, QStringLiteral("/dev/zero")},
        {"a folder", QStringLiteral("."), folder, maximumPastedPictureBytes, QStringLiteral(".")},
        {"no picture", QStringLiteral("notes.png"), folder, maximumPastedPictureBytes, QStringLiteral("notes.png")},
        {"past the budget", QStringLiteral("b.png"), folder, b.size() - 1, fileB},
    };
    for (const Case& c : cases) {
        // Sources are HTML-escaped because they are placed inside an attribute value.
        const QString html = QStringLiteral("<p><img src=\"%1\" alt=\"x\" /></p>").arg(c.source.toHtmlEscaped());
        const QString expected = QStringLiteral("<p><img src=\"%1\" alt=\"x\" /></p>").arg(c.expected.toHtmlEscaped());
        EXPECT_EQ(pageWithPastablePictures(html, c.folder, c.budget), expected) << c.name;
    }
    // Pictures share the budget in page order: the first fits, the next is named where it lies.
    const QString both = QStringLiteral("<img src=\"a.png\"><img src='b.png' alt=\"b\">");
    // A budget of a.size() + b.size() / 2: a.png uses a.size() and leaves b.size() / 2, which is
    // less than b.png needs, so it is named by fileB.
    EXPECT_EQ(pageWithPastablePictures(both, folder, a.size() + b.size() / 2),
              QStringLiteral("<img src=\"%1\"><img src=\"%2\" alt=\"b\">").arg(dataA, fileB));
    // Without a budget argument the maximum applies and both pictures are embedded.
    EXPECT_EQ(pageWithPastablePictures(both, folder),
              QStringLiteral("<img src=\"%1\"><img src=\"%2\" alt=\"b\">").arg(dataA, dataB));
    // Restores the working folder changed above so that later tests resolve paths as before.
    QDir::setCurrent(working);
}
