// Whole journeys through the real document windows: keys, menus and the questions they ask.

#include "JourneySupport.h"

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

} // namespace
