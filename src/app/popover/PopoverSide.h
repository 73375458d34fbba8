#pragma once
// The side of its anchor point on which a popover sits, and so the edge that carries its arrow.

#include <QtGlobal>

namespace QMPopoverSide {

enum : qint32 {
    Left = 0,         // left of the point, centred; arrow in the middle of the right edge
    Bottom = 1,       // below the point, centred; arrow in the middle of the top edge
    Right = 2,        // right of the point, centred; arrow in the middle of the left edge
    Top = 3,          // above the point, centred; arrow in the middle of the bottom edge
    LeftTop = 4,      // left of the point, extending upward; arrow near the bottom of the right edge
    LeftBottom = 5,   // left of the point, extending downward; arrow near the top of the right edge
    RightTop = 6,     // right of the point, extending upward; arrow near the bottom of the left edge
    RightBottom = 7,  // right of the point, extending downward; arrow near the top of the left edge
    TopLeft = 8,      // above the point, extending to the left; arrow near the right end of the bottom edge
    TopRight = 9,     // above the point, extending to the right; arrow near the left end of the bottom edge
    BottomLeft = 10,  // below the point, extending to the left; arrow near the right end of the top edge
    BottomRight = 11, // below the point, extending to the right; arrow near the left end of the top edge
    Automatic = 12,   // the best side, chosen once when the popover is made
};

} // namespace QMPopoverSide
