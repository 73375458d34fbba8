/*
 * Paints a flat push button itself. The cell draws the bezel, pressed while the button is down or
 * checked. The icon, or failing that the title, is then centred on it and faded when the button is
 * disabled.
 */
#include "app/controls/PopoverButton.h"

#include "editor/themes/QuilloThemeController.h"

#include <QPainter>

#include <cmath>

PopoverButton::PopoverButton(QWidget* parent) : PopoverButton(QString(), parent) {}

PopoverButton::PopoverButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFlat(true);
    setAttribute(Qt::WA_Hover);
}

void PopoverButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell.drawBezelWithFrame(painter, QRectF(rect()), isHighlighted());
    // Opacity is set after the bezel, so on a disabled button only the content fades.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    // The content sits in the bezel, which leaves the frame's last row to its shadow.
    const QRectF content(0, 0, width(), height() - 1);
    if (!icon().isNull()) {
        const QSize size = iconSize();
        // Whole-pixel centring: a 16x16 icon in a 40x23 content area lands at (12, 3).
        const QPointF origin(std::floor((content.width() - size.width()) * 0.5),
                             std::floor((content.height() - size.height()) * 0.5));
        icon().paint(&painter, QRect(origin.toPoint(), size));
    } else if (!text().isEmpty()) {
        const auto theme = QuilloThemeController::sharedThemeController().currentTheme();
        // The theme's text colour is used; without a theme or that colour, the palette's button
        // text colour is.
        const QuilloColorRef color = theme ? theme->themeTextColor() : nullptr;
        painter.setPen(color ? *color : palette().buttonText().color());
        painter.drawText(content, Qt::AlignCenter, text());
    }
}
