/*
 * Drives the document's editing area. It builds the scroll view and text view and wires the text
 * focus, the formatting popover and the notification observers. It answers the window traits, the
 * text view's formatting delegate and the content view's delegate. Input comes in through text
 * view signals and event filters (selection, typing, key presses, the first paint). Output goes
 * out as control state to the window controller, alpha on the scroller, counter notifications and
 * popover redisplays. A preview warm-up runs once after the first layout, when input has been idle
 * for previewWarmUpIdleTime. windowWillClose cuts the links; the destructor repeats those that may
 * still hold.
 */
#include "app/windowing/DocumentViewController.h"

#include "app/chrome/common/ViewAlpha.h"
#include "app/chrome/common/WindowNotices.h"
#include "app/chrome/formatting/FormattingViewController.h"
#include "app/popover/QMAttachedWindow.h"
#include "app/popover/QMPopoverController.h"
#include "app/chrome/scroll/QuilloScrollView.h"
#include "app/chrome/scroll/ThinScroller.h"
#include "app/document/OpeningProgress.h"
#include "app/window/ContentView.h"
#include "app/windowing/DocumentViewControllerDelegate.h"
#include "editor/find/TextFinder.h"
#include "editor/fonts/FontManager.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/input/RTFTextInputProcessor.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextCounters.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"
#include "export/HTMLRichTextReader.h"
#include "platform/Dispatch.h"
#include "platform/MenuItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QUndoStack>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

using platform::NotificationCenter;
using platform::Range;

namespace {
// The document format values that documentDidChangeFormat receives and that the text view's
// documentFormat returns.
constexpr qint64 formatRichText = 1;
constexpr qint64 formatMarkdown = 2;
} // namespace

DocumentViewController::DocumentViewController(QObject* parent)
    : QObject(parent)
{
    // Set-up, as the interface file would give it: the scroll view holding the text view.
    m_scrollView = new QuilloScrollView();
    m_textView = new TextView();
    m_scrollView->setDocumentView(m_textView);

    // One text focus object is shared by the text view and the scroll view. The controller is its
    // delegate, so selection changes can turn it back on.
    m_textFocus = std::make_unique<TextFocus>();
    m_textFocus->setTextView(m_textView);
    m_textFocus->setDelegate(this);
    m_textView->setTextFocus(m_textFocus.get());
    m_scrollView->setTextFocus(m_textFocus.get());

    // The text view keeps its own centring clip view; it gets the window's restrictions.
    m_scrollView->setupFaders();
    setDocumentViewDimensionRestrictions();
    shouldUpdateDocumentViewMaxWidth();

    m_textView->setFormattingDelegate(this);
    connect(m_textView, &TextView::selectionChanged, this, [this](Range) { textViewDidChangeSelection(); });
    connect(m_textView, &TextView::textChanged, this, [this] { textDidChange(); });
    connect(m_textView, &TextView::typingAttributesChanged, this, [this] { textViewDidChangeTypingAttributes(); });
    // Scrolling is not resting either.
    connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_previewWarmedUp && m_didNotifyFirstLayout)
            schedulePreviewWarmUp();
    });
    // Two filters: key presses arrive at the text view itself, while paints, which stand in for
    // the first layout, arrive at its viewport.
    m_textView->installEventFilter(this);
    m_textView->viewport()->installEventFilter(this);

    setupFormattingViewController();
    // Typewriter mode is read from the settings once, at construction.
    m_textView->setIsInTypewriterMode(QuilloUserDefaults::standardUserDefaults().typewriterMode());

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // All observers are registered with this controller as owner, so one removeObservers(this)
    // call drops them together.
    m_observers << center.addObserver(QStringLiteral("TextViewSelectionRectChanged"), m_textView.data(),
                                      [this](const platform::Notification&) { selectionRectChanged(); }, this);
    m_observers << center.addObserver(WindowNotice::ToggleDocumentHyphenation, nullptr,
                                      [this](const platform::Notification&) { toggleHyphenation(); }, this);
    m_observers << center.addObserver(WindowNotice::ChangeDocumentFont, nullptr,
                                      [this](const platform::Notification& n) { changeDocumentFont(n); }, this);
    m_observers << center.addObserver(WindowNotice::ChangeDocumentTextWidth, nullptr,
                                      [this](const platform::Notification&) { changeDocumentTextWidth(); }, this);
}

DocumentViewController::~DocumentViewController()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    if (m_textView) {
        m_textView->removeEventFilter(this);
        // The formatting delegate is cleared only if it is still this controller, so one set by
        // another owner is left alone.
        if (m_textView->formattingDelegate() == this)
            m_textView->setFormattingDelegate(nullptr);
        m_textView->setTextFocus(nullptr);
    }
    if (m_scrollView)
        m_scrollView->setTextFocus(nullptr);
    if (m_contentView && m_contentView->delegate() == this)
        m_contentView->setDelegate(nullptr);
    // The view belongs to the window once placed; a view never placed goes with its controller.
    if (m_scrollView && !m_scrollView->parent())
        delete m_scrollView;
}

void DocumentViewController::setContentView(ContentView* view)
{
    m_contentView = view;
    // A null view only clears the stored pointer.
    if (view)
        view->setDelegate(this);
}

void DocumentViewController::setupFormattingViewController()
{
    // The popover controller edits the same text view and reports back to this controller.
    m_formattingViewController = FormattingViewController::formattingViewController();
    m_formattingViewController->setDelegate(this);
    m_formattingViewController->setTextView(m_textView);
}

QWidget* DocumentViewController::window() const
{
    // Null once the scroll view is gone; otherwise the top-level widget that holds it, which may
    // be the scroll view itself before it is placed.
    return m_scrollView ? m_scrollView->window() : nullptr;
}

bool DocumentViewController::isRichText() const
{
    // Only format 1 counts as rich text; a missing text view answers false.
    return m_textView && m_textView->documentFormat() == formatRichText;
}

bool DocumentViewController::isPopoverVisible() const
{
    return m_formattingViewController && m_formattingViewController->isVisible();
}

void DocumentViewController::dismissPopover(bool animated)
{
    if (isPopoverVisible())
        m_formattingViewController->dismissFormattingView(animated);
}

// --- Text stack ---------------------------------------------------------------------------------

void DocumentViewController::setTextStorage(TextStorage* storage)
{
    // The hyphenation factor is 1 or 0, following the setting, and is applied to each new storage.
    m_textView->setTextStorage(storage);
    m_textView->layoutManager()->setHyphenationFactor(
        QuilloUserDefaults::standardUserDefaults().hyphenation() ? 1.0f : 0.0f);
    // An empty storage reports the first layout at once; longer text waits for the viewport's
    // first paint in eventFilter.
    if (storage && storage->length() == 0)
        reportFirstLayoutDidFinish();
}

void DocumentViewController::reportFirstLayoutDidFinish()
{
    // Set here as well, so a later first paint does not report a second time.
    m_didNotifyFirstLayout = true;
    if (m_textView)
        m_textView->didFinishFirstLayout();
    schedulePreviewWarmUp();
}

void DocumentViewController::schedulePreviewWarmUp()
{
    // Once warmed up, later calls return here, so the many input hooks cost nothing afterwards.
    if (m_previewWarmedUp)
        return;
    // The timer is made on first use, single-shot, and parented to this controller.
    if (!m_previewWarmUpTimer) {
        m_previewWarmUpTimer = new QTimer(this);
        m_previewWarmUpTimer->setSingleShot(true);
        m_previewWarmUpTimer->setInterval(previewWarmUpIdleTime);
        connect(m_previewWarmUpTimer, &QTimer::timeout, this, &DocumentViewController::warmUpPreviewWhenIdle);
    }
    // Typing or scrolling starts the wait again: the engine's start takes the main thread for a moment.
    m_previewWarmUpTimer->start();
    // The filter on the window's QWindow catches input anywhere in the window, not just in the
    // text view. It is installed the first time a handle exists.
    if (!m_inputWatchedWindow && m_textView) {
        if (QWindow* handle = m_textView->window()->windowHandle()) {
            m_inputWatchedWindow = handle;
            handle->installEventFilter(this);
        }
    }
}

void DocumentViewController::warmUpPreviewWhenIdle()
{
    // The timer can fire after the views are gone; it then does nothing.
    if (m_previewWarmedUp || !m_textView || !m_scrollView)
        return;
    if (m_previewController || m_isInPreview || m_presentingPreview) {
        m_previewWarmedUp = true;  // a preview came first
        return;
    }
    // Only for text the preview can show, in a window on screen.
    const TextStorage* storage = m_textView->textStorage();
    // The scroll view's parent is the area the preview is set up in.
    QWidget* area = m_scrollView->parentWidget();
    // These cases return without re-arming the timer; the next input or text change schedules the
    // warm-up again.
    if (isRichText() || !storage || storage->length() == 0 || !area || !area->isVisible())
        return;
    // A file being read (opened, reverted, another program's version), a search under way, or a
    // sheet or dialog that is up (the publish sheet filling its list, say) holds the writer's
    // attention, and maybe their typing in another window: the engine's start waits for the end.
    if (OpeningProgress::isReading() || m_textView->textFinder()->isSearching() || QApplication::activeModalWidget()) {
        // Starts the whole idle wait again rather than polling sooner.
        schedulePreviewWarmUp();
        return;
    }
    // Set before the call, so a warm-up happens at most once per controller.
    m_previewWarmedUp = true;
    MarkdownPreviewController::warmUpInWindow(area);
}

std::optional<AttributedString> DocumentViewController::readPastedHTML(const QString& html)
{
    // Each paste builds a new reader with the default base font; an empty result from read is
    // passed on unchanged.
    return HTMLRichTextReader(HTMLRichTextReader::defaultBaseFont()).read(html);
}

void DocumentViewController::documentDidChangeFormat(qint64 format)
{
    // Captured before anything changes, because setDocumentFormat may replace the processor.
    const bool hadProcessor = m_textView->inputProcessor() != nullptr;
    // The old storage loses this delegate before the format switch.
    if (TextStorage* storage = m_textView->textStorage())
        storage->setDelegate(nullptr);
    m_textView->setDocumentFormat(format);
    TextStorage* storage = m_textView->textStorage();
    // The HTML reader is set on the text view for every format; only the rich-text processor gets
    // it as well.
    m_textView->setHTMLReader(&DocumentViewController::readPastedHTML);
    // A format other than 1 or 2 installs no new processor here.
    if (storage && format == formatRichText) {
        auto processor = std::make_unique<RTFTextInputProcessor>(*m_textView, *storage);
        processor->setHTMLReader(&DocumentViewController::readPastedHTML);
        m_textView->setInputProcessor(std::move(processor));
        // The popover takes the selection's attributes at once, so it is current before the next
        // edit.
        m_formattingViewController->attributesDidChange(m_textView->selectionAttributes());
    } else if (storage && format == formatMarkdown) {
        m_textView->setInputProcessor(std::make_unique<MarkdownTextInputProcessor>(*m_textView, *storage));
    }
    // A format change re-runs what follows the first layout. So does the first installation when
    // the first layout was reported before there was a processor to hear it (an empty document
    // reports it as its storage arrives).
    if (hadProcessor || m_didNotifyFirstLayout)
        reportFirstLayoutDidFinish();
}

// --- Geometry -------------------------------------------------------------------------------------

double DocumentViewController::documentViewMaxWidth()
{
    // The setting's text width plus an allowance on each side: a width of 600 with an allowance of
    // 30 would give 660.
    return QuilloUserDefaults::standardUserDefaults().currentTextWidth() + 2 * textWidthAllowance;
}

void DocumentViewController::setDocumentViewDimensionRestrictions()
{
    QIClipView& clip = m_textView->clipView();
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // Margin and bottom share come from static settings; the used height comes from the instance's
    // setting.
    clip.setHorizontalMargin(QuilloUserDefaults::windowMinXMargin());
    clip.setUsedHeightPercent(defaults.textPercentageOfWindow());
    clip.setBottomHeightPercent(QuilloUserDefaults::textBottomPercentage());
}

void DocumentViewController::shouldUpdateDocumentViewMaxWidth()
{
    QIClipView& clip = m_textView->clipView();
    const double maxWidth = documentViewMaxWidth();
    // An exact comparison: only a real change lays the clip view out again and resets the inset,
    // so repeated calls are cheap.
    if (clip.maxWidth() != maxWidth) {
        clip.setMaxWidth(maxWidth);
        m_textView->updateClipViewGeometry();
        updateTextViewInsetWidth();
    }
}

double DocumentViewController::textInsetWidthForMaxWidthDelta(double delta)
{
    // The inset shrinks as the delta grows, then is clamped. With an allowance of 30, a delta of
    // 10 gives 20; a delta of 50 gives -20, which is raised to the minimum.
    double inset = textWidthAllowance - delta;
    if (inset < minimumTextInsetWidth)
        inset = minimumTextInsetWidth;
    if (inset > maximumTextInsetWidth)
        inset = maximumTextInsetWidth;
    return inset;
}

void DocumentViewController::updateTextViewInsetWidth()
{
    // The delta comes from the clip view after its geometry is updated, so the call order in
    // shouldUpdateDocumentViewMaxWidth matters.
    m_textView->setTextInsetWidth(textInsetWidthForMaxWidthDelta(m_textView->clipView().maxWidthDelta()));
}

void DocumentViewController::adjustDocumentFrameToWindowMode()
{
    // Does nothing until both views exist; otherwise the scroll view fills the content view.
    if (m_scrollView && m_contentView)
        m_scrollView->setGeometry(m_contentView->rect());
}

// --- Window traits ----------------------------------------------------------------------------------

bool DocumentViewController::implements(DocumentWindowTraits::Operation operation) const
{
    using Op = DocumentWindowTraits::Operation;
    // Nine traits are answered; any other operation answers false.
    switch (operation) {
    case Op::WindowDidResignMain:
    case Op::WindowDidLoseFocus:
    case Op::WindowDidGainFocus:
    case Op::WindowWillChangeMode:
    case Op::WindowDidChangeMode:
    case Op::WindowDidResizeToFrame:
    case Op::DidUpdateTheme:
    case Op::DocumentDidChangeFormat:
    case Op::WindowWillClose:
        return true;
    default:
        return false;
    }
}

void DocumentViewController::windowDidResignMain()
{
    // Not forced, so a repeated inactive report changes nothing.
    setControlsToState(ControlStateTraits::ControlStateWindowInactive, ControlStateTraits::ControlEventLostFocus, false);
}

void DocumentViewController::windowDidLoseFocus()
{
    setControlsToState(ControlStateTraits::ControlStateWindowInactive, ControlStateTraits::ControlEventLostFocus, false);
}

void DocumentViewController::windowWillChangeMode()
{
    // Captured before the mode change, so afterwards the selection is centred only if the caret
    // was showing.
    m_insertionPointVisible = m_textView->isInsertionPointVisible();
}

void DocumentViewController::windowDidChangeMode()
{
    // Centring happens after the new layout, when the visible area has its new size.
    if (m_insertionPointVisible)
        m_textView->centerSelectionInVisibleArea();
}

void DocumentViewController::windowDidResizeToFrame(const QRectF&, const QRectF&, bool fullScreen)
{
    // The window has laid its content out already, the editor below a find or notice bar that
    // shows: the editor's frame is left as it is.
    updateTextViewInsetWidth();
    // The view is asked for rounded corners only outside full screen; setDrawRoundedCorners may
    // still refuse them.
    if (m_contentView) {
        m_contentView->setDrawRoundedCorners(!fullScreen);
        m_contentView->setNeedsDisplay(true);
    }
    if (isPopoverVisible())
        m_formattingViewController->redisplay(true);
    // The preview's frame follows the resize only while the preview shows.
    if (m_isInPreview)
        updateMarkdownPreviewFrame();
}

void DocumentViewController::didUpdateTheme()
{
    // The scroll view repaints and reloads first, then the text view applies the new resources at
    // once.
    m_scrollView->update();
    m_scrollView->updateResources();
    m_textView->updateResourcesAndApplyChanges(true);
    if (isPopoverVisible())
        m_formattingViewController->updateResources();
}

void DocumentViewController::windowWillClose()
{
    // Cuts each link to the views in turn (delegates, the input processor, signal connections,
    // event filters, the text focus, observers), so events after close no longer reach this
    // controller.
    if (m_contentView)
        m_contentView->setDelegate(nullptr);
    m_textView->setFormattingDelegate(nullptr);
    if (TextStorage* storage = m_textView->textStorage())
        storage->setDelegate(nullptr);
    // With no input processor, no typing handler still refers to the storage.
    m_textView->setInputProcessor(nullptr);
    disconnect(m_textView, nullptr, this, nullptr);
    m_textView->removeEventFilter(this);
    m_textView->viewport()->removeEventFilter(this);
    m_textFocus->setDelegate(nullptr);
    m_scrollView->setTextFocus(nullptr);
    m_textView->setTextFocus(nullptr);
    NotificationCenter::defaultCenter().removeObservers(this);
}

// --- Control states -------------------------------------------------------------------------------------

void DocumentViewController::setControlsToState(qint64 state, qint64 event, bool force)
{
    // Unforced calls that repeat the current state stop here, before anything is worked out again.
    if (!force && state == m_state)
        return;
    QWidget* w = window();
    // An inactive window overrides the state asked for: typing in a window that is not active
    // records ControlStateWindowInactive.
    if (!w || !w->isActiveWindow())
        state = ControlStateTraits::ControlStateWindowInactive;
    m_state = state;
    // The window controller gets the state after the override, with the original event.
    if (m_windowController)
        m_windowController->setControlsToState(state, event);
    if (ThinScroller* scroller = m_scrollView->verticalScroller()) {
        // Before any theme is set up the controls stay fully visible.
        const auto theme = QuilloThemeController::sharedThemeController().currentTheme();
        // Typing hides the scroller (alpha 0); otherwise the theme picks the alpha for the state,
        // and with no theme it is 1.
        const double alpha = state == ControlStateTraits::ControlStateTyping ? 0.0
                             : theme                                        ? theme->alphaForControlState(state)
                                                                            : 1.0;
        ViewAlpha::setAlphaValue(scroller, alpha);
    }
}

// --- Text view delegate -------------------------------------------------------------------------------------

void DocumentViewController::textViewDidChangeSelection()
{
    // With focus mode on and active, the focus is turned on again on the next loop turn. The check
    // is repeated then, because the focus may have been cleared in between.
    if (m_textFocus && m_textFocus->isFocusOn() && m_textFocus->active()) {
        platform::Dispatch::mainAsync(this, [this] {
            if (m_textFocus && m_textFocus->active())
                m_textFocus->activateFocus();
        });
    }
    const Range range = m_textView->selectedRange();
    updateCountersWithRangeSelection(range);
    if (isPopoverVisible()) {
        // A visible popover follows a non-empty selection and closes when the selection shrinks to
        // a caret.
        if (range.length > 0)
            m_formattingViewController->redisplay(true);
        else
            m_formattingViewController->dismissFormattingView(true);
    }
}

void DocumentViewController::textViewDidChangeTypingAttributes()
{
    // The selection moved or a command set new attributes: the popover shows those.
    if (isRichText())
        m_formattingViewController->attributesDidChange(m_textView->typingAttributes());
}

void DocumentViewController::textDidChange()
{
    if (!m_previewWarmedUp && m_didNotifyFirstLayout)
        schedulePreviewWarmUp();  // typing is not resting
    // In rich text the popover takes the new attributes after each edit.
    if (isRichText())
        m_formattingViewController->attributesDidChange(m_textView->selectionAttributes());
}

bool DocumentViewController::textViewDoCommandBySelector(const QString& command)
{
    // Escape is consumed only when it closes the popover; otherwise it answers false, and the text
    // view handles it.
    if (command == QLatin1String("cancelOperation:")) {
        if (isPopoverVisible()) {
            m_formattingViewController->dismissFormattingView(true);
            return true;
        }
        return false;
    }
    static const QStringList scrolling{QStringLiteral("scrollPageUp:"), QStringLiteral("scrollPageDown:"),
                                       QStringLiteral("scrollLineUp:"), QStringLiteral("scrollLineDown:")};
    // Scrolling commands close the popover but are never consumed.
    if (scrolling.contains(command))
        dismissPopover(true);
    return false;
}

bool DocumentViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Input anywhere in the watched window restarts the idle wait; these events are never
    // swallowed.
    if (watched == m_inputWatchedWindow && !m_previewWarmedUp && m_didNotifyFirstLayout) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            schedulePreviewWarmUp();  // not resting
            break;
        default:
            break;
        }
    }
    // Only a viewport paint before the first report counts.
    if (m_textView && watched == m_textView->viewport() && event->type() == QEvent::Paint && !m_didNotifyFirstLayout) {
        // The first drawing pass stands for the layout manager's first temporary-attribute query;
        // the report follows it once it is over. The flag keeps later passes from reporting again.
        m_didNotifyFirstLayout = true;
        platform::Dispatch::mainAsync(this, [this] { reportFirstLayoutDidFinish(); });
    }
    if (m_textView && watched == m_textView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QString command;
        // Only Escape, Page Up and Page Down are mapped. The key is swallowed only when the
        // command handler answers true, which happens when Escape closes a visible popover.
        if (key->key() == Qt::Key_Escape)
            command = QStringLiteral("cancelOperation:");
        else if (key->key() == Qt::Key_PageUp)
            command = QStringLiteral("scrollPageUp:");
        else if (key->key() == Qt::Key_PageDown)
            command = QStringLiteral("scrollPageDown:");
        if (!command.isEmpty() && textViewDoCommandBySelector(command))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- Formatting delegate of the text view -------------------------------------------------------------------

bool DocumentViewController::implements(TextViewFormattingDelegate::Operation operation) const
{
    // Every operation except Count is answered.
    return operation != TextViewFormattingDelegate::Operation::Count;
}

bool DocumentViewController::textViewShouldToggleFormattingPopover(TextView*)
{
    // Answers true only when this call opened the popover.
    if (isPopoverVisible()) {
        m_formattingViewController->dismissFormattingView(true);
        return false;
    }
    m_formattingViewController->presentFormattingView();
    return true;
}

bool DocumentViewController::isFormattingPopoverVisibleForTextView(TextView*)
{
    return isPopoverVisible();
}

void DocumentViewController::textViewDidToggleList(TextView*)
{
    if (isPopoverVisible())
        m_formattingViewController->redisplay(true);
}

void DocumentViewController::textViewDidToggleHighlight(TextView*)
{
    // The selection is cleared, then the window is raised and made active again, keeping the
    // popover above it.
    m_textView->clearSelection();
    if (isPopoverVisible())
        m_formattingViewController->redisplay(true);
    resetKeyWindow();
}

void DocumentViewController::textViewDidReceiveKeyDown(TextView*, QKeyEvent* event)
{
    // Every key down sets the typing state (scroller hidden) before the shortcut check.
    setControlsToState(ControlStateTraits::ControlStateTyping, ControlStateTraits::ControlEventKeyPress, false);
    // Control-Command-F: Meta and Ctrl on this desktop, nothing else.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    // The mask drops modifiers other than these four, such as the keypad flag. Shift or Alt held
    // as well spoils the match.
    if (event->key() == Qt::Key_F && modifiers == (Qt::ControlModifier | Qt::MetaModifier) && m_windowController)
        m_windowController->toggleWindowMode();
}

bool DocumentViewController::textViewValidateMenuItem(TextView*, QAction* item, bool defaultValidation)
{
    // In Markdown, list-type and font-trait items are always enabled; every other item keeps the
    // default answer.
    if (m_textView->documentFormat() == formatMarkdown && item) {
        const QString action = platform::actionName(item);
        if (action == QLatin1String("toggleListType:") || action == QLatin1String("addFontTrait:"))
            return true;
    }
    return defaultValidation;
}

void DocumentViewController::textViewWillChangeSelectionToRange(TextView*, Range range)
{
    // The counters are updated with the range about to be selected, before the selection changes.
    updateCountersWithRangeSelection(range);
}

// --- Content view delegate ------------------------------------------------------------------------------------

bool DocumentViewController::implements(ContentViewDelegate::Operation) const
{
    // The content view's three operations are all handled.
    return true;
}

void DocumentViewController::contentViewDidReceiveMouseDown(ContentView*, QMouseEvent*)
{
    // A click in the background clears the focus unless it is locked, and closes the popover.
    if (!m_textFocus->isFocusLocked())
        m_textFocus->clearFocus();
    dismissPopover(true);
}

void DocumentViewController::contentViewDidReceiveScrollWheel(ContentView* view, QWheelEvent* event)
{
    // During the preview, wheel turns are left alone here.
    if (m_isInPreview)
        return;
    if (m_textFocus->active())
        m_textFocus->clearFocus();
    dismissPopover(true);
    // The point is mapped into the scroll view. Only turns outside it are passed on to
    // shouldScroll, so the wheel also scrolls when the pointer is over the margins.
    const QPointF inView = m_scrollView->mapFrom(view, event->position().toPoint());
    if (!m_scrollView->rect().contains(inView.toPoint()))
        m_scrollView->shouldScroll(event);
}

void DocumentViewController::contentViewDidReceiveMouseMoved(ContentView*, QSinglePointEvent*)
{
    if (!m_textFocus->isFocusLocked())
        m_textFocus->clearFocus();
    setControlsToState(ControlStateTraits::ControlStatePointerActive, ControlStateTraits::ControlEventPointerMoved, false);
}

// --- Focus mode -------------------------------------------------------------------------------------------------

void DocumentViewController::focusRect(const QRectF& focusRect, const QRectF& visibleRect)
{
    // The scroll view always gets the new rectangles; the overlay needs a content view.
    m_scrollView->setFocusedRect(focusRect, visibleRect);
    if (!m_contentView)
        return;
    // A null visible rect turns the overlay off.
    const bool overlay = !visibleRect.isNull();
    // The hole is narrowed by the whole-number inset on both sides: x 100, width 600 and inset
    // 20.7 give x 120, width 560.
    const double inset = std::trunc(m_textView->textContainerInset().width());
    const QRectF rect(visibleRect.x() + inset, visibleRect.y(), visibleRect.width() - 2 * inset, visibleRect.height());
    const QList<QRectF> old = m_contentView->focusOverlayRects();
    QList<QRectF> rects;
    if (!overlay) {
        // Already off and asked to stay off: nothing to do.
        if (!m_contentView->drawFocusOverlay())
            return;
    } else {
        // Already showing this exact hole: the repaint is skipped.
        if (m_contentView->drawFocusOverlay() && !old.isEmpty() && old.first() == rect)
            return;
        rects << rect;
    }
    // The cached path is rebuilt only when the number of holes or the first hole differs; turning
    // off with a hole in place counts as a change.
    const bool changed = old.size() != rects.size() || (!rects.isEmpty() && old.first() != rects.first());
    if (changed)
        m_contentView->setUpdateFocusOverlay(true);
    m_contentView->setDrawFocusOverlay(overlay);
    m_contentView->setFocusOverlayRects(rects);
    // With true, the colours are read again before the repaint.
    m_contentView->setNeedsDisplay(true);
}

// --- Formatting popover delegate --------------------------------------------------------------------------------

void DocumentViewController::resetKeyWindow()
{
    // The document window is brought back to the front and made active before formatting is
    // applied.
    if (QWidget* w = window()) {
        w->raise();
        w->activateWindow();
    }
    // The popover is a window of its own: raising the document's would bury it.
    if (isPopoverVisible())
        if (QMPopoverController* popover = m_formattingViewController->popoverController())
            if (QWidget* attached = popover->window(); attached && attached->isVisible())
                attached->raise();
}

void DocumentViewController::applySizeToSelection(double pointSize)
{
    // The size is set on the shared font manager only for this call, with this controller as
    // sender and its tag set, and is put back to 0 afterwards.
    resetKeyWindow();
    FontManager& manager = FontManager::sharedFontManager();
    manager.setNewFontSize(pointSize);
    m_traitTag = 3;
    platform::setTag(this, m_traitTag);
    manager.modifyFont(this);
    manager.setNewFontSize(0);
}

void DocumentViewController::applyFontTraitMaskToSelection(quint64 mask)
{
    resetKeyWindow();
    // The trait mask itself becomes the tag before addFontTrait is called with this controller as
    // sender.
    m_traitTag = static_cast<qint64>(mask);
    platform::setTag(this, m_traitTag);
    FontManager::sharedFontManager().addFontTrait(this);
}

void DocumentViewController::applyUnderlineToSelection(bool)
{
    resetKeyWindow();
    // The argument is ignored; the action toggles underline with this controller as sender.
    m_textView->performAction(QStringLiteral("underline:"), this);
}

void DocumentViewController::applyAlignmentToSelection(quint64 alignment)
{
    resetKeyWindow();
    // 0 is left, 1 right, 2 centre; any other value does nothing.
    switch (alignment) {
    case 0: m_textView->alignLeft(); break;
    case 1: m_textView->alignRight(); break;
    case 2: m_textView->alignCenter(); break;
    default: break;
    }
}

void DocumentViewController::insertListAtSelection()
{
    m_textView->insertBulletedList();
}

void DocumentViewController::highlightSelection()
{
    m_textView->toggleHighlight();
}

bool DocumentViewController::shouldAllowAlignmentForFormattingViewController(FormattingViewController*)
{
    // Alignment, lists and highlight are offered only for rich text.
    return isRichText();
}

bool DocumentViewController::shouldAllowListsForFormattingViewController(FormattingViewController*)
{
    return isRichText();
}

bool DocumentViewController::shouldAllowHighlightForFormattingViewController(FormattingViewController*)
{
    return isRichText();
}

// --- Notices -----------------------------------------------------------------------------------------------------

void DocumentViewController::selectionRectChanged()
{
    // A visible popover moves with the selection's rectangle.
    if (isPopoverVisible())
        m_formattingViewController->redisplay(true);
}

void DocumentViewController::toggleHyphenation()
{
    // The preview is closed first. The factor is taken from the current setting rather than
    // flipped locally.
    if (m_isInPreview)
        dismissMarkdownPreview();
    const bool on = QuilloUserDefaults::standardUserDefaults().hyphenation();
    dismissPopover(true);
    if (QuilloLayoutManager* layout = m_textView->layoutManager())
        layout->setHyphenationFactor(on ? 1.0f : 0.0f);
}

void DocumentViewController::changeDocumentFont(const platform::Notification& notification)
{
    // The old sizes come from the notice and the new font from the font manager's current font.
    const QVariantList oldSizes = notification.userInfo.value(WindowNotice::OldFontSizesKey).toList();
    const QFont font = FontManager::sharedFontManager().currentFont();
    // The processors re-font the text through attribute edits, which never reach the undo stack.
    m_textView->applyNewFont(font, oldSizes);
}

void DocumentViewController::changeDocumentTextWidth()
{
    // The popover closes without animation before the width and inset change under it.
    dismissPopover(false);
    shouldUpdateDocumentViewMaxWidth();
}

// --- Counters -----------------------------------------------------------------------------------------------------

void DocumentViewController::updateCountersWithRangeSelection(Range range)
{
    TextStorage* storage = m_textView->textStorage();
    if (!storage)
        return;
    // A non-empty selection posts with its range. The first collapse to a caret posts once without
    // a range, and further carets post nothing.
    const void* object = TextCounters::notificationObject(storage);
    if (range.length > 0) {
        m_isSelecting = true;
        NotificationCenter::defaultCenter().post(QStringLiteral("QuilloTextCountersDidUpdate"), object,
                                                 {{QStringLiteral("range"), QVariant::fromValue(range)}});
    } else if (m_isSelecting) {
        m_isSelecting = false;
        NotificationCenter::defaultCenter().post(QStringLiteral("QuilloTextCountersDidUpdate"), object);
    }
}
