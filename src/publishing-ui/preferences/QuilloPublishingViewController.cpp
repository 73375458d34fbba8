/*
 * Shows a one-column table with a row per account handed over by the publishing controller, lays
 * an image and "No services" over it when the list is empty, and reports the selected row's
 * account to the delegate. A full load replaces the stored list, rebuilds every row with the
 * table's signals blocked, then selects the first account and updates the overlay. A
 * single-account update rebuilds just that row's cell widget. The overlay is built on first need
 * and follows the widget's size on every resize.
 */
#include "publishing-ui/preferences/QuilloPublishingViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/common/QuilloPublishingTableCellView.h"

#include "platform/Localization.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

QuilloPublishingViewController::QuilloPublishingViewController(QWidget* parent)
    : QWidget(parent), m_tableView(new QTableWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    QuilloPublishingTableCellView::prepareTable(m_tableView, 52);
    // Every selection change, whether made by the user or by selectService, ends in
    // selectionDidChange.
    connect(m_tableView, &QTableWidget::itemSelectionChanged, this, [this] { selectionDidChange(); });
}

// Built on the first call and cached, so later calls return the same widget. It starts hidden, and
// only updateEmptyState shows it.
QWidget* QuilloPublishingViewController::emptyStateView()
{
    if (m_emptyStateView)
        return m_emptyStateView;
    m_emptyStateView = new QWidget(this);
    // Clicks pass through the overlay to the table underneath.
    m_emptyStateView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyStateView->setGeometry(rect());
    auto* layout = new QVBoxLayout(m_emptyStateView);
    layout->addStretch();
    auto* image = new QLabel(m_emptyStateView);
    image->setPixmap(QPServiceKind::publishingImage(QStringLiteral("PublishingEmptyStateImage")));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    auto* text = new QLabel(platform::localized("No services"), m_emptyStateView);
    PublishingTextStyles::setBoldFont(text, 13);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: rgba(0,0,0,51);"));
    text->setObjectName(QStringLiteral("emptyStateText"));
    layout->addWidget(text);
    layout->addStretch();
    m_emptyStateView->hide();
    return m_emptyStateView;
}

bool QuilloPublishingViewController::isShowingEmptyState() const
{
    // False until the overlay has been built, and false while it is hidden.
    return m_emptyStateView && m_emptyStateView->isVisibleTo(this);
}

void QuilloPublishingViewController::updateEmptyState()
{
    // With no services the overlay is sized to the widget, shown and raised so it is drawn above
    // the table, and the table's grid lines are turned off under it.
    if (!hasServices()) {
        emptyStateView()->setGeometry(rect());
        emptyStateView()->show();
        emptyStateView()->raise();
        m_tableView->setShowGrid(false);
    } else if (m_emptyStateView) {
        m_emptyStateView->hide();
        m_tableView->setShowGrid(true);
    }
}

void QuilloPublishingViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_emptyStateView)
        m_emptyStateView->setGeometry(rect());
}

void QuilloPublishingViewController::publishingControllerDidLoadServices(QuilloPublishingController*,
                                                                         const ServiceList& services)
{
    m_services = services;
    {
        // Rebuilding the rows is not a choice of the user's.
        const QSignalBlocker blocker(m_tableView);
        // The row count is set before the rows are filled because reloadRow writes into existing
        // row indexes.
        m_tableView->clearContents();
        m_tableView->setRowCount(int(m_services.size()));
        for (int row = 0; row < m_services.size(); ++row)
            reloadRow(row);
        // The selection is cleared while signals are still blocked, so no report goes out for it.
        // The selectService call below then makes the only report, for the first account.
        m_tableView->clearSelection();
    }
    if (!m_services.isEmpty())
        selectService(m_services.first());
    updateEmptyState();
}

void QuilloPublishingViewController::publishingControllerDidUpdateServiceAtIndex(QuilloPublishingController*,
                                                                                  quint64 index)
{
    // An index at or past the end of the stored list is ignored, which also keeps the later cast
    // to int within range.
    if (index < quint64(m_services.size()))
        reloadRow(int(index));
}

void QuilloPublishingViewController::reloadRow(int row)
{
    const auto& service = m_services.at(row);
    // A new cell widget is made on every reload; setCellWidget deletes any widget it replaces in
    // that cell.
    auto* cell = new QuilloPublishingTableCellView();
    cell->imageView()->setPixmap(QPServiceKind::imageForService(service.get()));
    // A null account or a null title shows "No configuration". An empty but non-null title is
    // shown as empty.
    const QString title = service ? service->serviceTitle() : QString();
    cell->textField()->setText(title.isNull() ? platform::localized("No configuration") : title);
    cell->detailTextField()->setText(service ? service->serviceDetail() : QString());
    // An empty item is created only when the cell has none, so reloads keep the existing item.
    if (!m_tableView->item(row, 0))
        m_tableView->setItem(row, 0, new QTableWidgetItem());
    m_tableView->setCellWidget(row, 0, cell);
}

void QuilloPublishingViewController::selectService(const std::shared_ptr<QPPublishingService>& service)
{
    // indexOf compares the shared pointers, so only the same account object matches, not an equal
    // one. A null account gives -1.
    const qsizetype index = service ? m_services.indexOf(service) : -1;
    if (index < 0) {
        m_tableView->clearSelection();
        return;
    }
    m_tableView->selectRow(int(index));
}

void QuilloPublishingViewController::selectionDidChange()
{
    const auto selected = m_tableView->selectionModel()->selectedRows();
    // Only the first selected row is reported, and nothing is reported when there is no delegate.
    if (selected.isEmpty() || !m_delegate)
        return;
    const int row = selected.first().row();
    if (row < m_services.size())
        m_delegate->viewControllerDidSelectService(this, m_services.at(row));
}
