/*
 * Computes, as pure functions in upward coordinates, what an attached popover window needs: its
 * size around a view, where that size sits beside an anchor, which side an automatic popover
 * takes, and the outline of its background. layoutForView and windowSizeWithViewSize add the
 * margin and a strip for the arrow. windowOrigin places that size so the arrow strip faces the
 * anchor. backgroundPath draws the margin-grown view frame and pushes the arrow out into that
 * strip. A side outside Left through BottomRight, such as Automatic, gets no arrow strip, an
 * origin at the bare anchor and no arrow in the outline.
 */
#include "app/popover/AttachedWindowGeometry.h"

#include "app/popover/PopoverSide.h"

#include <cmath>

namespace AttachedWindowGeometry {
namespace {

using namespace QMPopoverSide;

// Halves and sums the layout takes in single precision, as its numbers were first worked out.
double single(double value)
{
    // Rounds through float, so 0.1 comes back as 0.100000001490116, and the result is then used in
    // double arithmetic again.
    return static_cast<double>(static_cast<float>(value));
}

// These are the sides whose arrow stands on the left or right edge, so the arrow height widens the
// window; arrowAcrossHeight covers the top and bottom edges.
bool arrowAcrossWidth(qint32 side)
{
    return side == Left || side == Right || side == LeftTop || side == LeftBottom || side == RightTop
        || side == RightBottom;
}

bool arrowAcrossHeight(qint32 side)
{
    return side == Bottom || side == Top || side == TopLeft || side == TopRight || side == BottomLeft
        || side == BottomRight;
}

double minY(const QRectF& r) { return r.y(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }
double minX(const QRectF& r) { return r.x(); }
double maxX(const QRectF& r) { return r.x() + r.width(); }

// A quarter circle from the current point round the corner to the end point; both lie one radius
// from the corner.
void appendCornerArc(QPainterPath& path, QPointF corner, QPointF end)
{
    // This is the usual cubic approximation of a quarter circle: each control point lies kappa of
    // the way from an end toward the corner, about 0.55 of the radius.
    constexpr double kappa = 0.5522847498;
    const QPointF start = path.currentPosition();
    path.cubicTo(start + (corner - start) * kappa, end + (corner - end) * kappa, end);
}

// Starts at the current point on the edge being walked and goes out to the tip, h beyond the edge
// and half the base along it, then back onto the edge a full base further on. Example, Bottom (top
// edge, walked rightward) from (95,130) with base 30 and height 15: tip (110,145), end (125,130).
// Without an arrow nothing is added, and the caller's next lineTo carries the edge on straight.
void appendArrow(QPainterPath& path, const OutlineInput& in)
{
    if (!in.hasArrow)
        return;
    const QPointF p = path.currentPosition();
    const double b = in.arrowBaseWidth;
    const double half = single(b * 0.5);
    const double h = in.arrowHeight;
    QPointF tip = p;
    QPointF end = p;
    switch (in.side) {
    case Bottom:
    case BottomLeft:
    case BottomRight:
        tip = QPointF(p.x() + half, p.y() + h);
        end = QPointF(p.x() + b, p.y());
        break;
    case Right:
    case RightTop:
    case RightBottom:
        tip = QPointF(p.x() - h, p.y() + half);
        end = QPointF(p.x(), p.y() + b);
        break;
    case Top:
    case TopLeft:
    case TopRight:
        tip = QPointF(p.x() - half, p.y() - h);
        end = QPointF(p.x() - b, p.y());
        break;
    case Left:
    case LeftTop:
    case LeftBottom:
        tip = QPointF(p.x() + h, p.y() - half);
        end = QPointF(p.x(), p.y() - b);
        break;
    default:
        break;
    }
    path.lineTo(tip);
    path.lineTo(end);
}

} // namespace

// Example: a 200×100 view, margin 10, side Right, arrow 15 gives 235×120; Automatic gives 220×120,
// with no arrow strip.
QSizeF windowSizeWithViewSize(QSizeF viewSize, double margin, qint32 side, double arrowHeight)
{
    QSizeF size(viewSize.width() + 2 * margin, viewSize.height() + 2 * margin);
    const double h = single(arrowHeight);
    if (arrowAcrossWidth(side))
        size.rwidth() += h;
    else if (arrowAcrossHeight(side))
        size.rheight() += h;
    return size;
}

WindowLayout layoutForView(QSizeF viewSize, double m, qint32 side, double h)
{
    WindowLayout layout{QSizeF(viewSize.width() + 2 * m, viewSize.height() + 2 * m), QPointF(m, m)};
    // The arrow adds its height across the edge it stands on; on the left or the bottom edge, where
    // the layout is measured from, the view moves over by that height.
    if (arrowAcrossWidth(side)) {
        layout.windowSize.rwidth() += h;
        if (side == Right || side == RightTop || side == RightBottom)
            layout.viewOrigin.rx() += h;
    } else if (arrowAcrossHeight(side)) {
        layout.windowSize.rheight() += h;
        if (side == Top || side == TopLeft || side == TopRight)
            layout.viewOrigin.ry() += h;
    }
    return layout;
}

// Returns the bottom-left corner. Centred sides put the window's near edge d from the anchor and
// centre it across. Corner sides instead put the anchor E from one corner, so LeftTop's bottom
// edge lies E below the anchor and the window extends upward. Example: Right, anchor (500,300),
// size 235×120, d 5 gives (505,240).
QPointF windowOrigin(QPointF P, QSizeF size, qint32 side, double d, double E)
{
    const double W = size.width();
    const double H = size.height();
    const double halfW = single(W * 0.5);
    const double halfH = single(H * 0.5);
    switch (side) {
    case Left: return {P.x() - W - d, P.y() - halfH};
    case Bottom: return {P.x() - halfW, P.y() - H - d};
    case Right: return {P.x() + d, P.y() - halfH};
    case Top: return {P.x() - halfW, P.y() + d};
    case LeftTop: return {P.x() - W - d, P.y() - E};
    case LeftBottom: return {P.x() - W - d, P.y() - H + E};
    case RightTop: return {P.x() + d, P.y() - E};
    case RightBottom: return {P.x() + d, P.y() - H + E};
    case TopLeft: return {P.x() - W + E, P.y() + d};
    case TopRight: return {P.x() - E, P.y() + d};
    case BottomLeft: return {P.x() - W + E, P.y() - H - d};
    case BottomRight: return {P.x() - E, P.y() - H - d};
    default: return P;
    }
}

// Tries Bottom, Right, Left and Top in that order. It takes the first with room inside the visible
// frame for the view and margins plus arrow height and distance, and falls back to Bottom when
// none has room. Example: visible frame 0..1000 × 0..800, anchor (500,100), view 200×100, margin
// 10, arrow 10, distance 5. Below needs 0 ≤ 100−120−15 = −35, which fails; right needs 500+220+15
// = 735 < 1000, so Right.
qint32 bestSideForAutomaticPosition(const BestSideInput& in)
{
    const QRectF& VF = in.visibleFrame;
    const QPointF P = in.anchor;
    const double Wv = in.viewSize.width() + 2 * in.margin;
    const double Hv = in.viewSize.height() + 2 * in.margin;
    const double a = single(in.arrowHeight + in.distance);

    qint32 side = Bottom;
    if (minY(VF) <= P.y() - Hv - a)
        side = Bottom;
    else if (P.x() + Wv + a < maxX(VF))
        side = Right;
    else if (minX(VF) <= P.x() - Wv - a)
        side = Left;
    else if (maxY(VF) > P.y() + Hv + a)
        side = Top;
    else
        side = Bottom;

    // A centred side then turns into a corner side when the centred window would overhang the
    // parent frame. Past its bottom or left edge the window extends up or right instead; past its
    // top or right edge it extends down or left. Each turn happens only if the visible frame has
    // room that way. In the example, 0 > 40 and 160 ≥ 800 both fail, so Right stays.
    const QRectF PF = in.parentFrame.value_or(VF);
    const double E = in.arrowInset;
    const double halfHv = single(Hv * 0.5);
    const double halfWv = single(Wv * 0.5);
    if (side == Left || side == Right) {
        if (minY(PF) > P.y() - halfHv) {
            if (maxY(VF) > P.y() + Hv - E)
                side = side == Right ? RightTop : LeftTop;
        } else if (P.y() + halfHv >= maxY(PF) && P.y() - Hv + E >= minY(VF)) {
            side = side == Right ? RightBottom : LeftBottom;
        }
    } else {
        if (minX(PF) > P.x() - halfWv) {
            if (maxX(VF) > P.x() + Wv - E)
                side = side == Bottom ? BottomRight : TopRight;
        } else if (P.x() + halfWv >= maxX(PF) && P.x() - Wv + E >= minX(VF)) {
            side = side == Bottom ? BottomLeft : TopLeft;
        }
    }
    return side;
}

// Starts with the anchor centred on the rectangle's bottom edge and the rectangle spanning upward.
// Left moves it one width further left, Right puts its left edge half a width right of the anchor,
// and the Bottom sides drop it below the anchor. Example: 220×120 at (500,100) with Right covers x
// 610 to 830 and y 100 to 220.
QRectF fitTestRect(QPointF P, QSizeF size, qint32 side)
{
    const double W = size.width();
    const double H = size.height();
    QRectF rect(P.x() - W * 0.5, P.y(), W, H);
    if (side == Left)
        rect.moveLeft(rect.x() - W);
    else if (side == Bottom || side == BottomLeft || side == BottomRight)
        rect.moveTop(rect.y() - H);
    else if (side == Right)
        rect.moveLeft(P.x() + W * 0.5);
    return rect;
}

QPainterPath backgroundPath(const OutlineInput& in)
{
    // The edges are pulled in half a pixel and snapped to whole pixels inside A: A from x 10 to
    // 230 gives x0 11 and x1 229.
    const QRectF A = in.viewFrame.adjusted(-in.margin, -in.margin, in.margin, in.margin);
    const double x0 = std::ceil(single(minX(A) + 0.5));
    const double x1 = std::floor(single(maxX(A) - 0.5));
    const double y0 = std::ceil(single(minY(A) + 0.5));
    const double y1 = std::floor(single(maxY(A) - 0.5));
    const double midX = minX(A) + A.width() * 0.5;
    const double midY = minY(A) + A.height() * 0.5;
    const double r = in.cornerRadius;
    const double b = in.arrowBaseWidth;
    const double halfB = single(b * 0.5);
    const qint32 s = in.side;
    const bool keepBeside = in.drawsRoundCornerBesideArrow;
    // A corner is drawn sharp only when the arrow sits right beside it and
    // drawsRoundCornerBesideArrow is off. For example, RightBottom and BottomRight both put the
    // arrow next to the top-left corner. A zero radius leaves every corner sharp.
    const bool roundTopLeft = r > 0 && (keepBeside || (s != RightBottom && s != BottomRight));
    const bool roundTopRight = r > 0 && (keepBeside || (s != LeftBottom && s != BottomLeft));
    const bool roundBottomRight = r > 0 && (keepBeside || (s != LeftTop && s != TopLeft));
    const bool roundBottomLeft = r > 0 && (keepBeside || (s != RightTop && s != TopRight));

    QPainterPath path;
    // y1 is the top, since y grows upward. The walk starts just after the top-left arc and ends by
    // drawing that arc back to this point.
    path.moveTo(roundTopLeft ? x0 + r : x0, y1);

    // Top edge, left to right.
    const double topEnd = roundTopRight ? x1 - r : x1;
    // Bottom centres the arrow on midX. BottomLeft ends it exactly at topEnd, which leaves the
    // following lineTo with zero length. BottomRight starts it at once, just past the top-left
    // corner. The other three edges repeat this pattern.
    if (s == Bottom) {
        path.lineTo(midX - halfB, y1);
        appendArrow(path, in);
    } else if (s == BottomLeft) {
        path.lineTo(topEnd - b, y1);
        appendArrow(path, in);
    } else if (s == BottomRight) {
        appendArrow(path, in);
    }
    path.lineTo(topEnd, y1);
    if (roundTopRight)
        appendCornerArc(path, QPointF(x1, y1), QPointF(x1, y1 - r));

    // Right edge, downward.
    const double rightEnd = roundBottomRight ? y0 + r : y0;
    if (s == Left) {
        path.lineTo(x1, midY + halfB);
        appendArrow(path, in);
    } else if (s == LeftTop) {
        path.lineTo(x1, rightEnd + b);
        appendArrow(path, in);
    } else if (s == LeftBottom) {
        appendArrow(path, in);
    }
    path.lineTo(x1, rightEnd);
    if (roundBottomRight)
        appendCornerArc(path, QPointF(x1, y0), QPointF(x1 - r, y0));

    // Bottom edge, leftward.
    const double bottomEnd = roundBottomLeft ? x0 + r : x0;
    if (s == Top) {
        path.lineTo(midX + halfB, y0);
        appendArrow(path, in);
    } else if (s == TopRight) {
        path.lineTo(bottomEnd + b, y0);
        appendArrow(path, in);
    } else if (s == TopLeft) {
        appendArrow(path, in);
    }
    path.lineTo(bottomEnd, y0);
    if (roundBottomLeft)
        appendCornerArc(path, QPointF(x0, y0), QPointF(x0, y0 + r));

    // Left edge, upward.
    const double leftEnd = roundTopLeft ? y1 - r : y1;
    if (s == Right) {
        path.lineTo(x0, midY - halfB);
        appendArrow(path, in);
    } else if (s == RightBottom) {
        path.lineTo(x0, leftEnd - b);
        appendArrow(path, in);
    } else if (s == RightTop) {
        appendArrow(path, in);
    }
    path.lineTo(x0, leftEnd);
    if (roundTopLeft)
        appendCornerArc(path, QPointF(x0, y1), QPointF(x0 + r, y1));
    path.closeSubpath();
    return path;
}

} // namespace AttachedWindowGeometry
