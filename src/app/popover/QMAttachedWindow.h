#pragma once
// A borderless, translucent window with an arrow that points at a spot on the screen: it wraps
// one view, sizes itself round it with a margin and room for the arrow, places itself on a side
// of its anchor point (or picks the best side) and paints its rounded, bordered background.

#include "app/popover/PopoverSide.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QMAttachedWindow : public QWidget {
    Q_OBJECT
public:
    // A window round the view, attached to the point: in the parent window's coordinates when a
    // parent window is given, else in global (screen) coordinates. No view gives no window.
    // The view becomes the window's child until the window goes away.
    static std::unique_ptr<QMAttachedWindow> create(QWidget* view, QPointF point, QWidget* parentWindow = nullptr,
                                                    qint32 side = QMPopoverSide::Automatic, double distance = 0);
    ~QMAttachedWindow() override;

    static QSizeF windowSizeWithViewSize(QSizeF viewSize, double margin, qint32 side, double arrowHeight);

    QWidget* view() const { return m_view; }
    QWidget* parentWindow() const { return m_window; }
    QPointF point() const { return m_point; }
    qint32 side() const { return m_side; }
    double distance() const { return m_distance; }
    // The view's frame inside the window (Qt coordinates).
    QRectF viewFrame() const { return m_viewFrame; }

    void setPoint(QPointF point);
    void setPoint(QPointF point, qint32 side);

    QColor windowBackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    // The image, tiled, becomes the background; a null image is ignored.
    void setBackgroundImage(const QImage& image);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double viewMargin() const { return m_viewMargin; }
    void setViewMargin(double margin);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double arrowBaseWidth() const { return m_arrowBaseWidth; }
    void setArrowBaseWidth(double width);
    double arrowHeight() const { return m_arrowHeight; }
    void setArrowHeight(double height);
    // The two flags are set through numbers: the value truncated to an integer, 1 sets, 0 clears.
    double hasArrow() const { return m_hasArrow ? 1 : 0; }
    void setHasArrow(double value);
    double drawsRoundCornerBesideArrow() const { return m_drawsRoundCornerBesideArrow ? 1 : 0; }
    void setDrawsRoundCornerBesideArrow(double value);

    bool canBecomeMainWindow() const { return false; }
    bool canBecomeKeyWindow() const { return true; }

    // Closing goes to the parent window when there is one.
    void performClose();

    // The background outline in the window's coordinates (Qt, y downward).
    QPainterPath backgroundPath() const;
    // The background as the window paints it, at the window's size.
    QImage backgroundImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QMAttachedWindow(QWidget* view, QPointF point, QWidget* parentWindow, qint32 side, double distance);

    void _redisplay();
    void _updateGeometry();
    void _updateBackground();
    double _arrowInset() const;
    qint32 _bestSideForAutomaticPosition() const;
    QPointF anchorOnScreen() const;
    void paintBackground(QPainter& painter) const;

    QColor m_borderColor = Qt::white;
    double m_borderWidth = 2;
    double m_viewMargin = 2;
    double m_arrowBaseWidth = 20;
    double m_arrowHeight = 16;
    bool m_hasArrow = true;
    double m_cornerRadius = 8;
    bool m_drawsRoundCornerBesideArrow = true;
    QColor m_backgroundColor;
    QBrush m_backgroundBrush;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
    QPointF m_point;
    qint32 m_side;
    double m_distance;
    QRectF m_viewFrame;
    bool m_resizing = false;
};
