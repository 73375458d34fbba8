#pragma once
// Shows one view in a popover: an attached window with the popover look (theme colours, margin,
// arrow), made when presented, faded in and out, moved while shown, and a test of whether a
// popover would fit on the screen at a point.

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>

class QMAttachedWindow;
class QPropertyAnimation;
class QWidget;

class QMPopoverController : public QObject {
    Q_OBJECT
public:
    static constexpr double popoverViewMargin = 3;
    static constexpr double popoverArrowBaseWidth = 30;
    static constexpr double popoverArrowHeight = 13;
    static constexpr double popoverBorderWidth = 4;
    static constexpr int fadeDurationMilliseconds = 250;

    // The content view is not owned; it is lent to the popover's window while one is shown.
    explicit QMPopoverController(QWidget* contentView, QObject* parent = nullptr);
    ~QMPopoverController() override;

    QWidget* contentView() const { return m_contentView; }
    // The popover's window while it is shown or fading out; null otherwise.
    QMAttachedWindow* window() const { return m_window.get(); }

    // Shows the popover at the global point, on the side, above the parent window when one is
    // given. When a popover is shown already it only moves (keeping its side), and not while it fades.
    void presentPopoverAtPoint(QPointF point, QWidget* parentWindow, qint32 position);
    void dismissPopover(bool animated);
    bool isPopoverVisible() const { return m_window != nullptr; }
    // Whether a popover at the global point and side would lie within the active window's screen.
    bool canPresentPopoverAtPoint(QPointF point, qint32 position) const;
    void redisplayAtPoint(QPointF point);
    // Reads the border and background colours from the current theme again.
    void updateResources();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

private:
    void _setWindowPoint(QPointF point);
    void _removeWindow();
    void _fadeInPopover();
    void _fadeOutPopover();
    void _fadePopover(double toOpacity, std::function<void()> onEnd);
    void animationDidEnd();

    QPointer<QWidget> m_contentView;
    std::unique_ptr<QMAttachedWindow> m_window;
    bool m_animating = false;
    std::function<void()> m_onFadeAnimationEnd;
    QPointer<QPropertyAnimation> m_animation;
};
