#include "app/feedback/QuilloFeedbackController.h"

#include "app/shell/ProductWebsite.h"
#include "app/shell/WebPageOpener.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "platform/Localization.h"

#include <QMessageBox>
#include <QPushButton>

QuilloFeedbackController& QuilloFeedbackController::sharedFeedbackController()
{
    static QuilloFeedbackController controller(QuilloUserDefaults::standardUserDefaults());
    return controller;
}

QuilloFeedbackController::QuilloFeedbackController(QuilloUserDefaults& store) : m_store(store) {}

void QuilloFeedbackController::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void QuilloFeedbackController::setPromptPresenter(PromptPresenter presenter)
{
    m_presenter = std::move(presenter);
}

QDateTime QuilloFeedbackController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void QuilloFeedbackController::registerGoalEvent(QObject*)
{
    incrementNumberOfGoalEvents();
    if (verifyFeedbackConditions())
        beginFeedbackInteraction();
}

qint64 QuilloFeedbackController::numberOfGoalEvents() const
{
    return m_store.feedbackNumberOfGoalEvents();
}

void QuilloFeedbackController::incrementNumberOfGoalEvents()
{
    m_store.setFeedbackNumberOfGoalEvents(numberOfGoalEvents() + 1);
}

void QuilloFeedbackController::resetNumberOfGoalsEvents()
{
    m_store.setFeedbackNumberOfGoalEvents(0);
}

qint64 QuilloFeedbackController::feedbackPromptMode() const
{
    return m_store.feedbackPromptMode();
}

void QuilloFeedbackController::setFeedbackPromptMode(qint64 mode)
{
    m_store.setFeedbackPromptMode(mode);
}

std::optional<QDateTime> QuilloFeedbackController::lastPromptDate() const
{
    return m_store.feedbackLastPromptDate();
}

void QuilloFeedbackController::updateLastPromptDate()
{
    m_store.setFeedbackLastPromptDate(now());
}

bool QuilloFeedbackController::verifyFeedbackConditions() const
{
    switch (feedbackPromptMode()) {
    case PromptModeNeverAsked:
        return shouldPromptForTheFirstTime();
    case PromptModeAccepted:
        return shouldPromptForFeedbackUpdate();
    case PromptModeShowLater:
        return shouldPromptAfterRemindMeLater();
    default:
        return false;
    }
}

bool QuilloFeedbackController::shouldPromptForTheFirstTime() const
{
    return numberOfGoalEvents() > goalEventsBeforeFirstPrompt;
}

bool QuilloFeedbackController::shouldPromptAfterRemindMeLater() const
{
    return hasPassedSinceLastPrompt(secondsAfterRemindMeLater);
}

bool QuilloFeedbackController::shouldPromptForFeedbackUpdate() const
{
    return hasPassedSinceLastPrompt(secondsBetweenRatingPrompts);
}

bool QuilloFeedbackController::hasPassedSinceLastPrompt(qint64 seconds) const
{
    const std::optional<QDateTime> last = lastPromptDate();
    if (!last)
        return true;
    return last->secsTo(now()) >= seconds;
}

void QuilloFeedbackController::beginFeedbackInteraction()
{
    // Stored before asking, so "Not Now" counts its days from the moment of the prompt.
    updateLastPromptDate();

    const Prompt prompt{
        platform::localized("Rate Quillo"),
        QStringLiteral("%1").arg(platform::localized(
            "If you like Quillo, we would greatly appreciate it if you could rate it on the App Store. Thank you!")),
        platform::localized("Rate Quillo"),
        platform::localized("Not Now"),
        platform::localized("Never Ask Again"),
    };
    const PromptAnswer answer = m_presenter ? m_presenter(prompt) : runPromptAlert(prompt);
    switch (answer) {
    case PromptAnswer::DefaultButton:
        promptAcceptedAction();
        break;
    case PromptAnswer::AlternateButton:
        promptShowLaterAction();
        break;
    case PromptAnswer::OtherButton:
        promptNeverAgainAction();
        break;
    }
}

void QuilloFeedbackController::promptAcceptedAction(QObject*)
{
    setFeedbackPromptMode(PromptModeAccepted);
    openQuilloOnTheAppStore();
}

void QuilloFeedbackController::promptShowLaterAction(QObject*)
{
    setFeedbackPromptMode(PromptModeShowLater);
}

void QuilloFeedbackController::promptNeverAgainAction(QObject*)
{
    setFeedbackPromptMode(PromptModeNeverAgain);
}

void QuilloFeedbackController::openQuilloOnTheAppStore()
{
    WebPageOpener::shared().openURL(ProductWebsite::ratingPage());
}

QuilloFeedbackController::PromptAnswer QuilloFeedbackController::runPromptAlert(const Prompt& prompt)
{
    QMessageBox alert;
    alert.setObjectName(QStringLiteral("QuilloFeedbackAlert"));
    alert.setIcon(QMessageBox::Information);
    alert.setWindowTitle(prompt.title);
    alert.setText(prompt.title);
    alert.setInformativeText(prompt.informativeText);
    QPushButton* rate = alert.addButton(prompt.defaultButtonTitle, QMessageBox::AcceptRole);
    QPushButton* later = alert.addButton(prompt.alternateButtonTitle, QMessageBox::RejectRole);
    QPushButton* never = alert.addButton(prompt.otherButtonTitle, QMessageBox::DestructiveRole);
    alert.setDefaultButton(rate);
    // Closing the alert any other way is an answer of "Not Now".
    alert.setEscapeButton(later);
    alert.exec();
    if (alert.clickedButton() == rate)
        return PromptAnswer::DefaultButton;
    if (alert.clickedButton() == never)
        return PromptAnswer::OtherButton;
    return PromptAnswer::AlternateButton;
}
