// Whole journeys through the real document windows: keys, menus and the questions they ask.

#include "JourneySupport.h"

#include "app/welcome/QuilloWelcomeWindowController.h"

namespace {

using journey::DialogAnswerer;
using journey::JourneyFixture;

TEST_F(JourneyFixture, OpenTypeAndSaveWithTheKeyboard)
{
    writeFile(QStringLiteral("notes.md"), "# Notes\n");
    QuilloDocument* document = open(QStringLiteral("notes.md"));
    ASSERT_NE(document, nullptr);
    view(document)->setSelectedRange(platform::Range(text(document).size(), 0));
    type(document, QStringLiteral("First words"));
    EXPECT_EQ(text(document), QStringLiteral("# Notes\nFirst words"));
    key(document, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(QStringLiteral("notes.md")), QByteArray("# Notes\nFirst words"));
    ASSERT_NE(menuItem(document, {QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("HTML")}), nullptr);
}

TEST_F(JourneyFixture, ClosingAnEditedUntitledDocumentAsksAndCancelKeepsIt)
{
    QuilloDocument* document = newDocument();
    ASSERT_NE(document, nullptr);
    type(document, QStringLiteral("Kept"));
    DialogAnswerer answers;
    answers.thenClick(QMessageBox::Cancel);
    ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Close")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.seen.size(), 1);
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(text(documents().front()), QStringLiteral("Kept"));
}

// The first launch with a file named on the command line: the file's window keeps the keyboard,
// and the welcome tour waits for a launch that opens no file.
TEST_F(JourneyFixture, ADocumentOnTheCommandLineKeepsTheFocusOnFirstLaunch)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setWelcomeScreenShouldAppear(true);
    delegate().setWelcomeWindowDelay(50);
    writeFile(QStringLiteral("asked.md"), "# Asked for\n");
    EXPECT_TRUE(QuilloApplicationDelegate::openFiles({QStringLiteral("asked.md")}, path(QString())).isEmpty());
    ASSERT_EQ(documents().size(), 1);
    QuilloDocument* document = documents().front();
    delegate().applicationDidFinishLaunching();
    testsupport::waitUntil([] { return false; }, 400);  // past the tour's delay
    EXPECT_EQ(delegate().welcomeWindowController(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), window(document));
    EXPECT_EQ(QApplication::focusWidget(), view(document));
    // What the user types goes into the document.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi "));
    EXPECT_TRUE(text(document).contains(QStringLiteral("Hi "))) << qPrintable(text(document));
    EXPECT_TRUE(defaults.welcomeScreenShouldAppear()) << "the tour is still to come";

    // A launch without a file shows it.
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::Error error;
    ASSERT_NE(QuilloApplicationDelegate::openLaunchDocument(&error), nullptr);
    delegate().applicationDidFinishLaunching();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate().welcomeWindowController() != nullptr; }));
    EXPECT_FALSE(defaults.welcomeScreenShouldAppear());
    delegate().welcomeWindowController()->window()->close();
    defaults.setWelcomeScreenShouldAppear(false);
}

} // namespace
