/*
 * Builds the Medium sign-in view: one token field with the buttons below it, a description linking
 * to the settings page on the configured Medium web host, and the message lines where a refusal
 * appears. Signing in goes through the base class's sign-in hook, which is given the field, the
 * account and a closure that passes the entered token to the account's access-token
 * authentication.
 */
#include "publishing-ui/medium/QPMediumSetupViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/medium/QPMedium.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int viewWidth = 420;
constexpr int viewHeight = 230;
} // namespace

QPMediumSetupViewController::QPMediumSetupViewController(const std::shared_ptr<QPMedium>& medium, QWidget* parent)
    : QPSetupViewController(viewWidth, viewHeight, platform::localized("Sign In"), parent),
      m_medium(medium ? medium : std::make_shared<QPMedium>()), m_tokenField(new QLineEdit(this))
{
    placeField(m_tokenField, platform::localized("Token"), 24, 46);
    placeButtonsAfter(m_tokenField);
    const QString settings = QStringLiteral("https://%1/me/settings/").arg(QPServiceSettings::mediumWebHost());
    setDescriptionText(
        PublishingTextStyles::escaped(platform::localized(
            "Quillo needs an integration token to be able to publish to your Medium account. Go to your ")) +
        PublishingTextStyles::link(platform::localized("Medium Settings"), settings, 12) +
        PublishingTextStyles::escaped(
            platform::localized(" page and generate a token in the “Integration Tokens” section.")));
    placeMessageLines(84, 60);
    // The closure captures its own copy of the shared pointer, so the account stays alive for as
    // long as the closure is kept, whatever becomes of this view.
    const auto account = m_medium;
    signInWithFieldText(m_tokenField, account, [account](const QString& token, auto done) {
        account->authenticateWithAccessToken(token, std::move(done));
    });
}
