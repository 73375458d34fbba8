// Opening something that is not a regular file as a document (a named pipe, a socket, a folder,
// named like a Markdown file): it is refused at once with a message that names what it is, from
// the command line, the Open panel and the documents reopened at launch, and every window goes
// on taking keys.

#include "JourneySupport.h"

namespace {

using journey::SpecialFile;

struct Special {
    const char* name;
    SpecialFile kind;
    const char* reason;
};

const Special specials[] = {
    {"pipe.md", SpecialFile::Pipe, "because it is a named pipe, not a regular file."},
    {"socket.md", SpecialFile::Socket, "because it is a socket, not a regular file."},
    {"folder.md", SpecialFile::Folder, "because it is a folder."},
};

struct SpecialFileJourney : journey::JourneyFixture {
    void SetUp() override
    {
        JourneyFixture::SetUp();
        for (const Special& special : specials)
            ASSERT_TRUE(journey::makeSpecialFile(special.kind, path(QLatin1String(special.name)))) << special.name;
        writeFile(QStringLiteral("notes.md"), "# Notes\n");
    }
    // The message the user is shown for the file (under the title "The document could not be opened.").
    static QString message(const Special& special)
    {
        return QStringLiteral("%1: The file \u201c%1\u201d couldn\u2019t be opened %2")
            .arg(QLatin1String(special.name), QLatin1String(special.reason));
    }
    // The window still takes keys: what is typed shows in its text.
    void expectResponsive(QuilloDocument* document, const QString& typed)
    {
        const QString before = text(document);
        type(document, typed);
        EXPECT_EQ(text(document).size(), before.size() + typed.size());
        EXPECT_TRUE(text(document).contains(typed));
    }
};

TEST_F(SpecialFileJourney, NamedOnTheCommandLineTheyAreRefusedWithTheirKind)
{
    QuilloDocument* untitled = newDocument();
    ASSERT_NE(untitled, nullptr);
    for (const Special& special : specials) {
        SCOPED_TRACE(special.name);
        journey::DialogAnswerer answers;
        QWidget* standsOn = nullptr;
        answers.then([&standsOn](QWidget* dialog) {
            standsOn = dialog->parentWidget();
            static_cast<QMessageBox*>(dialog)->button(QMessageBox::Ok)->click();
        });
        // What main() does with the files named at launch, when no window is active yet: the
        // message stands on the document window, which cannot cover it.
        QApplication::setActiveWindow(nullptr);
        const QStringList failures = QuilloApplicationDelegate::openFiles({QLatin1String(special.name)}, QFileInfo(path(QStringLiteral("notes.md"))).absolutePath());
        QuilloApplicationDelegate::presentOpenFailures(failures);
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 20000));
        EXPECT_EQ(answers.seen, QStringList{message(special)});
        EXPECT_EQ(standsOn, window(untitled));
        EXPECT_EQ(documents().size(), 1);
        expectResponsive(untitled, QStringLiteral("ok"));
    }
}

TEST_F(SpecialFileJourney, ChosenInTheOpenPanelTheyAreRefusedWithTheirKind)
{
    QuilloDocument* untitled = newDocument();
    ASSERT_NE(untitled, nullptr);
    // A folder is never chosen in the panel: choosing one goes into it.
    for (const Special& special : {specials[0], specials[1]}) {
        SCOPED_TRACE(special.name);
        journey::DialogAnswerer answers;
        answers.thenChooseFile(path(QLatin1String(special.name)));
        answers.thenClick(QMessageBox::Ok);
        ASSERT_TRUE(choose(untitled, {QStringLiteral("File"), QStringLiteral("Open\u2026")}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 20000));
        EXPECT_EQ(answers.seen, QStringList{message(special)});
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_EQ(documents().size(), 1);
        expectResponsive(untitled, QStringLiteral("ok"));
    }
}

TEST_F(SpecialFileJourney, DocumentsReopenedAtLaunchSkipThemAndOpenTheRest)
{
    QVariantList stored;
    for (const Special& special : specials)
        stored << QUrl::fromLocalFile(path(QLatin1String(special.name))).toString(QUrl::FullyEncoded);
    stored << QUrl::fromLocalFile(path(QStringLiteral("notes.md"))).toString(QUrl::FullyEncoded);
    QuilloUserDefaults::standardUserDefaults().setOpenedDocumentURLs(stored);
    TextDocumentController::sharedDocumentController().restoreOpenedDocuments();
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(documents().front()->fileURL(), QUrl::fromLocalFile(path(QStringLiteral("notes.md"))));
    expectResponsive(documents().front(), QStringLiteral("ok"));
}

} // namespace
