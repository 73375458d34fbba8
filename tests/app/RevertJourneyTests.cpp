// File > Revert to Saved through the real document window: when the item can be chosen, the
// question it asks first, and what Revert and Cancel leave of the text, its undo, its selection
// and the file; a file that went away; and a window in full screen.

#include "JourneySupport.h"

#include "app/document/OpeningProgress.h"
#include "platform/UserDefaults.h"

#include <QScopeGuard>
#include <QUndoStack>

using namespace journey;

namespace {

const QStringList RevertItem{QStringLiteral("File"), QStringLiteral("Revert to Saved")};

QString question(const QString& name)
{
    return QStringLiteral("Do you want to revert to the most recently saved version of the document \u201c%1\u201d?\n"
                          "Your current changes will be lost.")
        .arg(name);
}

struct RevertJourney : JourneyFixture {
    static bool revertEnabled(QuilloDocument* document)
    {
        QAction* item = menuItem(document, RevertItem);
        return item && item->isEnabled() && item->isVisible();
    }
    // A saved file with words typed at its end, autosaved only after the delay.
    QuilloDocument* openAndType(const QString& name, const QByteArray& saved, const QString& typed,
                                int autosaveDelay = 60000)
    {
        writeFile(name, saved);
        QuilloDocument* document = open(name);
        if (!document)
            return nullptr;
        document->setAutosaveDelayMilliseconds(autosaveDelay);
        view(document)->setSelectedRange(platform::Range(document->textStorage()->length(), 0));
        type(document, typed);
        return document;
    }
    // Lines of a saved text of about `size` bytes, with a letter outside ASCII on each.
    static QByteArray savedLines(qsizetype size)
    {
        QByteArray saved;
        for (int i = 0; saved.size() < size; ++i)
            saved += "Line " + QByteArray::number(i) + " of the saved text, caf\xc3\xa9\n";
        return saved;
    }
    // Answers the revert question with Revert, and only watches the reading window that follows
    // (an answerer would dismiss it): what each said, and what `whenAsked` found as the question came.
    struct RevertWatch {
        QString asked;
        QString reading;
        std::function<void()> whenAsked;
        QTimer timer;
        RevertWatch()
        {
            QObject::connect(&timer, &QTimer::timeout, [this] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* progress = qobject_cast<OpeningProgressWindow*>(modal); progress && reading.isEmpty())
                    reading = progress->messageLabel()->text();
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || !asked.isEmpty())
                    return;
                asked = box->text() + QLatin1Char('\n') + box->informativeText();
                if (whenAsked)
                    whenAsked();
                for (QAbstractButton* button : box->buttons())
                    if (plainTitle(button->text()) == QStringLiteral("Revert"))
                        button->click();
            });
            timer.start(5);
        }
    };
    // Chooses File > Revert to Saved and waits until every queued answer was given.
    static bool chooseRevert(QuilloDocument* document, DialogAnswerer& answers)
    {
        if (!choose(document, RevertItem))
            return false;
        const bool answered = testsupport::waitUntil([&] { return answers.allAnswered(); });
        QCoreApplication::processEvents();
        return answered;
    }
};

TEST_F(RevertJourney, TheItemFollowsSaveAsAndIsThereOnlyWhenAFileHasEditsNotInIt)
{
    QuilloDocument* untitled = newDocument();
    ASSERT_NE(untitled, nullptr);
    QList<QAction*> items = window(untitled)->menuBar()->actions().front()->menu()->actions();
    const qsizetype saveAs = std::find_if(items.begin(), items.end(), [](QAction* a) {
        return plainTitle(a->text()) == QStringLiteral("Save As\u2026");
    }) - items.begin();
    ASSERT_LT(saveAs + 1, items.size());
    EXPECT_EQ(plainTitle(items[saveAs + 1]->text()), QStringLiteral("Revert to Saved"));
    EXPECT_TRUE(items[saveAs + 1]->shortcut().isEmpty());

    // Untitled: nothing to go back to, typed in or not.
    EXPECT_FALSE(revertEnabled(untitled));
    type(untitled, QStringLiteral("Draft"));
    EXPECT_FALSE(revertEnabled(untitled));

    // A file: only while it has edits that aren't in it.
    writeFile(QStringLiteral("notes.md"), "# Notes\n");
    QuilloDocument* document = open(QStringLiteral("notes.md"));
    ASSERT_NE(document, nullptr);
    document->setAutosaveDelayMilliseconds(60000);
    EXPECT_FALSE(revertEnabled(document));
    DialogAnswerer answers;
    EXPECT_FALSE(choose(document, RevertItem));
    type(document, QStringLiteral("More"));
    EXPECT_TRUE(revertEnabled(document));
    key(document, Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(revertEnabled(document));
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_EQ(answers.unexpected, 0);
}

TEST_F(RevertJourney, CancelReturnAndEscapeKeepTheEditsAndNoAutosaveWritesThemWhileItAsks)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*)> answer;
    };
    const Case cases[] = {
        {"Cancel", [](QWidget* box) {
             for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                 if (plainTitle(b->text()) == QStringLiteral("Cancel"))
                     b->click();
         }},
        {"Return", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("kept%1.md").arg(++n);
        QPointer<QuilloDocument> document = openAndType(name, "Saved text\n", QStringLiteral("typed"));
        ASSERT_TRUE(document);
        const QString edited = text(document);
        const int steps = document->undoManager()->count();
        ASSERT_GT(steps, 0);
        view(document)->setSelectedRange(platform::Range(2, 3));

        // The user thinks it over for far longer than the autosave delay.
        bool scheduledWhileAsked = true;
        DialogAnswerer answers;
        answers.then([&](QWidget* box) {
            scheduledWhileAsked = document->isAutosaveScheduled();
            document->setAutosaveDelayMilliseconds(50);
            testsupport::waitUntil([] { return false; }, 300);
            // Once answered, the autosave waits for the test again.
            document->setAutosaveDelayMilliseconds(60000);
            c.answer(box);
        });
        ASSERT_TRUE(chooseRevert(document, answers));
        ASSERT_EQ(answers.seen, QStringList{question(name)});
        EXPECT_FALSE(scheduledWhileAsked);
        EXPECT_EQ(readFile(name), QByteArray("Saved text\n")) << "autosaved while the question was up";
        EXPECT_EQ(text(document), edited);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(document->undoManager()->count(), steps);
        EXPECT_EQ(view(document)->selectedRange(), platform::Range(2, 3));
        EXPECT_FALSE(document->isAutosaveHeld());
        EXPECT_EQ(answers.unexpected, 0);
        // The edits are autosaved as usual once the question is gone.
        EXPECT_TRUE(document->isAutosaveScheduled());
        ASSERT_TRUE(autosaveNow(document));
        EXPECT_EQ(readFile(name), edited.toUtf8());
        document->close();
    }
}

TEST_F(RevertJourney, RevertBringsBackTheSavedTextWithNothingToUndoAndTheSelectionWhereItFits)
{
    struct Case {
        const char* name;
        platform::Range selection;  // before the revert, in "Saved words here\n" + "and more typed"
        bool kept;
    };
    const Case cases[] = {
        {"inside the saved text", platform::Range(6, 5), true},
        {"in the typed words", platform::Range(20, 4), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("saved%1.md").arg(++n);
        const QByteArray saved = "Saved words here\n";
        QPointer<QuilloDocument> document = openAndType(name, saved, QStringLiteral("and more typed"));
        ASSERT_TRUE(document);
        ASSERT_TRUE(window(document)->isWindowModified());
        view(document)->setSelectedRange(c.selection);

        DialogAnswerer answers;
        answers.thenClickText(QStringLiteral("Revert"));
        ASSERT_TRUE(chooseRevert(document, answers));
        EXPECT_EQ(answers.seen, QStringList{question(name)});
        EXPECT_EQ(text(document), QString::fromUtf8(saved));
        EXPECT_EQ(readFile(name), saved);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(window(document)->isWindowModified());
        EXPECT_EQ(document->undoManager()->count(), 0);
        EXPECT_FALSE(menuItem(document, {QStringLiteral("Edit"), QStringLiteral("Undo")})->isEnabled());
        const platform::Range selection = view(document)->selectedRange();
        if (c.kept)
            EXPECT_EQ(selection, c.selection);
        else
            EXPECT_LE(selection.end(), text(document).size());
        EXPECT_FALSE(revertEnabled(document));
        // Typing goes on in the saved text, and is one step to undo.
        view(document)->setSelectedRange(platform::Range(0, 0));
        type(document, QStringLiteral("X"));
        EXPECT_EQ(text(document), QStringLiteral("X") + QString::fromUtf8(saved));
        EXPECT_TRUE(revertEnabled(document));
        EXPECT_EQ(answers.unexpected, 0);
        document->close();
    }
}

TEST_F(RevertJourney, AFileThatWentAwayGivesTheReasonAndKeepsTheText)
{
    QPointer<QuilloDocument> document = openAndType(QStringLiteral("gone.md"), "Saved\n", QStringLiteral("mine"));
    ASSERT_TRUE(document);
    const QString edited = text(document);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("gone.md"))));
    // Noticed or not yet, the item stays: there are edits, and the file is the document's.
    ASSERT_TRUE(revertEnabled(document));

    DialogAnswerer answers;
    answers.thenClickText(QStringLiteral("Revert"));
    answers.thenClick(QMessageBox::Ok);
    ASSERT_TRUE(chooseRevert(document, answers));
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(answers.seen[0], question(QStringLiteral("gone.md")));
    EXPECT_EQ(answers.seen[1],
              QStringLiteral("The document \u201cgone.md\u201d could not be reverted.\n"
                             "The file \u201cgone.md\u201d couldn\u2019t be opened because there is no such file. "
                             "Your text stays in this window as it was."));
    EXPECT_EQ(text(document), edited);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window(document)->isWindowModified());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gone.md"))));
    EXPECT_EQ(answers.unexpected, 0);
    // Saving writes the kept text back.
    key(document, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(QStringLiteral("gone.md")), edited.toUtf8());
}

// A file of megabytes is read back on the worker, its reading window up over the document's.
TEST_F(RevertJourney, ALargeFileComesBackThroughItsReadingWindow)
{
    const QByteArray saved = savedLines(16 * 1024 * 1024);
    QPointer<QuilloDocument> document = openAndType(QStringLiteral("large.md"), saved, QStringLiteral("mine"));
    ASSERT_TRUE(document);

    RevertWatch watch;
    ASSERT_TRUE(choose(document, RevertItem));
    watch.timer.stop();
    EXPECT_EQ(watch.asked, question(QStringLiteral("large.md")));
    EXPECT_TRUE(watch.reading.startsWith(QStringLiteral("Reverting \u201clarge.md\u201d to its saved text (")))
        << watch.reading.toStdString();
    EXPECT_FALSE(document->isReadingFileAgain());
    EXPECT_TRUE(text(document) == QString::fromUtf8(saved));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->undoManager()->count(), 0);
}

// Asked for while a long text is still being written, the revert waits for that save with every
// window answering, then brings back what it wrote: not what was typed after it was asked.
TEST_F(RevertJourney, ARevertAskedWhileALongSaveIsWrittenBringsBackWhatThatSaveWrote)
{
    const QByteArray saved = savedLines(8 * 1024 * 1024);
    QPointer<QuilloDocument> document = openAndType(QStringLiteral("large.md"), saved, QStringLiteral("mine"));
    ASSERT_TRUE(document);
    const QByteArray written = saved + "mine";

    bool savedWhenAsked = false;
    RevertWatch watch;
    watch.whenAsked = [&] {
        savedWhenAsked = !document->isSavingInBackground() && readFile(QStringLiteral("large.md")) == written;
    };
    activate(document);
    QTest::keyClick(view(document), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(document->isSavingInBackground());
    // Typed while the save is written, then reverted: no turn of the event loop in between.
    for (const QChar c : QStringLiteral(" later")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view(document), &press);
    }
    ASSERT_TRUE(choose(document, RevertItem));
    watch.timer.stop();
    EXPECT_EQ(watch.asked, question(QStringLiteral("large.md")));
    EXPECT_TRUE(savedWhenAsked) << "asked before the save had ended";
    EXPECT_TRUE(text(document) == QString::fromUtf8(written));
    EXPECT_TRUE(readFile(QStringLiteral("large.md")) == written);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->undoManager()->count(), 0);
}

// With the custom full screen the window leaves it for the revert and comes back to it, whether
// the revert brought the saved text back or failed.
TEST_F(RevertJourney, AWindowInFullScreenIsBackInFullScreenAfterTheRevert)
{
    // Framed to begin with, whatever the defaults say a new window does.
    platform::UserDefaults::standard().setObject(QuilloDefaultsKey::UseCustomFullScreenAnimation, true);
    QuilloUserDefaults::standardUserDefaults().setInFullScreenMode(false);
    const auto restore = qScopeGuard([] {
        platform::UserDefaults::standard().removeObject(QuilloDefaultsKey::UseCustomFullScreenAnimation);
        platform::UserDefaults::standard().removeObject(QuilloDefaultsKey::IsInFullScreenMode);
    });
    for (const bool fileThere : {true, false}) {
        SCOPED_TRACE(fileThere ? "reverted" : "failed");
        const QString name = fileThere ? QStringLiteral("full.md") : QStringLiteral("fullgone.md");
        QPointer<QuilloDocument> document = openAndType(name, "Saved\n", QStringLiteral("mine"));
        ASSERT_TRUE(document);
        key(document, Qt::Key_F11);
        ASSERT_TRUE(testsupport::waitUntil([&] { return window(document)->isInFullScreen(); }));
        if (!fileThere)
            ASSERT_TRUE(QFile::remove(path(name)));

        DialogAnswerer answers;
        answers.thenClickText(QStringLiteral("Revert"));
        if (!fileThere)
            answers.thenClick(QMessageBox::Ok);
        ASSERT_TRUE(chooseRevert(document, answers));
        EXPECT_EQ(text(document), fileThere ? QStringLiteral("Saved\n") : QStringLiteral("Saved\nmine"));
        EXPECT_TRUE(testsupport::waitUntil([&] { return window(document)->isInFullScreen(); }));
        EXPECT_FALSE(controller(document)->restoreFullScreenAfterVersionBrowser());
        key(document, Qt::Key_F11);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !window(document)->isInFullScreen(); }));
        document->close();
    }
}

} // namespace
