#pragma once
// Draws the shadow a shape casts (only the shadow, never the shape): the shape's area in the
// shadow colour, moved by the shadow offset and blurred by its radius. QPainter has no shadow
// of its own; the themed cells and the inner-shadow fill share this one.

#include "editor/themes/QuilloShadow.h"

#include <QPainter>
#include <QPainterPath>

namespace ShadowPainter {

// Paints the shadow of the path (in the painter's coordinates) within the painter's clip.
// The blur radius is in the painter's units before scaling, as offsets are.
void drawShadowOfPath(QPainter& painter, const QPainterPath& path, const QuilloShadow& shadow);

} // namespace ShadowPainter
