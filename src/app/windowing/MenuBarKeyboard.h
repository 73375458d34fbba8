#pragma once
// The keyboard of a document window while its menu bar is used: Escape in one of the bar's menus
// closes it and gives the keys back to the widget that had them before the menu opened (the
// text, as a rule). Left to itself, the bar would keep the keyboard with the menu's title lit
// until a second Escape or a click, and the words typed meanwhile would be lost.

#include <QObject>
#include <QPointer>

class QMenu;
class QMenuBar;
class QWidget;

class MenuBarKeyboard : public QObject {
public:
    // Watches the bar's menus as they stand now; the helper lives as long as the bar.
    static void install(QMenuBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MenuBarKeyboard(QMenuBar* bar);
    void closeAndGiveBack(QMenu* menu);

    QMenuBar* m_bar;
    // Who had the keys when a menu of the bar opened.
    QPointer<QWidget> m_keyboardOwner;
};
