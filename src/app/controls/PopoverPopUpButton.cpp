/*
 * Paints a combo box in the popover style: the bezel, then the current text elided to fit, then
 * the arrows.
 */
#include "app/controls/PopoverPopUpButton.h"

#include "editor/themes/QuilloThemeController.h"

#include <QPainter>

PopoverPopUpButton::PopoverPopUpButton(QWidget* parent) : QComboBox(parent) {}

void PopoverPopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame(rect());
    m_cell.drawBezelWithFrame(painter, frame);
    const auto theme = QuilloThemeController::sharedThemeController().currentTheme();
    const QuilloColorRef textColor = theme ? theme->themeTextColor() : nullptr;
    painter.setPen(textColor ? *textColor : palette().buttonText().color());
    // Only the title fades when disabled; opacity goes back to 1 before the arrows are drawn.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    // The title runs from the left padding up to the arrows.
    const QRectF title(8, 0, qMax(0.0, frame.width() - 8 - 8 - 7 - 4), frame.height() - 1);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, int(title.width())));
    painter.setOpacity(1.0);
    m_cell.drawArrowsWithFrame(painter, frame);
}
