#pragma once
// The list of service kinds the user can add, read from the bundle's "QuilloPublishingServices"
// property list (an array of dictionaries with "identifier" and "image"), one tall row with the
// service's artwork each. A click hands the row's identifier to the delegate.

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QTableWidget;
class QuilloAddPublishingServiceViewController;

class QuilloAddPublishingServiceViewControllerDelegate {
public:
    virtual ~QuilloAddPublishingServiceViewControllerDelegate() = default;
    virtual void addPublishingServiceViewControllerWantsNewServiceForIdentifier(
        QuilloAddPublishingServiceViewController* controller, const QString& identifier) = 0;
};

class QuilloAddPublishingServiceViewController : public QWidget {
    Q_OBJECT
public:
    static QuilloAddPublishingServiceViewController* quilloAddPublishingServiceViewController();
    explicit QuilloAddPublishingServiceViewController(QWidget* parent = nullptr);

    // The rows of the bundle's list; nothing when the file is missing or unreadable.
    static std::optional<QList<QVariantMap>> loadServices();
    // The array of dictionaries of string values in an XML property list.
    static std::optional<QList<QVariantMap>> parsePropertyList(const QByteArray& data);

    void setDelegate(QuilloAddPublishingServiceViewControllerDelegate* delegate) { m_delegate = delegate; }
    const QList<QVariantMap>& services() const { return m_services; }
    QTableWidget* tableView() const { return m_tableView; }

    // Posts the prompt into the window's activity strip; the window observes it from any sender.
    void setDefaultActivityDescription();

private:
    void selectionDidChange();

    QuilloAddPublishingServiceViewControllerDelegate* m_delegate = nullptr;
    QList<QVariantMap> m_services;
    QTableWidget* m_tableView;
};
