#include "app/welcome/QuilloPageViewController.h"

#include "app/animation/QuilloAnimator.h"
#include "app/welcome/QuilloPageControl.h"

#include <QtMath>

#include <cmath>

QuilloPageViewController::QuilloPageViewController(QObject* parent) : QObject(parent) {}

QuilloPageViewController::~QuilloPageViewController()
{
    release(m_left);
    release(m_center);
    release(m_right);
}

void QuilloPageViewController::release(QWidget* page)
{
    if (page)
        page->deleteLater();
}

qint64 QuilloPageViewController::numberOfPages() const
{
    return m_pageControl ? m_pageControl->numberOfPages() : 0;
}

void QuilloPageViewController::setNumberOfPages(qint64 pages)
{
    updatePageControlForPages(pages);
}

QWidget* QuilloPageViewController::pageForIndex(qint64 index)
{
    return m_delegate ? m_delegate->pageViewControllerViewControllerForIndex(this, index) : nullptr;
}

void QuilloPageViewController::present()
{
    pageControl()->setCurrentPage(0);
    m_center = pageForIndex(0);
    if (m_center) {
        m_center->setParent(m_view);
        moveViewToCenter(m_center, false);
        m_center->show();
    }
    m_right = pageForIndex(1);
    if (m_right) {
        m_right->setParent(m_view);
        moveViewToRight(m_right, false);
        m_right->show();
    }
    if (m_pageControl)
        m_pageControl->raise();
}

void QuilloPageViewController::navigateForwardAction()
{
    QuilloPageControl* control = pageControl();
    if (control->isAtEnd())
        return;
    const qint64 current = control->currentPage() + 1;
    control->setCurrentPage(current);

    QWidget* newRight = pageForIndex(current + 1);
    if (newRight) {
        newRight->setParent(m_view);
        moveViewToRightOffscreen(newRight, false);
        newRight->show();
    }
    QPointer<QWidget> oldLeft = m_left;
    QWidget* oldCenter = m_center;
    QWidget* oldRight = m_right;
    m_left = oldCenter;
    m_center = oldRight;
    m_right = newRight;
    if (m_pageControl)
        m_pageControl->raise();

    runAnimationBlock(
        [&] {
            if (m_delegate)
                m_delegate->pageViewControllerStartCustomAnimationsToNavigateToIndex(this, current);
            moveViewToLeftOffscreen(oldLeft, true);
            moveViewToLeft(oldCenter, true);
            moveViewToCenter(oldRight, true);
            moveViewToRight(newRight, true);
        },
        [oldLeft] { release(oldLeft); });
}

void QuilloPageViewController::navigateBackAction()
{
    QuilloPageControl* control = pageControl();
    if (control->isAtStart())
        return;
    const qint64 current = control->currentPage() - 1;
    control->setCurrentPage(current);

    QWidget* newLeft = pageForIndex(current - 1);
    if (newLeft) {
        newLeft->setParent(m_view);
        moveViewToLeftOffscreen(newLeft, false);
        newLeft->show();
    }
    QWidget* oldLeft = m_left;
    QWidget* oldCenter = m_center;
    QPointer<QWidget> oldRight = m_right;
    m_right = oldCenter;
    m_center = oldLeft;
    m_left = newLeft;
    if (m_pageControl)
        m_pageControl->raise();

    runAnimationBlock(
        [&] {
            if (m_delegate)
                m_delegate->pageViewControllerStartCustomAnimationsToNavigateToIndex(this, current);
            moveViewToRightOffscreen(oldRight, true);
            moveViewToRight(oldCenter, true);
            moveViewToCenter(oldLeft, true);
            moveViewToLeft(newLeft, true);
        },
        [oldRight] { release(oldRight); });
}

void QuilloPageViewController::runAnimationBlock(const std::function<void()>& block, std::function<void()> completion)
{
    QuilloAnimator::runAnimationGroup(block, std::move(completion));
}

void QuilloPageViewController::moveViewToLeftOffscreen(QWidget* view, bool animated)
{
    setFrameOfView(frameForLeftOffscreenView(), view, animated);
}

void QuilloPageViewController::moveViewToLeft(QWidget* view, bool animated)
{
    setFrameOfView(frameForLeftView(), view, animated);
}

void QuilloPageViewController::moveViewToCenter(QWidget* view, bool animated)
{
    setFrameOfView(frameForCenterView(), view, animated);
}

void QuilloPageViewController::moveViewToRight(QWidget* view, bool animated)
{
    setFrameOfView(frameForRightView(), view, animated);
}

void QuilloPageViewController::moveViewToRightOffscreen(QWidget* view, bool animated)
{
    setFrameOfView(frameForRightOffscreenView(), view, animated);
}

void QuilloPageViewController::setFrameOfView(const QRect& frame, QWidget* view, bool animated)
{
    if (!view)
        return;
    if (animated)
        QuilloAnimator::animate(view, "geometry", frame);
    else
        view->setGeometry(frame);
}

// Positions are worked out upward from the view's bottom-left, made integral (origin down, far
// edges up), then turned into the view's top-down coordinates.
QRect QuilloPageViewController::toViewRect(const QRectF& upward) const
{
    const double x0 = std::floor(upward.left());
    const double y0 = std::floor(upward.top());
    const double x1 = std::ceil(upward.right());
    const double y1 = std::ceil(upward.bottom());
    const int H = m_view ? m_view->height() : 0;
    return QRect(int(x0), int(H - y1), int(x1 - x0), int(y1 - y0));
}

QRect QuilloPageViewController::frameForCenterView() const
{
    const double W = m_view ? m_view->width() : 0;
    const double H = m_view ? m_view->height() : 0;
    const EdgeInsets& ci = m_centerInsets;
    return toViewRect(QRectF(ci.left(), ci.bottom(), W - (ci.left() + ci.right()), H - (ci.bottom() + ci.top())));
}

QRect QuilloPageViewController::sideFrame(double originX, const EdgeInsets& insets, QSizeF shift) const
{
    const double W = m_view ? m_view->width() : 0;
    const double H = m_view ? m_view->height() : 0;
    const QSizeF size(W - (std::abs(insets.left()) + std::abs(insets.right())),
                      H - (std::abs(insets.bottom()) + std::abs(insets.top())));
    QRect frame = toViewRect(QRectF(QPointF(originX, insets.bottom()), size));
    // The shift's height is upward, the view's y downward.
    frame.translate(qRound(shift.width()), -qRound(shift.height()));
    return frame;
}

QRect QuilloPageViewController::frameForLeftView() const
{
    const double W = m_view ? m_view->width() : 0;
    const EdgeInsets& L = m_leftInsets;
    return sideFrame(L.left() - W, L, QSizeF(m_leftOffset.width() + L.right(), m_leftOffset.height()));
}

QRect QuilloPageViewController::frameForLeftOffscreenView() const
{
    const double W = m_view ? m_view->width() : 0;
    const EdgeInsets& L = m_leftInsets;
    return sideFrame(2 * (L.left() - W), L, QSizeF(m_leftOffset.width() + L.right(), m_leftOffset.height()));
}

QRect QuilloPageViewController::frameForRightView() const
{
    const double W = m_view ? m_view->width() : 0;
    const EdgeInsets& R = m_rightInsets;
    return sideFrame(W + R.left(), R, QSizeF(m_rightOffset.width() - R.left(), m_rightOffset.height()));
}

QRect QuilloPageViewController::frameForRightOffscreenView() const
{
    const double W = m_view ? m_view->width() : 0;
    const EdgeInsets& R = m_rightInsets;
    return sideFrame(2 * (W - R.left()), R, QSizeF(m_rightOffset.width() - R.left(), m_rightOffset.height()));
}

QuilloPageControl* QuilloPageViewController::pageControl()
{
    if (!m_pageControl) {
        m_pageControl = new QuilloPageControl(m_view);
        m_pageControl->setGeometry(0, 0, 0, 0);
        m_pageControl->setIndicatorDiameter(6);
        m_pageControl->setIndicatorSpacing(10);
        m_pageControl->setNormalColor(QColor::fromRgbF(0.24f, 0.24f, 0.24f, 0.5f));
        m_pageControl->setSelectedColor(QColor::fromRgbF(0.24f, 0.24f, 0.24f, 1.0f));
        m_pageControl->show();
    }
    return m_pageControl;
}

void QuilloPageViewController::updatePageControlForPages(qint64 pages)
{
    QuilloPageControl* control = pageControl();
    control->setNumberOfPages(pages);
    const QSizeF size = control->controlSize();
    const double W = m_view ? m_view->width() : 0;
    const double H = m_view ? m_view->height() : 0;
    // Centred, 5 points above the bottom of the pager view.
    const double x = W / 2 - size.width() / 2;
    control->setGeometry(QRect(qRound(x), qRound(H - 5 - size.height()), qCeil(size.width()), qCeil(size.height())));
}
