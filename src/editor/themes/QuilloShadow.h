#pragma once
// A shadow as the themes hand it out: a colour, an offset and a blur radius.

#include <QColor>
#include <QPointF>
#include <QSizeF>

struct QuilloShadow {
    QColor shadowColor;
    // Width to the right and height upward, as shadow offsets are conventionally given, so a
    // negative height drops the shadow below the shape.
    QSizeF shadowOffset;
    double shadowBlurRadius = 0;

    // The offset in Qt's drawing coordinates, where y grows downward.
    QPointF drawingOffset() const { return QPointF(shadowOffset.width(), -shadowOffset.height()); }

    friend bool operator==(const QuilloShadow& a, const QuilloShadow& b)
    {
        return a.shadowColor == b.shadowColor && a.shadowOffset == b.shadowOffset
            && a.shadowBlurRadius == b.shadowBlurRadius;
    }
};
