// The publish sheet over real widgets: which accounts it offers, its steps and breadcrumbs, the
// publish call through an account, the result, and an account whose credentials were refused.

#include "RecordingService.h"

#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"
#include "publishing-ui/sheet/QuilloBlogSelectionViewController.h"
#include "publishing-ui/sheet/QuilloBreadcrumbsView.h"
#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"
#include "publishing-ui/sheet/QuilloPublishResultViewController.h"

#include "app/feedback/QuilloFeedbackController.h"
#include "app/shell/WebPageOpener.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// Global hooks are swapped for stubs here, so the sheet's prompts, application names and web pages
// never reach the real desktop.
class PublishSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every feedback prompt is answered at once with its other button, so none of them blocks
        // a test.
        QuilloFeedbackController::sharedFeedbackController().setPromptPresenter(
            [](const QuilloFeedbackController::Prompt&) { return QuilloFeedbackController::PromptAnswer::OtherButton; });
        // Web Browser is the name that later shows in the result's open button.
        QuilloPublishResultViewController::setApplicationNameResolver(
            [](const QUrl&) { return std::optional<QString>(QStringLiteral("Web Browser")); });
        // Each URL the sheet asks to open is only recorded in openedURLs.
        WebPageOpener::shared().setHandler([this](const QUrl& url) {
            openedURLs.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        // The sheet goes first, then any leftover message boxes, such as the disabled-account
        // alert, so none of them carries into the next test.
        sheet.reset();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        // The resolver and opener go back to their defaults, so later tests start without these
        // stubs.
        QuilloPublishResultViewController::setApplicationNameResolver({});
        WebPageOpener::shared().setHandler({});
    }

    // The services are set before the sheet is made, and the sheet is set up fully before it is
    // presented, because presentation decides which accounts and steps it shows.
    void openSheet(const QuilloPublishingController::ServiceList& services)
    {
        registry.setServices(services);
        sheet = std::make_unique<QuilloPublishActionWindowController>();
        sheet->setPublishingController(&registry);
        sheet->setDocumentTitle(QStringLiteral("My Post"));
        sheet->setDocumentText(QStringLiteral("Tags: one, two\n\n# Heading\n\nBody text.\n"));
        sheet->presentModalWindowController();
    }

    // This returns null if the step never appears in time, so callers assert on the result.
    template <typename T>
    T* waitForStep()
    {
        waitUntil([this] { return qobject_cast<T*>(sheet->detailViewController()) != nullptr; });
        return qobject_cast<T*>(sheet->detailViewController());
    }

    // Positions are walked from 0 until labelAtPosition returns null, so only the titles are
    // gathered and the separators are skipped.
    QStringList breadcrumbTitles() const
    {
        QStringList titles;
        for (qsizetype i = 0; auto* label = sheet->breadcrumbsView()->labelAtPosition(i); ++i)
            titles.append(label->text());
        return titles;
    }

    // Alerts are separate top-level windows, so they are found by text among the application's
    // top-level widgets.
    QMessageBox* alertWithText(const QString& text)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->text() == text)
                return box;
        }
        return nullptr;
    }

    // A local registry is used here, so accounts added or removed in a test never touch saved
    // services.
    QuilloPublishingController registry;
    std::unique_ptr<QuilloPublishActionWindowController> sheet;
    QList<QUrl> openedURLs;
};

// Of two accounts, only the usable one is offered, so the choice step and its breadcrumb are
// dropped and the sheet opens straight on the options.
TEST_F(PublishSheetTest, SkipsTheChoiceWhenExactlyOneAccountIsUsable)
{
    auto usable = std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QStringLiteral("me.example"),
                                                     QStringLiteral("Scriptogram"));
    auto unusable = std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QStringLiteral("other"),
                                                       QStringLiteral("Scriptogram"), false);
    openSheet({unusable, usable});

    ASSERT_EQ(sheet->services().size(), 1);
    EXPECT_EQ(sheet->services().first(), usable);
    EXPECT_EQ(sheet->selectedService(), usable);
    EXPECT_EQ(breadcrumbTitles(), (QStringList{QStringLiteral("Confirm post options"), QStringLiteral("Publish")}));
    EXPECT_EQ(sheet->positionOfBreadcrumb(QuilloPublishActionWindowController::BlogSelectionBreadcrumb), -1);

    auto* options = waitForStep<QPScriptogramOptionsViewController>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(QuilloBreadcrumbsView::labelColor(sheet->breadcrumbsView()->labelAtPosition(0)), QColor(Qt::black));
    // The window made room for the step, and the activity line lives inside it.
    EXPECT_EQ(sheet->detailView()->height(), options->height());
    EXPECT_EQ(sheet->activityView()->parentWidget(), options);

    // Cancel ends the sheet exactly once, and nothing follows it.
    int ended = 0;
    QObject::connect(sheet.get(), &QuilloPublishActionWindowController::sheetDidEnd, [&ended] { ++ended; });
    options->cancelButton()->click();
    EXPECT_EQ(ended, 1);
}

// The broken account is dropped, so three accounts give two rows and the sheet starts at the
// choice.
TEST_F(PublishSheetTest, SeveralAccountsStartWithTheChoiceAndGoBackToIt)
{
    auto first = std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QStringLiteral("first.example"),
                                                    QStringLiteral("Scriptogram"));
    auto broken = std::make_shared<RecordingService>(QStringLiteral("QPMedium"), QString(), QStringLiteral("Medium"), false);
    auto second = std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QStringLiteral("second.example"),
                                                     QStringLiteral("Scriptogram"));
    openSheet({first, broken, second});

    EXPECT_EQ(breadcrumbTitles(), (QStringList{QStringLiteral("Select blog"), QStringLiteral("Confirm post options"),
                                               QStringLiteral("Publish")}));
    auto* selection = waitForStep<QuilloBlogSelectionViewController>();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->tableView()->rowCount(), 2);
    // Next is enabled only while a row is selected, and it turns off again once the selection is
    // cleared.
    EXPECT_FALSE(selection->nextButton()->isEnabled());
    selection->tableView()->selectRow(1);
    EXPECT_TRUE(selection->nextButton()->isEnabled());
    selection->tableView()->clearSelection();
    EXPECT_FALSE(selection->nextButton()->isEnabled());
    selection->tableView()->selectRow(1);
    selection->nextButton()->click();

    EXPECT_EQ(sheet->selectedService(), second);
    // The chosen account's name replaces Select blog as the first breadcrumb.
    EXPECT_EQ(breadcrumbTitles().first(), QStringLiteral("second.example"));
    // The longer title pushed the later breadcrumbs right, 10 points apart.
    const auto& items = sheet->breadcrumbsView()->items();
    ASSERT_EQ(items.size(), 5);
    // The longer first title moves the second item to the first item's x plus its width plus 10.
    EXPECT_EQ(items.at(1)->x(), items.at(0)->x() + items.at(0)->width() + 10);
    EXPECT_EQ(QuilloBreadcrumbsView::labelColor(sheet->breadcrumbsView()->labelAtPosition(1)), QColor(Qt::black));
    EXPECT_EQ(QuilloBreadcrumbsView::labelColor(sheet->breadcrumbsView()->labelAtPosition(0)), QColor(Qt::gray));

    auto* options = waitForStep<QPScriptogramOptionsViewController>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->cancelButton()->text(), QStringLiteral("Back"));
    // Back returns to the choice, puts back the Select blog title and clears the selected account.
    options->cancelButton()->click();
    ASSERT_NE(waitForStep<QuilloBlogSelectionViewController>(), nullptr);
    EXPECT_EQ(breadcrumbTitles().first(), QStringLiteral("Select blog"));
    EXPECT_EQ(sheet->selectedService(), nullptr);
}

TEST_F(PublishSheetTest, PublishesTheEntryTheAccountMadeAndShowsTheSuccess)
{
    auto account = std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QStringLiteral("me.example"),
                                                      QStringLiteral("Scriptogram"));
    openSheet({account});
    auto* options = waitForStep<QPScriptogramOptionsViewController>();
    ASSERT_NE(options, nullptr);
    // The top edge is saved here, so a later check can show that resizing for the result keeps it
    // in place.
    const int topBefore = sheet->geometry().top();

    options->publishButton()->click();
    // Publish is disabled as soon as it is clicked, so a second click cannot post twice.
    EXPECT_FALSE(options->publishButton()->isEnabled());
    // The account makes one entry from the sheet's title and text, and publishes that same entry.
    ASSERT_EQ(account->madeEntries.size(), 1);
    EXPECT_EQ(account->madeEntries.first()->title, QStringLiteral("My Post"));
    EXPECT_EQ(account->madeEntries.first()->text, QStringLiteral("Tags: one, two\n\n# Heading\n\nBody text.\n"));
    ASSERT_EQ(account->publishedEntries.size(), 1);
    EXPECT_EQ(account->publishedEntries.first(), account->madeEntries.first());
    EXPECT_EQ(sheet->activityView()->text(), QStringLiteral("Publishing article…"));
    EXPECT_TRUE(sheet->activityView()->displayingProgress());

    // complete stands in for the account's answer, and success clears the activity text before the
    // result step appears.
    account->complete(true);
    EXPECT_EQ(sheet->activityView()->text(), QString());
    auto* result = waitForStep<QuilloPublishResultViewController>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(sheet->geometry().top(), topBefore);
    EXPECT_EQ(sheet->detailView()->height(), result->height());
    EXPECT_EQ(result->successLabel()->text(), QStringLiteral("Article posted successfully."));
    EXPECT_EQ(result->openBlogButton()->text(), QStringLiteral("Open in Web Browser"));
    // The open button's right edge sits 9 pixels from the panel's edge, since width minus (right +
    // 1) counts the columns after the button.
    EXPECT_EQ(result->width() - result->openBlogButton()->geometry().right() - 1, 9);
    EXPECT_EQ(QuilloBreadcrumbsView::labelColor(sheet->breadcrumbsView()->labelAtPosition(1)), QColor(Qt::black));

    int ended = 0;
    QObject::connect(sheet.get(), &QuilloPublishActionWindowController::sheetDidEnd, [&ended] { ++ended; });
    // Opening the blog sends the account's post URL through the opener and ends the sheet in one
    // step.
    result->openBlogButton()->click();
    EXPECT_EQ(openedURLs, QList<QUrl>{account->postURL});
    EXPECT_EQ(ended, 1);
}

TEST_F(PublishSheetTest, AFailureOffersRetryOnce)
{
    auto account = std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QStringLiteral("me.example"),
                                                      QStringLiteral("Scriptogram"));
    openSheet({account});
    auto* options = waitForStep<QPScriptogramOptionsViewController>();
    ASSERT_NE(options, nullptr);
    options->publishButton()->click();

    // The outer error wraps the connection error, and the panel shows the wrapped error's
    // description rather than "Posting failed".
    platform::Error underlying = platform::Error::withDescription(QStringLiteral("NSURLErrorDomain"), -1004,
                                                                  QStringLiteral("Could not connect to the server."));
    platform::Error error = platform::Error::withDescription(QStringLiteral("QPScriptogram"), -1, QStringLiteral("Posting failed"));
    error.userInfo.insert(platform::UnderlyingErrorKey, QVariant::fromValue(underlying));
    account->complete(false, error);

    auto* result = waitForStep<QuilloPublishResultViewController>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->errorLabel()->text(), QStringLiteral("Could not connect to the server."));
    EXPECT_TRUE(result->retryButton()->isEnabled());
    // An ordinary failure keeps the account.
    EXPECT_EQ(registry.services()->size(), 1);

    // Only one retry is allowed: the button turns off after the first click, so the second click
    // does nothing and there are just two publish calls.
    result->retryButton()->click();
    EXPECT_FALSE(result->retryButton()->isEnabled());
    result->retryButton()->click();
    EXPECT_EQ(account->publishedEntries.size(), 2);
    // The failed panel stays until the new result replaces it.
    EXPECT_EQ(sheet->detailViewController(), result);
    account->complete(true);
    // The failed panel stays in place until the retry's success replaces it with a new result
    // controller.
    waitUntil([&] { return sheet->detailViewController() != result; });
    auto* success = qobject_cast<QuilloPublishResultViewController*>(sheet->detailViewController());
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(success->published());
}

TEST_F(PublishSheetTest, RefusedCredentialsRemoveTheAccountAndTellTheUser)
{
    auto account = std::make_shared<RecordingService>(QStringLiteral("QPTumblr"), QStringLiteral("me.tumblr.example"),
                                                      QStringLiteral("Tumblr"));
    openSheet({account});
    // publishEntry is called directly, so the options step is skipped.
    auto entry = account->entryWithText(QStringLiteral("text"), QStringLiteral("title"));
    sheet->publishEntry(entry);
    account->complete(false, platform::Error::withDescription(QStringLiteral("QPTumblrErrorDomain"), -1001,
                                                               QStringLiteral("Invalid token")));

    // Refused credentials remove the account from the registry and clear the selection, and Retry
    // is off because there is no account left to retry with.
    EXPECT_TRUE(registry.services()->isEmpty());
    EXPECT_EQ(sheet->selectedService(), nullptr);
    auto* result = waitForStep<QuilloPublishResultViewController>();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->published());
    EXPECT_EQ(result->errorLabel()->text(), QStringLiteral("Invalid token"));
    EXPECT_FALSE(result->retryButton()->isEnabled());

    // The alert appears after the result, so the test waits for it before reading it.
    ASSERT_TRUE(waitUntil([&] { return alertWithText(QStringLiteral("Tumblr disabled")) != nullptr; }));
    QMessageBox* alert = alertWithText(QStringLiteral("Tumblr disabled"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Quillo no longer has permission to access Tumblr. To continue "
                                                       "using Tumblr you will need to setup it again."));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));
}

// Each case opens a one-account sheet of the given kind. Only the four pairs marked true count:
// the same code in another pair, a domain of another kind, or any Medium or Scriptogram error does
// not. An empty error never counts.
TEST_F(PublishSheetTest, AuthenticationErrorsAreTheFourPairsOfTheirOwnKind)
{
    struct Case {
        const char* kind;
        const char* domain;
        qint64 code;
        bool expected;
    };
    const Case cases[] = {
        {"QPBlogger", "QPBloggerErrorDomain", -1001, true},
        {"QPEvernote", "QPEvernoteErrorDomain", -1003, true},
        {"QPTumblr", "QPTumblrErrorDomain", -1001, true},
        {"QPMetaWeblog", "QPMetaWeblogErrorDomain", -1002, true},
        {"QPMetaWeblog", "QPMetaWeblogErrorDomain", -1001, false},
        {"QPBlogger", "QPTumblrErrorDomain", -1001, false},
        {"QPMedium", "QPMediumErrorDomain", -1001, false},
        {"QPMedium", "QPMediumErrorDomain", 1002, false},
        {"QPScriptogram", "QPScriptogramErrorDomain", -1001, false},
    };
    for (const Case& c : cases) {
        auto account = std::make_shared<RecordingService>(QString::fromLatin1(c.kind), QStringLiteral("x"),
                                                          QString::fromLatin1(c.kind));
        openSheet({account});
        EXPECT_EQ(sheet->isAuthenticationError(platform::Error::withDescription(QString::fromLatin1(c.domain), c.code,
                                                                                QStringLiteral("e"))),
                  c.expected)
            << c.kind << " " << c.domain << " " << c.code;
        EXPECT_FALSE(sheet->isAuthenticationError(platform::Error()));
    }
}

TEST_F(PublishSheetTest, NoUsableAccountStillLetsTheUserClose)
{
    // With no usable account, the sheet shows no breadcrumbs, but it still shows a step so the
    // user can close it.
    openSheet({std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QString(), QStringLiteral("Scriptogram"), false)});
    EXPECT_FALSE(sheet->breadcrumbsView()->hasBreadcrumbs());
    ASSERT_TRUE(waitUntil([this] { return sheet->detailViewController() != nullptr; }));
    int ended = 0;
    QObject::connect(sheet.get(), &QuilloPublishActionWindowController::sheetDidEnd, [&ended] { ++ended; });
    QPushButton* close = nullptr;
    // That step's type is not named here, so its Close button is found by its text among the
    // step's buttons.
    for (auto* button : sheet->detailViewController()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Close"))
            close = button;
    }
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(ended, 1);
}

} // namespace
