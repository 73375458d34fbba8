#include "app/windowing/MenuBarKeyboard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

MenuBarKeyboard::MenuBarKeyboard(QMenuBar* bar) : QObject(bar), m_bar(bar) {}

void MenuBarKeyboard::install(QMenuBar* bar)
{
    auto* keyboard = new MenuBarKeyboard(bar);
    for (QAction* item : bar->actions()) {
        QMenu* menu = item->menu();
        if (!menu)
            continue;
        menu->installEventFilter(keyboard);
        connect(menu, &QMenu::aboutToShow, keyboard, [keyboard, bar] {
            // Opened from the keyboard, the bar holds the keys already; the owner is the one
            // that had them before, which the bar keeps as well and gives back on its Escape.
            QWidget* owner = QApplication::focusWidget();
            if (owner && owner != bar && !qobject_cast<QMenu*>(owner))
                keyboard->m_keyboardOwner = owner;
        });
    }
}

bool MenuBarKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* menu = qobject_cast<QMenu*>(watched);
        // Escape in a submenu closes the submenu alone, as usual; only the bar's own menus,
        // when they are the one in front, hand the keys back.
        if (menu && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier
            && QApplication::activePopupWidget() == menu) {
            closeAndGiveBack(menu);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarKeyboard::closeAndGiveBack(QMenu* menu)
{
    menu->hide();
    // A menu opened from the keyboard (Alt and a letter) left the bar in its keyboard mode,
    // holding the focus: its own Escape ends that mode and gives the focus back.
    if (m_bar->hasFocus()) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(m_bar, &escape);
    }
    QWidget* focus = QApplication::focusWidget();
    if (m_keyboardOwner && (!focus || focus == m_bar) && m_keyboardOwner->window() == m_bar->window())
        m_keyboardOwner->setFocus(Qt::PopupFocusReason);
}
