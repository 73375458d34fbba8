#pragma once
// A three-segment control drawn from six piece images (each segment's normal and selected piece)
// that its owner hands over, with an image or a label on each segment. The formatting popover
// and the preferences window use it in place of the desktop's own segmented control.

#include "editor/themes/QuilloShadow.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>

// Keys of the resource dictionary; every entry is optional. Images are QImage values, the shadow
// a QuilloShadow, the colour a QColor.
namespace QuilloSegmentedControlKey {
inline const QString LeftNormal = QStringLiteral("SegmentedControlLeftNormal");
inline const QString LeftHighlighted = QStringLiteral("SegmentedControlLeftHighlighted");
inline const QString MiddleNormal = QStringLiteral("SegmentedControlMiddleNormal");
inline const QString MiddleHighlighted = QStringLiteral("SegmentedControlMiddleHighlighted");
inline const QString RightNormal = QStringLiteral("SegmentedControlRightNormal");
inline const QString RightHighlighted = QStringLiteral("SegmentedControlRightHighlighted");
inline const QString TextShadow = QStringLiteral("SegmentedControlTextShadow");
inline const QString TextColor = QStringLiteral("SegmentedControlTextColor");
} // namespace QuilloSegmentedControlKey

class QuilloSegmentedControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int segmentCount = 3;

    enum class TrackingMode {
        SelectOne,  // choosing a segment selects it alone
        SelectAny,  // each segment toggles on its own
        Momentary,  // nothing stays selected
    };

    // What labels are drawn with: the control's font, and a shadow and a colour when given
    // (without a colour they are black).
    struct TextAttributes {
        QFont font;
        std::optional<QuilloShadow> shadow;
        std::optional<QColor> color;
    };

    explicit QuilloSegmentedControl(QWidget* parent = nullptr);

    // Takes the six piece images and the label look from the dictionary.
    void updateResourcesWithDictionary(const QVariantMap& dictionary);

    const TextAttributes& textAttributes() const { return m_textAttributes; }
    void setTextAttributes(const TextAttributes& attributes);

    // The rectangle for a label, centred across the base and placed from its top by the label's
    // height less the font's point size.
    QRectF frameForLabel(const QString& label, const QRectF& baseFrame) const;

    TrackingMode trackingMode() const { return m_trackingMode; }
    void setTrackingMode(TrackingMode mode) { m_trackingMode = mode; }

    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    QImage imageForSegment(int segment) const;
    void setImage(const QImage& image, int segment);
    bool isSelectedForSegment(int segment) const;
    void setSelected(bool selected, int segment);
    // The first selected segment, or -1 when none is.
    int selectedSegment() const;
    // Selects that segment alone; -1 clears the selection.
    void setSelectedSegment(int segment);
    bool isEnabledForSegment(int segment) const;
    void setEnabled(bool enabled, int segment);
    using QWidget::setEnabled;

    // The width a segment's piece is stretched to when its image is narrower; 0 shares the
    // control's width out evenly.
    double widthForSegment(int segment) const;
    void setWidth(double width, int segment);

    // Where each segment's piece is drawn (widget coordinates); a segment without a piece image
    // has no width.
    std::array<QRectF, segmentCount> pieceRects() const;

    QSize sizeHint() const override;

signals:
    // The user chose a segment; its selection has been updated already.
    void segmentClicked(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Segment {
        QString label;
        QImage image;
        bool selected = false;
        bool enabled = true;
        double width = 0;
    };
    const QImage& pieceImage(int segment) const;
    const QImage& fillImage(bool selected) const;
    void drawPiece(QPainter& painter, int segment, const QRectF& rect) const;
    int segmentAt(QPointF point) const;
    bool validSegment(int segment) const { return segment >= 0 && segment < segmentCount; }
    // One setting of a segment: a segment past the last reads as the setting's empty value and
    // takes no change; a change shows at once.
    template <typename Value>
    Value segmentValue(int segment, Value Segment::*setting) const
    {
        return validSegment(segment) ? m_segments[segment].*setting : Value();
    }
    template <typename Value>
    void setSegmentValue(int segment, Value Segment::*setting, Value value)
    {
        if (!validSegment(segment))
            return;
        m_segments[segment].*setting = std::move(value);
        update();
    }

    std::array<Segment, segmentCount> m_segments;
    QImage m_leftNormal, m_leftHighlighted, m_middleNormal, m_middleHighlighted, m_rightNormal, m_rightHighlighted;
    TextAttributes m_textAttributes;
    TrackingMode m_trackingMode = TrackingMode::SelectOne;
};
