// The editor in its real window (document, counters, Markdown highlighting, drawing) on large
// Markdown documents.
//
// Memory: node-api.md is opened, paged through from its start to its end, and typed into in
// its middle; the main process's resident size is printed after each step, with its peak.
//
// Keystrokes: texts of about 500 KB and 5 MB built from the same manual are opened in turn; the
// caret goes to the middle and characters are typed as key events on the text view, each
// followed by the work it queues and a repaint of the visible area. Prints the time per
// keystroke at each size and their ratio.
//
// Opening: texts of 1 to 50 MB built from the same manual are opened and shown in turn, with a
// document already open beside them; prints the time until the new window is drawn and the
// longest time the main thread went without handling events meanwhile (what another window's
// typing waits at most).
//
// One line: documents of one 50 MB line (words alone, then words with Markdown markup, no line
// ending) are opened; a letter is typed at the line's start, in its middle and at its end, and
// Return, Tab and Ctrl+] are pressed in its middle, a few times each, every press followed by a
// repaint; prints the time of the first press at each place and of the others.
//
// Autosave: a 50 MB document built from the same manual is opened with autosave on (its usual
// delay), and a writer types at its end for 30 s, a key every 100 ms, a sentence at a time;
// a timer on the main thread ticks every millisecond meanwhile. Prints the longest stretch
// between two ticks (how long the window was held at most), the longest stretches, the time of
// the key events, how many times the file was written, whether the file holds the text once the
// last autosave is done, and the process's memory.
//
// Save and Revert: a 50 MB document built from the same manual is opened (autosave held off), a
// few words are typed at its end, and Ctrl+S is pressed on its window; a key typed 100 ms later
// shows when the window takes keys again. Prints the longest stretch between two ticks of a 1 ms
// timer from Ctrl+S until the save has ended, the main thread's own CPU time meanwhile, and
// whether the file then holds the text as it was at Ctrl+S with the document still edited. Then
// more words are typed and File > Revert to Saved is chosen and answered; prints the same from
// the answer until the saved text is back.
//
// Find and replace: a 50 MB document built from the same manual is opened and the find bar
// shown; a letter is typed into its find field (a plain search with millions of matches), then a
// plain Replace All of a word with thousands of matches is pressed, then Ctrl+Z and Ctrl+Shift+Z
// in the text; then the same with a word of hundreds of thousands of matches; then that Replace
// All again while the writer types in the middle of the text, a key every 150 ms. A timer on the
// main thread ticks every millisecond meanwhile. Prints, for each step, the time until its result
// shows (the count in the bar, the text replaced, the text back, the text replaced again), the
// longest stretch the event loop was held, the main thread's own CPU time and page faults
// meanwhile, and whether each step gave the exact text (with the keys as typed). Then ten Replace
// Alls of a word with hundreds of thousands of matches, back and forth between two spellings, with
// the process's resident size after each.
//
// Take Theirs: a 50 MB document is opened (the longest stretch the event loop was held and the
// main thread's CPU until it is drawn), the writer types in its middle, another program writes
// its version (a line at the top, "the " made "THE " all through), and the notice bar's Take
// Theirs is clicked; prints the same, with the main thread's page faults, from the click until
// their text stands in the window, then for its Ctrl+Z and its Ctrl+Shift+Z. Then another program
// changes one line of a 50 MB document open in a clean window ten times, each read in; prints the
// process's resident size after each.
//
// Usage: window_bench [path/to/node-api.md] [memory|rested|keys|open|line|autosave|save|theirs|find|all]
// (rested: the memory run after 6 s of rest once the text is shown)
// Runs on the display in DISPLAY (xcb) or, without one, offscreen.

#include "../support/AppBench.h"
#include "../support/ThreadClock.h"

#include "app/chrome/find/FindBar.h"
#include "app/document/OpeningProgress.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/view/TextView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUndoStack>
#include <QTest>

#include <QMenuBar>
#include <QMessageBox>
#include <QAbstractButton>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cstdio>
#include <vector>

namespace {

using benchclock::threadCpuMs;

using platform::Range;

double ms(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

TextView* textViewOf(QuilloDocument* document)
{
    return appbench::Application::controller(document)->textView();
}

void closeDocument(QuilloDocument* document)
{
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    appbench::settle(200);
}

// Types text at the caret as key events; a line break as Return.
void type(TextView* view, const QString& text)
{
    for (QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(view->viewport(), Qt::Key_Return);
        else
            QTest::keyClick(view->viewport(), c.toLatin1());
    }
}

void paintNow(TextView* view)
{
    QCoreApplication::processEvents();
    view->viewport()->repaint();
}

// Opens the file and draws its window; the milliseconds that took, from the clock's start.
QuilloDocument* openAndDraw(appbench::Application& application, const QString& path, const QElapsedTimer& clock,
                            double* shownMs)
{
    QuilloDocument* document = application.open(path);
    if (document)
        paintNow(textViewOf(document));
    *shownMs = ms(clock);
    return document;
}

// With rest, the window is left alone for that long after opening, as a writer who reads before
// paging would leave it; the web engine's early start falls into that rest.
void memory(appbench::Application& application, const QString& path, int restMs)
{
    QElapsedTimer clock;
    clock.start();
    double openMs = 0;
    QuilloDocument* document = openAndDraw(application, path, clock, &openMs);
    if (!document)
        return;
    TextView* view = textViewOf(document);
    appbench::settle(500);
    std::printf("memory on %s (MB resident, peak so far)\n", qPrintable(QFileInfo(path).fileName()));
    std::printf("  opened and shown in %.0f ms: %.0f (peak %.0f)\n", openMs, appbench::residentMB(), appbench::peakResidentMB());
    if (restMs > 0) {
        appbench::settle(restMs);
        std::printf("  after %.1f s of rest: %.0f (peak %.0f)\n", restMs / 1000.0, appbench::residentMB(), appbench::peakResidentMB());
    }

    // Page by page from the start to the end, each page drawn.
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    int pages = 0;
    double halfway = 0;
    clock.restart();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        paintNow(view);
        ++pages;
        if (halfway == 0 && bar->value() >= bar->maximum() / 2)
            halfway = appbench::residentMB();
    }
    std::printf("  paged to the end (%d pages, %.2f ms a page): %.0f at half way, %.0f at the end (peak %.0f); "
                "%lld paragraph layouts held of %lld\n",
                pages, ms(clock) / std::max(1, pages), halfway, appbench::residentMB(), appbench::peakResidentMB(),
                (long long)view->layoutManager()->heldLayoutCount(), (long long)view->layoutManager()->paragraphCount());

    // Typing in the middle.
    const qsizetype middle = view->textStorage()->string().indexOf(QLatin1Char('\n'), view->textStorage()->string().size() / 2) + 1;
    view->setSelectedRange(Range(middle, 0));
    view->scrollRangeToVisible(Range(middle, 0));
    paintNow(view);
    clock.restart();
    for (int i = 0; i < 10; ++i) {
        type(view, QStringLiteral("Some words typed in the middle of the manual.\n"));
        paintNow(view);
    }
    std::printf("  typed 460 characters in the middle (%.1f ms each): %.0f (peak %.0f)\n", ms(clock) / 460,
                appbench::residentMB(), appbench::peakResidentMB());
    closeDocument(document);
}

// A text of about the given size made of the manual's lines, whose middle is the same place
// of the manual at every size (the start of a paragraph a third of the way in), so that sizes
// are compared on the same typing.
QString corpus(const QString& source, qsizetype size, qsizetype* middle)
{
    const qsizetype anchor = source.indexOf(QStringLiteral("\n\n"), source.size() / 3) + 2;
    QString text;
    qsizetype from = anchor - size / 2;
    while (from < 0)
        from += source.size();
    from = source.lastIndexOf(QLatin1Char('\n'), from) + 1;
    text = source.mid(from);
    while (text.size() < size)
        text += source;
    *middle = (anchor - from + source.size()) % source.size();
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), size);
    return text.left(cut > 0 ? cut + 1 : size);
}

// Writes the bytes to a file of the folder; its path, or nothing when it could not be written.
QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// Time per keystroke in the middle of a text of the given size, best of a few rounds.
double keystroke(appbench::Application& application, const QString& source, qsizetype size, const QString& folder)
{
    qsizetype middle = 0;
    const QString path = writeFile(folder, QStringLiteral("typing-%1.md").arg(size), corpus(source, size, &middle).toUtf8());
    QuilloDocument* document = path.isEmpty() ? nullptr : application.open(path);
    if (!document)
        return 0;
    TextView* view = textViewOf(document);
    view->setSelectedRange(Range(middle, 0));
    view->scrollRangeToVisible(Range(middle, 0));
    paintNow(view);
    appbench::settle(500);

    const QString words = QStringLiteral("Typed words, a few at a time, as a writer adds them.\n");
    double best = 1e18;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (QChar c : words) {
            type(view, QString(c));
            paintNow(view);
        }
        best = std::min(best, ms(clock) / words.size());
    }
    std::printf("  %5.1f MB text (%lld UTF-16 units): %.3f ms per keystroke (best of 7 rounds of %lld keys)\n",
                view->textStorage()->string().size() / 1e6, (long long)view->textStorage()->string().size(), best, (long long)words.size());
    closeDocument(document);
    return best;
}

// Opens a text of the given size while a timer on the main thread notes every stretch between
// two of its ticks; the longest stretch is how long the event loop was held.
void opening(appbench::Application& application, const QString& source, qsizetype size, const QString& folder)
{
    qsizetype middle = 0;
    const QString path = writeFile(folder, QStringLiteral("opening-%1.md").arg(size), corpus(source, size, &middle).toUtf8());
    if (path.isEmpty())
        return;
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, ms(sinceTick));
        sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start();
    double shown = 0;
    QuilloDocument* document = openAndDraw(application, path, clock, &shown);
    if (!document)
        return;
    longest = std::max(longest, ms(sinceTick));
    ticks.stop();
    std::printf("  %5.1f MB: shown in %6.0f ms; event loop held at most %5.0f ms\n", size / 1e6, shown, longest);
    closeDocument(document);
}

// Presses a key at the caret, each press followed by a repaint; the milliseconds of each.
std::vector<double> pressTimes(TextView* view, Qt::Key key, Qt::KeyboardModifiers modifiers, int presses)
{
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(view->viewport(), key, modifiers);
        paintNow(view);
        times.push_back(ms(clock));
    }
    return times;
}

// "first, then median (best-worst) of the others": the first press at a place also moves the
// text's gap there from where the last edit was.
void printPresses(const char* name, std::vector<double> times)
{
    const double first = times.front();
    std::vector<double> rest(times.begin() + 1, times.end());
    std::sort(rest.begin(), rest.end());
    std::printf("  %-18s first %8.1f ms, then %8.1f ms (%.1f-%.1f) a press\n", name, first, rest[rest.size() / 2],
                rest.front(), rest.back());
}

// One line of 50 MB made of the given words repeated: a letter typed at its start, in its
// middle and at its end, then Return, Tab and Ctrl+] in its middle.
void oneLine(appbench::Application& application, const QString& folder, const char* what, const QByteArray& words)
{
    QByteArray bytes;
    bytes.reserve(50 * 1000 * 1000 + words.size());
    while (bytes.size() < 50 * 1000 * 1000)
        bytes += words;
    const QString path = writeFile(folder, QStringLiteral("line.md"), bytes);
    QuilloDocument* document = path.isEmpty() ? nullptr : application.open(path);
    if (!document)
        return;
    TextView* view = textViewOf(document);
    std::printf("one line of %.0f MB of %s (\"%s\"...)\n", bytes.size() / 1e6, what, words.left(24).constData());
    const auto placeCaret = [&](qsizetype at) {
        view->setSelectedRange(Range(at, 0));
        view->scrollRangeToVisible(Range(at, 0));
        paintNow(view);
        appbench::settle(300);
    };
    const int presses = 5;
    placeCaret(0);
    printPresses("a key at the start", pressTimes(view, Qt::Key_X, Qt::NoModifier, presses));
    placeCaret(view->textStorage()->length() / 2);
    printPresses("a key in the middle", pressTimes(view, Qt::Key_X, Qt::NoModifier, presses));
    placeCaret(view->textStorage()->length());
    printPresses("a key at the end", pressTimes(view, Qt::Key_X, Qt::NoModifier, presses));
    struct Press {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The first Return splits the line in its middle; the others, and Tab and Ctrl+], are
    // pressed where it left the caret: at the start of the line's second half.
    placeCaret(view->textStorage()->length() / 2);
    for (const Press& press : {Press{"Return", Qt::Key_Return, Qt::NoModifier}, Press{"Tab", Qt::Key_Tab, Qt::NoModifier},
                               Press{"Ctrl+]", Qt::Key_BracketRight, Qt::ControlModifier}})
        printPresses(press.name, pressTimes(view, press.key, press.modifiers, presses));
    closeDocument(document);
}

// A document of 50 MB of the manual's lines in a file of the folder, opened in its window.
QuilloDocument* openFiftyMegabytes(appbench::Application& application, const QString& source, const QString& folder,
                                   const QString& name, QString* path)
{
    qsizetype middle = 0;
    *path = writeFile(folder, name, corpus(source, 50 * 1000 * 1000, &middle).toUtf8());
    return path->isEmpty() ? nullptr : application.open(*path);
}

// Typing at the end of a 50 MB document for 30 s while autosaves run: the longest stretch the
// event loop was held.
void autosave(appbench::Application& application, const QString& source, const QString& folder)
{
    QString path;
    QuilloDocument* document = openFiftyMegabytes(application, source, folder, QStringLiteral("autosave.md"), &path);
    if (!document)
        return;
    TextView* view = textViewOf(document);
    view->setSelectedRange(Range(view->textStorage()->length(), 0));
    view->scrollRangeToVisible(view->selectedRange());
    paintNow(view);
    appbench::settle(1000);
    std::printf("typing at the end of a %.0f MB document for 30 s, a key every 100 ms, autosave after %d ms\n",
                QFileInfo(path).size() / 1e6, document->autosaveDelayMilliseconds());

    // The file is written aside and renamed over the old one: a new inode is a new write.
    const auto fileId = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_ino) : qint64(-1);
    };
    qint64 lastId = fileId();
    int writes = 0;

    QElapsedTimer clock;
    std::vector<double> gaps;
    std::vector<std::pair<double, double>> longGaps;  // (seconds into the run, milliseconds)
    std::vector<double> writeTimes;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double gap = ms(sinceTick);
        gaps.push_back(gap);
        if (gap > 20)
            longGaps.emplace_back(clock.elapsed() / 1000.0, gap);
        sinceTick.restart();
    });
    const QString sentence = QStringLiteral("A writer adds a few more words at the end of the long document.\n");
    std::vector<double> keys;
    int typed = 0;
    QTimer typing;
    typing.setTimerType(Qt::PreciseTimer);
    typing.setInterval(100);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        QElapsedTimer key;
        key.start();
        type(view, QString(sentence.at(typed % sentence.size())));
        keys.push_back(ms(key));
        ++typed;
        const qint64 id = fileId();
        if (id != lastId) {
            lastId = id;
            ++writes;
            writeTimes.push_back(clock.elapsed() / 1000.0);
        }
    });
    clock.start();
    sinceTick.start();
    ticks.start();
    typing.start();
    while (clock.elapsed() < 30000)
        appbench::spin(5);
    typing.stop();
    ticks.stop();

    std::sort(gaps.begin(), gaps.end(), std::greater<double>());
    std::vector<double> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    std::printf("  %d keys typed; the file was written %d times meanwhile\n", typed, writes);
    std::printf("  event loop held at most %.1f ms; the longest stretches: ", gaps.empty() ? 0.0 : gaps.front());
    for (size_t i = 0; i < std::min<size_t>(6, gaps.size()); ++i)
        std::printf("%s%.1f", i ? ", " : "", gaps[i]);
    std::printf(" ms; stretches over 50 ms: %lld\n",
                (long long)std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 50; }));
    std::printf("  the file was seen written at");
    for (double at : writeTimes)
        std::printf(" %.1f", at);
    std::printf(" s; stretches over 20 ms at");
    for (const auto& [at, gap] : longGaps)
        std::printf(" %.1f s (%.0f ms)", at, gap);
    std::printf("\n");
    if (!sortedKeys.empty())
        std::printf("  key events: median %.2f ms, longest %.1f ms\n", sortedKeys[sortedKeys.size() / 2], sortedKeys.back());

    // The last autosave writes what was typed last.
    const bool saved = appbench::waitUntil([&] { return !document->isDocumentEdited(); }, 60000);
    QFile file(path);
    const bool same = saved && file.open(QIODevice::ReadOnly) && file.readAll() == view->textStorage()->string().toUtf8();
    std::printf("  after the last autosave the file holds the text: %s; main process %.0f MB resident (peak %.0f)\n",
                same ? "yes" : "NO", appbench::residentMB(), appbench::peakResidentMB());
    closeDocument(document);
}

// The page faults the main thread has taken so far.
long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A timer on the main thread that ticks every millisecond: the longest stretch between two of
// its ticks is how long the event loop was held.
struct StallWatch {
    QTimer ticks;
    QElapsedTimer sinceTick;
    double longest = 0;
    StallWatch()
    {
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        longest = std::max(longest, ms(sinceTick));
        sinceTick.restart();
    }
    void start()
    {
        longest = 0;
        sinceTick.start();
        ticks.start();
    }
    double stop()
    {
        tick();
        ticks.stop();
        return longest;
    }
};

QAction* menuItem(QuilloDocument* document, const QString& menu, const QString& item)
{
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0); };
    for (QAction* top : appbench::Application::controller(document)->documentWindow()->menuBar()->actions()) {
        if (plain(top->text()) != menu || !top->menu())
            continue;
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions())
            if (plain(action->text()) == item)
                return action;
    }
    return nullptr;
}

// Ctrl+S on a 50 MB document, then Revert to Saved: the longest stretch the event loop was held.
void saveAndRevert(appbench::Application& application, const QString& source, const QString& folder)
{
    QString path;
    QuilloDocument* document = openFiftyMegabytes(application, source, folder, QStringLiteral("save.md"), &path);
    if (!document)
        return;
    document->setAutosaveDelayMilliseconds(3600 * 1000);
    TextView* view = textViewOf(document);
    view->setSelectedRange(Range(view->textStorage()->length(), 0));
    view->scrollRangeToVisible(view->selectedRange());
    type(view, QStringLiteral("Words typed before the save.\n"));
    paintNow(view);
    appbench::settle(1000);
    const QByteArray asked = view->textStorage()->string().toUtf8();
    auto fileHolds = [&](const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
    };

    // Ctrl+S, and a key 100 ms later.
    StallWatch watch;
    QElapsedTimer clock;
    double keyHandledAt = -1;
    QTimer::singleShot(100, [&] {
        type(view, QStringLiteral("k"));
        keyHandledAt = ms(clock);
    });
    const double cpuBefore = threadCpuMs();
    watch.start();
    clock.start();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    const double keyReturned = ms(clock);
    appbench::waitUntil([&] { return keyHandledAt >= 0 && !document->isSavingInBackground(); });
    const double saved = ms(clock);
    const double held = watch.stop();
    const double cpu = threadCpuMs() - cpuBefore;
    appbench::settle(300);
    std::printf("Save (Ctrl+S) of a %.0f MB document\n", asked.size() / 1e6);
    std::printf("  event loop held at most %.0f ms; Ctrl+S returned after %.0f ms, the save ended after %.0f ms; "
                "main thread CPU %.0f ms\n",
                held, keyReturned, saved, cpu);
    std::printf("  a key typed 100 ms after Ctrl+S was handled at %.0f ms; the file holds the text as it was at "
                "Ctrl+S: %s; still edited: %s\n",
                keyHandledAt, fileHolds(asked) ? "yes" : "NO", document->isDocumentEdited() ? "yes" : "no");

    // Revert to Saved, the question answered at once.
    type(view, QStringLiteral("More words typed, to be reverted.\n"));
    paintNow(view);
    appbench::settle(1000);
    QAction* revert = menuItem(document, QStringLiteral("File"), QStringLiteral("Revert to Saved"));
    if (!revert || !revert->isEnabled()) {
        std::printf("  Revert to Saved cannot be chosen\n");
        closeDocument(document);
        return;
    }
    double answeredAt = -1;
    double cpuAtAnswer = 0;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || answeredAt >= 0)
            return;
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Revert")) {
                watch.start();
                clock.restart();
                cpuAtAnswer = threadCpuMs();
                answeredAt = 0;
                button->click();
            }
    });
    answer.start();
    revert->trigger();
    answer.stop();
    const double reverted = ms(clock);
    const double revertHeld = watch.stop();
    const double revertCpu = threadCpuMs() - cpuAtAnswer;
    std::printf("Revert to Saved of the same document\n");
    std::printf("  event loop held at most %.0f ms; the saved text was back %.0f ms after the answer; main thread "
                "CPU %.0f ms; text as saved: %s, edited: %s, undo steps: %d\n",
                revertHeld, reverted, revertCpu,
                view->textStorage()->string().toUtf8() == asked ? "yes" : "NO", document->isDocumentEdited() ? "yes" : "no",
                document->undoManager()->count());
    closeDocument(document);
}

// What one step cost: the time until its result showed, the longest stretch between two ticks
// of a 1 ms timer on the main thread meanwhile, and the main thread's own CPU time, in ms.
struct StepCost {
    double shown = 0;
    double held = 0;
    double cpu = 0;
    long faults = 0;
};

// Runs `step`, then the event loop until `done`.
StepCost heldWhile(const std::function<void()>& step, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, ms(sinceTick));
        sinceTick.restart();
    });
    const double cpuBefore = threadCpuMs();
    const long faultsBefore = threadPageFaults();
    clock.start();
    sinceTick.start();
    ticks.start();
    step();
    longest = std::max(longest, ms(sinceTick));
    appbench::waitUntil(done, 600000);
    StepCost cost;
    cost.shown = ms(clock);
    cost.cpu = threadCpuMs() - cpuBefore;
    cost.faults = threadPageFaults() - faultsBefore;
    ticks.stop();
    cost.held = std::max(longest, ms(sinceTick));
    return cost;
}

// Another program's version of a 50 MB document with the writer's edits in the window: the
// notice bar's Take Theirs, from the click until the other text stands in the window and the
// reading window is gone. Opening the same file, with the same watch, for comparison.
void takeTheirs(appbench::Application& application, const QString& source, const QString& folder)
{
    qsizetype middle = 0;
    const QString ours = corpus(source, 50 * 1000 * 1000, &middle);
    const QString path = writeFile(folder, QStringLiteral("theirs.md"), ours.toUtf8());
    if (path.isEmpty())
        return;
    // Opening it, beside nothing: the longest stretch the event loop was held and the main
    // thread's CPU until its window is drawn.
    StallWatch watch;
    QElapsedTimer clock;
    double cpuBefore = threadCpuMs();
    watch.start();
    clock.start();
    double shown = 0;
    QuilloDocument* document = openAndDraw(application, path, clock, &shown);
    const double openHeld = watch.stop();
    const double openCpu = threadCpuMs() - cpuBefore;
    if (!document)
        return;
    std::printf("Take Theirs of a %.0f MB document\n", QFileInfo(path).size() / 1e6);
    std::printf("  opening it: shown after %.0f ms; event loop held at most %.0f ms; main thread CPU %.0f ms\n", shown,
                openHeld, openCpu);
    document->setAutosaveDelayMilliseconds(3600 * 1000);
    TextView* view = textViewOf(document);
    view->setSelectedRange(Range(middle, 0));
    view->scrollRangeToVisible(view->selectedRange());
    type(view, QStringLiteral("Words of the writer's own. "));
    paintNow(view);
    // Another program writes its version: a line at the top, and "the " made "THE " all through.
    QString theirs = QStringLiteral("A line another program added at the top\n") + ours;
    theirs.replace(QStringLiteral("the "), QStringLiteral("THE "));
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(theirs.toUtf8()) < 0 || !file.commit())
            return;
    }
    const bool noticed = appbench::waitUntil(
        [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 60000);
    appbench::settle(1000);
    QAbstractButton* take = nullptr;
    for (QAbstractButton* button :
         appbench::Application::controller(document)->noticeBar()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Take Theirs"))
            take = button;
    if (!noticed || !take) {
        std::printf("  the notice bar offers no Take Theirs\n");
        closeDocument(document);
        return;
    }
    auto readingWindowUp = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<OpeningProgressWindow*>(widget) && widget->isVisible())
                return true;
        return false;
    };
    const QString mine = view->textStorage()->string();
    const StepCost taken = heldWhile([&] { take->click(); },
                                     [&] { return !readingWindowUp() && view->textStorage()->length() == theirs.size(); });
    std::printf("  Take Theirs: their text in the window after %.0f ms; event loop held at most %.0f ms; main thread "
                "CPU %.0f ms, %ld page faults; text as theirs: %s\n",
                taken.shown, taken.held, taken.cpu, taken.faults, view->textStorage()->string() == theirs ? "yes" : "NO");
    appbench::settle(1000);
    // Its undo and redo put their text in place within the key event; the undo stack's index
    // moves once they have.
    view->setFocus();
    QUndoStack* steps = view->undoStack();
    const int takenIndex = steps->index();
    const StepCost undo = heldWhile([&] { QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); },
                                    [&] { return steps->index() == takenIndex - 1; });
    std::printf("  its Ctrl+Z: the writer's text back after %.0f ms; event loop held at most %.0f ms; main thread CPU "
                "%.0f ms, %ld page faults; exact: %s\n",
                undo.shown, undo.held, undo.cpu, undo.faults, view->textStorage()->string() == mine ? "yes" : "NO");
    appbench::settle(1000);
    const StepCost redo =
        heldWhile([&] { QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
                  [&] { return steps->index() == takenIndex; });
    std::printf("  its Ctrl+Shift+Z: their text again after %.0f ms; event loop held at most %.0f ms; main thread CPU "
                "%.0f ms, %ld page faults; exact: %s\n",
                redo.shown, redo.held, redo.cpu, redo.faults, view->textStorage()->string() == theirs ? "yes" : "NO");
    closeDocument(document);
}

// Another program changes one line of a 50 MB document open in a clean window, ten times over,
// each time once the window has taken the last change in (each one undo step): the main process's
// resident size before the first and after each.
void tenReadings(appbench::Application& application, const QString& source, const QString& folder)
{
    qsizetype middle = 0;
    QString text = corpus(source, 50 * 1000 * 1000, &middle);
    const QString path = writeFile(folder, QStringLiteral("read-ten.md"), text.toUtf8());
    QuilloDocument* document = path.isEmpty() ? nullptr : application.open(path);
    if (!document)
        return;
    TextView* view = textViewOf(document);
    paintNow(view);
    appbench::settle(2000);
    QUndoStack* steps = view->undoStack();
    std::printf("ten readings of another program's one-line change to a %.0f MB document; load average %s\n",
                QFileInfo(path).size() / 1e6, qPrintable(appbench::loadAverage()));
    std::printf("  before: %.0f MB resident\n", appbench::residentMB());
    bool exact = true;
    for (int i = 1; i <= 10; ++i) {
        const qsizetype line = text.lastIndexOf(QLatin1Char('\n'), middle + i * 997) + 1;
        text.insert(line, QStringLiteral("Another program's line %1.\n").arg(i));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            return;
        const bool read = appbench::waitUntil([&] { return steps->count() == i; }, 600000);
        appbench::settle(500);
        exact = exact && read && view->textStorage()->length() == text.size();
        std::printf("  after reading %d: %.0f MB resident\n", i, appbench::residentMB());
    }
    std::printf("  every change taken in: %s; text as theirs: %s\n", exact ? "yes" : "NO",
                view->textStorage()->string() == text ? "yes" : "NO");
    closeDocument(document);
}

// A document opened for the find bar's steps, painted once and settled.
struct OpenForFinding {
    QuilloDocument* document = nullptr;
    TextView* view = nullptr;
    FindBar* bar = nullptr;
};
OpenForFinding openForFinding(appbench::Application& application, const QString& path)
{
    OpenForFinding opened;
    opened.document = application.open(path);
    if (!opened.document)
        return opened;
    // No autosave in the middle of a step: on a busy machine the steps outlast its delay.
    opened.document->setAutosaveDelayMilliseconds(3600 * 1000);
    opened.view = textViewOf(opened.document);
    opened.bar = appbench::Application::controller(opened.document)->findBar();
    opened.view->setSelectedRange(Range(0, 0));
    paintNow(opened.view);
    appbench::settle(1000);
    return opened;
}

// Replace All of a word by another through the find bar, then Ctrl+Z and Ctrl+Shift+Z in the
// text, each checked against the text it must give.
void replaceAllUndoRedo(appbench::Application& application, const QString& path, const QString& text,
                        const QString& word, const QString& replacement, bool typeALetterFirst)
{
    const auto [document, view, bar] = openForFinding(application, path);
    if (!document)
        return;
    const qsizetype expected = text.count(word, Qt::CaseInsensitive);
    const QString replaced = QString(text).replace(word, replacement, Qt::CaseInsensitive);
    std::printf("find and replace in a %.0f MB document (%lld of \"%s\" by \"%s\"); load average %s\n",
                QFileInfo(path).size() / 1e6, (long long)expected, qPrintable(word), qPrintable(replacement),
                qPrintable(appbench::loadAverage()));
    bar->showFindBar(true);
    QCoreApplication::processEvents();
    if (typeALetterFirst) {
        const QString before = bar->statusLabel()->text();
        const StepCost typed = heldWhile([&] { QTest::keyClicks(bar->findField(), QStringLiteral("e")); },
                                         [&] { return bar->statusLabel()->text() != before; });
        std::printf("  \"e\" typed into the find field: \"%s\" after %.0f ms; event loop held at most %.0f ms; "
                    "main thread CPU %.0f ms\n",
                    qPrintable(bar->statusLabel()->text()), typed.shown, typed.held, typed.cpu);
    }
    bar->findField()->setText(word);
    emit bar->findField()->textEdited(word);
    const bool counted =
        appbench::waitUntil([&] { return bar->statusLabel()->text().contains(QString::number(expected)); }, 600000);
    std::printf("  \"%s\" counted: %s\n", qPrintable(word), counted ? "yes" : qPrintable(bar->statusLabel()->text()));
    bar->replaceField()->setText(replacement);
    appbench::settle(300);
    const int stepsBefore = view->undoStack()->count();
    // The text is replaced at once; the count of what is left comes after.
    const QString replacedLabel = QStringLiteral("%1 replaced").arg(expected);
    const StepCost replace = heldWhile([&] { bar->replaceAllButton()->click(); },
                                       [&] { return bar->statusLabel()->text() == replacedLabel; });
    std::printf("  Replace All: \"%s\" after %.0f ms; event loop held at most %.0f ms; main thread CPU %.0f ms, "
                "%ld page faults; exact: %s; undo steps added: %d\n",
                qPrintable(bar->statusLabel()->text()), replace.shown, replace.held, replace.cpu, replace.faults,
                view->textStorage()->string() == replaced ? "yes" : "NO", view->undoStack()->count() - stepsBefore);
    appbench::settle(1000);
    view->setFocus();
    // Undo and redo put their text in place within the key event; the undo stack's index moves
    // once they have.
    QUndoStack* steps = view->undoStack();
    const int replacedIndex = steps->index();
    const StepCost undo = heldWhile([&] { QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); },
                                    [&] { return steps->index() == replacedIndex - 1; });
    std::printf("  Ctrl+Z: text back after %.0f ms; event loop held at most %.0f ms; main thread CPU %.0f ms, "
                "%ld page faults; exact: %s\n",
                undo.shown, undo.held, undo.cpu, undo.faults, view->textStorage()->string() == text ? "yes" : "NO");
    appbench::settle(1000);
    const StepCost redo =
        heldWhile([&] { QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
                  [&] { return steps->index() == replacedIndex; });
    std::printf("  Ctrl+Shift+Z: text replaced again after %.0f ms; event loop held at most %.0f ms; main thread "
                "CPU %.0f ms, %ld page faults; exact: %s\n",
                redo.shown, redo.held, redo.cpu, redo.faults, view->textStorage()->string() == replaced ? "yes" : "NO");
    bar->hideFindBar();
    closeDocument(document);
}

// Replace All of a word with hundreds of thousands of matches while the writer types in the
// middle of the text, a key every 150 ms for at most 30 s: the keys typed until the replaced text
// stands, the time until then, the longest stretch the event loop was held and the main thread's
// CPU time meanwhile, and whether the text is the one pressed for, replaced, with the keys as typed.
void replaceAllWhileTyping(appbench::Application& application, const QString& path, const QString& text,
                           qsizetype middle, const QString& word, const QString& replacement)
{
    const auto [document, view, bar] = openForFinding(application, path);
    if (!document)
        return;
    std::printf("Replace All of \"%s\" by \"%s\" while a key comes every 150 ms in the middle of a %.0f MB document; "
                "load average %s\n",
                qPrintable(word), qPrintable(replacement), QFileInfo(path).size() / 1e6,
                qPrintable(appbench::loadAverage()));
    bar->showFindBar(true);
    QCoreApplication::processEvents();
    bar->findField()->setText(word);
    emit bar->findField()->textEdited(word);
    const qsizetype expected = text.count(word, Qt::CaseInsensitive);
    appbench::waitUntil([&] { return bar->statusLabel()->text().contains(QString::number(expected)); }, 600000);
    bar->replaceField()->setText(replacement);
    // The writer was typing there already.
    view->setSelectedRange(Range(middle, 0));
    view->setFocus();
    QTest::keyClick(view, ' ');
    appbench::settle(300);
    const QString script = QStringLiteral("wthe ");
    QString typed;
    double longestKey = 0;
    const auto landed = [&] { return bar->statusLabel()->text().endsWith(QStringLiteral(" replaced")); };
    QTimer writer;
    writer.setInterval(150);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(view, script.at(typed.size() % script.size()).toLatin1());
        longestKey = std::max(longestKey, ms(key));
        typed += script.at(typed.size() % script.size());
    });
    const StepCost replace = heldWhile(
        [&] {
            bar->replaceAllButton()->click();
            writer.start();
        },
        [&] { return landed() || typed.size() >= 200; });
    writer.stop();
    const QString expectedText = QString(text.left(middle) + QLatin1Char(' ')).replace(word, replacement, Qt::CaseInsensitive) + typed
                                 + QString(text.mid(middle)).replace(word, replacement, Qt::CaseInsensitive);
    std::printf("  %s after %lld keys, %.0f ms; event loop held at most %.0f ms (the longest key %.0f ms); main thread "
                "CPU %.0f ms, %ld page faults; the keys as typed, the rest replaced: %s\n",
                landed() ? "in place" : "NOT in place", (long long)typed.size(), replace.shown, replace.held,
                longestKey, replace.cpu, replace.faults, view->textStorage()->string() == expectedText ? "yes" : "NO");
    bar->hideFindBar();
    closeDocument(document);
}

// Ten Replace Alls of a word with hundreds of thousands of matches in a 50 MB document, back and
// forth between two spellings, each once the last has landed (each one undo step): the main
// process's resident size before the first and after each.
void tenReplaceAlls(appbench::Application& application, const QString& path, QString text)
{
    const auto [document, view, bar] = openForFinding(application, path);
    if (!document)
        return;
    bar->showFindBar(true);
    QCoreApplication::processEvents();
    std::printf("ten Replace Alls in a %.0f MB document; load average %s\n", QFileInfo(path).size() / 1e6,
                qPrintable(appbench::loadAverage()));
    std::printf("  before: %.0f MB resident\n", appbench::residentMB());
    bool exact = true;
    for (int i = 1; i <= 10; ++i) {
        const QString word = i % 2 ? QStringLiteral("the") : QStringLiteral("teh");
        const QString replacement = i % 2 ? QStringLiteral("teh") : QStringLiteral("the");
        const qsizetype expected = text.count(word, Qt::CaseInsensitive);
        text.replace(word, replacement, Qt::CaseInsensitive);
        bar->findField()->setText(word);
        emit bar->findField()->textEdited(word);
        appbench::waitUntil([&] { return bar->statusLabel()->text().contains(QString::number(expected)); }, 600000);
        bar->replaceField()->setText(replacement);
        bar->replaceAllButton()->click();
        const QString replacedLabel = QStringLiteral("%1 replaced").arg(expected);
        exact = appbench::waitUntil([&] { return bar->statusLabel()->text() == replacedLabel; }, 600000) && exact;
        appbench::settle(500);
        std::printf("  after Replace All %d (%lld pieces): %.0f MB resident\n", i, (long long)expected,
                    appbench::residentMB());
    }
    std::printf("  each one landed: %s; text as replaced: %s; undo steps: %d\n", exact ? "yes" : "NO",
                view->textStorage()->string() == text ? "yes" : "NO", view->undoStack()->count());
    bar->hideFindBar();
    closeDocument(document);
}

void findAndReplace(appbench::Application& application, const QString& source, const QString& folder)
{
    qsizetype middle = 0;
    const QString text = corpus(source, 50 * 1000 * 1000, &middle);
    // Thousands of matches, then hundreds of thousands, each in a file of its own.
    const QString path = writeFile(folder, QStringLiteral("find.md"), text.toUtf8());
    const QString second = writeFile(folder, QStringLiteral("find-again.md"), text.toUtf8());
    if (path.isEmpty() || second.isEmpty())
        return;
    replaceAllUndoRedo(application, path, text, QStringLiteral("addon"), QStringLiteral("plugin"), true);
    replaceAllUndoRedo(application, second, text, QStringLiteral("the"), QStringLiteral("THE"), false);
    const QString third = writeFile(folder, QStringLiteral("find-typing.md"), text.toUtf8());
    if (!third.isEmpty())
        replaceAllWhileTyping(application, third, text, middle, QStringLiteral("the"), QStringLiteral("THE"));
    const QString fourth = writeFile(folder, QStringLiteral("find-ten.md"), text.toUtf8());
    if (!fourth.isEmpty())
        tenReplaceAlls(application, fourth, text);
}

} // namespace

int main(int argc, char** argv)
{
    auto settings = appbench::privateSettings();
    QApplication app(argc, argv);
    const QString path = appbench::corpusPath(argc, argv);
    const QString what = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("all");
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    std::printf("platform %s; load average %s; main process before any document: %.0f MB resident\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(appbench::loadAverage()), appbench::residentMB());
    appbench::Application application;
    if (what == QLatin1String("all") || what == QLatin1String("memory"))
        memory(application, path, 0);
    if (what == QLatin1String("rested"))
        memory(application, path, 6000);
    // The manual's text, from which the texts of the given sizes are built.
    QString source;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        source = QString::fromUtf8(file.readAll());
    }
    if (what == QLatin1String("all") || what == QLatin1String("keys")) {
        QTemporaryDir folder;
        std::printf("keystrokes end to end (key event, counters, highlighting, repaint of the visible area)\n");
        const double small = keystroke(application, source, 500 * 1000, folder.path());
        const double large = keystroke(application, source, 5 * 1000 * 1000, folder.path());
        if (small > 0)
            std::printf("  5 MB / 500 KB: %.2fx\n", large / small);
    }
    if (what == QLatin1String("all") || what == QLatin1String("line")) {
        QTemporaryDir folder;
        // Words alone: every character of the line could start a metadata key.
        oneLine(application, folder.path(), "words", "lorem ipsum dolor sit amet consectetur adipiscing elit sed do ");
        oneLine(application, folder.path(), "words and markup",
                "a line **without** end, `made` of [words](http://example.com) and *more* words ");
    }
    if (what == QLatin1String("all") || what == QLatin1String("autosave")) {
        QTemporaryDir folder;
        autosave(application, source, folder.path());
    }
    if (what == QLatin1String("all") || what == QLatin1String("save")) {
        QTemporaryDir folder;
        saveAndRevert(application, source, folder.path());
    }
    if (what == QLatin1String("all") || what == QLatin1String("theirs")) {
        QTemporaryDir folder;
        takeTheirs(application, source, folder.path());
        tenReadings(application, source, folder.path());
    }
    if (what == QLatin1String("all") || what == QLatin1String("find")) {
        QTemporaryDir folder;
        findAndReplace(application, source, folder.path());
    }
    if (what == QLatin1String("all") || what == QLatin1String("open")) {
        QTemporaryDir folder;
        QTemporaryFile beside(folder.path() + QStringLiteral("/beside-XXXXXX.md"));
        if (!beside.open() || beside.write("A document open beside the large one.\n") < 0)
            return 1;
        beside.close();
        QuilloDocument* besideDocument = application.open(beside.fileName());
        std::printf("opening (read, decode, count, window drawn) with another document open\n");
        for (const qsizetype size : {1000 * 1000, 2000 * 1000, 2300 * 1000, 16 * 1000 * 1000, 50 * 1000 * 1000})
            opening(application, source, size, folder.path());
        if (besideDocument)
            closeDocument(besideDocument);
    }
    std::printf("load average %s\n", qPrintable(appbench::loadAverage()));
    return 0;
}
