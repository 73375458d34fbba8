#pragma once
// Shorthands for the colours the themes are written in: grey levels and 0-255 RGB components.
// Screens here have one colour space (sRGB), so device and calibrated greys are the same.

#include <QColor>

namespace themecolors {

inline QColor white(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

inline QColor rgb255(int red, int green, int blue)
{
    return QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f);
}

} // namespace themecolors
