#pragma once
// A flat button of the preview's controls: a rounded rectangle in the theme's button colour (its
// highlighted colour while pressed) with the title centred on it.

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <optional>

class MarkdownControlButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
public:
    static constexpr double cornerRadius = 3.5;

    struct TextAttributes {
        QColor foregroundColor;
        QFont font;
    };

    explicit MarkdownControlButton(QWidget* parent = nullptr);
    explicit MarkdownControlButton(const QString& title, QWidget* parent = nullptr);

    const std::optional<QColor>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    const std::optional<QColor>& highlightedColor() const { return m_highlightedColor; }
    void setHighlightedColor(const QColor& color);
    const std::optional<QColor>& textColor() const { return m_textColor; }
    // Stores the colour and makes the title's attributes that colour in the button's font.
    void setTextColor(const QColor& color);
    const std::optional<TextAttributes>& textAttributes() const { return m_textAttributes; }

    // The button's own opacity, faded while the preview loads.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    // Where the title is drawn in a rectangle of the given size.
    QRectF titleRectInRect(const QRectF& rect) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_backgroundColor;
    std::optional<QColor> m_highlightedColor;
    std::optional<QColor> m_textColor;
    std::optional<TextAttributes> m_textAttributes;
    double m_alpha = 1;
};
