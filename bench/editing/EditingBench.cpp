// Editing services in the real editor view with the Markdown processor and its highlighter, on
// texts built from a real manual (node-api.md, about 3.5 MB):
//  - Replace All of a common word over the whole manual (goal: within a second), its undo, and a
//    regular-expression Replace All;
//  - one typed character with continuous spell checking on, at 500 KB and at 5 MB (goal: the
//    5 MB keystroke costs at most 1.5 times the 500 KB one), needing an English dictionary;
//  - with "search": the find bar's searches (a plain word, regular expressions of every day, and
//    expressions that give up) over the manual, mix.md beside it, 50 MB of the manual, and one
//    line of 300,000 "a", in ms from the search to its count, as each search starts afresh.
//    Run under callgrind as bench/editing/search_instructions.sh does, each search is measured
//    alone in instructions (all threads), over the manual and mix.md only.
// Usage: editing_bench [path/to/node-api.md] [search]

#include "../support/Corpus.h"
#include "editor/find/TextFinder.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/spelling/SpellChecker.h"
#include "editor/spelling/TextSpelling.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QUndoStack>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using platform::Range;

namespace {

QString corpus(const QString& source, qsizetype units)
{
    QString text;
    while (text.size() < units)
        text += source;
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), units);
    return text.left(cut > 0 ? cut + 1 : units);
}

// A shown editor view on its own storage, as a document window holds one.
struct Editor {
    TextStorage storage;
    TextView view;
    explicit Editor(const QString& text) : storage(text)
    {
        view.resize(900, 700);
        view.setTextStorage(&storage);
        view.setInputProcessor(std::make_unique<MarkdownTextInputProcessor>(view, storage));
        view.show();
        QApplication::processEvents();
    }
};

double milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// The CPU time of every thread of the process so far: a search's own work, on its worker and in
// the window, whatever the machine's load.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs the event loop until the finder's searches, and the commands waiting for them, are done.
void waitForSearches(TextFinder& finder)
{
    QEventLoop loop;
    QObject::connect(&finder, &TextFinder::searchesEnded, &loop, &QEventLoop::quit);
    if (finder.isSearching())
        loop.exec();
}

void replaceAll(const QString& manual)
{
    Editor editor(manual);
    TextFinder& finder = *editor.view.textFinder();
    finder.setIgnoresCase(false);
    finder.setWholeWords(true);
    finder.setSearchString(QStringLiteral("the"));
    finder.setReplacementString(QStringLiteral("THE"));
    QElapsedTimer timer;
    timer.start();
    finder.replaceAll();
    waitForSearches(finder);
    const qsizetype count = finder.lastReplacedCount();
    QApplication::processEvents();
    const double replaceMs = milliseconds(timer);
    timer.restart();
    editor.view.undo();
    QApplication::processEvents();
    const double undoMs = milliseconds(timer);
    const bool restored = editor.storage.string() == manual;

    finder.setWholeWords(false);
    finder.setRegularExpression(true);
    finder.setSearchString(QStringLiteral("`([^`\\n]+)`"));
    finder.setReplacementString(QStringLiteral("<code>$1</code>"));
    timer.restart();
    finder.replaceAll();
    waitForSearches(finder);
    const qsizetype regexCount = finder.lastReplacedCount();
    QApplication::processEvents();
    const double regexMs = milliseconds(timer);

    std::printf("Replace All on %lld UTF-16 units:\n", (long long)manual.size());
    std::printf("  \"the\" -> \"THE\", whole words: %lld replacements in %.0f ms (goal: under 1000 ms) %s\n",
                (long long)count, replaceMs, replaceMs < 1000 ? "ok" : "OVER");
    std::printf("  undo of it: %.0f ms, text restored: %s\n", undoMs, restored ? "yes" : "NO");
    std::printf("  regular expression `x` -> <code>x</code>: %lld replacements in %.0f ms\n", (long long)regexCount,
                regexMs);
}

// Microseconds per typed character, the caret in view in the middle of the text.
double keystroke(const QString& text, qsizetype* checkedUnits)
{
    Editor editor(text);
    editor.view.setContinuousSpellCheckingEnabled(true);
    const qsizetype caret = text.indexOf(QLatin1Char('\n'), text.size() / 2) + 1;
    editor.view.setSelectedRange(Range(caret, 0));
    editor.view.centerSelectionInVisibleArea();
    QApplication::processEvents();
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int round = 0; round < 5; ++round) {
        timer.restart();
        for (int i = 0; i < 200; ++i) {
            const QString key = (i % 7 == 6) ? QStringLiteral(" ") : QStringLiteral("e");
            QKeyEvent press(QEvent::KeyPress, key == QLatin1String(" ") ? Qt::Key_Space : Qt::Key_E, Qt::NoModifier, key);
            QApplication::sendEvent(&editor.view, &press);
        }
        samples.push_back(timer.nsecsElapsed() / 1e3 / 200);
    }
    *checkedUnits = editor.view.spelling()->checkedRange().length;
    editor.view.setContinuousSpellCheckingEnabled(false);
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void spelling(const QString& manual)
{
    if (!SpellChecker::sharedSpellChecker().isAvailable()) {
        std::printf("Spell checking: no dictionary for the system's language (install hunspell-en-us)\n");
        return;
    }
    qsizetype smallChecked = 0;
    qsizetype largeChecked = 0;
    const double small = keystroke(corpus(manual, 500 * 1024), &smallChecked);
    const double large = keystroke(corpus(manual, 5 * 1024 * 1024), &largeChecked);
    std::printf("Keystroke with spell checking on (%s):\n", qPrintable(SpellChecker::sharedSpellChecker().language()));
    std::printf("  500 KB: %.0f us per keystroke, %lld units checked\n", small, (long long)smallChecked);
    std::printf("  5 MB:   %.0f us per keystroke, %lld units checked\n", large, (long long)largeChecked);
    std::printf("  ratio 5 MB / 500 KB: %.2f (goal: at most 1.5) %s\n", large / small, large <= 1.5 * small ? "ok" : "OVER");
}

// What a search the writer starts in the find bar costs, and what it finds.
void searches(const QString& manual, const QString& mix)
{
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"node-api.md", manual},
        {"mix.md", mix},
        {"50 MB of node-api.md", corpus(manual, 50 * 1024 * 1024)},
        {"a line of 300,000 a", QStringLiteral("Notes\n") + QStringLiteral("a").repeated(300000) + QStringLiteral("\nend\n")},
    };
    const struct {
        const char* search;
        bool regex;
    } searches[] = {
        {"the", false}, {"\\bthe\\b", true}, {"(?i)node", true}, {"^#+ .*$", true},
        {"`([^`\\n]+)`", true}, {"(\\w+)\\s+\\1\\b", true}, {"(?>.*)x", true}, {"a*+b", true}, {"(a*)\\1x", true},
    };
    // Under valgrind the clock means nothing: each search's instructions are dumped under its name.
    const bool counting = RUNNING_ON_VALGRIND;
    std::printf("Find bar searches: ms until the count, CPU ms of the process meanwhile (matches, or \"too costly\"):\n");
    for (const auto& t : texts) {
        if (counting && t.text.size() > 5 * 1024 * 1024)
            continue;
        Editor editor(t.text);
        TextFinder& finder = *editor.view.textFinder();
        std::printf("  %s:\n", t.name);
        for (const auto& s : searches) {
            finder.setRegularExpression(s.regex);
            finder.setSearchString(QString());
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = processCpuMs();
            CALLGRIND_ZERO_STATS;
            finder.setSearchString(QString::fromUtf8(s.search));
            finder.updateMatches();
            waitForSearches(finder);
            const qsizetype count = finder.matches().size();
            CALLGRIND_DUMP_STATS_AT(qPrintable(QStringLiteral("%1 | %2").arg(QString::fromUtf8(t.name), QString::fromUtf8(s.search))));
            const double ms = milliseconds(timer);
            std::printf("    %-22s %9.0f %9.0f  %s\n", s.search, ms, processCpuMs() - cpuBefore,
                        finder.isTooCostly() ? "too costly" : qPrintable(QString::number(count)));
            std::fflush(stdout);
        }
    }
}

} // namespace

// A pass of an edit at every line start of the manual, as indenting every line or its undo makes
// one: from the first line on, and from the last back. The pass's own cost, and the cost of
// telling its changes of the characters one by one to whoever asks (a Replace All on its way).
void groupedPasses(const QString& manual)
{
    struct Asker : TextStorageObserver {
        double ms = 0;
        size_t ranges = 0;
        void textStorageEdited(TextStorage& storage, int, platform::Range, qsizetype, platform::Range) override
        {
            QElapsedTimer timer;
            timer.start();
            ranges = storage.editedCharacterRanges().size();
            ms = timer.nsecsElapsed() / 1e6;
        }
    };
    QList<qsizetype> starts{0};
    for (qsizetype at = manual.indexOf(u'\n'); at >= 0 && at + 1 < manual.size(); at = manual.indexOf(u'\n', at + 1))
        starts.append(at + 1);
    std::printf("A pass of %lld edits, one at every line start:\n", (long long)starts.size());
    for (const bool backwards : {false, true}) {
        TextStorage storage(manual);
        Asker asker;
        storage.addObserver(&asker);
        QElapsedTimer timer;
        timer.start();
        storage.beginEditing();
        for (qsizetype i = 0; i < starts.size(); ++i) {
            const qsizetype at = backwards ? starts[starts.size() - 1 - i] : starts[i] + i;
            storage.replaceCharacters(platform::Range(at, 0), QStringLiteral("\t"));
        }
        const double editsMs = timer.nsecsElapsed() / 1e6;
        storage.endEditing();
        const double passMs = timer.nsecsElapsed() / 1e6;
        std::printf("  %s: edits %.1f ms, the pass told %.1f ms, of which its %zu changes one by one %.1f ms\n",
                    backwards ? "from the last line back" : "from the first line on", editsMs, passMs - editsMs,
                    asker.ranges, asker.ms);
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("QUILLO_SETTINGS_FILE", (settings.path() + QStringLiteral("/Quillo.conf")).toUtf8());
    QApplication app(argc, argv);
    const QString path = benchcorpus::corpusPath(argc, argv);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QString manual = QString::fromUtf8(file.readAll());
    if (argc > 2 && QByteArray(argv[2]) == "search") {
        QFile mixFile(QFileInfo(path).absolutePath() + QStringLiteral("/mix.md"));
        const QString mix = mixFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(mixFile.readAll()) : QString();
        searches(manual, mix);
        return 0;
    }
    replaceAll(manual);
    groupedPasses(manual);
    spelling(manual);
    return 0;
}
