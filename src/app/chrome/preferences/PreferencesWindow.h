#pragma once
// The preferences window: an auxiliary window that Escape closes as its close button would.

#include "app/window/EscapeClosableWindow.h"

class PreferencesWindow : public EscapeClosableWindow {
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);
};
