#pragma once
// The base of the account views that the publishing preferences show for a selected account:
// it keeps the account and tells the preferences window about changes, sign-outs, lost
// credentials and activity through the publishing notifications.

#include "publishing/QPPublishingService.h"

#include <QWidget>

#include <memory>
#include <optional>

class QuilloPublishingConfigViewController : public QWidget {
    Q_OBJECT
public:
    explicit QuilloPublishingConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                  QWidget* parent = nullptr);

    std::shared_ptr<QPPublishingService> service() const { return m_service; }
    // Sent right after the view was placed in the detail pane.
    virtual void prepareForPresentation() {}

    void notifyDidUpdateService();
    void notifyShouldDeleteService();
    void notifyDidInvalidateServiceCredentials();
    void notifyActivityWithDescription(const std::optional<QString>& description, bool displayProgress);

private:
    std::shared_ptr<QPPublishingService> m_service;
};
