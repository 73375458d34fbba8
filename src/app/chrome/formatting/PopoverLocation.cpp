/*
 * Euclidean distance between two points, by which the popover candidates are ranked.
 */
#include "app/chrome/formatting/PopoverLocation.h"

#include <cmath>

double PopoverLocation::distanceFromPoint(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}
