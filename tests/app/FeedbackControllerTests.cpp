// The rating prompt: goal-event threshold, the waits after each answer, persistence of its state,
// and the real alert with its three answers.

#include "app/feedback/QuilloFeedbackController.h"
#include "app/shell/ProductWebsite.h"
#include "app/shell/WebPageOpener.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using Answer = QuilloFeedbackController::PromptAnswer;

// Each test gets its own temporary settings file, a fixed clock and a fake presenter, so prompts
// are recorded instead of shown and no real time passes.
class FeedbackTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<platform::UserDefaults> raw = std::make_unique<platform::UserDefaults>(dir.path() + "/s.conf");
    // The store holds a reference to raw, so raw must outlive it; the empty callback drops
    // whatever the store reports.
    std::unique_ptr<QuilloUserDefaults> store = std::make_unique<QuilloUserDefaults>(*raw, [](const QString&) {});
    QDateTime clock = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    QList<QuilloFeedbackController::Prompt> prompts;
    // The presenter reads this at call time, so a test can change the answer after building the
    // controller.
    Answer nextAnswer = Answer::AlternateButton;
    QList<QUrl> opened;

    void SetUp() override
    {
        // The handler replaces the shared opener so a rating answer records its URL instead of
        // opening a browser.
        WebPageOpener::shared().setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    // The opener is shared across tests, so its handler is cleared before the fixture that the
    // lambda captures is destroyed.
    void TearDown() override { WebPageOpener::shared().setHandler({}); }

    std::unique_ptr<QuilloFeedbackController> makeController()
    {
        auto controller = std::make_unique<QuilloFeedbackController>(*store);
        controller->setClock([this] { return clock; });
        controller->setPromptPresenter([this](const QuilloFeedbackController::Prompt& p) {
            prompts << p;
            return nextAnswer;
        });
        return controller;
    }
};

} // namespace

// Starting from empty settings, the goal-event count must reach five before the first prompt, and
// the prompt moment is stamped with the injected clock.
TEST_F(FeedbackTest, TheFifthGoalEventIsTheFirstToPrompt)
{
    auto controller = makeController();
    for (int i = 1; i <= 4; ++i) {
        controller->registerGoalEvent();
        EXPECT_TRUE(prompts.isEmpty()) << i;
    }
    EXPECT_FALSE(controller->lastPromptDate().has_value());
    controller->registerGoalEvent();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].title, "Rate Quillo");
    EXPECT_EQ(prompts[0].informativeText,
              "If you like Quillo, we would greatly appreciate it if you could take a moment to rate it. Thank you!");
    EXPECT_EQ(prompts[0].defaultButtonTitle, "Rate Quillo");
    EXPECT_EQ(prompts[0].alternateButtonTitle, "Not Now");
    EXPECT_EQ(prompts[0].otherButtonTitle, "Never Ask Again");
    // The fixture's default answer is Not Now, which moves the mode to show-later.
    EXPECT_EQ(controller->feedbackPromptMode(), QuilloFeedbackController::PromptModeShowLater);
    EXPECT_EQ(controller->lastPromptDate(), clock);
    EXPECT_EQ(controller->numberOfGoalEvents(), 5);
}

// Each case starts from mode 0 with four stored events, so the next event prompts. For Rate Quillo
// at time T, T plus 182 days minus one second stays silent and T plus 182 days prompts; Not Now
// waits 7 days instead.
TEST_F(FeedbackTest, EachAnswerWaitsItsOwnTimeFromTheMomentOfThePrompt)
{
    struct Case {
        Answer answer;
        qint64 mode;
        qint64 tooEarlySeconds;  // no prompt yet
        qint64 dueSeconds;       // prompts again
        bool opensRatingPage;
    };
    const Case cases[] = {
        {Answer::AlternateButton, 2, 6 * 86400, 7 * 86400, false},
        {Answer::DefaultButton, 1, 182 * 86400 - 1, 182 * 86400, true},
    };
    for (const Case& c : cases) {
        store->setFeedbackPromptMode(0);
        store->setFeedbackNumberOfGoalEvents(4);
        // An invalid date clears any date left by the previous case.
        store->setFeedbackLastPromptDate(QDateTime());
        prompts.clear();
        opened.clear();
        const QDateTime promptTime = clock;
        auto controller = makeController();
        nextAnswer = c.answer;
        controller->registerGoalEvent();
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_EQ(controller->feedbackPromptMode(), c.mode);
        EXPECT_EQ(opened.size(), c.opensRatingPage ? 1 : 0);
        if (c.opensRatingPage) {
            EXPECT_EQ(opened[0], ProductWebsite::ratingPage());
        }

        clock = promptTime.addSecs(c.tooEarlySeconds);
        controller->registerGoalEvent();
        EXPECT_EQ(prompts.size(), 1) << "mode " << c.mode;

        clock = promptTime.addSecs(c.dueSeconds);
        // The second answer is Not Now so the rating page is not opened a second time.
        nextAnswer = Answer::AlternateButton;
        controller->registerGoalEvent();
        EXPECT_EQ(prompts.size(), 2) << "mode " << c.mode;
        EXPECT_EQ(controller->lastPromptDate(), clock);
        // Restoring the clock keeps the next case's prompt time the same.
        clock = promptTime;
    }
}

// Never Ask Again suppresses prompts however much time passes, and so does an unrecognised stored
// mode.
TEST_F(FeedbackTest, NeverAskAgainAndUnknownModesNeverPrompt)
{
    auto controller = makeController();
    store->setFeedbackNumberOfGoalEvents(4);
    nextAnswer = Answer::OtherButton;
    controller->registerGoalEvent();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(controller->feedbackPromptMode(), QuilloFeedbackController::PromptModeNeverAgain);
    for (int days : {1, 8, 200, 5000}) {
        clock = clock.addDays(days);
        controller->registerGoalEvent();
    }
    // Setting the store directly shows the controller reads the mode from the store on each event.
    store->setFeedbackPromptMode(7);
    controller->registerGoalEvent();
    EXPECT_EQ(prompts.size(), 1);
    // The count goes on whatever the mode.
    EXPECT_EQ(controller->numberOfGoalEvents(), 10);
}

// With count zero, a prompt on the first event shows the five-event threshold is not applied in
// these modes; a missing date counts as due.
TEST_F(FeedbackTest, ModesOneAndTwoWithoutAStoredDatePromptAtTheNextGoalEvent)
{
    for (qint64 mode : {1, 2}) {
        prompts.clear();
        store->setFeedbackPromptMode(mode);
        store->setFeedbackLastPromptDate(QDateTime());
        store->setFeedbackNumberOfGoalEvents(0);
        auto controller = makeController();
        controller->registerGoalEvent();
        EXPECT_EQ(prompts.size(), 1) << mode;
    }
}

TEST_F(FeedbackTest, StateSurvivesARestart)
{
    {
        // Five events reach the threshold once; the controller is destroyed at the end of this
        // block.
        auto controller = makeController();
        for (int i = 0; i < 5; ++i)
            controller->registerGoalEvent();
    }
    ASSERT_EQ(prompts.size(), 1);
    // The next launch reads the same file afresh.
    store.reset();
    raw = std::make_unique<platform::UserDefaults>(dir.path() + "/s.conf");
    store = std::make_unique<QuilloUserDefaults>(*raw, [](const QString&) {});
    auto controller = makeController();
    EXPECT_EQ(controller->numberOfGoalEvents(), 5);
    // Mode 2 is the show-later mode left by the default Not Now answer.
    EXPECT_EQ(controller->feedbackPromptMode(), 2);
    EXPECT_EQ(controller->lastPromptDate(), clock);
    // Three days is inside the seven-day wait after Not Now, so no prompt follows.
    clock = clock.addDays(3);
    controller->registerGoalEvent();
    EXPECT_EQ(prompts.size(), 1);
}

// The real alert is non-modal and shown without taking focus; each answer arrives through the
// callback rather than a return value.
TEST_F(FeedbackTest, TheRealAlertAnswersWithTheButtonThatWasClickedAndLeavesTheKeyboardAlone)
{
    const QuilloFeedbackController::Prompt prompt{"Rate Quillo", "Text", "Rate Quillo", "Not Now", "Never Ask Again"};
    const std::pair<QString, Answer> cases[] = {
        {"Rate Quillo", Answer::DefaultButton},
        {"Not Now", Answer::AlternateButton},
        {"Never Ask Again", Answer::OtherButton},
        {"", Answer::AlternateButton},  // closed without a button
    };
    for (const auto& [title, expected] : cases) {
        std::optional<Answer> answered;
        // A QPointer tracks the box so the test can see when it is deleted after answering.
        QPointer<QMessageBox> box = QuilloFeedbackController::showPromptAlert(prompt, [&](Answer a) { answered = a; });
        ASSERT_TRUE(box);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the other windows stay usable";
        EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(box->informativeText(), "Text");
        EXPECT_FALSE(answered);
        if (title.isEmpty()) {
            box->close();
        } else {
            // Buttons are found by their text, since the alert's button roles are not checked
            // here.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == title)
                    b->click();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return answered.has_value(); })) << title.toStdString();
        EXPECT_EQ(*answered, expected) << title.toStdString();
        // The box becomes null only once it deletes itself after the answer.
        EXPECT_TRUE(testsupport::waitUntil([&] { return box.isNull(); }));
    }
}

// When the quiet check fails, a due prompt stays pending without a date; once quiet, a retry timer
// shows it exactly once.
TEST_F(FeedbackTest, ADuePromptWaitsForAQuietMomentAndShowsOnce)
{
    auto controller = makeController();
    bool quiet = false;
    controller->setQuietCheck([&] { return quiet; });
    for (int i = 1; i <= 6; ++i)
        controller->registerGoalEvent();
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(controller->isPromptPending());
    EXPECT_FALSE(controller->lastPromptDate().has_value()) << "the moment of the prompt is when it shows";
    quiet = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !prompts.isEmpty(); }));
    // Waiting two retry intervals gives any second, unwanted showing a chance to happen.
    testsupport::waitUntil([] { return false; }, 2 * QuilloFeedbackController::quietRetryInterval);
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_FALSE(controller->isPromptPending());
}

// The built-in check reports busy while a modal dialog is open or after recent user input.
TEST_F(FeedbackTest, TheRealQuietCheckWaitsForDialogsAndRecentInput)
{
    auto controller = makeController();
    EXPECT_TRUE(controller->isQuietMoment()) << "no input yet, nothing open";
    QMessageBox dialog;
    // The zero-delay timer runs inside the dialog's event loop, while it is active, then rejects
    // it so exec returns.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(controller->isQuietMoment()) << "a dialog is open";
        dialog.reject();
    });
    dialog.exec();
    QWidget window;
    window.show();
    // A simulated key press counts as recent input.
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_FALSE(controller->isQuietMoment()) << "the user just typed";
}
