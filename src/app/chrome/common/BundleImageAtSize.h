#pragma once
// A bundle image drawn for a given size: drawings (SVG) are rendered at that size for the
// sharpest screen, pictures are scaled. Used where a control shows a picture larger than its
// natural size.

#include <QImage>
#include <QSize>
#include <QString>

// The named image at the size in points; a null image when the bundle has none of that name.
QImage bundleImageAtSize(const QString& name, QSize size);
