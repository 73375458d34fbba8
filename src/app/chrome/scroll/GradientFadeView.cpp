#include "app/chrome/scroll/GradientFadeView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The gradient laid across the rectangle along the angle, the way the platform lays one: the
// line runs through the centre and covers the rectangle's extent in that direction.
QLinearGradient gradientAcross(const QuilloGradient& gradient, const QRectF& rect, double angle)
{
    const double radians = qDegreesToRadians(angle);
    // The angle is given with y upward; Qt's y grows downward.
    const QPointF direction(std::cos(radians), -std::sin(radians));
    const double halfExtent =
        (std::abs(direction.x()) * rect.width() + std::abs(direction.y()) * rect.height()) / 2;
    const QPointF centre = rect.center();
    return gradient.linearGradient(centre - direction * halfExtent, centre + direction * halfExtent);
}

} // namespace

GradientFadeView::GradientFadeView(QWidget* parent) : QWidget(parent)
{
    // The fader only shades the text: clicks and wheel turns go to the text underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF GradientFadeView::clippedStrip() const
{
    const QRectF bounds(rect());
    if (m_angle < 0)
        return QRectF(bounds.x(), bounds.y(), bounds.width(), m_clipHeight);
    return QRectF(bounds.x(), bounds.bottom() - m_clipHeight, bounds.width(), m_clipHeight);
}

void GradientFadeView::paintEvent(QPaintEvent* event)
{
    if (!m_gradient)
        return;
    QPainter painter(this);
    const QRectF dirty(event->rect());
    const QBrush brush(gradientAcross(*m_gradient, QRectF(rect()), m_angle));
    if (m_clipHeight <= 0) {
        painter.fillRect(dirty, brush);
        return;
    }
    painter.save();
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(dirty);
    path.addRect(dirty.intersected(clippedStrip()));
    painter.setClipPath(path);
    painter.fillPath(path, brush);
    painter.restore();
}
