#pragma once
// Images of the application bundle, looked up by name in its "images" folder: a drawing
// (<name>.svg, rendered for the sharpest screen) or a picture (<name>.png).

#include <QImage>
#include <QString>

// The named image, or a null image when the bundle has none of that name or it cannot be read.
QImage bundleImageNamed(const QString& name);
