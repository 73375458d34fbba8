// The editing keys of the Linux desktop on the real editor view: by word with Ctrl, line and
// document ends, paragraphs, the line mover on Alt+Up/Down, both redo chords, smart quotes and
// dashes typed from the keyboard, each substitution its own undo step, and the keys and clicks
// that step over whole characters (a letter with its mark, an emoji sequence, a flag, a keycap,
// a conjunct).

#include "InputTestSupport.h"

#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/settings/QuilloUserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QUndoStack>

#include <string>
#include <vector>

using inputtest::EditorHarness;
using platform::Range;

namespace {

// Builds one KeyPress event and delivers it at once with sendEvent, with no release after it. The
// text defaults to empty, which is what arrow, Home and Backspace keys carry; the view then acts
// on the key code and modifiers alone.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
}

// Typed characters as the keyboard sends them.
void typeKeys(QWidget* widget, const QString& text)
{
    // Each character becomes its own key press, so the view sees typing one key at a time. Letters
    // map by their offset from 'a': 'W' lowers to 'w', 22 past 'a', giving Key_A + 22 = Key_W with
    // Shift. Characters the chain does not list keep Key_unknown but still send their text.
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
        // The event's text is the character itself, so inserted text comes from the event's text.
        // The key code and Shift only matter to bindings and substitutions.
        press(widget, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
}

// One table row: the marked text before, a single key with its modifiers, and the marked text the
// view must show after.
struct KeyCase {
    const char* name;
    QString before;  // marked: "|" caret, "«»" selection
    int key;
    Qt::KeyboardModifiers modifiers;
    QString after;
};

// gtest calls this overload when it prints a parameter, so a failing row is reported by its name
// rather than as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class EditingKeys : public ::testing::TestWithParam<KeyCase> {};

// Each row starts from a fresh harness. The row's key goes through press, and the view's state is
// compared with the expected marked text through the harness's own helpers.
TEST_P(EditingKeys, LinuxBindings)
{
    const KeyCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    press(&editor.view, c.key, c.modifiers);
    EXPECT_EQ(editor.state(), inputtest::shown(c.after)) << c.name;
}

// Short names that keep the table rows on one line; ctrl | shift combines them into one
// KeyboardModifiers value.
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers alt = Qt::AltModifier;

// Worked rows: "ctrl backspace takes the spaces too" turns "one two |" into "one |", removing the
// four characters "two ". "alt up moves the line up" turns "one\ntw|o\n" into "tw|o\none\n", so
// the caret keeps its place two characters into the line it moved with.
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

// --- Whole characters ---------------------------------------------------------------------------------

QString utf16(const char16_t* text) { return QString::fromUtf16(text); }

// Characters of several code points, and what Backspace leaves of each: a mark or the last letter
// of a conjunct goes alone after a letter of a script other than Latin, Cyrillic and Greek; an
// emoji sequence, a flag and a keycap go whole.
struct WholeCharacter {
    const char* name;
    QString text;
    // Empty means Backspace removes the whole character. Otherwise it holds what stays, such as
    // the first letter and virama of a conjunct.
    QString afterBackspace;
};

// Eight characters, each several UTF-16 units long. The family is three surrogate pairs and two
// joiners, 8 units. The half form with a joiner is 4 units, and Backspace leaves its first 2,
// taking the joiner and the last letter together.
const WholeCharacter wholeCharacters[] = {
    {"a letter and its mark", utf16(u"e\u0301"), {}},
    {"a family joined by joiners", utf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"), {}},
    {"a thumb with its skin tone", utf16(u"\U0001F44D\U0001F3FD"), {}},
    {"a conjunct", utf16(u"\u0915\u094D\u0937"), utf16(u"\u0915\u094D")},
    {"a flag", utf16(u"\U0001F1EB\U0001F1F7"), {}},
    {"a keycap", utf16(u"1\uFE0F\u20E3"), {}},
    {"a letter and its vowel sign", utf16(u"\u0915\u093F"), utf16(u"\u0915")},
    {"a half form held by a joiner", utf16(u"\u0915\u094D\u200D\u0937"), utf16(u"\u0915\u094D")},
};

// A key on the real view, then a letter typed where it left the caret.
struct CharacterKeyCase {
    std::string name;
    QString before;  // marked as in the table above
    // Qt::Key rather than int, because QTest::keyClick takes a Qt::Key.
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // An empty expectation string is never used here: "A" always appears, so the caret's place is
    // visible in the result.
    QString after;  // once "A" is typed
};

void PrintTo(const CharacterKeyCase& c, std::ostream* out) { *out << c.name; }

// Yields five cases for each of the eight characters plus four word-motion cases, 44 in all. Each
// case is one key followed by typing "A".
std::vector<CharacterKeyCase> characterKeyCases()
{
    std::vector<CharacterKeyCase> cases;
    for (const WholeCharacter& c : wholeCharacters) {
        // The neighbours x and y mark the character's outer edges. A caret stopping inside the
        // character would put "A" between its code units, and the comparison fails.
        const QString x = QStringLiteral("x");
        const QString y = QStringLiteral("y");
        const std::string name = c.name;
        // Right from before the character must pass all of it, so "A" lands between the character
        // and y.
        cases.push_back({"right steps over " + name, x + u'|' + c.text + y, Qt::Key_Right, Qt::NoModifier,
                         x + c.text + QStringLiteral("A|") + y});
        cases.push_back({"left steps over " + name, x + c.text + u'|' + y, Qt::Key_Left, Qt::NoModifier,
                         x + QStringLiteral("A|") + c.text + y});
        // Shift+Right selects the whole character, and the typed "A" replaces the selection, so
        // the character is gone from the result.
        cases.push_back({"shift right selects " + name, x + u'|' + c.text + y, Qt::Key_Right, Qt::ShiftModifier,
                         x + QStringLiteral("A|") + y});
        cases.push_back({"delete takes " + name, x + u'|' + c.text + y, Qt::Key_Delete, Qt::NoModifier,
                         x + QStringLiteral("A|") + y});
        cases.push_back({"backspace after " + name, x + c.text + u'|' + y, Qt::Key_Backspace, Qt::NoModifier,
                         x + c.afterBackspace + QStringLiteral("A|") + y});
    }
    // Word motion classes a character by its first code point: a symbol with its emoji
    // presentation selector, or a keycap's sign, is one stop.
    const QString heart = utf16(u"\u2764\uFE0F");
    // The keycap begins with '#'. Ctrl+Left from after it stops at its start, not at the start of
    // "one", giving "one A|" followed by the keycap.
    const QString hashKeycap = utf16(u"#\uFE0F\u20E3");
    // From the start, Ctrl+Right passes the heart with its selector and the space after it. It
    // stops at the start of "two", so "A" lands there.
    cases.push_back({"ctrl right steps over an emoji with its selector", u'|' + heart + QStringLiteral(" two"),
                     Qt::Key_Right, Qt::ControlModifier, heart + QStringLiteral(" A|two")});
    cases.push_back({"ctrl left stops before a keycap", QStringLiteral("one ") + hashKeycap + u'|', Qt::Key_Left,
                     Qt::ControlModifier, QStringLiteral("one A|") + hashKeycap});
    cases.push_back({"ctrl shift right selects an emoji with its selector", u'|' + heart + QStringLiteral(" two"),
                     Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("A|two")});
    // Ctrl+Backspace removes all three code units of the keycap at once and leaves "one ".
    cases.push_back({"ctrl backspace takes a keycap whole", QStringLiteral("one ") + hashKeycap + u'|',
                     Qt::Key_Backspace, Qt::ControlModifier, QStringLiteral("one A|")});
    return cases;
}

class CharacterKeys : public ::testing::TestWithParam<CharacterKeyCase> {};

TEST_P(CharacterKeys, StepOverWholeCharacters)
{
    const CharacterKeyCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    // keyClick sends a press and a release. keyClicks then types "A" where the caret was left, or
    // over the selection, so one comparison checks both the stop and the selection.
    QTest::keyClick(&editor.view, c.key, c.modifiers);
    QTest::keyClicks(&editor.view, QStringLiteral("A"));
    EXPECT_EQ(editor.state(), inputtest::shown(c.after)) << c.name;
}

// ValuesIn takes the vector built above, so the table grows with wholeCharacters.
INSTANTIATE_TEST_SUITE_P(Table, CharacterKeys, ::testing::ValuesIn(characterKeyCases()));

// A keyboard sends an emoji as one key whose text is a surrogate pair, and an Indic layout has
// keys for the joiners: each is typed, one code point a key, as a layout sends them.
TEST(WholeCharacterTyping, KeysTypeEmojiAndJoiners)
{
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(QStringLiteral("|"));
    const QString typed = utf16(u"x\U0001F468\u200D\U0001F469\u200D\U0001F467\u0915\u094D\u200D\u0937"
                                u"\U0001F1EB\U0001F1F71\uFE0F\u20E3\U0001F44D\U0001F3FDy");
    for (qsizetype i = 0; i < typed.size();) {
        // A high surrogate starts a pair, so both units go in one event as one code point.
        // Example: the man emoji is 2 units and advances i by 2, while each joiner advances it by
        // 1.
        const qsizetype units = typed.at(i).isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, &editor.view, Qt::Key_unknown, typed.mid(i, units), Qt::NoModifier);
        i += units;
    }
    // The text must come out exactly as typed, with the caret after it. No code point may be
    // dropped, reordered or merged away by the input processor.
    EXPECT_EQ(editor.state(), inputtest::shown(typed + u'|'));
}

// A letter typed before a mark that stood alone takes the mark: the caret goes after the
// character they make. Undo and redo give back the carets the keys left, between characters.
TEST(WholeCharacterTyping, TypingAndUndoLeaveTheCaretBetweenCharacters)
{
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    const QString mark = utf16(u"\u0301");
    // The combining mark stands first, before any letter it could attach to.
    editor.load(u'|' + mark + u'y');
    QTest::keyClicks(&editor.view, QStringLiteral("e"));
    // After "e" is typed before the mark, the two form one character, and the caret goes after
    // both rather than between e and its mark.
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("e") + mark + QStringLiteral("|y")));
    QTest::keyClick(&editor.view, Qt::Key_Z, Qt::ControlModifier);
    // Undo removes the typed letter and restores the caret before the lone mark.
    EXPECT_EQ(editor.state(), inputtest::shown(u'|' + mark + u'y'));
    // Ctrl+Shift+Z is the redo chord. It restores the letter and the caret after the combined
    // character.
    QTest::keyClick(&editor.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.state(), inputtest::shown(QStringLiteral("e") + mark + QStringLiteral("|y")));

    const QString conjunct = utf16(u"\u0915\u094D\u0937");
    // Reloading the same harness gives new text with the caret after the conjunct.
    editor.load(u'x' + conjunct + QStringLiteral("|y"));
    QTest::keyClick(&editor.view, Qt::Key_Backspace);
    // Backspace after a conjunct keeps its first two units, the letter and the virama, as in the
    // table above.
    EXPECT_EQ(editor.state(), inputtest::shown(u'x' + conjunct.left(2) + QStringLiteral("|y")));
    QTest::keyClick(&editor.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.state(), inputtest::shown(u'x' + conjunct + QStringLiteral("|y")));
}

// Clicks and drags across a character whose parts the font lays out apart (a half form asked for
// by a joiner, a number sign before its digit) put the caret at its ends only.
TEST(WholeCharacterClicks, ClicksAndDragsLandBetweenCharacters)
{
    // Each text comes with every caret offset a click may give. In the first, the half form with
    // its joiner spans offsets 1 to 5, so only 0, 1, 5 and 6 are allowed. In the second, the sign
    // and digit span 1 to 3.
    const std::pair<QString, QList<qsizetype>> texts[] = {
        {utf16(u"x\u0915\u094D\u200D\u0937y"), {0, 1, 5, 6}},
        {utf16(u"x\u0600\u0661y"), {0, 1, 3, 4}},
    };
    EditorHarness editor;
    // The view must be shown and exposed so its layout has real geometry and the mouse events
    // reach the viewport.
    editor.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.view));
    for (const auto& [text, boundaries] : texts) {
        editor.load(text + u'|');
        QuilloLayoutManager& layout = *editor.view.layoutManager();
        // Layout rectangles are shifted by the text container inset to get points on the viewport.
        const QPointF origin(editor.view.textContainerInset().width(), editor.view.textContainerInset().height());
        const QRectF start = layout.insertionPointRect(0).translated(origin);
        const QRectF end = layout.insertionPointRect(text.size()).translated(origin);
        // Every click uses the height of the first caret rectangle, so the sweep stays on the one
        // line.
        const int y = int(start.center().y());
        QSet<qsizetype> reached;
        // The sweep covers every pixel from the text's start to four pixels past its end.
        for (int x = int(start.left()); x <= int(end.right()) + 4; ++x) {
            QTest::mouseClick(editor.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            const Range caret = editor.view.selectedRange();
            EXPECT_EQ(caret.length, 0) << inputtest::shown(text) << " x " << x;
            EXPECT_TRUE(boundaries.contains(caret.location)) << inputtest::shown(text) << " click at " << x << " gave " << caret.location;
            reached.insert(caret.location);
        }
        // Every allowed offset must also be reached at least once, so a caret that never lands
        // between x and the character fails here too.
        EXPECT_EQ(reached, QSet<qsizetype>(boundaries.cbegin(), boundaries.cend())) << inputtest::shown(text);
        // The press at the start anchors the selection at 0. Each later move may only change where
        // the selection ends, and that end must be a boundary.
        QTest::mousePress(editor.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(int(start.left()), y));
        for (int x = int(start.left()); x <= int(end.right()) + 4; ++x) {
            QTest::mouseMove(editor.view.viewport(), QPoint(x, y));
            const Range selection = editor.view.selectedRange();
            EXPECT_EQ(selection.location, 0);
            EXPECT_TRUE(boundaries.contains(selection.end())) << inputtest::shown(text) << " drag to " << x << " gave " << selection.end();
        }
        // Releasing past the end selects the whole text, from 0 to its length.
        QTest::mouseRelease(editor.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(int(end.right()) + 4, y));
        EXPECT_EQ(editor.view.selectedRange(), Range(0, text.size()));
    }
}

TEST(EditingKeysUndo, BothRedoChordsRedo)
{
    EditorHarness editor;
    editor.load(QStringLiteral("|"));
    editor.view.show();
    // The explicit KeyboardModifiers on the second pair gives both pairs the same type. Ctrl|Shift
    // is already a flags value, and without it the initializer list could not deduce one element
    // type.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                                         std::pair{Qt::Key_Y, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        typeKeys(&editor.view, QStringLiteral("word"));
        ASSERT_EQ(editor.storage.string(), QStringLiteral("word"));
        press(&editor.view, Qt::Key_Z, Qt::ControlModifier);
        // A single Ctrl+Z clears all four letters, so the typed word forms one undo step.
        EXPECT_EQ(editor.storage.string(), QString());
        press(&editor.view, key, modifiers);
        // Either chord must give the word back. The message names the chord that failed.
        EXPECT_EQ(editor.storage.string(), QStringLiteral("word")) << QKeySequence(key | modifiers).toString().toStdString();
        // Reloading an empty text lets the second chord start from the same state as the first.
        editor.load(QStringLiteral("|"));
    }
}

// --- Smart quotes and dashes ----------------------------------------------------------------------

struct SubstitutionCase {
    const char* name;
    QString before;
    QString typed;
    QString after;
    // Each row turns on quote substitution or dash substitution, and the rows that test "off" turn
    // on the other one, so each switch is shown to act alone.
    bool quotes;
    bool dashes;
};

void PrintTo(const SubstitutionCase& c, std::ostream* out) { *out << c.name; }

class Substitutions : public ::testing::TestWithParam<SubstitutionCase> {
protected:
    // Both substitutions are switched off in the shared standard defaults after every row. A later
    // test then starts with them off, whatever the row set.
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
    // Smart pairs are turned off because, with them on, typed quotes stay straight (see
    // SmartPairsKeepTheirQuotesStraight below).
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
    // The second hyphen has already turned the pair into an en dash, before any following
    // character is typed.
    ASSERT_EQ(editor.storage.string(), QStringLiteral("a\u2013"));
    editor.view.undo();  // the substitution alone
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a--"));
    editor.view.redo();
    typeKeys(&editor.view, QStringLiteral("\""));
    ASSERT_EQ(editor.storage.string(), QStringLiteral("a\u2013\u201C"));
    // The quote's substitution is undone first and leaves the straight quote that was typed. The
    // typed key and its substitution are two separate undo steps.
    editor.view.undo();
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a\u2013\""));
    editor.view.undo();  // the quote typed
    editor.view.undo();  // the dash again
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a--"));
    // This test has no TearDown, so it switches the shared defaults back off itself.
    QuilloUserDefaults::standardUserDefaults().setAutomaticQuoteSubstitution(false);
    QuilloUserDefaults::standardUserDefaults().setAutomaticDashSubstitution(false);
}

TEST(SubstitutionsQuoteMarks, SmartPairsKeepTheirQuotesStraight)
{
    // With smart pairs on, quotes stay straight even while quote substitution is enabled on the
    // view.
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
    // The index is the position just after the typed quote. At 1, the quote at index 0 opens; at
    // 3, the quote at index 2 closes. Each gets the German mark for its side.
    EXPECT_EQ(quoteSubstitution(text, 1, german)->replacement, QStringLiteral("\u201E"));
    EXPECT_EQ(quoteSubstitution(text, 3, german)->replacement, QStringLiteral("\u201C"));
}

} // namespace
