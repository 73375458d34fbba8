/*
 * Keeps up to three pages in its view, at the left, in the centre and at the right, and slides
 * them one step at a time. present places pages 0 and 1; navigate asks the delegate for the page
 * two steps ahead, parks it just offscreen, shifts the three roles over and animates each page to
 * its new frame in one group, deleting the page that left once the group ends. Frames are worked
 * out upward from insets and offsets and turned into widget rectangles by toViewRect.
 */
#include "app/welcome/QuilloPageViewController.h"

#include "app/animation/QuilloAnimator.h"
#include "app/welcome/QuilloPageControl.h"

#include <QtMath>

#include <cmath>

QuilloPageViewController::QuilloPageViewController(QObject* parent) : QObject(parent) {}

QuilloPageViewController::~QuilloPageViewController()
{
    // A page already destroyed reads as null through its QPointer and is skipped; the rest are
    // deleted from the event loop.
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
        // Reparenting hides a widget, hence the show after it is placed.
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
    // Keeps the dots above the pages just added.
    if (m_pageControl)
        m_pageControl->raise();
}

void QuilloPageViewController::navigateForwardAction()
{
    navigate(true);
}

void QuilloPageViewController::navigateBackAction()
{
    navigate(false);
}

void QuilloPageViewController::navigate(bool forward)
{
    QuilloPageControl* control = pageControl();
    if (forward ? control->isAtEnd() : control->isAtStart())
        return;
    const qint64 step = forward ? 1 : -1;
    const qint64 current = control->currentPage() + step;
    control->setCurrentPage(current);

    // The new page comes in on the side ahead; the pages move over to the side behind, and the
    // one that stood there leaves.
    using Move = void (QuilloPageViewController::*)(QWidget*, bool);
    const Move offscreenAhead = forward ? &QuilloPageViewController::moveViewToRightOffscreen
                                        : &QuilloPageViewController::moveViewToLeftOffscreen;
    const Move toAhead = forward ? &QuilloPageViewController::moveViewToRight : &QuilloPageViewController::moveViewToLeft;
    const Move toBehind = forward ? &QuilloPageViewController::moveViewToLeft : &QuilloPageViewController::moveViewToRight;
    const Move offscreenBehind = forward ? &QuilloPageViewController::moveViewToLeftOffscreen
                                         : &QuilloPageViewController::moveViewToRightOffscreen;
    QPointer<QWidget>& ahead = forward ? m_right : m_left;
    QPointer<QWidget>& behind = forward ? m_left : m_right;

    // Moving forward from 0 this is page 2; past the last index the delegate gives none and that
    // side stays empty.
    QWidget* incoming = pageForIndex(current + step);
    if (incoming) {
        incoming->setParent(m_view);
        (this->*offscreenAhead)(incoming, false);
        incoming->show();
    }
    // The roles shift before the animation: forward from 0 to 1, m_left takes page 0, m_center
    // page 1, m_right page 2, and the old left page is kept in leaving.
    QPointer<QWidget> leaving = behind;
    QWidget* oldCenter = m_center;
    QWidget* arriving = ahead;
    behind = oldCenter;
    m_center = arriving;
    ahead = incoming;
    if (m_pageControl)
        m_pageControl->raise();

    // The block captures locals by reference, so it must run before navigate returns; the
    // delegate's changes made in it join the same group as the page moves. The completion keeps
    // its own QPointer, so a page destroyed meanwhile is not deleted again.
    runAnimationBlock(
        [&] {
            if (m_delegate)
                m_delegate->pageViewControllerStartCustomAnimationsToNavigateToIndex(this, current);
            (this->*offscreenBehind)(leaving, true);
            (this->*toBehind)(oldCenter, true);
            moveViewToCenter(arriving, true);
            (this->*toAhead)(incoming, true);
        },
        [leaving] { release(leaving); });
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
    // The frame is in the view's top-down coordinates and is applied to the widget's geometry
    // property, animated or at once.
    QuilloAnimator::changeProperty(view, "geometry", frame, animated);
}

// Positions are worked out upward from the view's bottom-left, made integral (origin down, far
// edges up), then turned into the view's top-down coordinates.
QRect QuilloPageViewController::toViewRect(const QRectF& upward) const
{
    // For upward (10.4, 5.6, 20, 10) in a view 400 high: x0 10, y0 5, x1 31, y1 16, giving
    // QRect(10, 384, 21, 11); rounding only ever grows the rectangle.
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
    // For a 640 by 400 view with insets 100, 20, 100, 40: upward (100, 40, 440, 340), which
    // toViewRect turns into QRect(100, 20, 440, 340), the top inset at the top.
    return toViewRect(QRectF(ci.left(), ci.bottom(), W - (ci.left() + ci.right()), H - (ci.bottom() + ci.top())));
}

QRect QuilloPageViewController::sideFrame(double originX, const EdgeInsets& insets, QSizeF shift) const
{
    const double W = m_view ? m_view->width() : 0;
    const double H = m_view ? m_view->height() : 0;
    // Insets count by size only, so a negative inset shrinks a side page as a positive one would.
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
    // In the same example with left offset 50: origin -540, shifted by 50 + 100 to x -390, so the
    // page's last 50 columns show at the view's left edge.
    return sideFrame(L.left() - W, L, QSizeF(m_leftOffset.width() + L.right(), m_leftOffset.height()));
}

QRect QuilloPageViewController::frameForLeftOffscreenView() const
{
    const double W = m_view ? m_view->width() : 0;
    const EdgeInsets& L = m_leftInsets;
    // Twice as far out: -1080 + 150 = -930, wholly left of the view.
    return sideFrame(2 * (L.left() - W), L, QSizeF(m_leftOffset.width() + L.right(), m_leftOffset.height()));
}

QRect QuilloPageViewController::frameForRightView() const
{
    const double W = m_view ? m_view->width() : 0;
    const EdgeInsets& R = m_rightInsets;
    // In the same example with right offset -50: origin 740, shifted by -50 - 100 to 590, so 50
    // columns show at the right edge.
    return sideFrame(W + R.left(), R, QSizeF(m_rightOffset.width() - R.left(), m_rightOffset.height()));
}

QRect QuilloPageViewController::frameForRightOffscreenView() const
{
    const double W = m_view ? m_view->width() : 0;
    const EdgeInsets& R = m_rightInsets;
    // 2 × (640 - 100) - 150 = 930, past the right edge.
    return sideFrame(2 * (W - R.left()), R, QSizeF(m_rightOffset.width() - R.left(), m_rightOffset.height()));
}

QuilloPageControl* QuilloPageViewController::pageControl()
{
    if (!m_pageControl) {
        // Made a child of whatever view is set at first use; it has no size until
        // updatePageControlForPages places it.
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
    // With 3 pages, diameter 6 and spacing 10 the dots need 38 by 26; in a 640 by 400 view they
    // land at (301, 369, 38, 26).
    const QSizeF size = control->controlSize();
    const double W = m_view ? m_view->width() : 0;
    const double H = m_view ? m_view->height() : 0;
    // Centred, 5 points above the bottom of the pager view.
    const double x = W / 2 - size.width() / 2;
    control->setGeometry(QRect(qRound(x), qRound(H - 5 - size.height()), qCeil(size.width()), qCeil(size.height())));
}
