#pragma once
// A two-colour gradient as the themes hand it out; the direction is the drawer's choice.

#include <QColor>
#include <QLinearGradient>
#include <QPointF>

struct QuilloGradient {
    QColor startingColor;
    QColor endingColor;

    // The gradient laid from one point (starting colour) to another (ending colour).
    QLinearGradient linearGradient(const QPointF& from, const QPointF& to) const
    {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, startingColor);
        gradient.setColorAt(1, endingColor);
        return gradient;
    }

    friend bool operator==(const QuilloGradient& a, const QuilloGradient& b)
    {
        return a.startingColor == b.startingColor && a.endingColor == b.endingColor;
    }
};
