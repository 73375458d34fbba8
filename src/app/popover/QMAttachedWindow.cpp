/*
 * Holds a caller's view widget in a frameless, translucent tool window placed beside an anchor
 * point, with a rounded background whose arrow points at that anchor. The anchor is in the parent
 * window's coordinates when there is a parent, and on the screen otherwise. _updateGeometry turns
 * the anchor and the view's size into the window frame and the view's place through
 * AttachedWindowGeometry, converting to and from upward coordinates. The margin, corner radius and
 * arrow base setters clamp in a chain, each calling the next, and the chain ends in _redisplay.
 * m_resizing keeps setGeometry and resizeEvent from running the layout inside itself.
 */
#include "app/popover/QMAttachedWindow.h"

#include "app/popover/AttachedWindowGeometry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtMath>

namespace {

// Qt window frames are whole pixels.
QRect wholeRect(const QRectF& r)
{
    // Rounds the origin, and rounds the size up after taking off 1e-9, so 220.0 stays 220 while
    // 220.3 becomes 221.
    return QRect(qRound(r.x()), qRound(r.y()), qCeil(r.width() - 1e-9), qCeil(r.height() - 1e-9));
}

// Takes the new value of a setting; true when it differs from the one held, so the window must be
// drawn again.
template <typename Value>
bool takeNew(Value& setting, const Value& value)
{
    if (setting == value)
        return false;
    setting = value;
    return true;
}

} // namespace

std::unique_ptr<QMAttachedWindow> QMAttachedWindow::create(QWidget* view, QPointF point, QWidget* parentWindow,
                                                           qint32 side, double distance)
{
    if (!view)
        return nullptr;
    return std::unique_ptr<QMAttachedWindow>(new QMAttachedWindow(view, point, parentWindow, side, distance));
}

QMAttachedWindow::QMAttachedWindow(QWidget* view, QPointF point, QWidget* parentWindow, qint32 side, double distance)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_view(view),
      m_window(parentWindow),
      m_point(point),
      m_side(side),
      m_distance(distance)
{
    // Pixels outside the background path stay transparent; paintEvent clears the window to that
    // transparency before each paint.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowOpacity(1);
    QColor background;
    background.setRgbF(0.1f, 0.1f, 0.1f, 0.75f);
    m_backgroundColor = background;
    m_backgroundBrush = QBrush(background);
    // A first frame from the view's own size; the automatic side choice reads this size before
    // _updateGeometry has run.
    m_viewFrame = QRectF(QPointF(0, 0), QSizeF(view->size()));
    resize(view->size());

    // The side is settled here, once and before any layout, because layoutForView and windowOrigin
    // give no arrow strip and the bare anchor for Automatic.
    if (m_side == QMPopoverSide::Automatic)
        m_side = _bestSideForAutomaticPosition();
    _updateGeometry();
    _updateBackground();
    // The view is reparented after _updateGeometry, so it goes straight to the computed frame.
    view->setParent(this);
    view->setGeometry(wholeRect(m_viewFrame));
    view->show();
}

QMAttachedWindow::~QMAttachedWindow()
{
    // The view belongs to whoever gave it; it leaves with the window, not dies with it.
    if (m_view && m_view->parent() == this) {
        // It is hidden first because a widget left without a parent becomes a top-level window of
        // its own.
        m_view->hide();
        m_view->setParent(nullptr);
    }
}

QSizeF QMAttachedWindow::windowSizeWithViewSize(QSizeF viewSize, double margin, qint32 side, double arrowHeight)
{
    return AttachedWindowGeometry::windowSizeWithViewSize(viewSize, margin, side, arrowHeight);
}

void QMAttachedWindow::setPoint(QPointF point)
{
    setPoint(point, m_side);
}

void QMAttachedWindow::setPoint(QPointF point, qint32 side)
{
    m_point = point;
    m_side = side;
    setUpdatesEnabled(false);
    _updateGeometry();
    _updateBackground();
    setUpdatesEnabled(true);
}

void QMAttachedWindow::setBackgroundColor(const QColor& color)
{
    // The same colour still replaces an image brush, which brings back the solid background.
    if (color == m_backgroundColor && m_backgroundBrush.style() == Qt::SolidPattern)
        return;
    m_backgroundColor = color;
    m_backgroundBrush = QBrush(color);
    _updateBackground();
}

void QMAttachedWindow::setBackgroundImage(const QImage& image)
{
    if (image.isNull())
        return;
    m_backgroundBrush = QBrush(image);
    _updateBackground();
}

void QMAttachedWindow::setBorderColor(const QColor& color)
{
    if (takeNew(m_borderColor, color))
        _updateBackground();
}

void QMAttachedWindow::setBorderWidth(double width)
{
    if (width == m_borderWidth)
        return;
    // Clamped to the margin because paintBackground clips the stroke to the path, so the border
    // reaches borderWidth inward and stays within the margin, off the view. Example: margin 8 and
    // width 12 give 8.
    m_borderWidth = qMin(width, m_viewMargin);
    _updateBackground();
}

void QMAttachedWindow::setViewMargin(double margin)
{
    if (margin == m_viewMargin)
        return;
    // A negative margin becomes 0. Re-applying the radius then re-clamps both the radius and the
    // arrow base against the new margin.
    m_viewMargin = qMax(0.0, margin);
    setCornerRadius(m_cornerRadius);
}

void QMAttachedWindow::setCornerRadius(double radius)
{
    const double shorterSide = qMin(m_viewFrame.width(), m_viewFrame.height());
    // Leaves room for the arrow base between two corners on the shorter side. Example: margin 10,
    // view 200×100, base 30 give a limit of (20+100−30)/2 = 45, so a radius of 60 becomes 45.
    const double limit = (2 * m_viewMargin + shorterSide - m_arrowBaseWidth) * 0.5;
    m_cornerRadius = qMax(0.0, qMin(radius, limit));
    setArrowBaseWidth(m_arrowBaseWidth);
}

void QMAttachedWindow::setArrowBaseWidth(double width)
{
    const double shorterSide = qMin(m_viewFrame.width(), m_viewFrame.height());
    // Continuing the example: 20+100−45 = 75, less another 45 when corners beside the arrow are
    // drawn, gives 30, so a base of 30 stands.
    double limit = 2 * m_viewMargin + shorterSide - m_cornerRadius;
    if (m_drawsRoundCornerBesideArrow)
        limit -= m_cornerRadius;
    m_arrowBaseWidth = qMin(width, limit);
    _redisplay();
}

void QMAttachedWindow::setArrowHeight(double height)
{
    // The arrow height changes the window size, so the window is repositioned as well as
    // repainted.
    if (takeNew(m_arrowHeight, height))
        _redisplay();
}

void QMAttachedWindow::setHasArrow(double value)
{
    // The value is truncated, so 0.7 counts as off. Only a repaint follows, because the layout
    // reserves the arrow strip whether or not the arrow is drawn.
    if (takeNew(m_hasArrow, static_cast<long long>(value) != 0))
        _updateBackground();
}

void QMAttachedWindow::setDrawsRoundCornerBesideArrow(double value)
{
    // This changes the arrow inset, and with it the place of the window for corner sides, so the
    // geometry is redone.
    if (takeNew(m_drawsRoundCornerBesideArrow, static_cast<long long>(value) != 0))
        _redisplay();
}

void QMAttachedWindow::performClose()
{
    if (m_window)
        m_window->close();
    else
        close();
}

void QMAttachedWindow::_redisplay()
{
    // Re-entry guard: the setGeometry inside _updateGeometry can deliver a resizeEvent, and
    // resizeEvent calls back here.
    if (m_resizing)
        return;
    m_resizing = true;
    setUpdatesEnabled(false);
    _updateGeometry();
    _updateBackground();
    setUpdatesEnabled(true);
    m_resizing = false;
}

QPointF QMAttachedWindow::anchorOnScreen() const
{
    // m_point is in the parent window's coordinates when there is a parent, and a screen point
    // otherwise.
    if (m_window)
        return m_window->mapToGlobal(m_point);
    return m_point;
}

void QMAttachedWindow::_updateGeometry()
{
    using namespace AttachedWindowGeometry;
    // Uses the view's live size, or the last frame's size when m_view is null.
    const QSizeF viewSize = m_view ? QSizeF(m_view->size()) : m_viewFrame.size();
    // Example: Top, view 200×100, margin 10, arrow 15 give a 220×135 window and view origin
    // (10,25) upward, so the top-left frame below comes out at (10,10).
    const WindowLayout layout = layoutForView(viewSize, m_viewMargin, m_side, m_arrowHeight);
    const QSizeF size = layout.windowSize;
    const QPointF origin = windowOrigin(toUpward(anchorOnScreen()), size, m_side, m_distance, _arrowInset());
    const QRectF frame = fromUpward(QRectF(origin, size));
    // The view's frame in the window, turned from the window's bottom-left to its top-left.
    m_viewFrame = QRectF(layout.viewOrigin.x(), size.height() - (layout.viewOrigin.y() + viewSize.height()),
                         viewSize.width(), viewSize.height());
    // The flag is set around setGeometry and then restored, so a call coming from _redisplay keeps
    // its own guard up.
    const bool wasResizing = m_resizing;
    m_resizing = true;
    setGeometry(wholeRect(frame));
    m_resizing = wasResizing;
    // A view that has been taken into another parent is left where it is.
    if (m_view && m_view->parent() == this)
        m_view->setGeometry(wholeRect(m_viewFrame));
}

void QMAttachedWindow::_updateBackground()
{
    // A hidden window paints when it is shown, so only a visible one asks for a repaint.
    if (isVisible())
        update();
}

double QMAttachedWindow::_arrowInset() const
{
    // Example: base 30 and radius 45, with the corner beside the arrow drawn, put the anchor 15 +
    // 45 = 60 from the near corner.
    return m_arrowBaseWidth * 0.5 + (m_drawsRoundCornerBesideArrow ? m_cornerRadius : 0);
}

qint32 QMAttachedWindow::_bestSideForAutomaticPosition() const
{
    using namespace AttachedWindowGeometry;
    // Uses the parent's screen, else the primary one; with neither, the visible frame is empty.
    // Without a parent, parentFrame stays unset and the visible frame stands in for it.
    QScreen* screen = m_window ? m_window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    BestSideInput input;
    input.anchor = toUpward(anchorOnScreen());
    input.viewSize = m_viewFrame.size();
    input.margin = m_viewMargin;
    input.arrowHeight = m_arrowHeight;
    input.distance = m_distance;
    input.arrowInset = _arrowInset();
    input.visibleFrame = screen ? toUpward(QRectF(screen->availableGeometry())) : QRectF();
    if (m_window)
        input.parentFrame = toUpward(QRectF(m_window->frameGeometry()));
    return bestSideForAutomaticPosition(input);
}

QPainterPath QMAttachedWindow::backgroundPath() const
{
    using namespace AttachedWindowGeometry;
    const double H = height();
    OutlineInput input;
    // m_viewFrame is measured from the top-left, but the outline is built from the bottom-left.
    input.viewFrame = QRectF(m_viewFrame.x(), H - (m_viewFrame.y() + m_viewFrame.height()), m_viewFrame.width(),
                             m_viewFrame.height());
    input.margin = m_viewMargin;
    input.cornerRadius = m_cornerRadius;
    input.arrowBaseWidth = m_arrowBaseWidth;
    input.arrowHeight = m_arrowHeight;
    input.side = m_side;
    input.hasArrow = m_hasArrow;
    input.drawsRoundCornerBesideArrow = m_drawsRoundCornerBesideArrow;
    // Built upward from the window's bottom-left, drawn from its top-left.
    return QTransform(1, 0, 0, -1, 0, H).map(AttachedWindowGeometry::backgroundPath(input));
}

void QMAttachedWindow::paintBackground(QPainter& painter) const
{
    const QPainterPath path = backgroundPath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(path);
    painter.fillPath(path, m_backgroundBrush);
    if (m_borderWidth > 0) {
        // Clipped to the path, only the inner half of the doubled line shows.
        QPen pen(m_borderColor, 2 * m_borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.strokePath(path, pen);
    }
    painter.restore();
}

QImage QMAttachedWindow::backgroundImage() const
{
    // Renders the same background off screen, into a transparent image of the window's size.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintBackground(painter);
    return image;
}

void QMAttachedWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode writes transparency over whatever the window held; drawing then returns to
    // normal blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintBackground(painter);
}

void QMAttachedWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Any resize, including one made from outside, re-runs the layout from the view's size and
    // puts the window back at its computed frame.
    _redisplay();
}
