// The publishing preferences window over real widgets and the real accounts registry: the add
// list, the service table, and the notifications by which setups and account views change the
// stored accounts.

#include "RecordingService.h"

#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/preferences/PublishingNotices.h"
#include "publishing-ui/preferences/QuilloAddPublishingServiceViewController.h"
#include "publishing-ui/preferences/QuilloPublishingPreferencesWindowController.h"
#include "publishing-ui/preferences/QuilloPublishingViewController.h"
#include "publishing-ui/scriptogram/QPScriptogramConfigViewController.h"
#include "publishing-ui/scriptogram/QPScriptogramSetupViewController.h"
#include "publishing-ui/wordpress/QPWordPressConfigViewController.h"
#include "publishing-ui/wordpress/QPWordPressSetupViewController.h"
#include <QLineEdit>

#include "publishing/QuilloPublishingController.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/metaweblog/QPMetaWeblogBlog.h"
#include "publishing/scriptogram/QPScriptogram.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<QPScriptogram> scriptogramAccount(const QString& username)
{
    auto account = std::make_shared<QPScriptogram>();
    account->setUsername(username);
    account->setFullName(username + QStringLiteral(" Writer"));
    return account;
}

// Fixture that gives each test an empty account store, a fresh registry and a preferences window
// over that registry. SetUp and TearDown both clear the store, so no test sees accounts that an
// earlier test saved.
class PublishingPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is emptied before the registry is built, so the registry starts with no
        // accounts and the window opens on its empty state.
        QuilloPublishingController::saveCurrentServices({});
        registry = std::make_unique<QuilloPublishingController>();
        // The window keeps only the raw registry pointer, so it must not outlive `registry`. The
        // member order and TearDown both make sure it is destroyed first.
        window = std::make_unique<QuilloPublishingPreferencesWindowController>(registry.get());
    }
    void TearDown() override
    {
        window.reset();
        // Alerts are top-level message boxes that outlive the window. Deleting them here keeps an
        // alert from one test from satisfying `alertWithText` in a later test.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        QuilloPublishingController::saveCurrentServices({});
    }

    // Returns the first top-level message box whose text matches exactly, or null if none matches.
    // Tests use it to check that an alert was raised.
    QMessageBox* alertWithText(const QString& text)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->text() == text)
                return box;
        }
        return nullptr;
    }

    qsizetype storedCount() const
    {
        // `loadCurrentServices` returns an optional, and an absent list counts as zero stored
        // accounts.
        return QuilloPublishingController::loadCurrentServices().value_or(QuilloPublishingController::ServiceList()).size();
    }

    // Declared before `window` so that, even without TearDown, member destruction order would
    // remove the window before the registry it points at.
    std::unique_ptr<QuilloPublishingController> registry;
    std::unique_ptr<QuilloPublishingPreferencesWindowController> window;
};

TEST_F(PublishingPreferencesTest, FirstOpeningWithoutServicesShowsTheAddList)
{
    // With no accounts, the detail pane holds the add list and the add button is disabled, since
    // that list is already showing.
    auto* list = qobject_cast<QuilloAddPublishingServiceViewController*>(window->detailViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(window->addNewServiceButton()->isEnabled());
    EXPECT_TRUE(window->publishingViewController()->isShowingEmptyState());
    EXPECT_EQ(window->activityView()->text(), QStringLiteral("Choose the service you want to install"));
    EXPECT_FALSE(window->activityView()->displayingProgress());

    // The rows follow the bundle's list, each naming one of the six identifiers, and each row
    // says which service it adds.
    const QStringList kinds = {QStringLiteral("wordpress"), QStringLiteral("medium"), QStringLiteral("blogger"),
                               QStringLiteral("tumblr"), QStringLiteral("evernote"), QStringLiteral("scriptogram")};
    const QStringList names = {QStringLiteral("WordPress"), QStringLiteral("Medium"), QStringLiteral("Blogger"),
                               QStringLiteral("Tumblr"), QStringLiteral("Evernote"), QStringLiteral("Scriptogram")};
    // Six rows are expected. A shorter or longer bundle list stops the test here, before the
    // per-row checks index past either list.
    ASSERT_EQ(list->services().size(), kinds.size());
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        // Identifiers are compared through `serviceIdentifier`, so the test follows whatever
        // prefix the window puts on the short kind names.
        EXPECT_EQ(list->services().at(i).value(QStringLiteral("identifier")).toString(),
                  QuilloPublishingPreferencesWindowController::serviceIdentifier(kinds.at(i)));
        // Each row is a cell widget in column 0 that holds a label named "serviceName"; row i must
        // show names[i].
        QWidget* cell = list->tableView()->cellWidget(int(i), 0);
        ASSERT_NE(cell, nullptr);
        auto* name = cell->findChild<QLabel*>(QStringLiteral("serviceName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), names.at(i));
    }
}

TEST_F(PublishingPreferencesTest, ClickingARowAsksOnceAndLeavesNothingSelected)
{
    // Local delegate that records every identifier the list asks for, in order.
    struct Recorder : QuilloAddPublishingServiceViewControllerDelegate {
        QStringList identifiers;
        void addPublishingServiceViewControllerWantsNewServiceForIdentifier(QuilloAddPublishingServiceViewController*,
                                                                            const QString& identifier) override
        {
            identifiers.append(identifier);
        }
    } recorder;
    std::unique_ptr<QuilloAddPublishingServiceViewController> list(
        QuilloAddPublishingServiceViewController::quilloAddPublishingServiceViewController());
    list->setDelegate(&recorder);
    // Row 1 is Medium in the bundle order checked above. Selecting it twice gives two requests
    // only if the list clears its selection after each choice; otherwise the second `selectRow`
    // would change nothing.
    list->tableView()->selectRow(1);
    list->tableView()->selectRow(1);
    EXPECT_EQ(recorder.identifiers, (QStringList{QuilloPublishingPreferencesWindowController::serviceIdentifier(QStringLiteral("medium")),
                                                 QuilloPublishingPreferencesWindowController::serviceIdentifier(QStringLiteral("medium"))}));
    // The selection is empty after a choice, so the same row can be clicked again.
    EXPECT_TRUE(list->tableView()->selectionModel()->selectedRows().isEmpty());
}

TEST_F(PublishingPreferencesTest, PropertyListReaderTakesRowsInOrderAndRefusesOtherData)
{
    // Two dicts in array order. Only the first has an "image" key, and each dict's keys are kept
    // as given.
    const auto rows = QuilloAddPublishingServiceViewController::parsePropertyList(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
        "<dict><key>identifier</key><string>a</string><key>image</key><string>A</string></dict>"
        "<dict><key>identifier</key><string>b</string></dict></array></plist>");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).value(QStringLiteral("image")).toString(), QStringLiteral("A"));
    EXPECT_EQ(rows->at(1).value(QStringLiteral("identifier")).toString(), QStringLiteral("b"));
    // Truncated XML and text that is not XML both yield no value rather than a partial row list.
    EXPECT_FALSE(QuilloAddPublishingServiceViewController::parsePropertyList("<plist><array><dict>").has_value());
    EXPECT_FALSE(QuilloAddPublishingServiceViewController::parsePropertyList("not xml").has_value());
}

TEST_F(PublishingPreferencesTest, FinishedSetupAddsAndStoresTheServiceAndDeletionRemovesIt)
{
    auto account = scriptogramAccount(QStringLiteral("alice"));
    // One setup-finished notice adds the account to the registry, saves it, selects its row,
    // enables the add button and swaps the detail pane to that account's configuration view.
    PublishingNotices::postService(QuilloPublishingDidFinishServiceSetupNotification, account);

    ASSERT_EQ(registry->services()->size(), 1);
    EXPECT_EQ(storedCount(), 1);
    const auto stored = QuilloPublishingController::loadCurrentServices();
    ASSERT_TRUE(stored && stored->size() == 1);
    // The account read back from the store must compare equal to the object that was posted, so
    // the save keeps the username and full name.
    EXPECT_TRUE(stored->first()->isEqual(*account));

    QTableWidget* table = window->publishingViewController()->tableView();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_TRUE(window->addNewServiceButton()->isEnabled());
    EXPECT_FALSE(window->publishingViewController()->isShowingEmptyState());
    auto* accountView = qobject_cast<QPScriptogramConfigViewController*>(window->detailViewController());
    ASSERT_NE(accountView, nullptr);
    // The signed-in label is rich text that bolds the full name built by `scriptogramAccount`,
    // e.g. "alice" becomes "<b>alice Writer</b>".
    EXPECT_TRUE(accountView->signedInAsLabel()->text().contains(QStringLiteral("<b>alice Writer</b>")));
    EXPECT_EQ(accountView->signOutButton()->text(), QStringLiteral("Sign Out"));

    // The same account again: nothing is added, the listed one stays selected, the user is told.
    PublishingNotices::postService(QuilloPublishingDidFinishServiceSetupNotification, scriptogramAccount(QStringLiteral("alice")));
    EXPECT_EQ(registry->services()->size(), 1);
    EXPECT_NE(alertWithText(QStringLiteral("Service already exists")), nullptr);

    // Deleting the last account saves an empty list and clears the table. The add list comes back
    // with its button disabled.
    PublishingNotices::postService(QuilloPublishingShouldDeleteServiceNotification, account);
    EXPECT_TRUE(registry->services()->isEmpty());
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(window->publishingViewController()->isShowingEmptyState());
    EXPECT_NE(qobject_cast<QuilloAddPublishingServiceViewController*>(window->detailViewController()), nullptr);
    EXPECT_FALSE(window->addNewServiceButton()->isEnabled());
}

TEST_F(PublishingPreferencesTest, InvalidatedCredentialsRemoveTheServiceAndRaiseTheAlert)
{
    auto alice = scriptogramAccount(QStringLiteral("alice"));
    auto bob = scriptogramAccount(QStringLiteral("bob"));
    // Accounts added straight through the registry, with no notice, still show up as table rows,
    // so the window tracks the registry itself.
    registry->addPublishingService(alice);
    registry->addPublishingService(bob);
    ASSERT_EQ(window->publishingViewController()->tableView()->rowCount(), 2);

    // Only the account whose credentials were invalidated is removed and the store is rewritten.
    // The alert is titled after the service kind.
    PublishingNotices::postService(QuilloPublishingDidInvalidateServiceCredentialsNotification, alice);
    ASSERT_EQ(registry->services()->size(), 1);
    EXPECT_TRUE(registry->services()->first()->isEqual(*bob));
    EXPECT_EQ(storedCount(), 1);
    EXPECT_NE(alertWithText(QStringLiteral("Scriptogram disabled")), nullptr);
    // One service is left, so the add list does not take over.
    EXPECT_EQ(qobject_cast<QuilloAddPublishingServiceViewController*>(window->detailViewController()), nullptr);
}

TEST_F(PublishingPreferencesTest, ActivityNoticesFillOrClearTheStrip)
{
    // The address of a local int serves as the sender; only the pointer identifies who posted.
    int sender = 0;
    PublishingNotices::postActivity(&sender, QStringLiteral("Updating…"), true);
    EXPECT_EQ(window->activityView()->text(), QStringLiteral("Updating…"));
    EXPECT_TRUE(window->activityView()->displayingProgress());
    // An empty message clears both the text and the spinner, even though the progress flag passed
    // is true.
    PublishingNotices::postActivity(&sender, std::nullopt, true);
    EXPECT_EQ(window->activityView()->text(), QString());
    EXPECT_FALSE(window->activityView()->displayingProgress());

    PublishingNotices::postActivity(&sender, QStringLiteral("Busy"), true);
    // An error clears the strip and raises an alert showing the error's description. The domain
    // "X" and code 1 play no part in what is checked.
    PublishingNotices::postActivityError(&sender, platform::Error::withDescription(QStringLiteral("X"), 1, QStringLiteral("Went wrong")));
    EXPECT_EQ(window->activityView()->text(), QString());
    EXPECT_NE(alertWithText(QStringLiteral("Went wrong")), nullptr);
}

TEST_F(PublishingPreferencesTest, ChosenKindOpensItsSetupSheetAndCancelClosesIt)
{
    auto* list = qobject_cast<QuilloAddPublishingServiceViewController*>(window->detailViewController());
    ASSERT_NE(list, nullptr);
    // An identifier the window does not know opens no sheet and leaves the add list in place.
    window->addPublishingServiceViewControllerWantsNewServiceForIdentifier(list, QStringLiteral("org.example.unknown"));
    EXPECT_EQ(window->modalViewController(), nullptr);

    window->addPublishingServiceViewControllerWantsNewServiceForIdentifier(
        list, QuilloPublishingPreferencesWindowController::serviceIdentifier(QStringLiteral("scriptogram")));
    auto* setup = qobject_cast<QPScriptogramSetupViewController*>(window->modalViewController());
    ASSERT_NE(setup, nullptr);
    // Sign In is enabled only while the Scriptogram id field has text: disabled empty, enabled at
    // "x", disabled again after clearing.
    EXPECT_FALSE(setup->signInButton()->isEnabled());
    setup->scriptogramIdTextField()->setText(QStringLiteral("x"));
    EXPECT_TRUE(setup->signInButton()->isEnabled());
    setup->scriptogramIdTextField()->clear();
    EXPECT_FALSE(setup->signInButton()->isEnabled());

    // Cancel closes the sheet without adding any account.
    setup->cancelButton()->click();
    EXPECT_EQ(window->modalViewController(), nullptr);
    EXPECT_TRUE(registry->services().value_or(QuilloPublishingController::ServiceList()).isEmpty());
    // The add list stays, with its button disabled.
    EXPECT_EQ(window->detailViewController(), list);
    EXPECT_FALSE(window->addNewServiceButton()->isEnabled());
}

// Return in a setup sheet presses its primary button, never Cancel: the views are made before they
// sit in the sheet, so the sheet must learn which button is the default. While the primary button
// waits for text, Return does nothing and the sheet stays.
TEST_F(PublishingPreferencesTest, ReturnInASetupSheetPressesItsPrimaryButton)
{
    // The window is shown so that sheets sit in a real window and key presses reach the focused
    // field.
    window->show();
    auto* list = qobject_cast<QuilloAddPublishingServiceViewController*>(window->detailViewController());
    ASSERT_NE(list, nullptr);
    // WordPress last: its sheet stays for the look-up below.
    const char* primaries[][2] = {{"scriptogram", "Sign In"}, {"medium", "Sign In"}, {"tumblr", "Sign In"},
                                  {"wordpress", "Next"}};
    // Each sheet must mark exactly one button as default, and its title must be the primary
    // action: "Sign In" for the three sign-in sheets, "Next" for WordPress.
    for (const auto& [kind, primaryTitle] : primaries) {
        window->addPublishingServiceViewControllerWantsNewServiceForIdentifier(
            list, QuilloPublishingPreferencesWindowController::serviceIdentifier(QString::fromLatin1(kind)));
        // A QPointer becomes null if the sheet is deleted, so the comparison below catches a sheet
        // that was closed and destroyed by Return.
        QPointer<QWidget> setup = window->modalViewController();
        ASSERT_NE(setup, nullptr) << kind;
        QStringList defaults;
        // Buttons are searched in the sheet's window, not just the view, because the default flag
        // is set once the view sits in the sheet.
        for (auto* button : setup->window()->findChildren<QPushButton*>()) {
            if (button->isDefault())
                defaults.append(button->text());
        }
        EXPECT_EQ(defaults, QStringList{QString::fromLatin1(primaryTitle)}) << kind;

        QLineEdit* field = setup->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr) << kind;
        field->setFocus();
        // The field is empty, so the primary button is disabled; Return must then leave the sheet
        // open rather than fall through to Cancel.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(window->modalViewController(), setup.data()) << kind;
        if (kind != std::string("wordpress")) {
            // The cancel notice closes each sheet except WordPress, which the loop leaves open for
            // the look-up below.
            PublishingNotices::postSetupCancelled();
            EXPECT_EQ(window->modalViewController(), nullptr) << kind;
        }
    }

    // With an address typed, Return starts the look-up (at a loopback port nobody answers).
    auto* wordpress = qobject_cast<QPWordPressSetupViewController*>(window->modalViewController());
    ASSERT_NE(wordpress, nullptr);
    wordpress->hostTextField()->setFocus();
    QTest::keyClicks(wordpress->hostTextField(), QStringLiteral("http://127.0.0.1:1/"));
    QTest::keyClick(wordpress->hostTextField(), Qt::Key_Return);
    // Return with an address typed starts the look-up right away, so the sheet reports busy before
    // any reply comes.
    EXPECT_TRUE(wordpress->isBusy());
    EXPECT_EQ(window->modalViewController(), wordpress);
    // Waits, bounded by 10000, until the look-up ends. The sheet is still open afterwards, so a
    // failed look-up does not close it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !wordpress->isBusy(); }, 10000));
    EXPECT_EQ(window->modalViewController(), wordpress);
}

TEST_F(PublishingPreferencesTest, AServiceWithoutTitleShowsNoConfiguration)
{
    // A service whose title fields are empty strings makes its row show "No configuration", with
    // the empty text still present in another label.
    registry->addPublishingService(std::make_shared<RecordingService>(QStringLiteral("QPMedium"), QString(), QString()));
    auto* cell = window->publishingViewController()->tableView()->cellWidget(0, 0);
    ASSERT_NE(cell, nullptr);
    QStringList texts;
    for (auto* label : cell->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("No configuration")));
    EXPECT_TRUE(texts.contains(QString()));
}

// WordPress sites on one host that differ only by port: the account list and each account's
// blog list name them with the port, except the scheme's own, so the user can tell them apart.
TEST_F(PublishingPreferencesTest, WordPressSitesOnOneHostAreToldApartByTheirPort)
{
    // `listed` is the name the user should see. The port is dropped only when it is the scheme's
    // default: https:443 and http:80 become plain "blog.example", but https:80 keeps ":80", and an
    // IPv6 host keeps its brackets.
    struct Site { const char* base; const char* user; QString listed; };
    const Site sites[] = {
        {"http://blog.example:8080", "ada", QStringLiteral("blog.example:8080")},
        {"http://blog.example:8081", "bea", QStringLiteral("blog.example:8081")},
        {"https://blog.example:443", "cy", QStringLiteral("blog.example")},
        {"http://blog.example:80", "dee", QStringLiteral("blog.example")},
        {"https://blog.example:80", "eve", QStringLiteral("blog.example:80")},
        {"http://[::1]:8080", "fay", QStringLiteral("[::1]:8080")},
    };
    for (const Site& site : sites) {
        const QString base = QString::fromLatin1(site.base);
        // The account's endpoint is the XML-RPC path under the site base, while its two blogs are
        // the site root and "/notes/" under the same base.
        auto account = std::make_shared<QPMetaWeblog>(QUrl(base + QStringLiteral("/xmlrpc.php")));
        account->setUsername(QString::fromLatin1(site.user));
        auto root = std::make_shared<QPMetaWeblogBlog>();
        root->setBlogid(QStringLiteral("1"));
        root->setUrl(QUrl(base + QStringLiteral("/")));
        auto notes = std::make_shared<QPMetaWeblogBlog>();
        notes->setBlogid(QStringLiteral("2"));
        notes->setUrl(QUrl(base + QStringLiteral("/notes/")));
        account->setBlogs({root, notes});
        // The root blog is the selected one, and its id matches the first blog's id.
        account->setBlogid(QStringLiteral("1"));
        registry->addPublishingService(account);

        // A configuration view is built on the stack for each account, apart from the window, to
        // check the blog names it derives.
        QPWordPressConfigViewController accountView(account);
        EXPECT_EQ(accountView.blogsDisplayNames(), (QStringList{site.listed, site.listed + QStringLiteral("/notes/")}))
            << site.base;
        // Pop-up item 1 is the notes blog, in the same order as the display names.
        EXPECT_EQ(accountView.blogsPopUpButton()->itemText(1), site.listed + QStringLiteral("/notes/")) << site.base;
    }
    QTableWidget* table = window->publishingViewController()->tableView();
    // One table row per site. The loop below pairs row i with sites[i], so rows must keep the
    // order in which accounts were added.
    ASSERT_EQ(table->rowCount(), int(std::size(sites)));
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList texts;
        for (auto* label : table->cellWidget(row, 0)->findChildren<QLabel*>())
            texts.append(label->text());
        // On failure, the message prints all of the row's label texts joined by "|" so the actual
        // name can be seen.
        EXPECT_TRUE(texts.contains(sites[row].listed)) << sites[row].base << ": " << texts.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
