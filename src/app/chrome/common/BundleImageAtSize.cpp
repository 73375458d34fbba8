/*
 * Renders the named SVG drawing from the bundle's images folder at the requested size times the
 * screen's pixel ratio; without a drawing, or with an empty size, it returns the named picture,
 * scaled to the size when one is given.
 */
#include "app/chrome/common/BundleImageAtSize.h"

#include "editor/themes/BundleImage.h"
#include "platform/Bundle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

QImage bundleImageAtSize(const QString& name, QSize size)
{
    const QString drawing =
        platform::Bundle::main().pathForResource(name, QStringLiteral("svg"), QStringLiteral("images"));
    // An empty size also lands here and returns the picture at its natural size.
    if (drawing.isEmpty() || size.isEmpty()) {
        const QImage picture = bundleImageNamed(name);
        return picture.isNull() || size.isEmpty() ? picture
                                                  : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QSvgRenderer renderer(drawing);
    // An unreadable drawing gives a null image rather than the picture fallback.
    if (!renderer.isValid())
        return {};
    // Example: 20 × 20 points at a ratio of 2 gives a 40 × 40 image marked with ratio 2, so it
    // lays out as 20 × 20 points; ratios below 1 count as 1.
    const qreal scale = qGuiApp ? std::max<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    QImage image(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    image.setDevicePixelRatio(scale);
    return image;
}
