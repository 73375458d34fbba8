#pragma once
// Drawing operations on paths for the themed cells: an inner shadow and a stroke that stays
// inside the path. They draw with the given painter and leave its state as they found it.

#include "editor/themes/QuilloShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace QMBezierPathAdditions {

// Draws the shadow on the inside of the path, as if the path were a hole cut into a surface
// that casts the shadow.
void fillWithInnerShadow(QPainter& painter, const QPainterPath& path, const QuilloShadow& shadow);

// Strokes the path with the painter's pen at the given line width, clipped to the path itself
// (so only the inner half of the line shows), and also to the rectangle when it has a width and
// a height above 0. The painter's clip is replaced, not narrowed, for the stroke.
void strokeInsideWithinRect(QPainter& painter, const QPainterPath& path, const QRectF& rect, qreal lineWidth = 1.0);
void strokeInside(QPainter& painter, const QPainterPath& path, qreal lineWidth = 1.0);

} // namespace QMBezierPathAdditions
