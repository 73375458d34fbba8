#include "app/controls/PopoverButtonCell.h"

#include "app/controls/PopoverBezel.h"

void PopoverButtonCell::drawBezelWithFrame(QPainter& painter, const QRectF& frame, bool highlighted) const
{
    // Highlighting turns on both the pressed gradient and the pressed overlay of the shared bezel.
    PopoverBezel::draw(painter, frame, highlighted, highlighted);
}
