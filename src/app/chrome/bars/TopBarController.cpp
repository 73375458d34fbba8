/*
 * Builds the top bar and its window-mode button, then keeps the button's picture, place, opacity
 * and mouse mask in step with the window. The constructor makes the view and calls awakeFromNib,
 * which either hides the button and starts pointer tracking or deletes it when the custom
 * full-screen animation is off. Resize events on the view and enter and leave events on the button
 * reach eventFilter, which re-places the button or sets its opacity from the control state. Theme,
 * frame and mode notices refresh the picture, frame and mask.
 */
#include "app/chrome/bars/TopBarController.h"

#include "app/chrome/common/ImageButton.h"
#include "editor/additions/QMApplicationAdditions.h"
#include "editor/themes/QuilloThemeController.h"

#include <QEvent>

#include <cmath>

TopBarController::TopBarController(QObject* parent) : QObject(parent), m_view(new QWidget)
{
    m_view->resize(600, barHeight);
    m_toggleWindowModeButton = new ImageButton(m_view);
    m_toggleWindowModeButton->setObjectName(QStringLiteral("toggleWindowModeButton"));
    // The button keeps its place at the top-right corner as the bar resizes.
    m_view->installEventFilter(this);
    awakeFromNib();
}

// Both filters come off first; the view is deleted only while no window has made it a child, since
// a parent then deletes it.
TopBarController::~TopBarController()
{
    if (m_toggleWindowModeButton)
        m_toggleWindowModeButton->removeEventFilter(this);
    if (m_view) {
        m_view->removeEventFilter(this);
        if (!m_view->parent())
            delete m_view.data();
    }
}

void TopBarController::awakeFromNib()
{
    // The bar starts as full screen, so the first picture shown is the exit-full-screen one until
    // windowDidResizeToFrame reports the real mode.
    m_isFullScreen = true;
    if (QMApplicationAdditions::useCustomFullScreenAnimation()) {
        // The button starts hidden; windowDidChangeMode shows it only in full screen.
        m_toggleWindowModeButton->hide();
        setupTrackingAreas();
    } else {
        // With no button, every later use checks the pointer for null, and updateMouseArea leaves
        // the whole bar transparent to the mouse.
        delete m_toggleWindowModeButton.data();
        m_toggleWindowModeButton = nullptr;
    }
    didUpdateTheme();
}

bool TopBarController::implements(Operation operation) const
{
    switch (operation) {
    case Operation::WindowDidChangeMode:
    case Operation::WindowDidResizeToFrame:
    case Operation::WindowDidEnterVersionBrowser:
    case Operation::WindowDidExitVersionBrowser:
    case Operation::DidUpdateTheme:
        return true;
    default:
        return false;
    }
}

void TopBarController::didUpdateTheme()
{
    if (const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme()) {
        // A theme without one of the pictures leaves a null image, which ImageButton does not
        // paint.
        m_framedImage = theme->themeEnterFullScreenButtonImage() ? *theme->themeEnterFullScreenButtonImage() : QImage();
        m_fullScreenImage = theme->themeExitFullScreenButtonImage() ? *theme->themeExitFullScreenButtonImage() : QImage();
    }
    showImageForCurrentMode();
    updateButtonsFrames();
}

void TopBarController::showImageForCurrentMode()
{
    if (m_toggleWindowModeButton)
        m_toggleWindowModeButton->setImage(m_isFullScreen ? m_fullScreenImage : m_framedImage);
}

void TopBarController::updateMouseArea()
{
    // The bar lies over the first lines of the text: it takes the mouse only where its button
    // is drawn, and lets every other click through to the text.
    if (!m_view)
        return;
    if (m_toggleWindowModeButton && !m_toggleWindowModeButton->isHidden()) {
        m_view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        m_view->setMask(QRegion(m_toggleWindowModeButton->geometry()));
    } else {
        m_view->clearMask();
        m_view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
}

void TopBarController::updateButtonsFrames()
{
    // The mask is set before the early return so a bar without button or view still gets its mouse
    // area, and set again after the move, which changes the geometry the mask copies.
    updateMouseArea();
    if (!m_toggleWindowModeButton || !m_view)
        return;
    const double margin = m_isFullScreen ? fullScreenMargin : framedMargin;
    m_toggleWindowModeButton->sizeToFit();
    const QSize size = m_toggleWindowModeButton->size();
    // Right edge m points in from the bar's right edge, top edge m points below its top.
    const int x = int(std::lround(m_view->width() - margin - size.width()));
    const int y = int(std::lround(margin));
    m_toggleWindowModeButton->move(x, y);
    updateMouseArea();
}

void TopBarController::windowDidResizeToFrame(const QRectF&, const QRectF&, bool fullScreen)
{
    // The flag updates on every call, but the picture and frame are redone only on a real change
    // of mode with the custom animation on.
    const bool changed = fullScreen != m_isFullScreen;
    m_isFullScreen = fullScreen;
    if (changed && QMApplicationAdditions::useCustomFullScreenAnimation()) {
        showImageForCurrentMode();
        updateButtonsFrames();
    }
}

void TopBarController::windowDidChangeMode()
{
    if (QMApplicationAdditions::useCustomFullScreenAnimation() && m_toggleWindowModeButton)
        m_toggleWindowModeButton->setHidden(!m_isFullScreen);
    updateMouseArea();
}

void TopBarController::setControlsToState(qint64 state, qint64)
{
    // The state is kept even without a button, so a pointer leaving the button can restore it
    // later.
    m_state = state;
    if (QMApplicationAdditions::useCustomFullScreenAnimation() && m_toggleWindowModeButton)
        setControlToState(m_toggleWindowModeButton, state);
}

void TopBarController::setControlToState(QWidget* control, qint64 state)
{
    auto* button = qobject_cast<ImageButton*>(control);
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    // Nothing changes when there is no theme or the control is not an ImageButton.
    if (button && theme)
        button->setAlphaValue(theme->alphaForControlState(state));
}

void TopBarController::mouseOverControl(QWidget* control)
{
    // When the bar is already pointer-active the button already shows that opacity.
    if (m_state != ControlStatePointerActive)
        setControlToState(control, ControlStatePointerActive);
}

void TopBarController::makeControlMatchControlState(QWidget* control) { setControlToState(control, m_state); }

void TopBarController::setupTrackingAreas()
{
    if (!m_toggleWindowModeButton)
        return;
    // Enter and leave events arrive whatever window is active, like an always-active tracking area.
    m_toggleWindowModeButton->setAttribute(Qt::WA_Hover);
    // Removing first means repeated calls leave one filter installed.
    m_toggleWindowModeButton->removeEventFilter(this);
    m_toggleWindowModeButton->installEventFilter(this);
    m_tracking = true;
}

bool TopBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize) {
        updateButtonsFrames();
    } else if (m_tracking && watched == m_toggleWindowModeButton) {
        if (event->type() == QEvent::Enter)
            mouseOverControl(m_toggleWindowModeButton);
        else if (event->type() == QEvent::Leave)
            makeControlMatchControlState(m_toggleWindowModeButton);
    }
    // Every event still goes on to its target, so the filter only watches.
    return QObject::eventFilter(watched, event);
}
