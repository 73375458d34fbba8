// Opening a file of tens of megabytes: it is read, decoded and counted on a worker thread while a
// small window says which file is opening and how far it got; every other window goes on taking
// keys meanwhile; Cancel leaves nothing behind; failures and the not-text question reach the user
// as they do for any file, from the command line and from a later launch alike.

#include "JourneySupport.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/document/OpeningProgress.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextCounters.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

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

struct LargeFileJourney : JourneyFixture {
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
};

TEST_F(LargeFileJourney, ItLoadsWithProgressWhileAnotherWindowTakesKeysAndArrivesWhole)
{
    QuilloDocument* beside = newDocument();
    ASSERT_NE(beside, nullptr);
    const QByteArray bytes = largeText(24 * 1024 * 1024);
    writeFile(QStringLiteral("large.md"), bytes);

    QString typedWhileOpening;
    bool stillOpeningAfterTyping = false;
    WhileOpening watch([&](OpeningProgressWindow*) {
        type(beside, QStringLiteral("typed meanwhile"));
        typedWhileOpening = text(beside);
        stillOpeningAfterTyping = openingWindow() != nullptr;
    });
    QuilloDocument* document = open(QStringLiteral("large.md"));
    ASSERT_NE(document, nullptr);

    ASSERT_TRUE(watch.seen);
    EXPECT_TRUE(watch.message.startsWith(QStringLiteral("Opening \u201clarge.md\u201d ("))) << watch.message.toStdString();
    EXPECT_TRUE(watch.message.endsWith(QStringLiteral(" MB)\u2026"))) << watch.message.toStdString();
    EXPECT_GT(watch.furthest, 0) << "the bar moves";
    EXPECT_EQ(typedWhileOpening, QStringLiteral("typed meanwhile"));
    EXPECT_TRUE(stillOpeningAfterTyping) << "the keys were taken while the file was still loading";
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
    key(document, Qt::Key_S, Qt::ControlModifier);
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

} // namespace
