#pragma once
// The table of configured accounts in the publishing preferences: one row per account of the
// registry, "No services" over an empty table, and the selected account reported to its delegate.

#include "publishing/QuilloPublishingController.h"

#include <QWidget>

class QTableWidget;
class QuilloPublishingViewController;

class QuilloPublishingViewControllerDelegate {
public:
    virtual ~QuilloPublishingViewControllerDelegate() = default;
    virtual void viewControllerDidSelectService(QuilloPublishingViewController* controller,
                                                const std::shared_ptr<QPPublishingService>& service) = 0;
};

class QuilloPublishingViewController : public QWidget, public QuilloPublishingControllerDelegate {
    Q_OBJECT
public:
    using ServiceList = QuilloPublishingController::ServiceList;

    explicit QuilloPublishingViewController(QWidget* parent = nullptr);

    void setPublishingController(QuilloPublishingController* controller) { m_publishingController = controller; }
    void setDelegate(QuilloPublishingViewControllerDelegate* delegate) { m_delegate = delegate; }
    const ServiceList& services() const { return m_services; }
    QTableWidget* tableView() const { return m_tableView; }
    QWidget* emptyStateView();
    bool isShowingEmptyState() const;

    // Selects the account's row, or clears the selection for nothing or an unlisted account.
    void selectService(const std::shared_ptr<QPPublishingService>& service);
    bool hasServices() const { return !m_services.isEmpty(); }
    void updateEmptyState();

    void publishingControllerDidLoadServices(QuilloPublishingController* controller, const ServiceList& services) override;
    void publishingControllerDidUpdateServiceAtIndex(QuilloPublishingController* controller, quint64 index) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadRow(int row);
    void selectionDidChange();

    QuilloPublishingController* m_publishingController = nullptr;
    QuilloPublishingViewControllerDelegate* m_delegate = nullptr;
    ServiceList m_services;
    QTableWidget* m_tableView;
    QWidget* m_emptyStateView = nullptr;
};
