/*
 * Builds a view holding one centred checkbox for export panels, and finds that checkbox again by
 * its object name, so callers only need to keep the view pointer.
 */
#include "export/ExportAccessoryView.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QWidget>

QWidget* makeCheckboxAccessoryView(const QString& title, bool checked)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 15, 0, 15);
    auto* checkbox = new QCheckBox(title, view);
    // This name is what checkboxOfAccessoryView() looks the checkbox up by.
    checkbox->setObjectName(QStringLiteral("accessoryCheckbox"));
    checkbox->setChecked(checked);
    layout->addWidget(checkbox, 0, Qt::AlignHCenter);
    view->adjustSize();
    return view;
}

QCheckBox* checkboxOfAccessoryView(QWidget* view)
{
    return view ? view->findChild<QCheckBox*>(QStringLiteral("accessoryCheckbox")) : nullptr;
}
