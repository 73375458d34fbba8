/*
 * Paints its picture stretched over the whole button at an adjustable opacity, and sizes itself in
 * points from the picture's pixel ratio.
 */
#include "app/chrome/common/ImageButton.h"

#include <QPainter>

#include <cmath>

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageButton::setImage(const QImage& image)
{
    m_image = image;
    updateGeometry();
    update();
}

QSize ImageButton::imageSize() const
{
    if (m_image.isNull())
        return QSize();
    // A 48 × 48-pixel picture at ratio 2 measures 24 × 24; a ratio of 0 or less counts as 1.
    const double ratio = m_image.devicePixelRatio() > 0 ? m_image.devicePixelRatio() : 1.0;
    return QSize(int(std::lround(m_image.width() / ratio)), int(std::lround(m_image.height() / ratio)));
}

void ImageButton::sizeToFit() { resize(imageSize()); }

void ImageButton::setAlphaValue(double alpha)
{
    // Opacity is kept within 0 to 1 whatever the theme gives.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

void ImageButton::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_alpha);
    painter.drawImage(QRectF(rect()), m_image);
}
