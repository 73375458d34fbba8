/*
 * Fills each dirty area with one colour at an extra opacity that is clamped to 0..1. It lets mouse
 * events through, and paints nothing while its colour is invalid.
 */
#include "app/chrome/scroll/ColorFadeView.h"

#include <QPaintEvent>
#include <QPainter>

ColorFadeView::ColorFadeView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorFadeView::setAlphaValue(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

void ColorFadeView::paintEvent(QPaintEvent* event)
{
    if (!m_color.isValid())
        return;
    QPainter painter(this);
    painter.setOpacity(m_alpha);
    painter.fillRect(event->rect(), m_color);
}
