#pragma once
// Images of the application bundle, looked up by name in its "images" folder: a drawing
// (<name>.svg, rendered for the sharpest screen) or a picture (<name>.png).

#include <QImage>
#include <QSize>
#include <QString>

// The named image, or a null image when the bundle has none of that name or it cannot be read.
QImage bundleImageNamed(const QString& name);

// The named image drawn for a size in points: a drawing is rendered at that size for the
// sharpest screen, a picture is scaled. For a control that shows a picture larger than its
// natural size. A null image when the bundle has none of that name.
QImage bundleImageAtSize(const QString& name, QSize size);
