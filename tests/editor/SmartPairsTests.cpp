// Smart pairs through the Markdown processor and an unshown editor view: pairing, wrapping,
// typing over, deleting an empty pair, and forgetting pairs the caret has left.

#include "InputTestSupport.h"

#include "editor/input/MarkdownTextInputProcessor.h"

#include <gtest/gtest.h>

using inputtest::EditorHarness;
using platform::Range;

namespace {

// In before and after, "|" marks the caret and «…» a selection, as the cases below use them.
struct PairCase {
    const char* name;
    QString before;
    QStringList steps;  // typed text, "<BS>" backward delete, "<R>" / "<L>" caret moves, "@n" caret at n,
                        // "@n:k" k characters selected from n
    QString after;
};

// This makes GoogleTest print a failing parameter by its name instead of by its raw bytes.
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

// A text step is typed one character at a time, so "(abc" is four separate insertions. Each one
// reaches the input processor as a keystroke would.
void perform(TextView& view, const QString& step)
{
    if (step == QLatin1String("<BS>"))
        view.deleteBackward();
    else if (step == QLatin1String("<R>"))
        view.moveRight();
    else if (step == QLatin1String("<L>"))
        view.moveLeft();
    else if (step.startsWith(u'@')) {
        // "@4:1" splits into "4" and "1", giving Range(4, 1). "@2" has no length, giving Range(2,
        // 0). Text that is not a number converts to 0.
        const QStringList at = step.mid(1).split(u':');
        view.setSelectedRange(Range(at.at(0).toLongLong(), at.size() > 1 ? at.at(1).toLongLong() : 0));
    }
    else
        for (const QChar c : step)
            view.insertText(QString(c));
}

class SmartPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(SmartPairs, TypingGivesTheExpectedTextAndCaret)
{
    const PairCase& c = GetParam();
    EditorHarness editor;
    // Smart pairs are switched on before the text is loaded, so the very first keystroke is
    // already handled by the processor.
    editor.install<MarkdownTextInputProcessor>()->setSmartPairs(true);
    editor.load(c.before);
    for (const QString& step : c.steps)
        perform(editor.view, step);
    EXPECT_EQ(editor.state(), inputtest::shown(c.after));
}

// Trace of "ClosingOverASelectionFromThePendingCloser": "x " plus "(ab" gives "x (ab) z" with the
// caret at 5. "@5:2" selects ") ", and typing ")" replaces both, leaving "x (ab)|z". In
// "MovingOntoTheStartForgetsThePair", position 2 is the opening "(", so the later ")" is inserted
// rather than typed over.
const PairCase pairCases[] = {
    {"BracketPairsAndStepsOver", "|", {"("}, "(|)"},
    {"ClosingBracketStepsOverTheInsertedOne", "|", {"(", ")"}, "()|"},
    {"BeforeALetterNoPair", "|abc", {"("}, "(|abc"},
    {"BeforeADigitNoPair", "|1", {"["}, "[|1"},
    {"QuoteAfterALetterAlone", "a|", {"\""}, "a\"|"},
    {"QuoteAfterASpacePairs", "a |", {"\""}, "a \"|\""},
    {"QuoteAtTheStartOfTheText", "|", {"'"}, "'|'"},
    {"QuoteAtTheStartOfALine", "a\n|", {"\""}, "a\n\"|\""},
    {"QuoteStepsOverItsPartner", "|", {"\"", "\""}, "\"\"|"},
    {"SelectionIsWrapped", "a «word» b", {"["}, "a [word]| b"},
    {"BackspaceRemovesAnEmptyPair", "x |", {"(", "<BS>"}, "x |"},
    {"BackspaceInsideAFilledPairIsOrdinary", "|", {"(a", "<BS>"}, "(|)"},
    {"TypedTextGrowsThePair", "|", {"(abc", ")"}, "(abc)|"},
    {"ClosingOverTheSelectedPendingCloserReplacesIt", "|", {"(abc", "@4:1", ")"}, "(abc)|"},
    {"ClosingOverASelectionFromThePendingCloser", "x | z", {"(ab", "@5:2", ")"}, "x (ab)|z"},
    {"QuoteOverTheSelectedPendingQuoteReplacesIt", "|", {"\"ab", "@3:1", "\""}, "\"ab\"|"},
    {"NestedPairsCloseInTurn", "|", {"([", "]", ")"}, "([])|"},
    {"LeavingPastTheEndForgetsThePair", "|", {"(", "<R>", ")"}, "())|"},
    {"MovingOntoTheStartForgetsThePair", "x |", {"(", "@2", "@3", ")"}, "x ()|)"},
    {"MovingBeforeThePairKeepsIt", "x |", {"(", "@0", "@3", ")"}, "x ()|"},
    {"AngleBracketsPair", "|", {"<"}, "<|>"},
    {"ClosingAngleWithoutAPairIsOrdinary", "a|", {">"}, "a>|"},
    {"PlainTextIsOrdinary", "|", {"ab"}, "ab|"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SmartPairs, ::testing::ValuesIn(pairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With pairing off, a lone bracket gets no partner and records no history. A selection is still
// wrapped, and the caret ends after the closer.
TEST(SmartPairsSetting, OffLeavesTypingAloneButStillWrapsSelections)
{
    EditorHarness editor;
    MarkdownTextInputProcessor* processor = editor.install<MarkdownTextInputProcessor>();
    processor->setSmartPairs(false);
    editor.load(QStringLiteral("|"));
    editor.view.insertText(QStringLiteral("("));
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("(|")));
    EXPECT_TRUE(processor->textCompletion().completionHistory().isEmpty());

    editor.load(QStringLiteral("«word»"));
    editor.view.insertText(QStringLiteral("["));
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("[word]|")));
    // A wrap leaves nothing to type over.
    EXPECT_TRUE(processor->textCompletion().completionHistory().isEmpty());
}

// The view reads the item's checked state on each call and passes the inverse on to the
// processor's completion engine.
TEST(SmartPairsSetting, TheViewPassesTheSettingOnInstallationAndChange)
{
    EditorHarness editor;
    MarkdownTextInputProcessor* processor = editor.install<MarkdownTextInputProcessor>();
    QAction item;
    item.setCheckable(true);
    item.setChecked(true);  // a checked item turns the setting off
    editor.view.setSmartPairsEnabled(&item);
    EXPECT_FALSE(processor->textCompletion().smartPairs());
    item.setChecked(false);
    editor.view.setSmartPairsEnabled(&item);
    EXPECT_TRUE(processor->textCompletion().smartPairs());
}

// Undo removes the opener and its partner together, restoring the caret before them.
TEST(SmartPairsUndo, APairIsOneUndoStep)
{
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>()->setSmartPairs(true);
    editor.load(QStringLiteral("a |"));
    editor.view.insertText(QStringLiteral("("));
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("a (|)")));
    editor.view.undo();
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("a |")));
    editor.view.redo();
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a ()"));
}

// The engine is driven directly, so the text must be edited by hand to match what an editor would
// do. storageLength 4 is the two characters of "x " plus the two-character pair.
TEST(SmartPairsEngine, NodesFollowTheTextLength)
{
    TextCompletion completion;
    AttributedString text(QStringLiteral("x "));
    Range caret;
    const std::optional<QString> pair = completion.completeInput(QStringLiteral("{"), text, Range(1, 0), &caret);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(*pair, QStringLiteral("{}"));
    EXPECT_EQ(caret, Range(2, 0));
    ASSERT_EQ(completion.completionHistory().size(), 1);
    const TextCompletionNode node = completion.completionHistory().first();
    EXPECT_EQ(node.range(), Range(1, 2));
    EXPECT_EQ(node.storageLength(), 4);
    EXPECT_EQ(node.startToken(), QStringLiteral("{"));
    EXPECT_EQ(node.endToken(), QStringLiteral("}"));

    // The text becomes "x{abc} ". The node's range must stretch from (1, 2) to (1, 5) to cover
    // "{abc}", and the "}" then sits at position 5.
    text.replaceCharacters(Range(1, 0), QStringLiteral("{}"));
    text.replaceCharacters(Range(2, 0), QStringLiteral("abc"));
    completion.didChangeSelectedRange(Range(2, 0), text);  // the pair's own caret move
    completion.didChangeSelectedRange(Range(5, 0), text);
    ASSERT_EQ(completion.completionHistory().size(), 1);
    EXPECT_EQ(completion.completionHistory().first().range(), Range(1, 5));
    EXPECT_TRUE(completion.hasEndToken(QStringLiteral("}"), 5));
    EXPECT_FALSE(completion.hasEndToken(QStringLiteral(")"), 5));
    // A backward delete inside a filled pair is not the pair's.
    EXPECT_TRUE(completion.completionRangeForProposedRange(Range(5, 0), text).isNotFound());
}

} // namespace
