// The writer's keys through the real window: the menus' own keys never type into the text and give
// it the keyboard back on Escape; Bold and Italic leave the caret where typing is plainly inside or
// plainly after the emphasis, and Return keeps every mark on its line; the find bar reports a
// Replace All that found nothing as such.

#include "JourneySupport.h"
#include "support/FinderSupport.h"

#include "app/chrome/find/FindBar.h"

#include <QPushButton>

#include <set>

namespace {

using journey::JourneyFixture;
using journey::plainTitle;
using platform::Range;

struct MenuKeys : JourneyFixture {
    QuilloDocument* document = nullptr;

    void openText(const QByteArray& contents)
    {
        writeFile(QStringLiteral("keys.md"), contents);
        document = open(QStringLiteral("keys.md"));
        ASSERT_NE(document, nullptr);
        view(document)->setSelectedRange(Range(text(document).size(), 0));
    }
    // A key as the keyboard sends it (through the window's shortcuts): to the open menu when
    // there is one, else to whatever holds the keyboard in the window now; no one puts it back
    // into the text first.
    QWidget* keyboardOwner() const
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget* focus = QApplication::focusWidget())
            return focus;
        // The offscreen platform leaves the activation with a menu that closed, where a desktop
        // gives it back to the document's window: the keys go to what that window has focused.
        return window(document)->focusWidget();
    }
    void press(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = keyboardOwner();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k, modifiers);
        QCoreApplication::processEvents();
    }
    void typeWords(const QString& words)
    {
        for (const QChar c : words) {
            QWidget* target = keyboardOwner();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, c.toLatin1());
            QCoreApplication::processEvents();
        }
    }
    QMenu* menu(const QString& title) const
    {
        for (QAction* item : window(document)->menuBar()->actions())
            if (plainTitle(item->text()) == title)
                return item->menu();
        return nullptr;
    }
};

TEST_F(MenuKeys, EveryMenuOfTheBarHasItsOwnAltKey)
{
    openText("Text\n");
    std::set<QString> letters;
    for (QAction* item : window(document)->menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(item->text());
        EXPECT_FALSE(mnemonic.isEmpty()) << plainTitle(item->text()).toStdString();
        EXPECT_TRUE(letters.insert(mnemonic.toString()).second)
            << plainTitle(item->text()).toStdString() << " shares " << mnemonic.toString().toStdString();
    }
    EXPECT_EQ(letters.size(), size_t(5));
}

TEST_F(MenuKeys, AltAndALetterOpensItsMenuAndNeverTypes)
{
    openText("Text\n");
    struct Case {
        Qt::Key key;
        const char* menu;  // none: no menu has the letter
    };
    const Case cases[] = {{Qt::Key_F, "File"}, {Qt::Key_E, "Edit"}, {Qt::Key_O, "Format"},
                          {Qt::Key_V, "View"}, {Qt::Key_H, "Help"}, {Qt::Key_Q, nullptr}, {Qt::Key_J, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | Qt::AltModifier).toString().toStdString());
        press(c.key, Qt::AltModifier);
        EXPECT_EQ(text(document), QStringLiteral("Text\n")) << "the letter was typed";
        if (c.menu) {
            ASSERT_NE(menu(QLatin1String(c.menu)), nullptr);
            EXPECT_TRUE(menu(QLatin1String(c.menu))->isVisible());
            EXPECT_EQ(QApplication::activePopupWidget(), menu(QLatin1String(c.menu)));
            press(Qt::Key_Escape);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
        // The keys are the text's again at once: the next words land in it.
        EXPECT_EQ(QApplication::focusWidget(), view(document));
    }
    typeWords(QStringLiteral("more"));
    EXPECT_EQ(text(document), QStringLiteral("Text\nmore"));
}

TEST_F(MenuKeys, EscapeFromAMenuOpenedWithTheMouseGivesTheKeysBackToTheText)
{
    openText("Dear ");
    QMenuBar* bar = window(document)->menuBar();
    for (const QString& title : {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View")}) {
        SCOPED_TRACE(title.toStdString());
        QMenu* opened = menu(title);
        ASSERT_NE(opened, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(opened->menuAction()).center());
        ASSERT_TRUE(testsupport::waitUntil([&] { return opened->isVisible(); }));
        press(Qt::Key_Escape);
        EXPECT_FALSE(opened->isVisible());
        EXPECT_EQ(keyboardOwner(), view(document)) << "the bar kept the keyboard";
        // Words typed now are the text's; none of them opens a menu ("f", "e", "v" included).
        const qsizetype before = text(document).size();
        typeWords(QStringLiteral("five "));
        EXPECT_EQ(text(document).mid(before), QStringLiteral("five "));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    EXPECT_EQ(text(document), QStringLiteral("Dear five five five "));

    // Escape in a submenu closes the submenu alone; the next Escape closes its menu and the
    // keys are the text's again.
    QMenu* file = menu(QStringLiteral("File"));
    activate(document);
    press(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(file->isVisible());
    QMenu* exportMenu = nullptr;
    for (QAction* item : file->actions())
        if (item->menu() && plainTitle(item->text()) == QStringLiteral("Export"))
            exportMenu = item->menu();
    ASSERT_NE(exportMenu, nullptr);
    file->setActiveAction(exportMenu->menuAction());  // opens the submenu, as pointing at it does
    ASSERT_TRUE(testsupport::waitUntil([&] { return exportMenu->isVisible(); }));
    press(Qt::Key_Escape);
    EXPECT_FALSE(exportMenu->isVisible());
    EXPECT_TRUE(file->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(keyboardOwner(), view(document));
}

// --- Bold and Italic with only a caret ------------------------------------------------------------------

struct Emphasis : JourneyFixture {
    // Opens `before` ("|" marks the caret), presses the key and expects `after`, caret and all.
    void expectKeyTurns(const char* before, Qt::Key pressed, Qt::KeyboardModifiers modifiers, const char* after)
    {
        QString source = QString::fromUtf8(before);
        const qsizetype caret = source.indexOf(u'|');
        source.remove(caret, 1);
        writeFile(QStringLiteral("e.md"), source.toUtf8());
        QuilloDocument* document = open(QStringLiteral("e.md"));
        ASSERT_NE(document, nullptr);
        view(document)->setSelectedRange(Range(caret, 0));
        key(document, pressed, modifiers);
        QString expected = QString::fromUtf8(after);
        const qsizetype expectedCaret = expected.indexOf(u'|');
        expected.remove(expectedCaret, 1);
        EXPECT_EQ(text(document), expected);
        EXPECT_EQ(view(document)->selectedRange(), Range(expectedCaret, 0));
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(Emphasis, TheCaretEndsWhereTypingIsPlainlyInsideOrAfterTheMarks)
{
    struct Case {
        const char* name;
        const char* before;  // "|" is the caret
        Qt::Key key;         // with Ctrl: B bold, I italic
        const char* after;
    };
    const Case cases[] = {
        {"at a word's end the word is done: after its marks", "A heading word|", Qt::Key_B, "A heading **word**|"},
        {"after the marks again: the marks go", "A heading **word**|", Qt::Key_B, "A heading word|"},
        {"before the closing marks: they go too", "A heading **word|**", Qt::Key_B, "A heading word|"},
        {"between two letters: stays between them", "A wo|rd here", Qt::Key_B, "A **wo|rd** here"},
        {"between two letters, unwrapped", "A **wo|rd** here", Qt::Key_B, "A wo|rd here"},
        {"at a word's start: before its marks", "A |word here", Qt::Key_B, "A |**word** here"},
        {"before the opening marks: the marks go", "A |**word** here", Qt::Key_B, "A |word here"},
        {"italic on a bold word's end", "A **word**|", Qt::Key_I, "A ***word***|"},
        {"italic again", "A ***word***|", Qt::Key_I, "A **word**|"},
        {"no word: an empty pair to type into", "A |", Qt::Key_B, "A **|**"},
        {"the empty pair, chosen again, goes", "A **|**", Qt::Key_B, "A |"},
        {"an empty italic pair in an empty bold one", "A **|**", Qt::Key_I, "A ***|***"},
        // Between the two asterisks that close or open a bold word the caret is in its marks: the
        // command works on that word, as just past them.
        {"between the closing marks: the bold goes", "Some **word*|* here", Qt::Key_B, "Some word| here"},
        {"between the closing marks: italic joins the bold", "Some **word*|* here", Qt::Key_I, "Some ***word***| here"},
        {"between the opening marks: the bold goes", "Some *|*word** here", Qt::Key_B, "Some |word here"},
        {"between the opening marks: italic joins the bold", "Some *|*word** here", Qt::Key_I, "Some |***word*** here"},
        // Marks that touch a word are no empty pair; where the command cannot tell whose they
        // are, it leaves them alone.
        {"inside the marks of two words", "Some **two words*|* here", Qt::Key_B, "Some **two words*|* here"},
        {"inside the marks of two words, italic", "Some **two words*|* here", Qt::Key_I, "Some **two words*|* here"},
        {"between asterisks inside a word", "snake*|*case", Qt::Key_B, "snake*|*case"},
        // Code is text like any other to the commands, and its own asterisks stay.
        {"in a fenced block, between closing marks", "```\nx = **word*|*\n```\n", Qt::Key_B, "```\nx = word|\n```\n"},
        {"in a fenced block, between closing marks, italic", "```\nx = **word*|*\n```\n", Qt::Key_I,
         "```\nx = ***word***|\n```\n"},
        {"in a fenced block, between the asterisks of **kwargs", "```\nf(a, *|*kwargs)\n```\n", Qt::Key_B,
         "```\nf(a, *|*kwargs)\n```\n"},
        {"in a code span, between the asterisks of **kwargs", "Call `f(a, *|*kwargs)`", Qt::Key_I,
         "Call `f(a, *|*kwargs)`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectKeyTurns(c.before, c.key, Qt::ControlModifier, c.after);
    }
}

// The journey of the report: a word made bold as it is finished, then Return and the next line.
TEST_F(Emphasis, BoldAtAWordsEndThenReturnKeepsTheMarksOnTheirLine)
{
    writeFile(QStringLiteral("e.md"), "");
    QuilloDocument* document = open(QStringLiteral("e.md"));
    ASSERT_NE(document, nullptr);
    type(document, QStringLiteral("A heading word"));
    key(document, Qt::Key_B, Qt::ControlModifier);
    type(document, QStringLiteral(" goes on"));
    EXPECT_EQ(text(document), QStringLiteral("A heading **word** goes on"));
    key(document, Qt::Key_B, Qt::ControlModifier);  // "on" is the word now
    key(document, Qt::Key_Return);
    type(document, QStringLiteral("Next line."));
    EXPECT_EQ(text(document), QStringLiteral("A heading **word** goes **on**\nNext line."));
    EXPECT_EQ(view(document)->selectedRange(), Range(text(document).size(), 0));
}

// Return with the caret in or at a run of marks breaks the line beside the run, never inside
// the emphasis it closes or opens; a bullet, or marks inside a word, are left as they are.
TEST_F(Emphasis, ReturnNeverCarriesMarksToTheNextLine)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"A heading **word|**", "A heading **word**\n|"},
        {"A heading **word*|*", "A heading **word**\n|"},
        {"**word|**. Then", "**word**\n|. Then"},
        {"Before **|word** after", "Before \n|**word** after"},
        {"Before *|*word** after", "Before \n|**word** after"},
        {"Before _|word_ after", "Before \n|_word_ after"},
        {"snake*|*case", "snake*\n|*case"},
        {"x *|* y", "x *\n|* y"},
        // In code the asterisks are the code's own: Return breaks at the caret.
        {"```\nf(a, **|kwargs)\n```", "```\nf(a, **\n|kwargs)\n```"},
        {"```python\ndef f(**|kwargs):\n```\n", "```python\ndef f(**\n|kwargs):\n```\n"},
        {"```\nopen, never closed\nf(a, **|kwargs)", "```\nopen, never closed\nf(a, **\n|kwargs)"},
        {"Text\n\n    f(a, **|kwargs)", "Text\n\n    f(a, **\n    |kwargs)"},
        {"\tf(a, **|kwargs)", "\tf(a, **\n\t|kwargs)"},
        {"Call `f(a, **|kwargs)` here", "Call `f(a, **\n|kwargs)` here"},
        {"Call ``f(`a`, **|kwargs)`` here", "Call ``f(`a`, **\n|kwargs)`` here"},
        // Outside code the marks keep their line: after a closed fence, after a closed span, in a
        // span never closed, and in a list item's own indented text.
        {"```\ncode\n```\nBefore **|word** after", "```\ncode\n```\nBefore \n|**word** after"},
        {"Before `code` and **|word**", "Before `code` and \n|**word**"},
        {"Call `f(a, **|kwargs)", "Call `f(a, \n|**kwargs)"},
        {"- item\n\n    more **word|** x", "- item\n\n    more **word**\n    | x"},
        {"Text\n    more **word|** x", "Text\n    more **word**\n    | x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        expectKeyTurns(c.before, Qt::Key_Return, Qt::NoModifier, c.after);
    }
}

// --- The find bar's count ----------------------------------------------------------------------------------

TEST_F(JourneyFixture, AReplaceAllThatReplacesNothingSaysNotFound)
{
    writeFile(QStringLiteral("f.md"), "cat, cat and cat\n");
    QuilloDocument* document = open(QStringLiteral("f.md"));
    ASSERT_NE(document, nullptr);
    view(document)->setSelectedRange(Range(0, 0));
    key(document, Qt::Key_H, Qt::ControlModifier);
    FindBar* bar = controller(document)->findBar();
    ASSERT_TRUE(bar->isReplaceVisible());
    // The bar's searches run away from the event loop: each step waits for them to end.
    TextFinder& finder = *view(document)->textFinder();
    const auto searched = [&] { ASSERT_TRUE(testsupport::waitForSearches(finder)); };
    QTest::keyClicks(bar->findField(), QStringLiteral("cat"));
    QTest::keyClicks(bar->replaceField(), QStringLiteral("dog"));
    bar->replaceAllButton()->click();
    searched();
    EXPECT_EQ(text(document), QStringLiteral("dog, dog and dog\n"));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("3 replaced"));
    // Again: nothing is left to replace, and the bar says so, not the count of the last time.
    bar->replaceAllButton()->click();
    searched();
    EXPECT_EQ(text(document), QStringLiteral("dog, dog and dog\n"));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("Not found"));
    // A search that matches again counts afresh.
    bar->findField()->clear();
    QTest::keyClicks(bar->findField(), QStringLiteral("dog"));
    searched();
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("1 of 3"));
    bar->replaceField()->clear();
    QTest::keyClicks(bar->replaceField(), QStringLiteral("cow"));
    bar->replaceAllButton()->click();
    searched();
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("3 replaced"));
}

} // namespace
