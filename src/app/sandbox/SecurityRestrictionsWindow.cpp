#include "app/sandbox/SecurityRestrictionsWindow.h"

#include <QKeyEvent>
#include <QPushButton>

SecurityRestrictionsWindow::SecurityRestrictionsWindow(QWidget* parent) : EscapeClosableWindow(parent)
{
    setObjectName(QStringLiteral("SecurityRestrictions"));
}

void SecurityRestrictionsWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_defaultButton && m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    EscapeClosableWindow::keyPressEvent(event);
}
