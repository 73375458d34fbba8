/*
 * Draws an inner shadow and an inside-only stroke for a path. The shadow builds a surface with the
 * path cut out of it, clips to the path, and lets ShadowPainter paint that surface's blurred
 * shadow. The stroke clips to the path so only the inner half of the pen shows. Each call saves
 * and restores the painter.
 */
#include "editor/additions/QMBezierPathAdditions.h"

#include "editor/additions/ShadowPainter.h"

#include <QtMath>

namespace QMBezierPathAdditions {

void fillWithInnerShadow(QPainter& painter, const QPainterPath& path, const QuilloShadow& shadow)
{
    if (path.isEmpty())
        return;
    painter.save();
    // The surface round the path, wide enough that its shadow reaches every edge of the path.
    const QRectF bounds = path.boundingRect();
    const qreal dx = qAbs(shadow.shadowOffset.width()) + shadow.shadowBlurRadius;
    const qreal dy = qAbs(shadow.shadowOffset.height()) + shadow.shadowBlurRadius;
    QPainterPath surface;
    // Odd-even filling turns the path inside the rectangle into a hole, so only the surface around
    // it casts the shadow.
    surface.setFillRule(Qt::OddEvenFill);
    surface.addRect(bounds.adjusted(-dx, -dy, dx, dy));
    surface.addPath(path);

    // Intersecting with an existing clip keeps the shadow inside both the caller's clip and the
    // path.
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    ShadowPainter::drawShadowOfPath(painter, surface, shadow);
    painter.restore();
}

void strokeInsideWithinRect(QPainter& painter, const QPainterPath& path, const QRectF& rect, qreal lineWidth)
{
    painter.save();
    // The caller's clip is discarded here, not narrowed.
    painter.setClipPath(path, Qt::ReplaceClip);
    // strokeInside passes an empty rectangle, which skips this extra clip.
    if (rect.width() > 0 && rect.height() > 0)
        painter.setClipRect(rect, Qt::IntersectClip);
    QPen pen = painter.pen();
    pen.setWidthF(lineWidth);
    painter.strokePath(path, pen);
    painter.restore();
}

void strokeInside(QPainter& painter, const QPainterPath& path, qreal lineWidth)
{
    strokeInsideWithinRect(painter, path, QRectF(), lineWidth);
}

} // namespace QMBezierPathAdditions
