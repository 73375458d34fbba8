// The editing services through the real document windows and their menus: Bold, Italic and
// Underline in both kinds of document, headings, the formatting popover's underline and state, a
// click on the first line, the find and replace bar, the desktop's keys with the window's menus
// installed, the switches of the Edit menu, and the shortcuts the menus show.

#include "JourneySupport.h"
#include "support/FinderSupport.h"
#include "support/ProcessMemory.h"
#include "support/TestDictionary.h"

#include "app/chrome/find/FindBar.h"
#include "app/chrome/preferences/PreferencesViewController.h"
#include "app/chrome/formatting/FormattingViewController.h"
#include "app/controls/QuilloSegmentedControl.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "app/windowing/DocumentViewController.h"
#include "editor/find/TextFinder.h"
#include "editor/fonts/FontManager.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/TextBlocks.h"
#include "editor/spelling/TextSpelling.h"
#include "platform/MenuItem.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QUndoStack>

#include <malloc.h>

using platform::Range;

namespace {

using journey::JourneyFixture;

QFont fontAt(QuilloDocument* document, qsizetype index)
{
    return TextAttributeValues::font(document->textStorage()->attributesAtIndex(index));
}

// --- Bold, Italic and Underline -------------------------------------------------------------------

struct FormatCase {
    const char* name;
    const char* file;
    QByteArray contents;
    Range selection;
    Qt::Key key;
    int presses;
    QString text;             // the text afterwards
    Range selectionAfter;
    // What the attributes at the word say afterwards (rich text), and what the saved file holds.
    std::function<bool(const QFont&, const TextAttributes&)> attributes;
    QByteArray saved;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class FormatCommands : public JourneyFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatCommands, ChordsOfTheFontMenu)
{
    const FormatCase& c = GetParam();
    writeFile(QString::fromLatin1(c.file), c.contents);
    QuilloDocument* document = open(QString::fromLatin1(c.file));
    ASSERT_NE(document, nullptr);
    view(document)->setSelectedRange(c.selection);
    for (int i = 0; i < c.presses; ++i)
        key(document, c.key, Qt::ControlModifier);
    EXPECT_EQ(text(document), c.text) << c.name;
    EXPECT_EQ(view(document)->selectedRange(), c.selectionAfter) << c.name;
    if (c.attributes) {
        const TextAttributes at = document->textStorage()->attributesAtIndex(c.selectionAfter.location);
        EXPECT_TRUE(c.attributes(TextAttributeValues::font(at), at)) << c.name;
    }
    if (!c.saved.isEmpty()) {
        key(document, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(readFile(QString::fromLatin1(c.file)).contains(c.saved)) << c.name;
    }
    // One undo step takes the command back.
    for (int i = 0; i < c.presses; ++i)
        key(document, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(document), QString::fromUtf8(c.contents.contains("rtf1") ? "one word two" : c.contents.constData()))
        << c.name;
}

const QByteArray richText("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs30 one word two}");

INSTANTIATE_TEST_SUITE_P(
    Table, FormatCommands,
    ::testing::Values(
        FormatCase{"markdown bold wraps the word at the caret", "a.md", "one word two", Range(5, 0), Qt::Key_B, 1,
                   QStringLiteral("one **word** two"), Range(7, 0), {}, {}},
        FormatCase{"markdown bold twice takes the markers off", "a.md", "one word two", Range(4, 4), Qt::Key_B, 2,
                   QStringLiteral("one word two"), Range(4, 4), {}, {}},
        FormatCase{"markdown italic wraps in one asterisk", "a.md", "one word two", Range(4, 4), Qt::Key_I, 1,
                   QStringLiteral("one *word* two"), Range(4, 6), {}, {}},
        FormatCase{"markdown has no underline", "a.md", "one word two", Range(4, 4), Qt::Key_U, 1,
                   QStringLiteral("one word two"), Range(4, 4), {}, {}},
        FormatCase{"rich text bold", "a.rtf", richText, Range(4, 4), Qt::Key_B, 1, QStringLiteral("one word two"),
                   Range(4, 4), [](const QFont& f, const TextAttributes&) { return f.bold() && !f.italic(); }, "\\b"},
        FormatCase{"rich text bold twice is plain again", "a.rtf", richText, Range(4, 4), Qt::Key_B, 2,
                   QStringLiteral("one word two"), Range(4, 4),
                   [](const QFont& f, const TextAttributes&) { return !f.bold(); }, {}},
        FormatCase{"rich text italic", "a.rtf", richText, Range(4, 4), Qt::Key_I, 1, QStringLiteral("one word two"),
                   Range(4, 4), [](const QFont& f, const TextAttributes&) { return f.italic() && !f.bold(); }, "\\i"},
        FormatCase{"rich text underline is stored", "a.rtf", richText, Range(4, 4), Qt::Key_U, 1,
                   QStringLiteral("one word two"), Range(4, 4),
                   [](const QFont&, const TextAttributes& a) { return a.value(TextAttribute::UnderlineStyle).toInt() == 1; },
                   "\\ul"}));

// Bold or Italic with nothing selected, in the middle of typing: every word typed stays, and
// what is typed after a word just emphasised goes after its marks, not into them.
TEST_F(JourneyFixture, EmphasisWithoutASelectionKeepsEveryWordTyped)
{
    const struct {
        Qt::Key key;
        const char* before;
        const char* after;
        const char* text;
    } cases[] = {
        {Qt::Key_B, "word", "next", "**word**next"},
        {Qt::Key_I, "word", " next", "*word* next"},
        {Qt::Key_B, "one word", " two", "one **word** two"},
        {Qt::Key_I, "a ", "b", "a *b*"},
    };
    for (const auto& c : cases) {
        QuilloDocument* document = newDocument();
        ASSERT_NE(document, nullptr);
        type(document, QString::fromLatin1(c.before));
        key(document, c.key, Qt::ControlModifier);
        type(document, QString::fromLatin1(c.after));
        EXPECT_EQ(text(document), QString::fromLatin1(c.text)) << c.before << " / " << c.after;
        EXPECT_EQ(view(document)->selectedRange().length, 0);
        document->close();
    }
}

TEST_F(JourneyFixture, RichTextFormattingLeavesTheRestAlone)
{
    writeFile(QStringLiteral("b.rtf"), richText);
    QuilloDocument* document = open(QStringLiteral("b.rtf"));
    ASSERT_NE(document, nullptr);
    view(document)->setSelectedRange(Range(4, 4));
    key(document, Qt::Key_B, Qt::ControlModifier);
    key(document, Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(fontAt(document, 0).bold());
    EXPECT_FALSE(fontAt(document, 9).bold());
    EXPECT_FALSE(document->textStorage()->attributesAtIndex(9).contains(TextAttribute::UnderlineStyle));
    EXPECT_TRUE(fontAt(document, 4).bold());
    EXPECT_EQ(document->textStorage()->attributesAtIndex(4).value(TextAttribute::UnderlineStyle).toInt(), 1);
}

TEST_F(JourneyFixture, HeadingsAndSizeStepsInMarkdown)
{
    writeFile(QStringLiteral("h.md"), "Title\nbody");
    QuilloDocument* document = open(QStringLiteral("h.md"));
    ASSERT_NE(document, nullptr);
    view(document)->setSelectedRange(Range(2, 0));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } steps[] = {
        {Qt::Key_2, Qt::ControlModifier, "## Title\nbody"},
        {Qt::Key_Equal, Qt::ControlModifier, "### Title\nbody"},
        {Qt::Key_Minus, Qt::ControlModifier, "## Title\nbody"},
        {Qt::Key_6, Qt::ControlModifier, "###### Title\nbody"},
        {Qt::Key_0, Qt::ControlModifier, "Title\nbody"},
    };
    for (const auto& step : steps) {
        key(document, step.key, step.modifiers);
        EXPECT_EQ(text(document), QString::fromLatin1(step.text));
    }
    // Show Fonts is for rich text.
    QAction* fonts = menuItem(document, {QStringLiteral("Format"), QStringLiteral("Font"), QStringLiteral("Show Fonts")});
    ASSERT_NE(fonts, nullptr);
    EXPECT_FALSE(fonts->isEnabled());
}

// --- The formatting popover -------------------------------------------------------------------------

void clickSegment(QuilloSegmentedControl* control, int segment)
{
    const QPoint point = control->pieceRects()[segment].center().toPoint();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, point);
}

TEST_F(JourneyFixture, PopoverUnderlinesAndFollowsTheSelection)
{
    writeFile(QStringLiteral("p.rtf"), "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs30 {\\b bold} {\\i word} plain}");
    QuilloDocument* document = open(QStringLiteral("p.rtf"));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(text(document), QStringLiteral("bold word plain"));
    TextView* editor = view(document);
    FormattingViewController* popover = controller(document)->documentViewController()->formattingViewController();
    QuilloSegmentedControl* style = popover->fontStyleSegmentedControl();

    editor->setSelectedRange(Range(0, 4));
    ASSERT_TRUE(choose(document, {QStringLiteral("Format"), QStringLiteral("Show Popover")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return popover->isFormattingViewVisible(); }));
    EXPECT_TRUE(style->isSelectedForSegment(0)) << "bold word: B pressed";

    // Another, plain word: B, I and U all up.
    editor->setSelectedRange(Range(10, 5));
    QCoreApplication::processEvents();
    if (!popover->isFormattingViewVisible())
        ASSERT_TRUE(choose(document, {QStringLiteral("Format"), QStringLiteral("Show Popover")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return popover->isFormattingViewVisible(); }));
    EXPECT_FALSE(style->isSelectedForSegment(0));
    EXPECT_FALSE(style->isSelectedForSegment(1));
    EXPECT_FALSE(style->isSelectedForSegment(2));

    // The italic word: U underlines it and keeps its italic.
    editor->setSelectedRange(Range(5, 4));
    QCoreApplication::processEvents();
    if (!popover->isFormattingViewVisible())
        ASSERT_TRUE(choose(document, {QStringLiteral("Format"), QStringLiteral("Show Popover")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return popover->isFormattingViewVisible(); }));
    EXPECT_TRUE(style->isSelectedForSegment(1));
    clickSegment(style, 2);
    QCoreApplication::processEvents();
    const TextAttributes at = document->textStorage()->attributesAtIndex(5);
    EXPECT_EQ(at.value(TextAttribute::UnderlineStyle).toInt(), 1);
    EXPECT_TRUE(TextAttributeValues::font(at).italic());
    EXPECT_TRUE(style->isSelectedForSegment(2));
    EXPECT_TRUE(style->isSelectedForSegment(1));
    // And again: off, italic still on.
    clickSegment(style, 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(document->textStorage()->attributesAtIndex(5).contains(TextAttribute::UnderlineStyle));
    EXPECT_TRUE(fontAt(document, 5).italic());
}

// --- A click on the first line ------------------------------------------------------------------------

TEST_F(JourneyFixture, AClickOnTheFirstLineMovesTheCaret)
{
    writeFile(QStringLiteral("c.md"), "first line here\nsecond line");
    QuilloDocument* document = open(QStringLiteral("c.md"));
    ASSERT_NE(document, nullptr);
    TextView* editor = view(document);
    editor->setSelectedRange(Range(text(document).size(), 0));
    DocumentWindow* w = window(document);
    // The point of the gap after "first" on the first line, in the window.
    const QRectF caret = editor->layoutManager()->insertionPointRect(5);
    const QPointF inView(caret.center().x() + editor->textContainerInset().width(),
                         caret.center().y() + editor->textContainerInset().height());
    const QPoint inWindow = editor->viewport()->mapTo(w, editor->viewToViewport(inView).toPoint());
    // The widget a real click there reaches: the top bar lies over this line.
    QWidget* target = w->childAt(inWindow);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(w, inWindow));
    type(document, QStringLiteral("Q"));
    EXPECT_EQ(text(document), QStringLiteral("firstQ line here\nsecond line"));
}

// --- Find and replace ------------------------------------------------------------------------------------

struct FindJourney : JourneyFixture {
    QuilloDocument* document = nullptr;
    FindBar* bar = nullptr;
    void openText(const QByteArray& contents)
    {
        writeFile(QStringLiteral("f.md"), contents);
        document = open(QStringLiteral("f.md"));
        ASSERT_NE(document, nullptr);
        bar = controller(document)->findBar();
        ASSERT_NE(bar, nullptr);
        view(document)->setSelectedRange(Range(0, 0));
    }
    TextFinder& finder() const { return *view(document)->textFinder(); }
    // The searches run away from the event loop: the bar shows what they found once they end.
    void waitForSearches() { ASSERT_TRUE(testsupport::waitForSearches(finder())); }
    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
        QCoreApplication::processEvents();
        waitForSearches();
    }
    void click(QAbstractButton* button)
    {
        button->click();
        waitForSearches();
    }
    Range selection() const { return view(document)->selectedRange(); }
    // Types a regular expression the text cannot afford into the bar (Regular Expression ticked,
    // the replace row shown): the bar says so once its search gives up, the window's own thread
    // meanwhile doing next to nothing of the search's work, and Next, Replace and Replace All
    // change nothing and search nothing again.
    void expectTooCostly(const QString& pattern)
    {
        const QString before = text(document);
        bar->findField()->clear();
        const double window = testsupport::threadCpuMs();
        const double process = testsupport::processCpuMs();
        typeInto(bar->findField(), pattern);
        const double windowMs = testsupport::threadCpuMs() - window;
        EXPECT_LT(windowMs, (testsupport::processCpuMs() - process) / 2) << pattern.toStdString();
        EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("Too costly for this text")) << pattern.toStdString();
        EXPECT_FALSE(bar->statusLabel()->toolTip().isEmpty());
        EXPECT_TRUE(finder().matches().isEmpty());
        QTest::keyClick(bar->findField(), Qt::Key_Return);
        typeInto(bar->replaceField(), QStringLiteral("x"));
        click(bar->replaceButton());
        click(bar->replaceAllButton());
        EXPECT_FALSE(finder().isSearching()) << pattern.toStdString();
        EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("Too costly for this text")) << pattern.toStdString();
        EXPECT_EQ(text(document), before);
        bar->replaceField()->clear();
    }
};

TEST_F(FindJourney, FindNextPreviousAndWrapWithTheKeys)
{
    openText("cat and Cat and catalog and CAT");
    key(document, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar->findField());
    typeInto(bar->findField(), QStringLiteral("cat"));
    EXPECT_EQ(selection(), Range(0, 3)) << "found as typed";
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("1 of 4"));
    // Return in the field: the next match.
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    EXPECT_EQ(selection(), Range(8, 3));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("2 of 4"));
    // The menus' keys, from the text.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Range selection;
    };
    const Step steps[] = {
        {Qt::Key_F3, Qt::NoModifier, Range(16, 3)},      // F3
        {Qt::Key_G, Qt::ControlModifier, Range(28, 3)},  // Ctrl+G
        {Qt::Key_F3, Qt::NoModifier, Range(0, 3)},       // round to the start
        {Qt::Key_F3, Qt::ShiftModifier, Range(28, 3)},   // Shift+F3 round to the end
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, Range(16, 3)},
    };
    for (const Step& step : steps) {
        key(document, step.key, step.modifiers);
        EXPECT_EQ(selection(), step.selection) << QKeySequence(step.key | step.modifiers).toString().toStdString();
    }
    // Case and whole words narrow the search.
    click(bar->caseSwitch());
    click(bar->wholeWordSwitch());
    EXPECT_EQ(finder().matches(), QList<Range>{Range(0, 3)});
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("1 match"));
    click(bar->caseSwitch());
    click(bar->wholeWordSwitch());
    // Escape in the bar closes it, its highlights go, and the keyboard is back in the text.
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view(document));
    EXPECT_FALSE(view(document)->layoutManager()->temporaryAttributesAtCharacterIndex(8).contains(
        TextAttribute::BackgroundColor));
    // Escape in the text closes it as well.
    key(document, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    key(document, Qt::Key_Escape);  // the key goes to the text
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(FindJourney, ReplaceAllIsOneUndoStepAndPatternsUseCaptures)
{
    openText("2024-05-01 and 1999-12-31\n");
    key(document, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->isReplaceVisible());
    click(bar->regularExpressionSwitch());
    typeInto(bar->findField(), QStringLiteral("(\\d+)-(\\d+)-(\\d+)"));
    typeInto(bar->replaceField(), QStringLiteral("$3.$2.$1"));
    click(bar->replaceAllButton());
    EXPECT_EQ(text(document), QStringLiteral("01.05.2024 and 31.12.1999\n"));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("2 replaced"));
    view(document)->setFocus();
    key(document, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(document), QStringLiteral("2024-05-01 and 1999-12-31\n"));
    // Replace: one match at a time, the next one selected.
    view(document)->setSelectedRange(Range(0, 0));
    click(bar->replaceButton());  // first press finds
    click(bar->replaceButton());
    EXPECT_EQ(text(document), QStringLiteral("01.05.2024 and 1999-12-31\n"));
    EXPECT_EQ(selection(), Range(15, 10));
    // An invalid pattern says so.
    bar->findField()->clear();
    typeInto(bar->findField(), QStringLiteral("(\\d"));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("Invalid pattern"));
}

// Expressions that ICU gives up on over a long line: one overflows its stack, one backtracks
// without end. Each is typed into the find bar with Regular Expression ticked: the window answers
// within moments, says why nothing was found, replaces nothing, and the writer types on.
TEST_F(FindJourney, AnExpressionTooCostlyForTheTextSaysSoAndTheWindowAnswers)
{
    const QByteArray line = QByteArray("ab").repeated(300000);
    openText("Notes\n" + line + "\nend\n");
    key(document, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    click(bar->regularExpressionSwitch());
    for (const QString& pattern : {QStringLiteral("(a|b)*c"), QStringLiteral("(.*.*)*c")})
        expectTooCostly(pattern);
    // The writer goes on typing in the text, the bar still open; nothing searches again meanwhile.
    view(document)->setSelectedRange(Range(5, 0));
    type(document, QStringLiteral("!"));
    EXPECT_FALSE(finder().isSearching());
    EXPECT_EQ(text(document), QStringLiteral("Notes!\n") + QString::fromLatin1(line) + QStringLiteral("\nend\n"));
    // An expression the text can afford finds again.
    bar->findField()->clear();
    typeInto(bar->findField(), QStringLiteral("(ab)+"));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("1 of 1"));
    EXPECT_EQ(selection(), Range(7, line.size()));
}

// Expressions that ICU's own count never stops: an atomic group, possessive runs, a back
// reference and a look-ahead scan the rest of a long line from every place in it, saving no
// backtracking state (45 s and more each). The bar gives up once the search has used its budget
// of CPU time, however busy the machine, says why, changes nothing, and a key typed in the text
// then searches nothing again. An expression the text can afford, but only just, is searched
// again after a pause in typing away from the event loop: the window's own thread does next to
// none of that work, and the count follows the edit.
TEST_F(FindJourney, ExpressionsICUDoesNotCountGiveUpAndTypingNeverWaitsForASearch)
{
    const QByteArray line(300000, 'a');
    openText("Notes\n" + line + "\nend\n");
    QString expected = text(document);
    key(document, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    click(bar->regularExpressionSwitch());
    for (const QString& pattern : {QStringLiteral("(?>.*)x"), QStringLiteral(".*+x"), QStringLiteral("a*+b"),
                                   QStringLiteral("(a*)\\1x"), QStringLiteral("(?=.*$)a\\d")}) {
        expectTooCostly(pattern);
        // A key typed in the text lands, and nothing searches again after it.
        view(document)->setFocus();
        view(document)->setSelectedRange(Range(5, 0));
        type(document, QStringLiteral("!"));
        expected.insert(5, u'!');
        EXPECT_EQ(text(document), expected);
        EXPECT_FALSE(finder().isSearching()) << pattern.toStdString();
    }
    document->close();

    // The atomic group scans the rest of the line from each place in it: a good part of the
    // budget over a line of 20,000.
    openText("Notes y\n" + QByteArray(20000, 'a') + "\nend\n");
    key(document, Qt::Key_F, Qt::ControlModifier);
    if (!bar->regularExpressionSwitch()->isChecked())
        click(bar->regularExpressionSwitch());
    bar->findField()->clear();
    typeInto(bar->findField(), QStringLiteral("(?>.*)x|y"));
    ASSERT_EQ(bar->statusLabel()->text(), QStringLiteral("1 of 1"));
    // The writer types a y at the end: the count follows once typing pauses, and the window's own
    // thread meanwhile does a small part of the work the search does on its own (searched again on
    // the event loop, it did about two thirds of it).
    view(document)->setFocus();
    view(document)->setSelectedRange(Range(text(document).size() - 1, 0));
    const double window = testsupport::threadCpuMs();
    const double process = testsupport::processCpuMs();
    type(document, QStringLiteral("y"));
    waitForSearches();
    const double windowMs = testsupport::threadCpuMs() - window;
    const double searchMs = testsupport::processCpuMs() - process - windowMs;
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("2 matches"));
    EXPECT_LT(windowMs, searchMs / 4) << "the search took " << searchMs << " ms of CPU time";
}

// A long document: a letter typed into the Find field is taken at once and the window goes on,
// its own thread doing a small part of the search's work, and the count shows when it comes;
// Replace All of thousands of matches is one undo step, and Ctrl+Z gives back the exact text.
TEST_F(FindJourney, ALongDocumentIsSearchedAndReplacedWithoutHoldingTheWindow)
{
    QByteArray contents;
    for (int i = 0; contents.size() < 6 * 1000 * 1000; ++i)
        contents += QByteArray("Line ") + QByteArray::number(i) + (i % 37 ? " of the manual, where every sentence\r\n"
                                                                        : " installs an Addon and then an addon.\n");
    openText(contents);
    const QString original = text(document);
    const qsizetype letters = original.count(u'e', Qt::CaseInsensitive);
    const qsizetype addons = original.count(QStringLiteral("addon"), Qt::CaseInsensitive);
    ASSERT_GT(addons, 5000);
    key(document, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());

    bar->findField()->setFocus();
    ASSERT_GT(letters, 1000000);
    const double window = testsupport::threadCpuMs();
    const double process = testsupport::processCpuMs();
    testsupport::HeldWatch held;
    QTest::keyClick(bar->findField(), Qt::Key_E);
    // The key is taken and the window goes on: the search has not come back yet.
    EXPECT_EQ(bar->findField()->text(), QStringLiteral("e"));
    EXPECT_FALSE(finder().hasCurrentMatches());
    waitForSearches();
    const double longestHeld = held.stop();
    const double windowMs = testsupport::threadCpuMs() - window;
    const double searchMs = testsupport::processCpuMs() - process - windowMs;
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("1 of %1").arg(letters));
    EXPECT_LT(windowMs, searchMs / 2) << "the search took " << searchMs << " ms of CPU time";
    // The million matches reach the window without the main thread walking them.
    EXPECT_LT(longestHeld, 50.0) << "ms of the main thread's CPU time without a turn of its event loop";

    bar->findField()->selectAll();
    typeInto(bar->findField(), QStringLiteral("addon"));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("1 of %1").arg(addons));
    typeInto(bar->replaceField(), QStringLiteral("plugin"));
    const int steps = view(document)->undoStack()->count();
    click(bar->replaceAllButton());
    EXPECT_EQ(text(document), QString(original).replace(QStringLiteral("addon"), QStringLiteral("plugin"), Qt::CaseInsensitive));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("%1 replaced").arg(addons));
    EXPECT_EQ(view(document)->undoStack()->count(), steps + 1);
    view(document)->setFocus();
    key(document, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(text(document) == original) << "the undone text differs";
}

// Replace All over a long text, with thousands of matches and then with hundreds of thousands,
// its Ctrl+Z and its Ctrl+Shift+Z: each puts its text in place at a cost of about its pieces, not
// of the text between them, and gives the exact text (Ctrl+Z the original byte for byte). The
// cost is the window's own thread's CPU time for the step and the turn of the event loop after
// it, which a busy machine does not stretch as it stretches the wall clock.
TEST_F(FindJourney, ReplaceAllItsUndoAndItsRedoCostAboutTheirPieces)
{
    QByteArray contents;
    for (int i = 0; contents.size() < 6 * 1000 * 1000; ++i)
        contents += QByteArray("Line ") + QByteArray::number(i) + (i % 37 ? " of the manual, where every sentence\r\n"
                                                                        : " installs an Addon and then an addon.\n");
    // What each step may cost the main thread at most, in CPU time. Before, when every piece had
    // the word count shown anew and the layout split the whole stretch from the first piece to the
    // last again, the steps took 290, 100 and 95 ms for the thousands, 5.5, 2.2 and 2.2 s for the
    // hundreds of thousands; now about 35, 15 and 15 ms for the thousands, and, the hundreds of
    // thousands being replaced in a copy away from the event loop and the two texts then trading
    // places, about 30, 15 and 15 ms.
    const struct {
        QString search;
        QString replacement;
        qsizetype atLeast;
        double replaceBoundMs;
        double undoBoundMs;
    } cases[] = {{QStringLiteral("addon"), QStringLiteral("plugin"), 5000, 150, 60},
                 {QStringLiteral("the"), QStringLiteral("THE"), 100000, 1500, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        openText(contents);
        const QString original = text(document);
        const QString replaced = QString(original).replace(c.search, c.replacement, Qt::CaseInsensitive);
        const qsizetype matches = original.count(c.search, Qt::CaseInsensitive);
        ASSERT_GT(matches, c.atLeast);
        key(document, Qt::Key_H, Qt::ControlModifier);
        ASSERT_TRUE(bar->isReplaceVisible());
        typeInto(bar->findField(), c.search);
        ASSERT_EQ(bar->statusLabel()->text(), QStringLiteral("1 of %1").arg(matches));
        typeInto(bar->replaceField(), c.replacement);
        QUndoStack* steps = view(document)->undoStack();
        const int stepsBefore = steps->count();
        const auto cpuOf = [](const std::function<void()>& step) {
            const double start = testsupport::threadCpuMs();
            step();
            QCoreApplication::processEvents();
            return testsupport::threadCpuMs() - start;
        };

        // Hundreds of thousands of pieces are replaced in a copy on a pool thread: the window's
        // share is putting the result in place, which comes with the end of the command.
        // The blocks the text is laid out in are those a fresh split of the text makes, whether
        // the layout split the pieces' places again or took the blocks a text came with.
        const auto laidOutAsSplit = [&] {
            const TextStorage& storage = *document->textStorage();
            QuilloLayoutManager* layout = view(document)->layoutManager();
            const std::vector<TextBlock> fresh = splitTextBlocks(storage, 0, storage.length(), layout->maximumBlockLength());
            if (qsizetype(fresh.size()) != layout->paragraphCount())
                return false;
            qsizetype start = 0;
            for (const TextBlock& block : fresh) {
                if (layout->blockRangeAtIndex(start) != Range(start, block.length))
                    return false;
                start += block.length;
            }
            return true;
        };
        const double replaceMs = cpuOf([&] { click(bar->replaceAllButton()); });
        ASSERT_TRUE(text(document) == replaced) << "the replaced text differs";
        EXPECT_TRUE(laidOutAsSplit());
        EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("%1 replaced").arg(matches));
        EXPECT_EQ(steps->count(), stepsBefore + 1);
        waitForSearches();
        view(document)->setFocus();
        const double undoMs = cpuOf([&] { QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier); });
        ASSERT_TRUE(text(document).toUtf8() == contents) << "the undone text differs";
        EXPECT_TRUE(laidOutAsSplit());
        waitForSearches();
        const double redoMs =
            cpuOf([&] { QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); });
        ASSERT_TRUE(text(document) == replaced) << "the redone text differs";
        EXPECT_TRUE(laidOutAsSplit());
        waitForSearches();
        EXPECT_LT(replaceMs, c.replaceBoundMs) << "Replace All";
        EXPECT_LT(undoMs, c.undoBoundMs) << "Ctrl+Z";
        EXPECT_LT(redoMs, c.undoBoundMs) << "Ctrl+Shift+Z";
        RecordProperty(qPrintable(c.search), qPrintable(QStringLiteral("Replace All %1 ms, Ctrl+Z %2 ms, Ctrl+Shift+Z %3 ms")
                                                            .arg(qRound(replaceMs)).arg(qRound(undoMs)).arg(qRound(redoMs))));
        bar->hideFindBar();
        document->close();
    }
}

// Replace All over 50 MB of text, made in place (thousands of pieces) and aside (hundreds of
// thousands), its Ctrl+Z and its Ctrl+Shift+Z, each while a search's snapshot of the text that its
// worker has not copied yet is held: none of them copies the text on the window's own thread, and
// none holds its event loop long. A copy of 50 MB fills some 24,000 pages, a page fault of the main
// thread each; what a step allocates for its pieces is a small part of that. The undo of the one
// made aside puts its pieces back one by one, and writes no more than its own record of them (some
// 4,000 pages). The bounds are loose enough for a busy machine.
TEST_F(FindJourney, AtFiftyMegabytesReplaceAllItsUndoAndItsRedoCopyNothingOnTheWindowsThread)
{
    QByteArray contents;
    contents.reserve(51 * 1000 * 1000);
    for (int i = 0; contents.size() < 50 * 1000 * 1000; ++i)
        contents += QByteArray("Line ") + QByteArray::number(i) + (i % 64 ? " of the manual, where every " : " of the addon, where every ")
                    + (i % 3 ? "line ends\n" : "sentence ends\n");
    openText(contents);
    contents.clear();
    document->setAutosaveDelayMilliseconds(3600 * 1000);
    key(document, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(bar->isReplaceVisible());
    const struct {
        const char* name;
        QString search;
        QString replacement;
        bool aside;
        long undoFaults;
    } cases[] = {{"in place", QStringLiteral("addon"), QStringLiteral("plugin"), false, 12000},
                 {"made aside", QStringLiteral("sentence"), QStringLiteral("phrase"), true, 6000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString original = text(document);
        const QString replaced = QString(original).replace(c.search, c.replacement, Qt::CaseInsensitive);
        ASSERT_EQ(original.count(c.search, Qt::CaseInsensitive) >= TextFinder::piecesReplacedAside, c.aside);
        bar->findField()->clear();
        typeInto(bar->findField(), c.search);
        bar->replaceField()->clear();
        typeInto(bar->replaceField(), c.replacement);
        const struct {
            const char* name;
            std::function<void()> act;
            const QString& gives;
            long faultBound;
        } steps[] = {
            {"Replace All", [&] { bar->replaceAllButton()->click(); }, replaced, 12000},
            {"Ctrl+Z", [&] { QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier); }, original, c.undoFaults},
            {"Ctrl+Shift+Z", [&] { QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
             replaced, 12000},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            waitForSearches();
            const AttributedString::Snapshot searching =
                document->textStorage()->snapshot(false, TextBuffer::SnapshotUse::MayBeTakenBack);
            const long faultsBefore = testsupport::threadPageFaults();
            testsupport::HeldWatch held;
            step.act();
            waitForSearches();
            const double longest = held.stop();
            const long faults = testsupport::threadPageFaults() - faultsBefore;
            ASSERT_TRUE(text(document) == step.gives) << "the text the step gives";
            EXPECT_LT(faults, step.faultBound) << "page faults of the main thread";
            EXPECT_LT(longest, 3000.0) << "ms of the main thread's CPU time without a turn of its event loop";
            RecordProperty(QStringLiteral("%1, %2").arg(QLatin1String(c.name), QLatin1String(step.name)).toStdString(),
                           QStringLiteral("%1 page faults, longest turn %2 ms").arg(faults).arg(qRound(longest)).toStdString());
            view(document)->setFocus();
        }
    }
}

// Ten times over, another program changes one line of a long file open in a clean window, which
// reads it in; or the writer gives a Replace All of tens of thousands of pieces, made aside. Each
// is an undo step, and each keeps what changed, not another copy of the text: the process's
// resident memory ends within about one copy of the text of where it began.
TEST_F(FindJourney, TenReadingsOrTenReplaceAllsKeepMemoryWithinAboutOneCopyOfTheText)
{
    QByteArray contents;
    for (int i = 0; contents.size() < 24 * 1000 * 1000; ++i)
        contents += QByteArray("Line ") + QByteArray::number(i) + (i % 10 ? " of the notes, where every sentence ends\n"
                                                                        : " of the notes, where an addon ends\n");
    const double textBytes = double(contents.size()) * sizeof(QChar);
    // The allocator is to hand back what is freed, big blocks and the free top of each thread's
    // heap alike, rather than keep it for later: resident memory then shows what is held.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    const auto residentBytes = [] {
        ::malloc_trim(0);
        return double(testsupport::processMemoryKB("VmRSS")) * 1024;
    };
    // Compared a stretch at a time: the whole string asked of the storage would be another copy.
    const auto holds = [&](const QString& expected) {
        const TextStorage& storage = *document->textStorage();
        if (storage.length() != expected.size())
            return false;
        constexpr qsizetype stretch = 1024 * 1024;
        for (qsizetype at = 0; at < expected.size(); at += stretch) {
            const Range range(at, std::min(stretch, expected.size() - at));
            if (storage.view(range) != QStringView(expected).sliced(at, range.length))
                return false;
        }
        return true;
    };
    enum class Step { Reading, ReplaceAll };
    const struct {
        const char* name;
        Step step;
    } rows[] = {{"ten readings of a one-line change", Step::Reading}, {"ten Replace Alls", Step::ReplaceAll}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        openText(contents);
        document->setAutosaveDelayMilliseconds(3600 * 1000);
        QString expected = QString::fromUtf8(contents);
        QUndoStack* steps = view(document)->undoStack();
        if (row.step == Step::ReplaceAll)
            key(document, Qt::Key_H, Qt::ControlModifier);
        const double before = residentBytes();
        for (int i = 1; i <= 10; ++i) {
            if (row.step == Step::Reading) {
                const qsizetype line = expected.indexOf(u'\n', expected.size() * i / 11) + 1;
                expected.insert(line, QStringLiteral("Another program's line %1\n").arg(i));
                QEventLoop loop;
                QObject::connect(document, &Document::changeCountDidChange, &loop, [&] {
                    if (steps->count() == i)
                        loop.quit();
                });
                QSaveFile file(path(QStringLiteral("f.md")));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(expected.toUtf8());
                ASSERT_TRUE(file.commit());
                loop.exec();
            } else {
                const QString word = i % 2 ? QStringLiteral("addon") : QStringLiteral("plugin");
                const QString replacement = i % 2 ? QStringLiteral("plugin") : QStringLiteral("addon");
                ASSERT_GE(expected.count(word), TextFinder::piecesReplacedAside);
                expected.replace(word, replacement);
                bar->findField()->clear();
                typeInto(bar->findField(), word);
                bar->replaceField()->clear();
                typeInto(bar->replaceField(), replacement);
                click(bar->replaceAllButton());
            }
            ASSERT_EQ(steps->count(), i);
            ASSERT_TRUE(holds(expected)) << "step " << i;
        }
        // A version read from a plain text file is held apart, with the writer's text from before
        // it, until the file has held it for a while: what the steps keep is what is left then.
        if (document->hasProvisionalVersion()) {
            QEventLoop settled;
            QObject::connect(document, &QuilloDocument::provisionalVersionDidEnd, &settled, &QEventLoop::quit);
            settled.exec();
        }
        const double grown = residentBytes() - before;
        EXPECT_LT(grown, 1.25 * textBytes) << "bytes more resident after ten steps";
        RecordProperty(row.name, QByteArray::number(grown / textBytes, 'f', 2).constData());
        // Each step is there to undo.
        key(document, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(steps->index(), 9);
        bar->hideFindBar();
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Tens of thousands of pieces are replaced in a copy away from the event loop. Keys typed
// meanwhile are the writer's, given after the Replace All: they stay as typed, and the copy is put
// in place with them taken into it, as one undo step after theirs.
TEST_F(FindJourney, KeysTypedWhileAReplaceAllIsMadeAsideStayAsTyped)
{
    QByteArray contents;
    while (contents.size() < 1000 * 1000)
        contents += "the cat and the dog\n";
    openText(contents);
    const QString original = text(document);
    key(document, Qt::Key_H, Qt::ControlModifier);
    typeInto(bar->findField(), QStringLiteral("the"));
    typeInto(bar->replaceField(), QStringLiteral("THE"));
    const qsizetype matches = original.count(QStringLiteral("the"));
    ASSERT_GE(matches, TextFinder::piecesReplacedAside);
    QUndoStack* steps = view(document)->undoStack();
    const int stepsBefore = steps->count();

    view(document)->setSelectedRange(Range(0, 0));
    bar->replaceAllButton()->click();
    EXPECT_TRUE(finder().isSearching()) << "made aside";
    // No turn of the event loop between the click and the keys: the copy cannot be in yet.
    QTest::keyClicks(view(document), QStringLiteral("the "));
    EXPECT_TRUE(text(document) == QStringLiteral("the ") + original);
    waitForSearches();
    const QString expected = QStringLiteral("the ") + QString(original).replace(QStringLiteral("the"), QStringLiteral("THE"));
    EXPECT_TRUE(text(document) == expected) << text(document).left(60).toStdString();
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("%1 replaced").arg(matches));
    // The keys are one step, the Replace All another.
    EXPECT_EQ(steps->count(), stepsBefore + 2);
    view(document)->setFocus();
    key(document, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(text(document) == QStringLiteral("the ") + original);
    ASSERT_TRUE(autosaveNow(document));
    EXPECT_TRUE(readFile(QStringLiteral("f.md")) == "the " + contents);
}

// A Replace All of a hundred thousand pieces and more, and what the writer does right after the
// press, before its text can be in place: keys typed; Ctrl+Z; Revert to Saved; a key every 150 ms
// for 30 s over a text on which one pass of the Replace All takes a good part of a second, the
// first key typed just before the press, so that the Replace All first waits for the count of the
// text (the row waits for the Replace All's end, and counts the keys typed meanwhile). Each time
// the Replace All acts on the
// text as the writer pressed it for, lands while the writer goes on, the keys stay as typed, and
// Ctrl+Z and Ctrl+Shift+Z walk back and forth over the writer's steps and the Replace All without
// losing a character.
TEST_F(FindJourney, AReplaceAllMadeAsideKeepsTheWritersOrder)
{
    enum class After { Keys, Undo, Revert, SteadyTyping };
    const struct {
        const char* name;
        After after;
        int lines;
    } rows[] = {
        {"keys typed after the press", After::Keys, 50000},
        {"Ctrl+Z at once", After::Undo, 50000},
        {"Revert at once", After::Revert, 50000},
        {"a key every 150 ms for 30 s", After::SteadyTyping, 200000},
    };
    const auto replaced = [](QString text) { return text.replace(QStringLiteral("the"), QStringLiteral("THE_X")); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray contents = QByteArray("the cat and the dog\n").repeated(row.lines);
        openText(contents);
        document->setAutosaveDelayMilliseconds(600000);
        QUndoStack* steps = view(document)->undoStack();
        const int bottom = steps->index();
        // The writer's last words before the press, in the middle of a line.
        const qsizetype caret = 100 * 20 + 8;
        view(document)->setSelectedRange(Range(caret, 0));
        type(document, QStringLiteral(" LASTWORDS there"));
        key(document, Qt::Key_H, Qt::ControlModifier);
        typeInto(bar->findField(), QStringLiteral("the"));
        typeInto(bar->replaceField(), QStringLiteral("THE_X"));
        // The writer clicks back to where they were typing.
        qsizetype at = caret + 16;
        view(document)->setSelectedRange(Range(at, 0));
        if (row.after == After::SteadyTyping) {
            QTest::keyClick(view(document), ' ');
            ++at;
        }
        const QString pressed = text(document);
        const qsizetype matches = pressed.count(QStringLiteral("the"));
        ASSERT_GE(matches, 2 * TextFinder::piecesReplacedAside);
        const QString landed = replaced(pressed);

        bar->replaceAllButton()->click();
        ASSERT_TRUE(finder().isReplacingAll()) << "made aside";
        // No turn of the event loop between the click and what the writer does next: the
        // replaced text cannot be in yet.
        QString typed;
        int typedWhenLanded = 0;  // of the keys typed, those in before the Replace All
        switch (row.after) {
        case After::Keys:
            typed = QStringLiteral(" wthe01 wthe02");
            QTest::keyClicks(view(document), typed);
            typedWhenLanded = typed.size();
            waitForSearches();
            break;
        case After::Undo:
            QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier);
            // The undo called the Replace All off before it landed.
            EXPECT_FALSE(finder().isReplacingAll());
            EXPECT_TRUE(text(document) == pressed) << "Ctrl+Z undoes the Replace All";
            // The redo gives it again: it lands as it would have.
            QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_TRUE(finder().isReplacingAll());
            waitForSearches();
            EXPECT_TRUE(text(document) == landed) << "Ctrl+Shift+Z brings it back";
            break;
        case After::Revert: {
            journey::DialogAnswerer answers;
            answers.thenClickText(QStringLiteral("Revert"));
            ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Revert to Saved")}));
            EXPECT_TRUE(answers.allAnswered());
            EXPECT_TRUE(text(document).toUtf8() == contents) << "the saved text";
            waitForSearches();
            EXPECT_TRUE(text(document).toUtf8() == contents) << "nothing of the Replace All over it";
            break;
        }
        case After::SteadyTyping: {
            // The writer's words, a key every 150 ms, the first at once.
            const QString script = QStringLiteral(" wthe01 wthe02 wthe03 wthe04 wthe05 wthe06").repeated(5);
            const int keysIn30Seconds = 200;
            int sent = 0;
            int& sentWhenLanded = typedWhenLanded;
            sentWhenLanded = -1;
            const auto typeNext = [&] {
                QTest::keyClick(view(document), script.at(sent).toLatin1());
                typed += script.at(sent);
                ++sent;
            };
            typeNext();
            QTimer writer;
            writer.setInterval(150);
            QEventLoop loop;
            QObject::connect(&writer, &QTimer::timeout, &loop, [&] {
                if (sent == keysIn30Seconds || (sentWhenLanded >= 0 && sent >= sentWhenLanded + 5))
                    loop.quit();
                else
                    typeNext();
            });
            QObject::connect(&finder(), &TextFinder::replaceAllEnded, &loop, [&] { sentWhenLanded = sent; });
            writer.start();
            loop.exec();
            writer.stop();
            ASSERT_GE(sentWhenLanded, 1) << "landed within 30 s of steady typing";
            EXPECT_LT(sentWhenLanded, keysIn30Seconds);
            RecordProperty("keys typed before it landed", sentWhenLanded);
            waitForSearches();
            break;
        }
        }
        if (row.after == After::Revert) {
            // The writer's next key lands where they are, and walks back and forth.
            const Range where = selection();
            QTest::keyClick(view(document), 'z');
            QString expected = QString::fromUtf8(contents);
            expected.replace(where.location, where.length, QStringLiteral("z"));
            EXPECT_TRUE(text(document) == expected);
            QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier);
            EXPECT_TRUE(text(document).toUtf8() == contents);
            QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_TRUE(text(document) == expected);
        } else {
            // Every match of the text as pressed for is replaced, the keys typed after the press
            // stand as typed.
            const QString expected = replaced(pressed.left(at)) + typed + replaced(pressed.mid(at));
            ASSERT_TRUE(text(document) == expected) << text(document).mid(at - 30, 60 + typed.size()).toStdString();
            if (row.after != After::Undo)
                EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("%1 replaced").arg(matches));
            // Back to the file's text, step by step: the Replace All is undone before the keys
            // typed while it was being made, which then still stand.
            const QString unreplaced = pressed.left(at) + typed.left(typedWhenLanded) + pressed.mid(at);
            const int top = steps->index();
            bool passedUnreplaced = false;
            while (steps->index() > bottom) {
                QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier);
                passedUnreplaced = passedUnreplaced || text(document) == unreplaced;
            }
            EXPECT_TRUE(passedUnreplaced) << "the Replace All undone, the keys standing";
            EXPECT_TRUE(text(document).toUtf8() == contents) << "the file's text again";
            while (steps->index() < top)
                QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_TRUE(text(document) == expected) << "all of it again";
            ASSERT_TRUE(autosaveNow(document));
            EXPECT_TRUE(readFile(QStringLiteral("f.md")) == expected.toUtf8());
        }
        bar->hideFindBar();
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Ctrl+Z pressed while a Replace All of hundreds of thousands of pieces is still being made aside
// undoes it before it lands, without waiting for it. Keys typed next show at once, the event loop
// turning briefly all along, and once the Replace All has come and gone the text is the one it was
// pressed for with the keys typed; Ctrl+Shift+Z then brings nothing back over the keys. With no key
// typed, Ctrl+Shift+Z gives the Replace All again once it has come and gone.
TEST_F(FindJourney, CtrlZWhileAReplaceAllIsMadeAsideUndoesItAndTheNextKeysShowAtOnce)
{
    const struct {
        const char* name;
        QString keys;
    } rows[] = {{"keys typed next", QStringLiteral("ok ")}, {"no key, then Ctrl+Shift+Z", QString()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        openText(QByteArray("the cat and the dog\n").repeated(200000));
        document->setAutosaveDelayMilliseconds(600000);
        key(document, Qt::Key_H, Qt::ControlModifier);
        typeInto(bar->findField(), QStringLiteral("the"));
        typeInto(bar->replaceField(), QStringLiteral("THE_X"));
        const qsizetype at = 100 * 20 + 8;
        view(document)->setFocus();
        view(document)->setSelectedRange(Range(at, 0));
        const QString pressed = text(document);
        ASSERT_GE(pressed.count(QStringLiteral("the")), 2 * TextFinder::piecesReplacedAside);
        QUndoStack* steps = view(document)->undoStack();
        const int stepsBefore = steps->count();
        const QString typed = pressed.left(at) + row.keys + pressed.mid(at);

        bar->replaceAllButton()->click();
        ASSERT_TRUE(finder().isReplacingAll()) << "made aside";
        // Only the window's own work is measured: the test looks at the text around the keys
        // rather than copy all of it while the watch runs.
        testsupport::HeldWatch held;
        QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(finder().isReplacingAll());
        EXPECT_EQ(steps->count(), stepsBefore) << "undone before it landed, not waited for";
        QTest::keyClicks(view(document), row.keys);
        const TextStorage& storage = *document->textStorage();
        const Range around(at - 40, row.keys.size() + 80);
        EXPECT_EQ(storage.length(), typed.size());
        EXPECT_TRUE(storage.view(around) == QStringView(typed).sliced(around.location, around.length))
            << "the keys show at once";
        EXPECT_TRUE(finder().isSearching()) << "the Replace All is still on its way";
        waitForSearches();
        const double longest = held.stop();
        EXPECT_TRUE(text(document) == typed) << "Replace All undone, keys typed";
        EXPECT_LT(longest, 250.0) << "ms of the main thread's CPU time without a turn of its event loop";
        EXPECT_EQ(steps->count(), stepsBefore + (row.keys.isEmpty() ? 0 : 1)) << "the keys' step alone";
        RecordProperty(row.name, QByteArray::number(longest, 'f', 1).constData());

        QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        waitForSearches();
        const QString landed = QString(pressed).replace(QStringLiteral("the"), QStringLiteral("THE_X"));
        if (row.keys.isEmpty()) {
            EXPECT_TRUE(text(document) == landed) << "Ctrl+Shift+Z gives the Replace All again";
            EXPECT_EQ(steps->count(), stepsBefore + 1);
        } else {
            EXPECT_TRUE(text(document) == typed) << "nothing redone over the keys";
        }
        QTest::keyClick(view(document), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(text(document) == pressed);
        ASSERT_TRUE(autosaveNow(document));
        EXPECT_TRUE(readFile(QStringLiteral("f.md")) == pressed.toUtf8());
        bar->hideFindBar();
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A Next, a Previous or a Replace given while the count of a long text is still coming waits for
// it; the writer then moves on in the text (keys, a click) or closes the bar. The command is
// called off: when the count comes, no match is selected or replaced, and the writer's next key
// lands where the writer left the selection.
TEST_F(FindJourney, AFindCommandLeftWaitingIsCalledOffWhenTheWriterMovesOn)
{
    enum class Command { Next, Previous, Replace };
    enum class Move { Keys, Click, CloseBar };
    const char* commandNames[] = {"Next", "Previous", "Replace"};
    const char* moveNames[] = {"keys typed", "a click in the text", "the bar closed"};
    QByteArray contents;
    for (int i = 0; contents.size() < 3 * 1000 * 1000; ++i)
        contents += "Line " + QByteArray::number(i) + " holds a needle and some hay.\n";
    for (const Command command : {Command::Next, Command::Previous, Command::Replace}) {
        for (const Move move : {Move::Keys, Move::Click, Move::CloseBar}) {
            SCOPED_TRACE(testing::Message() << commandNames[int(command)] << ", then " << moveNames[int(move)]);
            openText(contents);
            key(document, Qt::Key_H, Qt::ControlModifier);
            ASSERT_TRUE(bar->isReplaceVisible());
            typeInto(bar->findField(), QStringLiteral("needle"));
            typeInto(bar->replaceField(), QStringLiteral("PIN"));
            ASSERT_EQ(finder().currentMatchIndex(), 0) << "the first needle is selected";
            // A switch changes the search: the count of the long text is coming.
            bar->wholeWordSwitch()->click();
            ASSERT_FALSE(finder().hasCurrentMatches());
            switch (command) {
            case Command::Next:
                QTest::keyClick(bar->findField(), Qt::Key_Return);
                break;
            case Command::Previous:
                QTest::keyClick(bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
                break;
            case Command::Replace:
                bar->replaceButton()->click();
                break;
            }
            ASSERT_TRUE(finder().isSearching()) << "the command waits";
            switch (move) {
            case Move::Keys:
                QTest::keyClicks(view(document), QStringLiteral(" TYPED1 TYPED2"));
                break;
            case Move::Click:
                QTest::mouseClick(view(document)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
                break;
            case Move::CloseBar:
                QTest::keyClick(bar->findField(), Qt::Key_Escape);
                ASSERT_FALSE(bar->isVisible());
                break;
            }
            const Range where = selection();
            const QString moved = text(document);
            waitForSearches();
            EXPECT_EQ(selection(), where) << "nothing selected after the writer moved on";
            EXPECT_TRUE(text(document) == moved) << "nothing replaced after the writer moved on";
            if (move != Move::Keys)
                EXPECT_TRUE(moved.toUtf8() == contents);
            QTest::keyClick(view(document), 'z');
            QString expected = moved;
            expected.replace(where.location, where.length, QStringLiteral("z"));
            EXPECT_TRUE(text(document) == expected) << "the next key lands where the writer was";
            bar->hideFindBar();
            document->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(FindJourney, ReplaceOneAtATimeGivesWhatReplaceAllGives)
{
    const struct {
        const char* text;
        const char* search;
        const char* replacement;
        const char* after;
    } cases[] = {
        {"xab ab\n", "(?<=a)(b)", "[$1]", "xa[b] a[b]\n"},
        {"b a\nb ab\n", "^(b)", "<$1>", "<b> a\n<b> ab\n"},
    };
    for (const auto& c : cases) {
        openText(c.text);
        key(document, Qt::Key_H, Qt::ControlModifier);
        ASSERT_TRUE(bar->isReplaceVisible());
        if (!bar->regularExpressionSwitch()->isChecked())
            click(bar->regularExpressionSwitch());
        bar->findField()->clear();
        typeInto(bar->findField(), QString::fromLatin1(c.search));
        bar->replaceField()->clear();
        typeInto(bar->replaceField(), QString::fromLatin1(c.replacement));
        click(bar->replaceAllButton());
        EXPECT_EQ(text(document), QString::fromLatin1(c.after)) << c.search;
        EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("2 replaced")) << c.search;
        view(document)->setFocus();
        key(document, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(text(document), QString::fromLatin1(c.text));
        // The same with the Replace button: the first press finds, each next one replaces.
        view(document)->setSelectedRange(Range(0, 0));
        click(bar->replaceButton());
        click(bar->replaceButton());
        click(bar->replaceButton());
        EXPECT_EQ(text(document), QString::fromLatin1(c.after)) << c.search;
        EXPECT_FALSE(bar->statusLabel()->text().startsWith(QStringLiteral("Wrapped"))) << bar->statusLabel()->text().toStdString();
        bar->hideFindBar();
        document->close();
    }
}

// Whatever changes the text, the bar's matches follow it: another program's version read in,
// Revert to Saved, Take Theirs and a change of format each leave Replace All, Replace and Next
// acting on the text as it stands, never on the places the matches had before.
TEST_F(FindJourney, TheBarsCommandsActOnTheTextAsItStandsAfterEveryKindOfChange)
{
    enum class Change { Reload, Revert, TakeTheirs, Conversion };
    enum class Command { ReplaceAll, Replace, Next };
    const char* changeNames[] = {"reload", "revert", "take theirs", "conversion"};
    const char* commandNames[] = {"Replace All", "Replace", "Next"};
    const QString saved = QStringLiteral("alpha foo beta foo gamma");
    const QString longer = QStringLiteral("0123456789 ") + saved;
    const auto otherProgramWrites = [this](const QString& text) {
        QSaveFile file(path(QStringLiteral("f.md")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        ASSERT_TRUE(file.commit());
    };
    for (const Change change : {Change::Reload, Change::Revert, Change::TakeTheirs, Change::Conversion}) {
        for (const Command command : {Command::ReplaceAll, Command::Replace, Command::Next}) {
            SCOPED_TRACE(testing::Message() << commandNames[int(command)] << " after " << changeNames[int(change)]);
            openText(saved.toUtf8());
            document->setAutosaveDelayMilliseconds(600000);
            // The writer's own edit first, where the change needs one: the matches are found in it.
            if (change == Change::Revert || change == Change::Conversion)
                type(document, QStringLiteral("0123456789 "));
            else if (change == Change::TakeTheirs)
                type(document, QStringLiteral("X"));
            key(document, Qt::Key_H, Qt::ControlModifier);
            ASSERT_TRUE(bar->isReplaceVisible());
            if (bar->regularExpressionSwitch()->isChecked())
                click(bar->regularExpressionSwitch());
            bar->findField()->clear();
            typeInto(bar->findField(), QStringLiteral("foo"));
            bar->replaceField()->clear();
            typeInto(bar->replaceField(), QStringLiteral("BAR"));
            ASSERT_EQ(finder().matches().size(), 2);

            switch (change) {
            case Change::Reload:
                otherProgramWrites(longer);
                ASSERT_TRUE(testsupport::waitUntil([&] { return text(document) == longer; }, 10000));
                break;
            case Change::Revert: {
                journey::DialogAnswerer answers;
                answers.thenClickText(QStringLiteral("Revert"));
                ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Revert to Saved")}));
                ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered() && text(document) == saved; }));
                break;
            }
            case Change::TakeTheirs: {
                otherProgramWrites(longer);
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 10000));
                QAbstractButton* take = noticeButton(document, QStringLiteral("Take Theirs"));
                ASSERT_NE(take, nullptr);
                take->click();
                ASSERT_EQ(text(document), longer);
                break;
            }
            case Change::Conversion:
                ASSERT_TRUE(choose(document, {QStringLiteral("Format"), QStringLiteral("Make Rich Text")}));
                ASSERT_EQ(text(document), longer);
                break;
            }

            const QString changed = text(document);
            view(document)->setSelectedRange(Range(0, 0));
            QString expected = changed;
            Range expectedSelection(0, 0);
            switch (command) {
            case Command::ReplaceAll:
                click(bar->replaceAllButton());
                expected.replace(QStringLiteral("foo"), QStringLiteral("BAR"));
                EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("2 replaced"));
                break;
            case Command::Replace:
                // The first press finds, the second replaces and goes on to the next.
                click(bar->replaceButton());
                click(bar->replaceButton());
                expected.replace(changed.indexOf(QStringLiteral("foo")), 3, QStringLiteral("BAR"));
                expectedSelection = Range(expected.indexOf(QStringLiteral("foo")), 3);
                break;
            case Command::Next:
                QTest::keyClick(bar->findField(), Qt::Key_Return);
                waitForSearches();
                expectedSelection = Range(changed.indexOf(QStringLiteral("foo")), 3);
                break;
            }
            EXPECT_EQ(text(document).toStdString(), expected.toStdString());
            EXPECT_EQ(selection(), expectedSelection);
            // The writer's next key lands where the selection is, and the file gets it there.
            type(document, QStringLiteral("Z"));
            expected.replace(expectedSelection.location, expectedSelection.length, QStringLiteral("Z"));
            EXPECT_EQ(text(document).toStdString(), expected.toStdString());
            // A document made rich text is untitled: only the others have a file to write.
            if (change != Change::Conversion) {
                ASSERT_TRUE(autosaveNow(document));
                EXPECT_EQ(readFile(QStringLiteral("f.md")), expected.toUtf8());
            }
            bar->hideFindBar();
            document->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Commands over many lines given while a Replace All is on its way, in place or made aside: the
// lines indented (Ctrl+Alt+9), made a bulleted list. Each puts characters before its lines' first
// words and reaches no match: every match is replaced, the command's characters stand.
TEST_F(FindJourney, ACommandOverManyLinesWhileAReplaceAllIsOnItsWayLeavesEveryMatchToIt)
{
    enum class Command { Indent, BulletedList };
    const struct {
        const char* name;
        Command command;
        int lines;
    } rows[] = {
        {"indent, in place", Command::Indent, 200},
        {"bulleted list, in place", Command::BulletedList, 200},
        {"indent, made aside", Command::Indent, 12000},
        {"bulleted list, made aside", Command::BulletedList, 12000},
    };
    const auto replaced = [](QString text) { return text.replace(QStringLiteral("cat"), QStringLiteral("DOG")); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        openText(QByteArray("cat and cat, a cat\n").repeated(row.lines));
        key(document, Qt::Key_H, Qt::ControlModifier);
        typeInto(bar->findField(), QStringLiteral("cat"));
        typeInto(bar->replaceField(), QStringLiteral("DOG"));
        const qsizetype matches = 3 * row.lines;
        ASSERT_EQ(matches >= TextFinder::piecesReplacedAside, row.lines > 1000);
        // Lines from the third to the third from the end chosen.
        const qsizetype lineLength = 19;
        view(document)->setFocus();
        view(document)->setSelectedRange(Range(2 * lineLength + 4, (row.lines - 4) * lineLength));
        // A change of the search: the Replace All waits for its count, the command comes meanwhile.
        bar->wholeWordSwitch()->click();
        bar->replaceAllButton()->click();
        ASSERT_TRUE(finder().isReplacingAll());
        switch (row.command) {
        case Command::Indent:
            QTest::keyClick(view(document), Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
            break;
        case Command::BulletedList:
            view(document)->insertBulletedList();
            break;
        }
        const QString edited = text(document);
        ASSERT_NE(edited.size(), lineLength * row.lines) << "the command changed the lines";
        waitForSearches();
        EXPECT_TRUE(text(document) == replaced(edited)) << text(document).left(80).toStdString();
        EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("%1 replaced").arg(matches));
        bar->hideFindBar();
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A click on a button or a switch of the bar leaves the keyboard where it was, in the find field
// or in the text, as the desktop's own find bars do: a word typed next lands there whole, and its
// space presses nothing again, so the button acts once. Done closes the bar: the word goes to the
// text.
TEST_F(FindJourney, AClickOnTheBarLeavesTheKeyboardWhereItWas)
{
    enum class Place { FindField, Text };
    const struct {
        const char* name;
        QAbstractButton* (*button)(const FindBar*);
    } buttons[] = {
        {"Replace All", [](const FindBar* b) -> QAbstractButton* { return b->replaceAllButton(); }},
        {"Replace", [](const FindBar* b) -> QAbstractButton* { return b->replaceButton(); }},
        {"Next", [](const FindBar* b) -> QAbstractButton* { return b->nextButton(); }},
        {"Previous", [](const FindBar* b) -> QAbstractButton* { return b->previousButton(); }},
        {"Match Case", [](const FindBar* b) -> QAbstractButton* { return b->caseSwitch(); }},
        {"Whole Words", [](const FindBar* b) -> QAbstractButton* { return b->wholeWordSwitch(); }},
        {"Regular Expression", [](const FindBar* b) -> QAbstractButton* { return b->regularExpressionSwitch(); }},
        {"Done", [](const FindBar* b) -> QAbstractButton* { return b->doneButton(); }},
    };
    const QString word = QStringLiteral("ab cd");
    for (const auto& row : buttons) {
        for (const Place place : {Place::FindField, Place::Text}) {
            SCOPED_TRACE(testing::Message() << row.name << (place == Place::Text ? ", keyboard in the text"
                                                                                  : ", keyboard in the find field"));
            openText("the cat sat on the cat mat\nthe cat\n");
            key(document, Qt::Key_H, Qt::ControlModifier);
            ASSERT_TRUE(bar->isReplaceVisible());
            typeInto(bar->findField(), QStringLiteral("cat"));
            typeInto(bar->replaceField(), QStringLiteral("dog"));
            QWidget* keyboard = bar->findField();
            if (place == Place::Text) {
                QTest::mouseClick(view(document)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 12));
                keyboard = view(document);
            } else {
                QTest::mouseClick(bar->findField(), Qt::LeftButton);
            }
            ASSERT_EQ(QApplication::focusWidget(), keyboard);
            QAbstractButton* button = row.button(bar);
            QSignalSpy pressed(button, &QAbstractButton::clicked);
            QTest::mouseClick(button, Qt::LeftButton);
            waitForSearches();
            ASSERT_EQ(pressed.count(), 1);
            if (button == bar->doneButton())
                keyboard = view(document);
            EXPECT_EQ(QApplication::focusWidget(), keyboard);

            // The writer types on at once, wherever the keyboard is.
            const QString field = bar->findField()->text();
            const int cursor = bar->findField()->cursorPosition();
            const QString textBefore = text(document);
            const Range selected = selection();
            const bool checked = button->isChecked();
            QTest::keyClicks(QApplication::focusWidget(), word);
            waitForSearches();
            EXPECT_EQ(pressed.count(), 1) << "pressed once";
            EXPECT_EQ(button->isChecked(), checked);
            if (keyboard == view(document)) {
                EXPECT_EQ(text(document), QString(textBefore).replace(selected.location, selected.length, word));
                EXPECT_EQ(bar->findField()->text(), field);
            } else {
                EXPECT_EQ(bar->findField()->text(), QString(field).insert(cursor, word));
                EXPECT_EQ(text(document), textBefore);
            }
            bar->hideFindBar();
            document->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// --- Keys with the window's menus installed ------------------------------------------------------------

struct WindowKeyCase {
    const char* name;
    QByteArray text;
    Range selection;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString after;
    Range selectionAfter;
};

void PrintTo(const WindowKeyCase& c, std::ostream* out) { *out << c.name; }

class WindowKeys : public JourneyFixture, public ::testing::WithParamInterface<WindowKeyCase> {};

TEST_P(WindowKeys, ReachTheEditorThroughTheWindow)
{
    const WindowKeyCase& c = GetParam();
    writeFile(QStringLiteral("k.md"), c.text);
    QuilloDocument* document = open(QStringLiteral("k.md"));
    ASSERT_NE(document, nullptr);
    view(document)->setSelectedRange(c.selection);
    key(document, c.key, c.modifiers);
    EXPECT_EQ(text(document), c.after) << c.name;
    EXPECT_EQ(view(document)->selectedRange(), c.selectionAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowKeys,
    ::testing::Values(
        WindowKeyCase{"ctrl right by word", "one two three", Range(0, 0), Qt::Key_Right, Qt::ControlModifier,
                      QStringLiteral("one two three"), Range(4, 0)},
        WindowKeyCase{"ctrl backspace by word", "one two three", Range(13, 0), Qt::Key_Backspace, Qt::ControlModifier,
                      QStringLiteral("one two "), Range(8, 0)},
        WindowKeyCase{"ctrl delete by word", "one two three", Range(4, 0), Qt::Key_Delete, Qt::ControlModifier,
                      QStringLiteral("one three"), Range(4, 0)},
        WindowKeyCase{"ctrl end to the text's end", "one\ntwo", Range(0, 0), Qt::Key_End, Qt::ControlModifier,
                      QStringLiteral("one\ntwo"), Range(7, 0)},
        WindowKeyCase{"alt up moves the line", "one\ntwo\n", Range(5, 0), Qt::Key_Up, Qt::AltModifier,
                      QStringLiteral("two\none\n"), Range(1, 0)},
        WindowKeyCase{"alt down moves the line", "one\ntwo\n", Range(1, 0), Qt::Key_Down, Qt::AltModifier,
                      QStringLiteral("two\none\n"), Range(5, 0)}));

TEST_F(JourneyFixture, RedoAnswersBothChords)
{
    writeFile(QStringLiteral("r.md"), "");
    QuilloDocument* document = open(QStringLiteral("r.md"));
    ASSERT_NE(document, nullptr);
    for (const auto& [k, modifiers] : {std::pair{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                                       std::pair{Qt::Key_Y, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        type(document, QStringLiteral("word"));
        key(document, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text(document), QString());
        key(document, k, modifiers);
        EXPECT_EQ(text(document), QStringLiteral("word"));
        key(document, Qt::Key_Z, Qt::ControlModifier);
    }
}

// --- Menus: shortcuts shown, switches --------------------------------------------------------------------

TEST_F(JourneyFixture, MenuItemsShowTheirShortcuts)
{
    QuilloDocument* document = newDocument();
    ASSERT_NE(document, nullptr);
    const QList<std::pair<QStringList, QString>> items{
        {{"Edit", "Cut"}, "Ctrl+X"},
        {{"Edit", "Copy"}, "Ctrl+C"},
        {{"Edit", "Paste"}, "Ctrl+V"},
        {{"Edit", "Select All"}, "Ctrl+A"},
        {{"Edit", "Redo"}, "Ctrl+Shift+Z"},
        {{"Edit", "Find", "Find\u2026"}, "Ctrl+F"},
        {{"Edit", "Find", "Find and Replace\u2026"}, "Ctrl+H"},
        {{"Edit", "Find", "Find Next"}, "F3"},
        {{"Format", "Font", "Bold"}, "Ctrl+B"},
        {{"Format", "Font", "Italic"}, "Ctrl+I"},
        {{"Format", "Font", "Underline"}, "Ctrl+U"},
        {{"Format", "Heading", "Heading 1"}, "Ctrl+1"},
        {{"Format", "Move Line Up"}, "Alt+Up"},
    };
    for (const auto& [path, shortcut] : items) {
        QAction* item = menuItem(document, path);
        ASSERT_NE(item, nullptr) << path.join(u'>').toStdString();
        EXPECT_EQ(item->shortcut().toString(), shortcut) << path.join(u'>').toStdString();
    }
}

TEST_F(JourneyFixture, EditMenuSwitchesTakeEffectAndShowTheirState)
{
    writeFile(QStringLiteral("s.md"), "");
    QuilloDocument* document = open(QStringLiteral("s.md"));
    ASSERT_NE(document, nullptr);
    const QStringList quotes{QStringLiteral("Edit"), QStringLiteral("Substitutions"), QStringLiteral("Smart Quotes")};
    const QStringList dashes{QStringLiteral("Edit"), QStringLiteral("Substitutions"), QStringLiteral("Smart Dashes")};
    EXPECT_FALSE(menuItem(document, quotes)->isChecked());
    ASSERT_TRUE(choose(document, quotes));
    ASSERT_TRUE(choose(document, dashes));
    EXPECT_TRUE(menuItem(document, quotes)->isChecked());
    EXPECT_TRUE(QuilloUserDefaults::standardUserDefaults().automaticQuoteSubstitution());
    type(document, QStringLiteral("\"a--b\""));
    EXPECT_EQ(text(document), QStringLiteral("\u201Ca\u2013b\u201D"));
    ASSERT_TRUE(choose(document, quotes));
    ASSERT_TRUE(choose(document, dashes));
    EXPECT_FALSE(menuItem(document, quotes)->isChecked());
    EXPECT_FALSE(QuilloUserDefaults::standardUserDefaults().automaticDashSubstitution());
    // Smart pairs: the state shown, the choice turns them on in the open document.
    const QStringList pairs{QStringLiteral("Edit"), QStringLiteral("Substitutions"), QStringLiteral("Smart Pairs")};
    const bool before = QuilloUserDefaults::standardUserDefaults().smartPairs();
    EXPECT_EQ(menuItem(document, pairs)->isChecked(), before);
    ASSERT_TRUE(choose(document, pairs));
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().smartPairs(), !before);
    if (!before) {
        type(document, QStringLiteral("("));
        EXPECT_TRUE(text(document).endsWith(QStringLiteral("()")));
    }
    ASSERT_TRUE(choose(document, pairs));
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().smartPairs(), before);
}

TEST_F(JourneyFixture, SpellingFromTheEditMenuAndThePreferences)
{
    if (!testsupport::useTestDictionary())
        GTEST_SKIP() << "Enchant has no Hunspell provider to load the test dictionary (scripts/setup installs it)";
    writeFile(QStringLiteral("w.md"), "");
    QuilloDocument* document = open(QStringLiteral("w.md"));
    ASSERT_NE(document, nullptr);
    const QStringList item{QStringLiteral("Edit"), QStringLiteral("Spelling"), QStringLiteral("Check Spelling While Typing")};
    EXPECT_FALSE(menuItem(document, item)->isChecked());
    ASSERT_TRUE(choose(document, item));
    EXPECT_TRUE(menuItem(document, item)->isChecked());
    type(document, QStringLiteral("the quikc brown fox "));
    TextView* editor = view(document);
    QuilloLayoutManager* layout = editor->layoutManager();
    auto marked = [layout](qsizetype index) {
        return layout->temporaryAttributesAtCharacterIndex(index).value(TextAttribute::SpellingState).toInt() != 0;
    };
    EXPECT_TRUE(marked(5));
    EXPECT_FALSE(marked(11));
    // The word's context menu: a suggestion mends it.
    const QRectF glyph = layout->boundingRectForCharacterRange(Range(5, 1));
    const QPointF point = editor->viewToViewport(
        glyph.center() + QPointF(editor->textContainerInset().width(), editor->textContainerInset().height()));
    std::unique_ptr<QMenu> menu(editor->menuForEvent(point.toPoint()));
    QAction* quick = nullptr;
    for (QAction* action : menu->actions())
        if (platform::actionName(action) == QLatin1String("replaceWithSuggestion:") && action->text() == QLatin1String("quick"))
            quick = action;
    ASSERT_NE(quick, nullptr);
    quick->trigger();
    EXPECT_EQ(text(document), QStringLiteral("the quick brown fox "));
    EXPECT_EQ(editor->selectedRange(), Range(9, 0));
    // Turned off in the preferences: the open document stops checking.
    editor->setSelectedRange(Range(text(document).size(), 0));
    type(document, QStringLiteral("wrnog "));
    EXPECT_TRUE(marked(21));
    delegate().presentPreferences();
    PreferencesViewController* preferences = delegate().preferencesViewController();
    ASSERT_NE(preferences, nullptr);
    QCheckBox* spelling = preferences->editingSwitches().last();
    EXPECT_TRUE(spelling->isChecked());
    spelling->click();
    EXPECT_FALSE(QuilloUserDefaults::standardUserDefaults().continuousSpellChecking());
    EXPECT_FALSE(editor->spelling()->isEnabled());
    EXPECT_FALSE(marked(21));
    preferences->window()->close();
    testsupport::useSystemDictionary();
}

} // namespace
