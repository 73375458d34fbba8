#pragma once
// A borderless button that is only its picture: the picture fills the button, it does not change
// while pressed, and the button has an opacity of its own (the control state fades it).

#include <QAbstractButton>
#include <QImage>

class ImageButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
public:
    explicit ImageButton(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    // The picture's size in points (its pixels over its device pixel ratio).
    QSize imageSize() const;
    // Sizes the button to its picture, keeping its position.
    void sizeToFit();

    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    QSize sizeHint() const override { return imageSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    double m_alpha = 1;
};
