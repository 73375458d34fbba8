#pragma once
// Asks the user, at moments of success (a finished export or publication), to rate Quillo. It
// counts those goal events and decides from the stored prompt mode, the count and the date of
// the last prompt whether to ask. Everything it knows lives in the settings store, so it
// survives restarts.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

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
    // Shows the prompt modally and returns the answer.
    using PromptPresenter = std::function<PromptAnswer(const Prompt&)>;

    // The shared controller over the application's settings store.
    static QuilloFeedbackController& sharedFeedbackController();

    explicit QuilloFeedbackController(QuilloUserDefaults& store);

    // Counts one goal event and, when the conditions hold, asks the user. The sender is ignored.
    void registerGoalEvent(QObject* sender = nullptr);

    // The clock and the alert can be replaced (tests); an empty value restores the real one.
    void setClock(Clock clock);
    void setPromptPresenter(PromptPresenter presenter);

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

    // Shows the prompt and acts on the answer.
    void beginFeedbackInteraction();
    void promptAcceptedAction(QObject* sender = nullptr);
    void promptShowLaterAction(QObject* sender = nullptr);
    void promptNeverAgainAction(QObject* sender = nullptr);
    // Opens the page where users rate Quillo (a setting; Linux has no application store).
    void openQuilloOnTheAppStore();

    // The alert with the prompt's texts, as the application shows it.
    static PromptAnswer runPromptAlert(const Prompt& prompt);

    static constexpr qint64 goalEventsBeforeFirstPrompt = 4;
    static constexpr qint64 secondsBetweenRatingPrompts = 15724800;  // 182 days
    static constexpr qint64 secondsAfterRemindMeLater = 604800;      // 7 days

private:
    QDateTime now() const;
    bool hasPassedSinceLastPrompt(qint64 seconds) const;

    QuilloUserDefaults& m_store;
    Clock m_clock;
    PromptPresenter m_presenter;
};
