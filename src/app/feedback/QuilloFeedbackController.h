#pragma once
// Asks the user, at moments of success (a finished export or publication), to rate Quillo. It
// counts those goal events and decides from the stored prompt mode, the count and the date of
// the last prompt whether to ask. Everything it knows lives in the settings store, so it
// survives restarts.
//
// It asks at a quiet moment only: never over a dialog, a sheet or an open menu, never while an
// export runs, and not while the user is at work (input within the last seconds). Its window
// does not take the keyboard, so the user's next command still reaches the document.

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QMessageBox;
class QObject;
class QuilloUserDefaults;

class QuilloFeedbackController {
public:
    // The stored prompt mode: what the user answered last.
    enum PromptMode : qint64 {
        PromptModeNeverAsked = 0,
        PromptModeAccepted = 1,
        PromptModeShowLater = 2,
        PromptModeNeverAgain = 3,
    };

    // The alert's texts, already localised.
    struct Prompt {
        QString title;
        QString informativeText;
        QString defaultButtonTitle;
        QString alternateButtonTitle;
        QString otherButtonTitle;
    };
    enum class PromptAnswer { DefaultButton, AlternateButton, OtherButton };

    using Clock = std::function<QDateTime()>;
    // Shows the prompt and returns the answer (tests); the application's own alert answers later.
    using PromptPresenter = std::function<PromptAnswer(const Prompt&)>;
    // Whether this is a moment to ask.
    using QuietCheck = std::function<bool()>;

    // The shared controller over the application's settings store.
    static QuilloFeedbackController& sharedFeedbackController();

    explicit QuilloFeedbackController(QuilloUserDefaults& store);
    ~QuilloFeedbackController();

    // Counts one goal event and, when the conditions hold, asks the user. The sender is ignored.
    void registerGoalEvent(QObject* sender = nullptr);

    // The clock, the alert and the quiet check can be replaced (tests); an empty value restores
    // the real one.
    void setClock(Clock clock);
    void setPromptPresenter(PromptPresenter presenter);
    void setQuietCheck(QuietCheck check);

    // The real quiet check: no modal window, menu or pressed button, no export running, no
    // input for quietPeriod.
    bool isQuietMoment() const;
    // Whether a prompt waits for a quiet moment, or is on screen.
    bool isPromptPending() const { return m_retry.isActive(); }
    bool isPromptShowing() const { return m_promptShowing; }

    // The stored state, each a thin wrapper over the settings store.
    qint64 numberOfGoalEvents() const;
    void incrementNumberOfGoalEvents();
    void resetNumberOfGoalsEvents();
    qint64 feedbackPromptMode() const;
    void setFeedbackPromptMode(qint64 mode);
    std::optional<QDateTime> lastPromptDate() const;
    void updateLastPromptDate();

    // The tests that decide whether to ask.
    bool verifyFeedbackConditions() const;
    bool shouldPromptForTheFirstTime() const;
    bool shouldPromptAfterRemindMeLater() const;
    bool shouldPromptForFeedbackUpdate() const;

    // Shows the prompt now, or at the next quiet moment.
    void requestFeedbackInteraction();
    // Shows the prompt and acts on the answer.
    void beginFeedbackInteraction();
    void promptAcceptedAction(QObject* sender = nullptr);
    void promptShowLaterAction(QObject* sender = nullptr);
    void promptNeverAgainAction(QObject* sender = nullptr);
    // Opens the page where users rate Quillo (a setting; Linux has no application store).
    void openQuilloOnTheAppStore();

    // The alert with the prompt's texts, as the application shows it: a window that does not
    // block the others nor take the keyboard; the answer comes when a button is clicked (closing
    // the window is "Not Now"). The window deletes itself.
    static QMessageBox* showPromptAlert(const Prompt& prompt, std::function<void(PromptAnswer)> answered);

    static constexpr qint64 goalEventsBeforeFirstPrompt = 4;
    // How long the user must have been idle, and how often a waiting prompt looks again.
    static constexpr int quietPeriod = 2000;
    static constexpr int quietRetryInterval = 1000;
    static constexpr qint64 secondsBetweenRatingPrompts = 15724800;  // 182 days
    static constexpr qint64 secondsAfterRemindMeLater = 604800;      // 7 days

private:
    QDateTime now() const;
    bool hasPassedSinceLastPrompt(qint64 seconds) const;
    void answer(PromptAnswer answer);

    QuilloUserDefaults& m_store;
    Clock m_clock;
    PromptPresenter m_presenter;
    QuietCheck m_quietCheck;
    QTimer m_retry;
    bool m_promptShowing = false;
    // When the user last pressed a key or a button; invalid until then.
    std::shared_ptr<QElapsedTimer> m_lastInput = std::make_shared<QElapsedTimer>();
    QPointer<QObject> m_inputWatcher;
};
