// The application delegate's launch sequence and toggles, and one whole road: a new document typed
// into through its window's editor, counted in the bottom bar, saved and read back from disk.

#include "ChromeTestSupport.h"
#include "support/TestSupport.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/sandbox/SecurityRestrictionsWindow.h"
#include "export/ExportResourceAccess.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/welcome/QuilloWelcomeWindowController.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"
#include "platform/MenuItem.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The defaults persist from one test to the next, so each test sets the settings it reads before
// it relies on them.
QuilloUserDefaults& defaults()
{
    return QuilloUserDefaults::standardUserDefaults();
}

// Key presses and releases as the keyboard sends them, one character at a time.
void typeKeys(QWidget* view, const QString& text)
{
    // A letter maps to Qt::Key_A plus its offset in the alphabet (for example 'e' gives Key_A + 4,
    // which is Key_E); any other character uses its own code, which for ASCII such as '#' or space
    // matches Qt's key code.
    for (const QChar c : text) {
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::sendEvent(view, &release);
    }
}

// Return is sent with the carriage-return text a keyboard produces; the end-to-end test still
// expects "\n" in the stored text.
void pressKey(QWidget* view, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
}

void closeAllDocuments()
{
    // The list is read again on every pass because each close removes the front document; the
    // deferred deletes are then flushed so no window survives into the next test.
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    while (!documents.documents().empty())
        documents.documents().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The launch installs the document windows' factory on the shared controller; other suites run
// their documents without windows.
struct DelegateFixture : ::testing::Test {
    void TearDown() override
    {
        // Documents are closed first, while the window factory is still installed, and only then
        // is the factory cleared.
        closeAllDocuments();
        TextDocumentController::sharedDocumentController().setWindowControllerFactory({});
    }
};

TEST_F(DelegateFixture, LaunchThemeBySettingRunRecordedAndWelcomeWindowOnlyWhenAsked)
{
    // Switching to the light theme once records its name, which both launches below compare
    // against.
    const QString lightName = [] {
        QuilloThemeController::sharedThemeController().setupLightTheme();
        return QuilloThemeController::sharedThemeController().currentThemeName();
    }();
    // These three settings decide the launch: a non-default theme, a first run to record, and a
    // welcome window to schedule.
    defaults().setUseDefaultTheme(false);
    defaults().setHasRunBefore(false);
    defaults().setWelcomeScreenShouldAppear(true);
    {
        QuilloApplicationDelegate delegate;
        EXPECT_EQ(QuilloApplicationDelegate::instance(), &delegate);
        // A short delay keeps the wait for the scheduled window within waitUntil's limit.
        delegate.setWelcomeWindowDelay(100);
        delegate.applicationWillFinishLaunching();
        EXPECT_NE(QuilloThemeController::sharedThemeController().currentThemeName(), lightName);
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(defaults().hasRunBefore());
        EXPECT_EQ(delegate.welcomeWindowController(), nullptr); // scheduled, not yet shown
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.welcomeWindowController() != nullptr; }));
        EXPECT_FALSE(defaults().welcomeScreenShouldAppear());
        QuilloWelcomeWindowController* first = delegate.welcomeWindowController();
        delegate.presentWelcomeWindow(); // visible: left untouched
        EXPECT_EQ(delegate.welcomeWindowController(), first);
        // The controller is dropped only after the window has closed, hence the wait rather than
        // an immediate check.
        first->window()->close();
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.welcomeWindowController() == nullptr; }));
        delegate.applicationWillTerminate();
    }
    // A second launch schedules nothing; the light theme comes with its setting.
    defaults().setUseDefaultTheme(true);
    QuilloApplicationDelegate delegate;
    delegate.setWelcomeWindowDelay(10);
    delegate.applicationWillFinishLaunching();
    EXPECT_EQ(QuilloThemeController::sharedThemeController().currentThemeName(), lightName);
    delegate.applicationDidFinishLaunching();
    // Waiting ten times the 10 ms delay would give a scheduled window time to appear, so finding
    // none means nothing was scheduled.
    QTest::qWait(100);
    EXPECT_EQ(delegate.welcomeWindowController(), nullptr);
}

TEST_F(DelegateFixture, TogglesTogglesFlipTheirSettingsRetitleAndNotify)
{
    QuilloApplicationDelegate delegate;
    delegate.applicationWillFinishLaunching();
    // The recorder is created after the launch and before the toggles, so it sees exactly the two
    // notices they post, and it stops observing when the test ends.
    chrometest::NoticeRecorder notices({QStringLiteral("QuilloToggleDocumentCounters"),
                                        QStringLiteral("QuilloToggleDocumentHyphenation")});
    // Fixed starting values give each toggle a known direction; each new title names the action
    // that would undo it (counters now off, so "Show Counters").
    defaults().setDisplayTextCounters(true);
    defaults().setHyphenation(false);
    QAction counters, hyphenation;
    delegate.toggleTextCounters(&counters);
    EXPECT_FALSE(defaults().displayTextCounters());
    EXPECT_EQ(counters.text(), QStringLiteral("Show Counters"));
    delegate.toggleHyphenation(&hyphenation);
    EXPECT_TRUE(defaults().hyphenation());
    EXPECT_EQ(hyphenation.text(), QStringLiteral("Disable Hyphenation"));
    EXPECT_EQ(notices.names(), (QStringList{QStringLiteral("QuilloToggleDocumentCounters"),
                                            QStringLiteral("QuilloToggleDocumentHyphenation")}));

    // With no document open, document-bound items are disabled and the others stay enabled.
    closeAllDocuments();
    // Each item carries a selector-style action name, which is what validateMenuItem judges it by;
    // the unique_ptr frees it after the call.
    auto item = [](const char* action) {
        auto a = std::make_unique<QAction>(QStringLiteral("Item"));
        platform::setActionName(a.get(), QString::fromLatin1(action));
        return a;
    };
    EXPECT_FALSE(delegate.validateMenuItem(item("toggleFocusLock:").get()));
    EXPECT_FALSE(delegate.validateMenuItem(item("openQuilloWebsite:").get()));
    EXPECT_TRUE(delegate.validateMenuItem(item("openSupportPage:").get()));
    EXPECT_TRUE(delegate.validateMenuItem(item("presentPreferences:").get()));
    EXPECT_TRUE(delegate.validateMenuItem(item("presentWelcomeWindow:").get()));
    auto dock = delegate.applicationDockMenu();
    // With no document open, the dock menu holds exactly one item.
    ASSERT_EQ(dock->actions().size(), 1);
    EXPECT_EQ(dock->actions().first()->text(), QStringLiteral("New Document"));
}

TEST_F(DelegateFixture, EndToEndTypedMarkdownIsCountedInTheBottomBarAndSavedToDisk)
{
    defaults().setDisplayTextCounters(true);
    defaults().setDefaultDocumentFormat(2);
    defaults().setUseDefaultTheme(true);
    QuilloApplicationDelegate delegate;
    delegate.applicationWillFinishLaunching();
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    platform::Error error;
    // The window shown here comes from the factory installed by applicationWillFinishLaunching
    // above.
    QuilloDocument* document = documents.openUntitledDocumentAndDisplay(true, &error);
    ASSERT_NE(document, nullptr) << error.localizedDescription().toStdString();
    auto* controller = dynamic_cast<DocumentWindowController*>(document->windowController());
    ASSERT_NE(controller, nullptr);
    DocumentWindow* window = controller->documentWindow();
    ASSERT_TRUE(window->isVisible());
    TextView* view = controller->textView();
    // The window is made active and the view is given focus, so the key events below are handled
    // as a writer's typing would be.
    QApplication::setActiveWindow(window);
    view->setFocus();

    typeKeys(view, QStringLiteral("# Notes"));
    pressKey(view, Qt::Key_Return, QStringLiteral("\r"));
    pressKey(view, Qt::Key_Return, QStringLiteral("\r"));
    typeKeys(view, QStringLiteral("- first item"));
    pressKey(view, Qt::Key_Return, QStringLiteral("\r"));
    typeKeys(view, QStringLiteral("second"));
    // The list continued on Return: the Markdown processor is in place.
    EXPECT_EQ(document->textStorage()->string(), QStringLiteral("# Notes\n\n- first item\n- second"));

    QLabel* label = controller->bottomBarController()->countersLabel();
    // The counters label may update later than the typing, so the test waits; "#" and "-" are not
    // words, which leaves Notes, first, item and second, four in all.
    ASSERT_TRUE(testsupport::waitUntil([&] { return label->text().contains(QStringLiteral("4 words")); }))
        << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("Markdown")));

    // The window draws the themed editor with the typed text: dark glyphs on the light page.
    window->resize(900, 640);
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    // Only the top half is scanned, and any pixel with a lightness below 120 counts as dark.
    int dark = 0;
    for (int y = 0; y < shot.height() / 2; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (QColor(shot.pixel(x, y)).lightness() < 120)
                ++dark;
    EXPECT_GT(dark, 100);
    // Setting QUILLO_WINDOW_SHOT to a path saves the window grab there for inspection.
    if (const QByteArray path = qgetenv("QUILLO_WINDOW_SHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.md"));
    // An untitled document may have no file type yet, so the Markdown type is given in its place.
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), document->fileType().isEmpty()
                                                                   ? QStringLiteral("net.daringfireball.markdown")
                                                                   : document->fileType(),
                                    SaveOperation::SaveTo, &error))
        << error.localizedDescription().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold exactly the typed text, with no trailing newline added on save.
    EXPECT_EQ(file.readAll(), QByteArray("# Notes\n\n- first item\n- second"));
    closeAllDocuments();
}

TEST_F(DelegateFixture, LaunchingInstallsTheAccessWindowForRefusedPictures)
{
    QuilloApplicationDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    std::optional<bool> answer;
    QTemporaryDir dir;
    // The callback records the window's answer; optional tells "no answer yet" apart from a
    // refusal.
    ExportResourceAccess::shared()->presentAccessWindow(
        nullptr, {QUrl::fromLocalFile(dir.filePath(QStringLiteral("picture.png")))}, [&](bool go) { answer = go; });
    SecurityRestrictionsWindow* window = nullptr;
    // The access window is found among the visible top-level widgets, since the shared access
    // object shows it on its own.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<SecurityRestrictionsWindow*>(w); found && found->isVisible())
                window = found;
        return window != nullptr;
    }));
    window->close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << "closing the window goes on without the picture";
    delegate.applicationWillTerminate();
    // The launch installed the shared access object, so it is reset here and later tests do not
    // reuse it.
    ExportResourceAccess::setShared(nullptr);
}

} // namespace
