#pragma once
// The drawing of a popover pop-up button: the themed bezel (never pressed) and a pair of small
// up and down arrows at its right end.

#include <QColor>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>

class PopoverPopUpButtonCell {
public:
    PopoverPopUpButtonCell();

    QColor arrowColor() const { return m_arrowColor; }
    void setArrowColor(const QColor& color) { m_arrowColor = color; }

    void drawBezelWithFrame(QPainter& painter, const QRectF& frame) const;
    void drawArrowsWithFrame(QPainter& painter, const QRectF& frame) const;

    // The two arrows in a frame (y downward): the upper one pointing up, the lower one down.
    static QPolygonF upperArrowInFrame(const QRectF& frame);
    static QPolygonF lowerArrowInFrame(const QRectF& frame);

private:
    QColor m_arrowColor;
};
