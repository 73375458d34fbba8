/*
 * A control of segmentCount segments drawn from themed images. The first, inner and last segments
 * each have a piece image, in a normal or highlighted form picked by the segment's selected flag;
 * the middle images also serve as stretch fill beside the end caps. Each segment holds a label or
 * image, selected and enabled flags and an optional fixed width. widthForSegment resolves the
 * widths, pieceRects lays the pieces side by side, and paintEvent draws pieces, then content.
 * Clicks find their segment from the same widths and change the selection by tracking mode before
 * segmentClicked is emitted.
 */
#include "app/controls/QuilloSegmentedControl.h"

#include "editor/additions/ShadowPainter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

QSizeF logicalSize(const QImage& image)
{
    // Device-independent sizes lay high-density images out at their logical size; a null image
    // gives an empty size.
    return image.isNull() ? QSizeF() : image.deviceIndependentSize();
}

QImage imageFrom(const QVariantMap& dictionary, const QString& key)
{
    // A missing key or a non-image value gives a null image; a null piece image gets zero width in
    // pieceRects and is not drawn.
    return dictionary.value(key).value<QImage>();
}

// Disabled segments show their image or label faded, so a click that does nothing is expected.
constexpr double disabledOpacity = 0.4;

} // namespace

QuilloSegmentedControl::QuilloSegmentedControl(QWidget* parent) : QWidget(parent)
{
    // The text font starts as the widget font; changeEvent keeps it in step.
    m_textAttributes.font = font();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuilloSegmentedControl::updateResourcesWithDictionary(const QVariantMap& dictionary)
{
    using namespace QuilloSegmentedControlKey;
    m_leftNormal = imageFrom(dictionary, LeftNormal);
    m_leftHighlighted = imageFrom(dictionary, LeftHighlighted);
    m_middleNormal = imageFrom(dictionary, MiddleNormal);
    m_middleHighlighted = imageFrom(dictionary, MiddleHighlighted);
    m_rightNormal = imageFrom(dictionary, RightNormal);
    m_rightHighlighted = imageFrom(dictionary, RightHighlighted);

    // The attributes are rebuilt from scratch, so a shadow or colour absent from the dictionary is
    // cleared, not kept.
    TextAttributes attributes;
    attributes.font = font();
    const QVariant shadow = dictionary.value(TextShadow);
    if (shadow.canConvert<QuilloShadow>())
        attributes.shadow = shadow.value<QuilloShadow>();
    const QVariant color = dictionary.value(TextColor);
    // An invalid colour counts as absent, so paintEvent falls back to black.
    if (color.canConvert<QColor>() && color.value<QColor>().isValid())
        attributes.color = color.value<QColor>();
    m_textAttributes = attributes;
    update();
}

void QuilloSegmentedControl::setTextAttributes(const TextAttributes& attributes)
{
    m_textAttributes = attributes;
    update();
}

QRectF QuilloSegmentedControl::frameForLabel(const QString& label, const QRectF& base) const
{
    const QFontMetricsF metrics(m_textAttributes.font);
    const QSizeF size(metrics.horizontalAdvance(label), metrics.height());
    // A font set in pixels has no point size, so its pixel size is used.
    const double pointSize = m_textAttributes.font.pointSizeF() > 0 ? m_textAttributes.font.pointSizeF()
                                                                    : m_textAttributes.font.pixelSize();
    const double x = base.x() + std::floor(static_cast<float>((base.width() - size.width()) * 0.5));
    // Half of the line height less the font size, from the piece's top: a 16-high line at 13
    // points gives floor(1.5) = 1.
    const double y = base.y() + std::floor(static_cast<float>((size.height() - pointSize) * 0.5));
    return QRectF(QPointF(x, y), size);
}

QString QuilloSegmentedControl::labelForSegment(int segment) const
{
    return segmentValue(segment, &Segment::label);
}

void QuilloSegmentedControl::setLabel(const QString& label, int segment)
{
    setSegmentValue(segment, &Segment::label, label);
}

QImage QuilloSegmentedControl::imageForSegment(int segment) const
{
    return segmentValue(segment, &Segment::image);
}

void QuilloSegmentedControl::setImage(const QImage& image, int segment)
{
    setSegmentValue(segment, &Segment::image, image);
}

bool QuilloSegmentedControl::isSelectedForSegment(int segment) const
{
    return segmentValue(segment, &Segment::selected);
}

void QuilloSegmentedControl::setSelected(bool selected, int segment)
{
    if (!validSegment(segment))
        return;
    // In SelectOne mode, selecting clears the others first; deselecting leaves them, so no segment
    // may end up selected.
    if (selected && m_trackingMode == TrackingMode::SelectOne) {
        for (Segment& s : m_segments)
            s.selected = false;
    }
    m_segments[segment].selected = selected;
    update();
}

int QuilloSegmentedControl::selectedSegment() const
{
    // Gives the lowest selected segment, or -1 when none is selected.
    for (int i = 0; i < segmentCount; ++i) {
        if (m_segments[i].selected)
            return i;
    }
    return -1;
}

void QuilloSegmentedControl::setSelectedSegment(int segment)
{
    // An index outside the segments, such as -1, clears every selection, whatever the tracking
    // mode.
    for (int i = 0; i < segmentCount; ++i)
        m_segments[i].selected = i == segment;
    update();
}

bool QuilloSegmentedControl::isEnabledForSegment(int segment) const
{
    return segmentValue(segment, &Segment::enabled);
}

void QuilloSegmentedControl::setEnabled(bool enabled, int segment)
{
    setSegmentValue(segment, &Segment::enabled, enabled);
}

double QuilloSegmentedControl::widthForSegment(int segment) const
{
    if (!validSegment(segment))
        return 0;
    // A positive fixed width wins. Otherwise the widget width is split evenly and floored, and the
    // last segment takes the rest: with segmentCount 3, a 100-wide control gives 33, 33 and 34.
    if (m_segments[segment].width > 0)
        return m_segments[segment].width;
    const double share = std::floor(width() / double(segmentCount));
    return segment < segmentCount - 1 ? share : width() - share * (segmentCount - 1);
}

void QuilloSegmentedControl::setWidth(double width, int segment)
{
    // Negative widths clamp to 0, which widthForSegment treats as automatic.
    setSegmentValue(segment, &Segment::width, qMax(0.0, width));
}

const QImage& QuilloSegmentedControl::pieceImage(int segment) const
{
    // Segment 0 uses the left images, segment 1 the middle ones, and any later segment the right
    // ones.
    const bool selected = m_segments[segment].selected;
    switch (segment) {
    case 0: return selected ? m_leftHighlighted : m_leftNormal;
    case 1: return selected ? m_middleHighlighted : m_middleNormal;
    default: return selected ? m_rightHighlighted : m_rightNormal;
    }
}

const QImage& QuilloSegmentedControl::fillImage(bool selected) const
{
    return selected ? m_middleHighlighted : m_middleNormal;
}

std::array<QRectF, QuilloSegmentedControl::segmentCount> QuilloSegmentedControl::pieceRects() const
{
    std::array<QRectF, segmentCount> rects;
    double x = 0;
    for (int i = 0; i < segmentCount; ++i) {
        const QSizeF natural = logicalSize(pieceImage(i));
        // A piece narrower than its segment is an end cap or a strip, stretched to the segment.
        const double pieceWidth = natural.isEmpty() ? 0 : qMax(natural.width(), widthForSegment(i));
        // Height comes from the image, not the widget. x adds up the piece widths, so an image
        // wider than its segment pushes later pieces right.
        rects[i] = QRectF(x, 0, pieceWidth, natural.height());
        x += pieceWidth;
    }
    return rects;
}

void QuilloSegmentedControl::drawPiece(QPainter& painter, int segment, const QRectF& rect) const
{
    const QImage& piece = pieceImage(segment);
    const QSizeF natural = logicalSize(piece);
    // An image at least as wide as its rect is drawn unscaled.
    if (natural.width() >= rect.width()) {
        painter.drawImage(rect.topLeft(), piece);
        return;
    }
    const QImage& fill = fillImage(m_segments[segment].selected);
    // A narrower image is a cap. The first segment puts it at the left with middle fill to its
    // right, and the last at the right with fill to its left; an inner segment stretches its image
    // across the rect. A 10-wide left cap in a 60-wide rect leaves 50 for fill.
    const double capWidth = natural.width();
    if (segment == 0) {
        painter.drawImage(QRectF(rect.x(), rect.y(), capWidth, rect.height()), piece);
        if (!fill.isNull())
            painter.drawImage(QRectF(rect.x() + capWidth, rect.y(), rect.width() - capWidth, rect.height()), fill);
    } else if (segment == segmentCount - 1) {
        if (!fill.isNull())
            painter.drawImage(QRectF(rect.x(), rect.y(), rect.width() - capWidth, rect.height()), fill);
        painter.drawImage(QRectF(rect.right() - capWidth, rect.y(), capWidth, rect.height()), piece);
    } else {
        painter.drawImage(rect, piece);
    }
}

void QuilloSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto rects = pieceRects();
    // Pieces are drawn in a first pass and content in a second, so no piece covers a neighbour's
    // label.
    for (int i = 0; i < segmentCount; ++i) {
        if (!rects[i].isEmpty())
            drawPiece(painter, i, rects[i]);
    }
    for (int i = 0; i < segmentCount; ++i) {
        const Segment& segment = m_segments[i];
        const QRectF& piece = rects[i];
        // The pieces were drawn before any opacity was set; only the content fades when the
        // segment or the whole widget is disabled.
        painter.setOpacity(segment.enabled && isEnabled() ? 1.0 : disabledOpacity);
        // An image takes precedence over a label and is centred in its piece on whole pixels.
        if (!segment.image.isNull()) {
            const QSizeF size = logicalSize(segment.image);
            const double x = piece.x() + std::floor(static_cast<float>((piece.width() - size.width()) * 0.5));
            const double y = std::floor(static_cast<float>((piece.height() - size.height()) * 0.5));
            painter.drawImage(QPointF(x, y), segment.image);
        } else if (!segment.label.isEmpty()) {
            const QRectF frame = frameForLabel(segment.label, piece);
            const QFontMetricsF metrics(m_textAttributes.font);
            // The shadow is cast from the label's outline, built at the same baseline the text is
            // drawn on.
            if (m_textAttributes.shadow) {
                QPainterPath text;
                text.addText(frame.x(), frame.y() + metrics.ascent(), m_textAttributes.font, segment.label);
                ShadowPainter::drawShadowOfPath(painter, text, *m_textAttributes.shadow);
            }
            painter.setFont(m_textAttributes.font);
            painter.setPen(m_textAttributes.color.value_or(QColor(Qt::black)));
            painter.drawText(QPointF(frame.x(), frame.y() + metrics.ascent()), segment.label);
        }
    }
}

// Hit areas follow widthForSegment alone; a point left of 0 or past the last segment gives -1.
int QuilloSegmentedControl::segmentAt(QPointF point) const
{
    double x = 0;
    for (int i = 0; i < segmentCount; ++i) {
        const double w = widthForSegment(i);
        if (point.x() >= x && point.x() < x + w)
            return i;
        x += w;
    }
    return -1;
}

void QuilloSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    const int segment = segmentAt(event->position());
    // Other buttons, and segments reported as disabled, go to QWidget unhandled.
    if (event->button() != Qt::LeftButton || !isEnabledForSegment(segment)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // SelectOne makes the clicked segment the only selection, SelectAny toggles it, and Momentary
    // changes nothing; segmentClicked follows in each mode.
    switch (m_trackingMode) {
    case TrackingMode::SelectOne:
        setSelectedSegment(segment);
        break;
    case TrackingMode::SelectAny:
        m_segments[segment].selected = !m_segments[segment].selected;
        update();
        break;
    case TrackingMode::Momentary:
        break;
    }
    emit segmentClicked(segment);
}

void QuilloSegmentedControl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_textAttributes.font = font();
    QWidget::changeEvent(event);
}

QSize QuilloSegmentedControl::sizeHint() const
{
    // A fixed preferred size to go with the fixed size policy; it does not follow the segment
    // widths or images.
    return QSize(100, 30);
}
