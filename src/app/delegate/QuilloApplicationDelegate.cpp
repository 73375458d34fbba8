/*
 * Runs the application's launch, activation and menu actions on top of the shared document
 * controller and the user defaults. Before the first document opens it gives the document
 * controller a factory that fits each new document window with the application menus and a themed
 * menu bar, picks the light or dark theme from the settings, and turns Qt's application state
 * changes into the become-active and resign-active steps. Finishing the launch marks the first
 * run, starts access for app-scoped bookmarks and schedules the welcome window. Most toggles flip
 * a user default, retitle the menu item that sent them for the new value, then post a notice or
 * walk every document window controller.
 */
#include "app/delegate/QuilloApplicationDelegate.h"

#include "app/chrome/common/WindowNotices.h"
#include "app/chrome/preferences/PreferencesViewController.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/sandbox/ApplicationResourceAccess.h"
#include "app/sandbox/SecurityScopedBookmarksController.h"
#include "app/shell/ProductWebsite.h"
#include "app/shell/WebPageOpener.h"
#include "app/welcome/QuilloWelcomeWindow.h"
#include "app/welcome/QuilloWelcomeWindowController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"
#include "platform/NotificationCenter.h"
#include "publishing/QuilloPublishingController.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

namespace {
// What instance() answers: set by each constructor, and cleared only by the destructor of the
// delegate it still points at.
QuilloApplicationDelegate* theDelegate = nullptr;

// Each title names what the item will do next, so it takes the current value: with full screen
// active the item reads Exit Full Screen.
QString fullScreenTitle(bool active)
{
    return platform::localized(active ? "Exit Full Screen" : "Enter Full Screen");
}
QString countersTitle(bool shown)
{
    return platform::localized(shown ? "Hide Counters" : "Show Counters");
}
QString hyphenationTitle(bool on)
{
    return platform::localized(on ? "Disable Hyphenation" : "Enable Hyphenation");
}
// The default theme is the light one, so true offers the dark theme.
QString themeTitle(bool light)
{
    return platform::localized(light ? "Use Dark Theme" : "Use Light Theme");
}
} // namespace

QuilloApplicationDelegate::QuilloApplicationDelegate()
{
    theDelegate = this;
}

QuilloApplicationDelegate::~QuilloApplicationDelegate()
{
    // The window works on the registry: it goes first.
    delete m_publishingPreferencesWindow.data();
    // A delegate destroyed after a newer one was made leaves the newer one reachable.
    if (theDelegate == this)
        theDelegate = nullptr;
}

QuilloApplicationDelegate* QuilloApplicationDelegate::instance()
{
    return theDelegate;
}

// Documents whose window controller is absent or not a DocumentWindowController are skipped, since
// dynamic_cast yields null for both.
QList<DocumentWindowController*> QuilloApplicationDelegate::documentWindowControllers()
{
    QList<DocumentWindowController*> controllers;
    for (QuilloDocument* document : TextDocumentController::sharedDocumentController().documents())
        if (auto* controller = dynamic_cast<DocumentWindowController*>(document->windowController()))
            controllers << controller;
    return controllers;
}

// --- Launch ---------------------------------------------------------------------------------------

void QuilloApplicationDelegate::applicationWillFinishLaunching()
{
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    // The delegate is held through a QPointer: a window made after the delegate is gone is still
    // built, only without the application menus and themed menu bar.
    documents.setWindowControllerFactory(
        [delegate = QPointer<QuilloApplicationDelegate>(this)](QuilloDocument& document) -> std::unique_ptr<DocumentWindowControlling> {
            std::unique_ptr<DocumentWindowController> controller = DocumentWindowController::documentWindowController(document);
            if (delegate) {
                delegate->installMainMenu(*controller);
                controller->applyThemeToMenuBar();
            }
            return controller;
        });
    // Set before any document opens, so the first window is already made in the chosen theme.
    if (QuilloUserDefaults::standardUserDefaults().useDefaultTheme())
        QuilloThemeController::sharedThemeController().setupLightTheme();
    else
        QuilloThemeController::sharedThemeController().setupDarkTheme();
    followSessionManager();
    followModalWindows();
    // Qt reports one change, so becoming active runs will-become-active and then did-become-active
    // back to back; any state other than active counts as resigning.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            applicationWillBecomeActive();
            applicationDidBecomeActive();
        } else {
            applicationDidResignActive();
        }
    });
}

void QuilloApplicationDelegate::applicationDidFinishLaunching()
{
    // Set on every finished launch; checkForFirstRun reaches the same end state.
    QuilloUserDefaults::standardUserDefaults().setHasRunBefore(true);
    SecurityScopedBookmarksController::sharedController().startAccessForAppScopedBookmarks();
    ExportResourceAccess::setShared(std::make_shared<ApplicationResourceAccess>());
    presentWelcomeWindowIfNeeded();
    // No crash reporter is part of this build, so that step is left out.
}

void QuilloApplicationDelegate::presentWelcomeWindowIfNeeded()
{
    if (!QuilloUserDefaults::standardUserDefaults().welcomeScreenShouldAppear())
        return;
    // The check runs once m_welcomeDelay has passed (2000 ms unless a test changes it), so that
    // files from the launch and their failure messages have had time to appear.
    platform::Dispatch::after(m_welcomeDelay, this, [this] {
        // A file the user asked for keeps its window and the keyboard, and a message still to be
        // read (a file that could not be opened, say) stays in front: the tour waits for a
        // launch with neither.
        for (QuilloDocument* document : TextDocumentController::sharedDocumentController().documents())
            if (!document->sourceFileURL().isEmpty())
                return;
        if (QApplication::activeModalWidget())
            return;
        // Catches visible message boxes, such as the open-failure ones, whether or not one counts
        // as the active modal widget.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && qobject_cast<QMessageBox*>(window))
                return;
        presentWelcomeWindow();
        // Cleared only when the window is actually shown, so a skipped launch leaves it for a
        // later one.
        QuilloUserDefaults::standardUserDefaults().setWelcomeScreenShouldAppear(false);
    });
}

void QuilloApplicationDelegate::checkForFirstRun()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    if (!defaults.hasRunBefore())
        defaults.setHasRunBefore(true);
}

void QuilloApplicationDelegate::applicationWillTerminate()
{
    SecurityScopedBookmarksController::sharedController().stopAccessForAppScopedBookmarks();
}

void QuilloApplicationDelegate::applicationDidResignActive()
{
    TextDocumentController::sharedDocumentController().setApplicationActive(false);
    for (DocumentWindowController* controller : documentWindowControllers())
        controller->appDidBecomeInactive();
    // With the custom full-screen animation, leaving the application leaves full screen 10 ms
    // later, unless full screen is locked.
    if (QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation() && !isInFullScreenAndLocked()) {
        platform::Dispatch::after(10, this, [this] { delayedExitFullScreenMode(); });
    }
}

void QuilloApplicationDelegate::delayedExitFullScreenMode()
{
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    const bool wasActive = documents.isFullScreenModeActive();
    // The restore flag is cleared first and set again only when full screen was on and the current
    // window is on the active space; the toggle then leaves full screen, and the flag tells
    // applicationWillBecomeActive to hide all documents on return.
    documents.setShouldRestoreFullScreenMode(false);
    QuilloDocument* current = documents.currentDocument();
    if (wasActive && current && current->windowController() && current->windowController()->isWindowOnActiveSpace()) {
        documents.setShouldRestoreFullScreenMode(true);
        toggleFullScreenMode(nullptr);
    }
}

void QuilloApplicationDelegate::applicationWillBecomeActive()
{
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    documents.setApplicationActive(true);
    // Locked full screen without the custom animation returns early: the restore flag is left
    // untouched and no document is hidden.
    if (isInFullScreenAndLocked() && !QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation())
        return;
    if (documents.shouldRestoreFullScreenMode())
        documents.hideAllDocuments();
}

void QuilloApplicationDelegate::applicationDidBecomeActive()
{
    for (DocumentWindowController* controller : documentWindowControllers())
        controller->appDidBecomeActive();
    // Without the custom animation, telling the windows is all that happens.
    if (!QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation())
        return;
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    documents.updatePresentationOptions();
    // When no window took the keyboard on return, the current document is made key.
    if (!QApplication::activeWindow() && documents.currentDocument())
        documents.makeDocumentKey(documents.currentDocument());
}

// --- State ------------------------------------------------------------------------------------------

bool QuilloApplicationDelegate::isDefaultThemeActive() const
{
    return QuilloUserDefaults::standardUserDefaults().useDefaultTheme();
}

bool QuilloApplicationDelegate::isInFullScreenAndLocked() const
{
    return TextDocumentController::sharedDocumentController().isFullScreenModeActive()
           && QuilloUserDefaults::standardUserDefaults().fullScreenLock();
}

// --- Menu actions ---------------------------------------------------------------------------------------

void QuilloApplicationDelegate::openQuilloWebsite()
{
    WebPageOpener::shared().openURL(ProductWebsite::homePage());
}

void QuilloApplicationDelegate::openMarkdownGuide()
{
    WebPageOpener::shared().openURL(ProductWebsite::pageWithPath(QStringLiteral("/markdown?mac")));
}

void QuilloApplicationDelegate::openSupportPage()
{
    WebPageOpener::shared().openURL(ProductWebsite::pageWithPath(QStringLiteral("/support?mac")));
}

// sender is null when called from delayedExitFullScreenMode; the title is read after the toggle,
// so it names the next action.
void QuilloApplicationDelegate::toggleFullScreenMode(QAction* sender)
{
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    documents.toggleFullScreenMode();
    if (sender)
        sender->setText(fullScreenTitle(documents.isFullScreenModeActive()));
}

void QuilloApplicationDelegate::toggleFullScreenLock()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setFullScreenLock(!defaults.fullScreenLock());
}

void QuilloApplicationDelegate::toggleFocusLock()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setFocusLock(!defaults.focusLock());
    // Every open window takes the new lock at once instead of waiting for its next focus change.
    for (DocumentWindowController* controller : documentWindowControllers())
        controller->immediatelyToggleFocus(true);
}

void QuilloApplicationDelegate::toggleTheme(QAction* sender)
{
    // The title is read after the notifier has acted, so it follows whatever theme setting the
    // notifier left behind.
    m_preferencesNotifier.preferencesDidChangeTheme();
    if (sender)
        sender->setText(themeTitle(isDefaultThemeActive()));
    if (m_preferencesViewController)
        m_preferencesViewController->updateThemeState();
}

void QuilloApplicationDelegate::presentPreferences()
{
    // The notice is posted on every call, even when the window already exists; the view controller
    // is made once and kept, with the notifier as its delegate, so theme changes made there reach
    // updateDocumentWindowsTheme.
    platform::NotificationCenter::defaultCenter().post(WindowNotice::PreferencesWillAppear);
    if (!m_preferencesViewController) {
        m_preferencesViewController = std::make_unique<PreferencesViewController>();
        m_preferencesViewController->setDelegate(&m_preferencesNotifier);
    }
    m_preferencesViewController->presentPreferences();
}

void QuilloApplicationDelegate::presentAbout()
{
    QMessageBox::about(QApplication::activeWindow(), platform::localized("About Quillo"),
                       platform::localized("Quillo %1\nA distraction-free Markdown and rich-text editor.")
                           .arg(QApplication::applicationVersion()));
}

void QuilloApplicationDelegate::toggleTextCounters(QAction* sender)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // The value is read back after being set, so the title and the notice match what was stored.
    defaults.setDisplayTextCounters(!defaults.displayTextCounters());
    if (sender)
        sender->setText(countersTitle(defaults.displayTextCounters()));
    platform::NotificationCenter::defaultCenter().post(WindowNotice::ToggleDocumentCounters);
}

void QuilloApplicationDelegate::toggleHyphenation(QAction* sender)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setHyphenation(!defaults.hyphenation());
    if (sender)
        sender->setText(hyphenationTitle(defaults.hyphenation()));
    platform::NotificationCenter::defaultCenter().post(WindowNotice::ToggleDocumentHyphenation);
}

void QuilloApplicationDelegate::presentWelcomeWindow()
{
    if (!m_welcomeWindowController) {
        // Made on first request with the delegate as parent; the connection lets closing the
        // window drop the controller.
        m_welcomeWindowController = new QuilloWelcomeWindowController(this);
        connect(m_welcomeWindowController, &QuilloWelcomeWindowController::windowWillClose, this,
                [this] { welcomeWindowWillClose(); });
    }
    // A welcome window already on screen is not presented again.
    if (!m_welcomeWindowController->window() || !m_welcomeWindowController->window()->isVisible())
        m_welcomeWindowController->presentWelcomeWindow();
}

void QuilloApplicationDelegate::welcomeWindowWillClose()
{
    if (m_welcomeWindowController) {
        // Disconnecting before deleteLater keeps a further close signal from calling back; nulling
        // the pointer at once lets the next presentWelcomeWindow make a fresh controller before
        // the old one is deleted.
        disconnect(m_welcomeWindowController, nullptr, this, nullptr);
        m_welcomeWindowController->deleteLater();
        m_welcomeWindowController = nullptr;
    }
}

void QuilloApplicationDelegate::newDocument(qint64 tag)
{
    TextDocumentController::sharedDocumentController().newDocument(tag);
}

// --- Preferences ---------------------------------------------------------------------------------------

void QuilloApplicationDelegate::updateDocumentWindowsTheme()
{
    for (DocumentWindowController* controller : documentWindowControllers()) {
        // Painting is held off during updateTheme, so each window repaints once with the new theme
        // rather than after each change.
        controller->documentWindow()->setUpdatesEnabled(false);
        controller->updateTheme();
        controller->documentWindow()->setUpdatesEnabled(true);
    }
}
