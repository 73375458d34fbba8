#include "publishing-ui/tumblr/QPTumblrSetupViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/tumblr/QPTumblr.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int viewWidth = 420;
constexpr int viewHeight = 250;
} // namespace

QPTumblrSetupViewController::QPTumblrSetupViewController(const std::shared_ptr<QPTumblr>& tumblr, QWidget* parent)
    : QPSetupViewController(viewWidth, viewHeight, platform::localized("Sign In"), parent),
      m_tumblr(tumblr ? tumblr : std::make_shared<QPTumblr>()), m_usernameField(new QLineEdit(this)),
      m_passwordField(new QLineEdit(this))
{
    placeField(m_usernameField, platform::localized("Username or email"), 20, 40);
    placeField(m_passwordField, platform::localized("Password"), 74, 94);
    m_passwordField->setEchoMode(QLineEdit::Password);
    placeMessageLines(128, 36);
    setDescriptionText(PublishingTextStyles::escaped(platform::localized("Your password will be saved safely in your desktop\u2019s keyring.")));
    connect(m_usernameField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(m_passwordField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(signInButton(), &QPushButton::clicked, this, [this] { signInAction(); });
}

QPTumblrSetupViewController::~QPTumblrSetupViewController()
{
    // A sign-in still under way has nobody to tell.
    if (!didFinish())
        m_tumblr->tearDown();
}

void QPTumblrSetupViewController::controlTextDidChange()
{
    signInButton()->setEnabled(!m_usernameField->text().isEmpty() && !m_passwordField->text().isEmpty());
}

void QPTumblrSetupViewController::signInAction()
{
    const auto account = m_tumblr;
    const QString username = m_usernameField->text();
    const QString password = m_passwordField->text();
    signIn(
        account,
        [account, username, password](auto done) { account->authenticateWithUsername(username, password, done); },
        [this](bool success, const platform::Error& error) {
            // On success the account view that opens next lists the blogs.
            if (success)
                return;
            // Only a password Tumblr refused is typed again; one that the keyring could not
            // keep, or that never reached Tumblr, stays for the next try.
            if (error.domain == QPTumblr::ErrorDomain && error.code == -1001)
                m_passwordField->clear();
            controlTextDidChange();
        });
}
