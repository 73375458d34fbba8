/*
 * Loads named images from the main bundle's "images" folder, taking an SVG drawing before a PNG
 * picture. Drawings go through renderDrawing, which rasterises them at the application's device
 * pixel ratio and tags the image with that ratio so it keeps its logical size. Pictures are loaded
 * as they are and, for a requested size, scaled.
 */
#include "editor/themes/BundleImage.h"

#include "platform/Bundle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace {

const QString kImagesFolder = QStringLiteral("images");

// The drawing rendered at the logical size, or at its own size when none is given.
QImage renderDrawing(const QString& path, QSize logical = {})
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    if (logical.isEmpty())
        logical = renderer.defaultSize();
    if (logical.isEmpty())
        return {};
    // Render at the largest scale of the screens so the image stays crisp where it is drawn.
    const qreal scale = qGuiApp ? qMax<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    // Example: a 15×15 drawing at scale 1.5 gives a 23×23 image, since qCeil rounds 22.5 up.
    QImage image(qCeil(logical.width() * scale), qCeil(logical.height() * scale),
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

QString drawingPath(const QString& name)
{
    // An empty path means the bundle holds no such drawing.
    return platform::Bundle::main().pathForResource(name, QStringLiteral("svg"), kImagesFolder);
}

} // namespace

QImage bundleImageNamed(const QString& name)
{
    const platform::Bundle& bundle = platform::Bundle::main();
    const QString drawing = drawingPath(name);
    if (!drawing.isEmpty())
        return renderDrawing(drawing);
    const QString picture = bundle.pathForResource(name, QStringLiteral("png"), kImagesFolder);
    if (!picture.isEmpty())
        return QImage(picture);
    return {};
}

QImage bundleImageAtSize(const QString& name, QSize size)
{
    const QString drawing = drawingPath(name);
    // An empty size yields the named image at its natural size, a drawing rendered at its default
    // size included; a picture is stretched to a given size without keeping its aspect ratio.
    if (drawing.isEmpty() || size.isEmpty()) {
        const QImage picture = bundleImageNamed(name);
        return picture.isNull() || size.isEmpty() ? picture
                                                  : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return renderDrawing(drawing, size);
}
