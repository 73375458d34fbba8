#pragma once
// The geometry of the editor's text column inside its scroll view: at most `maxWidth` wide,
// centred, with a minimum horizontal margin, and top and bottom margins that grow with the
// window. The text view applies the frame it computes as the margins of its viewport.

#include <QRectF>

class QIClipView {
public:
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double width) { m_maxWidth = width; }
    double horizontalMargin() const { return m_horizontalMargin; }
    void setHorizontalMargin(double margin) { m_horizontalMargin = margin; }
    double usedHeightPercent() const { return m_usedHeightPercent; }
    void setUsedHeightPercent(double percent) { m_usedHeightPercent = percent; }
    double bottomHeightPercent() const { return m_bottomHeightPercent; }
    void setBottomHeightPercent(double percent) { m_bottomHeightPercent = percent; }
    // How much narrower than maxWidth the last layout made the column.
    double maxWidthDelta() const { return m_maxWidthDelta; }
    void setMaxWidthDelta(double delta) { m_maxWidthDelta = delta; }

    // Lays the clip view out in a proposed frame, given the height of the window's content
    // view (0 without a window), and returns (and keeps) the resulting frame.
    QRectF setFrame(const QRectF& proposed, double contentViewHeight);
    // The frame setFrame would give, without laying the clip view out.
    QRectF frameFor(const QRectF& proposed, double contentViewHeight) const;
    QRectF frame() const { return m_frame; }

    static double topMarginForFrame(const QRectF& frame);
    static double bottomMarginForFrame(const QRectF& frame);

private:
    double m_maxWidth = 0;
    double m_horizontalMargin = 0;
    double m_usedHeightPercent = 1.0;
    double m_bottomHeightPercent = 0;
    double m_maxWidthDelta = 0;
    QRectF m_frame;
};
