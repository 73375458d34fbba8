// Another program rewriting the document's file never costs the writer's text: a file caught
// emptied or half-written is not taken in, a save the writer asks for while the file differs is
// their answer whether it is written or not, and a text read into a clean window leaves the
// writer's own one undo step away.

#include "JourneySupport.h"

#include "support/FinderSupport.h"

#include "app/chrome/find/FindBar.h"
#include "app/document/OpeningProgress.h"
#include "app/windowing/DocumentNoticeBar.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>

#include <optional>

using namespace journey;

namespace {

const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;

struct OutsideChangeJourney : JourneyFixture {
    // The document's next look at its file, after a notice or a save it waited for, has ended.
    // The bound only keeps a broken look from hanging the test.
    static bool nextLook(QuilloDocument* document)
    {
        QSignalSpy looked(document, &QuilloDocument::fileLookDidEnd);
        return looked.wait(60000);
    }
    // Every look due or under way has ended.
    static bool looksDone(QuilloDocument* document)
    {
        while (document->isRefreshScheduled())
            if (!nextLook(document))
                return false;
        return true;
    }
    static void typeAtEnd(QuilloDocument* document, const QString& words)
    {
        view(document)->setSelectedRange(platform::Range(document->textStorage()->length(), 0));
        type(document, words);
    }
    // A clean document on the file, with words typed at its end and autosaved: the undo stack
    // holds that typing.
    QPointer<QuilloDocument> openAutosaved(const QString& name, const QByteArray& bytes, const QString& typed)
    {
        writeFile(name, bytes);
        QPointer<QuilloDocument> document = open(name);
        if (!document)
            return document;
        document->setAutosaveDelayMilliseconds(600000);
        typeAtEnd(document, typed);
        if (!autosaveNow(document) || document->isDocumentEdited())
            return nullptr;
        return document;
    }
    // Lines of words, about `size` bytes; `changed` gives the other program's version of each.
    static QByteArray lines(qsizetype size, bool changed = false)
    {
        // Lines of one length, so that texts of one size have as many bytes.
        const QByteArray line = changed ? "Their WORDS, rewritten line by line, to the end.\n"
                                        : "Our own words, line after line, to the very end.\n";
        QByteArray bytes;
        bytes.reserve(size + line.size());
        while (bytes.size() < size)
            bytes += line;
        return bytes;
    }
    // The writer reads a question, or pauses, for a few seconds: longer than a file another
    // program wrote takes to count as holding still for good.
    static void aFewSecondsPass() { QTest::qWait(4000); }
    static bool closingAsks(QuilloDocument* document)
    {
        DialogAnswerer answers;
        answers.thenClickText(QStringLiteral("Don\u2019t Save"));
        QPointer<QuilloDocument> guard(document);
        key(document, Qt::Key_W, Ctrl);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!guard || guard->isClosed()) << "the window stays after its close";
        return answers.seen.size() == 1 && answers.seen.first().startsWith(QStringLiteral("Do you want to save"));
    }
};

// Runs an action at the first turn of the event loop after a reading window has shown: the
// reading is then on its way on the pool, and the window the writer types in answers.
class WhenReadingShows : public QObject {
public:
    explicit WhenReadingShows(std::function<void()> action) : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !seen && qobject_cast<OpeningProgressWindow*>(watched)) {
            seen = true;
            QTimer::singleShot(0, this, m_action);
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

// Many programs rewrite a file in place: they truncate it, write part of their text, and write the
// rest a moment later. A clean document meets the file emptied or half-written, the writer types
// in the gap, and answers Keep Mine: the file ends as the writer's whole text with the words typed.
TEST_F(OutsideChangeJourney, AFileCaughtEmptiedOrHalfWrittenIsNotTakenInAndKeepMineSavesTheWholeText)
{
    enum class Caught { Emptied, HalfWritten };
    for (const qsizetype size : {qsizetype(200 * 1024), qsizetype(3584 * 1024)}) {
        for (const Caught caught : {Caught::Emptied, Caught::HalfWritten}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << (caught == Caught::Emptied ? "emptied" : "half-written"));
            const QByteArray ours = lines(size);
            const QByteArray theirs = lines(size, true);
            QPointer<QuilloDocument> document = openAutosaved(QStringLiteral("shared.md"), ours, QStringLiteral("Saved."));
            ASSERT_TRUE(document);
            const QString saved = text(document);

            QFile other(path(QStringLiteral("shared.md")));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray first = caught == Caught::Emptied ? QByteArray() : theirs.left(theirs.size() / 2);
            ASSERT_EQ(other.write(first), first.size());
            ASSERT_TRUE(other.flush());
            QElapsedTimer gap;
            gap.start();
            // What the document found is not its text: it keeps the writer's and the bar asks.
            while (document->outsideChange() != QuilloDocument::OutsideChange::Changed) {
                ASSERT_TRUE(nextLook(document));
                ASSERT_TRUE(text(document) == saved) << "took in " << text(document).size() << " characters";
            }
            EXPECT_TRUE(text(document) == saved);
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_EQ(document->undoManager()->count(), 1);
            EXPECT_FALSE(controller(document)->noticeBar()->message().isEmpty());

            // The writer types two words in the gap; the bar now tells of their edits, whole. Then
            // the other program writes the rest.
            typeAtEnd(document, QStringLiteral(" Two words"));
            const QString mine = saved + QStringLiteral(" Two words");
            ASSERT_TRUE(text(document) == mine);
            const DocumentNoticeBar* bar = controller(document)->noticeBar();
            EXPECT_TRUE(bar->message().contains(QStringLiteral("while you have edits"))) << bar->message().toStdString();
            EXPECT_GE(bar->height(), bar->heightForWidth(bar->width()));
            QTest::qWait(int(std::max<qint64>(0, 1500 - gap.elapsed())));
            ASSERT_EQ(other.write(theirs.mid(first.size())), theirs.size() - first.size());
            other.close();
            ASSERT_TRUE(nextLook(document));
            EXPECT_TRUE(text(document) == mine);
            EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::Changed);
            EXPECT_TRUE(controller(document)->noticeBar()->message().contains(QStringLiteral("while you have edits")))
                << controller(document)->noticeBar()->message().toStdString();

            DialogAnswerer answers;
            answers.thenClickText(QStringLiteral("Keep Mine"));
            ASSERT_TRUE(saveAndWait(document));
            ASSERT_EQ(answers.seen.size(), 1);
            EXPECT_TRUE(answers.seen.first().contains(QStringLiteral("changed by another program")));
            const QByteArray file = readFile(QStringLiteral("shared.md"));
            EXPECT_TRUE(file == mine.toUtf8()) << file.size() << " bytes on disk";
            EXPECT_GE(file.size(), theirs.size());
            EXPECT_GE(file.size(), ours.size());
            EXPECT_TRUE(text(document) == mine);
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
            document->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// The writer saves while another program's change is on disk and the document's look at it is
// held back by the save: from the question (Keep Mine, Save As), from the menu, or from a Save As
// panel that was up before the change came. Written or not (a full disk), the window keeps the
// writer's text, the other program's text is never put in it, undo still holds the writer's
// typing, and closing asks exactly when the writer's text is in no file.
TEST_F(OutsideChangeJourney, ASaveAskedWhileTheFileDiffersIsTheWritersAnswerWrittenOrNot)
{
    enum class Answer { KeepMine, SaveAsFromTheQuestion, SaveAsFromTheMenu, PanelUpBeforeTheChange };
    const char* names[] = {"Keep Mine", "Save As from the question", "Save As from the menu",
                           "the Save As panel up before the change"};
    const QByteArray ours = lines(7000);
    // Shorter than the limit that stands for a full disk, which the writer's text is not, and
    // longer than half of it: not a file caught cut short.
    const QByteArray theirs = lines(5000, true);
    const rlim_t fullDisk = 6000;
    for (const Answer answer : {Answer::KeepMine, Answer::SaveAsFromTheQuestion, Answer::SaveAsFromTheMenu,
                                Answer::PanelUpBeforeTheChange}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(testing::Message() << names[int(answer)] << (fails ? ", the save fails" : ", the save succeeds"));
            QFile::remove(path(QStringLiteral("mine.md")));
            QPointer<QuilloDocument> document = openAutosaved(QStringLiteral("shared.md"), ours, QStringLiteral(" and mine"));
            ASSERT_TRUE(document);
            const QString mine = text(document);
            const bool saveAs = answer != Answer::KeepMine;

            // Each answer is given once the document's look at the change has been held back by
            // the save under way.
            auto answers = std::make_unique<DialogAnswerer>();
            auto afterTheLook = [document](DialogAnswerer::Handler then) {
                return [document, then](QWidget* dialog) {
                    EXPECT_TRUE(nextLook(document));
                    then(dialog);
                };
            };
            auto choose = [this](QWidget* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                ASSERT_NE(files, nullptr);
                files->setDirectory(path({}));
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("mine.md"));
                static_cast<QDialog*>(files)->accept();
            };
            auto click = [](const QString& title) {
                return [title](QWidget* dialog) {
                    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                        if (plainTitle(button->text()) == title) {
                            button->click();
                            return;
                        }
                    ADD_FAILURE() << "no " << title.toStdString();
                };
            };
            switch (answer) {
            case Answer::KeepMine:
                answers->then(afterTheLook(click(QStringLiteral("Keep Mine"))));
                break;
            case Answer::SaveAsFromTheQuestion:
                answers->then(afterTheLook(click(QStringLiteral("Save As\u2026"))));
                answers->then(choose);
                break;
            case Answer::SaveAsFromTheMenu:
                answers->then(afterTheLook(choose));
                break;
            case Answer::PanelUpBeforeTheChange:
                answers->then([&](QWidget* dialog) {
                    writeFile(QStringLiteral("shared.md"), theirs);
                    afterTheLook(choose)(dialog);
                });
                break;
            }
            if (fails)
                answers->thenClick(QMessageBox::Ok);
            if (answer != Answer::PanelUpBeforeTheChange)
                writeFile(QStringLiteral("shared.md"), theirs);
            {
                std::optional<FileSizeLimit> disk;
                if (fails)
                    disk.emplace(fullDisk);
                key(document, Qt::Key_S, answer == Answer::SaveAsFromTheMenu || answer == Answer::PanelUpBeforeTheChange
                                             ? Ctrl | Qt::ShiftModifier
                                             : Ctrl);
            }
            ASSERT_TRUE(answers->allAnswered());
            EXPECT_EQ(answers->unexpected, 0);
            answers.reset();
            ASSERT_TRUE(looksDone(document));

            EXPECT_TRUE(text(document) == mine) << text(document).left(60).toStdString();
            const QByteArray shared = readFile(QStringLiteral("shared.md"));
            EXPECT_TRUE(shared == (answer == Answer::KeepMine && !fails ? mine.toUtf8() : theirs)) << shared.left(60).data();
            EXPECT_EQ(QFile::exists(path(QStringLiteral("mine.md"))), saveAs && !fails);
            if (saveAs && !fails)
                EXPECT_TRUE(readFile(QStringLiteral("mine.md")) == mine.toUtf8());
            const QString file = saveAs && !fails ? QStringLiteral("mine.md") : QStringLiteral("shared.md");
            EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path(file)));
            EXPECT_EQ(document->isDocumentEdited(), fails);
            EXPECT_EQ(window(document)->isWindowModified(), fails);
            if (fails) {
                // The choice is offered again, to a writer whose text is in no file.
                EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::Changed);
                const DocumentNoticeBar* bar = controller(document)->noticeBar();
                EXPECT_TRUE(bar->message().contains(QStringLiteral("while you have edits"))) << bar->message().toStdString();
                EXPECT_EQ(bar->actionTitles(), (QStringList{QStringLiteral("Save As\u2026"), QStringLiteral("Keep Mine"),
                                                            QStringLiteral("Take Theirs")}));
            } else {
                EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
                EXPECT_TRUE(controller(document)->noticeBar()->message().isEmpty());
            }

            // The writer's typing is still a step away, and back again.
            key(document, Qt::Key_Z, Ctrl);
            EXPECT_TRUE(text(document) == QString::fromUtf8(ours));
            key(document, Qt::Key_Z, Ctrl | Qt::ShiftModifier);
            EXPECT_TRUE(text(document) == mine);
            EXPECT_EQ(closingAsks(document), fails);
        }
    }
}

// A clean window takes another program's text once its file has held still, never a part of it
// caught between two writes, and the writer's own text is one undo step away.
TEST_F(OutsideChangeJourney, AChangeReadIntoACleanWindowWholeLeavesTheWritersTextOneUndoAway)
{
    for (const qsizetype size : {qsizetype(64 * 1024), qsizetype(3 * 1024 * 1024)}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        const QByteArray ours = lines(size);
        const QByteArray theirs = "A line another program added at the top\n" + lines(size, true);
        QPointer<QuilloDocument> document = openAutosaved(QStringLiteral("shared.md"), ours, QStringLiteral("Mine."));
        ASSERT_TRUE(document);
        const QString mine = text(document);
        QStringList shown;
        QObject::connect(document, &Document::changeCountDidChange, document, [&] {
            if (text(document) != mine)
                shown << text(document);
        });

        // Three quarters of its text, a pause shorter than the document waits for, then the rest.
        QFile other(path(QStringLiteral("shared.md")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray first = theirs.left(theirs.size() * 3 / 4);
        ASSERT_EQ(other.write(first), first.size());
        ASSERT_TRUE(other.flush());
        QTest::qWait(150);
        ASSERT_EQ(other.write(theirs.mid(first.size())), theirs.size() - first.size());
        other.close();
        while (text(document) == mine)
            ASSERT_TRUE(nextLook(document));
        ASSERT_TRUE(looksDone(document));
        EXPECT_TRUE(text(document) == QString::fromUtf8(theirs));
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& one : shown)
            EXPECT_TRUE(one == QString::fromUtf8(theirs)) << "the window showed " << one.size() << " characters";

        key(document, Qt::Key_Z, Ctrl);
        EXPECT_TRUE(text(document) == mine);
        EXPECT_TRUE(document->isDocumentEdited());
        key(document, Qt::Key_Z, Ctrl | Qt::ShiftModifier);
        EXPECT_TRUE(text(document) == QString::fromUtf8(theirs));
        EXPECT_FALSE(document->isDocumentEdited());
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A logout that allows no questions comes while the window holds a version another program may
// still be writing, with words typed on it: they are written once the version has settled, or
// carried onto the newer version that came meanwhile.
TEST_F(OutsideChangeJourney, ALogoutWithoutQuestionsWritesTheWordsTypedOnAVersionStillBeingWritten)
{
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "a newer version comes meanwhile" : "the version settles");
        QByteArray numbered;
        for (int line = 1; line <= 100; ++line)
            numbered += QStringLiteral("Line %1 of our own words.\n").arg(line).toUtf8();
        writeFile(QStringLiteral("logout.md"), numbered);
        QPointer<QuilloDocument> document = open(QStringLiteral("logout.md"));
        ASSERT_TRUE(document);
        document->setAutosaveDelayMilliseconds(600000);
        const QString ours = text(document);
        const QString version = QStringLiteral("A line another program added at the top\n") + ours;
        writeFile(QStringLiteral("logout.md"), version.toUtf8());
        while (text(document) == ours)
            ASSERT_TRUE(nextLook(document));
        ASSERT_TRUE(text(document) == version);
        ASSERT_TRUE(document->hasProvisionalVersion());

        const qsizetype third = version.indexOf(QStringLiteral("Line 3 "));
        view(document)->setSelectedRange(platform::Range(third, 0));
        type(document, QStringLiteral("Typed "));
        ASSERT_TRUE(document->isDocumentEdited());
        QString written = version + (newer ? QStringLiteral("A line added at the end\n") : QString());
        written.insert(third, QStringLiteral("Typed "));
        if (newer) {
            const QByteArray next = (version + QStringLiteral("A line added at the end\n")).toUtf8();
            QTimer::singleShot(300, document, [this, next] { writeFile(QStringLiteral("logout.md"), next); });
        }
        delegate().saveWithoutQuestions(30000);
        EXPECT_FALSE(document->hasProvisionalVersion());
        EXPECT_TRUE(text(document) == written) << text(document).left(120).toStdString();
        const QByteArray file = readFile(QStringLiteral("logout.md"));
        EXPECT_TRUE(file == written.toUtf8()) << file.left(120).toStdString();
        EXPECT_FALSE(document->isDocumentEdited());
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another program's text taken into the window leaves the screen on the text it showed, though
// every line above moved: the caret where it stood on the screen if it was shown, or else the first
// line shown. The other program joins each pair of lines, so that a place kept in pixels would
// show text about twice as far on. The window is clean and takes the text whole, or holds words
// typed on a version the other program wrote a moment before, which are carried onto this one.
TEST_F(OutsideChangeJourney, AChangeTakenInLeavesTheScreenOnTheTextItShowed)
{
    // Compared with the file on the event loop, and on the reading's worker.
    for (const int lineCount : {400, 60000}) {
        for (const bool carried : {false, true}) {
            for (const bool caretShown : {true, false}) {
                SCOPED_TRACE(testing::Message() << lineCount << " lines, " << (carried ? "typing carried" : "clean")
                                                << ", caret " << (caretShown ? "shown" : "not shown"));
                QByteArray ours;
                QByteArray theirs;
                for (int line = 0; line < lineCount; ++line) {
                    const QByteArray words = QStringLiteral("Line %1 says a few words.").arg(line).toUtf8();
                    ours += words + '\n';
                    theirs += words + (line % 2 ? '\n' : ' ');
                }
                writeFile(QStringLiteral("shared.md"), ours);
                QPointer<QuilloDocument> document = open(QStringLiteral("shared.md"));
                ASSERT_TRUE(document);
                QString expected = QString::fromUtf8(theirs);
                if (carried) {
                    // A version with a line of theirs at the end, and a word typed after it.
                    const QByteArray version = ours + "Their last line.\n";
                    theirs += "Their last line.\n";
                    writeFile(QStringLiteral("shared.md"), version);
                    while (text(document) != QString::fromUtf8(version))
                        ASSERT_TRUE(nextLook(document));
                    ASSERT_TRUE(document->hasProvisionalVersion());
                    view(document)->setSelectedRange(platform::Range(text(document).size(), 0));
                    type(document, QStringLiteral("Typed"));
                    expected = QString::fromUtf8(theirs) + QStringLiteral("Typed");
                }
                TextView* shown = view(document);
                QScrollBar* scroll = shown->verticalScrollBar();
                // Where a character stands on the screen, from the top of the view.
                const auto screenY = [&](qsizetype index) {
                    return shown->rectForCharacterRange(platform::Range(index, 1)).top() - scroll->value();
                };
                const auto lineStart = [&](int line) {
                    return text(document).indexOf(QStringLiteral("Line %1 says").arg(line));
                };
                const int caretLine = lineCount / 2 + 1;
                shown->setSelectedRange(platform::Range(lineStart(caretLine), 0));
                shown->scrollRangeToVisible(shown->selectedRange());
                if (!caretShown)
                    scroll->setValue(scroll->value() + 3 * shown->viewport()->height());
                // The line the writer looks at: the caret's, or the first line shown, if only in part.
                int looked = caretLine;
                if (!caretShown) {
                    const QString first = text(document).mid(shown->visibleTextRange().location, 40);
                    looked = first.section(QLatin1Char(' '), 1, 1).toInt();
                }
                const double lineHeight = shown->rectForCharacterRange(platform::Range(lineStart(looked), 1)).height();
                const double before = screenY(lineStart(looked));
                ASSERT_GT(before, -lineHeight);
                ASSERT_LT(before, shown->viewport()->height());

                writeFile(QStringLiteral("shared.md"), theirs);
                while (text(document) != expected)
                    ASSERT_TRUE(nextLook(document));
                ASSERT_TRUE(looksDone(document));
                EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
                EXPECT_EQ(shown->selectedRange(), platform::Range(lineStart(caretLine), 0));
                // The joined line that now holds the looked-at words stands where their line stood.
                EXPECT_LE(std::abs(screenY(lineStart(looked)) - before), 1.0)
                    << "before " << before << ", after " << screenY(lineStart(looked));
                document->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// A Replace All of many pieces is made on the pool and lands later: it is the writer's edit under
// way. Another program changes the file before it lands, and the document looks at the file
// meanwhile, or the writer gives it while the other program's change is being read: the look
// waits for it, and once it lands the document is edited, the notice bar asks, and the Replace All
// stands with nothing of the other program's text over it. Take Theirs pressed while a Replace All
// is on its way puts the Replace All in first, then their text, and undo walks back over both.
TEST_F(OutsideChangeJourney, AReplaceAllOnItsWayIsTheWritersEditWhenAnotherProgramChangesTheFile)
{
    enum class When { LookedAtMeanwhile, GivenWhileRead, TakeTheirsPressed };
    const char* names[] = {"the change looked at before it lands", "given while the change is read",
                           "Take Theirs pressed before it lands"};
    const QByteArray pieces("x x x x x x x x x x x x x x x x x x x x\n");
    const auto replaced = [](QString text) { return text.replace(QStringLiteral("x"), QStringLiteral("ex")); };
    for (const When when : {When::LookedAtMeanwhile, When::GivenWhileRead, When::TakeTheirsPressed}) {
        SCOPED_TRACE(names[int(when)]);
        // Enough pieces to be replaced aside. A text short enough to be compared with the file's
        // on the event loop, so that what a look reads is put in place before the loop turns
        // again; or a long one, compared on the pool, with the other program's version a line
        // longer, so that its reading is over well before the Replace All is made.
        const bool read = when == When::GivenWhileRead;
        const QByteArray ours = pieces.repeated(read ? 25000 : 1700);
        QPointer<QuilloDocument> document = openAutosaved(QStringLiteral("shared.md"), ours, QStringLiteral(" Mine."));
        ASSERT_TRUE(document);
        const QByteArray theirs =
            read ? "A line another program added\n" + text(document).toUtf8() : lines(70 * 1024, true);
        if (when == When::TakeTheirsPressed) {
            // Edits of the writer's own: the bar asks when the other program's change comes.
            typeAtEnd(document, QStringLiteral(" More."));
            writeFile(QStringLiteral("shared.md"), theirs);
            while (document->outsideChange() != QuilloDocument::OutsideChange::Changed)
                ASSERT_TRUE(nextLook(document));
        }
        const QString mine = text(document);
        key(document, Qt::Key_H, Ctrl);
        FindBar* bar = controller(document)->findBar();
        ASSERT_TRUE(bar->isReplaceVisible());
        TextFinder& finder = *view(document)->textFinder();
        QTest::keyClicks(bar->findField(), QStringLiteral("x"));
        QTest::keyClicks(bar->replaceField(), QStringLiteral("ex"));
        ASSERT_TRUE(testsupport::waitForSearches(finder));
        ASSERT_GE(finder.matches().size(), TextFinder::piecesReplacedAside);

        if (when == When::TakeTheirsPressed) {
            bar->replaceAllButton()->click();
            ASSERT_TRUE(finder.isReplacingAll());
            QAbstractButton* take = noticeButton(document, QStringLiteral("Take Theirs"));
            ASSERT_NE(take, nullptr);
            take->click();
            EXPECT_FALSE(finder.isReplacingAll());
            EXPECT_TRUE(text(document) == QString::fromUtf8(theirs)) << text(document).left(60).toStdString();
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
            // Back over their text to the Replace All, back over it to the writer's text, and
            // forth again.
            QTest::keyClick(view(document), Qt::Key_Z, Ctrl);
            EXPECT_TRUE(text(document) == replaced(mine));
            QTest::keyClick(view(document), Qt::Key_Z, Ctrl);
            EXPECT_TRUE(text(document) == mine);
            QTest::keyClick(view(document), Qt::Key_Z, Ctrl | Qt::ShiftModifier);
            EXPECT_TRUE(text(document) == replaced(mine));
            QTest::keyClick(view(document), Qt::Key_Z, Ctrl | Qt::ShiftModifier);
            EXPECT_TRUE(text(document) == QString::fromUtf8(theirs));
        } else {
            // Waits for the first look that ends once the Replace All has landed.
            bool landed = false;
            QEventLoop loop;
            QObject::connect(&finder, &TextFinder::replaceAllEnded, &loop, [&] { landed = true; });
            QObject::connect(document, &QuilloDocument::fileLookDidEnd, &loop, [&] {
                if (landed)
                    loop.quit();
            });
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            if (read) {
                WhenReadingShows reading([&] { bar->replaceAllButton()->click(); });
                writeFile(QStringLiteral("shared.md"), theirs);
                loop.exec();
                EXPECT_TRUE(reading.seen);
            } else {
                bar->replaceAllButton()->click();
                ASSERT_TRUE(finder.isReplacingAll());
                writeFile(QStringLiteral("shared.md"), theirs);
                // The look comes at once, as it would after the file had held still.
                document->manuallyRefreshDocumentFromDisk();
                EXPECT_TRUE(finder.isReplacingAll());
                EXPECT_TRUE(text(document) == mine) << text(document).left(60).toStdString();
                EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
                loop.exec();
            }
            ASSERT_TRUE(landed);
            EXPECT_TRUE(text(document) == replaced(mine)) << text(document).left(60).toStdString();
            EXPECT_TRUE(document->isDocumentEdited());
            ASSERT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::Changed);
            const DocumentNoticeBar* notice = controller(document)->noticeBar();
            EXPECT_TRUE(notice->message().contains(QStringLiteral("while you have edits"))) << notice->message().toStdString();
            EXPECT_EQ(notice->actionTitles(), (QStringList{QStringLiteral("Save As\u2026"), QStringLiteral("Keep Mine"),
                                                           QStringLiteral("Take Theirs")}));
            EXPECT_TRUE(readFile(QStringLiteral("shared.md")) == theirs);
            QTest::keyClick(view(document), Qt::Key_Z, Ctrl);
            EXPECT_TRUE(text(document) == mine);
        }
        bar->hideFindBar();
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another program rewrites the file in place in two parts, its new text a line longer than the
// writer's, and the first part is more than half of the old size: a clean window takes it in, and
// the writer types a word in it. Whether the second part simply arrives, or the writer saves once
// it is on disk and answers Keep Mine or Take Theirs, the window and the file end with a whole text
// (theirs or the writer's) and the word, never the part, however long the writer takes to answer.
TEST_F(OutsideChangeJourney, AFileWrittenInTwoPartsEndsWholeWithTheWordTypedBetween)
{
    enum class Answer { None, KeepMine, TakeTheirs };
    const char* names[] = {"no answer: the second part arrives", "Keep Mine", "Take Theirs"};
    // Compared with the file on the event loop, and on the reading's worker.
    for (const qsizetype size : {qsizetype(20 * 1024), qsizetype(200 * 1024)}) {
        for (const Answer answer : {Answer::None, Answer::KeepMine, Answer::TakeTheirs}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << names[int(answer)]);
            // Lines of their own, so that each character of the writer's has one place in any version.
            QByteArray numbered;
            for (int line = 1; numbered.size() < size; ++line)
                numbered += QStringLiteral("Line %1 of our own words, to the very end.\n").arg(line, 6, 10, QLatin1Char('0')).toUtf8();
            QPointer<QuilloDocument> document = openAutosaved(QStringLiteral("shared.md"), numbered, QStringLiteral("Mine."));
            ASSERT_TRUE(document);
            const QString ours = text(document);
            const QString added = QStringLiteral("A line another program added at the top\n");
            const QByteArray theirs = (added + ours).toUtf8();
            // The word goes at the start of the writer's third line, in either text.
            const qsizetype lineLength = ours.indexOf(QLatin1Char('\n')) + 1;
            const QString word = QStringLiteral("Typed ");
            const QString oursWithWord = QString(ours).insert(2 * lineLength, word);
            const QString theirsWithWord = QString(added + ours).insert(added.size() + 2 * lineLength, word);

            // The first part: a little more than half of the old size.
            QFile other(path(QStringLiteral("shared.md")));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const qsizetype first = ours.size() / 2 + 22;
            ASSERT_EQ(other.write(theirs.left(first)), first);
            ASSERT_TRUE(other.flush());
            while (text(document) == ours)
                ASSERT_TRUE(nextLook(document));
            ASSERT_TRUE(text(document) == QString::fromUtf8(theirs.left(first))) << text(document).size() << " characters";
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_TRUE(document->hasProvisionalVersion());

            view(document)->setSelectedRange(platform::Range(added.size() + 2 * lineLength, 0));
            type(document, word);
            ASSERT_TRUE(document->isDocumentEdited());

            if (answer == Answer::None) {
                ASSERT_EQ(other.write(theirs.mid(first)), theirs.size() - first);
                other.close();
                while (text(document) != theirsWithWord) {
                    ASSERT_TRUE(nextLook(document));
                    ASSERT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None)
                        << controller(document)->noticeBar()->message().toStdString();
                }
                EXPECT_TRUE(document->isDocumentEdited());
                EXPECT_TRUE(controller(document)->noticeBar()->message().isEmpty());
                EXPECT_EQ(view(document)->selectedRange(), platform::Range(added.size() + 2 * lineLength + word.size(), 0));
                // The other program's text came in one undo step, and the writer's word stays
                // on it; the step before is the word on the part.
                key(document, Qt::Key_Z, Ctrl);
                EXPECT_TRUE(text(document) == QString::fromUtf8(theirs.left(first)).insert(added.size() + 2 * lineLength, word));
                key(document, Qt::Key_Z, Ctrl | Qt::ShiftModifier);
                ASSERT_TRUE(text(document) == theirsWithWord);
                DialogAnswerer none;
                ASSERT_TRUE(saveAndWait(document));
                EXPECT_EQ(none.unexpected, 0);
            } else {
                // The writer saves once the second part is on disk, before the document looks at
                // it: the save asks.
                DialogAnswerer answers;
                answers.then([answer](QWidget* dialog) {
                    aFewSecondsPass();
                    const QString title = answer == Answer::KeepMine ? QStringLiteral("Keep Mine") : QStringLiteral("Take Theirs");
                    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                        if (plainTitle(button->text()) == title)
                            button->click();
                });
                activate(document);
                QSignalSpy saved(controller(document), &DocumentWindowController::savesDidEnd);
                ASSERT_EQ(other.write(theirs.mid(first)), theirs.size() - first);
                other.close();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Ctrl);
                ASSERT_TRUE(!saved.isEmpty() || saved.wait(60000));
                ASSERT_EQ(answers.seen.size(), 1);
                EXPECT_TRUE(answers.seen.first().contains(QStringLiteral("changed by another program")));
                if (answer == Answer::KeepMine) {
                    EXPECT_TRUE(text(document) == oursWithWord) << text(document).size() << " characters";
                    EXPECT_FALSE(document->isDocumentEdited());
                } else {
                    EXPECT_TRUE(text(document) == theirsWithWord) << text(document).size() << " characters";
                    EXPECT_TRUE(document->isDocumentEdited());
                    DialogAnswerer none;
                    ASSERT_TRUE(saveAndWait(document));
                    EXPECT_EQ(none.unexpected, 0);
                }
            }
            ASSERT_TRUE(looksDone(document));
            const QString whole = answer == Answer::KeepMine ? oursWithWord : theirsWithWord;
            EXPECT_TRUE(text(document) == whole) << text(document).size() << " characters";
            const QByteArray file = readFile(QStringLiteral("shared.md"));
            EXPECT_TRUE(file == whole.toUtf8()) << file.size() << " bytes on disk";
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
            document->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// A clean window on a file that ends "last words here"; another program rewrites it (a line added
// at the top), the window takes that version in, and the writer types words and Return at its
// end; the program's next version makes "here" "HERE", next to the typing. The bar asks. Keep Mine
// saves the writer's text with the words; Take Theirs, then Ctrl+S, saves the program's latest text
// with them. Either way the file holds the words once, whole, after the last word.
TEST_F(OutsideChangeJourney, WordsTypedWhereTheNextVersionChangedTheLastWordAreAskedAboutAndSavedOnce)
{
    for (const bool keepMine : {true, false}) {
        SCOPED_TRACE(keepMine ? "Keep Mine" : "Take Theirs");
        QByteArray numbered;
        for (int line = 1; line <= 40; ++line)
            numbered += QStringLiteral("Line %1 of our own words.\n").arg(line).toUtf8();
        numbered += "x y\nlast words here";
        writeFile(QStringLiteral("ending.md"), numbered);
        QPointer<QuilloDocument> document = open(QStringLiteral("ending.md"));
        ASSERT_TRUE(document);
        document->setAutosaveDelayMilliseconds(600000);
        const QString ours = text(document);
        const QString version = QStringLiteral("A line another program added at the top\n") + ours;
        writeFile(QStringLiteral("ending.md"), version.toUtf8());
        while (text(document) == ours)
            ASSERT_TRUE(nextLook(document));
        ASSERT_TRUE(text(document) == version);
        ASSERT_TRUE(document->hasProvisionalVersion());

        typeAtEnd(document, QStringLiteral(" with more words\n"));
        const QString typed = text(document).mid(version.size());
        ASSERT_TRUE(typed.contains(QStringLiteral("with more words"))) << typed.toStdString();
        const QString next = QString(version).replace(QStringLiteral("words here"), QStringLiteral("words HERE"));
        writeFile(QStringLiteral("ending.md"), next.toUtf8());
        while (document->outsideChange() == QuilloDocument::OutsideChange::None && text(document) == version + typed)
            ASSERT_TRUE(nextLook(document));
        ASSERT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::Changed) << text(document).right(60).toStdString();
        EXPECT_TRUE(text(document) == version + typed);
        EXPECT_TRUE(controller(document)->noticeBar()->message().contains(QStringLiteral("while you have edits")));

        const QString whole = (keepMine ? ours : next) + typed;
        QSignalSpy saved(controller(document), &DocumentWindowController::savesDidEnd);
        QAbstractButton* answer = noticeButton(document, keepMine ? QStringLiteral("Keep Mine") : QStringLiteral("Take Theirs"));
        ASSERT_NE(answer, nullptr);
        answer->click();
        if (keepMine) {
            ASSERT_TRUE(!saved.isEmpty() || saved.wait(60000));
        } else {
            EXPECT_TRUE(text(document) == whole) << text(document).right(60).toStdString();
            DialogAnswerer none;
            ASSERT_TRUE(saveAndWait(document));
            EXPECT_EQ(none.unexpected, 0);
        }
        ASSERT_TRUE(looksDone(document));
        EXPECT_TRUE(text(document) == whole) << text(document).right(60).toStdString();
        const QByteArray file = readFile(QStringLiteral("ending.md"));
        EXPECT_TRUE(file == whole.toUtf8()) << file.right(60).toStdString();
        EXPECT_EQ(QString::fromUtf8(file).count(QStringLiteral("with more words")), 1);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another program rewrites the file in two parts (a line added at the top) and pauses between
// them; the window takes the first part in, and the writer types a word and presses Ctrl+S during
// the pause. Nothing is written then. Typed in the third line, the word is carried onto the whole
// text once the second part is on disk, and that is what the save writes, unasked. Typed at the
// part's end, where the second part goes on, the save asks: Keep Mine writes the writer's whole
// text with the word, Take Theirs takes the program's whole text with it for the next Ctrl+S.
// Never the part.
TEST_F(OutsideChangeJourney, ASaveAskedWhileAnotherProgramPausesBetweenItsWritesSavesAWholeText)
{
    enum class Case { InsideCarried, AtTheEndKeepMine, AtTheEndTakeTheirs };
    const char* names[] = {"typed inside: carried", "typed at the end: Keep Mine", "typed at the end: Take Theirs"};
    for (const Case kase : {Case::InsideCarried, Case::AtTheEndKeepMine, Case::AtTheEndTakeTheirs}) {
        SCOPED_TRACE(names[int(kase)]);
        QByteArray numbered;
        for (int line = 1; numbered.size() < 8 * 1024; ++line)
            numbered += QStringLiteral("Line %1 of our own words, to the very end.\n").arg(line, 6, 10, QLatin1Char('0')).toUtf8();
        QPointer<QuilloDocument> document = openAutosaved(QStringLiteral("parts.md"), numbered, QStringLiteral("Mine."));
        ASSERT_TRUE(document);
        const QString ours = text(document);
        const QString theirs = QStringLiteral("A line another program added at the top\n") + ours;
        // The first part ends inside a word, three fifths of the way.
        qsizetype first = theirs.size() * 3 / 5;
        while (!(theirs[first - 1].isLetter() && theirs[first].isLetter()))
            ++first;

        QFile other(path(QStringLiteral("parts.md")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(other.write(theirs.left(first).toUtf8()), first);
        ASSERT_TRUE(other.flush());
        while (text(document) == ours)
            ASSERT_TRUE(nextLook(document));
        ASSERT_TRUE(text(document) == theirs.left(first));
        ASSERT_TRUE(document->hasProvisionalVersion());

        const bool inside = kase == Case::InsideCarried;
        const qsizetype lineLength = ours.indexOf(QLatin1Char('\n')) + 1;
        const qsizetype at = inside ? theirs.indexOf(QLatin1Char('\n')) + 1 + 2 * lineLength : first;
        view(document)->setSelectedRange(platform::Range(at, 0));
        type(document, inside ? QStringLiteral("Typed ") : QStringLiteral(" typed words\n"));
        const QString typed = text(document).mid(at, text(document).size() - first);

        DialogAnswerer answers;
        if (!inside)
            answers.thenClickText(kase == Case::AtTheEndKeepMine ? QStringLiteral("Keep Mine") : QStringLiteral("Take Theirs"));
        QSignalSpy saved(controller(document), &DocumentWindowController::savesDidEnd);
        key(document, Qt::Key_S, Ctrl);
        EXPECT_TRUE(saved.isEmpty()) << "saved during the pause";
        EXPECT_TRUE(readFile(QStringLiteral("parts.md")) == theirs.left(first).toUtf8());

        ASSERT_EQ(other.write(theirs.mid(first).toUtf8()), theirs.size() - first);
        other.close();
        ASSERT_TRUE(!saved.isEmpty() || saved.wait(60000));
        QString whole;
        if (inside) {
            whole = QString(theirs).insert(at, typed);
            EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(answers.seen.size(), 1);
            EXPECT_TRUE(answers.seen.first().contains(QStringLiteral("changed by another program")));
            whole = (kase == Case::AtTheEndKeepMine ? ours : theirs) + typed;
            if (kase == Case::AtTheEndTakeTheirs) {
                EXPECT_TRUE(text(document) == whole) << text(document).right(80).toStdString();
                EXPECT_TRUE(readFile(QStringLiteral("parts.md")) == theirs.toUtf8());
                DialogAnswerer none;
                ASSERT_TRUE(saveAndWait(document));
                EXPECT_EQ(none.unexpected, 0);
            }
        }
        EXPECT_EQ(answers.unexpected, 0);
        ASSERT_TRUE(looksDone(document));
        EXPECT_TRUE(text(document) == whole) << text(document).right(80).toStdString();
        const QByteArray file = readFile(QStringLiteral("parts.md"));
        EXPECT_TRUE(file == whole.toUtf8()) << file.size() << " bytes on disk:\n" << file.right(80).toStdString();
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another program appends a line to the file every 200 ms for six seconds, and the writer types a
// note at its top once it shows. The window shows the log grow while it is written, the note stays
// on every version it takes, and once the file holds still the note and the whole log are saved.
TEST_F(OutsideChangeJourney, AFileWrittenToEveryMomentIsFollowedWhileItGrows)
{
    writeFile(QStringLiteral("log.md"), "line 0\n");
    QPointer<QuilloDocument> document = open(QStringLiteral("log.md"));
    ASSERT_TRUE(document);
    document->setAutosaveDelayMilliseconds(600000);
    const int writes = 30;
    int written = 0;
    QByteArray log = "line 0\n";
    QTimer writer;
    writer.setInterval(200);
    QObject::connect(&writer, &QTimer::timeout, &writer, [&] {
        const QByteArray line = "line " + QByteArray::number(++written) + '\n';
        log += line;
        QFile file(path(QStringLiteral("log.md")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line);
        if (written == writes)
            writer.stop();
    });
    writer.start();

    // A version comes in while the other program still writes.
    while (text(document) == QStringLiteral("line 0\n"))
        ASSERT_TRUE(nextLook(document));
    EXPECT_LT(written, writes);
    const QString shown = text(document);
    EXPECT_TRUE(QString::fromUtf8(log).startsWith(shown) && shown.endsWith(QLatin1Char('\n'))) << shown.toStdString();
    EXPECT_FALSE(document->isDocumentEdited());

    const QString note = QStringLiteral("Note: ");
    view(document)->setSelectedRange(platform::Range(0, 0));
    type(document, note);
    while (written < writes || text(document) != note + QString::fromUtf8(log)) {
        ASSERT_TRUE(nextLook(document));
        ASSERT_TRUE(text(document).startsWith(note)) << text(document).left(40).toStdString();
        ASSERT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
    }
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(view(document)->selectedRange(), platform::Range(note.size(), 0));

    // The note is saved with the whole log.
    ASSERT_TRUE(saveAndWait(document));
    EXPECT_TRUE(readFile(QStringLiteral("log.md")) == (note + QString::fromUtf8(log)).toUtf8());
    EXPECT_FALSE(document->isDocumentEdited());
}

// Another program writes a version with a line added at the top, the window takes it in, and the
// writer types a word inside one of the lines; the program's next version, a moment later, leaves
// that line out. The word reaches into what that version changed: the bar asks, and the writer
// answers a few seconds later. Keep Mine saves the writer's text from before the program's
// versions with the word in its line; Take Theirs takes the program's latest text with the word
// where the line was, whole as the writer made it (the number it was typed into) and apart from
// the next line's first word. A version that held still for a few seconds before the writer typed on it
// is theirs: the next version is asked about even where it leaves their word alone, and Keep Mine
// saves that version with the word.
TEST_F(OutsideChangeJourney, AWordTypedWhereTheNextVersionChangedIsAskedAboutAndKeptEitherWay)
{
    enum class Answer { KeepMine, TakeTheirs, KeepMineOnAVersionThatStood };
    const char* names[] = {"Keep Mine", "Take Theirs", "Keep Mine, typed on a version that held still"};
    for (const Answer answer : {Answer::KeepMine, Answer::TakeTheirs, Answer::KeepMineOnAVersionThatStood}) {
        SCOPED_TRACE(names[int(answer)]);
        const bool stood = answer == Answer::KeepMineOnAVersionThatStood;
        QByteArray numbered;
        for (int line = 1; line <= 60; ++line)
            numbered += QStringLiteral("Line %1 of our own words, to the very end.\n").arg(line, 6, 10, QLatin1Char('0')).toUtf8();
        QPointer<QuilloDocument> document = openAutosaved(QStringLiteral("shared.md"), numbered, QStringLiteral("Mine."));
        ASSERT_TRUE(document);
        const QString ours = text(document);
        const QString added = QStringLiteral("A line another program added at the top\n");
        const qsizetype lineLength = ours.indexOf(QLatin1Char('\n')) + 1;
        // The word goes inside the number of the writer's fifth line, where it can stand in one
        // place only.
        const qsizetype fifth = 4 * lineLength;
        const qsizetype inLine = 8;
        const QString word = QStringLiteral("TYPED");

        writeFile(QStringLiteral("shared.md"), (added + ours).toUtf8());
        while (text(document) == ours)
            ASSERT_TRUE(nextLook(document));
        ASSERT_TRUE(text(document) == added + ours);
        if (stood)
            aFewSecondsPass();
        view(document)->setSelectedRange(platform::Range(added.size() + fifth + inLine, 0));
        type(document, word);

        // Without the writer's line, or without the tenth, far from the word.
        const QString later = added + QString(ours).remove(stood ? 9 * lineLength : fifth, lineLength);
        writeFile(QStringLiteral("shared.md"), later.toUtf8());
        while (document->outsideChange() != QuilloDocument::OutsideChange::Changed)
            ASSERT_TRUE(nextLook(document));
        EXPECT_TRUE(text(document) == QString(added + ours).insert(added.size() + fifth + inLine, word));
        EXPECT_TRUE(controller(document)->noticeBar()->message().contains(QStringLiteral("while you have edits")))
            << controller(document)->noticeBar()->message().toStdString();
        aFewSecondsPass();

        QString whole;
        if (answer != Answer::TakeTheirs) {
            whole = stood ? QString(added + ours).insert(added.size() + fifth + inLine, word)
                          : QString(ours).insert(fifth + inLine, word);
            QSignalSpy saved(controller(document), &DocumentWindowController::savesDidEnd);
            QAbstractButton* keep = noticeButton(document, QStringLiteral("Keep Mine"));
            ASSERT_NE(keep, nullptr);
            keep->click();
            ASSERT_TRUE(!saved.isEmpty() || saved.wait(60000));
        } else {
            const QString number = QString(ours.mid(fifth + 5, 6)).insert(inLine - 5, word);
            whole = QString(later).insert(added.size() + fifth, number + QLatin1Char(' '));
            QAbstractButton* take = noticeButton(document, QStringLiteral("Take Theirs"));
            ASSERT_NE(take, nullptr);
            take->click();
            EXPECT_TRUE(document->isDocumentEdited());
            ASSERT_TRUE(saveAndWait(document));
        }
        ASSERT_TRUE(looksDone(document));
        EXPECT_TRUE(text(document) == whole) << text(document).mid(added.size() + fifth - 20, 80).toStdString();
        EXPECT_TRUE(readFile(QStringLiteral("shared.md")) == whole.toUtf8());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
