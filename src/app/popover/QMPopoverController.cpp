#include "app/popover/QMPopoverController.h"

#include "app/popover/AttachedWindowGeometry.h"
#include "app/popover/QMAttachedWindow.h"
#include "editor/themes/QuilloThemeController.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

QMPopoverController::QMPopoverController(QWidget* contentView, QObject* parent)
    : QObject(parent), m_contentView(contentView)
{
}

QMPopoverController::~QMPopoverController()
{
    stopAnimating();
    m_window.reset();
}

void QMPopoverController::presentPopoverAtPoint(QPointF point, QWidget* parentWindow, qint32 position)
{
    if (m_window) {
        _setWindowPoint(point);
        return;
    }
    m_window = QMAttachedWindow::create(m_contentView, point, nullptr, position, 0);
    if (!m_window)
        return;
    updateResources();
    // The border is clamped to the margin in force when it is set, so it ends up 2 points wide.
    m_window->setBorderWidth(popoverBorderWidth);
    m_window->setDrawsRoundCornerBesideArrow(1);
    m_window->setWindowFlag(Qt::NoDropShadowWindowHint, true);
    m_window->setViewMargin(popoverViewMargin);
    m_window->setArrowBaseWidth(popoverArrowBaseWidth);
    m_window->setArrowHeight(popoverArrowHeight);
    m_window->setWindowOpacity(0);
    if (parentWindow) {
        // Transient for the parent window, it stays above it; the popover still owns its window.
        m_window->winId();
        parentWindow->window()->winId();
        if (QWindow* handle = m_window->windowHandle())
            handle->setTransientParent(parentWindow->window()->windowHandle());
        m_window->show();
        m_window->raise();
    } else {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    _fadeInPopover();
}

void QMPopoverController::dismissPopover(bool animated)
{
    if (!m_window)
        return;
    if (animated)
        _fadeOutPopover();
    else
        _removeWindow();
}

bool QMPopoverController::canPresentPopoverAtPoint(QPointF point, qint32 position) const
{
    using namespace AttachedWindowGeometry;
    if (!m_contentView)
        return false;
    const QSizeF size =
        windowSizeWithViewSize(QSizeF(m_contentView->size()), popoverViewMargin, position, popoverArrowHeight);
    const QRectF rect = fitTestRect(toUpward(point), size, position);
    QWidget* keyWindow = QApplication::activeWindow();
    QScreen* screen = keyWindow ? keyWindow->screen() : nullptr;
    const QRectF screenFrame = screen ? toUpward(QRectF(screen->geometry())) : QRectF();
    return !screenFrame.isEmpty() && screenFrame.contains(rect);
}

void QMPopoverController::redisplayAtPoint(QPointF point)
{
    if (isPopoverVisible())
        _setWindowPoint(point);
}

void QMPopoverController::updateResources()
{
    if (!m_window)
        return;
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    if (!theme)
        return;
    if (const QuilloColorRef border = theme->themePopoverBorderColor())
        m_window->setBorderColor(*border);
    if (const QuilloColorRef background = theme->themePopoverBackgroundColor())
        m_window->setBackgroundColor(*background);
}

void QMPopoverController::stopAnimating()
{
    if (!m_animation)
        return;
    m_onFadeAnimationEnd = nullptr;
    QPropertyAnimation* animation = m_animation;
    m_animation = nullptr;
    animation->disconnect(this);
    animation->stop();
    delete animation;
    m_animating = false;
}

void QMPopoverController::_setWindowPoint(QPointF point)
{
    if (m_animating || !m_window)
        return;
    m_window->setPoint(point);
}

void QMPopoverController::_removeWindow()
{
    // The running fade belongs to this window; it must neither outlive it nor remove it again.
    stopAnimating();
    if (!m_window)
        return;
    m_window->hide();
    m_window.reset();
}

void QMPopoverController::_fadeInPopover()
{
    _fadePopover(1, nullptr);
}

void QMPopoverController::_fadeOutPopover()
{
    _fadePopover(0, [this] { _removeWindow(); });
}

void QMPopoverController::_fadePopover(double toOpacity, std::function<void()> onEnd)
{
    // Only the latest fade counts: an earlier one stops where it is, and its end block is dropped.
    stopAnimating();
    m_animating = true;
    m_onFadeAnimationEnd = std::move(onEnd);
    auto* animation = new QPropertyAnimation(m_window.get(), "windowOpacity", this);
    animation->setDuration(fadeDurationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(m_window->windowOpacity());
    animation->setEndValue(toOpacity);
    m_animation = animation;
    connect(animation, &QPropertyAnimation::finished, this, [this] { animationDidEnd(); });
    animation->start();
}

void QMPopoverController::animationDidEnd()
{
    std::function<void()> onEnd = std::move(m_onFadeAnimationEnd);
    m_onFadeAnimationEnd = nullptr;
    QPropertyAnimation* animation = m_animation;
    m_animation = nullptr;
    m_animating = false;
    if (animation)
        animation->deleteLater();
    if (onEnd)
        onEnd();
}
