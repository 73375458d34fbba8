#pragma once
// Rectangle helpers for placing document windows on a screen's visible area, worked in single
// precision and rounded to whole points, and the saved-frame string of a window.

#include <QRectF>
#include <QString>

QRectF RectCenteredInRect(const QRectF& bounds, const QRectF& rect);
QRectF RectFittedInRect(const QRectF& bounds, const QRectF& rect);

// "x y width height"; a string that does not parse gives a zero rectangle.
QString stringFromWindowFrame(const QRectF& frame);
QRectF windowFrameFromString(const QString& text);
