#pragma once
// The editing area of a document window: the themed scroll view holding the text view, with the
// text stack built round it (storage, clip view geometry, focus mode, the input processor of the
// document's format). It runs the window's control-state machine, reports selection counts to
// the bottom bar, applies the preferences' text-width, font and hyphenation changes, and presents
// the Markdown preview in place of the editor.

#include "app/chrome/formatting/FormattingViewController.h"
#include "app/chrome/formatting/FormattingViewControllerDelegate.h"
#include "app/chrome/scroll/QuilloScrollView.h"
#include "app/window/ContentView.h"
#include "app/window/ContentViewDelegate.h"
#include "app/window/DocumentWindowTraits.h"
#include "editor/view/TextView.h"
#include "export/MarkdownPreviewController.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextViewDelegates.h"
#include "platform/NotificationCenter.h"
#include "platform/Range.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWindow>

#include <memory>

class DocumentViewControllerDelegate;
class TextStorage;

class DocumentViewController : public QObject,
                               public DocumentWindowTraits,
                               public TextViewFormattingDelegate,
                               public TextFocusDelegate,
                               public ContentViewDelegate,
                               public FormattingViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr double textWidthAllowance = 50;
    static constexpr double minimumTextInsetWidth = 10;
    static constexpr double maximumTextInsetWidth = 50;
    // How long a window stays idle before the web engine starts for its first preview, in ms.
    static constexpr int previewWarmUpIdleTime = 3000;

    explicit DocumentViewController(QObject* parent = nullptr);
    ~DocumentViewController() override;

    // The view (the scroll view; the window places it and then owns it) and the editor in it.
    QuilloScrollView* quilloScrollView() const { return m_scrollView; }
    TextView* textView() const { return m_textView; }
    TextFocus* textFocus() const { return m_textFocus.get(); }
    FormattingViewController* formattingViewController() const { return m_formattingViewController.get(); }
    MarkdownPreviewController* previewController() const { return m_previewController.get(); }

    DocumentViewControllerDelegate* windowController() const { return m_windowController; }
    void setWindowController(DocumentViewControllerDelegate* controller) { m_windowController = controller; }
    ContentView* contentView() const { return m_contentView; }
    // Becomes the content view's delegate.
    void setContentView(ContentView* view);

    bool isInPreview() const { return m_isInPreview; }
    qint64 state() const { return m_state; }
    qint64 tag() const { return m_traitTag; }
    bool didNotifyFirstLayout() const { return m_didNotifyFirstLayout; }

    // Sent once by the window controller with the document's storage.
    void setTextStorage(TextStorage* storage);

    // --- Geometry ------------------------------------------------------------------------------
    static double documentViewMaxWidth();
    // Pasted HTML in rich text, read as exports read pages: pictures only from regular local
    // files within the size bound, never from the network.
    static std::optional<AttributedString> readPastedHTML(const QString& html);
    void setDocumentViewDimensionRestrictions();
    void shouldUpdateDocumentViewMaxWidth();
    void updateTextViewInsetWidth();
    // The inset for a clip view's maximum-width delta.
    static double textInsetWidthForMaxWidthDelta(double delta);
    void adjustDocumentFrameToWindowMode();

    // --- Window traits -------------------------------------------------------------------------
    bool implements(DocumentWindowTraits::Operation operation) const override;
    void windowDidResignMain() override;
    void windowDidLoseFocus() override;
    void windowWillChangeMode() override;
    void windowDidChangeMode() override;
    void windowDidResizeToFrame(const QRectF& windowFrame, const QRectF& documentViewFrame, bool fullScreen) override;
    void didUpdateTheme() override;
    void documentDidChangeFormat(qint64 format) override;
    void windowWillClose() override;

    // --- Control states ------------------------------------------------------------------------
    void setControlsToState(qint64 state, qint64 event, bool force);

    // --- Text view delegate ----------------------------------------------------------------------
    void textViewDidChangeSelection();
    void textViewDidChangeTypingAttributes();
    void textDidChange();
    // Answers whether the command was handled here.
    bool textViewDoCommandBySelector(const QString& command);

    // --- Formatting delegate of the text view ------------------------------------------------------
    bool implements(TextViewFormattingDelegate::Operation operation) const override;
    bool textViewShouldToggleFormattingPopover(TextView* view) override;
    bool isFormattingPopoverVisibleForTextView(TextView* view) override;
    void textViewDidToggleList(TextView* view) override;
    void textViewDidToggleHighlight(TextView* view) override;
    void textViewDidReceiveKeyDown(TextView* view, QKeyEvent* event) override;
    bool textViewValidateMenuItem(TextView* view, QAction* item, bool defaultValidation) override;
    void textViewWillChangeSelectionToRange(TextView* view, platform::Range range) override;

    // --- Content view delegate ----------------------------------------------------------------------
    bool implements(ContentViewDelegate::Operation operation) const override;
    void contentViewDidReceiveMouseDown(ContentView* view, QMouseEvent* event) override;
    void contentViewDidReceiveScrollWheel(ContentView* view, QWheelEvent* event) override;
    void contentViewDidReceiveMouseMoved(ContentView* view, QSinglePointEvent* event) override;

    // --- Focus mode -------------------------------------------------------------------------------
    void focusRect(const QRectF& focusRect, const QRectF& visibleRect) override;

    // --- Formatting popover delegate -----------------------------------------------------------------
    void applySizeToSelection(double pointSize) override;
    void applyFontTraitMaskToSelection(quint64 mask) override;
    void applyUnderlineToSelection(bool underline) override;
    void applyAlignmentToSelection(quint64 alignment) override;
    void insertListAtSelection() override;
    void highlightSelection() override;
    bool shouldAllowAlignmentForFormattingViewController(FormattingViewController* controller) override;
    bool shouldAllowListsForFormattingViewController(FormattingViewController* controller) override;
    bool shouldAllowHighlightForFormattingViewController(FormattingViewController* controller) override;
    void resetKeyWindow();

    // --- Counters -----------------------------------------------------------------------------------
    void updateCountersWithRangeSelection(platform::Range range);

    // --- Markdown preview ------------------------------------------------------------------------------
    void presentMarkdownPreview();
    void dismissMarkdownPreview();
    QRect markdownPreviewContentFrame() const;
    void updateMarkdownPreviewFrame();
    // Whether this window's preview is being presented or dismissed. Each window has its own:
    // a transition in one window never holds up another's.
    bool isPresentingPreview() const { return m_presentingPreview; }
    bool isDismissingPreview() const { return m_dismissingPreview; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupFormattingViewController();
    void reportFirstLayoutDidFinish();
    void schedulePreviewWarmUp();
    void warmUpPreviewWhenIdle();
    void selectionRectChanged();
    void toggleHyphenation();
    void changeDocumentFont(const platform::Notification& notification);
    void changeDocumentTextWidth();
    bool isRichText() const;
    bool isPopoverVisible() const;
    void dismissPopover(bool animated);
    QWidget* window() const;

    DocumentViewControllerDelegate* m_windowController = nullptr; // owns this controller
    QPointer<ContentView> m_contentView;
    QPointer<TextView> m_textView;
    QPointer<QuilloScrollView> m_scrollView;
    std::unique_ptr<FormattingViewController> m_formattingViewController;
    std::unique_ptr<MarkdownPreviewController> m_previewController;
    qint64 m_traitTag = 0;
    bool m_insertionPointVisible = false;
    bool m_isInPreview = false;
    bool m_presentingPreview = false;
    bool m_dismissingPreview = false;
    bool m_isSelecting = false;
    bool m_didNotifyFirstLayout = false;
    // Once per window, the web engine starts ahead of a first preview when the window has been
    // idle for a moment with text that can be previewed. Keys and clicks anywhere in the window
    // (the find field's included) are not idle: its system window is watched for them.
    QTimer* m_previewWarmUpTimer = nullptr;
    bool m_previewWarmedUp = false;
    QPointer<QWindow> m_inputWatchedWindow;
    qint64 m_state = 0;
    std::unique_ptr<TextFocus> m_textFocus;
    QList<platform::NotificationCenter::Token> m_observers;
};
