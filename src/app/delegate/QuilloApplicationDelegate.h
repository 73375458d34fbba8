#pragma once
// The shell round everything else: sets up the document controller and the theme before the
// first document opens, restores granted file access, shows the welcome window when the settings
// ask, carries the application-wide menu actions and keeps their toggle titles in step with the
// settings, turns preference changes into notices for the open documents, and owns the
// preferences and welcome windows.

#include "app/chrome/preferences/PreferencesChangeNotifier.h"
#include "app/chrome/preferences/PreferencesViewController.h"
#include "app/shell/SingleInstance.h"
#include "app/welcome/QuilloWelcomeWindowController.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class DocumentWindowController;
class QuilloDocument;
namespace platform { struct Error; }
class QAction;
class QuilloPublishingController;
class QMenu;

class QuilloApplicationDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int welcomeWindowDelayMilliseconds = 2000;
    static inline const char* applicationIdentifier = "c41e0d97ab2f63e8d5907b1a24f6ce3b";

    QuilloApplicationDelegate();
    ~QuilloApplicationDelegate() override;

    // The one delegate of the running application, or none.
    static QuilloApplicationDelegate* instance();

    // --- Launch and termination ---------------------------------------------------------------
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Quit (the menu, a session logout, SIGTERM): every document window in turn, so that no
    // text is lost. Titled documents are saved in place first, as the autosave would; then each
    // edited untitled one asks Save / Don't Save / Cancel. A cancel or a failed save stops the
    // quit and keeps every window. When all agree the documents close and terminationApproved
    // is emitted. Answers whether the quit goes ahead.
    bool terminate();
    bool reviewDocumentsBeforeQuitting();
    // A logout that allows no questions: what the autosave would write is written. A version
    // another program may still be writing is waited for first, as every save waits for it, for
    // at most `longestWaitMilliseconds` in all; one that became a change to answer is not written
    // over.
    void saveWithoutQuestions(int longestWaitMilliseconds = 5000);
    void applicationDidResignActive();
    void applicationWillBecomeActive();
    void applicationDidBecomeActive();
    // Test seam: the delay before the first-run welcome window.
    void setWelcomeWindowDelay(int milliseconds) { m_welcomeDelay = milliseconds; }
    void presentWelcomeWindowIfNeeded();
    void checkForFirstRun();

    // --- Menu actions ------------------------------------------------------------------------------
    void openQuilloWebsite();
    void openMarkdownGuide();
    void openSupportPage();
    void toggleFullScreenMode(QAction* sender);
    void toggleFullScreenLock();
    void toggleFocusLock();
    void toggleTheme(QAction* sender);
    void presentPreferences();
    // The publishing preferences window: made once over the registry and kept until it closes.
    void presentPublishingPreferences();
    void presentAbout();
    void toggleTextCounters(QAction* sender);
    void toggleHyphenation(QAction* sender);
    void presentWelcomeWindow();
    void newDocument(qint64 tag);
    void openDocument();

    // --- Files from outside -------------------------------------------------------------------------
    // Opens files (relative paths against the folder) as the Open command does; answers a line
    // for each file that could not be opened.
    static QStringList openFiles(const QStringList& paths, const QString& workingDirectory);
    // Tells each failure in a window of its own, without waiting for it to be answered.
    static void presentOpenFailures(const QStringList& failures);
    // The untitled document of a launch that names no file: the first file opened replaces it
    // while it is untouched.
    static QuilloDocument* openLaunchDocument(platform::Error* error);
    // What a launch asks for, at start-up or handed over by a later launch: its files, or a new
    // document when it names none.
    static QStringList openLaunchRequest(const SingleInstance::Request& request);

    // --- Menus ----------------------------------------------------------------------------------------
    // Gives a document window its menu bar: the application's menus and the window's own.
    void installMainMenu(DocumentWindowController& controller);
    // Sets a toggle item's title for the current value; answers whether it is enabled.
    bool validateMenuItem(QAction* item);
    std::unique_ptr<QMenu> applicationDockMenu();

    // --- State -----------------------------------------------------------------------------------------
    bool isDefaultThemeActive() const;
    bool isInFullScreenAndLocked() const;
    PreferencesViewController* preferencesViewController() const { return m_preferencesViewController.get(); }
    QuilloWelcomeWindowController* welcomeWindowController() const { return m_welcomeWindowController; }

    // --- Publishing ------------------------------------------------------------------------------------
    // The application's one accounts registry, made (and loaded) on first use.
    QuilloPublishingController& publishingController();
    // The publishing interface sits above this module: the program installs what makes its
    // preferences window at start-up. Without it the menu item does nothing.
    using PublishingPreferencesFactory = std::function<QWidget*(QuilloPublishingController& registry)>;
    void setPublishingPreferencesFactory(PublishingPreferencesFactory factory);
    QWidget* publishingPreferencesWindow() const { return m_publishingPreferencesWindow; }

    // Every open document's window controller.
    static QList<DocumentWindowController*> documentWindowControllers();

signals:
    // Every document agreed to the quit and has closed: the application may end.
    void terminationApproved();

private:
    void followSessionManager();
    // Quit's keys in a sheet, a question or another window that holds a window up (see the source).
    void followModalWindows();
    // Runs the quit review once the event loop of a question cancelled for it has ended.
    void reviewOnceQuestionsEnd(int questionLoopLevel, int attempt = 0);
    void cancelActiveQuestion();
    void welcomeWindowWillClose();
    void delayedExitFullScreenMode();
    void updateDocumentWindowsTheme();

    // Answers the preferences window, and the View menu's theme toggle.
    PreferencesChangeNotifier m_preferencesNotifier{[this] { updateDocumentWindowsTheme(); }};
    std::unique_ptr<PreferencesViewController> m_preferencesViewController;
    QPointer<QuilloWelcomeWindowController> m_welcomeWindowController;
    std::unique_ptr<QuilloPublishingController> m_publishingController;
    PublishingPreferencesFactory m_publishingPreferencesFactory;
    QPointer<QWidget> m_publishingPreferencesWindow;
    int m_welcomeDelay = welcomeWindowDelayMilliseconds;
    bool m_reviewingDocuments = false;
    bool m_reviewPending = false;
    QAction* m_quitInModalWindows = nullptr;
};
