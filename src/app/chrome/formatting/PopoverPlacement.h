#pragma once
// Where the formatting popover goes: of eight candidate points round the selection, the one
// nearest the mouse at which a popover fits on the screen and that lies on the visible
// selection; the nearest one when none qualifies.
//
// All points are in the window's coordinates with y growing downward: a popover on the "top"
// side sits above its point (the selection's upper edge), one on the "bottom" side below it.

#include "app/chrome/formatting/PopoverLocation.h"

#include <QList>
#include <QRectF>

#include <functional>

namespace PopoverPlacement {

// The candidates in their fixed order: the first character (top), the lower-left corner
// (bottom), the middle of the upper edge (top), the middle of the lower edge (bottom), the
// upper-right corner (top), the last character (bottom), the middle of the right edge (right),
// the middle of the left edge (left). An empty selection rectangle stands at the last character.
QList<PopoverLocation> candidates(QRectF selectionRect, QPointF firstCharacter, QPointF lastCharacter);

using PointTest = std::function<bool(const PopoverLocation&)>;

// The placement: candidates sorted by distance from the mouse; both tests are asked of every
// candidate visited.
PopoverLocation popoverLocation(QRectF selectionRect, QPointF mouse, QPointF firstCharacter, QPointF lastCharacter,
                                const PointTest& canPresent, const PointTest& onVisibleSelection);

} // namespace PopoverPlacement
