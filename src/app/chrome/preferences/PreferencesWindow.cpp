#include "app/chrome/preferences/PreferencesWindow.h"

PreferencesWindow::PreferencesWindow(QWidget* parent) : EscapeClosableWindow(parent)
{
    // A plain window of its own: closing it never ends the application's life or the document's.
    setAttribute(Qt::WA_QuitOnClose, false);
}
