#pragma once
// One candidate place for the formatting popover: an anchor point, the side of it on which the
// popover would sit, and its distance from the mouse.

#include <QPointF>
#include <QtGlobal>

class PopoverLocation {
public:
    static double distanceFromPoint(QPointF a, QPointF b);

    PopoverLocation() = default;
    PopoverLocation(QPointF point, qint32 position) : m_point(point), m_position(position) {}

    QPointF point() const { return m_point; }
    void setPoint(QPointF point) { m_point = point; }
    qint32 position() const { return m_position; }
    void setPosition(qint32 position) { m_position = position; }
    double distance() const { return m_distance; }
    void setDistance(double distance) { m_distance = distance; }

    // Stores the distance from the anchor point to the given point.
    void calculateDistanceToPoint(QPointF point) { m_distance = distanceFromPoint(m_point, point); }

private:
    QPointF m_point;
    qint32 m_position = 0;
    double m_distance = 0;
};
