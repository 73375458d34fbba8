/*
 * Paints the backdrop: a solid yellow fill, then a vertical gradient laid over it in Screen mode,
 * which can only lighten.
 */
#include "app/welcome/QuilloWelcomeBackgroundView.h"

#include <QLinearGradient>
#include <QPainter>

QuilloWelcomeBackgroundView::QuilloWelcomeBackgroundView(QWidget* parent) : QWidget(parent) {}

void QuilloWelcomeBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    painter.fillRect(bounds, QColor::fromRgbF(1.0f, 205.0f / 255.0f, 0.0f, 1.0f));
    painter.save();
    // Screen with the half-transparent black stops leaves the yellow as it is, so the light peaks
    // in a band about a quarter up from the bottom.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    // Upward: the first stop at the bottom edge.
    QLinearGradient sheen(bounds.bottomLeft(), bounds.topLeft());
    sheen.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0.5f));
    sheen.setColorAt(0.26, QColor::fromRgbF(1, 1, 1, 0.5f));
    sheen.setColorAt(0.48, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.5f));
    sheen.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.5f));
    painter.fillRect(bounds, sheen);
    painter.restore();
}
