/*
 * Draws and drives the slim vertical scroller. The scroll bar's range and page step feed
 * knobProportion, trackRect and knobRect, which paintEvent, the mouse handlers and valueForKnobTop
 * all share, so the knob is hit-tested where it is drawn along the track. The drawn opacity is the
 * larger of the control-state alpha and a reveal alpha. Reveal, hover and drag push the reveal
 * alpha to 1; a single-shot timer and then a 300 ms animation bring it back to 0 once the pointer
 * has left and no drag is under way.
 */
#include "app/chrome/scroll/ThinScroller.h"

#include "editor/themes/QuilloThemeController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

// Draws a vertical three-part image: the caps at their own height, the fill stretched between.
// When the rectangle is shorter than the two caps, the caps share it.
void drawVerticalThreePartImage(QPainter& painter, const QRectF& rect, const QImage& top, const QImage& fill,
                                const QImage& bottom)
{
    // Heights are in logical pixels, so a 2x image 36 device pixels high counts as 18; a null
    // image takes no room.
    auto logicalHeight = [](const QImage& image) { return image.isNull() ? 0.0 : image.height() / image.devicePixelRatio(); };
    double topHeight = logicalHeight(top);
    double bottomHeight = logicalHeight(bottom);
    // Caps taller than the rectangle shrink in proportion: caps of 6 and 4 in a 5-high rectangle
    // scale by 0.5 to 3 and 2, leaving no middle. The second test keeps the division off a zero
    // sum.
    if (topHeight + bottomHeight > rect.height() && topHeight + bottomHeight > 0) {
        const double scale = rect.height() / (topHeight + bottomHeight);
        topHeight *= scale;
        bottomHeight *= scale;
    }
    if (!top.isNull())
        painter.drawImage(QRectF(rect.x(), rect.y(), rect.width(), topHeight), top);
    const QRectF middle(rect.x(), rect.y() + topHeight, rect.width(), rect.height() - topHeight - bottomHeight);
    if (!fill.isNull() && middle.height() > 0)
        painter.drawImage(middle, fill);
    if (!bottom.isNull())
        painter.drawImage(QRectF(rect.x(), rect.bottom() - bottomHeight, rect.width(), bottomHeight), bottom);
}

} // namespace

ThinScroller::ThinScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    // Not opaque: what lies behind shows around the knob.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    // After revealMilliseconds the timer starts the fade from the current reveal alpha down to 0,
    // unless hover or a drag holds the scroller shown.
    m_concealTimer.setSingleShot(true);
    m_concealTimer.setInterval(revealMilliseconds);
    connect(&m_concealTimer, &QTimer::timeout, this, [this] {
        if (m_hovered || m_dragging)
            return;
        m_conceal.stop();
        m_conceal.setStartValue(m_revealAlpha);
        m_conceal.setEndValue(0.0);
        m_conceal.start();
    });
    m_conceal.setDuration(300);
    // Each animation step goes through setRevealAlpha, which clamps and repaints.
    connect(&m_conceal, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setRevealAlpha(value.toDouble()); });
}

void ThinScroller::setAlphaValue(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

void ThinScroller::setRevealAlpha(double alpha)
{
    m_revealAlpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

// With a control-state alpha of 0.3 and a reveal at 1 the knob is drawn fully; once the fade
// lowers the reveal below 0.3, the control-state alpha takes over again.
double ThinScroller::drawnAlpha() const { return std::max(m_alpha, m_revealAlpha); }

void ThinScroller::reveal()
{
    // A running fade is stopped first, or its next step would overwrite the full alpha.
    m_conceal.stop();
    setRevealAlpha(1.0);
    concealLater();
}

void ThinScroller::concealLater()
{
    if (!m_hovered && !m_dragging)
        m_concealTimer.start();
}

void ThinScroller::enterEvent(QEnterEvent* event)
{
    // Hovering cancels both a pending countdown and a running fade, and keeps the scroller fully
    // shown until the pointer leaves.
    m_hovered = true;
    m_concealTimer.stop();
    m_conceal.stop();
    setRevealAlpha(1.0);
    QScrollBar::enterEvent(event);
}

void ThinScroller::leaveEvent(QEvent* event)
{
    m_hovered = false;
    concealLater();
    QScrollBar::leaveEvent(event);
}

QSize ThinScroller::sizeHint() const
{
    // The platform's scroller width is kept; only the knob is slim.
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(extent, QScrollBar::sizeHint().height());
}

// A range of 0..900 with a page step of 100 gives 100 / 1000 = 0.1 of the track; an empty range
// gives 0, which makes knobRect and paintEvent return early.
double ThinScroller::knobProportion() const
{
    const double range = double(maximum()) - double(minimum());
    if (range <= 0)
        return 0;
    return double(pageStep()) / (range + double(pageStep()));
}

void ThinScroller::setTrackInsets(double top, double bottom)
{
    m_topInset = std::max(0.0, top);
    m_bottomInset = std::max(0.0, bottom);
    update();
}

QRectF ThinScroller::trackRect() const
{
    // Insets larger than the widget give an empty track, never a negative height.
    const double top = std::min<double>(m_topInset, height());
    return QRectF(0, top, width(), std::max(0.0, height() - top - m_bottomInset));
}

QRectF ThinScroller::knobRect() const
{
    const double proportion = knobProportion();
    const QRectF track = trackRect();
    if (proportion <= 0 || track.height() <= 0)
        return QRectF();
    // The proportional length is raised to minimumKnobLength and capped at the track: a 400-high
    // track at 0.1 gives 40, and at 0.01 gives 4, which is raised to 18.
    const double length = std::min(track.height(), std::max(minimumKnobLength, std::round(track.height() * proportion)));
    const double range = double(maximum()) - double(minimum());
    // With value 450 of 0..900 and a 40-high knob in a 400-high track, the top lands at track.y +
    // round(360 * 0.5) = track.y + 180.
    const double position = range > 0 ? (double(sliderPosition()) - minimum()) / range : 0;
    return QRectF(0, track.y() + std::round((track.height() - length) * position), width(), length);
}

QRectF ThinScroller::drawnKnobRect() const
{
    const QRectF knob = knobRect();
    if (knob.isNull())
        return QRectF();
    // In a 15-wide scroller the 8-wide knob starts at x = floor(3.5) = 3.
    return QRectF(knob.x() + std::floor(float((knob.width() - knobWidth) * 0.5)), knob.y(), knobWidth, knob.height());
}

void ThinScroller::paintEvent(QPaintEvent*)
{
    // No slot, no arrows: the area around the knob stays clear.
    if (knobProportion() <= 0 || drawnAlpha() <= 0)
        return;
    // The theme is read at each paint, so a theme change shows on the next repaint.
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    if (!theme)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(drawnAlpha());
    const auto image = [](const QuilloImageRef& ref) { return ref ? *ref : QImage(); };
    drawVerticalThreePartImage(painter, drawnKnobRect(), image(theme->themeScrollerKnobTopImage()),
                               image(theme->themeScrollerKnobFillImage()),
                               image(theme->themeScrollerKnobBottomImage()));
}

// Inverts knobRect: the knob top's distance below the track top, over the travel left to the knob.
// With a 400-high track and a 40-high knob, a top 180 below the track gives 0.5, which is 450 in
// 0..900. Tops past either end clamp.
int ThinScroller::valueForKnobTop(double top) const
{
    const QRectF knob = knobRect();
    const QRectF track = trackRect();
    const double travel = track.height() - knob.height();
    if (travel <= 0)
        return minimum();
    const double fraction = std::clamp((top - track.y()) / travel, 0.0, 1.0);
    return minimum() + int(std::lround(fraction * (double(maximum()) - minimum())));
}

void ThinScroller::mousePressEvent(QMouseEvent* event)
{
    const QRectF knob = knobRect();
    const double y = event->position().y();
    const QRectF track = trackRect();
    const bool left = event->button() == Qt::LeftButton;
    const bool middle = event->button() == Qt::MiddleButton;
    // Other buttons, and clicks outside the track or with no knob, are ignored so they go on to
    // the parent.
    if ((!left && !middle) || knob.isNull() || y < track.top() || y > track.bottom()) {
        event->ignore();
        return;
    }
    if (middle) {
        // The X11 habit: the knob jumps to the pointer, centred on it, and follows it from there.
        setSliderPosition(valueForKnobTop(y - knob.height() / 2));
        m_dragging = true;
        // A half-knob offset keeps the pointer at the knob's centre while it moves.
        m_dragOffset = knob.height() / 2;
        setSliderDown(true);
    } else if (knob.contains(QPointF(knob.center().x(), y))) {
        m_dragging = true;
        // The grab offset keeps the grabbed point under the pointer instead of snapping the knob's
        // top to it.
        m_dragOffset = y - knob.y();
        setSliderDown(true);
    } else {
        // A click above or below the knob pages one step toward it, once per press.
        triggerAction(y < knob.y() ? SliderPageStepSub : SliderPageStepAdd);
    }
    // While dragging, concealLater does nothing, so the scroller stays shown until release.
    reveal();
    event->accept();
}

void ThinScroller::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    setSliderPosition(valueForKnobTop(event->position().y() - m_dragOffset));
    event->accept();
}

void ThinScroller::mouseReleaseEvent(QMouseEvent* event)
{
    // Release ends the drag and starts the countdown; a release with no drag is still accepted.
    if (m_dragging) {
        m_dragging = false;
        setSliderDown(false);
        concealLater();
    }
    event->accept();
}
