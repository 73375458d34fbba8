#include "publishing-ui/tumblr/QPTumblrSetupViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/tumblr/QPTumblr.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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
    auto* usernameLabel = new QLabel(platform::localized("Username or email"), this);
    usernameLabel->setGeometry(30, 20, viewWidth - 60, 18);
    m_usernameField->setGeometry(30, 40, viewWidth - 60, 26);
    auto* passwordLabel = new QLabel(platform::localized("Password"), this);
    passwordLabel->setGeometry(30, 74, viewWidth - 60, 18);
    m_passwordField->setGeometry(30, 94, viewWidth - 60, 26);
    m_passwordField->setEchoMode(QLineEdit::Password);
    placeMessageLines(128, 36);
    setDescriptionText(PublishingTextStyles::escaped(platform::localized("Your password will be saved safely in Keychain.")));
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
    if (!beginBusy(platform::localized("Authenticating…")))
        return;
    signInButton()->setEnabled(false);
    QPointer<QPTumblrSetupViewController> self(this);
    const auto account = m_tumblr;
    account->authenticateWithUsername(
        m_usernameField->text(), m_passwordField->text(), [self, account](bool success, const platform::Error& error) {
            if (!self)
                return;
            self->endBusy();
            if (success) {
                // The account view that opens next lists the blogs.
                self->notifyDidFinishServiceSetup(account);
                return;
            }
            self->m_passwordField->clear();
            self->signInButton()->setEnabled(false);
            self->showError(error);
        });
}
