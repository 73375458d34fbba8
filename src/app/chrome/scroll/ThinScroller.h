#pragma once
// The editor's vertical scroller: a slim knob drawn from the theme's three knob images, with no
// slot and no arrows. The track is the height less the insets that bars laid over the scroller
// keep; the knob can be dragged, the track clicked to page, and a middle click jumps there. The
// window's control state sets its opacity; it shows in full while the view scrolls and while the
// pointer is over it.

#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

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
    // Where the knob lies along the track.
    QRectF knobRect() const;
    // The part of the height the knob travels in: all of it less the insets.
    QRectF trackRect() const;
    void setTrackInsets(double top, double bottom);
    // The part of the knob rectangle that is drawn.
    QRectF drawnKnobRect() const;

    // The opacity the window's control state gives the scroller.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    // Shows the scroller in full for a moment (the view scrolled), whatever the control state.
    void reveal();
    // The opacity it is drawn with: the control state's, or more while it is revealed.
    double drawnAlpha() const;
    static constexpr int revealMilliseconds = 1200;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int valueForKnobTop(double top) const;
    void setRevealAlpha(double alpha);
    void concealLater();

    double m_alpha = 1;
    double m_revealAlpha = 0;
    double m_topInset = 0;
    double m_bottomInset = 0;
    bool m_dragging = false;
    bool m_hovered = false;
    double m_dragOffset = 0;
    QTimer m_concealTimer;
    QVariantAnimation m_conceal;
};
