// Window modes (framed and full screen) and the stored frame of the framed window.

#include "app/animation/QuilloAnimator.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "app/windowing/WindowFrames.h"
#include "editor/settings/QuilloUserDefaults.h"

#include <QGuiApplication>
#include <QScreen>

using Op = DocumentWindowTraits::Operation;

namespace {
constexpr int modeFadeMilliseconds = 300;
// How far a new window steps from the front document's window.
constexpr QPointF cascadeOffset(21, 23);
}

bool DocumentWindowController::isWindowInFullScreen() const
{
    return m_window && m_window->isInFullScreen();
}

void DocumentWindowController::toggleWindowMode()
{
    TextDocumentController::sharedDocumentController().toggleFullScreenMode();
}

bool DocumentWindowController::allowsWindowToBeMoveable() const
{
    return !TextDocumentController::sharedDocumentController().shouldRestoreFullScreenMode();
}

// The desktop's own full screen and the custom one both make the window cover its screen here;
// the switch is bracketed by the mode reports either way.
void DocumentWindowController::makeFullScreenWindow()
{
    if (m_window->isInFullScreen())
        return;
    fanOut(Op::WindowWillChangeMode, [](DocumentWindowTraits& t) { t.windowWillChangeMode(); });
    const QRectF screen = m_window->screenFrame();
    m_window->setPreviousWindowFrame(m_window->frame());
    m_window->setupAsFullScreenWindow();
    changeWindowFrame(screen);
    fanOut(Op::WindowDidChangeMode, [](DocumentWindowTraits& t) { t.windowDidChangeMode(); });
    if (QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation())
        TextDocumentController::sharedDocumentController().updatePresentationOptions();
}

void DocumentWindowController::makeFramedWindow()
{
    if (!m_window->isInFullScreen())
        return;
    fanOut(Op::WindowWillChangeMode, [](DocumentWindowTraits& t) { t.windowWillChangeMode(); });
    m_window->setupAsFramedWindow();
    changeWindowFrame(m_window->previousWindowFrame());
    fanOut(Op::WindowDidChangeMode, [](DocumentWindowTraits& t) { t.windowDidChangeMode(); });
    if (QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation())
        TextDocumentController::sharedDocumentController().updatePresentationOptions();
}

void DocumentWindowController::changeWindowFrame(const QRectF& frame)
{
    m_window->setWindowOpacity(0.0);
    if (!m_window->isInFullScreen())
        displayWindowWithFrame(frame);
    QPointer<DocumentWindow> window(m_window);
    QuilloAnimator::runAnimationGroup([window] {
        if (window)
            QuilloAnimator::animate(window, "windowOpacity", 1.0);
    });
    Q_UNUSED(modeFadeMilliseconds);
}

QRectF DocumentWindowController::defaultWindowFrame() const
{
    const QRectF frame = m_window->frame();
    return QRectF(frame.topLeft(),
                  QSizeF(2 * QuilloUserDefaults::windowMinXMargin() + DocumentViewController::documentViewMaxWidth(),
                         QuilloUserDefaults::windowDefaultHeight()));
}

void DocumentWindowController::displayWindowWithFrame(const QRectF& frame)
{
    m_window->setFrame(frame);
}

void DocumentWindowController::storeWindowState()
{
    if (!m_persistWindowFrame || !m_window || m_window->isInFullScreen() || !m_window->isActiveWindow())
        return;
    QuilloUserDefaults::standardUserDefaults().setDocumentWindowFrame(stringFromWindowFrame(m_window->frame()));
}

void DocumentWindowController::restoreWindowState()
{
    const QRectF visible = m_window->screenVisibleFrame();
    const QRectF stored = windowFrameFromString(QuilloUserDefaults::standardUserDefaults().documentWindowFrame());
    QList<QRectF> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << QRectF(screen->geometry());
    if (isRestorableWindowFrame(stored, screens)) {
        displayWindowWithFrame(RectFittedInRect(visible, stored));
        m_window->setPreviousWindowFrame(RectCenteredInRect(visible, defaultWindowFrame()));
    } else {
        displayWindowWithFrame(RectCenteredInRect(visible, defaultWindowFrame()));
    }
    cascadeFromFrontWindow();
    m_persistWindowFrame = true;
}

// Every window starts from the same stored frame, so a new one would hide the window the user was
// in exactly, and a new document would seem not to have opened.
void DocumentWindowController::cascadeFromFrontWindow()
{
    for (QuilloDocument* other : TextDocumentController::sharedDocumentController().documents()) {
        if (other == &m_document)
            continue;
        const auto* controller = dynamic_cast<DocumentWindowController*>(other->windowController());
        const DocumentWindow* window = controller ? controller->documentWindow() : nullptr;
        if (!window || !window->isVisible() || window->isInFullScreen())
            continue;
        const QRectF visible = m_window->screenVisibleFrame();
        QRectF frame = m_window->frame();
        frame.moveTopLeft(window->frame().topLeft() + cascadeOffset);
        // Off the bottom or the right of the screen, the steps start again from its top left.
        if (!visible.isEmpty() && !visible.contains(frame))
            frame.moveTopLeft(visible.topLeft() + cascadeOffset);
        displayWindowWithFrame(frame);
        return;
    }
}
