// Moving lines up and down and indenting and outdenting them, through the view's commands with
// the Markdown and plain-text processors: whole paragraphs and partial selections, texts without
// a final line ending, CR LF documents, and the selection kept on the same characters.

#include "InputTestSupport.h"

#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/input/PlainTextInputProcessor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <functional>

using inputtest::EditorHarness;
using inputtest::shown;
using platform::Range;

namespace {

// One table row: the marked text before, the view command to run, and the marked text expected
// after. As the rows show, '|' marks the caret and « » a selection.
struct MoveCase {
    const char* name;
    QString before;
    std::function<void(TextView&)> action;
    QString after;
};

// gtest calls PrintTo to show a parameter in failure messages. Printing only the name keeps the
// QString and std::function members out of them.
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

// Each helper wraps one view command, so a table row can name the command with a plain function
// that converts to the std::function field.
void up(TextView& view) { view.moveSelectionUp(); }
void down(TextView& view) { view.moveSelectionDown(); }
void indent(TextView& view) { view.indentSelection(); }
void outdent(TextView& view) { view.outdentSelection(); }
// Option-Tab goes through insertTabIgnoringFieldEditor. The OptionTabIndents row expects it to
// indent the same way the indent command does.
void optionTab(TextView& view) { view.insertTabIgnoringFieldEditor(); }

// Runs one row with the processor type given as Processor, so the Markdown and plain-text tables
// share the same steps.
template <typename Processor>
void check(const MoveCase& c)
{
    EditorHarness editor;
    editor.install<Processor>();
    editor.load(c.before);
    c.action(editor.view);
    // state() and shown() both render text together with its selection marks, so this one
    // comparison checks the text and the selection at once.
    EXPECT_EQ(editor.state(), shown(c.after));
    // The whole command is one undo step that gives back the text and the selection.
    if (editor.storage.string() != inputtest::parseMarked(c.before).first) {
        // Undo runs only when the text changed. Rows that leave the text as it was, such as
        // UpOnTheOnlyParagraphChangesNothing, skip it, since the command may have recorded no step
        // to undo.
        editor.view.undo();
        EXPECT_EQ(editor.state(), shown(c.before));
    }
}

class MarkdownMoves : public ::testing::TestWithParam<MoveCase> {};
TEST_P(MarkdownMoves, GiveTheExpectedTextAndSelection) { check<MarkdownTextInputProcessor>(GetParam()); }

// The last paragraph is handled differently by direction. Up on "a\nb|c" gives "b|c\na" with no
// trailing break. Down on the last paragraph of "a\nb|" instead leaves an empty line before it:
// "a\n\nb|".
const MoveCase markdownCases[] = {
    {"UpExchangesParagraphsAndKeepsTheCaretOffset", "a\nb|b\nc", up, "b|b\na\nc"},
    {"UpOnTheFirstParagraphPutsItBack", "a|a\nb", up, "a|a\nb"},
    {"UpOnALastParagraphWithoutLineEndingAddsNoLineBreak", "a\nb|c", up, "b|c\na"},
    {"UpOnALastCRLFParagraphTakesItsSeparatorAlong", "x\r\na\r\nb|", up, "x\r\nb|\r\na"},
    {"UpOnTheOnlyParagraphChangesNothing", "a|b", up, "a|b"},
    {"UpWithAWholeParagraphSelected", "a\n«bc»\nd", up, "«bc»\na\nd"},
    {"UpMovesTwoWholeParagraphs", "a\n«b\nc»\nd", up, "«b\nc»\na\nd"},
    {"UpMovesOnlySelectedWordsToTheParagraphAbove", "one\ntwo «three» four", up, "«three»one\ntwo  four"},
    {"UpInACRLFDocument", "a\r\nb|\r\nc", up, "b|\r\na\r\nc"},
    {"DownExchangesParagraphs", "a|\nb\nc", down, "b\na|\nc"},
    {"DownBeforeALastParagraphWithoutLineEnding", "a\nb|\nc", down, "a\nc\nb|\n"},
    {"DownOnTheLastParagraphLeavesAnEmptyLineBeforeIt", "a\nb|", down, "a\n\nb|"},
    {"DownMovesSelectedWordsToTheNextParagraph", "one «two»\nthree", down, "one \n«two»three"},
    {"DownInACRLFDocumentAddsACRLF", "a|\r\nb", down, "b\r\na|\r\n"},
    {"IndentThreeLinesKeepsTheSelection", "«a\nb\nc»", indent, "\t«a\n\tb\n\tc»"},
    {"IndentAtACaret", "ab|c", indent, "\tab|c"},
    {"IndentSelectionInsideALine", "a«b»c\nd", indent, "\ta«b»c\nd"},
    {"IndentOnAnEmptyLineChangesNothing", "a\n|\nb", indent, "a\n|\nb"},
    {"OptionTabIndents", "x|", optionTab, "\tx|"},
    {"OutdentRemovesTabs", "\t«a\n\tb\n\tc»", outdent, "«a\nb\nc»"},
    {"OutdentRemovesOneOfFourSpaces", "    x|", outdent, "   x|"},
    {"OutdentWithFewerThanFourSpacesChangesNothing", "  x|", outdent, "  x|"},
    {"OutdentOnlyIndentedLinesMoveTheSelection", "«a\n\tb»", outdent, "«a\nb»"},
    {"OutdentAtTheStartOfTheFirstLine", "|\tab", outdent, "|ab"},
};

// The generator turns each row's name into its test name, so names must be unique within a table
// and hold only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, MarkdownMoves, ::testing::ValuesIn(markdownCases),
                         [](const auto& info) { return std::string(info.param.name); });

class PlainTextMoves : public ::testing::TestWithParam<MoveCase> {};
TEST_P(PlainTextMoves, GiveTheExpectedTextAndSelection) { check<PlainTextInputProcessor>(GetParam()); }

// Fewer rows here check that the plain-text processor takes the same commands. The first row
// checks that Up on a last paragraph keeps the document's CR LF separator.
const MoveCase plainCases[] = {
    {"UpOnTheLastParagraphKeepsTheDocumentsLineEnding", "a\r\nb|", up, "b|\r\na"},
    {"DownExchangesParagraphs", "a|\nb\n", down, "b\na|\n"},
    {"IndentUsesTheTabAction", "«a\nb»", indent, "\t«a\n\tb»"},
    {"OutdentRemovesATab", "\ta|", outdent, "a|"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlainTextMoves, ::testing::ValuesIn(plainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On an empty text, the Markdown processor's handlers return false. The plain-text processor's
// handlers return true, and the text stays empty.
TEST(MoveLinesEmptyText, MarkdownBeepsAndDeclinesPlainTextGoesOn)
{
    EditorHarness editor;
    MarkdownTextInputProcessor* markdown = editor.install<MarkdownTextInputProcessor>();
    editor.load(QStringLiteral("|"));
    EXPECT_FALSE(markdown->handleMoveSelectionUp());
    EXPECT_FALSE(markdown->handleMoveSelectionDown());
    EXPECT_FALSE(markdown->handleIndentSelection());
    EXPECT_FALSE(markdown->handleOutdentSelection());

    // The plain-text processor is installed into the same harness while the empty text is still
    // loaded.
    PlainTextInputProcessor* plain = editor.install<PlainTextInputProcessor>();
    EXPECT_TRUE(plain->handleMoveSelectionUp());
    EXPECT_TRUE(plain->handleMoveSelectionDown());
    EXPECT_TRUE(plain->handleIndentSelection());
    EXPECT_TRUE(plain->handleOutdentSelection());
    // The handlers return true, yet the state is still "|", so the commands were taken without
    // changing the text or the caret.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("|")));
}

// The clipboard is filled first and checked after the move, so any move that went through the
// system clipboard would show here.
TEST(MoveLinesKillBuffer, AMoveLeavesTheClipboardAlone)
{
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    // QClipboard::setMimeData takes ownership of the QMimeData, so it is not deleted here.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("clipboard"));
    QApplication::clipboard()->setMimeData(data);
    // "a\nb|" makes Up move a last paragraph, which is the case that carries a separator along
    // with it.
    editor.load(QStringLiteral("a\nb|"));
    editor.view.moveSelectionUp();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("clipboard"));
}

} // namespace
