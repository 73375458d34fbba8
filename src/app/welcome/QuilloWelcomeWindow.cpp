/*
 * Gives the window its object name; the rest comes from EscapeClosableWindow.
 */
#include "app/welcome/QuilloWelcomeWindow.h"

QuilloWelcomeWindow::QuilloWelcomeWindow(QWidget* parent) : EscapeClosableWindow(parent)
{
    setObjectName(QStringLiteral("QuilloWelcomeWindow"));
}
