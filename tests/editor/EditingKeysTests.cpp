// The editing keys of the Linux desktop on the real editor view: by word with Ctrl, line and
// document ends, paragraphs, the line mover on Alt+Up/Down, both redo chords, and smart quotes
// and dashes typed from the keyboard, each substitution its own undo step.

#include "InputTestSupport.h"

#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/settings/QuilloUserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QUndoStack>

using inputtest::EditorHarness;
using platform::Range;

namespace {

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
}

// Typed characters as the keyboard sends them.
void typeKeys(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        int key = Qt::Key_unknown;
        if (c.isLetter())
            key = Qt::Key_A + (c.toLower().unicode() - u'a');
        else if (c == u'-')
            key = Qt::Key_Minus;
        else if (c == u'"')
            key = Qt::Key_QuoteDbl;
        else if (c == u'\'')
            key = Qt::Key_Apostrophe;
        else if (c == u' ')
            key = Qt::Key_Space;
        press(widget, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
}

struct KeyCase {
    const char* name;
    QString before;  // marked: "|" caret, "«»" selection
    int key;
    Qt::KeyboardModifiers modifiers;
    QString after;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class EditingKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditingKeys, LinuxBindings)
{
    const KeyCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    press(&editor.view, c.key, c.modifiers);
    EXPECT_EQ(editor.state(), inputtest::shown(c.after)) << c.name;
}

const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers alt = Qt::AltModifier;

INSTANTIATE_TEST_SUITE_P(
    Table, EditingKeys,
    ::testing::Values(
        KeyCase{"ctrl right goes to the next word's start", "one |two three", Qt::Key_Right, ctrl, "one two |three"},
        KeyCase{"ctrl right from inside a word", "o|ne two", Qt::Key_Right, ctrl, "one |two"},
        KeyCase{"ctrl right stops at punctuation", "one|, two", Qt::Key_Right, ctrl, "one, |two"},
        KeyCase{"ctrl right crosses a line break", "one|\ntwo", Qt::Key_Right, ctrl, "one\n|two"},
        KeyCase{"ctrl left goes to the word's start", "one two|", Qt::Key_Left, ctrl, "one |two"},
        KeyCase{"ctrl left skips the spaces before", "one two |three", Qt::Key_Left, ctrl, "one |two three"},
        KeyCase{"ctrl shift right selects by word", "|one two", Qt::Key_Right, ctrl | shift, "«one »two"},
        KeyCase{"ctrl shift left selects by word", "one two|", Qt::Key_Left, ctrl | shift, "one «two»"},
        KeyCase{"ctrl backspace deletes one word", "one two three|", Qt::Key_Backspace, ctrl, "one two |"},
        KeyCase{"ctrl backspace takes the spaces too", "one two |", Qt::Key_Backspace, ctrl, "one |"},
        KeyCase{"ctrl delete deletes to the next word", "one |two three", Qt::Key_Delete, ctrl, "one |three"},
        KeyCase{"ctrl shift backspace deletes to the line's start", "one\ntwo thr|ee", Qt::Key_Backspace, ctrl | shift,
                "one\n|ee"},
        KeyCase{"home goes to the line's start", "one\ntwo th|ree", Qt::Key_Home, Qt::NoModifier, "one\n|two three"},
        KeyCase{"end goes to the line's end", "one\nt|wo\nthree", Qt::Key_End, Qt::NoModifier, "one\ntwo|\nthree"},
        KeyCase{"shift end selects to the line's end", "o|ne\ntwo", Qt::Key_End, shift, "o«ne»\ntwo"},
        KeyCase{"ctrl home goes to the text's start", "one\ntwo|", Qt::Key_Home, ctrl, "|one\ntwo"},
        KeyCase{"ctrl end goes to the text's end", "o|ne\ntwo", Qt::Key_End, ctrl, "one\ntwo|"},
        KeyCase{"ctrl shift home selects to the start", "one\ntw|o", Qt::Key_Home, ctrl | shift, "«one\ntw»o"},
        KeyCase{"ctrl up goes to the paragraph's start", "one\ntw|o", Qt::Key_Up, ctrl, "one\n|two"},
        KeyCase{"ctrl up at a paragraph's start goes to the one before", "one\n|two", Qt::Key_Up, ctrl, "|one\ntwo"},
        KeyCase{"ctrl down goes to the next paragraph", "o|ne\ntwo", Qt::Key_Down, ctrl, "one\n|two"},
        KeyCase{"left collapses a selection to its start", "o«ne t»wo", Qt::Key_Left, Qt::NoModifier, "o|ne two"},
        KeyCase{"alt up moves the line up", "one\ntw|o\n", Qt::Key_Up, alt, "tw|o\none\n"},
        KeyCase{"alt down moves the line down", "o|ne\ntwo\n", Qt::Key_Down, alt, "two\no|ne\n"}));

TEST(EditingKeysUndo, BothRedoChordsRedo)
{
    EditorHarness editor;
    editor.load(QStringLiteral("|"));
    editor.view.show();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                                         std::pair{Qt::Key_Y, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        typeKeys(&editor.view, QStringLiteral("word"));
        ASSERT_EQ(editor.storage.string(), QStringLiteral("word"));
        press(&editor.view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor.storage.string(), QString());
        press(&editor.view, key, modifiers);
        EXPECT_EQ(editor.storage.string(), QStringLiteral("word")) << QKeySequence(key | modifiers).toString().toStdString();
        editor.load(QStringLiteral("|"));
    }
}

// --- Smart quotes and dashes ----------------------------------------------------------------------

struct SubstitutionCase {
    const char* name;
    QString before;
    QString typed;
    QString after;
    bool quotes;
    bool dashes;
};

void PrintTo(const SubstitutionCase& c, std::ostream* out) { *out << c.name; }

class Substitutions : public ::testing::TestWithParam<SubstitutionCase> {
protected:
    void TearDown() override
    {
        QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
        defaults.setAutomaticQuoteSubstitution(false);
        defaults.setAutomaticDashSubstitution(false);
    }
};

TEST_P(Substitutions, TypedTextIsSubstitutedAndEachSubstitutionUndoesAlone)
{
    const SubstitutionCase& c = GetParam();
    QuilloUserDefaults::standardUserDefaults().setSmartPairs(false);
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.view.setAutomaticQuoteSubstitutionEnabled(c.quotes);
    editor.view.setAutomaticDashSubstitutionEnabled(c.dashes);
    editor.load(c.before);
    typeKeys(&editor.view, c.typed);
    EXPECT_EQ(editor.state(), inputtest::shown(c.after)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Substitutions,
    ::testing::Values(
        SubstitutionCase{"double quotes open and close", "|", "say \"hi\"", QStringLiteral("say \u201Chi\u201D|"), true, false},
        SubstitutionCase{"single quotes open and close", "|", "a 'b'", QStringLiteral("a \u2018b\u2019|"), true, false},
        SubstitutionCase{"an apostrophe closes", "|", "don't", QStringLiteral("don\u2019t|"), true, false},
        SubstitutionCase{"a quote after a bracket opens", "(|", "\"x", QStringLiteral("(\u201Cx|"), true, false},
        SubstitutionCase{"quotes stay straight when off", "|", "\"x\"", "\"x\"|", false, true},
        SubstitutionCase{"two hyphens make an en dash", "|", "a--b", QStringLiteral("a\u2013b|"), false, true},
        SubstitutionCase{"three hyphens make an em dash", "|", "a---b", QStringLiteral("a\u2014b|"), false, true},
        SubstitutionCase{"spaced hyphens make an en dash", "|", "a -- b", QStringLiteral("a \u2013 b|"), false, true},
        SubstitutionCase{"a rule at a line's start stays", "x\n|", "---", "x\n---|", false, true},
        SubstitutionCase{"a table's dashes stay", "|", "|---", "|---|", false, true},
        SubstitutionCase{"dashes stay when off", "|", "a--b", "a--b|", true, false}));

TEST(SubstitutionsUndo, UndoGivesBackWhatWasTyped)
{
    QuilloUserDefaults::standardUserDefaults().setSmartPairs(false);
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.view.setAutomaticQuoteSubstitutionEnabled(true);
    editor.view.setAutomaticDashSubstitutionEnabled(true);
    editor.load(QStringLiteral("|"));
    typeKeys(&editor.view, QStringLiteral("a--"));
    ASSERT_EQ(editor.storage.string(), QStringLiteral("a\u2013"));
    editor.view.undo();  // the substitution alone
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a--"));
    editor.view.redo();
    typeKeys(&editor.view, QStringLiteral("\""));
    ASSERT_EQ(editor.storage.string(), QStringLiteral("a\u2013\u201C"));
    editor.view.undo();
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a\u2013\""));
    editor.view.undo();  // the quote typed
    editor.view.undo();  // the dash again
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a--"));
    QuilloUserDefaults::standardUserDefaults().setAutomaticQuoteSubstitution(false);
    QuilloUserDefaults::standardUserDefaults().setAutomaticDashSubstitution(false);
}

TEST(SubstitutionsQuoteMarks, SmartPairsKeepTheirQuotesStraight)
{
    QuilloUserDefaults::standardUserDefaults().setSmartPairs(true);
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.view.setAutomaticQuoteSubstitutionEnabled(true);
    editor.load(QStringLiteral("|"));
    typeKeys(&editor.view, QStringLiteral("say \"hi\""));
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("say \"hi\"|")));
    QuilloUserDefaults::standardUserDefaults().setSmartPairs(false);
    QuilloUserDefaults::standardUserDefaults().setAutomaticQuoteSubstitution(false);
}

TEST(SubstitutionsQuoteMarks, TheLanguageChoosesTheMarks)
{
    const QuoteMarks german = QuoteMarks::forLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.openDouble, QStringLiteral("\u201E"));
    EXPECT_EQ(german.closeDouble, QStringLiteral("\u201C"));
    const QuoteMarks english = QuoteMarks::forLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(english.openDouble, QStringLiteral("\u201C"));
    EXPECT_EQ(english.closeSingle, QStringLiteral("\u2019"));
    AttributedString text(QStringLiteral("\"x\""));
    EXPECT_EQ(quoteSubstitution(text, 1, german)->replacement, QStringLiteral("\u201E"));
    EXPECT_EQ(quoteSubstitution(text, 3, german)->replacement, QStringLiteral("\u201C"));
}

} // namespace
