#pragma once
// The registry of the user's configured publishing accounts: an ordered list that refuses a second
// account with the same identity, stored whole as one keyed archive (root: the array of accounts)
// under "QuilloPublishingServices" in the user defaults, and reported to one delegate when it
// changes. Main thread only.

#include "publishing/QPPublishingService.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QuilloPublishingController;

class QuilloPublishingControllerDelegate {
public:
    virtual ~QuilloPublishingControllerDelegate() = default;
    // The whole list was loaded or changed.
    virtual void publishingControllerDidLoadServices(QuilloPublishingController* controller,
                                                     const QList<std::shared_ptr<QPPublishingService>>& services) = 0;
    // The account at that index changed its configuration.
    virtual void publishingControllerDidUpdateServiceAtIndex(QuilloPublishingController* controller, quint64 index) = 0;
};

class QuilloPublishingController {
public:
    using ServiceList = QList<std::shared_ptr<QPPublishingService>>;

    static inline const QString PublishingServicesKey = QStringLiteral("QuilloPublishingServices");
    static inline const QString ErrorDomain = QStringLiteral("PublishingController");

    // Loads the stored accounts at once.
    QuilloPublishingController();

    QuilloPublishingControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QuilloPublishingControllerDelegate* delegate) { m_delegate = delegate; }
    // Absent until something was loaded or stored; an absent list counts as empty.
    const std::optional<ServiceList>& services() const { return m_services; }
    void setServices(const std::optional<ServiceList>& services) { m_services = services; }

    void loadServices();
    // Appends and saves the account, or, when an equal one is listed, returns that one and gives
    // the "Service already exists" error (code -1) without changing anything.
    std::shared_ptr<QPPublishingService> addPublishingService(const std::shared_ptr<QPPublishingService>& service,
                                                              platform::Error* error = nullptr);
    // Removes every listed account equal to the given one.
    void removePublishingService(const std::shared_ptr<QPPublishingService>& service);
    // Saves the whole list after the account changed in place, then reports its index.
    void updatePublishingService(const std::shared_ptr<QPPublishingService>& service);

    // The stored list, or nothing when none is stored or it cannot be read.
    static std::optional<ServiceList> loadCurrentServices();
    static void saveCurrentServices(const ServiceList& services);

private:
    QuilloPublishingControllerDelegate* m_delegate = nullptr;
    std::optional<ServiceList> m_services;
};
