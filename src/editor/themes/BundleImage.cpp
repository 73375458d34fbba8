#include "editor/themes/BundleImage.h"

#include "platform/Bundle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace {

const QString kImagesFolder = QStringLiteral("images");

QImage renderDrawing(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return {};
    // Render at the largest scale of the screens so the image stays crisp where it is drawn.
    const qreal scale = qGuiApp ? qMax<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    const QSize logical = renderer.defaultSize();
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

} // namespace

QImage bundleImageNamed(const QString& name)
{
    const platform::Bundle& bundle = platform::Bundle::main();
    const QString drawing = bundle.pathForResource(name, QStringLiteral("svg"), kImagesFolder);
    if (!drawing.isEmpty())
        return renderDrawing(drawing);
    const QString picture = bundle.pathForResource(name, QStringLiteral("png"), kImagesFolder);
    if (!picture.isEmpty())
        return QImage(picture);
    return {};
}
