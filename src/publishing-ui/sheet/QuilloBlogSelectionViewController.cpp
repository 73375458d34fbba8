/*
 * Lists the usable accounts as one-column table rows and reports the user's choice to its
 * delegate. Next or a double click hands over the chosen row's account, and Cancel only tells the
 * delegate, which decides what happens next. Setting the accounts rebuilds every row.
 */
#include "publishing-ui/sheet/QuilloBlogSelectionViewController.h"

#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/common/QuilloPublishingTableCellView.h"

#include "platform/Localization.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int viewWidth = 560;
constexpr int viewHeight = 290;
constexpr int rowHeight = 52;
} // namespace

QuilloBlogSelectionViewController* QuilloBlogSelectionViewController::quilloBlogSelectionViewController()
{
    return new QuilloBlogSelectionViewController();
}

QuilloBlogSelectionViewController::QuilloBlogSelectionViewController(QWidget* parent)
    : QWidget(parent), m_tableView(new QTableWidget(this)), m_cancelButton(new QPushButton(this)),
      m_nextButton(new QPushButton(this))
{
    resize(viewWidth, viewHeight);
    m_cancelButton->setText(platform::localized("Cancel"));
    m_nextButton->setText(platform::localized("Next"));
    // Both buttons sit 40 pixels above the bottom edge, at y 250 of the 290-pixel view; Next's
    // left edge is 440, 120 from the right.
    m_cancelButton->setGeometry(20, viewHeight - 40, 100, 28);
    m_nextButton->setGeometry(viewWidth - 120, viewHeight - 40, 100, 28);
    m_nextButton->setDefault(true);

    // The table fills 520 by 214 pixels from y 16, so it ends at 230, 20 pixels above the buttons.
    m_tableView->setGeometry(20, 16, viewWidth - 40, viewHeight - 16 - 60);
    QuilloPublishingTableCellView::prepareTable(m_tableView, rowHeight);
    m_tableView->setShowGrid(true);
    m_tableView->setStyleSheet(QStringLiteral("QTableWidget { background: rgb(242,242,242); gridline-color: rgb(242,242,242); }"));
    // Next follows the selection: it is enabled only while at least one row is selected.
    connect(m_tableView, &QTableWidget::itemSelectionChanged, this,
            [this] { m_nextButton->setEnabled(!m_tableView->selectionModel()->selectedRows().isEmpty()); });
    connect(m_tableView, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { nextAction(row); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { nextAction(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelAction(); });
    reloadData();
    // Disabled after the first fill because no row is selected yet; the selection handler enables
    // it later.
    m_nextButton->setEnabled(false);
}

void QuilloBlogSelectionViewController::setServices(const ServiceList& services)
{
    m_services = services;
    reloadData();
}

void QuilloBlogSelectionViewController::reloadData()
{
    m_tableView->clearContents();
    m_tableView->setRowCount(int(m_services.size()));
    for (int row = 0; row < m_services.size(); ++row) {
        const auto& service = m_services.at(row);
        // A null account gets an empty title and an empty detail.
        auto* cell = new QuilloPublishingTableCellView();
        cell->imageView()->setPixmap(QPServiceKind::imageForService(service.get()));
        cell->textField()->setText(service ? service->serviceTitle() : QString());
        cell->detailTextField()->setText(service ? service->serviceDetail() : QString());
        m_tableView->setItem(row, 0, new QTableWidgetItem());
        m_tableView->setCellWidget(row, 0, cell);
    }
}

void QuilloBlogSelectionViewController::nextAction(int clickedRow)
{
    const auto selected = m_tableView->selectionModel()->selectedRows();
    // The selection wins over the clicked row. With neither, row is -1 and nothing is reported,
    // which also happens when there is no delegate.
    const int row = selected.isEmpty() ? clickedRow : selected.first().row();
    if (row < 0 || row >= m_services.size() || !m_delegate)
        return;
    m_delegate->blogSelectionViewControllerDidSelectService(this, m_services.at(row));
}

void QuilloBlogSelectionViewController::cancelAction()
{
    if (m_delegate)
        m_delegate->blogSelectionViewControllerDidCancel(this);
}
