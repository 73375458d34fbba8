/*
 * Paints a path's shadow without drawing the path. It maps the path to device coordinates and
 * moves it by the offset. The path is filled into a premultiplied image sized to its bounds plus
 * the blur reach, trimmed to the clip, and scaled by the device pixel ratio. The image is blurred
 * with a separable Gaussian, horizontal then vertical, and drawn with an identity transform.
 */
#include "editor/additions/ShadowPainter.h"

#include <QImage>
#include <QPaintDevice>
#include <QTransform>
#include <QtMath>

#include <cmath>
#include <vector>

namespace ShadowPainter {
namespace {

// A Gaussian with a standard deviation of half the blur radius, as shadow blurs are usually
// measured.
std::vector<float> gaussianKernel(double sigma)
{
    // Three deviations hold nearly all of a Gaussian's weight. Sigma 1.5 gives radius 5, so 11
    // taps.
    const int radius = qMax(1, qCeil(3 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[i + radius] = w;
        sum += w;
    }
    // With weights that sum to 1, a flat area keeps its value. Near the image edges the missing
    // taps let it fade.
    for (float& w : kernel)
        w /= sum;
    return kernel;
}

// Blurs a premultiplied image in place, one direction at a time; outside the image is clear.
void blur(QImage& image, double sigma)
{
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = int(kernel.size() / 2);
    const int w = image.width();
    const int h = image.height();
    // Each row or column is written to this buffer first, because the pass still reads neighbours
    // it would otherwise overwrite.
    std::vector<float> line(4 * size_t(qMax(w, h)));

    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w;
        const int span = horizontal ? w : h;
        for (int j = 0; j < count; ++j) {
            auto pixel = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(j))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[j];
            };
            for (int i = 0; i < span; ++i) {
                float a = 0, r = 0, g = 0, b = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int at = i + k;
                    if (at < 0 || at >= span)
                        continue;
                    const QRgb p = pixel(at);
                    const float wk = kernel[k + radius];
                    a += wk * qAlpha(p);
                    r += wk * qRed(p);
                    g += wk * qGreen(p);
                    b += wk * qBlue(p);
                }
                float* out = &line[4 * size_t(i)];
                out[0] = a;
                out[1] = r;
                out[2] = g;
                out[3] = b;
            }
            for (int i = 0; i < span; ++i) {
                const float* in = &line[4 * size_t(i)];
                const int a = qBound(0, qRound(in[0]), 255);
                // Colour channels are capped at alpha so the pixel stays valid premultiplied.
                pixel(i) = qRgba(qMin(a, qRound(in[1])), qMin(a, qRound(in[2])), qMin(a, qRound(in[3])), a);
            }
        }
    };
    // Two one-dimensional passes give the full two-dimensional Gaussian.
    pass(true);
    pass(false);
}

} // namespace

void drawShadowOfPath(QPainter& painter, const QPainterPath& path, const QuilloShadow& shadow)
{
    if (path.isEmpty() || shadow.shadowColor.alpha() == 0)
        return;

    // Work in the painter's untransformed coordinates, so the offset and the blur keep their
    // size whatever the world transform does.
    const QTransform world = painter.worldTransform();
    const QPainterPath placed = world.map(path).translated(shadow.drawingOffset());
    const double sigma = shadow.shadowBlurRadius / 2;
    // The reach covers the kernel's radius plus a pixel for rounding. A blur radius of 4 gives
    // sigma 2 and reach 7.
    const double reach = sigma > 0 ? 3 * sigma + 1 : 0;

    QRectF area = placed.boundingRect().adjusted(-reach, -reach, reach, reach);
    if (painter.hasClipping()) {
        // The clip is widened too, because a shape just outside it still blurs into it.
        const QRectF clip = world.mapRect(painter.clipBoundingRect()).adjusted(-reach, -reach, reach, reach);
        area = area.intersected(clip);
    }
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty())
        return;

    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image(qCeil(pixels.width() * ratio), qCeil(pixels.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter shape(&image);
        shape.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::Antialiasing));
        shape.translate(-pixels.topLeft());
        shape.fillPath(placed, shadow.shadowColor);
    }
    if (sigma > 0)
        blur(image, sigma * ratio);

    painter.save();
    // The image is already in device coordinates, so the world transform must not move it again.
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPointF(pixels.topLeft()), image);
    painter.restore();
}

} // namespace ShadowPainter
