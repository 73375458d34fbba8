/*
 * Closes the window on an unmodified Escape, and emits windowWillClose from every close event
 * before the base handler runs.
 */
#include "app/window/EscapeClosableWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

EscapeClosableWindow::EscapeClosableWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

void EscapeClosableWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape with any modifier held goes on to the base handler like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EscapeClosableWindow::closeEvent(QCloseEvent* event)
{
    emit windowWillClose();
    QWidget::closeEvent(event);
}
