#pragma once
// A spinning-wheel progress indicator drawn in white for dark backgrounds: twelve spokes around a
// centre, the lead spoke brightest, turned one spoke further on every timer tick. It is the
// drawing and timing part (a "cell"); the control that shows it is its parent control, redrawn
// on every tick.

#include <QColor>
#include <QLineF>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QWidget>

class QPainter;
class QTimer;


// The spokes of a spinner in a frame: twelve lines from the inner to the outer radius, the lead
// spoke first, each next one a step (30 degrees) behind it. k counts the steps turned so far; in
// a flipped view (y downward) the lead spoke points up at k = 0 and the wheel turns clockwise as
// k grows, and so it does in an unflipped one.
struct SpinnerGeometry {
    QList<QLineF> spokes;
    double lineWidth = 0;
};
SpinnerGeometry spinnerGeometry(const QRectF& frame, bool flipped, bool spinning, int k);

class WhiteIntermProgIndicator : public QObject {
    Q_OBJECT
public:
    // One spoke of the twelve: a full turn in twelve steps.
    static constexpr double step = 1.0 / 12.0;

    explicit WhiteIntermProgIndicator(QObject* parent = nullptr);
    ~WhiteIntermProgIndicator() override;

    // The phase of the turn in [0, 1].
    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double value);
    // Seconds between steps.
    double animationDelay() const { return m_animationDelay; }
    void setAnimationDelay(double seconds);
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool displayed);
    bool isSpinning() const { return m_spinning; }
    // Starts a repeating timer of animationDelay seconds, or stops and drops it.
    void setSpinning(bool spinning);
    // Spinning follows the value's truth; a value with no truth stops it.
    void setObjectValue(const QVariant& value);
    bool hasTimer() const { return m_timer != nullptr; }

    QWidget* parentControl() const { return m_parentControl; }
    void setParentControl(QWidget* control) { m_parentControl = control; }

    // One step of the turn; the parent control is redrawn.
    void animate();

    // The steps turned so far, as drawn: the phase in whole spokes (12 is the same as 0).
    int phaseSteps() const;
    // A spoke's colour: white at 0.8 alpha, the lead spoke brightest.
    static QColor spokeColor(int index);

    void drawWithFrame(QPainter& painter, const QRectF& frame, bool flipped) const;
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool flipped) const;

private:
    double m_doubleValue = 0;
    double m_animationDelay = step;
    bool m_displayedWhenStopped = true;
    bool m_spinning = false;
    QTimer* m_timer = nullptr;
    QPointer<QWidget> m_parentControl;
};
