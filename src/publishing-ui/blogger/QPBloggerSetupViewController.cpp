#include "publishing-ui/blogger/QPBloggerSetupViewController.h"

#include "publishing-ui/common/DesktopBrowser.h"
#include "publishing-ui/common/PublishingTextStyles.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"

#include "publishing/blogger/QPBlogger.h"
#include "publishing/blogger/QPBloggerOAuth2Client.h"

#include "app/shell/WebPageOpener.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int viewWidth = 420;
constexpr int viewHeight = 220;
const QString kReopenLink = QStringLiteral("quillo-reopen-sign-in");
} // namespace

QPBloggerSetupViewController::QPBloggerSetupViewController(const std::shared_ptr<QPBlogger>& blogger, QWidget* parent)
    : QPSetupViewController(viewWidth, viewHeight, QString(), parent),
      m_blogger(blogger ? blogger : std::make_shared<QPBlogger>()), m_addressField(new QLineEdit(this))
{
    auto* title = new QLabel(platform::localized("Sign in with Google"), this);
    PublishingTextStyles::setBoldFont(title, 14);
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(30, 24, viewWidth - 60, 22);
    placeMessageLines(56, 70);
    m_addressField->setReadOnly(true);
    m_addressField->setGeometry(30, 112, viewWidth - 60, 24);
    m_addressField->hide();
    const auto browser = DesktopBrowser::defaultApplicationNameForScheme(QStringLiteral("https"));
    const QString where = browser ? platform::localized("in %@").replace(QLatin1String("%@"), *browser)
                                  : platform::localized("in your browser");
    setDescriptionText(
        PublishingTextStyles::escaped(
            platform::localized("Quillo opens Google's sign-in page %@. Allow Quillo to publish to Blogger there; "
                                "this window continues on its own.")
                .replace(QLatin1String("%@"), where))
        + QStringLiteral("<br>") + PublishingTextStyles::link(platform::localized("Open the page again"), kReopenLink, 12));
    disconnect(descriptionLabel(), &QLabel::linkActivated, nullptr, nullptr);
    connect(descriptionLabel(), &QLabel::linkActivated, this, [this](const QString&) { openAuthorizationPageAgain(); });
    // A failure covers the description: its line offers the page again too.
    connect(errorLabel(), &QLabel::linkActivated, this, [this](const QString& address) {
        if (address == kReopenLink)
            openAuthorizationPageAgain();
    });

    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        QPBloggerNeedsAuthorizationNotification, nullptr,
        [this](const platform::Notification& notification) { startBloggerAuthorization(notification); }, &m_observations);
    QPointer<QPBloggerSetupViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->signIn(false);
    });
}

void QPBloggerSetupViewController::signIn(bool again)
{
    if (!beginBusy(platform::localized("Connecting to Google…")))
        return;
    QPointer<QPBloggerSetupViewController> self(this);
    auto done = [self](bool success, const platform::Error& error) {
        if (self)
            self->authenticationDidComplete(success, error);
    };
    const auto account = m_blogger;
    if (again)
        account->startBrowserSignInAgainWithCompletionBlock(std::move(done));
    else
        account->authenticateWithCompletionBlock(std::move(done));
}

QPBloggerSetupViewController::~QPBloggerSetupViewController()
{
    platform::NotificationCenter::defaultCenter().removeObservers(&m_observations);
    // Closing the sheet ends the wait: the loopback listener goes, a late answer reaches nobody.
    if (!didFinish())
        m_blogger->tearDown();
}

void QPBloggerSetupViewController::startBloggerAuthorization(const platform::Notification& notification)
{
    // Only this setup's own sign-in.
    if (notification.object != m_blogger->bloggerClient().get())
        return;
    m_authorizationURL = notification.userInfo.value(QPBloggerAuthorizationURLKey).toUrl();
    activityView()->setActivityText(platform::localized("Waiting for Google…"), true);
    openAuthorizationPage();
}

void QPBloggerSetupViewController::openAuthorizationPageAgain()
{
    // The new sign-in is announced as the first was, and its page opens from there. While one is
    // under way it is replaced (or, past the browser, left to end); once one has ended without
    // the account, a new one starts.
    if (isBusy())
        m_blogger->bloggerClient()->startBrowserSignInAgain();
    else
        signIn(true);
}

void QPBloggerSetupViewController::openAuthorizationPage()
{
    if (m_authorizationURL.isEmpty())
        return;
    // None once the browser has brought the answer: the sign-in no longer waits for it.
    const QUrl address = m_blogger->bloggerClient()->oneTimeAuthorizationAddress();
    if (address.isEmpty())
        return;
    const bool opened = WebPageOpener::shared().openURL(address);
    if (opened && !m_pageOpened) {
        m_pageOpened = true;
        return;
    }
    // A page asked for again, or one no browser took: a desktop may start no browser at all, and
    // the wait would never end, so the page's address is offered for copying as well.
    setDescriptionText(PublishingTextStyles::escaped(
        opened ? platform::localized("If the page did not open, copy this address into your browser; this window "
                                     "continues on its own.")
               : platform::localized("Quillo could not open a browser. Open this address in one to sign in; this "
                                     "window continues on its own.")));
    m_addressField->setText(m_authorizationURL.toString(QUrl::FullyEncoded));
    m_addressField->show();
    m_addressField->selectAll();
    m_addressField->setFocus();
}

void QPBloggerSetupViewController::authenticationDidComplete(bool success, const platform::Error& error)
{
    if (!success) {
        // Not the user's Cancel, which ends the setup by itself: the failure stays in view, and
        // the page can be opened again for a new sign-in.
        endBusy();
        showError(error, PublishingTextStyles::link(platform::localized("Open the page again"), kReopenLink, 12));
        return;
    }
    const auto account = m_blogger;
    completeSignIn(success, error, account, platform::localized("Loading your blogs…"),
                   [account](auto completion) { account->retrieveUserBlogsWithCompletionBlock(std::move(completion)); });
}
