// The editor's patterns over text on which ICU gives up: a search that overflows ICU's stack, or
// one that backtracks past its time limit. Each row first shows that the pattern fails on the
// row's text through the facade, as the editor runs it; then the text goes through every path of
// the editor that runs patterns on the event loop (highlighting as it opens, scrolls and is
// typed in, Return, the emphasis command, line endings, paste, focus mode, the counters, find and
// replace). Nothing may be thrown past them, the text stays as the writer made it, and what the
// failing pattern does not colour, the others still do.

#include "editor/attributes/MarkdownHighlightPatterns.h"
#include "editor/find/TextFinder.h"
#include "editor/fonts/FontManager.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/GuardedRegex.h"
#include "editor/text/TextCounters.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextView.h"
#include "platform/UserDefaults.h"
#include "regex/RegexFacadeAdditions.h"
#include "support/FinderSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>

#include <unicode/utypes.h>

using platform::Range;
namespace Patterns = MarkdownHighlightPatterns;

namespace {

struct FailureCase {
    const char* name;
    QString pattern;          // as the editor runs it
    RXRegexOptions options;
    qint32 timeLimit;         // the limit the editor's path sets for it
    UErrorCode status;        // how ICU gives up on the text
    QString text;             // the writer's text
    qsizetype markupAt;       // a character another pattern still colours
    bool typedInFindBar;      // the writer's own pattern, searched for in the find bar
    bool givesUpAsItOpens;    // the highlighter runs the pattern on it and gives up
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

const QString listLine = QStringLiteral("- item\n");

FailureCase passCase(const char* name, const QString& pattern, RXRegexOptions options, const QString& line)
{
    return {name, pattern, options, GuardedRegex::passTimeLimit, U_REGEX_TIME_OUT, listLine + line + u'\n', 0, false,
            true};
}

std::vector<FailureCase> failureCases()
{
    const RXRegexOptions pass = RXCaseless | RXMultiline;
    const RXRegexOptions emphasis = RXCaseless | RXDotAll;
    // Runs that each start a match which only the end of the line can refuse, so the search tries
    // every pair of characters of a line as long as a laid-out piece of a paragraph.
    const QString italics = QStringLiteral("*a ").repeated(1700);
    const QString bolds = QStringLiteral("**a ").repeated(1300);
    return {
        passCase("Header", Patterns::atxHeader(1), pass, QStringLiteral("# ") + QStringLiteral("a[").repeated(4000)),
        passCase("Link", Patterns::link, pass, QStringLiteral("[").repeated(8000)),
        passCase("Html", Patterns::html, pass, QStringLiteral("<a").repeated(4000)),
        passCase("BoldWordBounded", Patterns::boldWordBounded, emphasis, bolds),
        passCase("ItalicWordBounded", Patterns::italicWordBounded, emphasis, italics),
        passCase("BoldAsterisks", Patterns::boldAsterisks, emphasis, bolds),
        passCase("ItalicAsterisks", Patterns::italicAsterisks, emphasis, italics),
        // Key and value lines at the top, each with an emphasis that is coloured all the same. (The
        // highlighter may measure the block without running the pattern over all of it.)
        {"Metadata", Patterns::metadata, RXNoOptions, GuardedRegex::passTimeLimit, U_REGEX_STACK_OVERFLOW,
         QStringLiteral("a: **b**\n").repeated(25000) + QStringLiteral("text"), 3, false, false},
        {"FindBarPatternOverflowsTheStack", QStringLiteral("(a|b)*c"), RXCaseless | RXMultiline,
         GuardedRegex::wholeTextTimeLimit, U_REGEX_STACK_OVERFLOW,
         listLine + QStringLiteral("ab").repeated(300000) + u'\n', 0, true, false},
        {"FindBarPatternBacktracksWithoutEnd", QStringLiteral("(.*.*)*c"), RXCaseless | RXMultiline,
         GuardedRegex::wholeTextTimeLimit, U_REGEX_TIME_OUT,
         listLine + QStringLiteral("ab").repeated(300000) + u'\n', 0, true, false},
    };
}

QColor markupColor()
{
    return *QuilloThemeController::sharedThemeController().currentTheme()->themeMarkdownMarkupColor();
}

struct FocusDelegate : TextFocusDelegate {
    void focusRect(const QRectF&, const QRectF&) override {}
};

class PatternFailures : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        QuilloThemeController::sharedThemeController().setupLightTheme();
        platform::UserDefaults::standard().setObject(QuilloDefaultsKey::MarkdownSyntaxHighlighting, QVariant());
        view.resize(700, 500);
        view.show();
    }

    void open(const QString& text)
    {
        storage.setText(AttributedString(text));
        counters.setAttributedString(&storage);
        storage.setTextCounters(&counters);
        view.setTextStorage(&storage);
        view.setInputProcessor(std::make_unique<MarkdownTextInputProcessor>(view, storage));
        view.didFinishFirstLayout();
        view.setSelectedRange(Range(0, 0));
    }

    bool isMarkup(qsizetype index) const
    {
        return view.layoutManager()->temporaryAttributesAtCharacterIndex(index).value(TextAttribute::ForegroundColor)
               == QVariant::fromValue(markupColor());
    }

    // An edit at a place in the text, then its undo: the text is back as it was.
    void editAndUndo(const char* what, qsizetype at, const std::function<void()>& edit)
    {
        const QString before = storage.string();
        view.setSelectedRange(Range(at, 0));
        EXPECT_NO_THROW(edit()) << what;
        EXPECT_NE(storage.string(), before) << what;
        EXPECT_NO_THROW(view.undo()) << what;
        EXPECT_EQ(storage.string(), before) << what;
    }

    TextStorage storage;
    TextCounters counters;
    TextView view;
};

TEST_P(PatternFailures, TheEditorGoesOnWithoutWhatThePatternWouldHaveFound)
{
    const FailureCase& c = GetParam();

    // The pattern fails on this text, with the limit the editor's path sets.
    try {
        const RXMatchLimits limits(c.timeLimit);
        RegexFacadeAdditions::enumerateStringsMatchedByRegex(c.text, c.pattern, c.options, RXWholeRange, nullptr,
                                                             RXEnumerationNoCapturedStrings,
                                                             [](qsizetype, const QString*, const Range*, bool*) {});
        ADD_FAILURE() << "ICU did not give up on the text";
    } catch (const RXException& e) {
        EXPECT_EQ(e.userInfo().value(RXICURegexErrorCodeErrorKey).toInt(), int(c.status)) << e.reason().toStdString();
    }

    // Highlighting as the text opens, scrolls away and back.
    const qint64 gaveUp = GuardedRegex::gaveUpCount();
    ASSERT_NO_THROW(open(c.text));
    EXPECT_EQ(storage.string(), c.text);
    if (c.givesUpAsItOpens)
        EXPECT_GT(GuardedRegex::gaveUpCount(), gaveUp) << "the pattern gave up while the text opened";
    EXPECT_TRUE(isMarkup(c.markupAt)) << "the other patterns still colour the text";
    EXPECT_NO_THROW(view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum()));
    EXPECT_NO_THROW(view.verticalScrollBar()->setValue(0));

    // Typing in the line the pattern gives up on, Return after it, the emphasis command there.
    const qsizetype line = c.text.indexOf(u'\n') + 1;
    const qsizetype lineEnd = c.text.indexOf(u'\n', line) < 0 ? c.text.size() : c.text.indexOf(u'\n', line);
    editAndUndo("typing at the line's start", line, [&] { view.insertText(QStringLiteral("x")); });
    editAndUndo("typing in the line", (line + lineEnd) / 2, [&] { view.insertText(QStringLiteral("x")); });
    editAndUndo("Return at the line's end", lineEnd, [&] { view.insertNewline(); });
    editAndUndo("Bold at the line's end", lineEnd, [&] {
        FontManager& manager = FontManager::sharedFontManager();
        manager.setTag(2);
        view.changeFont(manager);
        manager.setTag(0);
    });
    editAndUndo("Convert Line Endings", 0, [&] { view.convertLineEndings(); });
    QApplication::clipboard()->setText(c.text.left(lineEnd));
    editAndUndo("pasting the text", c.text.size(), [&] { view.paste(); });
    EXPECT_TRUE(isMarkup(c.markupAt));

    // Focus mode and the counters over the same text.
    TextFocus focus;
    FocusDelegate focusDelegate;
    focus.setTextView(&view);
    focus.setDelegate(&focusDelegate);
    view.setTextFocus(&focus);
    focus.setFocusScope(1);
    view.setSelectedRange(Range(line + 2, 0));
    EXPECT_NO_THROW(focus.activateFocus());
    EXPECT_TRUE(focus.active());
    EXPECT_FALSE(focus.focusRect().isNull());
    focus.setFocusScope(0);
    view.setTextFocus(nullptr);
    EXPECT_NO_THROW(counters.updateCounters());
    EXPECT_GT(counters.wordCount(), 0);

    // Find and replace with the pattern as the writer would type it.
    if (c.typedInFindBar) {
        TextFinder& finder = *view.textFinder();
        finder.setRegularExpression(true);
        finder.setHighlighting(true);
        const qint64 searchesGaveUp = GuardedRegex::gaveUpCount();
        EXPECT_NO_THROW(finder.setSearchString(c.pattern));
        ASSERT_TRUE(testsupport::waitForSearches(finder));
        EXPECT_GT(GuardedRegex::gaveUpCount(), searchesGaveUp);
        EXPECT_TRUE(finder.isTooCostly());
        EXPECT_TRUE(finder.matches().isEmpty());
        EXPECT_TRUE(finder.errorMessage().isEmpty()) << "the pattern is valid";
        EXPECT_FALSE(finder.findNext(true));
        finder.setReplacementString(QStringLiteral("y"));
        finder.replaceAll(false);
        EXPECT_EQ(finder.lastReplacedCount(), -1);
        EXPECT_FALSE(finder.replace(true));
        EXPECT_FALSE(finder.isSearching()) << "nothing searches again on this text";
        EXPECT_EQ(storage.string(), c.text);
        // A search that costs what it should finds again.
        finder.setSearchString(QStringLiteral("(ab)+"));
        ASSERT_TRUE(testsupport::waitForSearches(finder));
        EXPECT_FALSE(finder.isTooCostly());
        EXPECT_EQ(finder.matches().size(), 1);
        finder.setHighlighting(false);
    }
    EXPECT_EQ(storage.string(), c.text);
}

INSTANTIATE_TEST_SUITE_P(EveryPattern, PatternFailures, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
