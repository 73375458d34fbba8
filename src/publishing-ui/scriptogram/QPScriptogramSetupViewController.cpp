#include "publishing-ui/scriptogram/QPScriptogramSetupViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/common/SetupErrorLine.h"
#include "publishing-ui/preferences/PublishingNotices.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/scriptogram/QPScriptogram.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int viewWidth = 420;
constexpr int viewHeight = 210;
} // namespace

QPScriptogramSetupViewController::QPScriptogramSetupViewController(const std::shared_ptr<QPScriptogram>& scriptogram,
                                                                   QWidget* parent)
    : QWidget(parent), m_scriptogram(scriptogram ? scriptogram : std::make_shared<QPScriptogram>()),
      m_idField(new QLineEdit(this)), m_descriptionLabel(new QLabel(this)), m_errorLabel(new QLabel(this)),
      m_cancelButton(new QPushButton(platform::localized("Cancel"), this)),
      m_signInButton(new QPushButton(platform::localized("Sign In"), this)),
      m_activityView(new QuilloPublishingActivityView(this)), m_errorLine(nullptr)
{
    resize(viewWidth, viewHeight);
    auto* idLabel = new QLabel(platform::localized("Scriptogram ID"), this);
    idLabel->setGeometry(30, 24, viewWidth - 60, 18);
    m_idField->setGeometry(30, 46, viewWidth - 60, 26);

    PublishingTextStyles::prepareLinkLabel(m_descriptionLabel);
    const QString dashboard = QStringLiteral("https://%1/dashboard/").arg(QPServiceSettings::scriptogramHost());
    m_descriptionLabel->setText(PublishingTextStyles::description(
        PublishingTextStyles::escaped(platform::localized("Your Scriptogram ID can be found in your ")) +
        PublishingTextStyles::link(platform::localized("Dashboard"), dashboard, 12) +
        PublishingTextStyles::escaped(platform::localized(", under the Settings section."))));
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setGeometry(30, 84, viewWidth - 60, 40);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setGeometry(30, 84, viewWidth - 60, 40);
    m_errorLine = new SetupErrorLine(m_descriptionLabel, m_errorLabel, this);

    m_activityView->setGeometry(30, 130, viewWidth - 60, 24);
    m_cancelButton->setGeometry(20, viewHeight - 44, 100, 28);
    m_signInButton->setGeometry(viewWidth - 120, viewHeight - 44, 100, 28);
    m_signInButton->setDefault(true);
    m_signInButton->setEnabled(false);
    connect(m_idField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_signInButton->setEnabled(!text.isEmpty() && !m_signingIn); });
    connect(m_signInButton, &QPushButton::clicked, this, [this] { signInAction(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelAction(); });
}

void QPScriptogramSetupViewController::signInAction()
{
    // One sign-in at a time: a second press while it runs does nothing.
    if (m_signingIn)
        return;
    m_signingIn = true;
    m_signInButton->setEnabled(false);
    const QString scriptogramId = m_idField->text();
    m_activityView->setActivityText(platform::localized("Authenticating…"), true);
    QPointer<QPScriptogramSetupViewController> self(this);
    const auto account = m_scriptogram;
    account->authenticateWithScriptogramId(scriptogramId, [self, account](bool success, const platform::Error& error) {
        if (!self)
            return;
        self->m_activityView->clearActivityText();
        self->m_signingIn = false;
        self->m_signInButton->setEnabled(!self->m_idField->text().isEmpty());
        if (success)
            PublishingNotices::postService(QuilloPublishingDidFinishServiceSetupNotification, account);
        else
            self->m_errorLine->showError(error.localizedDescription());
    });
}

void QPScriptogramSetupViewController::cancelAction()
{
    PublishingNotices::postSetupCancelled();
}
