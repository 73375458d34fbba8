/*
 * Draws an indeterminate spinner of twelve spokes. A timer advances the step every 80 ms and
 * repaints, and startAnimation and stopAnimation pair the timer with showing and hiding, so the
 * widget is hidden whenever it is not animating.
 */
#include "publishing-ui/common/ProgressSpinner.h"

#include <QPainter>

namespace {
constexpr int spokes = 12;
}

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    resize(sizeHint());
    hide();
}

void ProgressSpinner::startAnimation()
{
    m_timer.start();
    show();
}

void ProgressSpinner::stopAnimation()
{
    m_timer.stop();
    hide();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        QColor colour(0, 0, 0);
        // Each spoke's opacity is 0.15 + 0.85 × ((i − step) mod 12) / 12. At step 0, spoke 0 is
        // faintest at 0.15 and spoke 11 is about 0.93; each tick moves this pattern by one spoke.
        colour.setAlphaF(0.15 + 0.85 * double((i + spokes - m_step) % spokes) / spokes);
        painter.setPen(QPen(colour, side / 8.0, Qt::SolidLine, Qt::RoundCap));
        // Each spoke runs from 22% to 45% of the smaller side out from the centre, with a pen one
        // eighth of that side: 2 pixels at 16 pixels.
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        painter.rotate(360.0 / spokes);
    }
}
