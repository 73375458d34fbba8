// Messages a writer must not miss, through the real launch: the welcome tour never covers a
// message the launch put up.

#include "JourneySupport.h"

#include "app/welcome/QuilloWelcomeWindowController.h"

namespace {

using journey::JourneyFixture;

// The first launch with a file that cannot be opened: its message stays in front, and the tour
// waits for a launch that puts up none.
TEST_F(JourneyFixture, TheWelcomeTourNeverCoversAMessageOfTheLaunch)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setWelcomeScreenShouldAppear(true);
    delegate().setWelcomeWindowDelay(50);
    // As main() launches: the files, an untitled document when none opened, then the failures.
    const QStringList failures = QuilloApplicationDelegate::openFiles({QStringLiteral("gone.md")}, path(QString()));
    ASSERT_EQ(failures.size(), 1);
    platform::Error error;
    QuilloDocument* untitled = QuilloApplicationDelegate::openLaunchDocument(&error);
    ASSERT_NE(untitled, nullptr);
    activate(untitled);
    QuilloApplicationDelegate::presentOpenFailures(failures);
    QMessageBox* message = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            message = box;
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QStringLiteral("\u201cgone.md\u201d couldn\u2019t be opened")))
        << message->text().toStdString();
    delegate().applicationDidFinishLaunching();
    testsupport::waitUntil([] { return false; }, 400);  // past the tour's delay
    EXPECT_EQ(delegate().welcomeWindowController(), nullptr) << "the tour covers the message";
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(defaults.welcomeScreenShouldAppear()) << "the tour is still to come";
    message->accept();

    // The next launch, with no file and no message, shows it.
    untitled->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(QuilloApplicationDelegate::openLaunchDocument(&error), nullptr);
    delegate().applicationDidFinishLaunching();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate().welcomeWindowController() != nullptr; }));
    EXPECT_FALSE(defaults.welcomeScreenShouldAppear());
    delegate().welcomeWindowController()->window()->close();
    defaults.setWelcomeScreenShouldAppear(false);
}

} // namespace
