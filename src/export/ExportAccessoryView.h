#pragma once
// The small view that export panels carry below the file chooser: one checkbox with a title.

#include <QString>

class QCheckBox;
class QWidget;

// A view holding one checkbox, sized to fit its title with some room below; the checkbox is
// reachable through checkboxOfAccessoryView().
QWidget* makeCheckboxAccessoryView(const QString& title, bool checked);
QCheckBox* checkboxOfAccessoryView(QWidget* view);
