/*
 * Builds eight anchor candidates round a selection rectangle, measures each one's distance from
 * the mouse, and returns the nearest one that passes both caller-supplied tests. The stable sort
 * keeps the fixed candidate order among equal distances, so a tie goes to the earlier candidate.
 */
#include "app/chrome/formatting/PopoverPlacement.h"

#include "app/popover/PopoverSide.h"

#include <algorithm>

namespace PopoverPlacement {

QList<PopoverLocation> candidates(QRectF r, QPointF first, QPointF last)
{
    // A zero-size rectangle puts every candidate except the first at the last character, so they
    // differ only in side.
    if (r.isEmpty())
        r = QRectF(last, QSizeF(0, 0));
    const double midX = r.x() + r.width() * 0.5;
    const double midY = r.y() + r.height() * 0.5;
    using namespace QMPopoverSide;
    return {
        PopoverLocation(first, Top),
        PopoverLocation(QPointF(r.left(), r.bottom()), Bottom),
        PopoverLocation(QPointF(midX, r.top()), Top),
        PopoverLocation(QPointF(midX, r.bottom()), Bottom),
        PopoverLocation(QPointF(r.right(), r.top()), Top),
        PopoverLocation(last, Bottom),
        PopoverLocation(QPointF(r.right(), midY), Right),
        PopoverLocation(QPointF(r.left(), midY), Left),
    };
}

PopoverLocation popoverLocation(QRectF selectionRect, QPointF mouse, QPointF first, QPointF last,
                                const PointTest& canPresent, const PointTest& onVisibleSelection)
{
    QList<PopoverLocation> list = candidates(selectionRect, first, last);
    for (PopoverLocation& location : list)
        location.calculateDistanceToPoint(mouse);
    // Example: with an empty rectangle and the mouse on the last character, seven candidates sit
    // at distance 0, and the bottom one at the lower-left corner comes first.
    std::stable_sort(list.begin(), list.end(), [](const PopoverLocation& a, const PopoverLocation& b) {
        return a.distance() < b.distance();
    });
    for (const PopoverLocation& location : std::as_const(list)) {
        // A missing test counts as failing, so without both tests the loop never returns early.
        const bool fits = canPresent ? canPresent(location) : false;
        const bool visible = onVisibleSelection ? onVisibleSelection(location) : false;
        if (fits && visible)
            return location;
    }
    // The list always holds eight entries, so first() is the candidate nearest the mouse.
    return list.first();
}

} // namespace PopoverPlacement
