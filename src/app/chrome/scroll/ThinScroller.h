#pragma once
// The editor's vertical scroller: a slim knob drawn from the theme's three knob images, with no
// slot and no arrows. The whole height is the track; the knob can be dragged and the track
// clicked to page.

#include <QScrollBar>

class ThinScroller : public QScrollBar {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
public:
    // The width the knob is drawn at, centred in the scroller.
    static constexpr double knobWidth = 8;
    // The knob never gets shorter than this, so that it can still be caught.
    static constexpr double minimumKnobLength = 18;

    explicit ThinScroller(QWidget* parent = nullptr);

    // The visible share of the document; 0 when everything is visible (nothing to scroll).
    double knobProportion() const;
    // Where the knob lies along the whole height of the scroller.
    QRectF knobRect() const;
    // The part of the knob rectangle that is drawn.
    QRectF drawnKnobRect() const;

    // The opacity the window's control state gives the scroller.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int valueForKnobTop(double top) const;

    double m_alpha = 1;
    bool m_dragging = false;
    double m_dragOffset = 0;
};
