/*
 * Builds the Scriptogram sign-in sheet: one field for the Scriptogram ID, a description linking to
 * the dashboard on the host taken from the settings, and the base class's buttons and message
 * lines. Signing in passes the typed ID, together with the base class's completion, to the
 * account's authenticateWithScriptogramId.
 */
#include "publishing-ui/scriptogram/QPScriptogramSetupViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/scriptogram/QPScriptogram.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int viewWidth = 420;
constexpr int viewHeight = 210;
} // namespace

QPScriptogramSetupViewController::QPScriptogramSetupViewController(const std::shared_ptr<QPScriptogram>& scriptogram,
                                                                   QWidget* parent)
    : QPSetupViewController(viewWidth, viewHeight, platform::localized("Sign In"), parent),
      m_scriptogram(scriptogram ? scriptogram : std::make_shared<QPScriptogram>()), m_idField(new QLineEdit(this))
{
    placeField(m_idField, platform::localized("Scriptogram ID"), 24, 46);
    placeButtonsAfter(m_idField);
    const QString dashboard = QStringLiteral("https://%1/dashboard/").arg(QPServiceSettings::scriptogramHost());
    // The plain parts are escaped and the middle is built as a link, so the localized words are
    // never read as markup.
    setDescriptionText(PublishingTextStyles::escaped(platform::localized("Your Scriptogram ID can be found in your ")) +
                       PublishingTextStyles::link(platform::localized("Dashboard"), dashboard, 12) +
                       PublishingTextStyles::escaped(platform::localized(", under the Settings section.")));
    placeMessageLines(84, 40);
    // The lambda holds its own shared pointer to the account, keeping it alive for as long as the
    // sign-in callback is held.
    const auto account = m_scriptogram;
    signInWithFieldText(m_idField, account, [account](const QString& scriptogramId, auto done) {
        account->authenticateWithScriptogramId(scriptogramId, std::move(done));
    });
}
