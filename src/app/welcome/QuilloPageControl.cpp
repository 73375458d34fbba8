/*
 * Draws a row of dots, one per page, along the bottom of the widget: the current page's dot in the
 * selected colour, the rest in the normal colour, each with an optional shadow beneath and stroke
 * around it. Every setter goes through redrawWith, which schedules a repaint, and paintEvent
 * places each dot with dotRect.
 */
#include "app/welcome/QuilloPageControl.h"

#include <QPainter>

QuilloPageControl::QuilloPageControl(QWidget* parent)
    : QWidget(parent), m_normalColor(Qt::lightGray), m_selectedColor(Qt::gray)
{
    // Clicks pass through the dots to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QuilloPageControl::setCurrentPage(qint64 page)
{
    redrawWith(m_currentPage, page);
}

void QuilloPageControl::setNumberOfPages(qint64 pages)
{
    redrawWith(m_numberOfPages, pages);
}

void QuilloPageControl::setIndicatorDiameter(double diameter)
{
    redrawWith(m_indicatorDiameter, diameter);
}

void QuilloPageControl::setIndicatorSpacing(double spacing)
{
    redrawWith(m_indicatorSpacing, spacing);
}

void QuilloPageControl::setNormalColor(const QColor& color)
{
    redrawWith(m_normalColor, color);
}

void QuilloPageControl::setSelectedColor(const QColor& color)
{
    redrawWith(m_selectedColor, color);
}

void QuilloPageControl::setShadowColor(std::optional<QColor> color)
{
    redrawWith(m_shadowColor, color);
}

void QuilloPageControl::setStrokeColor(std::optional<QColor> color)
{
    redrawWith(m_strokeColor, color);
}

QSizeF QuilloPageControl::controlSize() const
{
    const double n = static_cast<double>(m_numberOfPages);
    return QSizeF(m_indicatorSpacing * (n - 1) + m_indicatorDiameter * n, 2 * m_indicatorSpacing + m_indicatorDiameter);
}

QRectF QuilloPageControl::dotRect(qint64 page) const
{
    // One spacing up from the bottom edge.
    const double y = height() - m_indicatorSpacing - m_indicatorDiameter;
    // With diameter 6, spacing 10 and height 26 (the height controlSize gives), page 2's dot is at
    // (32, 10) and ends at x 38, the width controlSize gives for 3 pages; the row starts at x 0.
    return QRectF(page * (m_indicatorDiameter + m_indicatorSpacing), y, m_indicatorDiameter, m_indicatorDiameter);
}

void QuilloPageControl::paintEvent(QPaintEvent*)
{
    if (m_numberOfPages < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (qint64 i = 0; i < m_numberOfPages; ++i) {
        const QRectF dot = dotRect(i);
        if (m_shadowColor) {
            painter.setBrush(*m_shadowColor);
            // The shadow is a dot 2 smaller and 1 lower, drawn first so the dot covers all but its
            // lower rim.
            painter.drawEllipse(dot.adjusted(1, 1, -1, -1).translated(0, 1));
        }
        // A current page outside 0..n-1 leaves every dot in the normal colour.
        painter.setBrush(i == m_currentPage ? m_selectedColor : m_normalColor);
        painter.drawEllipse(dot);
        if (m_strokeColor) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(*m_strokeColor, 1));
            // Inset by half a pixel so the 1-wide pen lies inside the dot; the pen goes back to
            // none so the next dot's fill has no outline.
            painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setPen(Qt::NoPen);
        }
    }
}
