// The ways from a document to the publish sheet, through the application as a user meets it:
// File > Publish… and the preview's Publish button open the sheet on that document's window; with
// no account at all they open the publishing preferences instead, so that one can be added.

#include "RecordingService.h"
#include "app/JourneySupport.h"

#include "publishing-ui/PublishingInstallation.h"
#include "publishing-ui/preferences/QuilloPublishingPreferencesWindowController.h"
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"
#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"

#include "publishing/QuilloPublishingController.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/MarkdownControlsView.h"

namespace {

constexpr int timeout = 10000;

class PublishEntry : public journey::JourneyFixture {
protected:
    void SetUp() override
    {
        QuilloPublishingController::saveCurrentServices({});
        journey::JourneyFixture::SetUp();
        PublishingInstallation::install(delegate());
    }
    void TearDown() override
    {
        if (QWidget* preferences = delegate().publishingPreferencesWindow())
            preferences->close();
        journey::JourneyFixture::TearDown();
        QuilloPublishingController::saveCurrentServices({});
        DocumentWindowController::setPublishHandler({});
    }
};

TEST_F(PublishEntry, EachWayOpensTheSheetOnTheDocumentsWindowOrFirstTheAccounts)
{
    struct Way {
        const char* name;
        std::function<bool(QuilloDocument*)> publish;
    };
    const Way ways[] = {
        {"File > Publish…",
         [](QuilloDocument* document) { return choose(document, {QStringLiteral("File"), QStringLiteral("Publish…")}); }},
        {"the preview's Publish button",
         [](QuilloDocument* document) {
             if (!choose(document, {QStringLiteral("View"), QStringLiteral("Preview")}))
                 return false;
             MarkdownControlButton* button = controller(document)->bottomBarController()->markdownControlsView()->publishButton();
             if (!testsupport::waitUntil([&] { return button->isVisible() && button->isEnabled(); }, timeout))
                 return false;
             QTest::mouseClick(button, Qt::LeftButton);
             return true;
         }},
    };
    writeFile(QStringLiteral("post.md"), "# A Title\n\nSome text.\n");
    for (const Way& way : ways) {
        QuilloPublishingController& registry = delegate().publishingController();
        for (const auto& service : registry.services().value_or(QuilloPublishingController::ServiceList()))
            registry.removePublishingService(service);
        QuilloDocument* document = open(QStringLiteral("post.md"));
        ASSERT_TRUE(document) << way.name;
        DocumentWindowController* window = controller(document);

        // No account yet: the publishing preferences open, with the list of services to add.
        ASSERT_TRUE(way.publish(document)) << way.name;
        auto* preferences = qobject_cast<QuilloPublishingPreferencesWindowController*>(delegate().publishingPreferencesWindow());
        ASSERT_NE(preferences, nullptr) << way.name;
        EXPECT_TRUE(preferences->isVisible()) << way.name;
        EXPECT_EQ(window->modalWindowController(), nullptr) << way.name;
        preferences->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // With an account: the sheet, on this window, at the account's post options.
        auto account = std::make_shared<RecordingService>(QStringLiteral("QPScriptogram"), QStringLiteral("me.example"),
                                                          QStringLiteral("Scriptogram"));
        registry.addPublishingService(account);
        if (std::string(way.name) == "File > Publish…") {
            ASSERT_TRUE(way.publish(document)) << way.name;
        } else {
            // The preview is still up: its button is pressed again.
            QTest::mouseClick(window->bottomBarController()->markdownControlsView()->publishButton(), Qt::LeftButton);
        }
        auto* sheet = qobject_cast<QuilloPublishActionWindowController*>(window->modalWindowController());
        ASSERT_NE(sheet, nullptr) << way.name;
        EXPECT_EQ(sheet->parentWidget(), window->documentWindow()) << way.name;
        EXPECT_TRUE(sheet->isVisible()) << way.name;
        EXPECT_EQ(sheet->services(), QuilloPublishingController::ServiceList{account}) << way.name;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return qobject_cast<QPScriptogramOptionsViewController*>(sheet->detailViewController()) != nullptr; }, timeout))
            << way.name;

        // A second request while the sheet is up makes no second sheet; Esc ends it.
        QTest::mouseClick(window->bottomBarController()->markdownControlsView()->publishButton(), Qt::LeftButton);
        window->publish();
        EXPECT_EQ(window->modalWindowController(), sheet) << way.name;
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->modalWindowController() == nullptr; }, timeout)) << way.name;
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
