#include "app/window/ShowWithoutActivating.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

// Qt hands the attribute to the window system only when it makes the native window; one made
// earlier carries it in this property of its QWindow, which the window system reads at each show.
void askNotToActivate(QWidget* window, bool on)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating, on);
    if (QWindow* handle = window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", on);
}

} // namespace

void showWithoutActivating(QWidget* window)
{
    const QPointer<QWidget> active = QApplication::activeWindow();
    const bool askedBefore = window->testAttribute(Qt::WA_ShowWithoutActivating);
    askNotToActivate(window, true);
    window->show();
    // Only this showing: shown again later (a mode change, the writer's own Window menu), the
    // window comes up as windows do.
    if (!askedBefore)
        askNotToActivate(window, false);
    // Queued after whatever activation the showing itself caused, so that the last word is the
    // writer's window.
    if (active && active != window && active->isVisible())
        active->activateWindow();
}
