#pragma once
// The controller of one document's window: builds the window with its content view, top bar,
// editor and bottom bar; fans window, application, theme and format events out to those four
// view controllers in a fixed order; switches window modes and keeps the framed window's frame;
// and carries the window's menu actions (export, print, preview, format switching) with their
// validation.

#include "app/document/Document.h"
#include "app/document/DocumentWindowControlling.h"
#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/bars/TopBarController.h"
#include "app/window/ContentViewController.h"
#include "app/window/DocumentWindowTraits.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentViewControllerDelegate.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowDelegate.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QRectF>

#include <memory>

class FindBar;
class QAction;
class QuilloDocument;
class QuilloMarkdownExportData;
class RTFExportDelegate;

class DocumentWindowController : public QObject,
                                 public DocumentWindowControlling,
                                 public ControlStateTraits,
                                 public DocumentWindowDelegate,
                                 public DocumentViewControllerDelegate {
    Q_OBJECT
public:
    // Builds the window of the document (not yet shown).
    explicit DocumentWindowController(QuilloDocument& document);
    ~DocumentWindowController() override;

    static std::unique_ptr<DocumentWindowController> documentWindowController(QuilloDocument& document);

    DocumentWindow* documentWindow() const { return m_window; }
    QuilloDocument& quilloDocument() const { return m_document; }
    qint64 documentFormat() const;
    TopBarController* topBarController() const { return m_topBarController; }
    ContentViewController* baseViewController() const { return m_baseViewController; }
    DocumentViewController* documentViewController() const { return m_documentViewController; }
    BottomBarController* bottomBarController() const { return m_bottomBarController; }
    FindBar* findBar() const;

    // Test seam: the four adopters the fan-out goes to, in their declared roles.
    void setFanOutAdopters(DocumentWindowTraits* topBar, DocumentWindowTraits* documentView,
                           DocumentWindowTraits* bottomBar, DocumentWindowTraits* contentView);

    // Gives the menu bar and its menus the theme's colours; again after menus are added.
    void applyThemeToMenuBar();

    // --- Fan-out -------------------------------------------------------------------------------
    void fanOut(DocumentWindowTraits::Operation operation, const std::function<void(DocumentWindowTraits&)>& send);

    // --- DocumentWindowControlling ---------------------------------------------------------------
    QWidget* window() const override;
    TextView* textView() const override;
    bool isInPreview() const override;
    void didChangeDocumentFormat() override;
    void makeFullScreenWindow() override;
    void makeFramedWindow() override;
    bool isWindowInFullScreen() const override;
    bool isWindowOnActiveSpace() const override { return true; }
    bool hasAttachedSheet() const override;
    bool restoreFullScreenAfterVersionBrowser() const override { return m_restoreFullScreenAfterVersionBrowser; }
    void setRestoreFullScreenAfterVersionBrowser(bool restore) override { m_restoreFullScreenAfterVersionBrowser = restore; }
    void toggleWindowMode() override;
    void setRevertedDocumentContent(bool success) override;
    void printMarkdownPreview() override;
    void synchronizeWindowTitleWithDocumentName() override;
    void showWindow() override;
    void showWindowBeside() override;
    void closeWindow() override;
    void makeKeyAndOrderFront() override;
    void setWindowAlpha(double alpha) override;
    void newDocumentForPath(const QUrl& url) override;

    // --- Control states ------------------------------------------------------------------------
    bool implementsSetControlsToState() const override { return true; }
    void setControlsToState(qint64 state, qint64 event) override;
    // The title-bar controls' stand-in: the menu bar's alpha.
    double titleBarControlsAlpha() const { return m_titleBarAlpha; }

    // --- Window events ----------------------------------------------------------------------------
    void windowDidLoad();
    void windowDidBecomeMain();
    void windowDidResignMain();
    void windowDidResize();
    void windowDidMove();
    void appDidBecomeActive();
    void appDidBecomeInactive();
    void updateTheme();
    void immediatelyToggleFocus(bool on);
    // The close request: an edited document asks Save / Don't Save / Cancel; then the document
    // stores its selection and closes.
    void windowShouldCloseDocument() override;
    bool isClosingWindow() const override { return m_closing; }
    void cancelOperation() override;

    // --- Saving (DocumentWindowSaving.cpp) -------------------------------------------------------------
    // File > Save and Save As: in place, or through the save panel for an untitled document. A
    // change by another program, characters the encoding can't hold and failures are put to the
    // user. `done` is told whether the text is safe on disk, or the user took the file's text
    // instead. A long text is written on a worker thread while the window goes on taking keys:
    // what the save meets is put to the user once it ends, and `done` told then.
    using SaveDone = std::function<void(bool saved)>;
    void saveDocument(const SaveDone& done = {});
    void saveDocumentAs(const SaveDone& done = {});
    // File > Save for the close question and the quit: waits for the save's end, and for what it
    // puts to the user, while the event loop goes on (every window paints and takes keys). True
    // when the text is safe on disk; false when it is not, or the document closed meanwhile.
    bool saveDocumentAndWait();
    // Lets the event loop run until no save of this window is under way (the document's, and
    // what one puts to the user); false when the document closed meanwhile.
    bool waitForSaves();
    int savesUnderWay() const override { return m_savesUnderWay; }
    // Whether closing would lose something: an edited document, unless it is untitled and empty.
    bool hasChangesToReview() const;
    // Asks Save / Don't Save / Cancel (Return saves, Escape cancels); true when the window may
    // go, its text saved or given up by the user. Typed into while it was saved, it asks again.
    bool askToSaveChanges();
    // File > Revert to Saved: there is something to revert to when the document has a file and
    // edits that aren't in it, and no reading of the file is under way.
    bool canRevertDocumentToSaved() const;
    // Asks Revert / Cancel first (Return and Escape cancel), with no autosave writing the edits
    // over the saved text while the question is up; then the document takes its file's text back.
    // A failure is shown and leaves the text as it was. True when the text was reverted.
    bool revertDocumentToSaved();
    DocumentNoticeBar* noticeBar() const { return m_noticeBar; }
    void documentOutsideChangeDidChange() override;
    void documentAutosaveDidFail(const platform::Error& error) override;

    // --- Window modes and frames -------------------------------------------------------------------
    bool allowsWindowToBeMoveable() const override;
    QRectF defaultWindowFrame() const;
    void displayWindowWithFrame(const QRectF& frame);
    void changeWindowFrame(const QRectF& frame);
    void storeWindowState();
    void restoreWindowState();
    // Steps a new window down and right of the front document's window.
    void cascadeFromFrontWindow();
    bool isPersistingWindowFrame() const { return m_persistWindowFrame; }

    // --- Menu actions --------------------------------------------------------------------------------
    void exportDocument(qint64 type);
    void exportMarkdown(const QString& text, qint64 type);
    void exportRTF(qint64 type);
    void printToPDF();
    // Prints the document after the print panel: the preview's page for Markdown, the text for
    // rich text. A print that fails after the panel was accepted shows why.
    void printDocument();
    void copyHTMLToClipboard();
    void copyRTFToClipboard();
    void presentMarkdownPreview();
    void dismissMarkdownPreview();
    void switchDocumentFormat();
    void convertToRichText();
    void convertToPlainText();
    // Opens the publish sheet (or, without any account, the publishing preferences) through the
    // handler the program installed; beeps for a rich-text document or without one.
    void publish();
    using PublishHandler = std::function<void(DocumentWindowController& window)>;
    static void setPublishHandler(PublishHandler handler);
    // Runs the dialog as a sheet on this window and keeps it until it ends, when it is ordered out
    // and dropped (sheetDidEnd), whether it was closed by a button or by Esc.
    void presentModalWindowController(QDialog* sheet);
    QDialog* modalWindowController() const { return m_modalWindowController; }
    void sheetDidEnd();
    // Re-titles and enables a menu item by its action name; answers whether it is enabled.
    bool validateMenuItem(QAction* item);
    QuilloMarkdownExportData markdownExportData() const;
    QString documentTitle() const;

    // Test seams: what a beep and a modal alert do.
    void setBeepHandler(std::function<void()> beep) { m_beep = std::move(beep); }
    void setAlertPresenter(std::function<void(const QString& message, const QString& informative)> alert)
    {
        m_alert = std::move(alert);
    }
    void runExportFailureAlert(const QString& informative);

signals:
    // The last save of this window under way has ended, and what it met was put to the user.
    void savesDidEnd();

private:
    // One attempt at a save, its outcome given to the completion (at once or once it ends).
    using SaveStep = std::function<void(const Document::SaveCompletion&)>;
    // Runs the step and puts what it meets to the user, trying again where the answer allows;
    // `done` is told the end once.
    void performSave(const SaveStep& save, const SaveDone& done);
    void saveStepDidEnd(const platform::Error& error, const SaveStep& save, const SaveDone& done);
    void saveWithPanel(SaveOperation operation, const SaveDone& done);
    // One part of the window's save flow (a save, a save panel) has ended.
    void saveDidEnd();
    void answerOutsideChange(const SaveDone& done);
    bool takeOutsideChange();
    void showSaveError(const platform::Error& error);
    void editedStateDidChange();
    void buildWindow();
    void layoutContent();
    void awakeFromNib();
    void beep();
    bool textIsEmpty() const;
    // An empty document has nothing to print or copy: the window beeps, and the answer is true.
    bool beepIfTextIsEmpty();
    // Whether an export notice belongs to an export started from this window.
    bool isExportOfThisWindow(const platform::Notification& notification) const;
    void markdownExportDidFinish();
    void markdownExportDidFail(const platform::Notification& notification);
    void changeCountersVisibility();
    void preferencesWillAppear();
    void postRevertNotice();

    QuilloDocument& m_document;
    QPointer<DocumentWindow> m_window;
    QPointer<TopBarController> m_topBarController;
    QPointer<ContentViewController> m_baseViewController;
    QPointer<DocumentViewController> m_documentViewController;
    QPointer<BottomBarController> m_bottomBarController;
    QPointer<FindBar> m_findBar;
    QPointer<DocumentNoticeBar> m_noticeBar;
    DocumentWindowTraits* m_adopters[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_revertedDocumentContent = false;
    bool m_restoreFullScreenAfterVersionBrowser = false;
    bool m_persistWindowFrame = false;
    bool m_inVersionBrowser = false;
    bool m_closing = false;
    bool m_answeringCloseRequest = false;
    // Saves of this window whose end, and what they put to the user, is still to come.
    int m_savesUnderWay = 0;
    // Whether the notice of another program's change shown tells of the writer's edits.
    bool m_outsideChangeToldOfEdits = false;
    bool m_loaded = false;
    double m_titleBarAlpha = 1.0;
    std::shared_ptr<RTFExportDelegate> m_rtfDelegate;
    std::function<void()> m_beep;
    std::function<void(const QString&, const QString&)> m_alert;
    QPointer<QDialog> m_modalWindowController;
};
