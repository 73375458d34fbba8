#pragma once
// A pop-up button (a combo box of choices) drawn with the popover's bezel and arrows.

#include "app/controls/PopoverPopUpButtonCell.h"

#include <QComboBox>

class PopoverPopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit PopoverPopUpButton(QWidget* parent = nullptr);

    PopoverPopUpButtonCell& cell() { return m_cell; }
    const PopoverPopUpButtonCell& cell() const { return m_cell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopoverPopUpButtonCell m_cell;
};
