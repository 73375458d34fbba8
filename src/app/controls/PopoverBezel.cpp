/*
 * Builds the rounded bezel outline and paints it in layers from the current theme: drop shadow,
 * then fill gradient, then the pressed darkening with inner shadow if asked for, then the stroke.
 * Each layer the theme lacks is skipped.
 */
#include "app/controls/PopoverBezel.h"

#include "editor/additions/QMBezierPathAdditions.h"
#include "editor/additions/ShadowPainter.h"
#include "editor/themes/QuilloThemeController.h"

namespace PopoverBezel {

QPainterPath outlineInFrame(const QRectF& frame)
{
    // The last row is left to the shadow, and the half-pixel inset puts a 1-pixel stroke on whole
    // pixels: a 40x20 frame gives a rounded rect from (0.5, 0.5) to (39.5, 18.5).
    const QRectF rect = QRectF(frame.x(), frame.y(), frame.width(), frame.height() - 1).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(rect, 3.5, 3.5);
    return path;
}

void draw(QPainter& painter, const QRectF& frame, bool pressedGradient, bool pressedOverlay)
{
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    if (!theme)
        return;
    const QPainterPath path = outlineInFrame(frame);
    // Saving and restoring keeps the antialiasing and pen set here off the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    if (const QuilloShadowRef shadow = theme->themeCellDropShadow())
        ShadowPainter::drawShadowOfPath(painter, path, *shadow);

    // Laid bottom to top: the starting colour at the bottom edge, as cells are drawn on screen.
    if (const QuilloGradientRef gradient =
            pressedGradient ? theme->themeCellPressedGradient() : theme->themeCellNormalGradient()) {
        const QRectF bounds = path.boundingRect();
        painter.fillPath(path, gradient->linearGradient(bounds.bottomLeft(), bounds.topLeft()));
    }

    if (pressedOverlay) {
        painter.fillPath(path, QColor(0, 0, 0, qRound(0.05 * 255)));
        if (const QuilloShadowRef inner = theme->themeCellInnerShadow())
            QMBezierPathAdditions::fillWithInnerShadow(painter, path, *inner);
    }

    if (const QuilloColorRef stroke = theme->themeCellStrokeColor()) {
        painter.setPen(QPen(*stroke, 1));
        QMBezierPathAdditions::strokeInside(painter, path);
    }
    painter.restore();
}

} // namespace PopoverBezel
