#pragma once
// The document window's background view: it paints the theme's content colour, the focus-mode
// overlay (the background colour at the focus alpha everywhere but the marked rectangles), and
// reports pointer activity to its delegate.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class ContentViewDelegate;
class QSinglePointEvent;

class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 5;

    explicit ContentView(QWidget* parent = nullptr);

    ContentViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ContentViewDelegate* delegate) { m_delegate = delegate; }

    QColor focusOverlayColor() const { return m_focusOverlayColor; }
    void setFocusOverlayColor(const QColor& color) { m_focusOverlayColor = color; }
    // The holes in the overlay, in the view's coordinates.
    QList<QRectF> focusOverlayRects() const { return m_focusOverlayRects; }
    void setFocusOverlayRects(const QList<QRectF>& rects) { m_focusOverlayRects = rects; }
    bool drawFocusOverlay() const { return m_drawFocusOverlay; }
    void setDrawFocusOverlay(bool draw) { m_drawFocusOverlay = draw; }
    // Set when the overlay's shape must be built again before the next paint.
    bool updateFocusOverlay() const { return m_updateFocusOverlay; }
    void setUpdateFocusOverlay(bool update) { m_updateFocusOverlay = update; }
    QPainterPath focusOverlayPath() const { return m_focusOverlayPath; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    bool drawRoundedCorners() const { return m_drawRoundedCorners; }
    // Current systems draw square windows, so this stays off whatever is asked.
    void setDrawRoundedCorners(bool draw);

    // Reads the theme's content colour and the focus alpha from the settings again.
    void updateResources();
    // A redisplay request; with true the colours are read again first.
    void setNeedsDisplay(bool needsDisplay);

    // Reports the event's point to the delegate when it lies inside the view.
    void noteMouseMovedEvent(QSinglePointEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPainterPath outline() const;

    ContentViewDelegate* m_delegate = nullptr;
    QColor m_focusOverlayColor;
    QList<QRectF> m_focusOverlayRects;
    bool m_drawFocusOverlay = false;
    bool m_updateFocusOverlay = false;
    QPainterPath m_focusOverlayPath;
    QSize m_focusOverlayPathSize;
    QColor m_backgroundColor;
    bool m_drawRoundedCorners = false;
};
