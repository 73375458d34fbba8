/*
 * Decides when to ask the user for a rating and shows the question. Goal events raise a counter
 * kept in the user-defaults store. After each one, the stored prompt mode picks a rule: either the
 * counter is above a threshold, or enough seconds have passed since the last prompt. When the rule
 * holds, the prompt waits for a quiet moment, otherwise it retries on a single-shot timer. An
 * application-wide event filter stamps the last key, button or wheel input for the quiet test, and
 * the answer sets the stored mode.
 */
#include "app/feedback/QuilloFeedbackController.h"

#include "app/shell/ProductWebsite.h"
#include "app/shell/WebPageOpener.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "export/QuilloMarkdownExportController.h"
#include "platform/Localization.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

QuilloFeedbackController& QuilloFeedbackController::sharedFeedbackController()
{
    // Built on the first call against the standard defaults and destroyed at exit.
    static QuilloFeedbackController controller(QuilloUserDefaults::standardUserDefaults());
    return controller;
}

namespace {

// Notes the time of every key press, button press and wheel turn in the application.
class InputWatcher : public QObject {
public:
    // The timer object is shared with the controller, so both see the same last-input time.
    InputWatcher(std::shared_ptr<QElapsedTimer> lastInput, QObject* parent) : QObject(parent), m_lastInput(std::move(lastInput)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            m_lastInput->start();
            break;
        default:
            break;
        }
        // Events are only observed, never consumed; the base filter's result passes through.
        return QObject::eventFilter(watched, event);
    }

private:
    std::shared_ptr<QElapsedTimer> m_lastInput;
};

} // namespace

QuilloFeedbackController::QuilloFeedbackController(QuilloUserDefaults& store) : m_store(store)
{
    m_retry.setSingleShot(true);
    // The retry re-checks the conditions before asking, so a mode change while waiting drops the
    // prompt.
    QObject::connect(&m_retry, &QTimer::timeout, [this] {
        if (verifyFeedbackConditions())
            requestFeedbackInteraction();
    });
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Parented to the application, the watcher filters all its events. With no application
        // instance none is made, no input is ever stamped, and the timer stays invalid, which the
        // quiet test reads as quiet.
        m_inputWatcher = new InputWatcher(m_lastInput, application);
        application->installEventFilter(m_inputWatcher);
    }
}

QuilloFeedbackController::~QuilloFeedbackController()
{
    // The QPointer is null if the application has already deleted its child, so deleting it then
    // does nothing.
    delete m_inputWatcher.data();
}

void QuilloFeedbackController::setQuietCheck(QuietCheck check)
{
    m_quietCheck = std::move(check);
}

bool QuilloFeedbackController::isQuietMoment() const
{
    // Not quiet while a modal or popup is up, a mouse button is held or an export runs. Otherwise
    // it is quiet if no input has been seen, or the last input was at least quietPeriod ago.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || QApplication::mouseButtons() != Qt::NoButton)
        return false;
    if (!QuilloMarkdownExportController::sharedExportController().currentExportOperations().empty())
        return false;
    return !m_lastInput->isValid() || m_lastInput->elapsed() >= quietPeriod;
}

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
        requestFeedbackInteraction();
}

void QuilloFeedbackController::requestFeedbackInteraction()
{
    if (m_promptShowing)
        return;
    // A set test hook replaces the quiet check. When it is not quiet, one retry is armed; requests
    // that come while it is pending leave it alone, so retries do not stack.
    const bool quiet = m_quietCheck ? m_quietCheck() : isQuietMoment();
    if (quiet) {
        m_retry.stop();
        beginFeedbackInteraction();
    } else if (!m_retry.isActive()) {
        m_retry.start(quietRetryInterval);
    }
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
    // Strictly above the threshold: with a threshold of N, the first prompt qualifies on goal
    // event N+1.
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
    // With no stored date, enough time counts as having passed.
    if (!last)
        return true;
    // secsTo is negative if the clock went back, so the prompt then waits.
    return last->secsTo(now()) >= seconds;
}

void QuilloFeedbackController::beginFeedbackInteraction()
{
    // Stored before asking, so "Not Now" counts its days from the moment of the prompt.
    updateLastPromptDate();

    // Linux has no application store: the text asks for a rating without naming one.
    const Prompt prompt{
        platform::localized("Rate Quillo"),
        QStringLiteral("%1").arg(platform::localized(
            "If you like Quillo, we would greatly appreciate it if you could take a moment to rate it. Thank you!")),
        platform::localized("Rate Quillo"),
        platform::localized("Not Now"),
        platform::localized("Never Ask Again"),
    };
    // With a presenter set, the answer comes back synchronously and m_promptShowing is never
    // raised.
    if (m_presenter) {
        answer(m_presenter(prompt));
        return;
    }
    // m_promptShowing blocks a second prompt while this non-modal alert is open.
    m_promptShowing = true;
    showPromptAlert(prompt, [this](PromptAnswer given) {
        m_promptShowing = false;
        answer(given);
    });
}

void QuilloFeedbackController::answer(PromptAnswer answer)
{
    switch (answer) {
    // Never Ask Again stores a mode that verifyFeedbackConditions has no case for, so it returns
    // false from then on.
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

QMessageBox* QuilloFeedbackController::showPromptAlert(const Prompt& prompt, std::function<void(PromptAnswer)> answered)
{
    auto* alert = new QMessageBox;
    alert->setObjectName(QStringLiteral("QuilloFeedbackAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setAttribute(Qt::WA_ShowWithoutActivating);
    alert->setWindowModality(Qt::NonModal);
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(prompt.title);
    alert->setText(prompt.title);
    alert->setInformativeText(prompt.informativeText);
    QPushButton* rate = alert->addButton(prompt.defaultButtonTitle, QMessageBox::AcceptRole);
    QPushButton* later = alert->addButton(prompt.alternateButtonTitle, QMessageBox::RejectRole);
    QPushButton* never = alert->addButton(prompt.otherButtonTitle, QMessageBox::DestructiveRole);
    // No button answers Return or Space typed for the window the user works in.
    for (QPushButton* button : {rate, later, never}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Closing the alert any other way is an answer of "Not Now".
    alert->setEscapeButton(later);
    // done makes sure the answer callback runs at most once for this alert.
    auto done = std::make_shared<bool>(false);
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, rate, never, done, answered = std::move(answered)] {
        if (std::exchange(*done, true))
            return;
        if (alert->clickedButton() == rate)
            answered(PromptAnswer::DefaultButton);
        else if (alert->clickedButton() == never)
            answered(PromptAnswer::OtherButton);
        else
            answered(PromptAnswer::AlternateButton);
    });
    // The window that had the keyboard keeps it: the platform may activate a new window anyway.
    QPointer<QWidget> previous = QApplication::activeWindow();
    alert->show();
    auto giveBack = [previous] {
        if (previous && previous->isVisible())
            previous->activateWindow();
    };
    // Focus is handed back both at once and after the event loop has run, in case showing the
    // alert activates it later.
    giveBack();
    QTimer::singleShot(0, alert, giveBack);
    return alert;
}
