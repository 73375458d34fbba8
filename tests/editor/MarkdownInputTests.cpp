// The Markdown processor's markup commands through an unshown editor view: block-quote levels,
// emphasis from the font trait commands, heading levels from the size commands, hard line
// breaks, line-ending conversion, and what it leaves to the view.

#include "InputTestSupport.h"

#include "editor/attributes/MarkdownTextAttributesProcessor.h"
#include "editor/fonts/FontManager.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/view/PasteboardTypes.h"
#include "platform/MenuItem.h"

#include <gtest/gtest.h>

#include <QAction>

#include <functional>

using inputtest::EditorHarness;
using inputtest::shown;
using platform::Range;

namespace {

// One command case: before and after are in the marked notation, and action is the command run on
// the view.
struct CommandCase {
    const char* name;
    QString before;
    std::function<void(TextView&)> action;
    QString after;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

void quoteUp(TextView& view) { view.increaseQuoteLevel(); }
void quoteDown(TextView& view) { view.decreaseQuoteLevel(); }
void hardBreak(TextView& view) { view.insertHardLineBreak(); }
void convertEndings(TextView& view) { view.convertLineEndings(); }

// A font trait command as the font manager sends it: the trait in its tag.
std::function<void(TextView&)> trait(quint64 tag)
{
    // The manager is shared, so its tag is set only around this one changeFont and put back to 0
    // afterwards, keeping it out of later commands.
    return [tag](TextView& view) {
        FontManager& manager = FontManager::sharedFontManager();
        manager.setTag(tag);
        view.changeFont(manager);
        manager.setTag(0);
    };
}
const auto bold = trait(2);
const auto unbold = trait(4);
const auto italic = trait(1);

// The size-up (3) and size-down (4) menu commands.
std::function<void(TextView&)> size(qint64 tag)
{
    // Builds a menu item carrying the tag, as the menu would send it.
    return [tag](TextView& view) {
        QAction item;
        platform::setTag(&item, tag);
        // Every size command must report itself handled, even one that changes nothing, such as
        // size-down on a line that is not a heading.
        EXPECT_TRUE(view.handlesModifyFont(&item));
    };
}
const auto sizeUp = size(3);
const auto sizeDown = size(4);

class MarkdownCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MarkdownCommands, GiveTheExpectedTextAndSelection)
{
    const CommandCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    c.action(editor.view);
    EXPECT_EQ(editor.state(), shown(c.after));
    // Undo is checked only when the command changed the text. In that case a single undo must
    // bring back both the text and the selection of before.
    if (editor.storage.string() != inputtest::parseMarked(c.before).first) {
        editor.view.undo();
        EXPECT_EQ(editor.state(), shown(c.before));
    }
}

// « » marks the selection and | the caret. A quote marker goes after the indentation of every
// selected line, blank lines included, and quote down removes one > together with its space. Bold
// or italic at a caret acts on the whole word around it, and after a space it inserts an empty
// pair. Markers that enclose more than one word, or asterisks touching a word on one side only,
// are left alone. Headings stop at six hashes, and closing hashes follow the level. Hard breaks
// and conversion keep lone CRs.
const CommandCase commandCases[] = {
    // Block quotes
    {"QuoteUpAfterTheIndentation", "  |text", quoteUp, "  > |text"},
    {"QuoteUpInTheMiddleOfALine", "te|xt", quoteUp, "> te|xt"},
    {"QuoteUpOnAnEmptyLastLine", "a\n|", quoteUp, "a\n> |"},
    {"QuoteUpInAnEmptyText", "|", quoteUp, "> |"},
    {"QuoteUpOnEveryLine", "«a\n  b\n\nc»", quoteUp, "«> a\n  > b\n> \n> c»"},
    {"QuoteUpNests", "> a|", quoteUp, "> > a|"},
    {"QuoteDownRemovesTheMarker", "  > |text", quoteDown, "  |text"},
    {"QuoteDownRemovesOneLevel", "> > x|", quoteDown, "> x|"},
    {"QuoteDownLeavesAGreaterThanWithoutSpace", ">x|", quoteDown, ">x|"},
    {"QuoteDownOnEveryLine", "«> a\nb\n  > c»", quoteDown, "«a\nb\n  c»"},
    // Emphasis
    {"BoldWrapsTheWordAtTheCaretWhichStaysInIt", "one wo|rd two", bold, "one **wo|rd** two"},
    {"BoldAtTheEndOfAWordPutsTheCaretPastTheClosingMarker", "one word|", bold, "one **word**|"},
    {"BoldAtTheCaretInABoldWordRemovesTheMarkers", "one **wo|rd** two", bold, "one wo|rd two"},
    {"ItalicAtTheCaretInAnItalicWordRemovesTheMarker", "*word|*", italic, "word|"},
    {"ItalicAtTheCaretInABoldWordAddsAThirdAsterisk", "**w|ord**", italic, "***w|ord***"},
    {"BoldOnTheWrappedSelectionRemovesIt", "«**word**»", bold, "«word»"},
    {"UnboldRemovesToo", "«**word**»", unbold, "«word»"},
    {"BoldOnAnEmptyLinePutsTheCaretBetweenMarkers", "a\n|", bold, "a\n**|**"},
    {"BoldOnASelection", "«two words»", bold, "«**two words**»"},
    {"ItalicOnABoldWordAddsAThirdAsterisk", "«**w**»", italic, "«***w***»"},
    {"ItalicOnABoldItalicWordRemovesOne", "«***w***»", italic, "«**w**»"},
    {"ItalicOnAnItalicWordRemovesIt", "«*w*»", italic, "«w»"},
    {"ItalicAfterASpaceIsNotAWord", "a |", italic, "a *|*"},
    {"ItalicOnTwoAsterisksRemovesThem", "a «**» b", italic, "a | b"},
    {"BoldBetweenTheClosingAsterisksUnboldsTheWord", "Some **word*|* here", bold, "Some word| here"},
    {"ItalicBetweenTheClosingAsterisksAddsAThirdAsterisk", "Some **word*|* here", italic, "Some ***word***| here"},
    {"ItalicBetweenTheOpeningAsterisksAddsAThirdAsterisk", "Some *|*word** here", italic, "Some |***word*** here"},
    {"BoldInsideTheMarksOfTwoWordsChangesNothing", "**two words*|* x", bold, "**two words*|* x"},
    {"ItalicBetweenAsterisksThatTouchAWordChangesNothing", "f(a, *|*kwargs)", italic, "f(a, *|*kwargs)"},
    {"BoldBetweenTheHalvesOfAnEmptyPairRemovesIt", "a **|** b", bold, "a | b"},
    // Headings
    {"SizeUpMakesAHeading", "Ti|tle", sizeUp, "# Ti|tle"},
    {"SizeUpAddsAHash", "# Ti|tle", sizeUp, "## Ti|tle"},
    {"SizeUpStopsAtSixLevels", "###### T|", sizeUp, "###### T|"},
    {"SizeUpGrowsClosingHashes", "## T ##|", sizeUp, "### T ###|"},
    {"SizeUpOnTheLineOfTheCaretOnly", "a\nb|\nc", sizeUp, "a\n# b|\nc"},
    {"SizeDownRemovesTheLastLevel", "# Ti|tle", sizeDown, "Ti|tle"},
    {"SizeDownShrinksClosingHashes", "## T ##|", sizeDown, "# T #|"},
    {"SizeDownWithoutAHeadingDoesNothing", "Title|", sizeDown, "Title|"},
    {"SizeUpInAnEmptyText", "|", sizeUp, "# |"},
    // Hard line break
    {"HardLineBreak", "a|b", hardBreak, "a  \n|b"},
    {"HardLineBreakInACRLFDocument", "x\r\na|", hardBreak, "x\r\na  \r\n|"},
    {"HardLineBreakReplacesTheSelection", "a«bc»d", hardBreak, "a  \n|d"},
    // Line endings
    {"ConvertToCRLF", "a\nb|\r\nc", convertEndings, "a\r\nb|\r\nc"},
    {"ConvertToLF", "a\r\nb\r\nc|", convertEndings, "a\nb\nc|"},
    {"ConvertKeepsLoneCRs", "a\rb\n«c»", convertEndings, "a\rb\r\n«c»"},
};

// Each generated test is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, MarkdownCommands, ::testing::ValuesIn(commandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownLineEndings, ConvertingTwiceGivesTheTextBack)
{
    // One line-feed text and one CRLF text, each converted both ways.
    for (const QString& text : {QStringLiteral("a\nb\n\nc\n"), QStringLiteral("a\r\nb\r\n")}) {
        EditorHarness editor;
        editor.install<MarkdownTextInputProcessor>();
        editor.load(text);
        editor.view.convertLineEndings();
        // The first conversion must change the text, so the second one is a true round trip.
        EXPECT_NE(shown(editor.storage.string()), shown(text));
        editor.view.convertLineEndings();
        EXPECT_EQ(shown(editor.storage.string()), shown(text));
    }
}

// A view that refuses every change, as a read-only view would.
class RefusingTextView : public TextView {
public:
    // Because this returns false, the processor's change is never applied.
    bool shouldChangeTextInRange(Range, const std::optional<QString>&) override { return false; }
};

TEST(MarkdownHardLineBreak, ARefusedChangeChangesNothing)
{
    TextStorage storage(QStringLiteral("ab"));
    RefusingTextView view;
    view.setTextStorage(&storage);
    // Built by hand on the refusing view rather than through the harness.
    auto processor = std::make_unique<MarkdownTextInputProcessor>(view, storage);
    // Caret just after a, with no selection.
    view.setSelectedRange(Range(1, 0));
    // A refused change makes the handler report false and leaves the storage as it was.
    EXPECT_FALSE(processor->handleInsertHardLineBreak());
    EXPECT_EQ(storage.string(), QStringLiteral("ab"));
}

TEST(MarkdownProcessor, ImplementsItsRowsOfTheInterfaceAndLeavesTheRest)
{
    EditorHarness editor;
    MarkdownTextInputProcessor* processor = editor.install<MarkdownTextInputProcessor>();
    using Op = TextInputProcessor::Operation;
    // Operations the processor reports as implemented.
    for (Op op : {Op::HandleInsertText, Op::HandleInsertTab, Op::HandleDraggingOperation, Op::HandleConvertLineEndings,
                  Op::HandleDeleteForward, Op::SetSmartPairs, Op::WritablePasteboardTypes, Op::HandleModifyFont})
        EXPECT_TRUE(processor->implements(op));
    // Operations it reports as not implemented.
    for (Op op : {Op::HandleInsertHighlight, Op::HandleWriteSelectionToPasteboard, Op::HandleAlignLeft,
                  Op::HandleDidChangeFont, Op::HandleTypingAttributesWithBaseAttributes, Op::HandleDidDeleteBackwards,
                  Op::HandleIncreaseFirstLineIndent, Op::HandleToggleLigatures, Op::HandleValidateMenuItem})
        EXPECT_FALSE(processor->implements(op));
    // The processor also provides an attributes processor.
    ASSERT_NE(processor->attributesProcessor(), nullptr);

    // Forward delete is always the view's; a copy carries plain text only.
    editor.load(QStringLiteral("a|bc"));
    // Although HandleDeleteForward is implemented, the result here is just one character removed
    // after the caret.
    editor.view.deleteForward();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("a|c")));
    // Copies offer only the plain string type.
    EXPECT_EQ(processor->writablePasteboardTypes(), QStringList{PasteboardTypeString});
}

} // namespace
