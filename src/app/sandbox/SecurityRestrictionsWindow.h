#pragma once
// The window that lists local resources Quillo could not reach and lets the user grant each.
// It can become the main window; Escape closes it like its close button, and Return presses its
// default button.

#include "app/window/EscapeClosableWindow.h"

class QPushButton;

class SecurityRestrictionsWindow : public EscapeClosableWindow {
    Q_OBJECT
public:
    explicit SecurityRestrictionsWindow(QWidget* parent = nullptr);

    void setDefaultButton(QPushButton* button) { m_defaultButton = button; }
    QPushButton* defaultButton() const { return m_defaultButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_defaultButton = nullptr;
};
