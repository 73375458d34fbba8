/*
 * Runs the publishing preferences window. The constructor lays out fixed geometry and registers
 * its notice observers. It shows the add list when there are no accounts, and only after wiring
 * the table as the controller's delegate asks the controller to load. The right pane holds one
 * detail view at a time, swapped by presentDetailViewController, and setups run in at most one
 * window-modal dialog tracked by m_sheet. Notices from setup and account views drive the
 * controller's add, update and remove calls, the alerts and the activity strip.
 */
#include "publishing-ui/preferences/QuilloPublishingPreferencesWindowController.h"

#include "publishing-ui/common/PublishingAlerts.h"
#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/preferences/PublishingNotices.h"
#include "publishing-ui/preferences/PublishingViewFactory.h"
#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"

#include "platform/Localization.h"

#include <QDebug>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int tableWidth = 220;
constexpr int windowWidth = 720;
// Tall enough for the add list's six rows without scrolling.
constexpr int windowHeight = 470;
constexpr int bottomBarHeight = 42;
} // namespace

QuilloPublishingPreferencesWindowController::QuilloPublishingPreferencesWindowController(
    QuilloPublishingController* publishingController, QWidget* parent)
    : EscapeClosableWindow(parent), m_publishingController(publishingController)
{
    setWindowTitle(platform::localized("Publishing"));
    setFixedSize(windowWidth, windowHeight);
    // Observers must exist before presentAddPublishingServiceIfNeeded, because the add list posts
    // its prompt while it is being built. The activity view that the prompt writes to is created
    // just before that call.
    addObservations();

    m_publishingViewController = new QuilloPublishingViewController(this);
    m_publishingViewController->setGeometry(0, 0, tableWidth, windowHeight - bottomBarHeight);
    m_detailView = new QWidget(this);
    // The pane starts one pixel past the table: with a 720-pixel window and a 220-pixel table it
    // begins at 221, is 499 wide, and is 428 tall above the 42-pixel bar.
    m_detailView->setGeometry(tableWidth + 1, 0, windowWidth - tableWidth - 1, windowHeight - bottomBarHeight);
    m_addNewServiceButton = new QPushButton(this);
    m_addNewServiceButton->setIcon(QIcon(QPServiceKind::publishingImage(QStringLiteral("QPPlusIconTemplate"))));
    m_addNewServiceButton->setToolTip(platform::localized("Add a publishing service"));
    m_addNewServiceButton->setGeometry(8, windowHeight - bottomBarHeight + 8, 28, 26);
    connect(m_addNewServiceButton, &QPushButton::clicked, this, [this] { addNewServiceAction(); });
    m_activityView = new QuilloPublishingActivityView(this);
    m_activityView->setGeometry(tableWidth, windowHeight - bottomBarHeight + 9, windowWidth - tableWidth - 20, 24);

    // Checked before the controller is wired and loadServices runs. A null controller always leads
    // to the add list.
    presentAddPublishingServiceIfNeeded();

    m_publishingViewController->setPublishingController(m_publishingController);
    m_publishingViewController->setDelegate(this);
    if (m_publishingController) {
        // The table, not the window, receives the controller's delegate calls; the destructor
        // resets this only if the table is still the delegate.
        m_publishingController->setDelegate(m_publishingViewController);
        m_publishingController->loadServices();
    }
}

QuilloPublishingPreferencesWindowController::~QuilloPublishingPreferencesWindowController()
{
    // Removes every observer registered under m_observations, so no lambda capturing this runs
    // after the window is gone.
    platform::NotificationCenter::defaultCenter().removeObservers(&m_observations);
    if (m_publishingController && m_publishingController->delegate() == m_publishingViewController)
        m_publishingController->setDelegate(nullptr);
    // m_sheet is cleared once a sheet has finished, so only a sheet that is still open is deleted
    // here.
    delete m_sheet;
}

void QuilloPublishingPreferencesWindowController::presentPreferencesWindow()
{
    show();
    raise();
    activateWindow();
}

// --- Detail pane ---------------------------------------------------------------------------------

void QuilloPublishingPreferencesWindowController::presentAddPublishingServiceIfNeeded()
{
    // A missing service list counts as empty.
    if (!m_publishingController || m_publishingController->services().value_or(QuilloPublishingController::ServiceList()).isEmpty())
        presentAddPublishingService();
}

void QuilloPublishingPreferencesWindowController::presentAddPublishingService()
{
    // Deselecting keeps the table from showing an account while the pane holds the add list. The
    // add button stays disabled until an account is selected again.
    m_publishingViewController->selectService(nullptr);
    m_addNewServiceButton->setEnabled(false);
    auto* list = QuilloAddPublishingServiceViewController::quilloAddPublishingServiceViewController();
    list->setDelegate(this);
    presentDetailViewController(list);
}

void QuilloPublishingPreferencesWindowController::presentDetailViewController(QWidget* controller)
{
    // Held as a QPointer so that a view already destroyed is not deleted a second time.
    QPointer<QWidget> previous = m_detailViewController;
    // Every widget child is hidden, not only the tracked view, so that nothing else left in the
    // pane shows under the new view.
    for (QObject* child : m_detailView->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->hide();
    }
    m_detailViewController = controller;
    if (controller) {
        controller->setParent(m_detailView);
        controller->setGeometry(m_detailView->rect());
        controller->show();
    }
    // The previous view may be the one whose notice brought us here.
    if (previous && previous != controller)
        previous->deleteLater();
}

void QuilloPublishingPreferencesWindowController::addNewServiceAction()
{
    presentAddPublishingService();
}

void QuilloPublishingPreferencesWindowController::viewControllerDidSelectService(
    QuilloPublishingViewController*, const std::shared_ptr<QPPublishingService>& service)
{
    m_addNewServiceButton->setEnabled(true);
    m_activityView->clearActivityText();
    // Null for an account of an unknown kind, which leaves the pane empty.
    QuilloPublishingConfigViewController* account = PublishingViewFactory::configViewControllerForService(service);
    presentDetailViewController(account);
    // prepareForPresentation runs only after the view has its parent and geometry and is shown.
    if (account)
        account->prepareForPresentation();
}

// --- Setup sheet ---------------------------------------------------------------------------------

void QuilloPublishingPreferencesWindowController::addPublishingServiceViewControllerWantsNewServiceForIdentifier(
    QuilloAddPublishingServiceViewController*, const QString& identifier)
{
    if (QWidget* setup = PublishingViewFactory::setupViewControllerForIdentifier(identifier))
        presentModalViewController(setup);
}

void QuilloPublishingPreferencesWindowController::presentModalViewController(QWidget* controller)
{
    // Only one sheet at a time: a request made while a sheet is open is ignored.
    if (m_sheet)
        return;
    auto* sheet = new QDialog(this);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet takes the view's size, and follows it when the view grows (to show a long failure).
    controller->setFixedSize(controller->size());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(controller);
    // The view's buttons were made outside any dialog, so the sheet does not know its default
    // button yet; on showing it would take the first button it finds (Cancel) for Return.
    for (auto* button : controller->findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            button->setDefault(false);
            button->setDefault(true);
        }
    }
    m_modalViewController = controller;
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // An ended sheet no longer stands in the way of the next one, though it is deleted later.
        if (m_sheet == sheet)
            m_sheet = nullptr;
        // Cleared however the sheet ended, so dismissModalViewController does nothing afterwards.
        m_modalViewController = nullptr;
        sheet->hide();
        sheet->deleteLater();
    });
    // open shows the dialog window-modal and returns at once; the outcome arrives later as a
    // notice.
    sheet->open();
}

void QuilloPublishingPreferencesWindowController::dismissModalViewController()
{
    // Does nothing when no sheet is open, so repeated finish, cancel or fail notices have no
    // further effect.
    if (m_modalViewController && m_sheet)
        m_sheet->done(QDialog::Accepted);
}

// --- Notifications -------------------------------------------------------------------------------

void QuilloPublishingPreferencesWindowController::addObservations()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(QuilloPublishingDidFinishServiceSetupNotification, nullptr,
        [this](const platform::Notification& notification) {
            // The sheet is ended before the account is added, so any error alert opens over the
            // window and not over the sheet.
            dismissModalViewController();
            if (!m_publishingController)
                return;
            platform::Error error;
            const auto listed = m_publishingController->addPublishingService(PublishingNotices::serviceOf(notification), &error);
            // The table selects whatever the controller returns, even when an error is also
            // reported.
            m_publishingViewController->selectService(listed);
            if (error.isValid())
                PublishingAlerts::presentError(error, this);
        }, &m_observations);
    center.addObserver(QuilloPublishingDidCancelServiceSetupNotification, nullptr,
        [this](const platform::Notification&) { dismissModalViewController(); }, &m_observations);
    center.addObserver(QuilloPublishingDidFailServiceSetupNotification, nullptr,
        [this](const platform::Notification& notification) {
            const platform::Error error = PublishingNotices::errorOf(notification);
            // Only the underlying error's domain and code are logged; the alert shows the outer
            // error.
            if (const platform::Error underlying = error.underlyingError(); underlying.isValid())
                qWarning().noquote() << QStringLiteral("Failed to setup publishing service. Error:\n%1")
                                            .arg(underlying.domain + QLatin1Char(' ') + QString::number(underlying.code));
            PublishingAlerts::presentError(error, this);
            dismissModalViewController();
        }, &m_observations);
    center.addObserver(QuilloPublishingDidUpdateServiceNotification, nullptr,
        [this](const platform::Notification& notification) {
            if (m_publishingController)
                m_publishingController->updatePublishingService(PublishingNotices::serviceOf(notification));
        }, &m_observations);
    center.addObserver(QuilloPublishingShouldDeleteServiceNotification, nullptr,
        [this](const platform::Notification& notification) {
            if (m_publishingController)
                m_publishingController->removePublishingService(PublishingNotices::serviceOf(notification));
            // Removing the last account brings the add list back.
            presentAddPublishingServiceIfNeeded();
        }, &m_observations);
    center.addObserver(QuilloPublishingDidInvalidateServiceCredentialsNotification, nullptr,
        [this](const platform::Notification& notification) {
            const auto service = PublishingNotices::serviceOf(notification);
            if (m_publishingController)
                m_publishingController->removePublishingService(service);
            presentAddPublishingServiceIfNeeded();
            // A null service gives the alert an empty detail.
            PublishingAlerts::showServiceDisabledAlert(service ? service->serviceDetail() : QString(), this);
        }, &m_observations);
    center.addObserver(QuilloPublishingActivityNotification, nullptr,
        [this](const platform::Notification& notification) {
            const QVariantMap& info = notification.userInfo;
            // An error notice clears the strip and shows an alert. Otherwise a missing key reads
            // as empty text and false for the spinner.
            if (info.contains(QuilloPublishingActivityError)) {
                m_activityView->clearActivityText();
                PublishingAlerts::presentError(info.value(QuilloPublishingActivityError).value<platform::Error>(), this);
                return;
            }
            m_activityView->setActivityText(info.value(QuilloPublishingActivityDescription).toString(),
                                            info.value(QuilloPublishingActivityDisplayProgressIndicator).toBool());
        }, &m_observations);
}
