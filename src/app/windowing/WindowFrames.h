#pragma once
// Rectangle helpers for placing document windows on a screen's visible area, worked in single
// precision and rounded to whole points, and the saved-frame string of a window.

#include <QList>
#include <QRectF>
#include <QString>

QRectF RectCenteredInRect(const QRectF& bounds, const QRectF& rect);
QRectF RectFittedInRect(const QRectF& bounds, const QRectF& rect);

// "x y width height"; a string that does not parse as four finite numbers gives a zero rectangle.
QString stringFromWindowFrame(const QRectF& frame);
QRectF windowFrameFromString(const QString& text);

// Whether a frame read back from a stored string can be shown again: it has a size and lies at
// least partly on one of the screens. A stored string that does not parse, or that comes from a
// screen no longer there, gives none, and the window takes its default frame instead.
bool isRestorableWindowFrame(const QRectF& frame, const QList<QRectF>& screens);
