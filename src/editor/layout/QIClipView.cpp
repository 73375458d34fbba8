/*
 * Computes the text column's frame from a proposed frame: horizontally it is held to the maximum
 * width and centred, or inset by the horizontal margin, and vertically it takes a share of the
 * window's height between margins that scale with that height. setFrame keeps the result and how
 * far it falls short of the maximum width.
 */
#include "editor/layout/QIClipView.h"

#include <algorithm>
#include <cmath>

namespace {
// Layout geometry is rounded in single precision, halves away from zero.
double roundf32(double value) { return double(std::round(float(value))); }
} // namespace

double QIClipView::topMarginForFrame(const QRectF& frame)
{
    // 4% of the height, rounded, kept between 20 and 40: a view 700 high gets 28.
    return std::clamp(roundf32(frame.height() * 40.0 / 1000.0), 20.0, 40.0);
}

double QIClipView::bottomMarginForFrame(const QRectF& frame)
{
    // 8% of the height, kept between 60 and 80: a view 700 high gets 56, raised to 60.
    return std::clamp(roundf32(frame.height() * 80.0 / 1000.0), 60.0, 80.0);
}

QRectF QIClipView::setFrame(const QRectF& proposed, double contentViewHeight)
{
    m_frame = frameFor(proposed, contentViewHeight);
    if (m_maxWidth != 0)
        m_maxWidthDelta = m_maxWidth - m_frame.width();
    return m_frame;
}

QRectF QIClipView::frameFor(const QRectF& proposed, double contentViewHeight) const
{
    if (m_maxWidth == 0)
        return proposed;
    QRectF frame = proposed;
    const double w = proposed.width();
    const double twiceMargin = 2 * m_horizontalMargin;
    // Example with maxWidth 700 and margin 40: a proposal 1000 wide gives width 700 at left 150;
    // one 760 wide gives 680 at left 40.
    if (w - m_maxWidth > twiceMargin) {
        frame.setWidth(m_maxWidth);
        frame.moveLeft(roundf32((w - m_maxWidth) * 0.5));
    } else {
        frame.setWidth(w - twiceMargin);
        frame.moveLeft(roundf32(twiceMargin * 0.5));
    }

    const QRectF content(0, 0, 0, contentViewHeight);
    const double top = topMarginForFrame(content);
    const double bottom = bottomMarginForFrame(content);
    const double available = contentViewHeight - top - bottom;
    const double used = m_usedHeightPercent * available;
    const double rest = available - used;
    // Example: a content height of 1000 gives margins 40 and 80 and 880 available; using 0.8 of it
    // is 704, the 176 left puts the top at 128, and a bottom percent of 0.5 moves it 44 lower.
    double y = roundf32(rest * 0.5) + top;
    if (rest > 0)
        y += roundf32(rest * 0.5 * m_bottomHeightPercent);
    double height = roundf32(used);
    // A proposed top at or below the computed one pushes the frame down to 5 below the proposal,
    // and the height shrinks by as much, so the bottom stays where it was.
    if (proposed.y() > 0 && proposed.y() >= y) {
        const double newY = proposed.y() + 5;
        height -= newY - y;
        y = newY;
    }
    frame.moveTop(y);
    frame.setHeight(height);
    return frame;
}
