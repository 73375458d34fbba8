#include "publishing-ui/medium/QPMediumSetupViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/common/SetupErrorLine.h"
#include "publishing-ui/preferences/PublishingNotices.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/medium/QPMedium.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int viewWidth = 420;
constexpr int viewHeight = 230;
} // namespace

QPMediumSetupViewController::QPMediumSetupViewController(const std::shared_ptr<QPMedium>& medium, QWidget* parent)
    : QWidget(parent), m_medium(medium ? medium : std::make_shared<QPMedium>()), m_tokenField(new QLineEdit(this)),
      m_descriptionLabel(new QLabel(this)), m_errorLabel(new QLabel(this)),
      m_cancelButton(new QPushButton(platform::localized("Cancel"), this)),
      m_signInButton(new QPushButton(platform::localized("Sign In"), this)),
      m_activityView(new QuilloPublishingActivityView(this)), m_errorLine(nullptr)
{
    resize(viewWidth, viewHeight);
    auto* tokenLabel = new QLabel(platform::localized("Token"), this);
    tokenLabel->setGeometry(30, 24, viewWidth - 60, 18);
    m_tokenField->setGeometry(30, 46, viewWidth - 60, 26);

    PublishingTextStyles::prepareLinkLabel(m_descriptionLabel);
    const QString settings = QStringLiteral("https://%1/me/settings/").arg(QPServiceSettings::mediumWebHost());
    m_descriptionLabel->setText(PublishingTextStyles::description(
        PublishingTextStyles::escaped(platform::localized(
            "Quillo needs an integration token to be able to publish to your Medium account. Go to your ")) +
        PublishingTextStyles::link(platform::localized("Medium Settings"), settings, 12) +
        PublishingTextStyles::escaped(
            platform::localized(" page and generate a token in the “Integration Tokens” section."))));
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setGeometry(30, 84, viewWidth - 60, 60);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setGeometry(30, 84, viewWidth - 60, 60);
    m_errorLine = new SetupErrorLine(m_descriptionLabel, m_errorLabel, this);

    m_activityView->setGeometry(30, 150, viewWidth - 60, 24);
    m_cancelButton->setGeometry(20, viewHeight - 44, 100, 28);
    m_signInButton->setGeometry(viewWidth - 120, viewHeight - 44, 100, 28);
    m_signInButton->setDefault(true);
    m_signInButton->setEnabled(false);
    connect(m_tokenField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_signInButton->setEnabled(!text.isEmpty() && !m_signingIn); });
    connect(m_signInButton, &QPushButton::clicked, this, [this] { signInAction(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelAction(); });
}

void QPMediumSetupViewController::signInAction()
{
    // One sign-in at a time: a second press while it runs does nothing.
    if (m_signingIn)
        return;
    m_signingIn = true;
    m_signInButton->setEnabled(false);
    const QString token = m_tokenField->text();
    m_activityView->setActivityText(platform::localized("Authenticating…"), true);
    QPointer<QPMediumSetupViewController> self(this);
    const auto account = m_medium;
    account->authenticateWithAccessToken(token, [self, account](bool success, const platform::Error& error) {
        if (!self)
            return;
        self->m_activityView->clearActivityText();
        self->m_signingIn = false;
        self->m_signInButton->setEnabled(!self->m_tokenField->text().isEmpty());
        if (success)
            PublishingNotices::postService(QuilloPublishingDidFinishServiceSetupNotification, account);
        else
            self->m_errorLine->showError(error.localizedDescription());
    });
}

void QPMediumSetupViewController::cancelAction()
{
    PublishingNotices::postSetupCancelled();
}
