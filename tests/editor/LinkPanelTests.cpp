// The rich-text link command: the panel opens prefilled from the selection or the link under the
// caret, and its answer sets, changes or removes the link as one undo step.

#include "InputTestSupport.h"

#include "editor/input/RTFTextInputProcessor.h"
#include "editor/view/LinkPanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

using inputtest::EditorHarness;
using platform::Range;

namespace {

// Which control the queued answer uses: OK and Remove click the panel's buttons, while Cancel
// calls reject(), the same path as closing the panel without an answer.
enum class Answer { OK, Remove, Cancel };

struct LinkCase {
    const char* name;
    QString before;                 // marked text
    Range existingLink;             // a link already in the text ({}: none)
    QString shownAddress;           // what the panel shows when it opens
    QString shownText;
    // Whether Remove is enabled when the panel opens; among the cases it is true exactly where the
    // text already holds a link at or beside the caret.
    bool removeEnabled;
    QString address;                // what the user then types (null: left as shown)
    QString text;
    Answer answer;
    QString after;                  // marked text afterwards
    Range linkRange;                // where the link is afterwards ({}: nowhere)
    // Expected URL on the link's first character, compared only when linkRange has a length above
    // zero, so it is empty in the cases that leave no link.
    QString url;
};

// GoogleTest finds this overload by argument-dependent lookup and prints only the case name for a
// failing parameter, not the struct's bytes.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// Put over existingLink before the command runs; a case that edits such a link without typing an
// address expects this URL back unchanged.
const QUrl oldLink(QStringLiteral("https://old.example/"));

// Snapshot of the panel as it opened, before the case types anything; okEnabled is recorded but
// the parameterized test does not compare it.
struct Seen {
    QString address;
    QString text;
    bool removeEnabled = false;
    bool okEnabled = false;
};

// Answers the next link panel as the case says, noting what it showed when it opened.
void answerNextPanel(const LinkCase& c, Seen& seen)
{
    // The panel is modal, so the command does not return until it closes; a zero-delay timer runs
    // this inside that modal loop once the panel is active. Capturing by reference holds because
    // the caller's objects outlive the command call. A failed ASSERT_NE returns only from this
    // lambda.
    QTimer::singleShot(0, [&c, &seen] {
        auto* panel = qobject_cast<LinkPanel*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        seen = {panel->addressField()->text(), panel->textField()->text(), panel->removeButton()->isEnabled(),
                panel->okButton()->isEnabled()};
        // A null QString (written {} in the cases) leaves the field as the panel filled it; an
        // empty non-null string would clear it.
        if (!c.address.isNull())
            panel->addressField()->setText(c.address);
        if (!c.text.isNull())
            panel->textField()->setText(c.text);
        switch (c.answer) {
        case Answer::OK:
            panel->okButton()->click();
            break;
        case Answer::Remove:
            panel->removeButton()->click();
            break;
        case Answer::Cancel:
            panel->reject();
            break;
        }
    });
}

// Returns the effective run of the first character carrying a Link attribute, or an empty Range if
// none does, so each case may hold at most one link.
Range linkRunIn(const TextStorage& storage)
{
    for (qsizetype i = 0; i < storage.length(); ++i) {
        Range run;
        if (storage.attributeAtIndex(TextAttribute::Link, i, &run, Range(0, storage.length())).isValid())
            return run;
    }
    return Range();
}

class LinkCommand : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkCommand, PanelShowsTheSelectionAndAppliesTheAnswer)
{
    const LinkCase& c = GetParam();
    EditorHarness editor;
    editor.install<RTFTextInputProcessor>();
    editor.load(c.before);
    // The link is added after load, so its range counts characters of the text without the caret
    // and selection marks.
    if (c.existingLink.length > 0)
        editor.storage.addAttribute(TextAttribute::Link, QVariant::fromValue(oldLink), c.existingLink);
    // Taken after the existing link is added, so the undo check below compares against the state
    // the command started from.
    const QString original = editor.storage.string();

    Seen seen;
    answerNextPanel(c, seen);
    editor.view.insertLinkPlaceholder();

    EXPECT_EQ(seen.address, c.shownAddress);
    EXPECT_EQ(seen.text, c.shownText);
    EXPECT_EQ(seen.removeEnabled, c.removeEnabled);
    EXPECT_EQ(editor.state(), inputtest::shown(c.after));
    const Range link = linkRunIn(editor.storage);
    EXPECT_EQ(link, c.linkRange);
    if (c.linkRange.length > 0)
        EXPECT_EQ(editor.storage.attributeAtIndex(TextAttribute::Link, link.location).toUrl(), QUrl(c.url));

    // Whatever it did is one step back.
    editor.view.undo();
    // Text and link are both restored by a single undo, so the command must group its text change
    // and its attribute change into one step.
    EXPECT_EQ(editor.storage.string(), original);
    EXPECT_EQ(linkRunIn(editor.storage), c.existingLink);
}

const LinkCase linkCases[] = {
    {"SelectedWordGetsALink", "see «Quillo» site", {}, "", "Quillo", false, "quillo.org", {}, Answer::OK,
     "see Quillo| site", {4, 6}, "https://quillo.org"},
    {"SelectedAddressFillsTheAddress", "«https://example.com/a»", {}, "https://example.com/a",
     "https://example.com/a", false, {}, {}, Answer::OK, "https://example.com/a|", {0, 21}, "https://example.com/a"},
    {"CaretInALinkEditsTheWholeLink", "a li|nk b", {2, 4}, "https://old.example/", "link", true,
     "https://new.example/", {}, Answer::OK, "a link| b", {2, 4}, "https://new.example/"},
    {"CaretJustAfterALinkEditsIt", "a link| b", {2, 4}, "https://old.example/", "link", true, {}, {},
     Answer::OK, "a link| b", {2, 4}, "https://old.example/"},
    {"RemoveLinkDropsIt", "a li|nk b", {2, 4}, "https://old.example/", "link", true, {}, {}, Answer::Remove,
     "a li|nk b", {}, ""},
    {"ANewTextReplacesTheSelection", "«Quillo» x", {}, "", "Quillo", false, "quillo.org", "Quillo site",
     Answer::OK, "Quillo site| x", {0, 11}, "https://quillo.org"},
    {"ACaretInsertsTheAddressAsText", "a |", {}, "", "", false, "me@example.com", {}, Answer::OK,
     "a me@example.com|", {2, 14}, "mailto:me@example.com"},
    {"LinesOfTheSelectionStayWhenTheTextIsKept", "«one\ntwo»", {}, "", "one two", false, "quillo.org", {},
     Answer::OK, "one\ntwo|", {0, 7}, "https://quillo.org"},
    {"CancelChangesNothing", "see «Quillo» site", {}, "", "Quillo", false, "quillo.org", {}, Answer::Cancel,
     "see «Quillo» site", {}, ""},
};

// The generator turns each case name into the test name, so names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LinkCommand, ::testing::ValuesIn(linkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Typing next to a link: text added inside the link's words joins the link, text added at either
// end of it (or after the space that follows it) stays plain.
TEST(LinkTyping, OnlyTextTypedInsideALinkJoinsIt)
{
    struct Case {
        const char* name;
        QString before; // marked text; the link covers "link" at {2, 4}
        QString after;
        Range linkRange;
    };
    // Text typed before the link only shifts it, so BeforeTheLink expects {4, 4}; typing "xy"
    // inside the link grows it to {2, 6}.
    const Case cases[] = {
        {"AtTheEndOfTheLink", "a link| b", "a linkxy| b", {2, 4}},
        {"InTheMiddleOfTheLink", "a li|nk b", "a lixy|nk b", {2, 6}},
        {"AfterTheLinkAndASpace", "a link |b", "a link xy|b", {2, 4}},
        {"AtTheEndOfTheText", "a link|", "a linkxy|", {2, 4}},
        {"BeforeTheLink", "a |link b", "a xy|link b", {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness editor;
        editor.install<RTFTextInputProcessor>();
        editor.load(c.before);
        const Range caret = editor.view.selectedRange();
        editor.storage.addAttribute(TextAttribute::Link, QVariant::fromValue(oldLink), Range(2, 4));
        // The link is added after load has placed the caret, so the selection is moved away and
        // back to set the caret again with the link already present.
        editor.view.setSelectedRange(Range(0, 0));
        editor.view.setSelectedRange(caret);
        for (const QChar ch : QStringLiteral("xy")) {
            // Qt's letter key codes are consecutive, so this yields Key_X for 'x' and Key_Y for
            // 'y', while the event text carries the character itself.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_X + (ch.unicode() - u'x'), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&editor.view, &key);
        }
        EXPECT_EQ(editor.state(), inputtest::shown(c.after));
        EXPECT_EQ(linkRunIn(editor.storage), c.linkRange);
    }
}

TEST(LinkAddress, TypedAddressesBecomeLinks)
{
    // A null expected value means no link at all. Surrounding blanks are dropped, and bare hosts
    // gain https while bare mail addresses gain mailto.
    const std::pair<const char*, const char*> cases[] = {
        {"quillo.org", "https://quillo.org"},
        {"  www.quillo.org/a?b=1  ", "https://www.quillo.org/a?b=1"},
        {"http://example.com/x", "http://example.com/x"},
        {"ftp://files.example/f.txt", "ftp://files.example/f.txt"},
        {"me@example.com", "mailto:me@example.com"},
        {"mailto:me@example.com", "mailto:me@example.com"},
        {"", nullptr},
        {"two words", nullptr},
        {"http://", nullptr},
    };
    for (const auto& [typed, expected] : cases) {
        const std::optional<QUrl> link = LinkPanel::linkForAddress(QString::fromUtf8(typed));
        if (expected)
            EXPECT_EQ(link, QUrl(QString::fromUtf8(expected))) << typed;
        else
            EXPECT_FALSE(link.has_value()) << typed;
    }
}

TEST(LinkAddress, OKWaitsForAUsableAddress)
{
    // A fresh panel has an empty address, so OK starts disabled, and it stays disabled until
    // linkForAddress would accept the field's text.
    LinkPanel panel;
    EXPECT_FALSE(panel.okButton()->isEnabled());
    panel.addressField()->setText(QStringLiteral("not an address"));
    EXPECT_FALSE(panel.okButton()->isEnabled());
    panel.addressField()->setText(QStringLiteral("quillo.org"));
    EXPECT_TRUE(panel.okButton()->isEnabled());
}

} // namespace
