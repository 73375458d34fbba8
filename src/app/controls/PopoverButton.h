#pragma once
// A push button with the popover's themed bezel, and its image or title on top.

#include "app/controls/PopoverButtonCell.h"

#include <QPushButton>

class PopoverButton : public QPushButton {
    Q_OBJECT
public:
    explicit PopoverButton(QWidget* parent = nullptr);
    explicit PopoverButton(const QString& title, QWidget* parent = nullptr);

    const PopoverButtonCell& cell() const { return m_cell; }
    // Highlighted while the pointer holds it down, or while it is checked.
    bool isHighlighted() const { return isDown() || isChecked(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopoverButtonCell m_cell;
};
