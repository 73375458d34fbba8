#pragma once
// The publishing preferences window: the table of configured accounts on the left, the add-service
// list or the selected account's view on the right, an add button and an activity strip. Setups
// run in a sheet of this window; their outcome, and every change an account view makes, arrive as
// publishing notifications, which this window alone observes.

#include "publishing-ui/preferences/PublishingViewFactory.h"
#include "publishing-ui/preferences/QuilloAddPublishingServiceViewController.h"
#include "publishing-ui/preferences/QuilloPublishingViewController.h"

#include "app/window/EscapeClosableWindow.h"

#include "platform/NotificationCenter.h"

#include <QPointer>

class QDialog;
class QPushButton;
class QuilloPublishingActivityView;

class QuilloPublishingPreferencesWindowController : public EscapeClosableWindow,
                                                    public QuilloPublishingViewControllerDelegate,
                                                    public QuilloAddPublishingServiceViewControllerDelegate {
    Q_OBJECT
public:
    explicit QuilloPublishingPreferencesWindowController(QuilloPublishingController* publishingController,
                                                         QWidget* parent = nullptr);
    ~QuilloPublishingPreferencesWindowController() override;

    void presentPreferencesWindow();

    QuilloPublishingController* publishingController() const { return m_publishingController; }
    QuilloPublishingViewController* publishingViewController() const { return m_publishingViewController; }
    QWidget* detailView() const { return m_detailView; }
    QWidget* detailViewController() const { return m_detailViewController; }
    QWidget* modalViewController() const { return m_modalViewController; }
    QPushButton* addNewServiceButton() const { return m_addNewServiceButton; }
    QuilloPublishingActivityView* activityView() const { return m_activityView; }

    void addNewServiceAction();
    void viewControllerDidSelectService(QuilloPublishingViewController* controller,
                                        const std::shared_ptr<QPPublishingService>& service) override;
    void addPublishingServiceViewControllerWantsNewServiceForIdentifier(
        QuilloAddPublishingServiceViewController* controller, const QString& identifier) override;

    // The six identifiers of the add flow, as the view factory names them.
    static QString serviceIdentifier(const QString& kind) { return PublishingViewFactory::serviceIdentifier(kind); }

private:
    void presentAddPublishingServiceIfNeeded();
    void presentAddPublishingService();
    void presentDetailViewController(QWidget* controller);
    void presentModalViewController(QWidget* controller);
    void dismissModalViewController();
    void addObservations();

    QuilloPublishingController* m_publishingController;
    QuilloPublishingViewController* m_publishingViewController = nullptr;
    QWidget* m_detailView = nullptr;
    QPointer<QWidget> m_detailViewController;
    QPointer<QWidget> m_modalViewController;
    QPointer<QDialog> m_sheet;
    QPushButton* m_addNewServiceButton = nullptr;
    QuilloPublishingActivityView* m_activityView = nullptr;
    QObject m_observations;
};
