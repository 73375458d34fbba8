/*
 * Computes and paints a twelve-spoke spinner and drives its animation. spinnerGeometry turns a
 * frame and a step count into spoke lines. The indicator keeps a phase in [0, 1], and its timer
 * advances that phase by one twelfth per tick and then asks the parent control to repaint. The
 * paint path converts the phase back to whole steps for the geometry. When stopped, the wheel is
 * drawn at the rest angle unless displayedWhenStopped is off.
 */
#include "app/chrome/markdown/WhiteIntermProgIndicator.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QtMath>

#include <cmath>

SpinnerGeometry spinnerGeometry(const QRectF& frame, bool flipped, bool spinning, int k)
{
    SpinnerGeometry geometry;
    const double d = flipped ? 1 : -1;
    // s is the shorter side, so the wheel fits in either orientation.
    const float s = std::min(float(frame.width()), float(frame.height()));
    const QPointF centre(frame.x() + s * 0.5, frame.y() + frame.height() * 0.5);
    geometry.lineWidth = 0.08 * s;
    // Small frames get relatively longer spokes: at s = 24 they run from radius 6.48 to 11.52, and
    // at s = 40 from 9.2 to 15.2.
    const double inner = s < 32 ? 0.27 * s : 0.23 * s;
    const double outer = s < 32 ? 0.48 * s : 0.38 * s;
    // Example: flipped, spinning, k = 2 puts the lead spoke at 2*30+270 = 330 degrees, and each
    // later spoke is 30 degrees less. When not spinning, k is ignored and the lead spoke stays at
    // 270.
    double angle = d * (spinning ? k * 30.0 + 270.0 : 270.0);
    const double stepAngle = d * 30.0;
    // The angle runs in the view's own coordinates: with y downward 270 degrees points up.
    const double ySign = flipped ? 1 : -1;
    for (int i = 0; i < 12; ++i) {
        const double radians = qDegreesToRadians(angle);
        const QPointF unit(std::cos(radians), ySign * std::sin(radians));
        geometry.spokes << QLineF(centre + inner * unit, centre + outer * unit);
        angle -= stepAngle;
    }
    return geometry;
}

WhiteIntermProgIndicator::WhiteIntermProgIndicator(QObject* parent) : QObject(parent) {}

// Stopping here drops the timer through the same path as a normal stop.
WhiteIntermProgIndicator::~WhiteIntermProgIndicator() { setSpinning(false); }

void WhiteIntermProgIndicator::setDoubleValue(double value)
{
    // Out-of-range phases are clamped, not wrapped: 1.3 becomes 1.0 and -0.2 becomes 0.
    const double clamped = std::clamp(value, 0.0, 1.0);
    if (clamped != m_doubleValue)
        m_doubleValue = clamped;
}

void WhiteIntermProgIndicator::setAnimationDelay(double seconds)
{
    if (seconds != m_animationDelay)
        m_animationDelay = seconds;
}

void WhiteIntermProgIndicator::setDisplayedWhenStopped(bool displayed)
{
    if (displayed != m_displayedWhenStopped)
        m_displayedWhenStopped = displayed;
}

void WhiteIntermProgIndicator::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    if (spinning) {
        // A fresh timer is made on each start and deleted on stop, and the early return above
        // prevents a second timer, so hasTimer follows isSpinning.
        m_timer = new QTimer(this);
        // The delay is rounded to whole milliseconds: the default of one twelfth of a second gives
        // 83 ms.
        m_timer->setInterval(int(std::lround(m_animationDelay * 1000)));
        connect(m_timer, &QTimer::timeout, this, &WhiteIntermProgIndicator::animate);
        m_timer->start();
    } else {
        delete m_timer;
        m_timer = nullptr;
    }
}

void WhiteIntermProgIndicator::setObjectValue(const QVariant& value)
{
    // A null value, or one that cannot be read as a bool, stops the spinner.
    const bool answers = value.isValid() && value.canConvert<bool>();
    setSpinning(answers && value.toBool());
}

void WhiteIntermProgIndicator::animate()
{
    // fmod keeps the phase below 1 as it climbs. Near a full turn, phaseSteps may round the result
    // to 12 or 0, which give the same angle.
    setDoubleValue(std::fmod(m_doubleValue + step, 1.0));
    if (m_parentControl)
        m_parentControl->update();
}

// Rounding absorbs floating error: a phase of 0.2499 gives 2.9988, which rounds to 3 steps.
int WhiteIntermProgIndicator::phaseSteps() const { return int(std::lround(m_doubleValue / step)); }

QColor WhiteIntermProgIndicator::spokeColor(int index)
{
    // Spoke 0 is 1.0, the others follow 0.5*sqrt(i) capped at 0.8: spoke 1 is 0.5, spoke 2 about
    // 0.71, and spoke 3 onward 0.8.
    const double brightness = index == 0 ? 1.0 : std::min(0.5 * std::sqrt(double(index)), 0.8);
    return QColor::fromRgbF(float(brightness), float(brightness), float(brightness), 0.8f);
}

void WhiteIntermProgIndicator::drawWithFrame(QPainter& painter, const QRectF& frame, bool flipped) const
{
    drawInteriorWithFrame(painter, frame, flipped);
}

void WhiteIntermProgIndicator::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool flipped) const
{
    // Stopped and hidden draws nothing at all.
    if (!m_spinning && !m_displayedWhenStopped)
        return;
    const SpinnerGeometry geometry = spinnerGeometry(frame, flipped, m_spinning, phaseSteps());
    // Saving the painter keeps this pen and the antialiasing from leaking to the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < geometry.spokes.size(); ++i) {
        QPen pen(spokeColor(i), geometry.lineWidth, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(geometry.spokes.at(i));
    }
    painter.restore();
}
