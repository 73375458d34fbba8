// Journeys through the real document window in which no text may be lost: the edited state and
// the close question, the quit review, other programs writing the file, Save As, saves that
// fail, encodings that can't hold what was typed, and autosaves written on a worker thread.

#include "JourneySupport.h"

#include "app/delegate/TerminationSignals.h"
#include "app/document/PlainTextEncoding.h"
#include "app/document/SelectedRangeAttribute.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "app/windowing/DocumentViewController.h"
#include "editor/fonts/FontManager.h"
#include "platform/ThreadClock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <optional>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace journey;

namespace {

const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const QString Save = QStringLiteral("Save");
const QString DontSave = QStringLiteral("Don\u2019t Save");
const QString Cancel = QStringLiteral("Cancel");

struct DocumentJourney : JourneyFixture {
    // Keys that fire the window's menu items.
    static void save(QuilloDocument* document) { key(document, Qt::Key_S, Ctrl); }
    static void saveAs(QuilloDocument* document) { key(document, Qt::Key_S, Ctrl | Qt::ShiftModifier); }
    static void close(QuilloDocument* document) { key(document, Qt::Key_W, Ctrl); }
    static void undo(QuilloDocument* document) { key(document, Qt::Key_Z, Ctrl); }
    static bool isOpen(const QPointer<QuilloDocument>& document)
    {
        return document && documents().contains(document.data()) && !document->isClosed();
    }
    static bool titleMarked(QuilloDocument* document) { return window(document)->isWindowModified(); }
    static void typeAtEnd(QuilloDocument* document, const QString& text)
    {
        view(document)->setSelectedRange(platform::Range(document->textStorage()->length(), 0));
        type(document, text);
    }
    // Opens a file and types a letter at its end, with no autosave to come for the test's length:
    // only the saves the test asks for write it.
    QuilloDocument* openAndEdit(const QString& name)
    {
        QuilloDocument* document = open(name);
        if (document) {
            document->setAutosaveDelayMilliseconds(600000);
            typeAtEnd(document, QStringLiteral("A"));
        }
        return document;
    }
    // Keys into the editor without letting the event loop run in between, so that nothing queued
    // meanwhile (the end of a save on a worker thread) comes before them.
    static void typeAtOnce(QuilloDocument* document, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(view(document), &press);
            QCoreApplication::sendEvent(view(document), &release);
        }
    }
    // Answers a modal question the way a user does: a button by its title, or a key.
    static void answer(DialogAnswerer& answers, const QString& how)
    {
        if (how == QLatin1String("Escape"))
            answers.thenKey(Qt::Key_Escape);
        else if (how == QLatin1String("Return"))
            answers.thenKey(Qt::Key_Return);
        else
            answers.thenClickText(how);
    }
    // Another program writing the document's file in place.
    void otherProgramWrites(const QString& name, const QByteArray& bytes) { writeFile(name, bytes); }
    // A file opened with words typed at its end; it is autosaved only when the test says so.
    QPointer<QuilloDocument> openAndType(const QString& name, const QByteArray& bytes, const QString& typed)
    {
        writeFile(name, bytes);
        QPointer<QuilloDocument> document = open(name);
        if (document) {
            document->setAutosaveDelayMilliseconds(600000);
            typeAtEnd(document, typed);
        }
        return document;
    }
};

bool waitFor(const std::function<bool()>& condition) { return testsupport::waitUntil(condition, 5000); }

} // namespace

// --- The edited state and the close question ------------------------------------------------------------

TEST_F(DocumentJourney, ClosingAsksExactlyWhenTheTextDiffersFromTheSavedText)
{
    enum Step { Type, SaveKeys, Autosave, Undo };
    struct Case {
        const char* name;
        std::vector<std::pair<Step, QString>> steps;
        QString answer;      // to the close question; empty: no question is expected
        bool closes;
        QByteArray onDisk;
    };
    const Case cases[] = {
        {"type, save, type, close: Save", {{Type, "First words"}, {SaveKeys, {}}, {Type, " second words"}},
         Save, true, "First words second words"},
        {"type, save, type, close: Return", {{Type, "First words"}, {SaveKeys, {}}, {Type, " second words"}},
         QStringLiteral("Return"), true, "First words second words"},
        {"type, autosave, type, close", {{Type, "First words"}, {Autosave, {}}, {Type, " second words"}},
         Save, true, "First words second words"},
        {"type, save, type, close: Don't Save", {{Type, "First words"}, {SaveKeys, {}}, {Type, " second words"}},
         DontSave, true, "First words"},
        {"type, save, type, close: Escape", {{Type, "First words"}, {SaveKeys, {}}, {Type, " second words"}},
         QStringLiteral("Escape"), false, "First words"},
        {"undo to the saved point, then close", {{Type, "First words"}, {SaveKeys, {}}, {Type, " second"}, {Undo, {}}},
         {}, true, "First words"},
        {"undo to the autosaved point, then close", {{Type, "First words"}, {Autosave, {}}, {Type, " x"}, {Undo, {}}},
         {}, true, "First words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("notes.md"), {});
        QPointer<QuilloDocument> document = open(QStringLiteral("notes.md"));
        ASSERT_TRUE(document);
        // The autosave runs where a row says so, and never by chance.
        document->setAutosaveDelayMilliseconds(600000);
        QString typed;
        for (const auto& [step, text] : c.steps) {
            switch (step) {
            case Type:
                type(document, text);
                typed += text;
                EXPECT_TRUE(document->isDocumentEdited());
                EXPECT_TRUE(titleMarked(document));
                break;
            case SaveKeys:
                save(document);
                EXPECT_FALSE(document->isDocumentEdited());
                break;
            case Autosave:
                EXPECT_TRUE(document->isAutosaveScheduled());
                ASSERT_TRUE(autosaveNow(document));
                EXPECT_FALSE(document->isDocumentEdited());
                break;
            case Undo:
                undo(document);
                break;
            }
        }
        EXPECT_EQ(titleMarked(document), document->isDocumentEdited());
        DialogAnswerer answers;
        if (!c.answer.isEmpty())
            answer(answers, c.answer);
        close(document);
        EXPECT_EQ(answers.seen.size(), c.answer.isEmpty() ? 0 : 1);
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_EQ(isOpen(document), !c.closes);
        EXPECT_EQ(readFile(QStringLiteral("notes.md")), c.onDisk);
        if (isOpen(document)) {
            EXPECT_EQ(text(document), QStringLiteral("First words second words")) << "every character kept";
            EXPECT_TRUE(document->isDocumentEdited());
            document->close();
        }
    }
}

TEST_F(DocumentJourney, NoAutosaveRunsWhileTheCloseQuestionIsUp)
{
    struct Case {
        const char* name;
        QString answer;
        QByteArray onDisk;  // once the autosave has had its time after the answer
    };
    const Case cases[] = {
        {"Don't Save after a long look", DontSave, "Saved"},
        {"Escape, then the autosave", QStringLiteral("Escape"), "Saved and edited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("asked.md"), "Saved");
        QPointer<QuilloDocument> document = open(QStringLiteral("asked.md"));
        ASSERT_TRUE(document);
        document->setAutosaveDelayMilliseconds(600000);
        typeAtEnd(document, QStringLiteral(" and edited"));
        ASSERT_TRUE(document->isAutosaveScheduled());
        bool scheduledWhileAsked = true;
        DialogAnswerer answers;
        answers.then([&](QWidget* dialog) {
            scheduledWhileAsked = document->isAutosaveScheduled();
            // The user looks at the question for longer than the autosave delay.
            document->setAutosaveDelayMilliseconds(30);
            testsupport::waitUntil([] { return false; }, 150);
            // Once answered, the autosave waits for the test again.
            document->setAutosaveDelayMilliseconds(600000);
            if (c.answer == QLatin1String("Escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                    if (button->text() == c.answer)
                        button->click();
        });
        close(document);
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_FALSE(scheduledWhileAsked);
        EXPECT_EQ(readFile(QStringLiteral("asked.md")), QByteArray("Saved")) << "nothing written while asked";
        if (isOpen(document)) {
            // Asked and cancelled: the autosave goes on as before.
            EXPECT_TRUE(document->isAutosaveScheduled());
            EXPECT_TRUE(autosaveNow(document));
            EXPECT_FALSE(document->isDocumentEdited());
            document->close();
        }
        EXPECT_EQ(readFile(QStringLiteral("asked.md")), c.onDisk);
    }
}

TEST_F(DocumentJourney, TypingAfterASaveIsANewUndoStepAndUndoingPastTheSaveMarksTheDocument)
{
    writeFile(QStringLiteral("steps.md"), {});
    QuilloDocument* document = open(QStringLiteral("steps.md"));
    ASSERT_NE(document, nullptr);
    type(document, QStringLiteral("one"));
    save(document);
    type(document, QStringLiteral(" two"));
    undo(document);
    EXPECT_EQ(text(document), QStringLiteral("one")) << "the typing after the save is a step of its own";
    EXPECT_FALSE(document->isDocumentEdited());
    undo(document);
    EXPECT_EQ(text(document), QString());
    EXPECT_TRUE(document->isDocumentEdited()) << "before the save differs from the saved text";
    EXPECT_TRUE(titleMarked(document));
    key(document, Qt::Key_Z, Ctrl | Qt::ShiftModifier);
    if (text(document).isEmpty())
        key(document, Qt::Key_Y, Ctrl);
    EXPECT_EQ(text(document), QStringLiteral("one"));
    EXPECT_FALSE(document->isDocumentEdited()) << "redone to the saved text";
    // A new edit after undoing past the save can never be undone back to the saved text.
    undo(document);
    type(document, QStringLiteral("other"));
    undo(document);
    EXPECT_EQ(text(document), QString());
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentJourney, FormattingARichTextDocumentIsAnUndoableChange)
{
    struct Case {
        const char* name;
        std::function<void(DocumentViewController&)> format;
    };
    const Case cases[] = {
        {"bold", [](DocumentViewController& c) { c.applyFontTraitMaskToSelection(FontBoldTrait); }},
        {"size", [](DocumentViewController& c) { c.applySizeToSelection(30); }},
        {"centred", [](DocumentViewController& c) { c.applyAlignmentToSelection(2); }},
        {"highlight", [](DocumentViewController& c) { c.highlightSelection(); }},
        {"list", [](DocumentViewController& c) { c.insertListAtSelection(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QuilloDocument> document = newDocument();
        ASSERT_TRUE(document);
        document->convertDocumentToRichText();
        document->clearUndoStack();
        document->updateChangeCount(DocumentChange::Cleared);
        type(document, QStringLiteral("plain words"));
        document->updateChangeCount(DocumentChange::Cleared);  // as a save would leave it
        const AttributedString before = document->textStorage()->text();
        view(document)->setSelectedRange(platform::Range(0, 5));
        c.format(*controller(document)->documentViewController());
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(titleMarked(document));
        undo(document);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->textStorage()->string(), before.string());
        EXPECT_TRUE(document->textStorage()->text() == before) << "the attributes are back as they were";
        document->close();
    }
}

// --- Quit ---------------------------------------------------------------------------------------------------

TEST_F(DocumentJourney, QuitGoesThroughEveryWindowAndCancelKeepsThemAll)
{
    struct Case {
        const char* name;
        bool bySignal;        // SIGTERM in place of the Quit item
        QString answer;       // to the untitled document's question
        bool ends;
    };
    const Case cases[] = {
        {"Cancel", false, Cancel, false},
        {"Escape", false, QStringLiteral("Escape"), false},
        {"Don't Save", false, DontSave, true},
        {"SIGTERM, Cancel", true, Cancel, false},
        {"SIGTERM, Don't Save", true, DontSave, true},
    };
    TerminationSignals termination([this](int) { delegate().terminate(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("titled.md"), "Saved start");
        QPointer<QuilloDocument> titled = open(QStringLiteral("titled.md"));
        QPointer<QuilloDocument> untitled = newDocument();
        ASSERT_TRUE(titled && untitled);
        typeAtEnd(titled, QStringLiteral(" and more"));
        type(untitled, QStringLiteral("Never saved anywhere"));
        QSignalSpy ended(&delegate(), &QuilloApplicationDelegate::terminationApproved);

        DialogAnswerer answers;
        answer(answers, c.answer);
        if (c.bySignal) {
            ::raise(SIGTERM);
            ASSERT_TRUE(waitFor([&] { return answers.allAnswered(); }));
            QCoreApplication::processEvents();
        } else {
            key(untitled, Qt::Key_Q, Ctrl);
        }
        // The titled document was saved in place without a question; the untitled one asked once.
        EXPECT_EQ(readFile(QStringLiteral("titled.md")), QByteArray("Saved start and more"));
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen.first().contains(QStringLiteral("Untitled")));
        // Not asked again until the next quit.
        testsupport::waitUntil([] { return false; }, 200);
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_EQ(ended.count(), c.ends ? 1 : 0);
        if (c.ends) {
            EXPECT_FALSE(isOpen(titled));
            EXPECT_FALSE(isOpen(untitled));
            EXPECT_TRUE(documents().isEmpty());
            continue;
        }
        ASSERT_TRUE(isOpen(titled) && isOpen(untitled));
        EXPECT_TRUE(window(titled)->isVisible() && window(untitled)->isVisible());
        EXPECT_EQ(text(titled), QStringLiteral("Saved start and more"));
        EXPECT_EQ(text(untitled), QStringLiteral("Never saved anywhere"));
        EXPECT_TRUE(untitled->isDocumentEdited());
        titled->close();
        untitled->close();
    }
}

TEST_F(DocumentJourney, AQuitSignalWhileAQuestionIsUpCancelsItThenReviewsEveryWindow)
{
    TerminationSignals termination([this](int) { delegate().terminate(); });
    writeFile(QStringLiteral("titled.md"), "Saved start");
    QPointer<QuilloDocument> titled = open(QStringLiteral("titled.md"));
    QPointer<QuilloDocument> untitled = newDocument();
    ASSERT_TRUE(titled && untitled);
    titled->setAutosaveDelayMilliseconds(600000);
    typeAtEnd(titled, QStringLiteral(" and more"));
    type(untitled, QStringLiteral("Never saved anywhere"));
    QSignalSpy ended(&delegate(), &QuilloApplicationDelegate::terminationApproved);
    DialogAnswerer answers;
    // The close question is up when the signals come (a logout may send more than one); it
    // goes unanswered.
    answers.then([](QWidget*) {
        ::raise(SIGTERM);
        ::raise(SIGHUP);
    });
    answers.thenClickText(DontSave);
    close(titled);
    ASSERT_TRUE(waitFor([&] { return answers.allAnswered() && ended.count() == 1; }));
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_TRUE(answers.seen.at(0).contains(QStringLiteral("titled.md")));
    EXPECT_TRUE(answers.seen.at(1).contains(QStringLiteral("Untitled")));
    EXPECT_EQ(answers.unexpected, 0);
    EXPECT_EQ(readFile(QStringLiteral("titled.md")), QByteArray("Saved start and more"));
    EXPECT_FALSE(isOpen(titled));
    EXPECT_FALSE(isOpen(untitled));
    EXPECT_TRUE(documents().isEmpty());
}

TEST_F(DocumentJourney, QuitStopsWhenASaveFails)
{
    QDir(path({})).mkdir(QStringLiteral("gone"));
    writeFile(QStringLiteral("gone/titled.md"), "Saved start");
    QPointer<QuilloDocument> document = open(QStringLiteral("gone/titled.md"));
    ASSERT_TRUE(document);
    typeAtEnd(document, QStringLiteral(" and more"));
    QDir(path(QStringLiteral("gone"))).removeRecursively();
    QSignalSpy ended(&delegate(), &QuilloApplicationDelegate::terminationApproved);
    DialogAnswerer answers;
    answers.thenKey(Qt::Key_Return);
    key(document, Qt::Key_Q, Ctrl);
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_TRUE(answers.seen.first().contains(QStringLiteral("no longer exists"))) << answers.seen.first().toStdString();
    EXPECT_EQ(ended.count(), 0);
    ASSERT_TRUE(isOpen(document));
    EXPECT_EQ(text(document), QStringLiteral("Saved start and more"));
    EXPECT_TRUE(document->isDocumentEdited());
}

// --- Other programs writing the file -------------------------------------------------------------------------

TEST_F(DocumentJourney, AnOutsideChangeToACleanDocumentIsReloadedKeepingTheSelectionOnItsCharacters)
{
    using platform::Range;
    struct Case {
        const char* name;
        int millisecondsAfterOwnSave;  // -1: no save of ours first
        QByteArray theirs;
        Range selection;  // on "words" of "Our words" before, and where it stands after
    };
    const Case cases[] = {
        {"a line added above", -1, "Their line\nOur words", Range(15, 5)},
        {"a change below", -1, "Our words and theirs", Range(4, 5)},
        {"a word changed before it", -1, "Ours: words", Range(6, 5)},
        {"the selected words replaced", -1, "Our heaps of theirs", Range(4, 15)},
        {"the selected words put in capitals", -1, "OUR WORDS", Range(4, 5)},
        {"a change over the selection's start", -1, "YOUR SWORDS", Range(11, 0)},
        {"all of it replaced", -1, "Their important text, longer", Range(28, 0)},
        // As long as ours: same size, same second.
        {"written 10 ms after our own save", 10, "Our words?!!", Range(4, 5)},
        {"written right after our own save", 0, "OUR words!!!", Range(4, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("shared.md"), "Our words");
        QPointer<QuilloDocument> document = open(QStringLiteral("shared.md"));
        ASSERT_TRUE(document);
        if (c.millisecondsAfterOwnSave >= 0) {
            typeAtEnd(document, QStringLiteral("!!!"));
            save(document);
            ASSERT_EQ(readFile(QStringLiteral("shared.md")), QByteArray("Our words!!!"));
            QThread::msleep(unsigned(c.millisecondsAfterOwnSave));
        }
        view(document)->setSelectedRange(Range(4, 5));
        DialogAnswerer answers;
        otherProgramWrites(QStringLiteral("shared.md"), c.theirs);
        ASSERT_TRUE(waitFor([&] { return text(document) == QString::fromUtf8(c.theirs); })) << text(document).toStdString();
        EXPECT_EQ(view(document)->selectedRange(), c.selection);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(answers.seen.isEmpty());
        EXPECT_TRUE(controller(document)->noticeBar()->message().isEmpty());
        document->close();
    }
}

TEST_F(DocumentJourney, AnOutsideChangeNeverOverwritesLocalEditsSilently)
{
    struct Case {
        const char* name;
        QString answer;          // to the question the user's save asks
        QString textAfter;       // in the window
        QByteArray fileAfter;    // shared.md
        bool editedAfter;
    };
    const QString mine = QStringLiteral("Original, my edit");
    const QString theirs = QStringLiteral("Their important text");
    const Case cases[] = {
        {"Take Theirs", QStringLiteral("Take Theirs"), theirs, theirs.toUtf8(), false},
        {"Keep Mine", QStringLiteral("Keep Mine"), mine, mine.toUtf8(), false},
        {"Cancel", Cancel, mine, theirs.toUtf8(), true},
        {"Escape", QStringLiteral("Escape"), mine, theirs.toUtf8(), true},
        {"Save As (Return)", QStringLiteral("Return"), mine, theirs.toUtf8(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("shared.md"), "Original");
        QFile::remove(path(QStringLiteral("mine.md")));
        QPointer<QuilloDocument> document = open(QStringLiteral("shared.md"));
        ASSERT_TRUE(document);
        typeAtEnd(document, QStringLiteral(", my edit"));
        otherProgramWrites(QStringLiteral("shared.md"), theirs.toUtf8());
        ASSERT_TRUE(waitFor([&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }));
        // The window says so, and the autosave (what its timer runs) holds back.
        EXPECT_TRUE(controller(document)->noticeBar()->message().contains(QStringLiteral("changed by another program")));
        EXPECT_EQ(controller(document)->noticeBar()->actionTitles(),
                  (QStringList{QStringLiteral("Save As\u2026"), QStringLiteral("Keep Mine"), QStringLiteral("Take Theirs")}));
        EXPECT_TRUE(document->isAutosaveScheduled());
        platform::Error autosaveError;
        EXPECT_TRUE(document->autosaveDocument(&autosaveError));
        EXPECT_EQ(readFile(QStringLiteral("shared.md")), theirs.toUtf8());
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(text(document), mine);

        DialogAnswerer answers;
        answer(answers, c.answer);
        if (c.answer == QLatin1String("Return"))
            answers.thenChooseFile(path(QStringLiteral("mine.md")));
        save(document);
        ASSERT_FALSE(answers.seen.isEmpty());
        EXPECT_TRUE(answers.seen.first().contains(QStringLiteral("changed by another program")));
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_EQ(text(document), c.textAfter);
        EXPECT_EQ(readFile(QStringLiteral("shared.md")), c.fileAfter);
        EXPECT_EQ(document->isDocumentEdited(), c.editedAfter);
        if (c.answer == QLatin1String("Return")) {
            EXPECT_EQ(readFile(QStringLiteral("mine.md")), mine.toUtf8());
            EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path(QStringLiteral("mine.md"))));
        }
        if (c.answer == QLatin1String("Take Theirs")) {
            // Taking theirs is one undo step: the user's text is still there.
            undo(document);
            EXPECT_EQ(text(document), mine);
            EXPECT_TRUE(document->isDocumentEdited());
        }
        if (c.editedAfter)
            EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::Changed);
        else
            EXPECT_TRUE(controller(document)->noticeBar()->message().isEmpty());
        document->close();
    }
}

TEST_F(DocumentJourney, TheNoticeBarTakesTheirTextAndAFileThatWentAwayIsWrittenBack)
{
    writeFile(QStringLiteral("bar.md"), "Original");
    QPointer<QuilloDocument> document = open(QStringLiteral("bar.md"));
    ASSERT_TRUE(document);
    typeAtEnd(document, QStringLiteral(" mine"));
    otherProgramWrites(QStringLiteral("bar.md"), "Theirs");
    ASSERT_TRUE(waitFor([&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }));
    DocumentNoticeBar* bar = controller(document)->noticeBar();
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>())
        if (button->text() == QLatin1String("Take Theirs"))
            button->click();
    EXPECT_EQ(text(document), QStringLiteral("Theirs"));
    EXPECT_TRUE(bar->message().isEmpty());

    // Deleted under the document: it stays edited, the autosave leaves the file gone, and the
    // next save writes it back.
    document->setAutosaveDelayMilliseconds(30);
    QFile::remove(path(QStringLiteral("bar.md")));
    ASSERT_TRUE(waitFor([&] { return document->outsideChange() == QuilloDocument::OutsideChange::Missing; }));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(titleMarked(document));
    EXPECT_TRUE(bar->message().contains(QStringLiteral("moved or deleted")));
    testsupport::waitUntil([] { return false; }, 150);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bar.md"))));
    DialogAnswerer answers;
    save(document);
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("bar.md")), QByteArray("Theirs"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(bar->message().isEmpty());
}

namespace {

// The file-system user of the calling thread while it lives: an unprivileged one, so that
// permissions hold for a test run by root.
class UnprivilegedFileUser {
public:
    UnprivilegedFileUser() : m_was(::geteuid() == 0 ? ::setfsuid(65534) : -1) {}
    ~UnprivilegedFileUser()
    {
        if (m_was >= 0)
            ::setfsuid(uid_t(m_was));
    }

private:
    int m_was;
};

} // namespace

TEST_F(DocumentJourney, AFileThatCannotBeReadIsLookedAtABoundedNumberOfTimes)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path({})).constData(), 0755), 0);
    writeFile(QStringLiteral("locked.md"), "Readable at first");
    QPointer<QuilloDocument> document = open(QStringLiteral("locked.md"));
    ASSERT_TRUE(document);
    otherProgramWrites(QStringLiteral("locked.md"), "Then locked away");
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("locked.md"))).constData(), 0), 0);
    {
        UnprivilegedFileUser user;
        int looks = 0;
        do {
            document->manuallyRefreshDocumentFromDisk();
            ++looks;
        } while (document->isRefreshScheduled() && looks < 100);
        EXPECT_EQ(looks, 11) << "ten retries after the first look, then none";
    }
    EXPECT_EQ(text(document), QStringLiteral("Readable at first"));
    EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
    // Readable again: the next notice looks afresh and takes the text.
    ::chmod(QFile::encodeName(path(QStringLiteral("locked.md"))).constData(), 0644);
    otherProgramWrites(QStringLiteral("locked.md"), "Open again");
    EXPECT_TRUE(waitFor([&] { return text(document) == QStringLiteral("Open again"); }));
}

// --- Save As --------------------------------------------------------------------------------------------------

TEST_F(DocumentJourney, SaveAsIntoATemporaryFolderThenMoreWorkInTheSameProcess)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
        const QString draft = folder->filePath(QStringLiteral("draft.md"));
        QPointer<QuilloDocument> document = newDocument();
        ASSERT_TRUE(document);
        type(document, QStringLiteral("Draft"));
        DialogAnswerer answers;
        answers.thenChooseFile(draft);
        saveAs(document);
        ASSERT_TRUE(answers.allAnswered());
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(draft));
        EXPECT_FALSE(titleMarked(document));
        // After Save As, Save writes to the new file.
        type(document, QStringLiteral(" and more"));
        EXPECT_TRUE(titleMarked(document));
        save(document);
        EXPECT_FALSE(titleMarked(document));
        QFile file(draft);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("Draft and more"));
        file.close();
        // The document goes with steps still on its undo stack, then its folder; a timer of
        // its would fire within the wait below.
        type(document, QStringLiteral("!"));
        undo(document);
        document->setAutosaveDelayMilliseconds(30);
        close(document);
        EXPECT_FALSE(isOpen(document));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        folder.reset();
        // Timers outliving the document would fire here, after the autosave delay.
        testsupport::waitUntil([] { return false; }, 200);
    }
    // More work in the same process.
    writeFile(QStringLiteral("after.md"), "Still ");
    QuilloDocument* later = open(QStringLiteral("after.md"));
    ASSERT_NE(later, nullptr);
    typeAtEnd(later, QStringLiteral("working"));
    save(later);
    EXPECT_EQ(readFile(QStringLiteral("after.md")), QByteArray("Still working"));
}

// Saving a new document proposes a folder of the user's and the Markdown extension: Documents
// (or home) at first, then the folder last saved in; never the folder the program started in.
TEST_F(DocumentJourney, SavingANewDocumentProposesTheUsersFolderAndAMarkdownName)
{
    QuilloUserDefaults::standardUserDefaults().setLastSaveFolder(QString());
    QuilloUserDefaults::standardUserDefaults().setPreferredPlainTextFileExtension(QString());
    const QString documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString firstFolder = QFileInfo(documentsFolder).isDir() ? documentsFolder : QDir::homePath();
    ASSERT_NE(QDir(QDir::currentPath()), QDir(firstFolder)) << "the test must tell the two apart";
    struct Proposal {
        QString folder;
        QString name;
    };
    auto proposalOfNextSave = [&](QuilloDocument* document, const QString& target) {
        Proposal seen;
        DialogAnswerer answers;
        answers.then([&seen, target](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            seen.folder = files->directory().absolutePath();
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                seen.name = name->text();
            const QFileInfo place(target);
            files->setDirectory(place.absolutePath());
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(place.fileName());
            static_cast<QDialog*>(files)->accept();
        });
        save(document);
        EXPECT_TRUE(answers.allAnswered());
        return seen;
    };

    QuilloDocument* first = newDocument();
    ASSERT_NE(first, nullptr);
    type(first, QStringLiteral("# First"));
    const Proposal before = proposalOfNextSave(first, path(QStringLiteral("first.md")));
    EXPECT_EQ(QDir(before.folder), QDir(firstFolder));
    EXPECT_TRUE(before.name.endsWith(QStringLiteral(".md"))) << before.name.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("first.md")), QByteArray("# First"));

    // The next new document goes where the last one went.
    QuilloDocument* second = newDocument();
    ASSERT_NE(second, nullptr);
    type(second, QStringLiteral("Second"));
    const Proposal after = proposalOfNextSave(second, path(QStringLiteral("second.md")));
    EXPECT_EQ(QDir(after.folder), QDir(path(QString())));
    EXPECT_TRUE(after.name.endsWith(QStringLiteral(".md"))) << after.name.toStdString();
}

// Save As of a document that has a file proposes that file's own name, whatever its first heading
// says; a document without a file is named by its first heading. After a Save As the new name is
// the one proposed next.
TEST_F(DocumentJourney, SaveAsProposesTheFilesOwnNameAndTheHeadingOnlyForANewDocument)
{
    QuilloUserDefaults::standardUserDefaults().setPreferredPlainTextFileExtension(QString());
    // The name in the real file dialog of the next Save As; the dialog then saves to target.
    auto proposedBySaveAs = [&](QuilloDocument* document, const QString& target) {
        QString proposed;
        DialogAnswerer answers;
        answers.then([&proposed, target](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            proposed = name->text();
            const QFileInfo place(target);
            files->setDirectory(place.absolutePath());
            name->setText(place.fileName());
            static_cast<QDialog*>(files)->accept();
        });
        saveAs(document);
        EXPECT_TRUE(answers.allAnswered());
        return proposed;
    };
    struct Case {
        const char* file;  // none: a new document
        const char* text;
        QString proposed;
    };
    const Case cases[] = {
        {nullptr, "# First Heading\n\nText.\n", QStringLiteral("First Heading.md")},
        {"field notes.md", "# A Heading\n\nText.\n", QStringLiteral("field notes.md")},
        {"draft.v2.markdown", "Title: Metadata Title\n\n# Heading\n", QStringLiteral("draft.v2.markdown")},
        {"plain.txt", "# Read Me First\n", QStringLiteral("plain.txt")},
        {"letter.rtf", "{\\rtf1\\ansi Dear reader,\\par}", QStringLiteral("letter.rtf")},
    };
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "new document");
        QuilloDocument* document = nullptr;
        if (c.file) {
            writeFile(QString::fromUtf8(c.file), c.text);
            document = open(QString::fromUtf8(c.file));
        } else {
            document = newDocument();
            if (document)
                type(document, QString::fromUtf8(c.text));
        }
        ASSERT_NE(document, nullptr);
        const QString suffix = c.file ? QFileInfo(QString::fromUtf8(c.file)).suffix() : QStringLiteral("md");
        const QString copy = path(QStringLiteral("copy %1.%2").arg(++saved).arg(suffix));
        EXPECT_EQ(proposedBySaveAs(document, copy), c.proposed);
        ASSERT_EQ(document->fileURL(), QUrl::fromLocalFile(copy));
        // Now it has a file: that file's name, not the heading.
        EXPECT_EQ(proposedBySaveAs(document, path(QStringLiteral("again %1.%2").arg(saved).arg(suffix))),
                  QFileInfo(copy).fileName());
    }
}

// A file that is not text (zero bytes, bytes no encoding reads) is shown only when the user says
// so, and is written back only when the user says so again: autosaves leave it alone.
TEST_F(DocumentJourney, AFileThatIsNotTextAsksBeforeItIsShownAndBeforeItIsWritten)
{
    const QByteArray bytes("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\xff\xfe\x80\x81 tail", 25);
    writeFile(QStringLiteral("program.md"), bytes);
    const QUrl url = QUrl::fromLocalFile(path(QStringLiteral("program.md")));
    TextDocumentController& controller = TextDocumentController::sharedDocumentController();
    for (const bool overTheLaunchDocument : {false, true}) {
        SCOPED_TRACE(overTheLaunchDocument);
        QPointer<QuilloDocument> launch;
        if (overTheLaunchDocument) {
            platform::Error error;
            launch = QuilloApplicationDelegate::openLaunchDocument(&error);
            ASSERT_TRUE(launch);
        }
        const qsizetype before = documents().size();
        DialogAnswerer answers;
        answers.thenClick(QMessageBox::Cancel);
        platform::Error error;
        EXPECT_EQ(controller.openDocumentWithContentsOfURL(url, true, &error), nullptr);
        EXPECT_TRUE(error.domain.isEmpty()) << "a refusal of the user's is no failure to report";
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen.first().startsWith(QStringLiteral("\u201cprogram.md\u201d doesn\u2019t look like a text file")))
            << answers.seen.first().toStdString();
        EXPECT_EQ(documents().size(), before);
        if (launch) {
            // The untitled window stays as it was, and still gives way to the next file opened.
            EXPECT_TRUE(launch->fileURL().isEmpty());
            EXPECT_TRUE(text(launch).isEmpty());
            EXPECT_EQ(launch->encoding(), StringEncodings::UTF8);
            writeFile(QStringLiteral("text.md"), "words");
            EXPECT_EQ(open(QStringLiteral("text.md")), launch.data());
            launch->close();
        }
    }

    // Open Anyway: shown; edits are neither autosaved nor saved without a yes.
    DialogAnswerer answers;
    answers.thenClickText(QStringLiteral("Open Anyway"));
    QPointer<QuilloDocument> document = controller.openDocumentWithContentsOfURL(url, true, nullptr);
    ASSERT_TRUE(document);
    activate(document);
    document->setAutosaveDelayMilliseconds(20);
    typeAtEnd(document, QStringLiteral("!"));
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(readFile(QStringLiteral("program.md")), bytes) << "no autosave";
    answers.thenClick(QMessageBox::Cancel);
    save(document);
    ASSERT_TRUE(answers.allAnswered());
    EXPECT_TRUE(answers.seen.last().startsWith(QStringLiteral("\u201cprogram.md\u201d isn\u2019t a text file.")))
        << answers.seen.last().toStdString();
    EXPECT_EQ(readFile(QStringLiteral("program.md")), bytes);
    EXPECT_TRUE(titleMarked(document));
    answers.thenClickText(QStringLiteral("Save Anyway"));
    save(document);
    ASSERT_TRUE(answers.allAnswered());
    EXPECT_TRUE(readFile(QStringLiteral("program.md")).endsWith(" tail!"));
    EXPECT_FALSE(titleMarked(document));
    EXPECT_EQ(answers.unexpected, 0);
}

// --- Saves that fail ---------------------------------------------------------------------------------------


TEST_F(DocumentJourney, AFailedSaveShowsTheReasonKeepsTheTextAndTruncatesNothing)
{
    enum Trouble { ReadOnlyFolder, RefusedAtTheLastStep, FullDisk, FolderGone };
    struct Case {
        const char* name;
        Trouble trouble;
        const char* reason;  // in what the user is shown
    };
    const Case cases[] = {
        {"read-only folder", ReadOnlyFolder, "permission"},
        // The new file is written beside the old one, then refused taking its place: as when the
        // folder turns read-only while the file is written.
        {"refused at the last step", RefusedAtTheLastStep, "permission"},
        {"full disk", FullDisk, "space"},
        {"folder gone", FolderGone, "no longer exists"},
    };
    // Large enough that a file-size limit stops the write halfway.
    const QByteArray original = QByteArray("a line of the saved text\n").repeated(8000);
    ASSERT_EQ(::chmod(QFile::encodeName(path({})).constData(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder anyone may write in but where only a file's owner may replace it; only an
        // owner other than the writer shows it.
        if (c.trouble == RefusedAtTheLastStep && ::geteuid() != 0)
            continue;
        const QString folder = path(QStringLiteral("folder"));
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(QStringLiteral("folder/doc.md"), original);
        QPointer<QuilloDocument> document = open(QStringLiteral("folder/doc.md"));
        ASSERT_TRUE(document);
        type(document, QStringLiteral("New words"));
        DialogAnswerer answers;
        answers.thenKey(Qt::Key_Return);
        switch (c.trouble) {
        case ReadOnlyFolder: {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
            UnprivilegedFileUser user;
            save(document);
            break;
        }
        case RefusedAtTheLastStep: {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("folder/doc.md"))).constData(), 0666), 0);
            UnprivilegedFileUser user;
            save(document);
            break;
        }
        case FullDisk: {
            FileSizeLimit limit(64 * 1024);
            save(document);
            break;
        }
        case FolderGone:
            QDir(folder).removeRecursively();
            save(document);
            break;
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen.first().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << answers.seen.first().toStdString();
        EXPECT_FALSE(answers.seen.first().contains(QStringLiteral("Unknown error"))) << "a reason the user can act on";
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(titleMarked(document));
        EXPECT_TRUE(text(document).startsWith(QStringLiteral("New words")));
        if (c.trouble != FolderGone)
            EXPECT_EQ(readFile(QStringLiteral("folder/doc.md")), original) << "nothing on disk truncated";
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), c.trouble == FolderGone ? 0 : 1)
            << "no half-written file left beside it";
        document->close();
    }
}

TEST_F(DocumentJourney, ASaveNeverWritesThroughALinkThatTookTheFilesPlace)
{
    enum class Save { Explicit, Autosave };
    for (const bool openedThroughLink : {false, true}) {
        for (const Save how : {Save::Explicit, Save::Autosave}) {
            SCOPED_TRACE(testing::Message() << (openedThroughLink ? "opened through a link" : "a file of its own")
                                            << (how == Save::Explicit ? ", saved" : ", autosaved"));
            const QString file = path(QStringLiteral("doc.md"));
            const QString elsewhere = path(QStringLiteral("elsewhere.md"));
            QFile::remove(file);
            writeFile(QStringLiteral("elsewhere.md"), "Our words");
            if (openedThroughLink)
                ASSERT_TRUE(QFile::link(elsewhere, file));
            else
                writeFile(QStringLiteral("doc.md"), "Our words");
            QPointer<QuilloDocument> document = open(QStringLiteral("doc.md"));
            ASSERT_TRUE(document);
            if (!openedThroughLink) {
                // Another program puts a link to a file with the same text in the file's place.
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QFile::link(elsewhere, file));
            }
            typeAtEnd(document, QStringLiteral(" and more"));
            if (how == Save::Explicit) {
                save(document);
            } else {
                document->autosaveInBackground();
                document->finishBackgroundSave();
            }
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_EQ(readFile(QStringLiteral("doc.md")), QByteArray("Our words and more"));
            if (openedThroughLink) {
                // The user's own link: the file it leads to is the document's.
                EXPECT_TRUE(QFileInfo(file).isSymLink());
                EXPECT_EQ(readFile(QStringLiteral("elsewhere.md")), QByteArray("Our words and more"));
            } else {
                EXPECT_FALSE(QFileInfo(file).isSymLink()) << "the link itself is replaced";
                EXPECT_EQ(readFile(QStringLiteral("elsewhere.md")), QByteArray("Our words"))
                    << "what the link led to stays as it was";
            }
            EXPECT_EQ(QDir(path({})).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing left beside them";
            document->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// --- Encodings ---------------------------------------------------------------------------------------------

TEST_F(DocumentJourney, DocumentsSaveInTheirEncodingAndAskBeforeLeavingIt)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString typed;
        QString answer;     // to the encoding question; empty: none is expected
        QByteArray onDisk;
        StringEncoding encodingAfter;
    };
    const Case cases[] = {
        {"ISO Latin 1 keeps its bytes", "caf\xE9\n", QStringLiteral("\u00e0 "), {}, "\xE0 caf\xE9\n",
         StringEncodings::ISOLatin1},
        {"ISO Latin 1, a character it lacks, UTF-8", "caf\xE9\n", QStringLiteral("\u0151 "), QStringLiteral("Save as UTF-8"),
         "\xC5\x91 caf\xC3\xA9\n", StringEncodings::UTF8},
        {"ISO Latin 1, the euro sign it lacks, Escape", "caf\xE9\n", QStringLiteral("\u20ac "), QStringLiteral("Escape"),
         "caf\xE9\n", StringEncodings::ISOLatin1},
        {"Windows 1252 keeps its bytes", "\x93" "caf\xE9\x94 d\xE9j\xE0\n", QStringLiteral("\u20ac "), {},
         "\x80 \x93" "caf\xE9\x94 d\xE9j\xE0\n", StringEncodings::WindowsCP1252},
        {"Windows 1252, a character it lacks, Cancel", "\x93" "caf\xE9\x94 d\xE9j\xE0\n", QStringLiteral("\u65e5 "), Cancel,
         "\x93" "caf\xE9\x94 d\xE9j\xE0\n", StringEncodings::WindowsCP1252},
        {"UTF-16LE with its mark", QByteArray("\xFF\xFE" "a\0b\0", 6), QStringLiteral("\u65e5"), {},
         QByteArray("\xFF\xFE" "\xE5\x65" "a\0b\0", 8), StringEncodings::UTF16LittleEndian},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" "ab", QStringLiteral("\u65e5"), {}, "\xEF\xBB\xBF\xE6\x97\xA5" "ab",
         StringEncodings::UTF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("encoded.txt"), c.bytes);
        QPointer<QuilloDocument> document = open(QStringLiteral("encoded.txt"));
        ASSERT_TRUE(document);
        view(document)->setSelectedRange(platform::Range(0, 0));
        type(document, c.typed);
        DialogAnswerer answers;
        if (!c.answer.isEmpty())
            answer(answers, c.answer);
        save(document);
        EXPECT_EQ(answers.seen.size(), c.answer.isEmpty() ? 0 : 1);
        if (!answers.seen.isEmpty())
            EXPECT_TRUE(answers.seen.first().contains(QStringLiteral("can\u2019t be saved in its text encoding")));
        EXPECT_EQ(readFile(QStringLiteral("encoded.txt")), c.onDisk);
        EXPECT_EQ(document->encoding(), c.encodingAfter);
        EXPECT_EQ(document->isDocumentEdited(), c.answer == Cancel || c.answer == QLatin1String("Escape"));
        document->close();
    }
}

// --- Autosaves on a worker thread ------------------------------------------------------------------------

namespace {

// About `size` bytes of Markdown lines, letters outside ASCII among them.
QByteArray longMarkdown(qsizetype size)
{
    const QByteArray line("Des mots \xc3\xa9t\xc3\xa9s, `du code` et **du gras**, line after line.\n");
    return line.repeated(size / line.size() + 1);
}

// Whether the file system keeps user extended attributes on the folder's files.
bool keepsExtendedAttributes(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    return ::setxattr(name.constData(), "user.quillo.test", "1", 1, 0) == 0;
}

} // namespace

TEST_F(DocumentJourney, TypingGoesOnWhileALongDocumentIsAutosavedAndWhatIsTypedMeanwhileStaysUnsaved)
{
    const QByteArray original = longMarkdown(8 * 1024 * 1024);
    QPointer<QuilloDocument> document = openAndType(QStringLiteral("long.md"), original, QStringLiteral("A"));
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->isAutosaveScheduled());
    document->autosaveInBackground();  // what the timer runs
    ASSERT_TRUE(document->isSavingInBackground());
    // The window takes keys while the file is written: each key event returns at once.
    typeAtOnce(document, QStringLiteral(" and more"));
    EXPECT_TRUE(document->isSavingInBackground());
    EXPECT_EQ(text(document), QString::fromUtf8(original) + QStringLiteral("A and more"));

    ASSERT_TRUE(backgroundSaveTakenIn(document));
    EXPECT_TRUE(readFile(QStringLiteral("long.md")) == original + "A") << "the whole text as the save took it";
    EXPECT_TRUE(document->isDocumentEdited()) << "what was typed meanwhile is not in the file";
    EXPECT_TRUE(titleMarked(document));
    EXPECT_TRUE(document->isAutosaveScheduled()) << "and its autosave is due";

    // Undone back to the text the file held before: the file holds another one now, so the
    // document is still edited, and the next autosave writes the text undone to.
    for (int i = 0; i < 10 && text(document).toUtf8().size() > original.size(); ++i)
        undo(document);
    ASSERT_EQ(text(document).toUtf8().size(), original.size());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(titleMarked(document));
    EXPECT_TRUE(document->isAutosaveScheduled());
    ASSERT_TRUE(autosaveNow(document));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(readFile(QStringLiteral("long.md")) == original);
    EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
    EXPECT_TRUE(controller(document)->noticeBar()->message().isEmpty());
}

TEST_F(DocumentJourney, QuitCloseAndSaveWaitForAnAutosaveUnderWayAndTheLaterTextWins)
{
    enum Action { Quit, Close, SaveKeys };
    struct Case {
        const char* name;
        Action action;
        QString typedMeanwhile;  // after the autosave took the text
        QString answer;          // to the close question; empty: none is expected
        QString onDisk;          // what is typed that ends in the file
    };
    const Case cases[] = {
        {"quit", Quit, {}, {}, QStringLiteral("A")},
        {"quit, typed meanwhile", Quit, QStringLiteral(" and more"), {}, QStringLiteral("A and more")},
        {"close", Close, {}, {}, QStringLiteral("A")},
        {"close, typed meanwhile: Save", Close, QStringLiteral(" and more"), Save, QStringLiteral("A and more")},
        {"close, typed meanwhile: Don't Save", Close, QStringLiteral(" and more"), DontSave, QStringLiteral("A")},
        {"save, typed meanwhile", SaveKeys, QStringLiteral(" and more"), {}, QStringLiteral("A and more")},
    };
    const QByteArray original = longMarkdown(8 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("long.md"), original);
        const bool attributes = keepsExtendedAttributes(path(QStringLiteral("long.md")));
        QPointer<QuilloDocument> document = openAndEdit(QStringLiteral("long.md"));
        ASSERT_TRUE(document);
        document->autosaveInBackground();  // what the timer runs
        typeAtOnce(document, c.typedMeanwhile);
        const qsizetype caret = document->textStorage()->length();
        QSignalSpy ended(&delegate(), &QuilloApplicationDelegate::terminationApproved);
        DialogAnswerer answers;
        if (!c.answer.isEmpty())
            answer(answers, c.answer);
        // The key goes straight to the window, with the save still under way.
        ASSERT_TRUE(document->isSavingInBackground());
        const Qt::Key keys[] = {Qt::Key_Q, Qt::Key_W, Qt::Key_S};
        QSignalSpy saved(controller(document), &DocumentWindowController::savesDidEnd);
        QTest::keyClick(view(document), keys[c.action], Ctrl);
        // A save of a long text follows the autosave on a worker thread; quit and close wait for
        // both before the window goes.
        if (c.action == SaveKeys && saved.isEmpty())
            ASSERT_TRUE(saved.wait(60000));
        // Written whole before the window went or the save ended.
        EXPECT_TRUE(readFile(QStringLiteral("long.md")) == original + c.onDisk.toUtf8());
        EXPECT_EQ(answers.seen.size(), c.answer.isEmpty() ? 0 : 1);
        EXPECT_EQ(answers.unexpected, 0);
        testsupport::waitUntil([] { return false; }, 300);
        EXPECT_TRUE(readFile(QStringLiteral("long.md")) == original + c.onDisk.toUtf8());
        if (c.action == SaveKeys) {
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
            EXPECT_TRUE(controller(document)->noticeBar()->message().isEmpty());
            document->close();
            continue;
        }
        EXPECT_FALSE(isOpen(document));
        EXPECT_EQ(ended.count(), c.action == Quit ? 1 : 0);
        // The selection written at close stays with the file: no save replaced it afterwards.
        if (attributes)
            EXPECT_EQ(SelectedRangeAttribute::read(path(QStringLiteral("long.md"))), platform::Range(caret, 0));
    }
}

TEST_F(DocumentJourney, AutosavesOnAWorkerWriteWhatASaveWritesOrSayWhyNot)
{
    enum Trouble { None, FullDisk, FolderGone, OtherProgramJustWrote };
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        QString typed;       // at the start
        Trouble trouble;
        const char* notice;  // in the window's notice; empty: saved
    };
    const QByteArray rich("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Plain {\\b bold} text.}");
    const Case cases[] = {
        {"Markdown in UTF-8", QStringLiteral("notes.md"), "Words \xc3\xa9t\xc3\xa9\n", QStringLiteral("Mine "), None, ""},
        {"ISO Latin 1 keeps its bytes", QStringLiteral("latin.txt"), "caf\xE9\n", QStringLiteral("\u00e0 "), None, ""},
        {"UTF-16LE with its mark", QStringLiteral("wide.txt"), QByteArray("\xFF\xFE" "a\0b\0", 6), QStringLiteral("\u65e5"),
         None, ""},
        {"rich text keeps its bold", QStringLiteral("bold.rtf"), rich, QStringLiteral("Mine "), None, ""},
        {"ISO Latin 1, the euro sign it lacks", QStringLiteral("latin.txt"), "caf\xE9\n", QStringLiteral("\u20ac "), None,
         "can\u2019t be saved in its text encoding"},
        {"full disk", QStringLiteral("notes.md"), longMarkdown(200 * 1024), QStringLiteral("Mine "), FullDisk, "space"},
        {"folder gone", QStringLiteral("notes.md"), "Words\n", QStringLiteral("Mine "), FolderGone, "moved or deleted"},
        {"another program wrote the file just before", QStringLiteral("notes.md"), "Words\n", QStringLiteral("Mine "),
         OtherProgramJustWrote, "changed by another program"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each in a folder of its own, whose files are counted.
        const QString folder = QStringLiteral("row%1").arg(++row);
        const QString file = folder + QLatin1Char('/') + c.file;
        ASSERT_TRUE(QDir(path({})).mkpath(folder));
        writeFile(file, c.bytes);
        QPointer<QuilloDocument> document = open(file);
        ASSERT_TRUE(document);
        document->setAutosaveDelayMilliseconds(600000);
        view(document)->setSelectedRange(platform::Range(0, 0));
        type(document, c.typed);
        // The trouble comes with no event handled before the autosave starts.
        std::optional<FileSizeLimit> limit;
        switch (c.trouble) {
        case None:
            break;
        case FullDisk:
            limit.emplace(64 * 1024);
            break;
        case FolderGone:
            QDir(path(folder)).removeRecursively();
            break;
        case OtherProgramJustWrote:
            otherProgramWrites(file, "Their text\n");
            break;
        }
        document->autosaveInBackground();  // what the timer runs
        ASSERT_TRUE(document->isSavingInBackground());
        ASSERT_TRUE(backgroundSaveTakenIn(document));
        limit.reset();
        const QString notice = controller(document)->noticeBar()->message();
        if (!*c.notice) {
            platform::Error error;
            const std::optional<QByteArray> saved = document->fileWrapperOfType(document->fileType(), &error);
            ASSERT_TRUE(saved);
            EXPECT_TRUE(readFile(file) == *saved) << "the bytes a save writes";
            EXPECT_FALSE(readFile(file) == c.bytes);
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        } else {
            EXPECT_TRUE(notice.contains(QString::fromUtf8(c.notice))) << notice.toStdString();
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_TRUE(titleMarked(document));
            EXPECT_TRUE(text(document).startsWith(c.typed));
            const QByteArray expected = c.trouble == OtherProgramJustWrote ? QByteArray("Their text\n") : c.bytes;
            if (c.trouble != FolderGone)
                EXPECT_TRUE(readFile(file) == expected) << "the file as it was";
            EXPECT_EQ(QDir(path(folder)).entryList(QDir::Files | QDir::Hidden).size(),
                      c.trouble == FolderGone ? 0 : 1)
                << "no half-written file left beside it";
        }
        if (QString::fromUtf8(c.notice).contains(QStringLiteral("encoding")))
            EXPECT_TRUE(controller(document)->noticeBar()->actionTitles().contains(QStringLiteral("Save as UTF-8")));
        document->close();
    }
}

TEST_F(DocumentJourney, OurOwnAutosaveIsNeverTakenForAnotherProgramsChange)
{
    QPointer<QuilloDocument> document = openAndType(QStringLiteral("shared.md"), "Original", QStringLiteral(" mine"));
    ASSERT_TRUE(document);
    document->autosaveInBackground();
    typeAtOnce(document, QStringLiteral(" more"));
    // The new file is in place before the document has taken in that it wrote it; a look at the
    // file then (a change notice brings one) waits for that.
    QDeadlineTimer deadline(5000);
    while (readFile(QStringLiteral("shared.md")) != "Original mine" && !deadline.hasExpired())
        QThread::msleep(2);
    ASSERT_TRUE(document->isSavingInBackground());
    document->manuallyRefreshDocumentFromDisk();
    EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
    ASSERT_TRUE(waitFor([&] { return !document->isSavingInBackground() && !document->isRefreshScheduled(); }));
    // The file system's notices of the write have come and been looked into by now.
    testsupport::waitUntil([] { return false; }, 400);
    EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
    EXPECT_TRUE(controller(document)->noticeBar()->message().isEmpty());
    EXPECT_EQ(text(document), QStringLiteral("Original mine more"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->fileModificationDate(), QFileInfo(path(QStringLiteral("shared.md"))).lastModified());

    // Another program's write after it is still seen as one.
    otherProgramWrites(QStringLiteral("shared.md"), "Their text");
    ASSERT_TRUE(waitFor([&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }));
    EXPECT_EQ(text(document), QStringLiteral("Original mine more"));
    document->close();
}

TEST_F(DocumentJourney, AnEditThatTheUndoStackNeverSeesWhileAnAutosaveRunsStaysUnsaved)
{
    // A composition of an input method stands in the text without an undo step; called off
    // while the autosave writes it, the text goes back, and the file no longer matches it.
    QPointer<QuilloDocument> document = openAndType(QStringLiteral("composed.md"), "Words", QStringLiteral(" x"));
    ASSERT_TRUE(document);
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(view(document), &composing);
    ASSERT_EQ(text(document), QStringLiteral("Words xka"));
    document->autosaveInBackground();
    QInputMethodEvent calledOff(QString(), {});
    QCoreApplication::sendEvent(view(document), &calledOff);
    ASSERT_EQ(text(document), QStringLiteral("Words x"));
    ASSERT_TRUE(backgroundSaveTakenIn(document));
    EXPECT_EQ(readFile(QStringLiteral("composed.md")), QByteArray("Words xka"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(titleMarked(document));
    ASSERT_TRUE(autosaveNow(document));
    EXPECT_EQ(readFile(QStringLiteral("composed.md")), QByteArray("Words x"));
    EXPECT_FALSE(document->isDocumentEdited());
    document->close();
}

// --- Saves of long documents the user asks for ---------------------------------------------------------------

namespace {

// What the main thread would spend on the least of a long save's work: encoding the text and
// digesting the bytes once, which come to the size given.
double leastSaveWorkMs(const QString& text, qint64 size)
{
    const double start = testsupport::threadCpuMs();
    EXPECT_EQ(FileSignature::ofBytes(text.toUtf8(), QString()).size, size);
    return testsupport::threadCpuMs() - start;
}

// Work of the main thread's own that has nothing to do with any save.
void burnMainThread(double milliseconds)
{
    const double end = testsupport::threadCpuMs() + milliseconds;
    while (testsupport::threadCpuMs() < end) {
    }
}

} // namespace

TEST_F(DocumentJourney, ASaveOfALongDocumentLeavesTheWindowTakingKeysAndTheLaterTextWins)
{
    enum How { SaveKeys, SaveAsKeys, KeepMine };
    struct Case {
        const char* name;
        How how;
        QString written;  // the file the save writes
    };
    const Case cases[] = {
        {"Save", SaveKeys, QStringLiteral("long.md")},
        {"Save As", SaveAsKeys, QStringLiteral("copy.md")},
        {"Keep Mine over another program's change", KeepMine, QStringLiteral("long.md")},
    };
    const QByteArray original = longMarkdown(16 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("long.md"), original);
        QFile::remove(path(QStringLiteral("copy.md")));
        QPointer<QuilloDocument> document = openAndEdit(QStringLiteral("long.md"));
        ASSERT_TRUE(document);
        if (c.how == KeepMine) {
            otherProgramWrites(QStringLiteral("long.md"), "Their text\n");
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 60000));
        }
        const QString asked = text(document);
        const double leastWorkMs = leastSaveWorkMs(asked, original.size() + 1);

        DialogAnswerer answers;
        if (c.how == SaveAsKeys)
            answers.thenChooseFile(path(c.written));
        QSignalSpy ended(controller(document), &DocumentWindowController::savesDidEnd);
        const double endsBefore = document->saveEndsCpuMs();
        const double heldBefore = document->saveEndsHeldMs();
        const double start = testsupport::threadCpuMs();
        switch (c.how) {
        case SaveKeys:
            QTest::keyClick(view(document), Qt::Key_S, Ctrl);
            break;
        case SaveAsKeys:
            QTest::keyClick(view(document), Qt::Key_S, Ctrl | Qt::ShiftModifier);
            break;
        case KeepMine:
            for (QAbstractButton* button : controller(document)->noticeBar()->findChildren<QAbstractButton*>())
                if (button->text() == QLatin1String("Keep Mine"))
                    button->click();
            break;
        }
        const double asking = testsupport::threadCpuMs() - start;
        // The save took the text and went to a worker: the window takes keys while it is written.
        ASSERT_TRUE(document->isSavingInBackground());
        typeAtOnce(document, QStringLiteral(" and more"));
        EXPECT_TRUE(document->isSavingInBackground());
        ASSERT_TRUE(ended.wait(60000));
        // The taking in of the save's end alone: the layout of the words typed meanwhile, and
        // whatever else the event loop runs while the text is written, are not the save's.
        const double ending = document->saveEndsCpuMs() - endsBefore;
        const double held = document->saveEndsHeldMs() - heldBefore;
        RecordProperty(c.name, qPrintable(QStringLiteral("least save work %1 ms, end %2 ms CPU, %3 ms held")
                                              .arg(leastWorkMs, 0, 'f', 1)
                                              .arg(ending, 0, 'f', 1)
                                              .arg(held, 0, 'f', 1)));
        // Neither the save's start nor the taking in of its end encodes, reads or digests the text
        // on the main thread (the file dialog of Save As aside), nor does the end wait that long
        // for anything: the worker's write, the disk, work it leaves for later.
        if (c.how != SaveAsKeys)
            EXPECT_LT(asking, leastWorkMs) << "the save's start held the main thread";
        EXPECT_LT(ending, leastWorkMs) << "the save's end held the main thread";
        EXPECT_LT(held, leastWorkMs) << "the save's end held the main thread, computing or waiting";

        // The file holds the text as it was when the save was asked; what was typed meanwhile is
        // not in it, and the document says so.
        EXPECT_TRUE(readFile(c.written) == original + "A");
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path(c.written)));
        EXPECT_TRUE(text(document) == asked + QStringLiteral(" and more"));
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(titleMarked(document));
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
        if (c.how == SaveAsKeys)
            EXPECT_TRUE(readFile(QStringLiteral("long.md")) == original);

        // A save asked for while another is written follows it, with the later text.
        activate(document);
        QSignalSpy bothEnded(controller(document), &DocumentWindowController::savesDidEnd);
        QTest::keyClick(view(document), Qt::Key_S, Ctrl);
        ASSERT_TRUE(document->isSavingInBackground());
        typeAtOnce(document, QStringLiteral(" last"));
        QTest::keyClick(view(document), Qt::Key_S, Ctrl);
        ASSERT_TRUE(bothEnded.wait(60000));
        EXPECT_TRUE(readFile(c.written) == original + "A and more last");
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(titleMarked(document));
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_TRUE(answers.seen.isEmpty());
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The bounds above count the save's own time on the main thread: a few hundred milliseconds of
// other work there, or of waiting, while the text is written leave both within the bound; the
// same work put where the save's end is taken in exceeds both, and the same wait exceeds the
// bound on the time held, which its CPU time never shows.
TEST_F(DocumentJourney, TheBoundOnALongSavesEndCountsTheSaveAlone)
{
    enum Where { WhileWritten, InTheSavesEnd };
    enum How { Computing, Waiting };
    struct Case {
        const char* name;
        Where where;
        How how;
    };
    const Case cases[] = {
        {"other work while the text is written", WhileWritten, Computing},
        {"a wait while the text is written", WhileWritten, Waiting},
        {"the same work in the taking in of the save's end", InTheSavesEnd, Computing},
        {"the same wait in the taking in of the save's end", InTheSavesEnd, Waiting},
    };
    const QByteArray original = longMarkdown(16 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("long.md"), original);
        QPointer<QuilloDocument> document = openAndEdit(QStringLiteral("long.md"));
        ASSERT_TRUE(document);
        const double bound = leastSaveWorkMs(text(document), original.size() + 1);
        // A few hundred milliseconds, and more than the bound however costly the machine makes it.
        const double otherWorkMs = std::max(300.0, 2 * bound);
        // The main thread computes, or sleeps as it would waiting for the disk or a lock.
        auto occupyMainThread = [&](double milliseconds) {
            if (c.how == Computing)
                burnMainThread(milliseconds);
            else
                QThread::usleep(ulong(milliseconds * 1000));
        };

        // The wait ends once the save has ended and all the other work has run.
        QEventLoop waiting;
        bool ended = false;
        double burned = 0;
        double burnedBeforeTheEnd = -1;
        QTimer otherWork;
        otherWork.setInterval(0);
        QObject::connect(&otherWork, &QTimer::timeout, &waiting, [&] {
            if (burned < otherWorkMs) {
                occupyMainThread(20);
                burned += 20;
            }
            if (ended && burned >= otherWorkMs)
                waiting.quit();
        });
        QObject::connect(controller(document), &DocumentWindowController::savesDidEnd, &waiting, [&] {
            ended = true;
            burnedBeforeTheEnd = burned;
            if (c.where == InTheSavesEnd) {
                occupyMainThread(otherWorkMs);
                burned = otherWorkMs;
            }
            if (burned >= otherWorkMs)
                waiting.quit();
        });
        QTimer::singleShot(60000, &waiting, &QEventLoop::quit);

        const double endsBefore = document->saveEndsCpuMs();
        const double heldBefore = document->saveEndsHeldMs();
        QTest::keyClick(view(document), Qt::Key_S, Ctrl);
        ASSERT_TRUE(document->isSavingInBackground());
        if (c.where == WhileWritten)
            otherWork.start();
        const double waitStart = testsupport::threadCpuMs();
        const double waitHeldStart = platform::threadHeldMilliseconds();
        waiting.exec();
        const double waitMs = testsupport::threadCpuMs() - waitStart;
        const double waitHeldMs = platform::threadHeldMilliseconds() - waitHeldStart;
        otherWork.stop();
        ASSERT_TRUE(ended);
        ASSERT_GE(burned, otherWorkMs);
        const double ending = document->saveEndsCpuMs() - endsBefore;
        const double held = document->saveEndsHeldMs() - heldBefore;
        EXPECT_GT(waitHeldMs, bound) << "the wait held the main thread longer than the bound";
        if (c.how == Computing) {
            EXPECT_GT(waitMs, bound) << "the wait ran more than the bound";
        }
        if (c.where == WhileWritten) {
            EXPECT_GT(burnedBeforeTheEnd, 0) << "the other work ran while the save was under way";
            EXPECT_LT(ending, bound) << "the save's end held the main thread";
            EXPECT_LT(held, bound) << "the save's end held the main thread, computing or waiting";
        } else {
            EXPECT_GE(held, otherWorkMs);
            EXPECT_GT(held, bound) << "the time in the save's end is the save's";
            if (c.how == Computing) {
                EXPECT_GE(ending, otherWorkMs);
                EXPECT_GT(ending, bound) << "the cost in the save's end is the save's";
            } else {
                EXPECT_LT(ending, bound) << "a wait costs no CPU time: only the time held shows it";
            }
        }
        EXPECT_TRUE(readFile(QStringLiteral("long.md")) == original + "A");
        EXPECT_FALSE(document->isDocumentEdited());
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DocumentJourney, ClosingOrQuittingWhileALongDocumentIsSavedLosesNothingTypedMeanwhile)
{
    enum Action { Close, Quit };
    struct Case {
        const char* name;
        Action action;
        QString againAnswer;  // to the question asked again, since keys came while the text was written
        bool closes;
        QByteArray typedOnDisk;
    };
    const Case cases[] = {
        {"close: Save, then Save again", Close, Save, true, "A more"},
        {"close: Save, then Cancel", Close, Cancel, false, "A"},
        {"quit", Quit, {}, true, "A more"},
    };
    const QByteArray original = longMarkdown(8 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("long.md"), original);
        QPointer<QuilloDocument> document = openAndEdit(QStringLiteral("long.md"));
        ASSERT_TRUE(document);
        // Keys reach the window while the save writes the text: queued now, before the save takes
        // the text, they come in the first turn of the event loop after it has.
        auto typeMeanwhile = [document] {
            QMetaObject::invokeMethod(
                qApp, [document] { if (document) typeAtOnce(document, QStringLiteral(" more")); }, Qt::QueuedConnection);
        };
        DialogAnswerer answers;
        QSignalSpy quitting(&delegate(), &QuilloApplicationDelegate::terminationApproved);
        if (c.action == Close) {
            // The close question goes as Save is clicked; the save starts right after.
            answers.then([typeMeanwhile](QWidget* question) {
                QObject::connect(question, &QObject::destroyed, qApp, typeMeanwhile);
                for (QAbstractButton* button : question->findChildren<QAbstractButton*>())
                    if (plainTitle(button->text()) == Save)
                        button->click();
            });
            answer(answers, c.againAnswer);
            close(document);
        } else {
            typeMeanwhile();
            QTest::keyClick(view(document), Qt::Key_Q, Ctrl);
        }
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_EQ(answers.seen.size(), c.action == Close ? 2 : 0);
        EXPECT_EQ(isOpen(document), !c.closes);
        EXPECT_EQ(quitting.count(), c.action == Quit ? 1 : 0);
        EXPECT_TRUE(readFile(QStringLiteral("long.md")) == original + c.typedOnDisk);
        if (isOpen(document)) {
            EXPECT_TRUE(text(document).endsWith(QStringLiteral("A more")));
            EXPECT_TRUE(document->isDocumentEdited());
            document->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DocumentJourney, WhatALongSaveMeetsIsPutToTheUserOnceItEndsAndTheTextStays)
{
    enum Trouble { FullDisk, OtherProgramJustWrote };
    struct Case {
        const char* name;
        Trouble trouble;
        const char* told;  // in the question or message shown
        QByteArray onDisk;  // the file after, "" for the file as it was
    };
    const Case cases[] = {
        {"full disk", FullDisk, "space", ""},
        {"another program wrote the file just before", OtherProgramJustWrote, "changed by another program",
         "Their text\n"},
    };
    const QByteArray original = longMarkdown(8 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("long.md"), original);
        QPointer<QuilloDocument> document = openAndEdit(QStringLiteral("long.md"));
        ASSERT_TRUE(document);
        DialogAnswerer answers;
        answers.thenKey(Qt::Key_Escape);
        std::optional<FileSizeLimit> limit;
        if (c.trouble == FullDisk)
            limit.emplace(64 * 1024);
        else
            otherProgramWrites(QStringLiteral("long.md"), c.onDisk);  // not yet noticed
        QSignalSpy ended(controller(document), &DocumentWindowController::savesDidEnd);
        QTest::keyClick(view(document), Qt::Key_S, Ctrl);
        ASSERT_TRUE(document->isSavingInBackground());
        EXPECT_TRUE(answers.seen.isEmpty()) << "nothing is told before the save has ended";
        ASSERT_TRUE(ended.wait(60000));
        limit.reset();
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen.first().contains(QString::fromUtf8(c.told), Qt::CaseInsensitive))
            << answers.seen.first().toStdString();
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_TRUE(readFile(QStringLiteral("long.md")) == (c.onDisk.isEmpty() ? original : c.onDisk));
        EXPECT_EQ(QDir(path({})).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no half-written file left beside it";
        EXPECT_TRUE(text(document).endsWith(QStringLiteral("line after line.\nA")));
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(titleMarked(document));
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
