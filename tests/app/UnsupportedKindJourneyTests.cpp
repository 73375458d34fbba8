// Opening a file of a kind Quillo does not edit (JSON, PDF, Markdown named in capitals), from the
// command line and from the Open panel: it is refused with a sentence that says its kind is not
// supported, in words only, and nothing opens in its place.

#include "JourneySupport.h"

namespace {

// The last one's name reads as markup to a message box that guesses.
const char* const refusedNames[] = {"notes.json", "paper.pdf", "upper.MD", "<b>notes<b>.json"};

struct UnsupportedKindJourney : journey::JourneyFixture {
    void SetUp() override
    {
        JourneyFixture::SetUp();
        writeFile(QStringLiteral("notes.json"), "{\"notes\": [1, 2]}\n");
        writeFile(QStringLiteral("paper.pdf"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        writeFile(QStringLiteral("upper.MD"), "# Upper\n");
        writeFile(QStringLiteral("<b>notes<b>.json"), "{}\n");
    }
    // What the writer reads under the title "The document could not be opened.".
    static QString message(const QString& name)
    {
        return name + QStringLiteral(": The file couldn\u2019t be opened because its kind isn\u2019t supported.");
    }
    // Answers the message with OK, keeping how it was shown.
    struct Shown {
        QString title;
        Qt::TextFormat format = Qt::AutoText;
    };
    static void answerMessage(journey::DialogAnswerer& answers, Shown& shown)
    {
        answers.then([&shown](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            shown.title = box->windowTitle();
            shown.format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
    }
};

TEST_F(UnsupportedKindJourney, NamedAtLaunchTheyAreRefusedInASentence)
{
    for (const char* refused : refusedNames) {
        const QString name = QString::fromUtf8(refused);
        SCOPED_TRACE(refused);
        journey::DialogAnswerer answers;
        Shown shown;
        answerMessage(answers, shown);
        // What main() does with `quillo notes.json`: the files first, then the launch's untitled
        // document since none opened, then the failures on its window.
        const QStringList failures =
            QuilloApplicationDelegate::openFiles({name}, QFileInfo(path(QStringLiteral("notes.json"))).absolutePath());
        EXPECT_TRUE(documents().isEmpty());
        platform::Error error;
        ASSERT_NE(QuilloApplicationDelegate::openLaunchDocument(&error), nullptr) << error.localizedDescription().toStdString();
        QuilloApplicationDelegate::presentOpenFailures(failures);
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 20000));
        EXPECT_EQ(answers.seen, QStringList{message(name)});
        EXPECT_EQ(shown.title, QStringLiteral("The document could not be opened."));
        EXPECT_EQ(shown.format, Qt::PlainText);
        ASSERT_EQ(documents().size(), 1);
        EXPECT_TRUE(documents().front()->fileURL().isEmpty());
        EXPECT_TRUE(text(documents().front()).isEmpty());
        documents().front()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UnsupportedKindJourney, ChosenInTheOpenPanelTheyAreRefusedInASentence)
{
    QuilloDocument* untitled = newDocument();
    ASSERT_NE(untitled, nullptr);
    for (const char* refused : refusedNames) {
        const QString name = QString::fromUtf8(refused);
        SCOPED_TRACE(refused);
        journey::DialogAnswerer answers;
        Shown shown;
        answers.thenChooseFile(path(name));
        answerMessage(answers, shown);
        // Back in the document's window, as the writer is after answering the last message.
        activate(untitled);
        ASSERT_TRUE(choose(untitled, {QStringLiteral("File"), QStringLiteral("Open\u2026")}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 20000));
        EXPECT_EQ(answers.seen, QStringList{message(name)});
        EXPECT_EQ(shown.title, QStringLiteral("The document could not be opened."));
        EXPECT_EQ(answers.unexpected, 0);
        ASSERT_EQ(documents().size(), 1);
        EXPECT_EQ(documents().front(), untitled);
        EXPECT_TRUE(untitled->fileURL().isEmpty());
    }
}

} // namespace
