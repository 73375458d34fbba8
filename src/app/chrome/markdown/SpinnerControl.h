#pragma once
// A plain control that shows a white spinning-wheel cell; the cell redraws it on each step.

#include "app/chrome/markdown/WhiteIntermProgIndicator.h"

#include <QWidget>

class SpinnerControl : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerControl(QWidget* parent = nullptr);

    WhiteIntermProgIndicator* cell() const { return m_cell; }
    // Takes the cell (a child from then on) and makes this control its parent control.
    void setCell(WhiteIntermProgIndicator* cell);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WhiteIntermProgIndicator* m_cell = nullptr;
};
