// Continuous spell checking on the real editor view with a small Hunspell dictionary that the
// test writes into the user's Enchant folder (support/TestDictionary.h): misspelt words carry the drawn spelling mark (never
// stored), the word being typed waits until the caret leaves it, the context menu offers the
// dictionary's suggestions and Learn and Ignore, and only the part in view is checked.

#include "InputTestSupport.h"
#include "support/TestDictionary.h"

#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/spelling/SpellChecker.h"
#include "editor/spelling/TextSpelling.h"
#include "platform/MenuItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

using inputtest::EditorHarness;
using platform::Range;

namespace {

// Each test gets a fresh editor harness with the Markdown input processor and continuous checking
// on, and it is skipped, not failed, when the test dictionary cannot be loaded.
struct SpellingFixture : ::testing::Test {
    EditorHarness editor;

    void SetUp() override
    {
        if (!testsupport::useTestDictionary())
            GTEST_SKIP() << "Enchant has no Hunspell provider to load the test dictionary (scripts/setup installs it)";
        editor.install<MarkdownTextInputProcessor>();
        // The view is given a fixed size and shown so that there is a part in view for
        // checkVisibleText and real glyph geometry for the context-menu positions.
        editor.view.resize(600, 400);
        editor.view.show();
        editor.view.setContinuousSpellCheckingEnabled(true);
    }
    void TearDown() override
    {
        // Checking is turned off before the system dictionary comes back.
        editor.view.setContinuousSpellCheckingEnabled(false);
        testsupport::useSystemDictionary();
    }
    bool marked(qsizetype index) const
    {
        // Reads the layout manager's temporary attributes, which hold the drawn mark; any nonzero
        // SpellingState counts as marked.
        return editor.view.layoutManager()->temporaryAttributesAtCharacterIndex(index).value(TextAttribute::SpellingState).toInt()
               != 0;
    }
    void type(const QString& text)
    {
        for (const QChar c : text) {
            // A space is sent as Key_Space and every other character as Key_A, so what is inserted
            // comes from the event's text, not from the key code.
            QKeyEvent event(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&editor.view, &event);
        }
    }
};

TEST_F(SpellingFixture, MisspeltWordsAreMarkedForDrawingOnly)
{
    // In "the quikc brown fxo jumps", quikc spans 4 to 8 and fxo 16 to 18, so indices 4, 8, 16 and
    // 18 expect a mark and 0, 10 and 20 (the, brown, jumps) expect none.
    editor.load(QStringLiteral("the quikc brown fxo jumps|"));
    editor.view.spelling()->checkVisibleText();
    struct Expectation {
        qsizetype index;
        bool misspelt;
    };
    for (const Expectation& e : {Expectation{0, false}, Expectation{4, true}, Expectation{8, true},
                                 Expectation{10, false}, Expectation{16, true}, Expectation{18, true},
                                 Expectation{20, false}}) {
        EXPECT_EQ(marked(e.index), e.misspelt) << e.index;
        // The mark is never written into the text storage itself.
        EXPECT_FALSE(editor.storage.attributesAtIndex(e.index).contains(TextAttribute::SpellingState));
    }
    // Off: every mark goes.
    editor.view.setContinuousSpellCheckingEnabled(false);
    EXPECT_FALSE(marked(4));
}

TEST_F(SpellingFixture, TheWordBeingTypedWaitsForTheCaretToLeave)
{
    // With the caret after "the ", the typed "quikc" takes indices 4 to 8 and stays unmarked until
    // the space moves the caret past it.
    editor.load(QStringLiteral("the |"));
    type(QStringLiteral("quikc"));
    EXPECT_FALSE(marked(5)) << "still being typed";
    type(QStringLiteral(" "));
    EXPECT_TRUE(marked(5));
    type(QStringLiteral("fox"));
    EXPECT_FALSE(marked(11));
    // Moving the caret away from "fox" (indices 10 to 12) gets it checked, and it stays unmarked
    // because it is a word.
    editor.view.setSelectedRange(Range(0, 0));  // the caret leaves the word
    EXPECT_FALSE(marked(11)) << "fox is a word";
}

TEST_F(SpellingFixture, TheContextMenuOffersSuggestionsLearnAndIgnore)
{
    editor.load(QStringLiteral("the quikc dog and the lazzy fox|"));
    editor.view.spelling()->checkVisibleText();
    ASSERT_TRUE(marked(4));
    auto menuAt = [this](qsizetype index) {
        // The glyph rectangle is offset by the text container inset and then converted to viewport
        // coordinates, so the menu is asked for at the glyph's centre; the caller owns the
        // returned menu.
        const QRectF glyph = editor.view.layoutManager()->boundingRectForCharacterRange(Range(index, 1));
        const QPointF inViewport =
            editor.view.viewToViewport(glyph.center() + QPointF(editor.view.textContainerInset().width(),
                                                                editor.view.textContainerInset().height()));
        return std::unique_ptr<QMenu>(editor.view.menuForEvent(inViewport.toPoint()));
    };
    auto action = [](QMenu* menu, const QString& name) -> QAction* {
        for (QAction* item : menu->actions())
            if (platform::actionName(item) == name)
                return item;
        return nullptr;
    };
    std::unique_ptr<QMenu> menu = menuAt(5);
    QStringList suggestions;
    // Suggestion items are told apart from other menu items by their action name, not by their
    // text.
    for (QAction* item : menu->actions())
        if (platform::actionName(item) == QLatin1String("replaceWithSuggestion:"))
            suggestions << item->text();
    ASSERT_TRUE(suggestions.contains(QStringLiteral("quick"))) << suggestions.join(u',').toStdString();
    for (QAction* item : menu->actions())
        if (item->text() == QLatin1String("quick"))
            item->trigger();
    EXPECT_EQ(editor.storage.string(), QStringLiteral("the quick dog and the lazzy fox"));
    EXPECT_FALSE(marked(4));
    // Undo brings quikc back, so the Ignore part below has a misspelt word at 4 to 8 again.
    editor.view.undo();
    EXPECT_EQ(editor.storage.string(), QStringLiteral("the quikc dog and the lazzy fox"));

    // Learn: the word is right from now on; a correct word offers no spelling items.
    ASSERT_TRUE(marked(22));
    // Index 23 lies inside "lazzy" (22 to 26).
    menu = menuAt(23);
    ASSERT_NE(action(menu.get(), QStringLiteral("learnSpelling:")), nullptr);
    action(menu.get(), QStringLiteral("learnSpelling:"))->trigger();
    EXPECT_FALSE(marked(22));
    EXPECT_TRUE(SpellChecker::sharedSpellChecker().isCorrect(QStringLiteral("lazzy")));
    // Index 1 lies in "the", which is spelt right, so its menu has no Learn item.
    EXPECT_EQ(action(menuAt(1).get(), QStringLiteral("learnSpelling:")), nullptr);

    // Ignore: for this session.
    editor.view.spelling()->checkVisibleText();
    menu = menuAt(5);
    ASSERT_NE(action(menu.get(), QStringLiteral("ignoreSpelling:")), nullptr);
    action(menu.get(), QStringLiteral("ignoreSpelling:"))->trigger();
    EXPECT_FALSE(marked(4));
}

TEST_F(SpellingFixture, OnlyThePartInViewIsChecked)
{
    QString text;
    // 4000 lines of 14 characters make 56,000 characters, far more than the 10,000 the checked
    // range may span.
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("the quikc fox\n");
    // The caret is put at the start so that the view shows the top of the text.
    editor.load(QStringLiteral("|") + text);
    editor.view.spelling()->checkVisibleText();
    const Range checked = editor.view.spelling()->checkedRange();
    EXPECT_LT(checked.length, 10000);
    EXPECT_TRUE(marked(4));
    // text.size() - 10 is index 4 of the last line, its "quikc", which lies far below the view.
    EXPECT_FALSE(marked(text.size() - 10)) << "far below the view";
}

} // namespace
