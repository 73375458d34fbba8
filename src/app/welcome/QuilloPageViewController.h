#pragma once
// A pager: it shows one page in the middle of its view with a strip of its neighbours at the
// sides, asks its delegate for the page of each index, slides the pages when the user moves on or
// back, and keeps a row of dots for the pages.

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QuilloPageControl;
class QuilloPageViewController;

// Supplies the pages. Both operations are required.
class QuilloPageViewControllerDelegate {
public:
    virtual ~QuilloPageViewControllerDelegate() = default;
    // The page for the index, handed over to the pager, or none.
    virtual QWidget* pageViewControllerViewControllerForIndex(QuilloPageViewController* pager, qint64 index) = 0;
    // Called inside the page animation: changes animated through QuilloAnimator join it.
    virtual void pageViewControllerStartCustomAnimationsToNavigateToIndex(QuilloPageViewController* pager,
                                                                          qint64 index) = 0;
};

class QuilloPageViewController : public QObject {
    Q_OBJECT
public:
    // Margins as (left, top, right, bottom), matching QMarginsF.
    using EdgeInsets = QMarginsF;

    explicit QuilloPageViewController(QObject* parent = nullptr);
    ~QuilloPageViewController() override;

    QuilloPageViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QuilloPageViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The area the pages slide in; not owned.
    QWidget* view() const { return m_view; }
    void setView(QWidget* view) { m_view = view; }

    QWidget* leftViewController() const { return m_left; }
    QWidget* centerViewController() const { return m_center; }
    QWidget* rightViewController() const { return m_right; }
    QWidget* selectedViewController() const { return m_center; }

    QSizeF leftPageViewOffset() const { return m_leftOffset; }
    void setLeftPageViewOffset(QSizeF offset) { m_leftOffset = offset; }
    QSizeF rightPageViewOffset() const { return m_rightOffset; }
    void setRightPageViewOffset(QSizeF offset) { m_rightOffset = offset; }
    EdgeInsets centerPageViewInsets() const { return m_centerInsets; }
    void setCenterPageViewInsets(EdgeInsets insets) { m_centerInsets = insets; }
    EdgeInsets leftPageViewInsets() const { return m_leftInsets; }
    void setLeftPageViewInsets(EdgeInsets insets) { m_leftInsets = insets; }
    EdgeInsets rightPageViewInsets() const { return m_rightInsets; }
    void setRightPageViewInsets(EdgeInsets insets) { m_rightInsets = insets; }

    qint64 numberOfPages() const;
    void setNumberOfPages(qint64 pages);

    // Shows page 0 in the middle and page 1 at the right.
    void present();
    void navigateForwardAction();
    void navigateBackAction();

    // Runs block inside one animation group; completion runs when the group has ended.
    void runAnimationBlock(const std::function<void()>& block, std::function<void()> completion);

    // One page on (forward) or back, animated.
    void navigate(bool forward);
    void moveViewToLeftOffscreen(QWidget* view, bool animated);
    void moveViewToLeft(QWidget* view, bool animated);
    void moveViewToCenter(QWidget* view, bool animated);
    void moveViewToRight(QWidget* view, bool animated);
    void moveViewToRightOffscreen(QWidget* view, bool animated);
    void setFrameOfView(const QRect& frame, QWidget* view, bool animated);

    // The positions' rectangles in the pager view (Qt coordinates).
    QRect frameForLeftOffscreenView() const;
    QRect frameForLeftView() const;
    QRect frameForCenterView() const;
    QRect frameForRightView() const;
    QRect frameForRightOffscreenView() const;

    // The dots, made on first use.
    QuilloPageControl* pageControl();
    void updatePageControlForPages(qint64 pages);

private:
    QWidget* pageForIndex(qint64 index);
    QRect sideFrame(double originX, const EdgeInsets& insets, QSizeF shift) const;
    QRect toViewRect(const QRectF& upward) const;
    static void release(QWidget* page);

    QuilloPageViewControllerDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_view;
    QPointer<QuilloPageControl> m_pageControl;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_center;
    QPointer<QWidget> m_right;
    QSizeF m_leftOffset;
    QSizeF m_rightOffset;
    EdgeInsets m_centerInsets;
    EdgeInsets m_leftInsets;
    EdgeInsets m_rightInsets;
};
