/*
 * Runs the publish sheet, a window-modal dialog over the document window with a row of
 * breadcrumbs, a separator, and a detail area holding one step at a time. The first step is an
 * empty-state notice when no account is usable, the account list when several are, or the options
 * of the only account. Options lead to publishing and then to the result step. Every step goes
 * through presentDetailViewController, which animates the window to the step's height and only
 * then puts the step into the detail area. The sheet is the delegate of all three steps and
 * publishes through the chosen service, handling a password request and authentication failures
 * along the way.
 */
#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"

#include "publishing-ui/common/PublishingAlerts.h"
#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/sheet/QPPublishingOptionsFactory.h"
#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"
#include "publishing-ui/sheet/QuilloBreadcrumbsView.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/metaweblog/QPMetaWeblog.h"

#include "platform/Dispatch.h"
#include "platform/Localization.h"

#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>

namespace {

constexpr int sheetWidth = 560;
constexpr int breadcrumbsHeight = 44;
constexpr int separatorHeight = 2;
constexpr int activityHeight = 24;
// Length of every window-height animation, in milliseconds.
constexpr int resizeDuration = 200;

// With no usable account the sheet still has to be closable.
class EmptyStateView : public QWidget {
public:
    explicit EmptyStateView(QuilloPublishActionWindowController* sheet)
    {
        resize(sheetWidth, 140);
        auto* label = new QLabel(platform::localized("None of your publishing services is ready to use."), this);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(20, 24, sheetWidth - 40, 40);
        auto* close = new QPushButton(platform::localized("Close"), this);
        // Close sits 44 pixels above the bottom of the 140-pixel view, at y 96, and ends the sheet
        // through closeWindow.
        close->setGeometry(sheetWidth - 120, 140 - 44, 100, 28);
        QObject::connect(close, &QPushButton::clicked, sheet, &QuilloPublishActionWindowController::closeWindow);
    }
};

} // namespace

QuilloPublishActionWindowController::QuilloPublishActionWindowController(QWidget* documentWindow)
    : QDialog(documentWindow)
{
    // Window-modal: only the document window is blocked while the sheet is up.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(platform::localized("Publish"));
    // The starting height is 44 + 2 + 200 = 246; each presented step then animates it to fit.
    resize(sheetWidth, breadcrumbsHeight + separatorHeight + 200);

    m_breadcrumbsView = new QuilloBreadcrumbsView(this);
    m_breadcrumbsView->setGeometry(20, 0, sheetWidth - 40, breadcrumbsHeight);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(0, breadcrumbsHeight, sheetWidth, separatorHeight);
    m_detailView = new QWidget(this);
    m_detailView->setGeometry(0, breadcrumbsHeight + separatorHeight, sheetWidth, 200);
    m_activityView = new QuilloPublishingActivityView(m_detailView);
    // The activity line starts in the detail area, 130 pixels in from each side and 300 pixels
    // wide; each presented step takes it over.
    m_activityView->setGeometry(130, 0, sheetWidth - 260, activityHeight);
}

QuilloPublishActionWindowController::~QuilloPublishActionWindowController()
{
    // Stopped first so that no further animation step resizes a window that is being destroyed.
    if (m_resizeAnimation)
        m_resizeAnimation->stop();
    // A step waiting for the resize to end has no parent yet.
    if (m_detailViewController && !m_detailViewController->parent())
        delete m_detailViewController;
}

void QuilloPublishActionWindowController::setPublishingController(QuilloPublishingController* controller)
{
    m_publishingController = controller;
    // With no controller, or one that has no services yet, the sheet has no accounts.
    setServices(controller ? controller->services().value_or(ServiceList()) : ServiceList());
}

void QuilloPublishActionWindowController::setServices(const ServiceList& services)
{
    m_services.clear();
    for (const auto& service : services) {
        // Only non-null accounts with a valid configuration count. Every later count, breadcrumb
        // position and first-step choice is made over this filtered list.
        if (service && service->hasValidConfig())
            m_services.append(service);
    }
}

void QuilloPublishActionWindowController::presentModalWindowController()
{
    // Builds the breadcrumbs and the first step before the dialog shows; open returns at once and
    // leaves the dialog window-modal.
    windowDidLoad();
    open();
}

void QuilloPublishActionWindowController::windowDidLoad()
{
    // This guard keeps a second presentation from adding the breadcrumbs again or replacing the
    // step.
    if (m_windowLoaded)
        return;
    m_windowLoaded = true;
    setupBreadcrumbs();
    presentFirstStep();
}

// --- Breadcrumbs --------------------------------------------------------------------------------------

void QuilloPublishActionWindowController::setupBreadcrumbs()
{
    // With no accounts there are no breadcrumbs, and the empty-state step stands alone.
    if (m_services.isEmpty())
        return;
    if (m_services.size() > 1)
        m_breadcrumbsView->addBreadcrumb(platform::localized("Select blog"));
    m_breadcrumbsView->addBreadcrumb(platform::localized("Confirm post options"));
    m_breadcrumbsView->addBreadcrumb(platform::localized("Publish"));
}

qsizetype QuilloPublishActionWindowController::positionOfBreadcrumb(const QString& identifier) const
{
    qsizetype position = 0;
    if (identifier == PublishResultBreadcrumb)
        position = 2;
    else if (identifier == PostOptionsBreadcrumb)
        position = 1;
    // With two or more accounts the positions are 0, 1 and 2. With one account the Select blog
    // label is absent, so post options is 0, the result is 1, and blog selection is -1, which the
    // callers skip.
    return m_services.size() == 1 ? position - 1 : position;
}

void QuilloPublishActionWindowController::highlightBreadcrumb(const QString& identifier)
{
    const qsizetype position = positionOfBreadcrumb(identifier);
    if (position >= 0)
        m_breadcrumbsView->highlightBreadcrumbAtPosition(position);
}

void QuilloPublishActionWindowController::updateBreadcrumb(const QString& identifier, const QString& title)
{
    const qsizetype position = positionOfBreadcrumb(identifier);
    // Every title goes through localization, an account's own title included.
    if (position >= 0)
        m_breadcrumbsView->setBreadcrumbTitle(platform::localized(title), position);
}

// --- Steps --------------------------------------------------------------------------------------------

void QuilloPublishActionWindowController::presentFirstStep()
{
    if (m_services.isEmpty()) {
        presentEmptyStateView();
    } else if (m_services.size() == 1) {
        // The only account is chosen without asking.
        m_selectedService = m_services.first();
        presentOptionsViewControllerForSelectedService();
    } else {
        presentBlogSelectionViewController();
    }
}

void QuilloPublishActionWindowController::presentEmptyStateView()
{
    presentDetailViewController(new EmptyStateView(this));
}

void QuilloPublishActionWindowController::presentBlogSelectionViewController()
{
    // Restores the first label, which choosing an account renamed to that account's title.
    updateBreadcrumb(BlogSelectionBreadcrumb, QStringLiteral("Select blog"));
    highlightBreadcrumb(BlogSelectionBreadcrumb);
    // Clears the choice so that a publish reply still in flight for the old account is ignored.
    m_selectedService.reset();
    auto* selection = QuilloBlogSelectionViewController::quilloBlogSelectionViewController();
    selection->setDelegate(this);
    selection->setServices(m_services);
    presentDetailViewController(selection);
}

void QuilloPublishActionWindowController::presentOptionsViewControllerForSelectedService()
{
    if (!m_selectedService)
        return;
    updateBreadcrumb(BlogSelectionBreadcrumb, m_selectedService->serviceTitle());
    highlightBreadcrumb(PostOptionsBreadcrumb);
    QPPublishingOptionsViewController* options =
        QPPublishingOptionsFactory::optionsViewControllerForService(*m_selectedService);
    // With no view for this service, the current step stays as it is.
    if (!options)
        return;
    options->setDelegate(this);
    // Back is offered only when there is an account list to go back to.
    options->setCanGoBack(m_services.size() > 1);
    // Views that edit the document get the proxy. The others get the title and text held by the
    // sheet, plus the document's file for resolving relative links.
    if (options->wantsDocumentProxy()) {
        options->setQuilloDocumentProxy(m_proxy);
    } else {
        options->setArticleTitle(m_documentTitle);
        options->setArticleContent(m_documentText);
        options->setArticleFileURL(m_proxy ? m_proxy->fileURL() : QUrl());
    }
    options->setService(m_selectedService);
    // Without a proxy to read, the view is built and shown at once.
    if (!options->wantsDocumentProxy() || !m_proxy) {
        options->loadView();
        presentDetailViewController(options);
        return;
    }
    // The view shows the document's title and lists its local files as it loads, and finding each
    // is a pass over the whole text: the text is read away from the event loop first. Meanwhile the view waits, hidden, in
    // the sheet that owns it; the last account chosen is the one shown.
    options->setParent(this);
    // Parented to the sheet while hidden, so it is deleted with the sheet if it is never
    // presented.
    options->hide();
    m_pendingOptions = options;
    m_activityView->setActivityText(platform::localized("Looking at local files…"), true);
    QPointer<QPPublishingOptionsViewController> pending(options);
    m_proxy->readText(this, [this, pending] {
        if (!pending)
            return;
        // A later account's view, or a step presented meanwhile, has taken the pending place, so
        // this view is dropped.
        if (pending != m_pendingOptions) {
            pending->deleteLater();
            return;
        }
        pending->loadView();
        presentDetailViewController(pending);
    });
}

void QuilloPublishActionWindowController::presentResultViewController(bool published,
                                                                      const std::shared_ptr<QPPublishingEntry>& entry,
                                                                      const platform::Error& error)
{
    highlightBreadcrumb(PublishResultBreadcrumb);
    auto* result = QuilloPublishResultViewController::quilloPublishResultViewController();
    // Its height requests come before it is presented; the presentation sizes the window itself.
    result->setPublished(published);
    result->setPublishingError(error);
    result->setArticleEntry(entry);
    result->setService(m_selectedService);
    result->setLocalFilesLeftOut(m_localFilesLeftOut);
    result->loadView();
    result->setDelegate(this);
    presentDetailViewController(result);
}

void QuilloPublishActionWindowController::presentDetailViewController(QWidget* controller)
{
    // No options view waits for its local files any more: the one that did is this one, or one
    // that a later step replaced (dropped once its files are found).
    if (m_pendingOptions) {
        // Clearing the pending view also clears its "Looking at local files" line.
        m_pendingOptions = nullptr;
        m_activityView->clearActivityText();
    }
    // Detaches and hides whatever the detail area holds; the previous step is deleted only after
    // the new one is in place. On the first call this also picks up the activity line, which is
    // reparented just below.
    for (QObject* child : m_detailView->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->setParent(nullptr);
        }
    }
    const int stepHeight = controller->height();
    controller->setGeometry(m_detailView->x() - m_detailView->x(), 0, m_detailView->width(), stepHeight);
    // The activity line always sits inside the current step, along its bottom edge.
    m_activityView->setParent(controller);
    // Example: a 290-pixel step puts the activity line at y 290 - 24 - 14 = 252, keeping its x and
    // width.
    m_activityView->setGeometry(m_activityView->x(), stepHeight - activityHeight - 14, m_activityView->width(),
                                activityHeight);
    m_activityView->show();
    QPointer<QWidget> step(controller);
    // The step stays unparented during the animation; if it is deleted meanwhile, the completion
    // does nothing.
    resizeWindowToAccommodateDetailsViewHeight(stepHeight, [this, step] {
        if (!step)
            return;
        step->setParent(m_detailView);
        step->move(0, 0);
        step->show();
        setTabOrder(m_detailView, step);
        QPointer<QWidget> previous = m_detailViewController;
        m_detailViewController = step;
        // Presenting the current step again keeps it; any other previous step is deleted later.
        if (previous && previous != step)
            previous->deleteLater();
    });
}

void QuilloPublishActionWindowController::resizeWindowToAccommodateDetailsViewHeight(int height,
                                                                                  std::function<void()> completion)
{
    // A newer resize replaces a running one, and the stopped animation deletes itself.
    if (m_resizeAnimation)
        m_resizeAnimation->stop();
    // Only the detail area's height changes: a 246-pixel window with a 200-pixel detail area,
    // asked for 290, becomes 336.
    const int newWindowHeight = this->height() - m_detailView->height() + height;
    auto* animation = new QVariantAnimation(this);
    m_resizeAnimation = animation;
    animation->setDuration(resizeDuration);
    animation->setStartValue(this->height());
    animation->setEndValue(newWindowHeight);
    // The window's top edge stays; only its height changes.
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { resize(width(), value.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this, height, newWindowHeight, completion] {
        resize(width(), newWindowHeight);
        // The detail area takes its new height only once the window has reached its final height.
        m_detailView->setGeometry(m_detailView->x(), m_detailView->y(), m_detailView->width(), height);
        if (completion)
            completion();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuilloPublishActionWindowController::closeWindow()
{
    reject();
}

void QuilloPublishActionWindowController::done(int result)
{
    // sheetDidEnd is emitted once, however many times the dialog is ended.
    if (!m_ended) {
        m_ended = true;
        emit sheetDidEnd();
    }
    QDialog::done(result);
}

// --- Publishing ---------------------------------------------------------------------------------------

bool QuilloPublishActionWindowController::isAuthenticationError(const platform::Error& error) const
{
    return QPServiceKind::isAuthenticationError(m_selectedService.get(), error);
}

void QuilloPublishActionWindowController::publishEntry(const std::shared_ptr<QPPublishingEntry>& entry)
{
    if (!m_selectedService)
        return;
    m_activityView->setActivityText(platform::localized("Publishing article…"), true);
    QPointer<QuilloPublishActionWindowController> self(this);
    // The service is captured so that a reply is dropped when the sheet is gone or another account
    // has been chosen since.
    const auto service = m_selectedService;
    service->publishEntry(entry, [self, service, entry](bool success, const platform::Error& error) {
        if (!self || self->m_selectedService != service)
            return;
        self->m_activityView->clearActivityText();
        if (success) {
            self->presentResultViewController(true, entry, {});
        } else if (auto wordpress = std::dynamic_pointer_cast<QPMetaWeblog>(service);
                   wordpress && error.domain == QPMetaWeblog::ErrorDomain && error.code == -1008) {
            // A MetaWeblog account that fails with that particular code in its error domain is
            // asked for its password instead of showing the failure.
            self->askForPassword(wordpress, entry, error);
        } else if (self->isAuthenticationError(error)) {
            // The detail is copied first because the account is removed and the selection cleared
            // before the alert runs.
            const QString serviceDetail = service->serviceDetail();
            // The account is removed from the publishing controller, when there is one, before the
            // failure is shown.
            if (self->m_publishingController)
                self->m_publishingController->removePublishingService(service);
            self->m_selectedService.reset();
            self->presentResultViewController(false, entry, error);
            QPointer<QWidget> window = self->parentWidget();
            // The disabled-account alert comes 100 milliseconds later, over the document window
            // held by a guarded pointer.
            platform::Dispatch::after(100, [window, serviceDetail] {
                PublishingAlerts::showServiceDisabledAlert(serviceDetail, window);
            });
        } else {
            self->presentResultViewController(false, entry, error);
        }
    });
}

void QuilloPublishActionWindowController::askForPassword(const std::shared_ptr<QPMetaWeblog>& account,
                                                         const std::shared_ptr<QPPublishingEntry>& entry,
                                                         const platform::Error& error)
{
    auto* prompt = new QInputDialog(this);
    // Deleted on close, so each request builds a fresh prompt.
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(platform::localized("Password"));
    // The label reads the error's description, then a blank line, then its recovery suggestion.
    prompt->setLabelText(error.localizedDescription() + QStringLiteral("\n\n") +
                         error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString());
    // Wraps the dialog's first label so a long message fits the 440-pixel width.
    if (auto* label = prompt->findChild<QLabel*>())
        label->setWordWrap(true);
    prompt->setMinimumWidth(440);
    prompt->setTextEchoMode(QLineEdit::Password);
    prompt->setOkButtonText(platform::localized("Sign In"));
    m_passwordPrompt = prompt;
    QPointer<QuilloPublishActionWindowController> self(this);
    // Without the password the failure stands, with Retry, which asks again.
    connect(prompt, &QDialog::rejected, this, [self, entry, error] {
        if (self)
            self->presentResultViewController(false, entry, error);
    });
    // On OK, the password is checked by signing in before the post is sent again.
    connect(prompt, &QInputDialog::textValueSelected, this, [self, account, entry](const QString& password) {
        if (!self)
            return;
        self->m_activityView->setActivityText(platform::localized("Signing in…"), true);
        // Signing in settles the password; the post then goes out as it would have.
        account->retrieveUserBlogsWithUsername(account->username(), password,
                                               [self, account, entry](bool success, const platform::Error& signInError) {
                                                   // Dropped when the sheet is gone or the selected
                                                   // account is no longer this one.
                                                   if (!self || self->m_selectedService != account)
                                                       return;
                                                   self->m_activityView->clearActivityText();
                                                   // The controller is told about the account after
                                                   // either outcome of signing in.
                                                   if (self->m_publishingController)
                                                       self->m_publishingController->updatePublishingService(account);
                                                   if (success)
                                                       self->publishEntry(entry);
                                                   else
                                                       self->presentResultViewController(false, entry, signInError);
                                               });
    });
    prompt->open();
}

// --- Delegates ----------------------------------------------------------------------------------------

void QuilloPublishActionWindowController::blogSelectionViewControllerDidSelectService(
    QuilloBlogSelectionViewController*, const std::shared_ptr<QPPublishingService>& service)
{
    m_selectedService = service;
    presentOptionsViewControllerForSelectedService();
}

void QuilloPublishActionWindowController::blogSelectionViewControllerDidCancel(QuilloBlogSelectionViewController*)
{
    closeWindow();
}

void QuilloPublishActionWindowController::publishingOptionsViewControllerShouldPublishEntry(
    QPPublishingOptionsViewController* controller, const std::shared_ptr<QPPublishingEntry>& entry)
{
    // The files the user chose to leave out are kept for the result step, which names them.
    m_localFilesLeftOut = controller ? controller->localFilesLeftOut() : QStringList();
    publishEntry(entry);
}

void QuilloPublishActionWindowController::publishingOptionsViewControllerDidCancel(QPPublishingOptionsViewController*)
{
    // Back from the options ends the sheet when there is one account; otherwise the account list
    // returns.
    if (m_services.size() == 1)
        closeWindow();
    else
        presentBlogSelectionViewController();
}

void QuilloPublishActionWindowController::publishingOptionsViewControllerShouldChangeHeightTo(
    QPPublishingOptionsViewController*, int height, std::function<void()> completion)
{
    resizeWindowToAccommodateDetailsViewHeight(height, std::move(completion));
}

void QuilloPublishActionWindowController::publishingOptionsViewControllerShouldDisplayActivity(
    QPPublishingOptionsViewController*, const std::optional<QString>& text, bool progress)
{
    // No text clears the activity line; text shows it, with the progress indicator when asked.
    if (text)
        m_activityView->setActivityText(*text, progress);
    else
        m_activityView->clearActivityText();
}

void QuilloPublishActionWindowController::publishResultViewControllerShouldRetryPublishingEntry(
    QuilloPublishResultViewController*, const std::shared_ptr<QPPublishingEntry>& entry)
{
    // Retry sends the same entry again along the same path, password prompt included.
    publishEntry(entry);
}

void QuilloPublishActionWindowController::publishResultViewControllerShouldClose(QuilloPublishResultViewController*)
{
    closeWindow();
}

void QuilloPublishActionWindowController::publishResultViewControllerShouldChangeHeightTo(
    QuilloPublishResultViewController*, int height, std::function<void()> completion)
{
    resizeWindowToAccommodateDetailsViewHeight(height, std::move(completion));
}
