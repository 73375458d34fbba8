// Geometry and drawing of the editor view: the text container's width, the scroll range, the
// clip view's margins, the notices of resizes and scrolls, the caret's blink, and the painting
// of what is in view.

#include "editor/view/TextView.h"
#include "platform/NotificationCenter.h"

#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

using platform::Range;

// --- Geometry -------------------------------------------------------------------------------------

void TextView::updateContainerWidth()
{
    // The text column is the viewport's width less the inset on both sides, never under 1; for
    // example, a 700-wide viewport with the default 50 inset lays text out 600 wide.
    m_layoutManager->setContainerWidth(std::max(1.0, viewport()->width() - 2 * m_inset.width()));
}

void TextView::updateScrollRange()
{
    // The content is the laid-out height plus the inset above and below.
    const double content = m_layoutManager->usedHeight() + 2 * m_inset.height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(20);
    // The scroll range is the content less one viewport height, rounded up and never negative; for
    // example, 1234.5 of content in a 400-high viewport gives a range of 0 to 835.
    bar->setRange(0, std::max(0, int(std::ceil(content - viewport()->height()))));
}

void TextView::updateClipViewGeometry()
{
    // A clip view with no maximum width leaves no margins, so the viewport fills the view.
    if (m_clipView.maxWidth() == 0) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const QRectF proposed = proposedClipFrame(size());
    const QRectF frame = m_clipView.setFrame(proposed, contentViewHeight());
    // Each margin is what the clip view's frame leaves of the proposed frame on that side, and the
    // bottom margin is clamped at zero.
    setViewportMargins(int(frame.left()), int(frame.top()), int(proposed.width() - frame.right()),
                       int(std::max(0.0, height() - frame.bottom())));
}

QRectF TextView::proposedClipFrame(const QSize& size) const
{
    // A visible vertical scroll bar is left out of the proposed frame, so the margins are not set
    // under it.
    return QRectF(0, 0, size.width() - (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0), size.height());
}

double TextView::contentViewHeight() const
{
    // The margins follow the height of the window's content view: a menu bar above it is no part
    // of the area the column and the bars share.
    const QWidget* content = window();
    if (const auto* main = qobject_cast<const QMainWindow*>(content); main && main->centralWidget())
        content = main->centralWidget();
    // A view without a window gets a height of 0.
    return content ? content->height() : 0;
}

QRectF TextView::clipFrameForSize(const QSize& size) const
{
    // frameFor only computes a frame, so asking for another size leaves the clip view's own frame
    // as it is.
    return m_clipView.frameFor(proposedClipFrame(size), contentViewHeight());
}

void TextView::postFrameChange()
{
    platform::NotificationCenter::defaultCenter().post(TextViewFrameDidChangeNotification,
                                                       static_cast<TextHost*>(this));
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The margins go first because they change the viewport's width, which the container width
    // reads.
    updateClipViewGeometry();
    updateContainerWidth();
    if (m_typewriterMode)
        enableTypewriterMode();
    // The scroll range is taken after the new width and any typewriter adjustment.
    updateScrollRange();
    postFrameChange();
}

void TextView::scrollContentsBy(int, int)
{
    // The deltas are ignored because painting reads the scroll bars' values, so the whole viewport
    // is redrawn.
    viewport()->update();
    platform::NotificationCenter::defaultCenter().post(TextViewBoundsDidChangeNotification,
                                                       static_cast<TextHost*>(this));
}

void TextView::resetCaretBlink()
{
    // The caret shows at once, so it does not vanish mid-blink while the writer types; the timer
    // only runs with focus.
    m_caretVisible = true;
    if (hasFocus())
        m_caretTimer.start();
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    resetCaretBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_caretTimer.stop();
    viewport()->update();
}

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPointF origin = containerOrigin() - scroll;  // container origin in viewport coordinates
    const QRectF dirty = QRectF(event->rect()).translated(-origin);

    LayoutDrawContext context;
    context.selectedRange = m_selectedRange;
    context.selectionColor = m_selectionColor;
    context.markedRange = m_markedRange;
    context.textColor = m_textColor;
    context.spellingColor = m_spellingColor;
    m_layoutManager->drawText(painter, dirty, origin, context);
    // Layout found exact heights for what it drew.
    updateScrollRange();

    // A drop caret takes the place of the normal caret and is drawn even without focus. The normal
    // caret needs an empty selection, focus and the visible phase of the blink. Both carets are
    // one pixel wide.
    if (m_dropCaret >= 0) {
        const QRectF caret = m_layoutManager->insertionPointRect(m_dropCaret).translated(origin);
        painter.fillRect(QRectF(caret.x(), caret.y(), 1, caret.height()), m_insertionPointColor);
    } else if (m_selectedRange.length == 0 && hasFocus() && m_caretVisible) {
        const QRectF caret = m_layoutManager->insertionPointRect(m_selectedRange.location).translated(origin);
        painter.fillRect(QRectF(caret.x(), caret.y(), 1, caret.height()), m_insertionPointColor);
    }
}
