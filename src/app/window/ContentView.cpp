/*
 * Paints the document window's background and the focus overlay, and passes pointer activity on to
 * an optional delegate. The colours come from the current theme through updateResources, which
 * setNeedsDisplay(true) runs before it asks for a repaint. The overlay's shape is cached in
 * m_focusOverlayPath. paintEvent builds it again only when m_updateFocusOverlay is set or the
 * view's size differs from the size the cache was built at. Mouse moves in the active window and
 * wheel turns both go through noteMouseMovedEvent, which drops points outside the view before
 * telling the delegate.
 */
#include "app/window/ContentView.h"

#include "app/window/ContentViewDelegate.h"
#include "editor/additions/QMApplicationAdditions.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ContentView::ContentView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setDrawRoundedCorners(true);
    updateResources();
}

void ContentView::setDrawRoundedCorners(bool draw)
{
    // The platform check wins over the argument: when it answers true, the flag is false whatever
    // is passed.
    m_drawRoundedCorners = QMApplicationAdditions::isAppKitVersion10_7OrGreater() ? false : draw;
}

void ContentView::updateResources()
{
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    const QuilloColorRef background = theme ? theme->themeContentBackgroundColor() : nullptr;
    // With no theme or no content colour, both colours keep the values they had before.
    if (!background)
        return;
    m_backgroundColor = *background;
    // The overlay is the background colour itself; only its alpha is replaced, by the focus-mode
    // setting.
    m_focusOverlayColor = *background;
    m_focusOverlayColor.setAlphaF(QuilloUserDefaults::standardUserDefaults().focusModeAlphaValue());
}

void ContentView::setNeedsDisplay(bool needsDisplay)
{
    // false does not cancel anything; it only skips this request.
    if (!needsDisplay)
        return;
    updateResources();
    update();
}

QPainterPath ContentView::outline() const
{
    // The rounded outline is used both for the background and as the outer edge of the overlay
    // shape.
    QPainterPath path;
    if (m_drawRoundedCorners)
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    else
        path.addRect(QRectF(rect()));
    return path;
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Antialiasing is needed only for rounded corners; square edges are filled without it.
    painter.setRenderHint(QPainter::Antialiasing, m_drawRoundedCorners);
    painter.fillPath(outline(), m_backgroundColor);
    // With the overlay off or without holes, only the background is drawn.
    if (!m_drawFocusOverlay || m_focusOverlayRects.isEmpty())
        return;
    painter.save();
    // The shape follows the view's size too, so a resize never leaves a stale overlay behind.
    if (m_updateFocusOverlay || m_focusOverlayPathSize != size()) {
        m_updateFocusOverlay = false;
        QPainterPath path = outline();
        for (const QRectF& hole : m_focusOverlayRects)
            path.addRect(hole);
        // Odd-even fill counts the outline once and each hole again, so a hole inside the outline
        // is left unpainted. For an 800x600 view with one hole at 100,50 sized 600x400, only the
        // band around the hole gets the overlay colour.
        path.setFillRule(Qt::OddEvenFill);
        m_focusOverlayPath = path;
        m_focusOverlayPathSize = size();
    }
    painter.setClipPath(m_focusOverlayPath);
    painter.fillPath(m_focusOverlayPath, m_focusOverlayColor);
    painter.restore();
}

void ContentView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // The delegate hears the press after the base handler has run, and only if it says it handles
    // presses.
    if (m_delegate && m_delegate->implements(ContentViewDelegate::Operation::DidReceiveMouseDown))
        m_delegate->contentViewDidReceiveMouseDown(this, event);
}

void ContentView::wheelEvent(QWheelEvent* event)
{
    if (m_delegate && m_delegate->implements(ContentViewDelegate::Operation::DidReceiveScrollWheel))
        m_delegate->contentViewDidReceiveScrollWheel(this, event);
    // A wheel turn also counts as a pointer move, so the delegate can get both reports for one
    // event.
    noteMouseMovedEvent(event);
    // Handled here: the turn does not travel further up.
    event->accept();
}

void ContentView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // Only the key (active) window's pointer moves count.
    if (window() && window()->isActiveWindow())
        noteMouseMovedEvent(event);
}

void ContentView::noteMouseMovedEvent(QSinglePointEvent* event)
{
    // scenePosition is in the window's coordinates, so it is mapped into this view before the
    // bounds test.
    const QPointF point = mapFrom(window(), event->scenePosition());
    if (!QRectF(rect()).contains(point))
        return;
    if (m_delegate && m_delegate->implements(ContentViewDelegate::Operation::DidReceiveMouseMoved))
        m_delegate->contentViewDidReceiveMouseMoved(this, event);
}
