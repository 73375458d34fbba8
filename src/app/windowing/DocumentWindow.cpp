/*
 * Wraps a QMainWindow as one document's window. It switches between a framed state and a
 * full-screen state, keeps a movable flag, and remembers the frame that zoom returns to. Close
 * requests, bare Esc and menu validation are routed through the delegate installed with
 * setWindowController. closeEvent refuses a desktop close until that delegate reports it is
 * closing. Resize, move and activation changes are re-sent as signals once Qt's own handling has
 * run.
 */
#include "app/windowing/DocumentWindow.h"

#include "app/windowing/DocumentWindowDelegate.h"
#include "editor/settings/QuilloUserDefaults.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QScreen>

DocumentWindow::DocumentWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Closing only hides the window; the owning controller deletes it, or defers the delete, in
    // its destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(int(QuilloUserDefaults::windowMinWidth()), int(QuilloUserDefaults::windowMinHeight()));
    setMouseTracking(true);
    setupAsFramedWindow();
    // Seeds the zoom-back frame, so that a window that opens already filling the visible area has
    // somewhere to zoom back to.
    m_previousWindowFrame = frame();
}

DocumentWindow::~DocumentWindow() = default;

QRectF DocumentWindow::frame() const
{
    return QRectF(geometry());
}

void DocumentWindow::setFrame(const QRectF& frame)
{
    setGeometry(frame.toAlignedRect());
}

QRectF DocumentWindow::screenVisibleFrame() const
{
    QScreen* s = screen();
    return s ? QRectF(s->availableGeometry()) : QRectF();
}

QRectF DocumentWindow::screenFrame() const
{
    QScreen* s = screen();
    return s ? QRectF(s->geometry()) : QRectF();
}

void DocumentWindow::setupAsFramedWindow()
{
    m_isInFullScreen = false;
    // With no controller the window counts as movable.
    m_movable = !m_controller || m_controller->allowsWindowToBeMoveable();
    if (windowState() & Qt::WindowFullScreen)
        setWindowState(windowState() & ~Qt::WindowFullScreen);
}

void DocumentWindow::setupAsFullScreenWindow()
{
    m_isInFullScreen = true;
    m_movable = false;
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void DocumentWindow::performZoom()
{
    const QRectF visible = screenVisibleFrame();
    // This is an exact rectangle comparison, so the toggle works like this: a frame equal to the
    // visible area, e.g. (0,25,1440,875), is sent back to the stored frame; any other frame is
    // stored first and then enlarged.
    if (frame() == visible) {
        setFrame(m_previousWindowFrame);
    } else {
        m_previousWindowFrame = frame();
        setFrame(visible);
    }
}

void DocumentWindow::performMiniaturize()
{
    showMinimized();
}

bool DocumentWindow::hasAttachedSheet() const
{
    // Any visible child dialog that is its own top-level window counts as a sheet.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isWindow())
            return true;
    return false;
}

bool DocumentWindow::validatePerformZoom() const
{
    // Outside full screen this is true; in full screen it follows isEnabled().
    return !m_isInFullScreen || isEnabled();
}

bool DocumentWindow::validatePerformClose() const
{
    return !hasAttachedSheet();
}

void DocumentWindow::performClose()
{
    // With a controller the document decides; the window closes later through closeWindow, not
    // here.
    if (m_controller)
        m_controller->windowShouldCloseDocument();
    else
        QMainWindow::close();
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    // The window goes only when its document closes it; a request from the desktop asks first.
    if (m_controller && !m_controller->isClosingWindow()) {
        event->ignore();
        m_controller->windowShouldCloseDocument();
        return;
    }
    QMainWindow::closeEvent(event);
}

void DocumentWindow::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, so listeners read the new geometry.
    QMainWindow::resizeEvent(event);
    emit windowDidResize();
}

void DocumentWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    emit windowDidMove();
}

void DocumentWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        emit windowDidChangeActivation(isActiveWindow());
}

void DocumentWindow::keyPressEvent(QKeyEvent* event)
{
    // Only an unmodified Esc cancels; Shift+Esc and the like go on to the base handler.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_controller) {
        m_controller->cancelOperation();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
