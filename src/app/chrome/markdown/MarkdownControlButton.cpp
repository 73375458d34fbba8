/*
 * Paints a flat rounded-rectangle button whose fill follows its pressed and enabled state, with
 * the title centred across it. Colours and title attributes stay unset until their setters run,
 * and nothing is drawn until the background, highlighted and text colours have all been given,
 * since setTextColor is what creates the title attributes. Each setter repaints.
 */
#include "app/chrome/markdown/MarkdownControlButton.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

MarkdownControlButton::MarkdownControlButton(QWidget* parent) : QAbstractButton(parent)
{
    // The button never takes keyboard focus, so clicking it leaves focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

MarkdownControlButton::MarkdownControlButton(const QString& title, QWidget* parent) : MarkdownControlButton(parent)
{
    setText(title);
}

void MarkdownControlButton::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void MarkdownControlButton::setHighlightedColor(const QColor& color)
{
    m_highlightedColor = color;
    update();
}

void MarkdownControlButton::setTextColor(const QColor& color)
{
    m_textColor = color;
    // The font is captured here, so a later setFont reaches the title only when setTextColor is
    // called again.
    m_textAttributes = TextAttributes{color, font()};
    update();
}

void MarkdownControlButton::setAlphaValue(double alpha)
{
    // Clamped so that the painter's opacity stays between 0 and 1.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

QRectF MarkdownControlButton::titleRectInRect(const QRectF& rect) const
{
    const QFont titleFont = m_textAttributes ? m_textAttributes->font : font();
    const QFontMetricsF metrics(titleFont);
    const QSizeF size(metrics.horizontalAdvance(text()), metrics.height());
    // Example: a 72-wide rectangle and a 50-wide title give an x offset of 11; a 51-wide title
    // gives 10.5, floored to 10.
    const double x = rect.x() + std::floor(float((rect.width() - size.width()) * 0.5));
    // The font's size in drawing units: Qt points are larger than the drawing's points.
    const double fontSize = QFontInfo(titleFont).pixelSize();
    // The vertical offset depends only on the font, not on the rectangle's height. Example: a line
    // height of 17 and a pixel size of 15 give (17 - 15 - 4) / 2 = -1.
    const double y = rect.y() + std::floor(float((size.height() - fontSize - 4) * 0.5));
    return QRectF(QPointF(x, y), size);
}

QSize MarkdownControlButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The hint measures the button's own font, not the title attributes' font, and adds 12 to the
    // width and 2 to the height.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 12, int(std::ceil(metrics.height())) + 2);
}

void MarkdownControlButton::paintEvent(QPaintEvent*)
{
    if (!m_highlightedColor || !m_backgroundColor || !m_textAttributes)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    const QRectF bounds(rect());
    QColor fill;
    // The pressed state takes precedence; a disabled button gets the background at half its alpha.
    if (isDown()) {
        fill = *m_highlightedColor;
    } else if (isEnabled()) {
        fill = *m_backgroundColor;
    } else {
        fill = *m_backgroundColor;
        fill.setAlphaF(fill.alphaF() * 0.5f);
    }
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    // The title keeps its full strength on a disabled button.
    painter.setFont(m_textAttributes->font);
    painter.setPen(m_textAttributes->foregroundColor);
    // Aligned top-left because titleRectInRect has already centred the rectangle.
    painter.drawText(titleRectInRect(bounds), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}
