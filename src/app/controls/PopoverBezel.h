#pragma once
// The rounded, themed bezel that the popover's buttons and pop-up buttons share. It reads the
// current theme each time it draws.

#include <QPainter>
#include <QRectF>

namespace PopoverBezel {

// The bezel's outline inside a cell's frame.
QPainterPath outlineInFrame(const QRectF& frame);

// Draws the bezel: drop shadow, gradient (the pressed one when pressedGradient), the darkening
// and inner shadow of a pressed button when pressedOverlay, then the stroke inside the outline.
void draw(QPainter& painter, const QRectF& frame, bool pressedGradient, bool pressedOverlay);

} // namespace PopoverBezel
