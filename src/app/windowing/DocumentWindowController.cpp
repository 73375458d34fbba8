/*
 * Builds and drives one document's window. The constructor creates the DocumentWindow and the
 * controllers of the content view, top bar, document view and bottom bar, and parents their views
 * into the content view. It then hands the document's text storage and undo stack to the editor
 * and restores the stored frame. Window, application, theme and format events reach the four view
 * controllers through fanOut over m_adopters, and every resize of the content view re-runs
 * layoutContent. closeWindow detaches the editor from the document's storage before the window
 * closes, and the destructor unhooks the window and deletes it.
 */
#include "app/windowing/DocumentWindowController.h"

#include "app/animation/QuilloAnimator.h"
#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/bars/TopBarController.h"
#include "app/chrome/common/WindowNotices.h"
#include "app/chrome/find/FindBar.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/MarkdownControlsView.h"
#include "app/chrome/scroll/QuilloScrollView.h"
#include "app/chrome/scroll/ThinScroller.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/feedback/QuilloFeedbackController.h"
#include "app/window/ContentViewController.h"
#include "app/window/ShowWithoutActivating.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/WindowFrames.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"
#include "export/QuilloMarkdownExportController.h"
#include "export/QuilloMarkdownExportData.h"
#include "export/RTFExporter.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QUndoStack>

using platform::NotificationCenter;
using Op = DocumentWindowTraits::Operation;

namespace {
// Lays the content view's children out whenever it changes size, then reports the resize.
class ContentLayoutFilter : public QObject {
public:
    ContentLayoutFilter(QObject* parent, std::function<void()> layout) : QObject(parent), m_layout(std::move(layout)) {}
    // Returns false, so the content view still handles its own resize after the layout callback
    // has run.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_layout();
        return false;
    }

private:
    std::function<void()> m_layout;
};
} // namespace

std::unique_ptr<DocumentWindowController> DocumentWindowController::documentWindowController(QuilloDocument& document)
{
    return std::make_unique<DocumentWindowController>(document);
}

DocumentWindowController::DocumentWindowController(QuilloDocument& document)
    : m_document(document)
{
    // buildWindow must come first, because awakeFromNib reaches into the view controllers that it
    // creates.
    buildWindow();
    awakeFromNib();
}

DocumentWindowController::~DocumentWindowController()
{
    // The document closes its windows before it goes (closeWindow), which lets go of its text.
    NotificationCenter::defaultCenter().removeObservers(this);
    // m_window is a QPointer, so it is null if the window was already destroyed elsewhere.
    if (m_window) {
        // With no controller, the window's closeEvent and Esc handling stop calling back into this
        // object while it is being destroyed.
        m_window->setWindowController(nullptr);
        m_window->hide();
        // While the window's own close request is being answered it goes once that ends.
        if (m_answeringCloseRequest)
            m_window->deleteLater();
        else
            delete m_window.data();
    }
}

void DocumentWindowController::buildWindow()
{
    // The window has no parent; this controller owns it and deletes it in the destructor.
    m_window = new DocumentWindow();
    m_window->setWindowController(this);
    m_baseViewController = new ContentViewController(this);
    m_topBarController = new TopBarController(this);
    m_documentViewController = new DocumentViewController(this);
    m_bottomBarController = new BottomBarController(this);
    m_documentViewController->setWindowController(this);

    ContentView* content = m_baseViewController->contentView();
    m_window->setCentralWidget(content);
    m_documentViewController->quilloScrollView()->setParent(content);
    m_documentViewController->setContentView(content);
    m_topBarController->view()->setParent(content);
    m_bottomBarController->view()->setParent(content);
    m_topBarController->view()->setProperty("quilloBar", true);
    m_bottomBarController->view()->setProperty("quilloBar", true);
    // The find bar takes its room above the text while it shows.
    m_findBar = new FindBar(content);
    m_findBar->setTextView(m_documentViewController->textView());
    connect(m_findBar, &FindBar::visibilityChanged, this, [this] { layoutContent(); });
    // So does the notice about the document's file, below it.
    m_noticeBar = new DocumentNoticeBar(content);
    // The filter is parented to the controller, so it goes with it. Each resize of the content
    // view runs windowDidResize, which lays out, fans out and stores the frame.
    content->installEventFilter(new ContentLayoutFilter(this, [this] { windowDidResize(); }));

    // This runs again from updateTheme, and menus added later need another call.
    applyThemeToMenuBar();

    // The preview's Copy HTML and Publish buttons do what the menu commands do; its Export
    // button offers the menu's formats (installed with the main menu).
    connect(m_bottomBarController->markdownControlsView()->htmlCopyButton(), &QAbstractButton::clicked, this,
            [this] { copyHTMLToClipboard(); });
    connect(m_bottomBarController->markdownControlsView()->publishButton(), &QAbstractButton::clicked, this,
            [this] { publish(); });

    // The slots are fixed: 0 top bar, 1 document view, 2 bottom bar, 3 content view.
    // setFanOutAdopters uses the same roles.
    m_adopters[0] = m_topBarController;
    m_adopters[1] = m_documentViewController;
    m_adopters[2] = m_bottomBarController;
    m_adopters[3] = m_baseViewController;

    connect(m_window, &DocumentWindow::windowDidMove, this, [this] { storeWindowState(); });
    // Activation changes stand in for becoming and resigning main; both handlers do nothing once
    // m_closing is set.
    connect(m_window, &DocumentWindow::windowDidChangeActivation, this, [this](bool active) {
        if (active)
            windowDidBecomeMain();
        else
            windowDidResignMain();
    });
}

FindBar* DocumentWindowController::findBar() const
{
    return m_findBar;
}

void DocumentWindowController::setFanOutAdopters(DocumentWindowTraits* topBar, DocumentWindowTraits* documentView,
                                                 DocumentWindowTraits* bottomBar, DocumentWindowTraits* contentView)
{
    m_adopters[0] = topBar;
    m_adopters[1] = documentView;
    m_adopters[2] = bottomBar;
    m_adopters[3] = contentView;
}

void DocumentWindowController::fanOut(Op operation, const std::function<void(DocumentWindowTraits&)>& send)
{
    // Closing and version-browser operations take the order top bar, content view, document view,
    // bottom bar, so the content view hears before the editor. Every other operation goes top bar,
    // document view, bottom bar, content view.
    const bool closingOrder = operation == Op::WindowWillClose || operation == Op::WindowDidEnterVersionBrowser
                              || operation == Op::WindowDidExitVersionBrowser;
    if (closingOrder)
        DocumentWindowTraits::sendToAdopters({m_adopters[0], m_adopters[3], m_adopters[1], m_adopters[2]}, operation, send);
    else
        DocumentWindowTraits::sendToAdopters({m_adopters[0], m_adopters[1], m_adopters[2], m_adopters[3]}, operation, send);
}

void DocumentWindowController::layoutContent()
{
    ContentView* content = m_baseViewController ? m_baseViewController->contentView() : nullptr;
    if (!content)
        return;
    const QRect bounds = content->rect();
    // The document view sets the scroll view's frame for the window mode before the bars are
    // placed over it.
    m_documentViewController->adjustDocumentFrameToWindowMode();
    m_topBarController->view()->setGeometry(0, 0, bounds.width(), TopBarController::barHeight);
    m_bottomBarController->view()->setGeometry(0, bounds.height() - BottomBarController::barHeight, bounds.width(),
                                               BottomBarController::barHeight);
    // Raising keeps the bars above the scroll view, which spans the full height beneath them.
    m_topBarController->view()->raise();
    m_bottomBarController->view()->raise();
    int top = 0;
    if (m_findBar && m_findBar->isVisible()) {
        const int height = m_findBar->heightForBarWidth(bounds.width());
        m_findBar->setGeometry(0, 0, bounds.width(), height);
        m_findBar->raise();
        top += height;
    }
    if (m_noticeBar && !m_noticeBar->isHidden()) {
        const int wanted = m_noticeBar->heightForWidth(bounds.width());
        // heightForWidth gives a non-positive value when the bar has no width-dependent height, so
        // the size hint is used instead.
        const int height = wanted > 0 ? wanted : m_noticeBar->sizeHint().height();
        m_noticeBar->setGeometry(0, top, bounds.width(), height);
        m_noticeBar->raise();
        top += height;
    }
    if (top > 0) {
        QWidget* scroll = m_documentViewController->quilloScrollView();
        // Only the top edge moves, and the bottom stays put. For example, a 30-pixel find bar plus
        // a 40-pixel notice turns a scroll view at y 0 with height 800 into y 70 with height 730.
        scroll->setGeometry(scroll->geometry().adjusted(0, top, 0, 0));
    }
    // The bars lie over the ends of the scroller, which runs the editor's full height, and take
    // the pointer there: the knob travels between them, so it can always be caught and it stays
    // in sight at both ends of the document.
    if (ThinScroller* scroller = m_documentViewController->quilloScrollView()->verticalScroller()) {
        const QRect editor = m_documentViewController->quilloScrollView()->geometry();
        // With the editor filling bounds of height 800, the insets equal the two bar heights (if
        // the top bar were 40 and the bottom bar 30: top 40 - 0 = 40, bottom 800 - 770 = 30). A
        // bar pushes the editor down and the top inset shrinks by that amount.
        scroller->setTrackInsets(TopBarController::barHeight - editor.top(),
                                 editor.bottom() + 1 - (bounds.height() - BottomBarController::barHeight));
    }
}

void DocumentWindowController::awakeFromNib()
{
    TextStorage* storage = m_document.textStorage();
    // The editor's undo goes to the document's undo stack, so closeWindow must clear it before the
    // document goes.
    m_documentViewController->textView()->setUndoStack(m_document.undoManager());
    m_documentViewController->setTextStorage(storage);
    m_bottomBarController->setTextStorage(storage);
    // Every adopter learns the format before the window is first shown.
    didChangeDocumentFormat();
    restoreWindowState();
    // Observers are registered with this controller as owner; closeWindow and the destructor
    // remove them by that key.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Exports are started by one window and end in that window alone: one failure shows one
    // alert, one success counts once toward the rating prompt.
    center.addObserver(ExportNotification::MarkdownExportDidFinish, nullptr, [this](const platform::Notification& n) {
        if (isExportOfThisWindow(n))
            markdownExportDidFinish();
    }, this);
    center.addObserver(ExportNotification::MarkdownExportDidFail, nullptr, [this](const platform::Notification& n) {
        if (isExportOfThisWindow(n))
            markdownExportDidFail(n);
    }, this);
    synchronizeWindowTitleWithDocumentName();
    connect(&m_document, &Document::changeCountDidChange, this, &DocumentWindowController::editedStateDidChange);
}

qint64 DocumentWindowController::documentFormat() const
{
    return qint64(m_document.documentFormat());
}

// --- Loading and showing ---------------------------------------------------------------------------

void DocumentWindowController::windowDidLoad()
{
    // This is set first, so showWindow and showWindowBeside never run the loading a second time.
    m_loaded = true;
    layoutContent();
    // UniqueConnection stops a second connection to the same button from toggling the mode twice
    // per click.
    if (QAbstractButton* modeButton = m_topBarController->toggleWindowModeButton())
        connect(modeButton, &QAbstractButton::clicked, this, [this] { toggleWindowMode(); }, Qt::UniqueConnection);
    fanOut(Op::WindowDidLoad, [](DocumentWindowTraits& t) { t.windowDidLoad(); });
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    // A new window joins full screen when the application-wide full-screen mode is on, but only
    // when the custom full-screen animation setting is enabled.
    if (QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation() && documents.isFullScreenModeActive())
        makeFullScreenWindow();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(WindowNotice::PreferencesWillAppear, nullptr,
                       [this](const platform::Notification&) { preferencesWillAppear(); }, this);
    center.addObserver(WindowNotice::ToggleDocumentCounters, nullptr,
                       [this](const platform::Notification&) { changeCountersVisibility(); }, this);

    // The selection kept in the file, when the text view has not been given another.
    TextView* view = textView();
    // An empty selection at 0 is taken to mean that nothing has set a selection yet.
    if (view->selectedRange() == platform::Range(0, 0)) {
        const platform::Range stored = m_document.getSelectedRangeExtendedAttribute();
        // The stored range must end within the text. For example, (10,5) needs a length of at
        // least 15; otherwise it is ignored.
        if (!stored.isNotFound() && stored.location + stored.length <= view->textStorage()->length())
            view->setSelectedRange(stored);
    }
}

void DocumentWindowController::showWindow()
{
    // On the first show the window is loaded and brought to the front with keyboard focus; later
    // calls only show it.
    if (!m_loaded) {
        m_window->show();
        windowDidLoad();
        makeKeyAndOrderFront();
        return;
    }
    m_window->show();
}

void DocumentWindowController::showWindowBeside()
{
    showWithoutActivating(m_window);
    if (!m_loaded)
        windowDidLoad();
    // The editor has the keys once the writer comes to this window.
    textView()->setFocus(Qt::OtherFocusReason);
}

void DocumentWindowController::makeKeyAndOrderFront()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    textView()->setFocus(Qt::ActiveWindowFocusReason);
}

void DocumentWindowController::setWindowAlpha(double alpha)
{
    m_window->setWindowOpacity(alpha);
}

void DocumentWindowController::closeWindow()
{
    // Closing can be asked for more than once; the second call returns at once.
    if (m_closing)
        return;
    m_closing = true;
    // Adopters hear about the close while the storage is still attached, and the frame is stored
    // after they have adjusted it.
    fanOut(Op::WindowWillClose, [](DocumentWindowTraits& t) { t.windowWillClose(); });
    storeWindowState();
    // With observers removed, export notices no longer reach a closing window.
    NotificationCenter::defaultCenter().removeObservers(this);
    // The document's storage and undo stack go with the document: the editor lets go of them now,
    // while they still exist.
    if (TextView* view = textView()) {
        view->setInputProcessor(nullptr);
        view->setUndoStack(nullptr);
        view->setTextStorage(nullptr);
    }
    if (m_bottomBarController)
        m_bottomBarController->setTextStorage(nullptr);
    // With m_closing set, the window's closeEvent lets Qt close it instead of asking the document
    // again.
    m_window->close();
}

void DocumentWindowController::synchronizeWindowTitleWithDocumentName()
{
    const QUrl url = m_document.fileURL();
    // A non-local or empty URL leaves no file path on the window.
    m_window->setWindowFilePath(url.isLocalFile() ? url.toLocalFile() : QString());
    // Qt shows its modified marker at "[*]" while setWindowModified is true, and hides the
    // placeholder otherwise.
    m_window->setWindowTitle(m_document.displayName() + QStringLiteral("[*]"));
    m_window->setWindowModified(m_document.isDocumentEdited());
}

QWidget* DocumentWindowController::window() const
{
    return m_window;
}

TextView* DocumentWindowController::textView() const
{
    return m_documentViewController ? m_documentViewController->textView() : nullptr;
}

bool DocumentWindowController::isInPreview() const
{
    return m_documentViewController && m_documentViewController->isInPreview();
}

bool DocumentWindowController::hasAttachedSheet() const
{
    return m_window && m_window->hasAttachedSheet();
}

// --- Events --------------------------------------------------------------------------------------------

void DocumentWindowController::didChangeDocumentFormat()
{
    const qint64 format = documentFormat();
    fanOut(Op::DocumentDidChangeFormat, [format](DocumentWindowTraits& t) { t.documentDidChangeFormat(format); });
}

void DocumentWindowController::windowDidBecomeMain()
{
    if (m_closing)
        return;
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    documents.documentBecameFront(&m_document);
    if (QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation())
        documents.updateWindowMode();
    fanOut(Op::WindowDidBecomeMain, [](DocumentWindowTraits& t) { t.windowDidBecomeMain(); });
    fanOut(Op::WindowDidGainFocus, [](DocumentWindowTraits& t) { t.windowDidGainFocus(); });
}

void DocumentWindowController::windowDidResignMain()
{
    if (m_closing)
        return;
    fanOut(Op::WindowDidResignMain, [](DocumentWindowTraits& t) { t.windowDidResignMain(); });
    fanOut(Op::WindowDidLoseFocus, [](DocumentWindowTraits& t) { t.windowDidLoseFocus(); });
}

void DocumentWindowController::windowDidResize()
{
    layoutContent();
    if (!m_documentViewController)
        return;
    // The values are read before the fan-out and captured by reference, so every adopter receives
    // the same frames.
    const QRectF frame = m_window->frame();
    const QRectF documentFrame = m_documentViewController->quilloScrollView()->geometry();
    const bool fullScreen = m_window->isInFullScreen();
    fanOut(Op::WindowDidResizeToFrame, [&](DocumentWindowTraits& t) {
        t.windowDidResizeToFrame(frame, documentFrame, fullScreen);
    });
    storeWindowState();
}

void DocumentWindowController::windowDidMove()
{
    storeWindowState();
}

void DocumentWindowController::appDidBecomeActive()
{
    fanOut(Op::ApplicationDidBecomeActive, [](DocumentWindowTraits& t) { t.applicationDidBecomeActive(); });
}

void DocumentWindowController::appDidBecomeInactive()
{
    fanOut(Op::ApplicationDidBecomeInactive, [](DocumentWindowTraits& t) { t.applicationDidBecomeInactive(); });
}

void DocumentWindowController::updateTheme()
{
    fanOut(Op::DidUpdateTheme, [](DocumentWindowTraits& t) { t.didUpdateTheme(); });
    if (m_findBar)
        m_findBar->updateResources();
    applyThemeToMenuBar();
}

void DocumentWindowController::applyThemeToMenuBar()
{
    // The window's menu bar is part of the window on Linux: it takes the page's colours, so the
    // dark theme has no white band across the top. Menus open as windows of their own and do
    // not inherit a palette, so each gets it too.
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    if (!m_window || !theme || !theme->themeContentBackgroundColor() || !theme->themeTextColor())
        return;
    const QColor background = *theme->themeContentBackgroundColor();
    const QColor text = *theme->themeTextColor();
    QPalette palette = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, text);
    // Disabled text moves toward the background. On a dark page (lightness below 128) white text
    // becomes a grey one 1.7 times darker; on a light page dark text becomes 1.7 times lighter.
    const QColor disabled = background.lightness() < 128 ? text.darker(170) : text.lighter(170);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    // The style etches disabled titles with the light colour: on a dark bar that doubles them.
    palette.setColor(QPalette::Disabled, QPalette::Light, background);
    QMenuBar* bar = m_window->menuBar();
    bar->setPalette(palette);
    bar->setAutoFillBackground(true);
    for (QMenu* menu : bar->findChildren<QMenu*>())
        menu->setPalette(palette);
}

void DocumentWindowController::immediatelyToggleFocus(bool on)
{
    TextFocus* focus = m_documentViewController->textFocus();
    if (on)
        focus->activateFocus();
    else
        focus->clearFocus();
}

void DocumentWindowController::setControlsToState(qint64 state, qint64 event)
{
    if (m_topBarController)
        m_topBarController->setControlsToState(state, event);
    if (m_bottomBarController)
        m_bottomBarController->setControlsToState(state, event);
    m_titleBarAlpha = state == ControlStateTyping ? 0.0 : 1.0;
}

void DocumentWindowController::preferencesWillAppear()
{
    dismissMarkdownPreview();
}

void DocumentWindowController::changeCountersVisibility()
{
    dismissMarkdownPreview();
}

void DocumentWindowController::setRevertedDocumentContent(bool success)
{
    m_revertedDocumentContent = success;
    // While the version browser is open the notice is held back, and the flag stays set for it.
    if (!success || m_inVersionBrowser)
        return;
    postRevertNotice();
}

void DocumentWindowController::postRevertNotice()
{
    m_revertedDocumentContent = false;
    NotificationCenter::defaultCenter().post(QStringLiteral("QuilloDocumentDidRevertContent"), m_document.textStorage());
    if (m_restoreFullScreenAfterVersionBrowser) {
        m_restoreFullScreenAfterVersionBrowser = false;
        // Full screen left for the version browser is restored once, after the revert is
        // announced.
        toggleWindowMode();
    }
}

void DocumentWindowController::cancelOperation()
{
    // Esc closes the preview first; only without a preview does it leave full screen, and
    // otherwise it does nothing.
    if (isInPreview())
        dismissMarkdownPreview();
    else if (m_window->isInFullScreen())
        TextDocumentController::sharedDocumentController().exitFullScreenMode();
}

void DocumentWindowController::newDocumentForPath(const QUrl& url)
{
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    platform::Error error;
    // An empty URL opens a new untitled document.
    if (url.isEmpty()) {
        documents.openUntitledDocumentAndDisplay(true, &error);
        return;
    }
    // Asking for the file this window already shows opens nothing.
    if (url.toLocalFile() == m_window->windowFilePath())
        return;
    documents.openDocumentWithContentsOfURL(url, true, &error);
}

// --- Alerts and beeps -------------------------------------------------------------------------------------

void DocumentWindowController::beep()
{
    // The installed handler replaces the system beep, which lets tests observe beeps.
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}

void DocumentWindowController::runExportFailureAlert(const QString& informative)
{
    const QString message = platform::localized("Could not export document");
    if (m_alert) {
        m_alert(message, informative);
        return;
    }
    // A warning with a single OK button runs modally on the window; exec blocks until it is
    // dismissed.
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::NoButton, m_window);
    box.addButton(platform::localized("OK"), QMessageBox::AcceptRole);
    box.setInformativeText(informative);
    box.exec();
}

bool DocumentWindowController::isExportOfThisWindow(const platform::Notification& notification) const
{
    // An export notice carries its window under WindowKey, and only a notice naming this window
    // matches.
    return m_window && notification.userInfo.value(ExportNotification::WindowKey).value<QWidget*>() == m_window;
}

void DocumentWindowController::markdownExportDidFinish()
{
    QuilloFeedbackController::sharedFeedbackController().registerGoalEvent(this);
}

void DocumentWindowController::markdownExportDidFail(const platform::Notification& notification)
{
    const QString description = notification.userInfo.value(platform::LocalizedDescriptionKey).toString();
    // A failure without a description only beeps.
    if (description.isEmpty()) {
        beep();
        return;
    }
    runExportFailureAlert(description);
}
