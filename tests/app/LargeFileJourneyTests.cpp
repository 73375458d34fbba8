// Opening a file of tens of megabytes: it is read, decoded and counted on a worker thread while a
// small window says which file is opening and how far it got; every other window goes on taking
// keys meanwhile, and keeps them when the file's window comes up after the writer typed on there;
// Cancel leaves nothing behind; failures and the not-text question reach the user as they do for
// any file, from the command line and from a later launch alike. Reverting such a file and taking
// in another program's change to it read the same way, with the document's own window taking no
// input meanwhile; and a Word file, which LibreOffice converts, at any size.

#include "JourneySupport.h"
#include "StandInConverter.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/document/OpeningProgress.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "editor/DocxTestArchive.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextChangeMap.h"
#include "editor/text/TextCounters.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUndoStack>
#include <QWindow>

#include <optional>

#include <ctime>

using namespace journey;

namespace {

// The opening window while one is up.
OpeningProgressWindow* openingWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* opening = qobject_cast<OpeningProgressWindow*>(widget); opening && opening->isVisible())
            return opening;
    return nullptr;
}

// Watches from the event loop for the opening window: runs the action once when it is first up,
// and notes how far its bar got while it stays up.
class WhileOpening : public QObject {
public:
    explicit WhileOpening(std::function<void(OpeningProgressWindow*)> action = {}) : m_action(std::move(action))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            OpeningProgressWindow* opening = openingWindow();
            if (!opening)
                return;
            furthest = std::max(furthest, opening->progressBar()->value());
            if (seen)
                return;
            seen = true;
            message = opening->messageLabel()->text();
            if (m_action)
                m_action(opening);
        });
        m_timer.start();
    }
    bool seen = false;
    QString message;
    int furthest = 0;

private:
    QTimer m_timer;
    std::function<void(OpeningProgressWindow*)> m_action;
};

// Types a letter into a window at every turn of the event loop (a timer's tick), as a writer
// typing there would be served, and notes the longest stretch of the main thread's CPU time
// between two turns, the typing itself left out.
class TypingAtEveryTurn : public QObject {
public:
    explicit TypingAtEveryTurn(QWidget* target)
    {
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this, target] {
            noteHeld();
            QTest::keyClick(target, Qt::Key_X);
            ++typed;
            typedWhileReading += openingWindow() != nullptr;
            m_last = testsupport::threadCpuMs();
        });
        m_timer.start();
    }
    // Called where the event loop would turn next: the stretch since its last turn counts too.
    void stop()
    {
        noteHeld();
        m_timer.stop();
    }
    double longestHeld = 0;
    int typed = 0;
    int typedWhileReading = 0;

private:
    void noteHeld()
    {
        if (m_last >= 0)
            longestHeld = std::max(longestHeld, testsupport::threadCpuMs() - m_last);
    }
    QTimer m_timer;
    double m_last = -1;
};

// Types a letter at every turn of the event loop into whichever window has the keyboard, as the
// window system hands a writer's keys on: to the focus window, and from there to its focused
// widget. The letters run through the alphabet, so that wherever they end up shows whether each
// came once and in order. A key typed while no window has the keyboard is lost.
class TypingWhereTheKeyboardIs : public QObject {
public:
    TypingWhereTheKeyboardIs()
    {
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            typeOne();
            typedWhileReading += openingWindow() != nullptr;
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    // One key at each of the next turns of the event loop, after what the window system had
    // queued before it (a window it activated, say).
    void typeAtNextTurns(int count)
    {
        for (int i = 0; i < count; ++i) {
            QCoreApplication::processEvents();
            typeOne();
        }
    }
    QString typed;
    int typedWhileReading = 0;
    int lost = 0;

private:
    void typeOne()
    {
        const char letter = char('a' + typed.size() % 26);
        typed += QLatin1Char(letter);
        if (QWindow* keyboard = QGuiApplication::focusWindow())
            QTest::keyClick(keyboard, letter);
        else
            ++lost;
    }
    QTimer m_timer;
};

struct LargeFileJourney : JourneyFixture {
    // Types into another document window once the reading window is up (after the action, if any):
    // what that window then holds, and whether the reading was still going on after the typing.
    struct TypingBeside {
        QString typed;
        bool stillReading = false;
        std::function<void(OpeningProgressWindow*)> whileUp(QuilloDocument* beside,
                                                            std::function<void(OpeningProgressWindow*)> first = {})
        {
            return [this, beside, first](OpeningProgressWindow* reading) {
                if (first)
                    first(reading);
                type(beside, QStringLiteral("typed meanwhile"));
                typed = text(beside);
                stillReading = openingWindow() != nullptr;
            };
        }
    };
    // About `size` bytes of Markdown lines with letters outside ASCII, some lines ending in CR LF.
    static QByteArray largeText(qsizetype size)
    {
        const QByteArray lines[] = {"# Chapitre \xc3\xa9t\xc3\xa9\n", "Des mots, `du code` et **du gras** ici.\r\n",
                                    "Na\xc3\xafve caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x9d notes and more words\n"};
        QByteArray bytes;
        bytes.reserve(size + 64);
        for (int i = 0; bytes.size() < size; ++i)
            bytes += lines[i % 3];
        return bytes;
    }
    QString folder() const { return QFileInfo(path(QStringLiteral("x"))).absolutePath(); }
    static int visibleDocumentWindows()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<DocumentWindow*>(widget) && widget->isVisible();
        return count;
    }
    // Another program replaces the file whole (written aside, renamed over it).
    void otherProgramWrites(const QString& name, const QByteArray& bytes) const
    {
        QSaveFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }
    // A key as the window system delivers it to the document's window: a window blocked by a
    // modal one never gets it.
    static void keyFromWindowSystem(QuilloDocument* document, Qt::Key key)
    {
        QTest::keyClick(window(document)->windowHandle(), key);
        QCoreApplication::processEvents();
    }
    // A large file opened, with the user's own words typed at its end; never autosaved by chance
    // while a test looks at it.
    QuilloDocument* openLargeAndEdit(const QByteArray& bytes)
    {
        writeFile(QStringLiteral("large.md"), bytes);
        QuilloDocument* document = open(QStringLiteral("large.md"));
        if (!document)
            return nullptr;
        document->setAutosaveDelayMilliseconds(600000);
        key(document, Qt::Key_End, Qt::ControlModifier);
        type(document, QStringLiteral("mine"));
        return document;
    }
};

TEST_F(LargeFileJourney, ItLoadsWithProgressWhileAnotherWindowTakesKeysAndArrivesWhole)
{
    QuilloDocument* beside = newDocument();
    ASSERT_NE(beside, nullptr);
    const QByteArray bytes = largeText(24 * 1024 * 1024);
    writeFile(QStringLiteral("large.md"), bytes);

    TypingBeside typing;
    WhileOpening watch(typing.whileUp(beside));
    QuilloDocument* document = open(QStringLiteral("large.md"));
    ASSERT_NE(document, nullptr);

    ASSERT_TRUE(watch.seen);
    EXPECT_TRUE(watch.message.startsWith(QStringLiteral("Opening \u201clarge.md\u201d ("))) << watch.message.toStdString();
    EXPECT_TRUE(watch.message.endsWith(QStringLiteral(" MB)\u2026"))) << watch.message.toStdString();
    EXPECT_GT(watch.furthest, 0) << "the bar moves";
    EXPECT_EQ(typing.typed, QStringLiteral("typed meanwhile"));
    EXPECT_TRUE(typing.stillReading) << "the keys were taken while the file was still loading";
    EXPECT_EQ(openingWindow(), nullptr);

    // The text is the file's, the counts are a full count's, and the bar shows them.
    EXPECT_TRUE(text(document) == QString::fromUtf8(bytes));
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path(QStringLiteral("large.md"))));
    EXPECT_FALSE(document->isDocumentEdited());
    TextCounters full;
    full.setAttributedString(&document->textStorage()->text());
    full.updateCounters();
    EXPECT_EQ(document->textStorage()->wordCount(), full.wordCount());
    EXPECT_EQ(document->textStorage()->characterCount(), text(document).size());
    const QString counts = controller(document)->bottomBarController()->countersLabel()->text();
    EXPECT_TRUE(counts.contains(QStringLiteral("%1 words").arg(full.wordCount()))) << counts.toStdString();
    EXPECT_EQ(text(beside), QStringLiteral("typed meanwhile"));
    // Everything selected: the selection's words are the document's, without a count of them.
    key(document, Qt::Key_A, Qt::ControlModifier);
    const QString selected = controller(document)->bottomBarController()->countersLabel()->text();
    EXPECT_TRUE(selected.contains(QStringLiteral("%1 words selected").arg(full.wordCount()))) << selected.toStdString();
    // Half of it selected: counted once the selecting is over, as a full count of it.
    const platform::Range half(text(document).size() / 2, text(document).size() - text(document).size() / 2);
    view(document)->setSelectedRange(half);
    QCoreApplication::processEvents();
    const QString halfCounts = controller(document)->bottomBarController()->countersLabel()->text();
    EXPECT_TRUE(halfCounts.contains(QStringLiteral("%1 words selected").arg(wordCountForRange(*document->textStorage(), half))))
        << halfCounts.toStdString();

    // Saved back byte for byte.
    key(document, Qt::Key_End, Qt::ControlModifier);
    type(document, QStringLiteral("!"));
    ASSERT_TRUE(saveAndWait(document));
    EXPECT_TRUE(readFile(QStringLiteral("large.md")) == bytes + "!");
}

TEST_F(LargeFileJourney, AWindowAlreadyOpenKeepsTakingKeysUntilALargeFileHandedOverArrives)
{
    // Handed over by a later launch, as a file manager or a terminal hands it. Reading, decoding,
    // counting and splitting the text into the blocks it is laid out in happen on a worker: what
    // is left for the event loop (taking the text, naming its blocks, making and drawing its
    // window) holds it a small fraction of what reading every character there did.
    writeFile(QStringLiteral("beside.md"), "A short document.\n");
    QuilloDocument* beside = open(QStringLiteral("beside.md"));
    ASSERT_NE(beside, nullptr);
    key(beside, Qt::Key_End, Qt::ControlModifier);
    const QByteArray bytes = largeText(32 * 1024 * 1024);
    writeFile(QStringLiteral("large.md"), bytes);

    TypingAtEveryTurn typing(view(beside));
    EXPECT_TRUE(QuilloApplicationDelegate::openLaunchRequest({folder(), {QStringLiteral("large.md")}}).isEmpty());
    typing.stop();

    ASSERT_EQ(documents().size(), 2);
    QuilloDocument* opened = documents().front() == beside ? documents().back() : documents().front();
    EXPECT_TRUE(text(opened) == QString::fromUtf8(bytes));
    EXPECT_GT(typing.typedWhileReading, 0) << "the keys were taken while the file was still loading";
    EXPECT_EQ(text(beside), QStringLiteral("A short document.\n") + QString(typing.typed, QLatin1Char('x')));
    EXPECT_LT(typing.longestHeld, 80.0) << "ms of the main thread's CPU time without a turn of its event loop";

    // The text taken whole is edited in place: a letter at its end, saved back byte for byte.
    key(opened, Qt::Key_End, Qt::ControlModifier);
    type(opened, QStringLiteral("!"));
    EXPECT_TRUE(text(opened) == QString::fromUtf8(bytes) + QLatin1Char('!'));
    ASSERT_TRUE(saveAndWait(opened));
    EXPECT_TRUE(readFile(QStringLiteral("large.md")) == bytes + "!");
}

TEST_F(LargeFileJourney, CancelLeavesNoWindowAndNoDocumentAndTheFileStillOpensLater)
{
    QuilloDocument* beside = newDocument();
    ASSERT_NE(beside, nullptr);
    const QByteArray bytes = largeText(24 * 1024 * 1024);
    writeFile(QStringLiteral("large.md"), bytes);

    // The Cancel button, then Escape, on a file named on the command line.
    const std::function<void(OpeningProgressWindow*)> cancels[] = {
        [](OpeningProgressWindow* opening) { opening->cancelButton()->click(); },
        [](OpeningProgressWindow* opening) { QTest::keyClick(opening, Qt::Key_Escape); },
    };
    for (const auto& cancel : cancels) {
        WhileOpening watch(cancel);
        const QStringList failures = QuilloApplicationDelegate::openFiles({QStringLiteral("large.md")}, folder());
        EXPECT_TRUE(watch.seen);
        EXPECT_TRUE(failures.isEmpty()) << "the user's own cancel is no failure";
        EXPECT_EQ(documents(), QList<QuilloDocument*>{beside});
        EXPECT_EQ(visibleDocumentWindows(), 1);
        EXPECT_EQ(openingWindow(), nullptr);
    }
    type(beside, QStringLiteral("still here"));
    EXPECT_EQ(text(beside), QStringLiteral("still here"));

    QuilloDocument* document = open(QStringLiteral("large.md"));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(text(document) == QString::fromUtf8(bytes));
}

TEST_F(LargeFileJourney, TheLaunchWindowGivesWayToALargeFileUnlessTypedInWhileItLoads)
{
    const QByteArray bytes = largeText(24 * 1024 * 1024);
    writeFile(QStringLiteral("large.md"), bytes);
    const SingleInstance::Request request{folder(), {QStringLiteral("large.md")}};

    // Handed over by a later launch: the untouched launch window takes the file.
    platform::Error error;
    QPointer<QuilloDocument> launch = QuilloApplicationDelegate::openLaunchDocument(&error);
    ASSERT_TRUE(launch);
    EXPECT_TRUE(QuilloApplicationDelegate::openLaunchRequest(request).isEmpty());
    ASSERT_EQ(documents(), QList<QuilloDocument*>{launch.data()});
    EXPECT_TRUE(text(launch) == QString::fromUtf8(bytes));
    launch->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Typed in while the file loads, the launch window keeps what was typed, and the file
    // opens in a window of its own.
    launch = QuilloApplicationDelegate::openLaunchDocument(&error);
    ASSERT_TRUE(launch);
    WhileOpening watch([&](OpeningProgressWindow*) { type(launch, QStringLiteral("mine")); });
    EXPECT_TRUE(QuilloApplicationDelegate::openLaunchRequest(request).isEmpty());
    ASSERT_TRUE(watch.seen);
    ASSERT_TRUE(launch);
    EXPECT_EQ(text(launch), QStringLiteral("mine"));
    EXPECT_TRUE(launch->fileURL().isEmpty());
    ASSERT_EQ(documents().size(), 2);
    QuilloDocument* opened = documents().front() == launch ? documents().back() : documents().front();
    EXPECT_TRUE(text(opened) == QString::fromUtf8(bytes));
    EXPECT_EQ(visibleDocumentWindows(), 2);
}

TEST_F(LargeFileJourney, AWindowThatArrivesAfterALongOpeningLeavesTheKeysWithTheWriter)
{
    // The writer opens a large file, goes back to their own window while it loads and types on:
    // the file's window comes up beside theirs and every key stays theirs, on screen and on disk.
    // Without typing meanwhile the file's window takes the keyboard, as any opened file does.
    enum class Way { HandedOverByALaterLaunch, ChosenInTheOpenPanel };
    struct Case {
        const char* name;
        Way way;
        bool typedMeanwhile;
    };
    const Case cases[] = {
        {"handed over, typed in meanwhile", Way::HandedOverByALaterLaunch, true},
        {"chosen in the Open panel, typed in meanwhile", Way::ChosenInTheOpenPanel, true},
        {"handed over, nothing typed", Way::HandedOverByALaterLaunch, false},
        {"chosen in the Open panel, nothing typed", Way::ChosenInTheOpenPanel, false},
    };
    const QByteArray bytes = largeText(16 * 1024 * 1024);
    const QByteArray notes = "# Notes\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("large.md"), bytes);
        writeFile(QStringLiteral("notes.md"), notes);
        QPointer<QuilloDocument> writers = open(QStringLiteral("notes.md"));
        ASSERT_TRUE(writers);
        writers->setAutosaveDelayMilliseconds(600000);
        key(writers, Qt::Key_End, Qt::ControlModifier);

        TypingWhereTheKeyboardIs typing;
        WhileOpening watch([&](OpeningProgressWindow*) {
            if (!c.typedMeanwhile)
                return;
            // Back in their own window, as a click there puts them.
            window(writers)->activateWindow();
            QCoreApplication::processEvents();
            typing.start();
        });
        if (c.way == Way::HandedOverByALaterLaunch) {
            EXPECT_TRUE(QuilloApplicationDelegate::openLaunchRequest({folder(), {QStringLiteral("large.md")}}).isEmpty());
        } else {
            DialogAnswerer answers;
            answers.thenChooseFile(path(QStringLiteral("large.md")));
            ASSERT_TRUE(choose(writers, {QStringLiteral("File"), QStringLiteral("Open\u2026")}));
            EXPECT_TRUE(answers.allAnswered());
            EXPECT_EQ(answers.unexpected, 0);
        }
        ASSERT_TRUE(watch.seen);
        ASSERT_EQ(documents().size(), 2);
        QPointer<QuilloDocument> opened = documents().front() == writers ? documents().back() : documents().front();
        ASSERT_TRUE(window(opened)->isVisible());
        // Keys typed once the file's window is there, each at a turn of its own.
        typing.typeAtNextTurns(8);
        typing.stop();

        EXPECT_EQ(typing.lost, 0) << "keys typed while no window had the keyboard";
        QuilloDocument* keyboardOwner = c.typedMeanwhile ? writers.data() : opened.data();
        EXPECT_EQ(QGuiApplication::focusWindow(), window(keyboardOwner)->windowHandle());
        EXPECT_EQ(QApplication::focusWidget(), view(keyboardOwner));
        if (c.typedMeanwhile) {
            EXPECT_GT(typing.typedWhileReading, 0) << "the keys were typed while the file was still loading";
            EXPECT_EQ(text(writers), QString::fromUtf8(notes) + typing.typed);
            EXPECT_TRUE(text(opened) == QString::fromUtf8(bytes)) << "begins " << text(opened).left(40).toStdString();
            EXPECT_EQ(documents().front(), writers.data()) << "the writer's document stays the front one";
            // Autosaved as they stand: every key in the writer's file, none in the opened one.
            ASSERT_TRUE(autosaveNow(writers));
            ASSERT_TRUE(autosaveNow(opened));
            EXPECT_EQ(readFile(QStringLiteral("notes.md")), notes + typing.typed.toUtf8());
            EXPECT_TRUE(readFile(QStringLiteral("large.md")) == bytes);
        } else {
            EXPECT_EQ(typing.typedWhileReading, 0);
            EXPECT_EQ(text(writers), QString::fromUtf8(notes));
            EXPECT_TRUE(text(opened) == typing.typed + QString::fromUtf8(bytes))
                << "begins " << text(opened).left(40).toStdString();
        }
        opened->close();
        writers->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LargeFileJourney, FailuresAndTheNotTextQuestionReachTheUserFromTheWorker)
{
    QuilloDocument* beside = newDocument();
    ASSERT_NE(beside, nullptr);
    // Larger than any document is read whole: refused, and nothing is read (the file is sparse).
    {
        QFile huge(path(QStringLiteral("huge.md")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(300LL * 1024 * 1024));
    }
    // Named as a Word file, but text.
    writeFile(QStringLiteral("report.docx"), largeText(3 * 1024 * 1024));
    struct Case {
        const char* name;
        QString message;
    };
    const Case cases[] = {
        {"huge.md", QStringLiteral("huge.md: The file \u201chuge.md\u201d couldn\u2019t be opened because it is too large.")},
        {"report.docx", QStringLiteral("report.docx: The file couldn\u2019t be opened because it isn\u2019t in the correct format.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From a later launch: the failure goes back to it and shows in a message here.
        DialogAnswerer answers;
        answers.thenClick(QMessageBox::Ok);
        WhileOpening watch;
        const QStringList failures =
            QuilloApplicationDelegate::openLaunchRequest({folder(), {QLatin1String(c.name)}});
        EXPECT_EQ(failures, QStringList{c.message});
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 20000));
        EXPECT_EQ(answers.seen, QStringList{c.message});
        EXPECT_EQ(documents(), QList<QuilloDocument*>{beside});
    }

    // Bytes that are not text: asked about once it is read; Cancel opens nothing, Open Anyway
    // shows it.
    QByteArray blob = largeText(3 * 1024 * 1024);
    for (qsizetype i = 0; i < blob.size(); i += 4096)
        blob[i] = '\0';
    blob[1] = '\xff';
    writeFile(QStringLiteral("blob.md"), blob);
    {
        DialogAnswerer answers;
        answers.thenClick(QMessageBox::Cancel);
        WhileOpening watch;
        EXPECT_TRUE(QuilloApplicationDelegate::openFiles({QStringLiteral("blob.md")}, folder()).isEmpty());
        EXPECT_TRUE(watch.seen);
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen.first().startsWith(QStringLiteral("\u201cblob.md\u201d doesn\u2019t look like a text file.")))
            << answers.seen.first().toStdString();
        EXPECT_EQ(documents(), QList<QuilloDocument*>{beside});
    }
    DialogAnswerer answers;
    answers.thenClickText(QStringLiteral("Open Anyway"));
    EXPECT_TRUE(QuilloApplicationDelegate::openFiles({QStringLiteral("blob.md")}, folder()).isEmpty());
    EXPECT_TRUE(answers.allAnswered());
    ASSERT_EQ(documents().size(), 2);
    QuilloDocument* opened = documents().front();
    EXPECT_TRUE(opened->isNotText());
    EXPECT_GT(text(opened).size(), 1024 * 1024);
    EXPECT_EQ(answers.unexpected, 0);
}

TEST_F(LargeFileJourney, RevertReadsWithProgressWhileItsWindowWaitsAndOthersTakeKeys)
{
    QuilloDocument* beside = newDocument();
    ASSERT_NE(beside, nullptr);
    const QByteArray bytes = largeText(24 * 1024 * 1024);
    QuilloDocument* document = openLargeAndEdit(bytes);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(document->isAutosaveScheduled());
    const QString edited = text(document);

    // The document's own window takes no key; the other one takes every key. The autosave that
    // was due is held, and what its timer runs writes nothing over the file being read; a second
    // revert asked meanwhile is refused without an error.
    QString documentAfterKeys;
    bool autosaveScheduledWhileRead = true;
    bool autosavedWhileRead = true;
    bool secondRevert = true;
    platform::Error secondError;
    TypingBeside typing;
    WhileOpening watch(typing.whileUp(beside, [&](OpeningProgressWindow*) {
        keyFromWindowSystem(document, Qt::Key_X);
        documentAfterKeys = text(document);
        autosaveScheduledWhileRead = document->isAutosaveScheduled();
        document->autosaveInBackground();
        autosavedWhileRead = document->isSavingInBackground();
        secondRevert = document->revertDocumentToSaved(&secondError);
        testsupport::waitUntil([] { return false; }, 400);
    }));
    platform::Error error;
    EXPECT_TRUE(document->revertDocumentToSaved(&error)) << error.localizedDescription().toStdString();

    ASSERT_TRUE(watch.seen);
    EXPECT_TRUE(watch.message.startsWith(QStringLiteral("Reverting \u201clarge.md\u201d to its saved text (")))
        << watch.message.toStdString();
    EXPECT_GT(watch.furthest, 0) << "the bar moves";
    EXPECT_TRUE(documentAfterKeys == edited) << "a key reached the window being read into";
    EXPECT_FALSE(autosaveScheduledWhileRead);
    EXPECT_FALSE(autosavedWhileRead);
    EXPECT_FALSE(secondRevert);
    EXPECT_FALSE(secondError.isValid());
    EXPECT_EQ(typing.typed, QStringLiteral("typed meanwhile"));
    EXPECT_TRUE(typing.stillReading) << "the keys were taken while the file was still being read";
    EXPECT_EQ(openingWindow(), nullptr);

    // The saved text, whole, with nothing left to undo and no autosave of the edits meanwhile.
    EXPECT_TRUE(text(document) == QString::fromUtf8(bytes));
    EXPECT_TRUE(readFile(QStringLiteral("large.md")) == bytes);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->undoManager()->count(), 0);
    EXPECT_FALSE(document->isReadingFileAgain());
    // The window takes keys again.
    key(document, Qt::Key_End, Qt::ControlModifier);
    keyFromWindowSystem(document, Qt::Key_Y);
    EXPECT_TRUE(text(document).endsWith(QLatin1Char('y')));
}

TEST_F(LargeFileJourney, CancelOnARevertLeavesTheTextAndItsUndoAsTheyWere)
{
    const QByteArray bytes = largeText(24 * 1024 * 1024);
    QuilloDocument* document = openLargeAndEdit(bytes);
    ASSERT_NE(document, nullptr);
    const QString edited = text(document);
    const int steps = document->undoManager()->count();
    ASSERT_GT(steps, 0);

    // The Cancel button, then Escape (the reading window has the keys of the window it blocks).
    const std::function<void(OpeningProgressWindow*)> cancels[] = {
        [](OpeningProgressWindow* reading) { reading->cancelButton()->click(); },
        [](OpeningProgressWindow* reading) { QTest::keyClick(reading, Qt::Key_Escape); },
    };
    for (const auto& cancel : cancels) {
        WhileOpening watch(cancel);
        platform::Error error;
        EXPECT_FALSE(document->revertDocumentToSaved(&error));
        EXPECT_TRUE(watch.seen);
        EXPECT_FALSE(error.isValid()) << "the user's own cancel is no failure";
        EXPECT_EQ(openingWindow(), nullptr);
        EXPECT_TRUE(text(document) == edited);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(document->undoManager()->count(), steps);
        EXPECT_FALSE(document->isAutosaveHeld());
    }
    // Typing goes on where it was, and the undo steps are the ones there were.
    keyFromWindowSystem(document, Qt::Key_Z);
    EXPECT_TRUE(text(document) == edited + QLatin1Char('z'));
    while (document->undoManager()->canUndo())
        document->undoManager()->undo();
    EXPECT_TRUE(text(document) == QString::fromUtf8(bytes));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(LargeFileJourney, AnotherProgramsChangeToALargeFileComesInThroughTheWorker)
{
    QuilloDocument* beside = newDocument();
    ASSERT_NE(beside, nullptr);
    const QByteArray first = largeText(24 * 1024 * 1024);
    writeFile(QStringLiteral("large.md"), first);
    QPointer<QuilloDocument> document = open(QStringLiteral("large.md"));
    ASSERT_TRUE(document);
    const QByteArray second = "Second version\n" + first;
    const QByteArray third = "Third version\n" + first;

    // Unedited, it takes the other program's text on its own; a further change while that one is
    // read follows it.
    {
        TypingBeside typing;
        WhileOpening watch(typing.whileUp(beside, [&](OpeningProgressWindow*) {
            otherProgramWrites(QStringLiteral("large.md"), third);
        }));
        otherProgramWrites(QStringLiteral("large.md"), second);
        ASSERT_TRUE(testsupport::waitUntil([&] { return text(document).startsWith(QStringLiteral("Third version\n")); }, 60000));
        ASSERT_TRUE(watch.seen);
        EXPECT_TRUE(watch.message.startsWith(QStringLiteral("Taking in another program\u2019s change to \u201clarge.md\u201d (")))
            << watch.message.toStdString();
        EXPECT_EQ(typing.typed, QStringLiteral("typed meanwhile"));
        EXPECT_TRUE(text(document) == QString::fromUtf8(third));
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !openingWindow() && !document->isRefreshScheduled(); }, 20000));
    }

    // Called off: the document keeps its text and is marked changed outside, as when it has
    // edits; later changes wait for the user too.
    {
        WhileOpening watch([](OpeningProgressWindow* reading) { reading->cancelButton()->click(); });
        otherProgramWrites(QStringLiteral("large.md"), second);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 60000));
        EXPECT_TRUE(watch.seen);
        EXPECT_TRUE(text(document) == QString::fromUtf8(third));
        EXPECT_FALSE(document->isDocumentEdited());
        const QString notice = controller(document)->noticeBar()->message();
        EXPECT_TRUE(notice.contains(QStringLiteral("its new text wasn\u2019t read in"))) << notice.toStdString();
    }
    {
        WhileOpening watch;
        otherProgramWrites(QStringLiteral("large.md"), first);
        testsupport::waitUntil([] { return false; }, 1500);
        EXPECT_FALSE(watch.seen);
        EXPECT_TRUE(text(document) == QString::fromUtf8(third));
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::Changed);
    }
    // Taken from the notice bar, through the worker, as one undo step.
    {
        WhileOpening watch;
        if (QAbstractButton* take = noticeButton(document, QStringLiteral("Take Theirs")))
            take->click();
        EXPECT_TRUE(watch.seen);
        EXPECT_TRUE(text(document) == QString::fromUtf8(first));
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
        EXPECT_FALSE(document->isDocumentEdited());
        document->undoManager()->undo();
        EXPECT_TRUE(text(document) == QString::fromUtf8(third));
    }
}

TEST_F(LargeFileJourney, KeysTypedWhileAnotherProgramsChangeIsReadAllLandWhereTheWriterWas)
{
    enum class Rewrite { InPlace, ByRename };
    enum class Where { Above, Below, Covering };
    enum class When { WhileItIsRead, AfterItIsIn };
    // Around the writer's caret, which stands right after "HERE".
    const QString covered = QStringLiteral("before-HERE-after");
    const QString theirStretch = QStringLiteral("REPLACED BY THEM");
    const QString topLine = QStringLiteral("A line another program added at the top\n");
    const QString endLine = QStringLiteral("A line another program added at the end\n");
    const QString keys = QStringLiteral("mno");
    const QString moreKeys = QStringLiteral("pqr");

    for (const qsizetype size : {qsizetype(64 * 1024), qsizetype(4 * 1024 * 1024)}) {
        const bool large = size >= OpeningProgress::largeFileSize;
        for (const When when : {When::WhileItIsRead, When::AfterItIsIn}) {
            for (const Rewrite rewrite : {Rewrite::InPlace, Rewrite::ByRename}) {
                for (const Where where : {Where::Above, Where::Below, Where::Covering}) {
                    SCOPED_TRACE(testing::Message() << "size " << size << ", typed "
                                                    << (when == When::WhileItIsRead ? "while it is read" : "after it is in")
                                                    << ", rewritten " << (rewrite == Rewrite::InPlace ? "in place" : "by rename")
                                                    << ", change " << int(where));
                    const QString half = QString::fromUtf8(largeText(size / 2));
                    const QString ours = half + QStringLiteral("the writer was typing ") + covered
                                         + QStringLiteral(" and went on\n") + half;
                    const qsizetype caret = ours.indexOf(QStringLiteral("HERE")) + 4;
                    const qsizetype coveredAt = ours.indexOf(covered);
                    QString theirs = ours;
                    switch (where) {
                    case Where::Above: theirs.prepend(topLine); break;
                    case Where::Below: theirs.append(endLine); break;
                    case Where::Covering: theirs.replace(coveredAt, covered.size(), theirStretch); break;
                    }
                    writeFile(QStringLiteral("shared.md"), ours.toUtf8());
                    QPointer<QuilloDocument> document = open(QStringLiteral("shared.md"));
                    ASSERT_TRUE(document);
                    ASSERT_TRUE(text(document) == ours);
                    view(document)->setSelectedRange(platform::Range(caret, 0));

                    // The keys go through the window system, which drops keys for a blocked window.
                    auto typeKeys = [&](const QString& letters) {
                        for (const QChar c : letters)
                            keyFromWindowSystem(document, Qt::Key(Qt::Key_A + (c.unicode() - 'a')));
                    };
                    // Typed while the reading window is up (as the watch sees it first).
                    WhileOpening watch([&](OpeningProgressWindow*) {
                        if (when == When::WhileItIsRead)
                            typeKeys(keys);
                    });
                    const QByteArray bytes = theirs.toUtf8();
                    if (rewrite == Rewrite::InPlace)
                        writeFile(QStringLiteral("shared.md"), bytes);
                    else
                        otherProgramWrites(QStringLiteral("shared.md"), bytes);

                    QString expected;
                    if (when == When::WhileItIsRead) {
                        // A small file is read in one go on the event loop, so its keys come
                        // before the look; a large one's come while its reading window is up.
                        if (!large)
                            typeKeys(keys);
                        ASSERT_TRUE(testsupport::waitUntil(
                            [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 60000));
                        EXPECT_EQ(watch.seen, large);
                        // The writer's edits win: their text stays, and the change waits for them.
                        expected = ours;
                        expected.insert(caret, keys + moreKeys);
                    } else {
                        ASSERT_TRUE(testsupport::waitUntil([&] { return text(document) == theirs; }, 60000));
                        ASSERT_TRUE(testsupport::waitUntil([&] { return !openingWindow(); }, 20000));
                        EXPECT_EQ(watch.seen, large);
                        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);
                        typeKeys(keys);
                        expected = theirs;
                        switch (where) {
                        case Where::Above: expected.insert(caret + topLine.size(), keys + moreKeys); break;
                        case Where::Below: expected.insert(caret, keys + moreKeys); break;
                        case Where::Covering: expected.insert(coveredAt + theirStretch.size(), keys + moreKeys); break;
                        }
                    }
                    typeKeys(moreKeys);
                    EXPECT_TRUE(text(document) == expected)
                        << "around the caret: "
                        << text(document).mid(std::max<qsizetype>(0, caret - 40), 120).toStdString();
                    EXPECT_TRUE(document->isDocumentEdited());
                    EXPECT_EQ(openingWindow(), nullptr);
                    document->close();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
            }
        }
    }
}

// A save the writer asks for while another program's change to a long file is read is their
// answer, from the moment it is asked: it may still be writing when the reading ends. Keep Mine
// writes their text over the file and keeps it in the window, Save As (from the question or
// from the menu) puts it in a new file; the other program's text is never put in the window,
// and no later autosave writes it anywhere.
TEST_F(LargeFileJourney, ASaveAskedWhileAnotherProgramsChangeIsReadIsTheWritersAnswer)
{
    enum class Answer { KeepMine, SaveAsFromTheQuestion, SaveAsFromTheMenu };
    const char* names[] = {"Keep Mine", "Save As from the question", "Save As from the menu"};
    const QByteArray ours = largeText(24 * 1024 * 1024);
    const QByteArray theirs = "A line another program added at the top\n" + ours;
    for (const Answer answer : {Answer::KeepMine, Answer::SaveAsFromTheQuestion, Answer::SaveAsFromTheMenu}) {
        SCOPED_TRACE(names[int(answer)]);
        writeFile(QStringLiteral("shared.md"), ours);
        QFile::remove(path(QStringLiteral("mine.md")));
        QPointer<QuilloDocument> document = open(QStringLiteral("shared.md"));
        ASSERT_TRUE(document);
        document->setAutosaveDelayMilliseconds(600000);
        DialogAnswerer answers;
        switch (answer) {
        case Answer::KeepMine:
            answers.thenClickText(QStringLiteral("Keep Mine"));
            break;
        case Answer::SaveAsFromTheQuestion:
            answers.thenClickText(QStringLiteral("Save As\u2026"));
            answers.thenChooseFile(path(QStringLiteral("mine.md")));
            break;
        case Answer::SaveAsFromTheMenu:
            answers.thenChooseFile(path(QStringLiteral("mine.md")));
            break;
        }
        // The writer saves once the reading has all but ended, so that the save is still being
        // written when the reading comes back.
        WhileOpening watch([&](OpeningProgressWindow* reading) {
            testsupport::waitUntil([&] { return reading->progressBar()->value() >= reading->progressBar()->maximum(); },
                                   60000);
            const bool saveAs = answer == Answer::SaveAsFromTheMenu;
            key(document, Qt::Key_S, saveAs ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        });
        otherProgramWrites(QStringLiteral("shared.md"), theirs);
        const QString mine = QString::fromUtf8(ours);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return watch.seen && answers.allAnswered() && !openingWindow() && !document->isReadingFileAgain()
                       && !document->isSavingInBackground() && !document->isDocumentEdited();
            },
            60000))
            << "edited " << document->isDocumentEdited() << ", saving " << document->isSavingInBackground();
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_TRUE(text(document) == mine) << "the other program's text was put in the window";
        const QString file = answer == Answer::KeepMine ? QStringLiteral("shared.md") : QStringLiteral("mine.md");
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path(file)));
        EXPECT_TRUE(readFile(file) == ours);
        if (answer != Answer::KeepMine)
            EXPECT_TRUE(readFile(QStringLiteral("shared.md")) == theirs) << "the other program's file is left to it";
        EXPECT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::None);

        // The writer goes on: the keys land at the end, and the autosave writes them there.
        key(document, Qt::Key_End, Qt::ControlModifier);
        for (const Qt::Key k : {Qt::Key_M, Qt::Key_N, Qt::Key_O})
            keyFromWindowSystem(document, k);
        EXPECT_TRUE(text(document) == mine + QStringLiteral("mno"));
        ASSERT_TRUE(autosaveNow(document));
        EXPECT_TRUE(readFile(file) == ours + "mno");
        if (answer != Answer::KeepMine)
            EXPECT_TRUE(readFile(QStringLiteral("shared.md")) == theirs);
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LargeFileJourney, KeysTypedAfterAnotherProgramsChangeLandOnTheWritersCharacters)
{
    // The writer's lines sit in the middle of the text, with their selection marked: "[" and
    // "]" around the selected characters, "|" for the caret. Another program changes those lines
    // as `after` shows, with where the writer should be marked the same way, and all the text
    // around them as `around` does.
    const auto same = [](const QString& text) { return text; };
    const auto shout = [](QString text) { return text.replace(QStringLiteral("the "), QStringLiteral("THE ")); };
    const auto crlf = [](QString text) {
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    };
    const auto lf = [](QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    struct Case {
        const char* name;
        std::function<QString(const QString&)> ours;    // what our text around the writer's lines is
        std::function<QString(const QString&)> around;  // what the other program makes of it
        QString before;
        QString after;
    };
    const Case cases[] = {
        {"the same word changed all through, above and below", same, shout,
         QStringLiteral("and the writer wrote th|ese words\n"), QStringLiteral("and THE writer wrote th|ese words\n")},
        {"line endings from LF to CR LF", lf, crlf, QStringLiteral("the writer wrote|\nthese words\n"),
         QStringLiteral("the writer wrote|\r\nthese words\r\n")},
        {"line endings from CR LF to LF", crlf, lf, QStringLiteral("the writer wrote\r\n|these words\r\n"),
         QStringLiteral("the writer wrote\n|these words\n")},
        {"a line inserted where the selection starts", same, same, QStringLiteral("A line\n[The selected line]\nand more\n"),
         QStringLiteral("A line\nTheir new line\n[The selected line]\nand more\n")},
        {"the selected words deleted", same, shout, QStringLiteral("we keep [these words] here\n"),
         QStringLiteral("we keep | here\n")},
        {"the selected words replaced", same, same, QStringLiteral("Our [words] here\n"), QStringLiteral("Our text| here\n")},
        {"the selected words put in capitals", same, same, QStringLiteral("Our [words] here\n"),
         QStringLiteral("Our [WORDS] here\n")},
    };
    // Marks taken out: the text, and the selection they stood for.
    auto unmarked = [](const QString& marked, qsizetype* start, qsizetype* end) {
        QString text;
        for (const QChar c : marked) {
            if (c == u'[' || c == u'|')
                *start = text.size();
            if (c == u']' || c == u'|')
                *end = text.size();
            if (c != u'[' && c != u']' && c != u'|')
                text += c;
        }
        return text;
    };
    const QString keys = QStringLiteral("mno");
    auto typeKeys = [&](QuilloDocument* document) {
        for (const QChar c : keys)
            keyFromWindowSystem(document, Qt::Key(Qt::Key_A + (c.unicode() - 'a')));
    };
    for (const qsizetype size : {qsizetype(64 * 1024), qsizetype(4 * 1024 * 1024)}) {
        // Lines that come back again and again, so that no line is found only once, many of
        // them with words another program may change.
        const QString half = QString::fromUtf8(largeText(size / 2))
                                 .replace(QStringLiteral("notes and more words"), QStringLiteral("the notes and the words"));
        enum class Way { Reloaded, TakenFromTheNoticeBar, ClickedThereWhileItIsRead };
        for (const Case& c : cases) {
            for (const Way way : {Way::Reloaded, Way::TakenFromTheNoticeBar, Way::ClickedThereWhileItIsRead}) {
                // Take Theirs (for an edited document) and a click while the reading window is up
                // (for a file read on the worker) are tried with the first case alone.
                if (way != Way::Reloaded && &c != &cases[0])
                    continue;
                if (way == Way::ClickedThereWhileItIsRead && size < OpeningProgress::largeFileSize)
                    continue;
                const bool edited = way == Way::TakenFromTheNoticeBar;
                SCOPED_TRACE(testing::Message() << "size " << size << ", " << c.name << ", way " << int(way));
                qsizetype start = -1, end = -1;
                const QString ours = c.ours(half) + unmarked(c.before, &start, &end) + c.ours(half);
                start += c.ours(half).size();
                end += c.ours(half).size();
                qsizetype theirStart = -1, theirEnd = -1;
                const QString theirs = c.around(half) + unmarked(c.after, &theirStart, &theirEnd) + c.around(half);
                theirStart += c.around(half).size();
                theirEnd += c.around(half).size();
                QString expected = theirs;
                expected.replace(theirStart, theirEnd - theirStart, keys);

                writeFile(QStringLiteral("shared.md"), ours.toUtf8());
                QPointer<QuilloDocument> document = open(QStringLiteral("shared.md"));
                ASSERT_TRUE(document);
                ASSERT_TRUE(text(document) == ours);
                document->setAutosaveDelayMilliseconds(600000);
                // The writer is elsewhere until they click there while the change is read.
                const platform::Range writer(start, end - start);
                view(document)->setSelectedRange(way == Way::ClickedThereWhileItIsRead ? platform::Range(0, 0) : writer);
                WhileOpening watch([&](OpeningProgressWindow*) {
                    if (way == Way::ClickedThereWhileItIsRead)
                        view(document)->setSelectedRange(writer);
                });
                if (edited) {
                    // The writer's own words at the caret, which the other program's text does
                    // not have: taking theirs leaves the caret where those words were.
                    for (const QChar letter : QStringLiteral("xyz"))
                        keyFromWindowSystem(document, Qt::Key(Qt::Key_A + (letter.unicode() - 'a')));
                    ASSERT_TRUE(document->isDocumentEdited());
                }
                otherProgramWrites(QStringLiteral("shared.md"), theirs.toUtf8());
                if (edited) {
                    ASSERT_TRUE(testsupport::waitUntil(
                        [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 60000));
                    if (QAbstractButton* take = noticeButton(document, QStringLiteral("Take Theirs")))
                        take->click();
                }
                ASSERT_TRUE(testsupport::waitUntil([&] { return text(document) == theirs; }, 60000));
                ASSERT_TRUE(testsupport::waitUntil([&] { return !openingWindow(); }, 20000));
                EXPECT_EQ(watch.seen, size >= OpeningProgress::largeFileSize);
                EXPECT_FALSE(document->isDocumentEdited());
                EXPECT_EQ(view(document)->selectedRange(), platform::Range(theirStart, theirEnd - theirStart));

                typeKeys(document);
                EXPECT_TRUE(text(document) == expected)
                    << "around the writer: " << text(document).mid(theirStart - 40, 100).toStdString();
                ASSERT_TRUE(autosaveNow(document));
                EXPECT_TRUE(readFile(QStringLiteral("shared.md")) == expected.toUtf8());
                document->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// Taking in another program's version of a long text (Take Theirs) and Revert to Saved cost the
// window what opening the file costs: the text is read, counted and split on the worker, and the
// event loop only puts it in place. Another window typed into at every turn meanwhile is never
// held longer than by an opening, and the text that arrives is exact.
TEST_F(LargeFileJourney, TakeTheirsAndRevertOfALongTextHoldTheWindowNoLongerThanAnOpening)
{
    enum class Step { TakeTheirs, Revert };
    const QByteArray saved = largeText(24 * 1024 * 1024);
    const QByteArray theirs = "A line another program added at the top\n" + saved;
    for (const Step step : {Step::TakeTheirs, Step::Revert}) {
        SCOPED_TRACE(step == Step::TakeTheirs ? "Take Theirs" : "Revert to Saved");
        QuilloDocument* beside = newDocument();
        ASSERT_NE(beside, nullptr);
        QPointer<QuilloDocument> document = openLargeAndEdit(saved);
        ASSERT_TRUE(document);
        QByteArray expected = saved;
        // The revert's question is answered; its reading window, modal too, is left alone.
        bool asked = false;
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                for (QAbstractButton* button : box->buttons())
                    if (plainTitle(button->text()) == QLatin1String("Revert")) {
                        asked = true;
                        button->click();
                    }
        });
        std::function<void()> act;
        if (step == Step::TakeTheirs) {
            otherProgramWrites(QStringLiteral("large.md"), theirs);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 60000));
            QAbstractButton* take = noticeButton(document, QStringLiteral("Take Theirs"));
            ASSERT_NE(take, nullptr);
            expected = theirs;
            act = [take] { take->click(); };
        } else {
            answering.start(5);
            act = [&] { ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Revert to Saved")})); };
        }
        const qint64 ourWords = document->textStorage()->wordCount();
        TypingAtEveryTurn typing(view(beside));
        act();
        typing.stop();
        EXPECT_EQ(asked, step == Step::Revert);
        EXPECT_TRUE(text(document) == QString::fromUtf8(expected));
        EXPECT_EQ(openingWindow(), nullptr);
        EXPECT_GT(typing.typed, 0);
        EXPECT_EQ(text(beside), QString(typing.typed, QLatin1Char('x')));
        // About 15 to 45 ms on a quiet machine, where reading the text again in place took 1.7 s;
        // beside five times as many busy processes as cores, up to about 105 ms of CPU time, as
        // the first writes to fresh memory fault at greater cost there.
        EXPECT_LT(typing.longestHeld, 150.0) << "ms of the main thread's CPU time without a turn of its event loop";
        if (step == Step::TakeTheirs) {
            // One undo step: the writer's own text is a step away, and theirs a step back again,
            // with the word counts of each.
            const qint64 theirWords = document->textStorage()->wordCount();
            key(document, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_TRUE(text(document) == QString::fromUtf8(saved) + QStringLiteral("mine"));
            EXPECT_EQ(document->textStorage()->wordCount(), ourWords);
            key(document, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_TRUE(text(document) == QString::fromUtf8(theirs));
            EXPECT_EQ(document->textStorage()->wordCount(), theirWords);
            // The writer goes on in their text, and the file gets it.
            key(document, Qt::Key_End, Qt::ControlModifier);
            type(document, QStringLiteral("!"));
            ASSERT_TRUE(autosaveNow(document));
            EXPECT_TRUE(readFile(QStringLiteral("large.md")) == theirs + "!");
        }
        document->close();
        beside->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// Lines a table of lines hashed alike in every process would put in one slot: their hashes,
// unseeded, share their low bits.
QByteArray linesOfOneSlot(int count, int bits, const char* shape)
{
    QByteArray text;
    const size_t mask = (size_t(1) << bits) - 1;
    for (quint32 i = 0, found = 0; found < quint32(count); ++i) {
        const QString line = QString::fromLatin1(shape).arg(i);
        const size_t hash = qHash(QStringView(line));
        if (((hash ^ (hash >> 32)) & mask) == 0) {
            text += line.toLatin1() + '\n';
            ++found;
        }
    }
    return text;
}

} // namespace

// Another program's version of a file of short lines, every line of it changed, is compared with
// the writer's text on the reading's worker, however many bytes the file has: the event loop only
// puts the text in place, and the caret keeps its line. The same for lines made to fall into one
// slot of a table hashed alike in every process, and for a long text cut short by the other
// program, which the window does not take in unasked: it keeps the writer's text, the notice bar
// asks, and the writer takes the other program's text with Take Theirs.
TEST_F(LargeFileJourney, AnotherProgramsVersionWithEveryLineChangedComesInWithoutHoldingTheEventLoop)
{
    QByteArray ours;
    QByteArray theirs;
    for (int i = 0; ours.size() < 1900 * 1000; ++i) {
        ours += QByteArray::number(i * 7919 % 100003) + " in\n";
        theirs += "line " + QByteArray::number(i) + " out\n";
    }
    const QByteArray colliding = linesOfOneSlot(8192, 11, "line %1 of the text");
    struct Case {
        const char* name;
        QByteArray ours;
        QByteArray theirs;
        int linesGoneAbove;  // above the caret; -1: its line is gone; -2: no line stays
        bool asks;           // cut short: the notice bar asks, and the writer takes it
    };
    const Case cases[] = {
        {"1.9 MB of short lines, all replaced", ours, theirs, -2, false},
        {"lines of one slot, one gone and one added", colliding,
         colliding.mid(colliding.indexOf('\n') + 1) + "a line of its own\n", 1, false},
        {"1.9 MB cut to a line", ours, "one line\n", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("shared.md"), c.ours);
        QPointer<QuilloDocument> document = open(QStringLiteral("shared.md"));
        ASSERT_TRUE(document);
        const QString mine = text(document);
        const QString expected = QString::fromUtf8(c.theirs);
        // The caret on a line in the middle, which the other program's text has as many lines above.
        const qsizetype line = std::min(c.ours.count('\n'), c.theirs.count('\n')) / 2;
        const qsizetype caret = QString::fromUtf8(c.ours).split(u'\n').mid(0, line).join(u'\n').size() + 2;
        view(document)->setSelectedRange(platform::Range(caret, 0));

        // Waits in the event loop, which sleeps while nothing comes, for the text to stand, or for
        // a look that marks the document as changed elsewhere.
        QEventLoop loop;
        QObject::connect(document, &Document::changeCountDidChange, &loop, [&] {
            if (document->textStorage()->length() == expected.size() && text(document) == expected)
                loop.quit();
        });
        QObject::connect(document, &QuilloDocument::fileLookDidEnd, &loop, [&] {
            if (document->outsideChange() == QuilloDocument::OutsideChange::Changed)
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        // While the file is read and compared on the worker, the reading window's turns cost the
        // loop a little each, the more of them the busier the machine: the comparison, if it were
        // made on the loop, would hold it in one turn.
        auto held = std::make_unique<testsupport::HeldWatch>();
        double start = testsupport::threadCpuMs();
        otherProgramWrites(QStringLiteral("shared.md"), c.theirs);
        loop.exec();
        if (c.asks) {
            ASSERT_EQ(document->outsideChange(), QuilloDocument::OutsideChange::Changed);
            EXPECT_TRUE(text(document) == mine) << "the window kept the writer's text until they answered";
            QAbstractButton* take = noticeButton(document, QStringLiteral("Take Theirs"));
            ASSERT_NE(take, nullptr);
            // The bounds are over the taking in alone.
            held = std::make_unique<testsupport::HeldWatch>();
            start = testsupport::threadCpuMs();
            take->click();
        }
        const double cpu = testsupport::threadCpuMs() - start;
        const double longestHeld = held->stop();
        ASSERT_TRUE(text(document) == expected);
        EXPECT_FALSE(document->isDocumentEdited());
        // The longest turn puts the text in place and lays out its first screen: 20 to 130 ms beside
        // other builds; comparing on the event loop took 0.8 s. All of the main thread's CPU time
        // was 100 to 290 ms, quiet or beside twice as many busy loops as processors.
        EXPECT_LT(longestHeld, 250.0) << "ms of the main thread's CPU time without a turn of its event loop";
        EXPECT_LT(cpu, 1000.0) << "ms of the main thread's CPU time while the change was taken in";
        RecordProperty(c.name, qRound(longestHeld));
        const qsizetype at = view(document)->selectedRange().location;
        if (c.linesGoneAbove >= 0)
            EXPECT_EQ(text(document).left(at).count(u'\n'), line - c.linesGoneAbove) << "the caret kept its line";
        // Lines that share only numbers in another order: the caret follows the words the
        // comparison kept, as the comparison of the two texts has it.
        if (c.linesGoneAbove == -2)
            EXPECT_EQ(at, TextChangeMap(mine, expected).position(caret));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !openingWindow(); }, 20000));
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LargeFileJourney, ClosingOrQuittingWhileTheFileIsReadAgainLeavesNothingBehind)
{
    const QByteArray bytes = largeText(24 * 1024 * 1024);
    writeFile(QStringLiteral("large.md"), bytes);
    // The window's close request, the document closing, the application quitting.
    const std::function<void(QuilloDocument*)> ends[] = {
        [](QuilloDocument* document) { window(document)->close(); },
        [](QuilloDocument* document) { document->close(); },
        [this](QuilloDocument*) { delegate().terminate(); },
    };
    for (const auto& end : ends) {
        QPointer<QuilloDocument> document = open(QStringLiteral("large.md"));
        ASSERT_TRUE(document);
        WhileOpening watch([&](OpeningProgressWindow*) {
            end(document);
            // Whatever deletion the closing asked for is tried now, in the middle of the reading.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        platform::Error error;
        EXPECT_FALSE(document->revertDocumentToSaved(&error));
        EXPECT_TRUE(watch.seen);
        EXPECT_FALSE(error.isValid());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !document;
        }, 20000));
        EXPECT_EQ(openingWindow(), nullptr);
        EXPECT_EQ(visibleDocumentWindows(), 0);
        EXPECT_TRUE(readFile(QStringLiteral("large.md")) == bytes);
    }
}

TEST_F(LargeFileJourney, AWordFileOpensWithTheWindowUpWhileLibreOfficeConvertsIt)
{
    QuilloDocument* beside = newDocument();
    ASSERT_NE(beside, nullptr);
    writeFile(QStringLiteral("old.doc"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, '\0'));
    const QByteArray docx = docxtest::minimalDocx("<w:p><w:r><w:t>From Word 97</w:t></w:r></w:p>");
    std::optional<StandInConverter> converter(std::in_place, docx, 1.5);

    bool indeterminate = false;
    TypingBeside typing;
    WhileOpening watch(typing.whileUp(
        beside, [&](OpeningProgressWindow* opening) { indeterminate = opening->progressBar()->maximum() == 0; }));
    QuilloDocument* document = open(QStringLiteral("old.doc"));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(watch.seen);
    EXPECT_TRUE(watch.message.startsWith(QStringLiteral("Opening \u201cold.doc\u201d ("))) << watch.message.toStdString();
    EXPECT_TRUE(indeterminate) << "LibreOffice tells nothing of how far it got";
    EXPECT_EQ(typing.typed, QStringLiteral("typed meanwhile"));
    EXPECT_TRUE(typing.stillReading) << "the keys were taken while LibreOffice still ran";
    EXPECT_EQ(text(document), QStringLiteral("From Word 97"));
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_EQ(openingWindow(), nullptr);
    EXPECT_EQ(visibleDocumentWindows(), 2);

    // Cancel opens nothing, reports nothing, and stops LibreOffice with what it started.
    converter.reset();
    converter.emplace(docx, 60);
    WhileOpening cancelled([&](OpeningProgressWindow* opening) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return converter->sleeperPid() > 0; }, 20000));
        opening->cancelButton()->click();
    });
    EXPECT_TRUE(QuilloApplicationDelegate::openFiles({QStringLiteral("old.doc")}, folder()).isEmpty());
    EXPECT_TRUE(cancelled.seen);
    EXPECT_EQ(documents().size(), 2);
    EXPECT_EQ(openingWindow(), nullptr);
    const qint64 sleeper = converter->sleeperPid();
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processRuns(sleeper); }, 10000)) << "LibreOffice still runs";
}

} // namespace
