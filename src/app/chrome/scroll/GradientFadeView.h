#pragma once
// A strip that fades the text under it into the page colour at one edge of the visible area.
// While it slides in, the part of it outside the visible area (clipHeight points at its outer
// edge) stays undrawn.

#include "editor/themes/QuilloGradient.h"

#include <QWidget>

#include <optional>

class GradientFadeView : public QWidget {
    Q_OBJECT
public:
    static double fixedGradientHeight() { return 22; }

    explicit GradientFadeView(QWidget* parent = nullptr);

    // Degrees, counterclockwise from the rightward direction with y upward: 90 puts the
    // starting colour at the bottom edge, -90 at the top edge.
    double angle() const { return m_angle; }
    void setAngle(double angle) { m_angle = angle; }
    const std::optional<QuilloGradient>& gradient() const { return m_gradient; }
    void setGradient(const std::optional<QuilloGradient>& gradient) { m_gradient = gradient; }
    double clipHeight() const { return m_clipHeight; }
    void setClipHeight(double height) { m_clipHeight = height; }

    // The strip left undrawn: the top clipHeight points for a negative angle, else the bottom ones.
    QRectF clippedStrip() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_angle = 0;
    std::optional<QuilloGradient> m_gradient;
    double m_clipHeight = 0;
};
