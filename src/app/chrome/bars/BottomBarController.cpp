/*
 * Drives a window's bottom bar: a counters label that shows word and character counts for the
 * selection or the whole document, and the Markdown preview controls centred above it. The
 * constructor builds the widgets and lays them out, then awakeFromNib sets the start state and
 * subscribes to the window notices. Counts arrive through didUpdateDocumentCounters and are turned
 * into text by updateCountersLabel. The label's visibility is toggled, pulsed on format changes or
 * taken over by the preview hint. m_inPreview is set from the preview's start until it has
 * disappeared, and while it is set toggling the counters is ignored.
 */
#include "app/chrome/bars/BottomBarController.h"

#include "app/animation/QuilloAnimator.h"
#include "app/chrome/bars/CountersText.h"
#include "app/chrome/common/ViewAlpha.h"
#include "app/chrome/common/ViewAnimation.h"
#include "app/chrome/common/WindowNotices.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/MarkdownControlsView.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextCounters.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "platform/Localization.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

using platform::Notification;
using platform::Range;

namespace {

constexpr int controlsTop = 4;
constexpr int labelHeight = 20;
constexpr int labelBottomMargin = 4;
constexpr double labelPointSize = 11;
// The smallest size the label takes to show its whole text in a narrow window.
constexpr double labelMinimumPointSize = 8;
constexpr int labelSideMargin = 6;

} // namespace

// The bar is created without a parent. The destructor deletes it only if it is still parentless,
// so once it is placed in a window, that window owns it.
BottomBarController::BottomBarController(QObject* parent) : QObject(parent), m_view(new QWidget)
{
    m_view->resize(600, barHeight);
    m_countersLabel = new QLabel(m_view);
    m_countersLabel->setObjectName(QStringLiteral("countersLabel"));
    QFont labelFont = m_countersLabel->font();
    labelFont.setPointSizeF(labelPointSize);
    m_countersLabel->setFont(labelFont);
    m_markdownControlsView = new MarkdownControlsView(m_view);
    // Every resize of the bar reaches eventFilter, which lays the bar out again.
    m_view->installEventFilter(this);
    layoutBar();
    awakeFromNib();
}

BottomBarController::~BottomBarController()
{
    // Every handler captures this, so all of them are removed before the controller goes away.
    for (auto token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    // Pending fade animations are disconnected and stopped here, so animationDidEnd never reaches
    // a destroyed controller.
    stopCountersAnimation();
    if (m_view) {
        m_view->removeEventFilter(this);
        if (!m_view->parent())
            delete m_view.data();
    }
}

void BottomBarController::awakeFromNib()
{
    m_firstCountersUpdate = true;
    m_inPreview = false;
    m_state = ControlStateInitial;
    m_countersRange = wholeDocument;

    // Both start fully transparent. The first documentDidChangeFormat fades the counters in if the
    // user setting asks for them.
    ViewAlpha::setAlphaValue(m_countersLabel, 0);
    m_countersLabel->setAlignment(Qt::AlignCenter);
    ViewAlpha::setAlphaValue(m_markdownControlsView, 0);
    m_markdownControlsView->localizeTexts();
    m_markdownControlsView->hide();
    didUpdateTheme();

    auto& center = platform::NotificationCenter::defaultCenter();
    // Each token is stored in m_observers so that the destructor can remove it.
    auto observe = [&](const QString& name, void (BottomBarController::*handler)(const Notification&)) {
        m_observers << center.addObserver(name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); },
                                          this);
    };
    observe(WindowNotice::TextCountersDidUpdate, &BottomBarController::didUpdateDocumentCounters);
    m_observers << center.addObserver(WindowNotice::ToggleDocumentCounters, nullptr,
                                      [this](const Notification&) { changeCountersVisibility(); }, this);
    observe(WindowNotice::MarkdownPreviewDidDisappear, &BottomBarController::markdownPreviewDidDisappear);
    observe(WindowNotice::MarkdownPreviewWillDisappear, &BottomBarController::markdownPreviewWillDisappear);
    observe(WindowNotice::MarkdownPreviewWillStartLoading, &BottomBarController::markdownPreviewWillStartLoading);
    observe(WindowNotice::MarkdownPreviewDidStopLoading, &BottomBarController::markdownPreviewDidStopLoading);
}

// Only resize, format change and theme update are handled; every other operation answers false.
bool BottomBarController::implements(Operation operation) const
{
    switch (operation) {
    case Operation::WindowDidResizeToFrame:
    case Operation::DocumentDidChangeFormat:
    case Operation::DidUpdateTheme:
        return true;
    default:
        return false;
    }
}

void BottomBarController::layoutBar()
{
    if (!m_view)
        return;
    // The label spans the bar at its foot; the preview's controls sit above it.
    m_countersLabel->setGeometry(0, m_view->height() - labelHeight - labelBottomMargin, m_view->width(), labelHeight);
    // The fit depends on the label's new width, so it must come after setGeometry.
    fitCountersLabel();
    m_markdownControlsView->move(m_markdownControlsView->x(), controlsTop);
    centreMarkdownControls();
}

void BottomBarController::setCountersText(const QString& text)
{
    m_countersLabel->setText(text);
    fitCountersLabel();
}

void BottomBarController::fitCountersLabel()
{
    // A narrow window makes the label's type smaller rather than cut the counts at both ends.
    QFont font = m_countersLabel->font();
    font.setPointSizeF(labelPointSize);
    // Example: in a 200-wide label, 188 is available. The loop tries 11, 10.5 and so on, and stops
    // at 8 even if the text is still wider.
    const double available = m_countersLabel->width() - 2 * labelSideMargin;
    const QString text = m_countersLabel->text();
    while (font.pointSizeF() > labelMinimumPointSize && QFontMetricsF(font).horizontalAdvance(text) > available)
        font.setPointSizeF(std::max(labelMinimumPointSize, font.pointSizeF() - 0.5));
    // The font is set only when the size has actually changed, so repeated resizes at the same
    // width leave the label untouched.
    if (font != m_countersLabel->font())
        m_countersLabel->setFont(font);
}

void BottomBarController::centreMarkdownControls()
{
    // Example: a 600-wide bar with 151-wide controls gives 224.5, which rounds to 225.
    const float x = std::round(float(m_view->width() - m_markdownControlsView->width()) * 0.5f);
    m_markdownControlsView->move(int(x), m_markdownControlsView->y());
}

bool BottomBarController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is still passed on, so the widget handles its own resize as usual.
    if (watched == m_view && event->type() == QEvent::Resize)
        layoutBar();
    return QObject::eventFilter(watched, event);
}

void BottomBarController::windowDidResizeToFrame(const QRectF&, const QRectF&, bool)
{
    // The label needs no work here, because its relayout comes from the resize event filter.
    if (m_view)
        centreMarkdownControls();
}

void BottomBarController::didUpdateTheme()
{
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    // Each colour is applied only if the theme defines it. Without a theme, the current colours
    // stay as they are.
    if (theme) {
        if (const QuilloColorRef color = theme->themeCountersTextColor()) {
            QPalette palette = m_countersLabel->palette();
            palette.setColor(QPalette::WindowText, *color);
            m_countersLabel->setPalette(palette);
        }
        if (const QuilloColorRef color = theme->themeMarkdownPreviewButtonColor())
            m_markdownControlsView->setButtonsColor(*color);
        if (const QuilloColorRef color = theme->themeMarkdownPreviewButtonHighlightedColor())
            m_markdownControlsView->setButtonsHighlightedColor(*color);
        if (const QuilloColorRef color = theme->themeMarkdownPreviewButtonTextColor())
            m_markdownControlsView->setButtonsTextColor(*color);
    }
    // The light theme takes the dark spinner.
    m_markdownControlsView->setUseDarkProgressIndicator(QuilloUserDefaults::standardUserDefaults().useDefaultTheme());
}

void BottomBarController::documentDidChangeFormat(qint64 format)
{
    // The format is stored first, because updateCountersLabel reads it to build the label text.
    m_documentFormat = format;
    updateCountersLabel();
    const bool display = QuilloUserDefaults::standardUserDefaults().displayTextCounters();
    // Only the first call may reveal the counters. Any later change made while counters are hidden
    // flashes them in and out instead.
    if (m_firstCountersUpdate) {
        m_firstCountersUpdate = false;
        if (display && ViewAlpha::alphaValue(m_countersLabel) == 0)
            changeCountersVisibility();
    } else if (!display) {
        pulseCounters();
    }
}

void BottomBarController::updateCountersLabel()
{
    qint64 words = 0;
    qint64 characters = 0;
    const bool selection = !m_countersRange.isNotFound();
    if (m_textStorage) {
        if (selection) {
            // Whichever counts less: the text outside the selection, from the document's own
            // count (everything selected costs nothing), or the change from the last selection.
            const TextCounters* counters = m_textStorage->textCounters();
            // Example: text of 10000 with 9000 newly selected elsewhere gives outside 1000 and
            // changed 9000, so with ready counters the 1000 outside chars are counted. Growing a
            // selection from (0,8990) to (0,9000) keeps the same start, so only 10 chars are
            // counted.
            const qsizetype outside = m_textStorage->length() - m_countersRange.length;
            const bool extended = !m_countedSelection.isNotFound()
                                  && (m_countedSelection.location == m_countersRange.location
                                      || m_countedSelection.end() == m_countersRange.end());
            const qsizetype changed = extended ? std::abs(m_countersRange.length - m_countedSelection.length)
                                               : m_countersRange.length;
            const bool fromWhole = counters && counters->isReady() && outside < changed;
            // Counts above the threshold are deferred to the next turn of the event loop and the
            // old text stays meanwhile. The pending flag lets repeated calls share one timer, and
            // m_countingDeferred makes that timer's call count instead of deferring again.
            if ((fromWhole ? outside : changed) > deferredSelectionCount && !m_countingDeferred) {
                if (!m_selectionCountPending) {
                    m_selectionCountPending = true;
                    QTimer::singleShot(0, this, [this] {
                        m_selectionCountPending = false;
                        m_countingDeferred = true;
                        updateCountersLabel();
                        m_countingDeferred = false;
                    });
                }
                return;
            }
            if (fromWhole)
                m_countedSelectionWords =
                    wordCountForRangeFromWhole(*m_textStorage, m_countersRange, quint64(counters->wordCount()));
            else if (m_countedSelection.isNotFound())
                m_countedSelectionWords = wordCountForRange(*m_textStorage, m_countersRange);
            else
                m_countedSelectionWords =
                    wordCountForRange(*m_textStorage, m_countersRange, m_countedSelection, m_countedSelectionWords);
            // The counted range and its word count are kept so the next selection can be counted
            // from the difference.
            m_countedSelection = m_countersRange;
            words = qint64(m_countedSelectionWords);
            characters = m_countersRange.length;
        } else {
            words = m_textStorage->wordCount();
            characters = m_textStorage->characterCount();
        }
    }
    // Without text storage, both counts stay at zero.
    setCountersText(CountersText::labelText(m_documentFormat, words, characters, selection));
}

void BottomBarController::didUpdateDocumentCounters(const Notification& notification)
{
    // Only this document's own storage: two documents with equal text keep their own counts.
    if (!m_textStorage || notification.object != TextCounters::notificationObject(m_textStorage))
        return;
    const QVariant range = notification.userInfo.value(WindowNotice::CountersRangeKey);
    // Any notice without a Range in its user info is taken as the whole document's counts.
    if (range.metaType() == QMetaType::fromType<Range>()) {
        m_countersRange = range.value<Range>();
    } else {
        // The whole document's counts: posted after every edit, which makes an earlier
        // selection's count stale.
        m_countersRange = wholeDocument;
        m_countedSelection = wholeDocument;
    }
    // A selection beyond the text (a stale range) counts what is left of it.
    if (!m_countersRange.isNotFound())
        m_countersRange = m_countersRange.intersection(Range(0, m_textStorage->length()));
    updateCountersLabel();
}

void BottomBarController::animateCountersAlpha(double alpha)
{
    const auto [object, property] = ViewAlpha::animationTarget(m_countersLabel);
    // This joins the open animation group, if one is running.
    QuilloAnimator::animate(object, property, alpha);
}

void BottomBarController::changeCountersVisibility()
{
    if (m_inPreview)
        return;
    // A label at 0 fades in; any other alpha, even partly faded, fades out.
    animateCountersAlpha(ViewAlpha::alphaValue(m_countersLabel) == 0 ? 1.0 : 0.0);
}

void BottomBarController::pulseCounters()
{
    // Any pulse still running is stopped first, so two pulses never drive the label at once.
    stopCountersAnimation();
    auto* fadeIn = new ViewAnimation(m_countersLabel, ViewAnimation::Effect::FadeIn, this);
    auto* fadeOut = new ViewAnimation(m_countersLabel, ViewAnimation::Effect::FadeOut, this);
    connect(fadeIn, &ViewAnimation::animationDidEnd, this, &BottomBarController::animationDidEnd);
    connect(fadeOut, &ViewAnimation::animationDidEnd, this, &BottomBarController::animationDidEnd);
    // The fade-out is chained to the end of the fade-in.
    fadeOut->startWhenAnimationEnds(fadeIn);
    // These are guarded pointers, so they read as null once an animation is deleted.
    m_countersFadeIn = fadeIn;
    m_countersFadeOut = fadeOut;
    fadeIn->start();
}

void BottomBarController::animationDidEnd(ViewAnimation* animation)
{
    // Each pointer is cleared only for its own animation. Deletion is deferred because this slot
    // runs from that animation's signal.
    if (animation == m_countersFadeIn) {
        m_countersFadeIn = nullptr;
    } else if (animation == m_countersFadeOut) {
        m_countersFadeOut = nullptr;
        // The fade-out hid the label; it stays transparent but in place for the next fade.
        m_countersLabel->show();
    }
    animation->deleteLater();
}

void BottomBarController::stopCountersAnimation()
{
    for (QPointer<ViewAnimation>* held : {&m_countersFadeIn, &m_countersFadeOut}) {
        if (ViewAnimation* animation = *held) {
            // Disconnecting first keeps animationDidEnd from handling an animation this loop
            // already disposes of.
            animation->disconnect(this);
            animation->stop();
            animation->deleteLater();
            *held = nullptr;
        }
    }
}

bool BottomBarController::isForThisWindow(const Notification& notification) const
{
    // A notice with no object never matches, and neither does one sent for another window.
    return m_view && notification.object && notification.object == static_cast<const QWidget*>(m_view->window());
}

void BottomBarController::markdownPreviewWillStartLoading(const Notification& notification)
{
    if (!isForThisWindow(notification))
        return;
    m_inPreview = true;
    m_markdownControlsView->publishButton()->setEnabled(true);
    m_markdownControlsView->present();
    // The preview's hint replaces the counts until markdownPreviewDidDisappear rebuilds them.
    setCountersText(platform::localized("Markdown Preview. Press Esc key to dismiss."));
    if (ViewAlpha::alphaValue(m_countersLabel) == 0)
        animateCountersAlpha(1.0);
}

void BottomBarController::markdownPreviewDidStopLoading(const Notification& notification)
{
    if (isForThisWindow(notification))
        m_markdownControlsView->setLoading(false);
}

void BottomBarController::markdownPreviewWillDisappear(const Notification& notification)
{
    if (!isForThisWindow(notification))
        return;
    m_markdownControlsView->dismiss();
    // m_inPreview stays set until the preview has disappeared, so a toggle during the fade-out is
    // still ignored.
    animateCountersAlpha(0.0);
}

void BottomBarController::markdownPreviewDidDisappear(const Notification& notification)
{
    if (!isForThisWindow(notification))
        return;
    m_inPreview = false;
    updateCountersLabel();
    // If the setting hides counters, the label stays at the alpha of 0 given by
    // markdownPreviewWillDisappear.
    if (QuilloUserDefaults::standardUserDefaults().displayTextCounters())
        animateCountersAlpha(1.0);
}
