/*
 * Draws a twelve-step spinner in dark grey, advancing one step per timer tick and painting nothing
 * while the timer is stopped. The timer both drives the phase and serves as the animating flag, so
 * the start and stop calls and paintEvent agree through it alone.
 */
#include "app/chrome/markdown/DarkProgressIndicator.h"

#include "app/chrome/markdown/WhiteIntermProgIndicator.h"

#include <QPainter>
#include <QTimer>

DarkProgressIndicator::DarkProgressIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    // Clicks pass through to the widgets beneath the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The shared step length is in seconds, while QTimer takes milliseconds.
    m_timer->setInterval(int(1000 * WhiteIntermProgIndicator::step));
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Wraps after 11, so the phase stays within one twelve-step turn.
        m_steps = (m_steps + 1) % 12;
        update();
    });
}

void DarkProgressIndicator::startAnimation()
{
    if (!m_timer->isActive())
        m_timer->start();
    update();
}

void DarkProgressIndicator::stopAnimation()
{
    m_timer->stop();
    // This repaint clears the spinner, because paintEvent draws nothing once the timer is idle.
    update();
}

bool DarkProgressIndicator::isAnimating() const { return m_timer->isActive(); }

void DarkProgressIndicator::paintEvent(QPaintEvent*)
{
    if (!isAnimating())
        return;
    const SpinnerGeometry geometry = spinnerGeometry(QRectF(rect()), true, true, m_steps);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < geometry.spokes.size(); ++i) {
        // Dark grey spokes that fade behind the lead one.
        QColor color(60, 60, 60);
        // Example: spoke 0 gets alpha 0.9, spoke 5 gets 0.55, and spoke 11 would get 0.13 but is
        // held at 0.15.
        color.setAlphaF(float(std::max(0.15, 0.9 - i * 0.07)));
        painter.setPen(QPen(color, geometry.lineWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(geometry.spokes.at(i));
    }
}
