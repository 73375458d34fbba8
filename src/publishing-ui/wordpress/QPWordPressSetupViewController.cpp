/*
 * Drives the two-step WordPress sign-in sheet. Step one resolves the typed address into an XML-RPC
 * endpoint and replaces the account with a new one on that endpoint. Step two signs that account
 * in and, on success, hands it to notifyDidFinishServiceSetup. Both step panels share one width
 * and slide sideways. m_currentSetupStep decides the single primary button's title, whether it is
 * enabled, and what it does. Both network replies reach the view through a QPointer, so a sheet
 * closed mid-request is left untouched.
 */
#include "publishing-ui/wordpress/QPWordPressSetupViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/metaweblog/QPMetaWeblog.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {
constexpr int viewWidth = 420;
constexpr int viewHeight = 250;
// Both step panels are this tall, and the message lines are placed directly beneath them.
constexpr int stepHeight = 130;
constexpr int slideMilliseconds = 250;
} // namespace

QPWordPressSetupViewController::QPWordPressSetupViewController(const std::shared_ptr<QPMetaWeblog>& wordpress,
                                                               QWidget* parent)
    : QPSetupViewController(viewWidth, viewHeight, platform::localized("Next"), parent),
      m_wordpress(wordpress ? wordpress : std::make_shared<QPMetaWeblog>()), m_stepOneView(new QWidget(this)),
      m_stepTwoView(new QWidget(this)), m_hostTextField(new QLineEdit(m_stepOneView)),
      m_usernameTextField(new QLineEdit(m_stepTwoView)), m_passwordTextField(new QLineEdit(m_stepTwoView)),
      m_stepLabel(new QLabel(this))
{
    // Step one starts at the origin. presentStepOne, called at the end of the constructor, still
    // animates it, but only to where it already is.
    m_stepOneView->setGeometry(0, 0, viewWidth, stepHeight);
    placeField(m_hostTextField, platform::localized("Blog address"), 24, 44);
    m_hostTextField->setPlaceholderText(platform::localized("example.com"));

    // The second step waits just outside the right edge, its top level with the first's.
    m_stepTwoView->setGeometry(viewWidth, 0, viewWidth, stepHeight);
    placeField(m_usernameTextField, platform::localized("Username"), 10, 30);
    placeField(m_passwordTextField, platform::localized("Password"), 64, 84);
    m_passwordTextField->setEchoMode(QLineEdit::Password);

    placeMessageLines(stepHeight, 36);
    m_stepLabel->setTextFormat(Qt::RichText);
    m_stepLabel->setGeometry(130, viewHeight - 44, viewWidth - 260, 28);
    m_stepLabel->setAlignment(Qt::AlignCenter);

    for (QLineEdit* field : {m_hostTextField, m_usernameTextField, m_passwordTextField})
        connect(field, &QLineEdit::textChanged, this, [this] { updateNextButtonState(); });
    connect(nextButton(), &QPushButton::clicked, this, [this] { nextAction(); });
    presentStepOne();
}

// Moves both panels together over slideMilliseconds. The hidden panel ends one view width to the
// side opposite direction, and the shown panel ends at x 0; each keeps its y. With direction 1 and
// width 420, step one goes to -420; with -1, step two goes to 420.
void QPWordPressSetupViewController::slideTo(QWidget* shown, QWidget* hidden, int direction, QLineEdit* focus)
{
    auto* group = new QParallelAnimationGroup(this);
    for (auto [view, x] : {std::pair{hidden, -direction * viewWidth}, std::pair{shown, 0}}) {
        auto* animation = new QPropertyAnimation(view, "pos", group);
        animation->setDuration(slideMilliseconds);
        animation->setEndValue(QPoint(x, view->y()));
        group->addAnimation(animation);
    }
    // The focus target is held through a QPointer, so a field deleted before the slide ends is
    // skipped. The group deletes itself once stopped.
    QPointer<QLineEdit> field(focus);
    connect(group, &QParallelAnimationGroup::finished, this, [field] {
        if (field)
            field->setFocus();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void QPWordPressSetupViewController::presentStepOne()
{
    // The step is set before updateNextButtonState, which reads it to pick the button's title and
    // enabled state.
    m_currentSetupStep = 0;
    slideTo(m_stepOneView, m_stepTwoView, -1, m_hostTextField);
    setDescriptionText(
        PublishingTextStyles::escaped(platform::localized("The blog address is where your WordPress blog is located.")));
    m_stepLabel->setText(QStringLiteral("<span style=\"color: rgb(140,140,140); font-size: 12px; font-weight: bold;\">%1</span>")
                             .arg(PublishingTextStyles::escaped(platform::localized("Step 1 of 2"))));
    updateNextButtonState();
}

void QPWordPressSetupViewController::presentStepTwo()
{
    m_currentSetupStep = 1;
    slideTo(m_stepTwoView, m_stepOneView, 1, m_usernameTextField);
    m_stepLabel->setText(QStringLiteral("<span style=\"color: rgb(140,140,140); font-size: 12px; font-weight: bold;\">%1</span>")
                             .arg(PublishingTextStyles::escaped(platform::localized("Step 2 of 2"))));
    setDescriptionText(PublishingTextStyles::escaped(platform::localized("Your password will be saved safely in your desktop\u2019s keyring.")));
    updateNextButtonState();
}

void QPWordPressSetupViewController::updateNextButtonState()
{
    // In both steps a busy sheet disables the button, so a second click cannot start another
    // request while one is pending.
    if (m_currentSetupStep == 0) {
        nextButton()->setText(platform::localized("Next"));
        nextButton()->setEnabled(!m_hostTextField->text().isEmpty() && !isBusy());
    } else {
        nextButton()->setText(platform::localized("Sign In"));
        nextButton()->setEnabled(!m_usernameTextField->text().isEmpty() && !m_passwordTextField->text().isEmpty()
                                 && !isBusy());
    }
}

void QPWordPressSetupViewController::nextAction()
{
    if (m_currentSetupStep == 0)
        validateWordPressSite(m_hostTextField->text());
    else
        authenticate(m_usernameTextField->text(), m_passwordTextField->text());
}

void QPWordPressSetupViewController::validateWordPressSite(const QString& site)
{
    // When beginBusy returns false, no request is made. Otherwise the button is refreshed into its
    // disabled, busy state.
    if (!beginBusy(platform::localized("Validating address…")))
        return;
    updateNextButtonState();
    QPointer<QPWordPressSetupViewController> self(this);
    // The site text is captured by value. If the view has been destroyed when the reply arrives,
    // the reply is ignored.
    QPMetaWeblog::xmlrpcEndpointURLForSite(site, [self, site](const QUrl& endpoint, const platform::Error& error) {
        if (!self)
            return;
        self->endBusy();
        // An empty endpoint counts as failure: the error is shown and the sheet stays on step one.
        if (endpoint.isEmpty()) {
            self->updateNextButtonState();
            self->showError(error);
            return;
        }
        // Any account given to the constructor is replaced here, so step two always signs in
        // against the endpoint just found.
        self->m_wordpress = std::make_shared<QPMetaWeblog>(endpoint);
        // The service keeps the host, and whether the user chose plain http for it.
        self->m_wordpress->setBlogAddress(site);
        self->presentStepTwo();
    });
}

void QPWordPressSetupViewController::authenticate(const QString& username, const QString& password)
{
    if (!beginBusy(platform::localized("Validating credentials…")))
        return;
    updateNextButtonState();
    QPointer<QPWordPressSetupViewController> self(this);
    // The account is captured in the callback so that the instance signed in is the one reported,
    // even if m_wordpress changes meanwhile.
    const auto account = m_wordpress;
    account->retrieveUserBlogsWithUsername(username, password, [self, account](bool success, const platform::Error& error) {
        if (!self)
            return;
        self->endBusy();
        if (success) {
            self->notifyDidFinishServiceSetup(account);
            return;
        }
        self->showError(error);
        // Only a password the blog refused is typed again; one that the keyring could not keep,
        // or that never reached the blog, stays for the next try.
        if (error.domain == QPMetaWeblog::ErrorDomain && error.code == -1002)
            self->m_passwordTextField->clear();
        // The button is refreshed after busy ends, so it reflects whatever text remains in the
        // fields, including a just-cleared password.
        self->updateNextButtonState();
        // Error -1003 in the MetaWeblog domain slides back to the address step. The username and
        // password fields keep their text.
        if (error.domain == QPMetaWeblog::ErrorDomain && error.code == -1003)
            self->presentStepOne();
    });
}
