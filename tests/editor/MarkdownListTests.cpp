// Markdown lists: the parse of a list line, and Return, Option-Return, Tab, Shift-Tab, the list
// commands, toggling the list type and moving items, driven through an unshown editor view
// with the Markdown processor installed.

#include "InputTestSupport.h"

#include "editor/input/MarkdownTextInputProcessor.h"

#include <gtest/gtest.h>

#include <functional>

using inputtest::EditorHarness;
using platform::Range;

namespace {

// --- Parsing ---------------------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    QString line;
    bool isItem;
    // Nesting level read from the leading spaces and tabs. In the cases below, two or four spaces
    // give 1, five spaces give 2, and a tab followed by four spaces gives 2.
    quint64 depth;
    qint64 number;  // -1 for a bullet item
    // The bullet character; parse reports 0 for ordered items.
    char16_t mark;
    // False when nothing but blanks and the line ending follows the mark.
    bool hasText;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ListItemParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ListItemParse, RecognisesTheItem)
{
    const ParseCase& c = GetParam();
    const std::optional<ListItem> item = ListItem::parse(c.line);
    ASSERT_EQ(item.has_value(), c.isItem);
    // A line that is not an item has nothing more to check.
    if (!item)
        return;
    EXPECT_EQ(item->depth(), c.depth);
    EXPECT_EQ(item->hasText(), c.hasText);
    // A negative number selects the bullet checks.
    if (c.number < 0) {
        EXPECT_FALSE(item->isOrdered());
        EXPECT_EQ(item->mark(), c.mark);
    } else {
        EXPECT_TRUE(item->isOrdered());
        EXPECT_EQ(item->number(), quint64(c.number));
        EXPECT_EQ(item->mark(), 0);
    }
}

// Numbers that are too large are capped, so 99999999999 reads as 2147483647. A mark needs a space
// or tab after it, and only a full stop ends a number.
const ParseCase parseCases[] = {
    {"Bullet", "* a", true, 0, -1, u'*', true},
    {"Plus", "+ a", true, 0, -1, u'+', true},
    {"Hyphen", "- a\n", true, 0, -1, u'-', true},
    {"Numbered", "12. text", true, 0, 12, 0, true},
    {"TabAfterTheMark", "-\tx", true, 0, -1, u'-', true},
    {"EmptyItem", "* ", true, 0, -1, u'*', false},
    {"EmptyItemWithLineEnding", "1. \r\n", true, 0, 1, 0, false},
    {"TwoSpacesAreOneLevel", "  - x", true, 1, -1, u'-', true},
    {"FourSpacesAreOneLevel", "    - x", true, 1, -1, u'-', true},
    {"FiveSpacesAreTwoLevels", "     * x", true, 2, -1, u'*', true},
    {"TabAndFourSpacesAreTwoLevels", "\t    + x", true, 2, -1, u'+', true},
    {"SpacesTabSpacesAreTwoLevels", "  \t  * x", true, 2, -1, u'*', true},
    {"HugeNumbersSaturate", "99999999999. x", true, 0, 2147483647, 0, true},
    {"NoBlankAfterTheMark", "*a", false, 0, 0, 0, false},
    {"NoBlankAfterTheNumber", "1.a", false, 0, 0, 0, false},
    {"NumberWithoutFullStop", "1) a", false, 0, 0, 0, false},
    {"PlainLine", "text", false, 0, 0, 0, false},
    {"MarkAloneWithoutBlank", "*", false, 0, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Lines, ListItemParse, ::testing::ValuesIn(parseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListItemRanges, RangesAndDescription)
{
    // In \t3.  done\r\n the tab is at index 0, the 3 at 1, the full stop at 2, the two spaces at 3
    // and 4, and done at 5 to 8.
    const std::optional<ListItem> item = ListItem::parse(QStringLiteral("\t3.  done\r\n"));
    ASSERT_TRUE(item);
    // The mark range runs from the number through both spaces.
    EXPECT_EQ(item->listMarkRange(), Range(1, 4));
    EXPECT_EQ(item->spaceBeforeContentRange(), Range(3, 2));
    // The content stops before the line ending.
    EXPECT_EQ(item->contentRange(), Range(5, 4));
    EXPECT_EQ(ListItem::indentationLength(*item), 1u);
    // A line parsed on its own has no place in a document, so this range is not found. An item
    // taken from the editor has one, as the lookup test shows.
    EXPECT_TRUE(item->rangeWithContent().isNotFound());
    // The depth of 1 comes from the single tab.
    EXPECT_EQ(item->description(), QStringLiteral("OrderedListItem{depth=1, number=3, hasText=YES}"));
    EXPECT_EQ(ListItem::parse(QStringLiteral("* "))->description(),
              QStringLiteral("UnorderedListItem{depth=0, hasText=NO}"));
}

// --- Editing through the view ------------------------------------------------------------------------

struct EditCase {
    const char* name;
    QString before;
    std::function<void(TextView&)> action;
    QString after;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

void returnKey(TextView& view) { view.insertNewline(); }
void optionReturn(TextView& view) { view.insertNewlineIgnoringFieldEditor(); }
void tabKey(TextView& view) { view.insertTab(); }
void backtabKey(TextView& view) { view.insertBacktab(); }
void bulleted(TextView& view) { view.insertBulletedList(); }
void numbered(TextView& view) { view.insertNumberedList(); }
void toggleType(TextView& view) { view.toggleListType(); }

class ListEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(ListEditing, GivesTheExpectedTextAndSelection)
{
    const EditCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    c.action(editor.view);
    EXPECT_EQ(editor.state(), inputtest::shown(c.after));
    // Whatever the command did is one undo step.
    if (editor.storage.string() != inputtest::parseMarked(c.before).first) {
        editor.view.undo();
        // After undo only the text is compared, not the selection.
        EXPECT_EQ(inputtest::shown(editor.storage.string()), inputtest::shown(inputtest::parseMarked(c.before).first));
    }
}

// Return continues the list with the next number, or with the same bullet and indentation. On an
// empty last item it ends the list, and an empty nested last item moves out one level. Tab nests
// only at the start of an item's content when the item above is at the same depth, and numbering
// restarts at 1 on the new level. Elsewhere, or with a selection, it is an ordinary tab. The list
// commands number only plain lines, and over lines that are all items they strip marks and
// indentation.
const EditCase editCases[] = {
    // Return
    {"ReturnContinuesANumberedList", "1. a\n2. b\n3. c|", returnKey, "1. a\n2. b\n3. c\n4. |"},
    {"ReturnKeepsTheIndentationAndBullet", "  - a|", returnKey, "  - a\n  - |"},
    {"ReturnSplitsTheItem", "1. a|bc", returnKey, "1. a\n2. |bc"},
    {"ReturnUsesTheDocumentLineEnding", "* a\r\n* b|", returnKey, "* a\r\n* b\r\n* |"},
    {"ReturnOnAnEmptyLastItemEndsTheList", "* a\n* |", returnKey, "* a\n\n|"},
    {"ReturnOnAnEmptyNestedLastItemMovesItOut", "1. a\n\t* |", returnKey, "1. a\n2. |"},
    {"ReturnOnAnEmptyItemBeforeAnotherAddsAnItem", "* a\n* |\n* b", returnKey, "* a\n* \n* |\n* b"},
    {"ReturnInsideTheMarkIsAPlainBreak", "*| a", returnKey, "*\n| a"},
    {"ReturnKeepsAPlainLinesIndentation", "\t  text|", returnKey, "\t  text\n\t  |"},
    {"ReturnAtTheStartOfAnIndentedLine", "|  text", returnKey, "\n|  text"},
    {"ReturnReplacesASelectionWithoutListLogic", "* a«b»", returnKey, "* a\n|"},
    // Option-Return
    {"OptionReturnAddsAContinuationParagraph", "* a|", optionReturn, "* a\n\n\t|"},
    {"OptionReturnOutsideAListIsALineEnding", "a|", optionReturn, "a\n|"},
    // Tab
    {"TabNestsAnItemAtTheSameDepth", "* a\n* |b", tabKey, "* a\n\t* |b"},
    {"TabOnTheFirstItemIsAnOrdinaryTab", "* |a", tabKey, "* \t|a"},
    {"TabPastTheStartOfTheContentIsOrdinary", "* a\n* b|", tabKey, "* a\n* b\t|"},
    {"TabRestartsNumberingOnANewLevel", "1. a\n2. |b", tabKey, "1. a\n\t1. |b"},
    {"TabFollowsTheNumberingOfTheLevel", "1. a\n\t1. b\n2. |c", tabKey, "1. a\n\t1. b\n\t2. |c"},
    {"TabOnADeeperItemIsOrdinary", "* a\n\t\t* |b", tabKey, "* a\n\t\t* \t|b"},
    {"TabOutsideAListIsOrdinary", "a|", tabKey, "a\t|"},
    {"TabWithASelectionIsOrdinary", "* a\n* «b»", tabKey, "* a\n* \t|"},
    // Shift-Tab
    {"BacktabUnnests", "* a\n\t* |b", backtabKey, "* a\n* |b"},
    {"BacktabContinuesTheOuterNumbering", "1. a\n\t1. x\n\t2. |y", backtabKey, "1. a\n\t1. x\n2. |y"},
    {"BacktabAtDepthZeroDoesNothing", "* |a", backtabKey, "* |a"},
    {"BacktabOutsideAListDoesNothing", "\t|a", backtabKey, "\t|a"},
    // List commands
    {"NumberedListOverPlainLines", "«a\nb\nc»", numbered, "1. a\n2. b\n3. c|"},
    {"NumberedListNumbersOnlyPlainLines", "«a\n* b\nc»", numbered, "1. a\n* b\n2. c|"},
    {"ListCommandOverItemsRemovesThem", "«* a\n\t1. b»", bulleted, "a\nb|"},
    {"BulletAtTheCaretLine", "a|", bulleted, "* a|"},
    {"BulletAtTheStartOfALine", "x\n|a", bulleted, "x\n* |a"},
    {"BulletInAnEmptyText", "|", bulleted, "* |"},
    // Toggling the list type
    {"ToggleNumbersABulletList", "* a\n* |b\n* c", toggleType, "1. a\n2. |b\n3. c"},
    {"ToggleChangesOnlyTheCaretsLevel", "1. a\n\t* x\n\t* y\n2. |b\n3. c", toggleType,
     "* a\n\t* x\n\t* y\n* |b\n* c"},
    {"ToggleWithASelectionDoesNothing", "* a\n* «b»", toggleType, "* a\n* «b»"},
    {"ToggleOutsideAListDoesNothing", "a|", toggleType, "a|"},
};

// Each generated test is named after its case.
INSTANTIATE_TEST_SUITE_P(Commands, ListEditing, ::testing::ValuesIn(editCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The helper's own operations -------------------------------------------------------------------------

struct MarkdownListHelperFixture : ::testing::Test {
    EditorHarness editor;
    // Installed after editor exists, since members are initialised in declaration order.
    MarkdownTextInputProcessor* processor = editor.install<MarkdownTextInputProcessor>();
};

TEST_F(MarkdownListHelperFixture, ItemsMoveUpAndDownAndKeepTheCaretInThem)
{
    editor.load(QStringLiteral("* a\n* b|"));
    // Changed means the text moved, and the caret travels with b.
    EXPECT_EQ(processor->moveListItemAtCurrentLineUp(), MarkdownListChanged);
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("* b|\n* a")));
    EXPECT_EQ(processor->moveListItemAtCurrentLineDown(), MarkdownListChanged);
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("* a\n* b|")));

    editor.load(QStringLiteral("* |a\n* b\n"));
    // The trailing line ending stays at the end of the text while the items swap.
    EXPECT_EQ(processor->moveListItemAtCurrentLineDown(), MarkdownListChanged);
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("* b\n* |a\n")));

    editor.load(QStringLiteral("* |a\nplain"));
    // An item with a plain line below it and nothing above cannot move either way. Both calls
    // still report Handled and leave the text unchanged.
    EXPECT_EQ(processor->moveListItemAtCurrentLineDown(), MarkdownListHandled);
    EXPECT_EQ(processor->moveListItemAtCurrentLineUp(), MarkdownListHandled);
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("* |a\nplain")));
    editor.load(QStringLiteral("plain|"));
    // Outside a list the call is Declined, and so it is with a selection below.
    EXPECT_EQ(processor->moveListItemAtCurrentLineUp(), MarkdownListDeclined);
    editor.load(QStringLiteral("* «a»\n* b"));
    EXPECT_EQ(processor->moveListItemAtCurrentLineDown(), MarkdownListDeclined);
}

TEST_F(MarkdownListHelperFixture, LookupsWalkTheListAndStopAtItsEdges)
{
    // Lines start at 0 (para), 5 (1. a), 10 and 15 (the nested bullets), 20 (2. b, with the caret
    // at 24) and 25 (3. c), followed by a blank line.
    editor.load(QStringLiteral("para\n1. a\n\t* x\n\t* y\n2. b|\n3. c\n\nafter"));
    MarkdownListHelper& helper = processor->listHelper();
    const Range caret = editor.view.selectedRange();

    // Walking up from the caret at depth 0 passes over the nested bullets and stops before para,
    // so only 1. a, at 5, is found.
    const QList<ListItem> above = helper.getAllListItemsAbove(true, caret, 0);
    ASSERT_EQ(above.size(), 1);
    EXPECT_EQ(above.first().number(), 1u);
    EXPECT_EQ(above.first().lineLocationInText(), 5u);
    // Walking down, the search ends at the blank line, so only 3. c is found.
    const QList<ListItem> below = helper.getAllListItemsAbove(false, caret, 0);
    ASSERT_EQ(below.size(), 1);
    EXPECT_EQ(below.first().number(), 3u);

    EXPECT_EQ(helper.getNumberOfPreviousOrderedListOfDepth(0, caret), quint64(Range::notFound));  // bullets above
    // At depth 1 the walk finds a nested bullet; at depth 0 it finds 1. a.
    EXPECT_EQ(helper.previousItemWithDepth(1, caret)->mark(), u'*');
    EXPECT_EQ(helper.previousItemWithDepth(0, caret)->number(), 1u);
    // The marker for the caret's item follows 1. at depth 0, giving 2. with its space.
    EXPECT_EQ(helper.matchPreviousItemWithDepth(0, *helper.listItemForLineEnclosingRange(caret), caret),
              QStringLiteral("2. "));
    // Walking up from the start of the 1. a line meets para first.
    EXPECT_FALSE(helper.previousItemWithDepth(0, Range(5, 0)));  // a plain line above ends the walk
    // The line text includes its line ending.
    EXPECT_EQ(helper.textForLineWrappingRange(caret), QStringLiteral("2. b\n"));
    // Here the item has a place in the text: 2. b, starting at 20 and four characters long,
    // without the line ending.
    EXPECT_EQ(helper.listItemForLineEnclosingRange(caret)->rangeWithContent(), Range(20, 4));
    // One tab per level is placed before the marker.
    EXPECT_EQ(MarkdownListHelper::textWithListDepth(QStringLiteral("* "), 2), QStringLiteral("\t\t* "));
}

TEST_F(MarkdownListHelperFixture, OutcomesAndLineRanges)
{
    EXPECT_FALSE(MarkdownTextInputProcessor::handleOutcome(MarkdownListDeclined));
    EXPECT_TRUE(MarkdownTextInputProcessor::handleOutcome(MarkdownListHandled));
    EXPECT_TRUE(MarkdownTextInputProcessor::handleOutcome(MarkdownListChanged));
    // Any other outcome value counts as not handled.
    EXPECT_FALSE(MarkdownTextInputProcessor::handleOutcome(0x10));

    editor.load(QStringLiteral("ab\r\ncd|\r\n"));
    // In ab\r\ncd\r\n with the caret at 6, the line starts at 4 and covers cd with its CRLF, 4
    // characters in all.
    EXPECT_EQ(processor->rangeBeginningAtLineWrappingRange(editor.view.selectedRange()), Range(4, 4));
    // The line ends at 6, before its CRLF.
    EXPECT_EQ(processor->rangeAtEndOfLineWrappingRange(editor.view.selectedRange()), Range(6, 0));
    // Spaces and tabs are skipped. An all-blank string gives its own length, and an empty string
    // gives 0.
    EXPECT_EQ(MarkdownTextInputProcessor::locationOfFirstValidCharacterInString(QStringLiteral(" \t x")), 3);
    EXPECT_EQ(MarkdownTextInputProcessor::locationOfFirstValidCharacterInString(QStringLiteral("  ")), 2);
    EXPECT_EQ(MarkdownTextInputProcessor::locationOfFirstValidCharacterInString(QString()), 0);
}

TEST_F(MarkdownListHelperFixture, ForcedLevelChangesMakeAndEndItems)
{
    editor.load(QStringLiteral("1. a\n|b"));
    // Forcing the level change on the plain line b turns it into the next item, 2. b.
    EXPECT_EQ(processor->increaseListLevelAtCurrentLineWithInput(0, true), MarkdownListChanged);
    EXPECT_EQ(editor.storage.string(), QStringLiteral("1. a\n2. b"));

    editor.load(QStringLiteral("* a\n* |"));
    // Forcing a decrease on an empty depth-0 item removes its marker, leaving an empty line with
    // the caret on it.
    EXPECT_EQ(processor->decreaseListLevelAtCurrentLineWithInput(0, true), MarkdownListChanged);
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("* a\n|")));
}

} // namespace
