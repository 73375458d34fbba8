#include "app/chrome/scroll/FaderGeometry.h"

#include <cmath>

namespace FaderGeometry {

Frames frames(const Inputs& in)
{
    constexpr double G = gradientHeight;
    const QRectF& V = in.visibleRect;
    const double b = in.scrolled();

    // Near the top the gradient slides in with the scroll, so that it fades only text that has
    // moved under it; beyond G points it stays whole.
    double c = G - b;
    if (!(c >= 0 && c <= G) || in.extendFaders)
        c = 0;
    // The document left below the visible area does the same for the bottom gradient.
    double o = in.documentHeight - (V.y() + V.height());
    if (o <= 0 || o > G || in.extendFaders)
        o = G;

    Frames f;
    f.topClipHeight = c;
    f.topGradient = QRectF(V.x(), V.y() - c, V.width(), G);
    f.bottomClipHeight = G - o;
    f.bottomGradient = QRectF(V.x(), V.y() + V.height() - o, V.width(), G);
    f.topColor = QRectF(V.x(), V.y() - c, V.width(), in.topFaderHeight);
    // The band's lower edge meets the bottom gradient's.
    f.bottomColor = QRectF(V.x(), V.y() + V.height() - o + G - in.bottomFaderHeight, V.width(), in.bottomFaderHeight);
    return f;
}

Visibility visibility(const Inputs& in)
{
    constexpr double G = gradientHeight;
    const QRectF& V = in.visibleRect;
    Visibility v;
    v.topGradientHidden = in.scrolled() <= 0 && in.topFaderHeight <= G;
    v.bottomGradientHidden = std::ceil(float(V.y() + V.height())) >= std::floor(float(in.documentHeight))
                             && in.bottomFaderHeight <= G;
    v.topColorHidden = !(in.extendFaders && in.topFaderHeight > G);
    v.bottomColorHidden = !(in.extendFaders && in.bottomFaderHeight > G);
    return v;
}

} // namespace FaderGeometry
