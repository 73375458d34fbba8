/*
 * Builds one row of the account lists: a 32-pixel square artwork on the left spanning both grid
 * rows, and in a stretching second column a bold 13-pixel title over an 11-pixel grey detail line.
 * prepareTable sets up the table that holds such rows.
 */
#include "publishing-ui/common/QuilloPublishingTableCellView.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

QuilloPublishingTableCellView::QuilloPublishingTableCellView(QWidget* parent)
    : QWidget(parent), m_imageView(new QLabel(this)), m_textField(new QLabel(this)), m_detailTextField(new QLabel(this))
{
    m_imageView->setFixedSize(32, 32);
    m_imageView->setScaledContents(true);
    PublishingTextStyles::setBoldFont(m_textField, 13);
    QFont detailFont = m_detailTextField->font();
    detailFont.setPixelSize(11);
    m_detailTextField->setFont(detailFont);
    QPalette palette = m_detailTextField->palette();
    palette.setColor(QPalette::WindowText, QColor(110, 110, 110));
    m_detailTextField->setPalette(palette);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(0);
    // The image spans rows 0 and 1 and is centred between them. The title hugs the bottom of row 0
    // and the detail the top of row 1, so with no vertical spacing the two texts meet at the row's
    // middle.
    layout->addWidget(m_imageView, 0, 0, 2, 1, Qt::AlignVCenter);
    layout->addWidget(m_textField, 0, 1, Qt::AlignBottom);
    layout->addWidget(m_detailTextField, 1, 1, Qt::AlignTop);
    // Only the text column stretches, so the texts take all the width left after the image, the
    // 10-pixel margins and the spacing.
    layout->setColumnStretch(1, 1);
}

void QuilloPublishingTableCellView::prepareTable(QTableWidget* table, int rowHeight)
{
    table->setColumnCount(1);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // The vertical header is hidden, but its default section size still sets every row's height.
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}
