/*
 * Places document window rectangles within a screen's area and turns a saved frame into text and
 * back. Centering rounds the origin to whole points; fitting clamps the size to the bounds and
 * slides the origin inward. A stored frame reads back as four finite numbers, or as an empty
 * rectangle, and is then checked against the screens.
 */
#include "app/windowing/WindowFrames.h"

#include <QStringList>

#include <cmath>

QRectF RectCenteredInRect(const QRectF& bounds, const QRectF& rect)
{
    // A bounds 1000 wide at x 0 and a rect 301 wide give 349.5, rounded to 350.
    const float x = std::round((float(bounds.width()) - float(rect.width())) * 0.5f + float(bounds.x()));
    const float y = std::round((float(bounds.height()) - float(rect.height())) * 0.5f + float(bounds.y()));
    return QRectF(double(x), double(y), rect.width(), rect.height());
}

namespace {
// A start before the bounds is pinned to their origin; an end past them puts the fitted length
// flush with the far edge: bounds 0 to 800, origin 700, length 300 gives 500.
float fitAxis(float boundsOrigin, float boundsLength, float origin, float length, float fitted)
{
    if (boundsOrigin > origin)
        return boundsOrigin;
    if (origin + length > boundsOrigin + boundsLength)
        return boundsOrigin + boundsLength - fitted;
    return origin;
}
} // namespace

QRectF RectFittedInRect(const QRectF& bounds, const QRectF& rect)
{
    const float width = std::min(float(rect.width()), float(bounds.width()));
    const float height = std::min(float(rect.height()), float(bounds.height()));
    const float x = fitAxis(float(bounds.x()), float(bounds.width()), float(rect.x()), float(rect.width()), width);
    const float y = fitAxis(float(bounds.y()), float(bounds.height()), float(rect.y()), float(rect.height()), height);
    return QRectF(double(x), double(y), double(width), double(height));
}

QString stringFromWindowFrame(const QRectF& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

QRectF windowFrameFromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Parts past the fourth are ignored.
    if (parts.size() < 4)
        return QRectF();
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        // "nan" and "inf" read as numbers, but no window can be placed by them.
        if (!ok || !std::isfinite(values[i]))
            return QRectF();
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

bool isRestorableWindowFrame(const QRectF& frame, const QList<QRectF>& screens)
{
    // Negated tests, so a NaN size fails too.
    if (!(frame.width() > 0) || !(frame.height() > 0))
        return false;
    for (const QRectF& screen : screens) {
        if (screen.intersects(frame))
            return true;
    }
    return false;
}
