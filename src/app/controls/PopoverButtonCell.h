#pragma once
// The drawing of a popover push button: the themed bezel, pressed while highlighted.

#include <QPainter>
#include <QRectF>

class PopoverButtonCell {
public:
    void drawBezelWithFrame(QPainter& painter, const QRectF& frame, bool highlighted) const;
};
