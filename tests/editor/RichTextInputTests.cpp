// The rich-text processor through an unshown editor view: text lists made, removed, toggled,
// nested and un-nested with their markers in the text, paragraph indents, RTF copy and paste,
// highlight, smart pairs, and one undo step per command.

#include "InputTestSupport.h"

#include "editor/attributes/TextListQueries.h"
#include "editor/input/RTFTextInputProcessor.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/PasteboardTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>

using inputtest::EditorHarness;
using inputtest::shown;
using platform::Range;

namespace {

// The text that an inserted bulleted marker puts before each item: a tab, the bullet character and
// a tab, as the list cases expect.
const QString bullet = QStringLiteral("\t\u2022\t");

// Each test gets a fresh harness with the RTF processor installed. The helpers read lists,
// paragraph styles and markers back from the storage.
struct RichTextInputFixture : ::testing::Test {
    EditorHarness editor;
    // Members are initialised in declaration order, so editor already exists when install is
    // called on it.
    RTFTextInputProcessor* processor = editor.install<RTFTextInputProcessor>();

    QList<TextList> listsAt(qsizetype index) const { return textListsAtIndex(editor.storage, index); }
    ParagraphStyle styleAt(qsizetype index) const
    {
        return TextAttributeValues::paragraphStyle(editor.storage.attributesAtIndex(index));
    }
    // The marker texts of the list lines, in order ("-" for a line without one).
    QStringList markers() const
    {
        QStringList out;
        const QString text = editor.storage.string();
        // QString::split keeps empty parts by default, so a text ending in a line feed gives an
        // empty last line, which shows as "-".
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // hasListMarker gives the marker's length at the start of the line, or zero when there
            // is none. Removing the tabs turns "\t1.\t" into "1.".
            const qsizetype length = processor->attributesProcessor()->hasListMarker(line);
            out.append(length > 0 ? line.left(length).remove(QLatin1Char('\t')) : QStringLiteral("-"));
        }
        return out;
    }
};

TEST_F(RichTextInputFixture, BulletedListOverParagraphsAndBackAgain)
{
    editor.load(QStringLiteral("«a\nb\nc»"));
    editor.view.insertBulletedList();
    // Each paragraph now starts with the bullet text, and the selection has become a caret after
    // the last item.
    EXPECT_EQ(editor.state(), shown(bullet + "a\n" + bullet + "b\n" + bullet + "c|"));
    const QList<TextList> lists = listsAt(0);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first().markerFormat, RTFAttributesProcessor::bulletedMarkerFormat());
    // Index 4 is the line feed after the first item, and the last index is inside the third item.
    // Equal lists at all three places mean one list spans all the paragraphs.
    EXPECT_EQ(listsAt(4), lists);
    EXPECT_EQ(listsAt(editor.storage.length() - 1), lists);
    // Starting from index 0, rangeOfTextList covers the whole storage.
    EXPECT_EQ(rangeOfTextList(editor.storage, lists.first(), 0), Range(0, editor.storage.length()));

    // With everything selected, the same command removes the list, markers included.
    editor.view.selectAll();
    editor.view.insertBulletedList();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("a\nb\nc|")));
    EXPECT_TRUE(listsAt(0).isEmpty());
    EXPECT_TRUE(listsAt(4).isEmpty());

    // Each command is one undo step. The first undo brings back the bulleted text, and the second
    // brings back the plain one.
    editor.view.undo();
    EXPECT_EQ(shown(editor.storage.string()), shown(bullet + "a\n" + bullet + "b\n" + bullet + "c"));
    editor.view.undo();
    EXPECT_EQ(shown(editor.storage.string()), shown(QStringLiteral("a\nb\nc")));
}

TEST_F(RichTextInputFixture, NumberedListAtACaretAndInAnEmptyText)
{
    editor.load(QStringLiteral("x\na|"));
    editor.view.insertNumberedList();
    // At a caret, only the caret's paragraph joins a list. Index 0 ("x") stays outside, and index
    // 3 lies in the new item's marker.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("x\n\t1.\ta|")));
    EXPECT_TRUE(listsAt(0).isEmpty());
    EXPECT_EQ(listsAt(3).size(), 1);

    editor.load(QStringLiteral("|"));
    editor.view.insertNumberedList();
    // In an empty text, the item is created with a line feed after it, and the caret sits after
    // the marker.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("\t1.\t|\n")));
    EXPECT_EQ(listsAt(0).size(), 1);
}

TEST_F(RichTextInputFixture, ASelectionReachingIntoAListJoinsTheWholeList)
{
    editor.load(QStringLiteral("«a\nb»\nc"));
    editor.view.insertBulletedList();
    // From inside the list to the plain paragraph after it.
    editor.view.setSelectedRange(Range(bullet.size() * 2 + 3, 4));
    editor.view.insertNumberedList();
    // The numbered command does not renumber the bulleted list the selection touches. Instead, the
    // plain paragraph joins it as a third bullet.
    EXPECT_EQ(markers(), QStringList({QStringLiteral("\u2022"), QStringLiteral("\u2022"), QStringLiteral("\u2022")}));
    EXPECT_EQ(listsAt(0), listsAt(editor.storage.length() - 1));
}

TEST_F(RichTextInputFixture, ToggleChangesOnlyTheCaretsList)
{
    editor.load(QStringLiteral("«a\nb\nc»\nx\nd\ne"));
    editor.view.insertNumberedList();
    const qsizetype d = editor.storage.string().indexOf(QLatin1String("d"));
    // The selection covers "d\ne", so a second, bulleted list starts after the plain "x".
    editor.view.setSelectedRange(Range(d, 3));
    editor.view.insertBulletedList();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3.", "-", "\u2022", "\u2022"}));

    // With a selection the command does nothing.
    editor.view.setSelectedRange(Range(0, 2));
    editor.view.toggleListType();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3.", "-", "\u2022", "\u2022"}));

    const qsizetype b = editor.storage.string().indexOf(QLatin1String("b"));
    // The caret is just after "b" in the numbered list. The toggle turns only that list into
    // bullets.
    editor.view.setSelectedRange(Range(b + 1, 0));
    editor.view.toggleListType();
    EXPECT_EQ(markers(), QStringList({"\u2022", "\u2022", "\u2022", "-", "\u2022", "\u2022"}));
    EXPECT_EQ(listsAt(0).first().markerFormat, RTFAttributesProcessor::bulletedMarkerFormat());
    // Both lists are bulleted now but are still unequal, so the toggle did not merge them with the
    // later list.
    EXPECT_NE(listsAt(0), listsAt(editor.storage.string().indexOf(QLatin1String("d"))));
    // The caret stays after the item's text.
    EXPECT_EQ(editor.view.selectedRange(), Range(editor.storage.string().indexOf(QLatin1String("b")) + 1, 0));

    // A second toggle returns the list to numbers, and one undo goes back to bullets.
    editor.view.toggleListType();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3.", "-", "\u2022", "\u2022"}));
    editor.view.undo();
    EXPECT_EQ(markers(), QStringList({"\u2022", "\u2022", "\u2022", "-", "\u2022", "\u2022"}));

    // Outside a list there is nothing to toggle.
    editor.view.setSelectedRange(Range(editor.storage.string().indexOf(QLatin1String("x")), 0));
    // With the caret on the plain "x" line, the handler returns false.
    EXPECT_FALSE(processor->handleToggleListType());
}

TEST_F(RichTextInputFixture, IndentNestsAListItemAndOutdentBringsItBack)
{
    editor.load(QStringLiteral("«a\nb\nc»"));
    editor.view.insertNumberedList();
    const qsizetype b = editor.storage.string().indexOf(QLatin1String("b"));
    editor.view.setSelectedRange(Range(b, 0));
    // Indenting the second item nests it. It restarts at "1." under item one, and the item after
    // it becomes "2.".
    editor.view.indentSelection();
    EXPECT_EQ(markers(), QStringList({"1.", "1.", "2."}));
    const qsizetype nestedB = editor.storage.string().indexOf(QLatin1String("b"));
    // The nested item belongs to two lists, the outer one and the inner one.
    EXPECT_EQ(listsAt(nestedB).size(), 2);
    // The caret follows "b" to its new position after the longer indent.
    EXPECT_EQ(editor.view.selectedRange(), Range(nestedB, 0));
    // A nested item sits one tab stop further in.
    EXPECT_GT(styleAt(nestedB).headIndent, styleAt(0).headIndent);

    // Outdent takes the nested item back to the top level, and the numbering runs 1, 2, 3 again.
    editor.view.outdentSelection();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3."}));
    EXPECT_EQ(listsAt(editor.storage.string().indexOf(QLatin1String("b"))).size(), 1);
    // A top-level item stays where it is.
    editor.view.outdentSelection();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3."}));
    // This undo restores the nested numbering, so the outdent that changed nothing left no undo
    // step of its own.
    editor.view.undo();
    EXPECT_EQ(markers(), QStringList({"1.", "1.", "2."}));
}

TEST_F(RichTextInputFixture, IndentOutsideListsMovesTheFirstLineOrTheWholeParagraph)
{
    editor.load(QStringLiteral("ab|c\nsecond"));
    // A caret indents only the first line, by kIndentStep, and the text itself stays as it was.
    editor.view.indentSelection();
    EXPECT_EQ(styleAt(0).firstLineHeadIndent, RTFAttributesProcessor::kIndentStep);
    EXPECT_EQ(styleAt(0).headIndent, 0);
    EXPECT_EQ(shown(editor.storage.string()), shown(QStringLiteral("abc\nsecond")));

    editor.view.setSelectedRange(Range(0, 8));  // across two lines
    editor.view.indentSelection();
    // A selection across two paragraphs indents whole paragraphs. The first line reaches two steps
    // (its earlier step plus one), and the head indent reaches one step. Index 5, in "second",
    // gets the same head indent.
    EXPECT_EQ(styleAt(0).firstLineHeadIndent, 2 * RTFAttributesProcessor::kIndentStep);
    EXPECT_EQ(styleAt(0).headIndent, RTFAttributesProcessor::kIndentStep);
    EXPECT_EQ(styleAt(5).headIndent, RTFAttributesProcessor::kIndentStep);

    // Outdent takes one step off both indents of the first paragraph.
    editor.view.outdentSelection();
    EXPECT_EQ(styleAt(0).firstLineHeadIndent, RTFAttributesProcessor::kIndentStep);
    EXPECT_EQ(styleAt(0).headIndent, 0);
}

TEST_F(RichTextInputFixture, EmptyTextCommandsBeepAndDecline)
{
    editor.load(QStringLiteral("|"));
    // On an empty text, each of these handlers returns false.
    EXPECT_FALSE(processor->handleIndentSelection());
    EXPECT_FALSE(processor->handleOutdentSelection());
    EXPECT_FALSE(processor->handleIncreaseFirstLineIndent());
    EXPECT_FALSE(processor->handleDecreaseFirstLineIndent());
    EXPECT_FALSE(processor->handleMoveSelectionUp());
    // The view's link panel: it opens even on an empty text; cancelled, it changes nothing.
    QTimer::singleShot(0, [] {
        if (QWidget* panel = QApplication::activeModalWidget())
            panel->close();
    });
    // Unlike the commands above, this handler returns true on the empty text.
    EXPECT_TRUE(processor->handleInsertLinkPlaceholder());
    EXPECT_EQ(editor.state(), shown(QStringLiteral("|")));
}

TEST_F(RichTextInputFixture, MovesUseALineFeed)
{
    // Up on the last paragraph takes the separator before it along and adds none.
    editor.load(QStringLiteral("a\r\nb|"));
    editor.view.moveSelectionUp();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("b|\r\na")));
    // Down past the end needs a line ending there: a line feed.
    editor.load(QStringLiteral("a|\r\nb"));
    editor.view.moveSelectionDown();
    // The line feed added before "a" is a plain "\n", even though the document uses CR LF, while
    // "a" keeps the CR LF it already had.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("b\na|\r\n")));
}

TEST_F(RichTextInputFixture, CopyWritesRTFAndPasteReadsIt)
{
    editor.load(QStringLiteral("«bold» text"));
    QMimeData written;
    // With "bold" selected, writing as a plain string is declined. Writing as RTF is accepted, and
    // the data starts with the RTF header.
    EXPECT_FALSE(processor->handleWriteSelectionToPasteboard(&written, PasteboardTypeString));
    ASSERT_TRUE(processor->handleWriteSelectionToPasteboard(&written, PasteboardTypeRTF));
    EXPECT_TRUE(written.data(PasteboardTypeRTF).startsWith("{\\rtf1"));
    editor.view.setSelectedRange(Range(4, 0));
    QMimeData none;
    editor.view.setSelectedRange(Range(0, 0));
    // With an empty selection there is nothing to write, so RTF is declined too.
    EXPECT_FALSE(processor->handleWriteSelectionToPasteboard(&none, PasteboardTypeRTF));

    editor.load(QStringLiteral("x|"));
    auto* data = new QMimeData;
    // The clipboard carries both RTF and plain text. The result, bold "strong" with no "plain
    // fallback", shows that the paste used the RTF.
    data->setData(PasteboardTypeRTF, "{\\rtf1\\ansi {\\b strong} words}");
    data->setText(QStringLiteral("plain fallback"));
    QApplication::clipboard()->setMimeData(data);
    editor.view.paste();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("xstrong words|")));
    // Index 2 is inside "strong", after "x". Index 9 is inside "words".
    EXPECT_TRUE(TextAttributeValues::font(editor.storage.attributesAtIndex(2)).bold());
    EXPECT_FALSE(TextAttributeValues::font(editor.storage.attributesAtIndex(9)).bold());
    editor.view.undo();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("x|")));

    // Unreadable RTF is left to the view's plain paste.
    auto* broken = new QMimeData;
    broken->setData(PasteboardTypeRTF, "not rtf at all");
    broken->setText(QStringLiteral("plain"));
    QApplication::clipboard()->setMimeData(broken);
    // Both handlers decline the broken data, so the paste below falls to the view's plain text.
    EXPECT_FALSE(processor->handleReadSelectionFromPasteboard(broken, PasteboardTypeRTF));
    EXPECT_FALSE(processor->handleReadSelectionFromPasteboard(broken, PasteboardTypeString));
    editor.view.paste();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("xplain|")));
}

TEST_F(RichTextInputFixture, HighlightTogglesTheBackgroundColour)
{
    // The application's theme, put back afterwards for the other tests.
    QuilloThemeController& themes = QuilloThemeController::sharedThemeController();
    const std::shared_ptr<QuilloTheme> previous = themes.currentTheme();
    // The scope guard restores the saved theme even when an ASSERT below returns early.
    const auto restore = qScopeGuard([&] { themes.setCurrentTheme(previous); });
    themes.setupLightTheme();
    // handleThemeChange makes the processor pick up the light theme's highlight colour, which the
    // ASSERT then requires.
    processor->handleThemeChange();
    ASSERT_TRUE(processor->attributesProcessor()->textHighlightBackgroundColor());
    editor.load(QStringLiteral("a «word» b"));
    // Highlighting "word" colours index 2 but not the "a" at index 0. Undo removes the colour, and
    // redo puts it back.
    editor.view.toggleHighlight();
    EXPECT_TRUE(editor.storage.attributesAtIndex(2).contains(TextAttribute::BackgroundColor));
    EXPECT_FALSE(editor.storage.attributesAtIndex(0).contains(TextAttribute::BackgroundColor));
    editor.view.undo();
    EXPECT_FALSE(editor.storage.attributesAtIndex(2).contains(TextAttribute::BackgroundColor));
    editor.view.redo();
    // Range(2, 4) is exactly "word", which is already highlighted, so a second toggle removes the
    // colour.
    editor.view.setSelectedRange(Range(2, 4));
    editor.view.toggleHighlight();
    EXPECT_FALSE(editor.storage.attributesAtIndex(2).contains(TextAttribute::BackgroundColor));
}

TEST_F(RichTextInputFixture, SmartPairsAndTheirSetting)
{
    // With smart pairs on, "[" also inserts "]" after the caret, and one backward delete removes
    // both. With the setting off, "[" is inserted alone.
    processor->setSmartPairs(true);
    editor.load(QStringLiteral("a |"));
    editor.view.insertText(QStringLiteral("["));
    EXPECT_EQ(editor.state(), shown(QStringLiteral("a [|]")));
    editor.view.deleteBackward();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("a |")));
    processor->setSmartPairs(false);
    editor.view.insertText(QStringLiteral("["));
    EXPECT_EQ(editor.state(), shown(QStringLiteral("a [|")));
}

TEST_F(RichTextInputFixture, ReturnContinuesAListAndEndsItOnAnEmptyItem)
{
    editor.load(QStringLiteral("«a\nbc\nd»"));
    editor.view.insertNumberedList();
    const qsizetype b = editor.storage.string().indexOf(QLatin1String("bc"));
    editor.view.setSelectedRange(Range(b + 1, 0));
    // Return inside "bc" splits it. "c" becomes item 3 in the same list, and "d" is renumbered to
    // 4.
    editor.view.insertNewline();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("\t1.\ta\n\t2.\tb\n\t3.\t|c\n\t4.\td")));
    const qsizetype c = editor.storage.string().indexOf(QLatin1String("c"));
    EXPECT_EQ(listsAt(c), listsAt(0));
    // Undo restores three items and puts the caret back after "b".
    editor.view.undo();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3."}));
    EXPECT_EQ(editor.view.selectedRange(), Range(b + 1, 0));

    // At the end of the last item, Return adds an empty item; Return again ends the list.
    editor.view.setSelectedRange(Range(editor.storage.length(), 0));
    editor.view.insertNewline();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3.", "4."}));
    // Return on the empty item removes its marker and leaves that line outside the list. The text
    // ends with "\td\n", and the caret is at its end.
    editor.view.insertNewline();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3.", "-"}));
    EXPECT_TRUE(editor.storage.string().endsWith(QLatin1String("\td\n")));
    EXPECT_EQ(editor.view.selectedRange(), Range(editor.storage.length(), 0));
    // What is typed next is plain text.
    editor.view.insertText(QStringLiteral("x"));
    EXPECT_TRUE(listsAt(editor.storage.length() - 1).isEmpty());
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3.", "-"}));
}

TEST_F(RichTextInputFixture, BackspaceAfterAMarkerTakesTheItemOutOfItsList)
{
    editor.load(QStringLiteral("«a\nb\nc»"));
    editor.view.insertNumberedList();
    const qsizetype b = editor.storage.string().indexOf(QLatin1String("b"));
    editor.view.setSelectedRange(Range(b, 0));
    // With the caret straight after the second item's marker, a backward delete removes the
    // marker. That item leaves the list, and "c" restarts at 1.
    editor.view.deleteBackward();
    EXPECT_EQ(markers(), QStringList({"1.", "-", "1."}));
    EXPECT_EQ(editor.view.selectedRange(), Range(editor.storage.string().indexOf(QLatin1String("b")), 0));
    EXPECT_TRUE(listsAt(editor.storage.string().indexOf(QLatin1String("b"))).isEmpty());
    editor.view.undo();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3."}));
    // Elsewhere a backward delete is an ordinary one.
    editor.view.setSelectedRange(Range(editor.storage.length(), 0));
    // At the end of the text, the backward delete removes the final "c" like any other character.
    editor.view.deleteBackward();
    EXPECT_EQ(markers(), QStringList({"1.", "2.", "3."}));
    EXPECT_FALSE(editor.storage.string().endsWith(u'c'));
}

TEST_F(RichTextInputFixture, ReturnAndOptionTab)
{
    editor.load(QStringLiteral("ab|"));
    editor.view.insertNewline();  // the attributes processor keeps the indent, the view types
    EXPECT_EQ(editor.state(), shown(QStringLiteral("ab\n|")));
    editor.load(QStringLiteral("ab|"));
    // In rich text, Option-Tab raises firstLineHeadIndent by one kIndentStep instead of typing a
    // tab character.
    editor.view.insertTabIgnoringFieldEditor();
    EXPECT_EQ(styleAt(0).firstLineHeadIndent, RTFAttributesProcessor::kIndentStep);
    EXPECT_EQ(shown(editor.storage.string()), shown(QStringLiteral("ab")));
}

} // namespace
