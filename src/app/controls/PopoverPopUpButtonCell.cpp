/*
 * Draws the pop-up button's cell: the shared bezel, always unpressed, and two filled triangles.
 * The triangles' points are computed from the frame, at fixed distances from its right, top and
 * bottom edges.
 */
#include "app/controls/PopoverPopUpButtonCell.h"

#include "app/controls/PopoverBezel.h"

#include <QPainterPath>

namespace {

constexpr double arrowWidth = 7;
constexpr double arrowHeight = 4;
constexpr double arrowRightMargin = 8;
constexpr double arrowVerticalOffset = 13;

} // namespace

PopoverPopUpButtonCell::PopoverPopUpButtonCell()
{
    // Mid grey until setArrowColor replaces it.
    m_arrowColor.setRgbF(0.4f, 0.4f, 0.4f, 1.0f);
}

void PopoverPopUpButtonCell::drawBezelWithFrame(QPainter& painter, const QRectF& frame) const
{
    PopoverBezel::draw(painter, frame, false, false);
}

QPolygonF PopoverPopUpButtonCell::upperArrowInFrame(const QRectF& frame)
{
    // Both arrows share a 7-wide column ending 8 from the right edge: for a frame from x 0 to 100
    // that is 85 to 92. The upper arrow's base is 13 below the top, and its point is 4 above that.
    const double x0 = frame.right() - arrowRightMargin - arrowWidth;
    const double y = frame.y() + arrowVerticalOffset;
    return QPolygonF({QPointF(x0, y), QPointF(x0 + arrowWidth / 2, y - arrowHeight), QPointF(x0 + arrowWidth, y)});
}

QPolygonF PopoverPopUpButtonCell::lowerArrowInFrame(const QRectF& frame)
{
    const double x0 = frame.right() - arrowRightMargin - arrowWidth;
    // The lower arrow mirrors it: its base is 13 above the bottom and its point is 4 below that.
    const double y = frame.bottom() - arrowVerticalOffset;
    return QPolygonF({QPointF(x0, y), QPointF(x0 + arrowWidth / 2, y + arrowHeight), QPointF(x0 + arrowWidth, y)});
}

void PopoverPopUpButtonCell::drawArrowsWithFrame(QPainter& painter, const QRectF& frame) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrows;
    arrows.addPolygon(upperArrowInFrame(frame));
    // Each triangle is closed as its own subpath, so one fill covers both.
    arrows.closeSubpath();
    arrows.addPolygon(lowerArrowInFrame(frame));
    arrows.closeSubpath();
    painter.fillPath(arrows, m_arrowColor);
    painter.restore();
}
