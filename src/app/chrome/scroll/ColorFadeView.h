#pragma once
// A translucent band in the page colour that dims the text under it (focus mode's bands).

#include <QColor>
#include <QWidget>

class ColorFadeView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
public:
    explicit ColorFadeView(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    // The band's own opacity, faded in and out over the colour's alpha.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_alpha = 1;
};
