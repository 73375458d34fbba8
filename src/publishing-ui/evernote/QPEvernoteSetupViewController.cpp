/*
 * Runs the Evernote sign-in inside the setup sheet. The constructor subscribes to the
 * needs-authorization notification and starts authentication on the next event-loop turn. When
 * this account's OAuth object posts that notification, a sign-in web view is placed in the wrapper
 * view. Its delegate calls detach it and then post the completed-authorization notification with
 * the callback address, report the failure, or cancel. When authentication completes, the
 * subscription is dropped and completeSignIn loads the notebooks.
 */
#include "publishing-ui/evernote/QPEvernoteSetupViewController.h"

#include "publishing-ui/common/QuilloPublishingActivityView.h"

#include "publishing/evernote/QPEvernote.h"
#include "publishing/evernote/QPEvernoteOAuth.h"

#include "platform/Localization.h"

#include <QPointer>
#include <QTimer>

namespace {
constexpr int viewWidth = 560;
constexpr int viewHeight = 520;
} // namespace

QPEvernoteSetupViewController::QPEvernoteSetupViewController(const std::shared_ptr<QPEvernote>& evernote, QWidget* parent)
    : QPSetupViewController(viewWidth, viewHeight, QString(), parent),
      m_evernote(evernote ? evernote : std::make_shared<QPEvernote>()), m_wrapperView(new QWidget(this))
{
    // The wrapper leaves the bottom 90 pixels free, and the message line starts at that same
    // height: 520 - 90 = 410.
    m_wrapperView->setGeometry(0, 0, viewWidth, viewHeight - 90);
    placeMessageLines(viewHeight - 90, 1);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        QPEvernoteNeedsAuthorizationNotification, nullptr,
        [this](const platform::Notification& notification) { startEvernoteAuthorization(notification); },
        &m_observations);
    // The guarded pointer lets the deferred call and the completion tell whether the controller
    // was destroyed meanwhile, as when the sheet closes before authentication answers.
    QPointer<QPEvernoteSetupViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->beginBusy(platform::localized("Connecting to Evernote…"));
        self->m_evernote->authenticateWithCompletionBlock([self](bool success, const platform::Error& error) {
            if (self)
                self->authenticationDidComplete(success, error);
        });
    });
}

QPEvernoteSetupViewController::~QPEvernoteSetupViewController()
{
    // Unsubscribing keeps a late notification from reaching a destroyed object. The web view is a
    // child widget, deleted only after this body runs, so its delegate is cleared to stop calls
    // back into this object.
    platform::NotificationCenter::defaultCenter().removeObservers(&m_observations);
    if (m_authenticationViewController)
        m_authenticationViewController->setDelegate(nullptr);
    // Closing the sheet ends the sign-in: a late answer reaches nobody.
    if (!didFinish())
        m_evernote->tearDown();
}

void QPEvernoteSetupViewController::startEvernoteAuthorization(const platform::Notification& notification)
{
    // Only this setup's own sign-in.
    if (notification.object != m_evernote->evernoteOAuth().get() || m_authenticationViewController)
        return;
    const QUrl url = notification.userInfo.value(QPEvernoteAuthorizationURLKey).toUrl();
    const QString prefix = notification.userInfo.value(QPEvernoteAuthorizationCallbackPrefixKey).toString();
    m_authenticationViewController = new QPEvernoteOAuthViewController(url, prefix, this, m_wrapperView);
    m_authenticationViewController->setGeometry(m_wrapperView->rect());
    m_authenticationViewController->show();
    // This text stays until the page's first successful load clears it.
    activityView()->setActivityText(platform::localized("Waiting for Evernote…"), true);
}

void QPEvernoteSetupViewController::oauthViewControllerDidFinishLoadingView(QPEvernoteOAuthViewController*)
{
    activityView()->clearActivityText();
}

void QPEvernoteSetupViewController::oauthViewControllerReceivedOAuthCallbackURL(QPEvernoteOAuthViewController* controller,
                                                                              const QUrl& callbackURL)
{
    // Detaching stops any further reports from this view, such as a load finishing after the
    // callback.
    controller->setDelegate(nullptr);
    activityView()->setActivityText(platform::localized("Completing authorization…"), true);
    QVariantMap info;
    // An empty callback address is left out of the user info rather than posted empty.
    if (!callbackURL.isEmpty())
        info.insert(QPEvernoteAuthorizationCallbackURLKey, callbackURL);
    platform::NotificationCenter::defaultCenter().post(QPEvernoteCompletedAuthorizationNotification, nullptr, info);
}

void QPEvernoteSetupViewController::oauthViewControllerDidFailWithError(QPEvernoteOAuthViewController* controller,
                                                                        const platform::Error& error)
{
    controller->setDelegate(nullptr);
    notifyDidFailServiceSetup(error);
}

void QPEvernoteSetupViewController::oauthViewControllerDidCancel(QPEvernoteOAuthViewController* controller)
{
    controller->setDelegate(nullptr);
    cancelAction();
}

void QPEvernoteSetupViewController::authenticationDidComplete(bool success, const platform::Error& error)
{
    // Authentication has ended either way, so later authorization requests are no longer watched.
    platform::NotificationCenter::defaultCenter().removeObservers(&m_observations);
    // The copied pointer keeps the account alive inside the notebook-fetch closure, whatever
    // happens to this controller.
    const auto account = m_evernote;
    completeSignIn(success, error, account, platform::localized("Loading your notebooks…"),
                   [account](auto completion) { account->retrieveUserNotebooksWithCompletionBlock(std::move(completion)); });
}
