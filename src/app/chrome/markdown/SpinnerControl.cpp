/*
 * Hosts one spinner cell and paints it in the widget's full rectangle. It ignores mouse input,
 * takes ownership of the cell it is given, and repaints whenever the cell asks through its
 * parent-control link.
 */
#include "app/chrome/markdown/SpinnerControl.h"

#include <QPainter>

SpinnerControl::SpinnerControl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpinnerControl::setCell(WhiteIntermProgIndicator* cell)
{
    // Replacing a cell deletes the old one. Passing the same cell again keeps it alive.
    if (m_cell && m_cell != cell)
        delete m_cell;
    m_cell = cell;
    if (cell) {
        cell->setParent(this);
        cell->setParentControl(this);
    }
    update();
}

void SpinnerControl::paintEvent(QPaintEvent*)
{
    if (!m_cell)
        return;
    QPainter painter(this);
    // Widgets draw with y downward: a flipped view.
    m_cell->drawWithFrame(painter, QRectF(rect()), true);
}
