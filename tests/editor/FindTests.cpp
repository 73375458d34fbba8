// Find and replace on the real editor view: plain and regular-expression searches with the
// case and whole-word switches, the next and previous match with wrap-around, replace and
// replace-all as single undo steps, match highlights that are drawn but never stored, and the
// current match brought into view, also in typewriter mode.

#include "InputTestSupport.h"
#include "support/FinderSupport.h"
#include "support/TestSupport.h"

#include "editor/find/TextFinder.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/input/RTFTextInputProcessor.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/TextBlocks.h"
#include "editor/text/TextCounters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <functional>

using inputtest::EditorHarness;
using platform::Range;
using testsupport::matchesFound;
using testsupport::waitForSearches;

namespace {

struct SearchCase {
    const char* name;
    QString text;
    QString search;
    bool ignoresCase;
    bool wholeWords;
    bool regex;
    QList<Range> matches;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsTheMatchesOfTheOptions)
{
    const SearchCase& c = GetParam();
    EditorHarness editor;
    editor.load(c.text);
    TextFinder& finder = *editor.view.textFinder();
    finder.setIgnoresCase(c.ignoresCase);
    finder.setWholeWords(c.wholeWords);
    finder.setRegularExpression(c.regex);
    finder.setSearchString(c.search);
    EXPECT_EQ(matchesFound(finder), c.matches) << c.name;
    EXPECT_TRUE(finder.errorMessage().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Search,
    ::testing::Values(
        SearchCase{"plain, any case", "The cat, the CAT.", "the", true, false, false, {Range(0, 3), Range(9, 3)}},
        SearchCase{"plain, matching case", "The cat, the CAT.", "CAT", false, false, false, {Range(13, 3)}},
        SearchCase{"pattern characters are plain", "a.b axb a.b", "a.b", true, false, false, {Range(0, 3), Range(8, 3)}},
        SearchCase{"whole words only", "cat catalog bobcat cat", "cat", true, true, false, {Range(0, 3), Range(19, 3)}},
        SearchCase{"a regular expression", "a1 b22 c333", "[a-z]\\d{2,}", true, false, true, {Range(3, 3), Range(7, 4)}},
        SearchCase{"anchors match at line starts", "one\ntwo\r\nthree", "^t\\w+", true, false, true,
                   {Range(4, 3), Range(9, 5)}},
        SearchCase{"whole words with a pattern", "per person per", "per\\w*", true, true, true,
                   {Range(0, 3), Range(4, 6), Range(11, 3)}}));

TEST(Find, AnInvalidPatternSaysWhy)
{
    EditorHarness editor;
    editor.load(QStringLiteral("a(b"));
    TextFinder& finder = *editor.view.textFinder();
    finder.setRegularExpression(true);
    finder.setSearchString(QStringLiteral("a("));
    EXPECT_TRUE(matchesFound(finder).isEmpty());
    EXPECT_FALSE(finder.errorMessage().isEmpty());
    EXPECT_FALSE(finder.findNext(true));
}

TEST(Find, NextAndPreviousWrapAroundTheText)
{
    EditorHarness editor;
    editor.load(QStringLiteral("x one x two |x"));
    TextFinder& finder = *editor.view.textFinder();
    finder.setSearchString(QStringLiteral("x"));
    // From the caret on the last match: that match, then round to the first.
    ASSERT_TRUE(finder.findNext(true));
    ASSERT_TRUE(waitForSearches(finder));
    EXPECT_EQ(editor.view.selectedRange(), Range(12, 1));
    EXPECT_FALSE(finder.didWrap());
    ASSERT_TRUE(finder.findNext(true));
    EXPECT_EQ(editor.view.selectedRange(), Range(0, 1));
    EXPECT_TRUE(finder.didWrap());
    EXPECT_EQ(finder.currentMatchIndex(), 0);
    // Backwards from the first: round to the last.
    ASSERT_TRUE(finder.findNext(false));
    EXPECT_EQ(editor.view.selectedRange(), Range(12, 1));
    EXPECT_TRUE(finder.didWrap());
    ASSERT_TRUE(finder.findNext(false));
    EXPECT_EQ(editor.view.selectedRange(), Range(6, 1));
    EXPECT_EQ(finder.currentMatchIndex(), 1);
}

// Commands given while the count is still coming wait for it, in the order they were given, and
// act on the text as it stands when it comes: three Nexts select the third match, Replace replaces
// it and selects the next; after an edit, Next waits for the edited text's matches.
TEST(Find, CommandsGivenWhileTheCountIsComingWaitForItInOrder)
{
    EditorHarness editor;
    editor.load(QStringLiteral("|") + QStringLiteral("cat dog ").repeated(20000));
    TextFinder& finder = *editor.view.textFinder();
    finder.setSearchString(QStringLiteral("cat"));
    finder.setReplacementString(QStringLiteral("cow"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(finder.findNext(true));
    EXPECT_TRUE(finder.replace(true));
    EXPECT_EQ(editor.view.selectedRange(), Range(0, 0)) << "nothing is chosen before the matches come";
    ASSERT_TRUE(waitForSearches(finder));
    EXPECT_EQ(editor.storage.string().left(32), QStringLiteral("cat dog cat dog cow dog cat dog "));
    EXPECT_EQ(editor.view.selectedRange(), Range(24, 3));
    EXPECT_EQ(finder.currentMatchIndex(), 2);
    EXPECT_EQ(finder.matches().size(), 19999);
    editor.view.setSelectedRange(Range(0, 0));
    editor.view.insertText(QStringLiteral("cat "));
    EXPECT_FALSE(finder.hasCurrentMatches());
    EXPECT_TRUE(finder.findNext(true));
    ASSERT_TRUE(waitForSearches(finder));
    EXPECT_EQ(editor.view.selectedRange(), Range(4, 3));
    EXPECT_EQ(finder.matches().size(), 20000);
}

// A search overtaken by a newer one is told to stop and dropped: an expression that would use its
// whole budget of CPU time (3 s) on a long line ends soon after the writer types on, and the newer
// search counts.
TEST(Find, ASearchOvertakenByANewerOneStopsAndIsDropped)
{
    EditorHarness editor;
    editor.load(QStringLiteral("Notes\n") + QString(300000, u'a') + QStringLiteral("\nend\n"));
    TextFinder& finder = *editor.view.textFinder();
    finder.setRegularExpression(true);
    finder.setHighlighting(true);
    const double process = testsupport::processCpuMs();
    finder.setSearchString(QStringLiteral("(?>.*)x"));
    finder.setSearchString(QStringLiteral("end"));
    ASSERT_TRUE(waitForSearches(finder));
    EXPECT_FALSE(finder.isTooCostly());
    EXPECT_EQ(finder.matches(), QList<Range>{Range(300007, 3)});
    EXPECT_LT(testsupport::processCpuMs() - process, 1500);
    finder.setHighlighting(false);
}

// A Replace All of tens of thousands of pieces acts on the text as it stood when it was given,
// whether the writer's edit comes while its matches are still being counted or while its text is
// being made on a pool thread: the edit stays as the writer made it, a match it reached is left
// alone, every other match is replaced, in one undo step after the writer's. The text put in
// place has the attributes the writer gave it, its blocks are those of a fresh split, its count of
// words that of a fresh count; undo and redo walk over both steps and back.
TEST(Find, AReplaceAllTakesInWhatTheWriterChangedMeanwhile)
{
    const QString line = QStringLiteral("the cat and the dog\n");
    const QString original = line.repeated(20000);
    const auto replaced = [](QString text) { return text.replace(QStringLiteral("the"), QStringLiteral("THE")); };
    struct Edit {
        const char* name;
        std::function<void(TextView&)> make;
        QString edited;      // the text after the writer's edit
        QString landed;      // and after the Replace All
        qsizetype reached;   // matches the edit reached
        bool ligature = false;  // the second line has it
    };
    const auto typeAt = [](qsizetype at, const QString& text) {
        return [at, text](TextView& view) {
            view.setSelectedRange(Range(at, 0));
            view.insertText(text);
        };
    };
    const Edit edits[] = {
        {"a key typed inside a match", typeAt(1, QStringLiteral("X")), QStringLiteral("tX") + original.mid(1),
         replaced(QStringLiteral("tX") + original.mid(1)), 1},
        {"the writer's own word beside a match", typeAt(4, QStringLiteral("the")),
         original.left(4) + QStringLiteral("the") + original.mid(4),
         QStringLiteral("THE the") + replaced(original.mid(4)), 0},
        {"a Return between two matches",
         [](TextView& view) {
             view.setSelectedRange(Range(12, 0));
             view.insertNewline();
         },
         original.left(12) + QStringLiteral("\n") + original.mid(12),
         replaced(original.left(12) + QStringLiteral("\n") + original.mid(12)), 0},
        {"a deletion across a match",
         [](TextView& view) {
             view.setSelectedRange(Range(2, 5));
             view.deleteBackward();
         },
         original.left(2) + original.mid(7), replaced(original.left(2) + original.mid(7)), 1},
        {"attributes given to a line of matches",
         [](TextView& view) {
             ASSERT_TRUE(view.shouldChangeTextInRange(Range(20, 20), std::nullopt));
             view.textStorage()->addAttribute(TextAttribute::Ligature, 1, Range(20, 20));
             view.didChangeText();
         },
         original, replaced(original), 0, true},
    };
    for (const Edit& edit : edits) {
        for (const bool whileCounting : {true, false}) {
            SCOPED_TRACE(testing::Message() << edit.name << (whileCounting ? ", while counting" : ", while made aside"));
            EditorHarness editor;
            editor.load(original);
            TextCounters counters;
            counters.setAttributedString(&editor.storage);
            editor.storage.setTextCounters(&counters);
            counters.updateCounters();
            TextFinder& finder = *editor.view.textFinder();
            finder.setSearchString(QStringLiteral("the"));
            finder.setReplacementString(QStringLiteral("THE"));
            if (!whileCounting)
                ASSERT_EQ(matchesFound(finder).size(), 40000);
            finder.replaceAll();
            ASSERT_TRUE(finder.isReplacingAll());
            edit.make(editor.view);
            ASSERT_EQ(editor.storage.string(), edit.edited);
            ASSERT_TRUE(waitForSearches(finder));

            ASSERT_TRUE(editor.storage.string() == edit.landed) << editor.storage.string().left(40).toStdString();
            EXPECT_EQ(finder.lastReplacedCount(), 40000 - edit.reached);
            EXPECT_EQ(editor.view.undoStack()->count(), 2);
            AttributedString expected(edit.landed);
            if (edit.ligature)
                expected.addAttribute(TextAttribute::Ligature, 1, Range(20, 20));
            EXPECT_TRUE(editor.storage.text() == expected) << "the attributes differ";
            EXPECT_EQ(counters.wordCount(), *TextCounters::countWords(editor.storage, nullptr));
            const TextBlockSplit fresh = TextBlockSplit::ofText(editor.storage);
            QuilloLayoutManager& layout = *editor.view.layoutManager();
            ASSERT_EQ(layout.paragraphCount(), qsizetype(fresh.blocks.size()));
            qsizetype start = 0;
            for (const TextBlock& block : fresh.blocks) {
                ASSERT_EQ(layout.blockRangeAtIndex(start), Range(start, block.length)) << "the block at " << start;
                start += block.length;
            }

            editor.view.undo();
            EXPECT_TRUE(editor.storage.string() == edit.edited) << "the Replace All undone";
            editor.view.undo();
            EXPECT_TRUE(editor.storage.string() == original) << "the writer's edit undone";
            editor.view.redo();
            editor.view.redo();
            EXPECT_TRUE(editor.storage.string() == edit.landed) << "both redone";
            editor.storage.setTextCounters(nullptr);
        }
    }
}

// Passes of many edits at once come while a Replace All is on its way (while its matches are
// counted, or while its text is made aside): from the end back, as an undo of a command over many
// lines makes them; from the start on, as such a command does; in no order; now and then one
// edit alone; some with attributes set over all of the pass at its end, as the Markdown processor
// sets them after a pass that grew the text. A slow reference follows every character: a match
// whose characters all still stand side by side is replaced, one an edit reached is left as the
// writer made it.
TEST(Find, AReplaceAllReplacesEveryMatchThatGroupedEditsLeft)
{
    enum class Order { Backwards, Forwards, Random, Alone };
    QRandomGenerator random(61);
    struct Round {
        int count;
        qsizetype tokens;  // of the text
        bool aside;
    };
    for (const Round round : {Round{60, 300, false}, Round{2, 40000, true}}) {
        for (int r = 0; r < round.count; ++r) {
            const bool whileCounting = !round.aside || r % 2 == 0;
            SCOPED_TRACE(testing::Message() << (round.aside ? "made aside " : "in place ") << r
                                            << (whileCounting ? ", while counting" : ", while made aside"));
            const QString tokens[] = {QStringLiteral("ab"), QStringLiteral("ab "), QStringLiteral("b"),
                                      QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("x")};
            QString pressed;
            for (qsizetype i = 0; i < round.tokens; ++i)
                pressed += tokens[random.bounded(round.aside ? 2 : 6)];
            QList<Range> matches;
            for (qsizetype at = pressed.indexOf(QStringLiteral("ab")); at >= 0; at = pressed.indexOf(QStringLiteral("ab"), at + 2))
                matches.append(Range(at, 2));
            ASSERT_EQ(round.aside, matches.size() >= TextFinder::piecesReplacedAside);

            EditorHarness editor;
            editor.load(pressed);
            TextFinder& finder = *editor.view.textFinder();
            finder.setSearchString(QStringLiteral("ab"));
            finder.setReplacementString(QStringLiteral("Q"));
            if (!whileCounting)
                ASSERT_EQ(matchesFound(finder), matches);
            finder.replaceAll();
            ASSERT_TRUE(finder.isReplacingAll());

            // Where each character now stood when the Replace All was pressed; -1 for the writer's.
            QList<qsizetype> origin(pressed.size());
            for (qsizetype i = 0; i < pressed.size(); ++i)
                origin[i] = i;
            TextStorage& storage = editor.storage;
            const int passes = 1 + random.bounded(4);
            for (int pass = 0; pass < passes; ++pass) {
                const Order order = Order(random.bounded(4));
                const int edits = order == Order::Alone ? 1 : 2 + random.bounded(round.aside ? 400 : 60);
                // The places of a pass in the order it makes them, far enough apart that each
                // stays where it was meant to be as the others go in.
                QList<qsizetype> places;
                for (int e = 0; e < edits; ++e)
                    places.append(random.bounded(int(storage.length() + 1)));
                if (order == Order::Forwards || order == Order::Backwards) {
                    std::sort(places.begin(), places.end());
                    for (qsizetype e = 1; e < places.size(); ++e)
                        places[e] = std::max(places[e], places[e - 1] + 3);
                    if (order == Order::Backwards)
                        std::reverse(places.begin(), places.end());
                }
                storage.beginEditing();
                qsizetype moved = 0;  // by the edits before, for a pass from the start on
                for (qsizetype place : places) {
                    if (order == Order::Forwards)
                        place += moved;
                    place = std::min(place, storage.length());
                    const qsizetype removed = std::min<qsizetype>(random.bounded(3), storage.length() - place);
                    const QString typed(random.bounded(3), u'#');
                    const Range range(place, removed);
                    ASSERT_TRUE(editor.view.shouldChangeTextInRange(range, typed));
                    storage.replaceCharacters(range, typed);
                    origin.remove(place, removed);
                    origin.insert(place, typed.size(), -1);
                    moved += typed.size() - removed;
                }
                if (random.bounded(2) == 0) {
                    const Range whole = storage.editedRange();
                    ASSERT_TRUE(editor.view.shouldChangeTextInRange(whole, std::nullopt));
                    storage.addAttribute(TextAttribute::Ligature, 1, whole);
                }
                storage.endEditing();
                editor.view.didChangeText();
            }
            const QString edited = storage.string();
            ASSERT_TRUE(waitForSearches(finder));

            // The reference: where each character as pressed stands now, and the matches whose
            // characters all stand side by side, each replaced where it stands.
            QList<qsizetype> now(pressed.size(), -1);
            for (qsizetype i = 0; i < origin.size(); ++i)
                if (origin[i] >= 0)
                    now[origin[i]] = i;
            QString expected;
            qsizetype copied = 0;
            qsizetype kept = 0;
            for (const Range& match : std::as_const(matches)) {
                const qsizetype at = now[match.location];
                if (at < 0 || now[match.end() - 1] != at + match.length - 1)
                    continue;
                expected += QStringView(edited).mid(copied, at - copied);
                expected += QStringLiteral("Q");
                copied = at + match.length;
                ++kept;
            }
            expected += QStringView(edited).mid(copied);
            ASSERT_TRUE(storage.string() == expected) << "kept " << kept << " of " << matches.size();
            EXPECT_EQ(finder.lastReplacedCount(), kept);
        }
    }
}

// A Replace All given while the count of a long text is still coming, the writer typing on
// without a pause (a key at nearly every turn of the event loop): it lands after one count and
// one making of its text, not a count after every key; the keys stay as typed. Bounded by a count
// of keys.
TEST(Find, AReplaceAllGivenWhileTheCountIsComingLandsWhileTheWriterTypesOn)
{
    const QString original = QStringLiteral("the cat and the dog\n").repeated(100000);
    EditorHarness editor;
    editor.load(original);
    TextFinder& finder = *editor.view.textFinder();
    finder.setSearchString(QStringLiteral("the"));
    finder.setReplacementString(QStringLiteral("THE"));
    const qsizetype at = original.size() / 2;
    editor.view.setSelectedRange(Range(at, 0));
    finder.replaceAll();
    ASSERT_FALSE(finder.hasCurrentMatches()) << "the count is coming";
    const int most = 3000;
    int typed = 0;
    int typedWhenLanded = -1;
    QEventLoop loop;
    QTimer writer;
    writer.setInterval(1);
    QObject::connect(&writer, &QTimer::timeout, &loop, [&] {
        if (typed == most || typedWhenLanded >= 0) {
            loop.quit();
            return;
        }
        editor.view.insertText(QStringLiteral("x"));
        ++typed;
    });
    QObject::connect(&finder, &TextFinder::replaceAllEnded, &loop, [&] { typedWhenLanded = typed; });
    writer.start();
    loop.exec();
    ASSERT_GE(typedWhenLanded, 0) << "not in place after " << most << " keys";
    ASSERT_TRUE(waitForSearches(finder));
    const auto replaced = [](QString text) { return text.replace(QStringLiteral("the"), QStringLiteral("THE")); };
    EXPECT_TRUE(editor.storage.string()
                == replaced(original.left(at)) + QString(typed, u'x') + replaced(original.mid(at)));
    EXPECT_EQ(finder.lastReplacedCount(), 200000);
}

struct ReplaceCase {
    const char* name;
    QString before;
    QString search;
    QString replacement;
    bool regex;
    bool all;
    QString after;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, ReplacesAndUndoesInOneStep)
{
    const ReplaceCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    TextFinder& finder = *editor.view.textFinder();
    finder.setRegularExpression(c.regex);
    finder.setSearchString(c.search);
    finder.setReplacementString(c.replacement);
    const QString original = editor.storage.string();
    if (c.all) {
        finder.replaceAll();
    } else {
        finder.findNext(true);
        finder.replace(true);
    }
    ASSERT_TRUE(waitForSearches(finder));
    EXPECT_EQ(editor.state(), inputtest::shown(c.after)) << c.name;
    EXPECT_EQ(editor.view.undoStack()->count(), 1) << c.name;
    editor.view.undo();
    EXPECT_EQ(inputtest::shown(editor.storage.string()), inputtest::shown(original)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Replace,
    ::testing::Values(
        ReplaceCase{"replace selects the next match", "|cat dog cat", "cat", "cow", false, false, "cow dog «cat»"},
        ReplaceCase{"replace all, plain", "|cat dog cat", "cat", "cow", false, true, "|cow dog cow"},
        ReplaceCase{"replace all keeps the caret's place", "cat dog| cat", "cat", "ox", false, true, "ox dog| ox"},
        ReplaceCase{"captures in the template", "|2024-05-01", "(\\d+)-(\\d+)-(\\d+)", "$3.$2.$1", true, true,
                    "|01.05.2024"},
        ReplaceCase{"a dollar kept by a backslash", "|5 items", "(\\d+)", "\\$$1", true, true, "|$5 items"},
        ReplaceCase{"empty matches prefix every line", "|a\nb\r\nc", "^", "> ", true, true, "|> a\n> b\r\n> c"},
        ReplaceCase{"replace one with a capture", "|x=1, y=2", "(\\w)=(\\d)", "$2=$1", true, false, "1=x, «y=2»"}));

// One Replace at a time ends where Replace All does: a match's look-behind and its anchors see
// the text before it, whatever the selection.
TEST(Find, SingleReplacesGiveWhatReplaceAllGives)
{
    const struct {
        const char* text;
        const char* search;
        const char* replacement;
        const char* all;
    } cases[] = {
        {"xab ab", "(?<=a)(b)", "[$1]", "xa[b] a[b]"},
        {"a\nb b\r\nbb", "^b", "B", "a\nB b\r\nBb"},
        {"ab cb", "(?<!a)b", "X", "ab cX"},
        {"one two", "\\b(\\w)(\\w*)$", "$2$1", "one wot"},
    };
    for (const auto& c : cases) {
        QString results[2];
        for (const bool all : {true, false}) {
            EditorHarness editor;
            editor.load(QStringLiteral("|") + QString::fromLatin1(c.text));
            TextFinder& finder = *editor.view.textFinder();
            finder.setRegularExpression(true);
            finder.setSearchString(QString::fromLatin1(c.search));
            finder.setReplacementString(QString::fromLatin1(c.replacement));
            if (all) {
                finder.replaceAll();
                ASSERT_TRUE(waitForSearches(finder));
            } else {
                // Find, then Replace until nothing is left to find after the caret.
                ASSERT_TRUE(finder.findNext(true)) << c.search;
                ASSERT_TRUE(waitForSearches(finder));
                for (int presses = 0; presses < 10 && finder.currentMatchIndex() >= 0 && !finder.didWrap(); ++presses) {
                    finder.replace(true);
                    ASSERT_TRUE(waitForSearches(finder));
                }
            }
            results[all ? 0 : 1] = editor.storage.string();
        }
        EXPECT_EQ(results[0], QString::fromLatin1(c.all)) << c.search;
        EXPECT_EQ(results[1], results[0]) << c.search;
    }
}

TEST(Find, ReplaceAllInASelectionSeesTheTextAroundIt)
{
    const struct {
        const char* text;
        Range selection;
        const char* search;
        const char* after;
        qsizetype replaced;
    } cases[] = {
        // The selection's start is no line start.
        {"ab\nb", Range(1, 3), "^b", "ab\nB", 1},
        // A look-behind sees the character before the selection.
        {"ab ab", Range(1, 1), "(?<=a)b", "aB ab", 1},
        // Matches that reach out of the selection stay.
        {"bbb", Range(0, 2), "b+", "bbb", 0},
    };
    for (const auto& c : cases) {
        EditorHarness editor;
        editor.load(QStringLiteral("|") + QString::fromLatin1(c.text));
        TextFinder& finder = *editor.view.textFinder();
        finder.setRegularExpression(true);
        finder.setSearchString(QString::fromLatin1(c.search));
        finder.setReplacementString(QStringLiteral("B"));
        finder.findNext(false);  // round to the last match: the finder has wrapped
        ASSERT_TRUE(waitForSearches(finder));
        editor.view.setSelectedRange(c.selection);
        finder.performAction(TextFinderAction::ReplaceAllInSelection);
        ASSERT_TRUE(waitForSearches(finder));
        EXPECT_EQ(editor.storage.string(), QString::fromLatin1(c.after)) << c.search;
        if (c.replaced > 0) {
            EXPECT_EQ(finder.lastReplacedCount(), c.replaced) << c.search;
            EXPECT_FALSE(finder.didWrap()) << "a replacement is no wrap: " << c.search;
        }
    }
}

// Replace All in a selection made with the keyboard changes the selected text only. Whole lines
// chosen with Shift+Down end at the start of the line below: "^" there begins a line that is not
// chosen, while "$" and "\b" at an edge count when the chosen text itself ends a line or a word.
TEST(Find, ReplaceAllInASelectionChosenWithTheKeysChangesOnlyWhatIsChosen)
{
    const struct {
        const char* name;
        const char* text;  // "|" marks the caret
        Qt::Key key;       // pressed with Shift, as often as told
        int presses;
        const char* search;
        const char* replacement;
        const char* after;
    } cases[] = {
        {"two whole lines, ^", "|one\ntwo\nthree", Qt::Key_Down, 2, "^", "> ", "> one\n> two\nthree"},
        {"two whole lines, $", "|one\ntwo\nthree", Qt::Key_Down, 2, "$", ";", "one;\ntwo;\nthree"},
        {"two whole lines ending in CR LF, ^", "|one\r\ntwo\r\nthree", Qt::Key_Down, 2, "^", "> ",
         "> one\r\n> two\r\nthree"},
        {"one whole line, ^$", "one\n|\n\nfour", Qt::Key_Down, 1, "^$", "-", "one\n-\n\nfour"},
        {"a line without its end, ^ and $", "one\n|two\nthree", Qt::Key_End, 1, "^|$", "|", "one\n|two|\nthree"},
        {"a word and the space after, \\b", "one |two three", Qt::Key_Right, 4, "\\b", "|", "one |two| three"},
        {"the space before a word and the word, \\b", "one| two three", Qt::Key_Right, 4, "\\b", "|", "one |two| three"},
        {"the middle of a line, ^", "o|ne two", Qt::Key_Right, 4, "^", "> ", "one two"},
    };
    for (const auto& c : cases) {
        EditorHarness editor;
        editor.install<MarkdownTextInputProcessor>();
        editor.load(QString::fromLatin1(c.text));
        for (int i = 0; i < c.presses; ++i) {
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::ShiftModifier);
            QApplication::sendEvent(&editor.view, &press);
        }
        ASSERT_GT(editor.view.selectedRange().length, 0) << c.name;
        TextFinder& finder = *editor.view.textFinder();
        finder.setRegularExpression(true);
        finder.setSearchString(QString::fromLatin1(c.search));
        finder.setReplacementString(QString::fromLatin1(c.replacement));
        finder.performAction(TextFinderAction::ReplaceAllInSelection);
        ASSERT_TRUE(waitForSearches(finder));
        EXPECT_EQ(inputtest::shown(editor.storage.string()), inputtest::shown(QString::fromLatin1(c.after))) << c.name;
        // One undo step brings the text back whole.
        if (editor.storage.string() != QString::fromLatin1(c.text).remove(QLatin1Char('|'))) {
            editor.view.undo();
            EXPECT_EQ(inputtest::shown(editor.storage.string()),
                      inputtest::shown(QString::fromLatin1(c.text).remove(QLatin1Char('|'))))
                << c.name;
        }
    }
}

TEST(Find, RichTextKeepsItsAttributesAroundReplacements)
{
    EditorHarness editor;
    editor.install<RTFTextInputProcessor>();
    editor.view.setDocumentFormat(1);
    editor.load(QStringLiteral("plain bold plain"));
    QFont bold = editor.view.font();
    bold.setBold(true);
    editor.storage.addAttribute(TextAttribute::Font, QVariant::fromValue(bold), Range(6, 4));
    TextFinder& finder = *editor.view.textFinder();
    finder.setSearchString(QStringLiteral("bold"));
    finder.setReplacementString(QStringLiteral("heavy"));
    finder.replaceAll();
    ASSERT_TRUE(waitForSearches(finder));
    ASSERT_EQ(editor.storage.string(), QStringLiteral("plain heavy plain"));
    EXPECT_TRUE(TextAttributeValues::font(editor.storage.attributesAtIndex(6)).bold());
    EXPECT_TRUE(TextAttributeValues::font(editor.storage.attributesAtIndex(10)).bold());
    EXPECT_FALSE(TextAttributeValues::font(editor.storage.attributesAtIndex(12)).bold());
}

TEST(Find, HighlightsAreDrawnNeverStored)
{
    EditorHarness editor;
    editor.load(QStringLiteral("one two one two one"));
    TextFinder& finder = *editor.view.textFinder();
    finder.setSearchString(QStringLiteral("two"));
    finder.setHighlighting(true);
    ASSERT_TRUE(waitForSearches(finder));
    QuilloLayoutManager* layout = editor.view.layoutManager();
    for (const Range& match : {Range(4, 3), Range(12, 3)}) {
        EXPECT_TRUE(layout->temporaryAttributesAtCharacterIndex(match.location).contains(TextAttribute::BackgroundColor));
        EXPECT_FALSE(editor.storage.attributesAtIndex(match.location).contains(TextAttribute::BackgroundColor));
    }
    EXPECT_FALSE(layout->temporaryAttributesAtCharacterIndex(0).contains(TextAttribute::BackgroundColor));
    // Nothing reached the undo stack, and closing the bar takes the marks away.
    EXPECT_EQ(editor.view.undoStack()->count(), 0);
    finder.setHighlighting(false);
    EXPECT_FALSE(layout->temporaryAttributesAtCharacterIndex(4).contains(TextAttribute::BackgroundColor));
}

// After edits the matches are found again once typing pauses, on a copy of the text away from the
// event loop, and taken only while they still describe the text: whenever the bar is told of
// current matches, they are those of the text as it stands then, also when edits came while a
// search ran; and the last edit's match is counted and highlighted.
TEST(Find, AfterEditsTheMatchesFollowTheTextOnceTypingPauses)
{
    struct RecordingBar : TextFinderBar {
        TextFinder* finder = nullptr;
        const TextStorage* storage = nullptr;
        QList<std::pair<qsizetype, qsizetype>> told;  // the count given, the text's count then
        void showFindBar(bool) override {}
        void hideFindBar() override {}
        bool isFindBarVisible() const override { return true; }
        void finderDidUpdate() override
        {
            // While the count is still coming, a bar shows none.
            if (finder->hasCurrentMatches())
                told.append({finder->matches().size(), storage->string().count(QStringLiteral("cat"))});
        }
    };
    // Runs the event loop for a while, or until `done`.
    const auto runEvents = [](int milliseconds, const std::function<bool()>& done = {}) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds && !(done && done())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    };
    EditorHarness editor;
    editor.load(QStringLiteral("cat dog ").repeated(250000));
    TextFinder& finder = *editor.view.textFinder();
    RecordingBar bar;
    bar.finder = &finder;
    bar.storage = &editor.storage;
    finder.setBar(&bar);
    finder.setSearchString(QStringLiteral("cat"));
    finder.setHighlighting(true);
    ASSERT_TRUE(waitForSearches(finder));
    ASSERT_EQ(finder.matches().size(), 250000);
    for (int i = 0; i < 12; ++i) {
        editor.view.setSelectedRange(Range(editor.storage.length(), 0));
        editor.view.insertText(QStringLiteral("cat "));
        // Some pauses are long enough for a search to start, and the next edit comes while it runs.
        runEvents(i % 3 == 0 ? 170 : 10);
    }
    const qsizetype last = editor.storage.length() - 4;
    editor.view.scrollRangeToVisible(Range(last, 0));
    runEvents(10000, [&] { return !bar.told.isEmpty() && bar.told.last().first == 250012; });
    ASSERT_FALSE(bar.told.isEmpty());
    EXPECT_EQ(bar.told.last().first, 250012);
    for (const auto& [given, current] : bar.told)
        EXPECT_EQ(given, current);
    EXPECT_TRUE(editor.view.layoutManager()->temporaryAttributesAtCharacterIndex(last).contains(TextAttribute::BackgroundColor));
    finder.setBar(nullptr);
}

TEST(Find, TheCurrentMatchComesIntoViewAlsoInTypewriterMode)
{
    for (const bool typewriter : {false, true}) {
        EditorHarness editor;
        editor.view.resize(500, 300);
        editor.view.show();
        QString text;
        for (int line = 0; line < 400; ++line)
            text += QStringLiteral("line %1 of the text\n").arg(line);
        text += QStringLiteral("needle\n");
        for (int line = 0; line < 50; ++line)
            text += QStringLiteral("after %1\n").arg(line);
        editor.load(QStringLiteral("|") + text);
        if (typewriter)
            editor.view.toggleTypewriterMode();
        TextFinder& finder = *editor.view.textFinder();
        finder.setSearchString(QStringLiteral("needle"));
        ASSERT_TRUE(finder.findNext(true));
        ASSERT_TRUE(waitForSearches(finder));
        EXPECT_TRUE(editor.view.isSelectionVisible()) << "typewriter " << typewriter;
        if (typewriter) {
            // Centred: the match's line is in the middle band of the view.
            const QRectF caret = editor.view.layoutManager()->insertionPointRect(editor.view.selectedRange().end());
            const double onScreen =
                caret.center().y() + editor.view.textContainerInset().height() - editor.view.verticalScrollBar()->value();
            EXPECT_NEAR(onScreen, editor.view.viewport()->height() / 2.0, caret.height()) << "typewriter";
            editor.view.toggleTypewriterMode();
        }
    }
}

} // namespace
