#pragma once
// The geometry of an attached window: its size around a view, its place beside an anchor point,
// the best side for a point, and the outline of its background with the arrow.
//
// These work in "upward" coordinates, where y grows upward: screen points, frames and the
// window's own drawing all follow that convention here, and the window converts from and to Qt's
// downward coordinates at its edges (toUpward / fromUpward).

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace AttachedWindowGeometry {

// The window size for a view: 2 × margin added each way, and the arrow height across the side
// that carries the arrow (none for automatic).
QSizeF windowSizeWithViewSize(QSizeF viewSize, double margin, qint32 side, double arrowHeight);

// The window's size and the view's origin inside it (upward, from the window's bottom-left).
struct WindowLayout {
    QSizeF windowSize;
    QPointF viewOrigin;
};
WindowLayout layoutForView(QSizeF viewSize, double margin, qint32 side, double arrowHeight);

// The window's bottom-left corner for an anchor point, with the gap between the point and the
// arrow tip and the arrow's inset from the corner.
QPointF windowOrigin(QPointF anchor, QSizeF windowSize, qint32 side, double distance, double arrowInset);

// The side an automatic popover takes. visibleFrame is the usable area of the screen, parentFrame
// the parent window's frame (the visible frame when there is no parent window).
struct BestSideInput {
    QPointF anchor;
    QSizeF viewSize;
    double margin = 0;
    double arrowHeight = 0;
    double distance = 0;
    double arrowInset = 0;
    QRectF visibleFrame;
    std::optional<QRectF> parentFrame;
};
qint32 bestSideForAutomaticPosition(const BestSideInput& input);

// The rectangle a popover of that window size would cover at the point, as the fit test takes it.
QRectF fitTestRect(QPointF point, QSizeF windowSize, qint32 side);

// The closed outline of the background, clockwise from the top-left corner, around the view's
// frame grown by the margin, with the arrow on the side's edge.
struct OutlineInput {
    QRectF viewFrame;  // upward, inside the window
    double margin = 0;
    double cornerRadius = 0;
    double arrowBaseWidth = 0;
    double arrowHeight = 0;
    qint32 side = 0;
    bool hasArrow = true;
    bool drawsRoundCornerBesideArrow = true;
};
QPainterPath backgroundPath(const OutlineInput& input);

// Between Qt's coordinates (y downward) and upward ones: a point's y is negated; a rectangle keeps
// its place on the screen.
inline QPointF toUpward(QPointF p) { return QPointF(p.x(), -p.y()); }
inline QPointF fromUpward(QPointF p) { return QPointF(p.x(), -p.y()); }
inline QRectF toUpward(const QRectF& r) { return QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height()); }
inline QRectF fromUpward(const QRectF& r) { return toUpward(r); }

} // namespace AttachedWindowGeometry
