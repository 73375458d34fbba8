#pragma once
// The welcome tour's window: it never becomes the main window, and Escape closes it.

#include "app/window/EscapeClosableWindow.h"

class QuilloWelcomeWindow : public EscapeClosableWindow {
    Q_OBJECT
public:
    explicit QuilloWelcomeWindow(QWidget* parent = nullptr);

    bool canBecomeMainWindow() const { return false; }
};
