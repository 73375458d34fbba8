// The plain-text processor through an unshown editor view: ordinary typing with no list,
// indentation or pairing logic, one font and one paragraph style for the whole text, and the
// operations it leaves to the view.

#include "InputTestSupport.h"

#include "editor/attributes/PlainTextAttributesProcessor.h"
#include "editor/fonts/FontManager.h"
#include "editor/input/PlainTextInputProcessor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

using inputtest::EditorHarness;
using inputtest::shown;
using platform::Range;
using Op = TextInputProcessor::Operation;

namespace {

// With the plain-text processor there is no Markdown help. Return after "* a" starts no list item,
// Tab types a literal tab, '(' and '"' get no closing partner, and Backspace removes just one
// character.
TEST(PlainTextInput, TypingHasNoMarkdownAssistance)
{
    EditorHarness editor;
    editor.install<PlainTextInputProcessor>();
    editor.load(QStringLiteral("* a|"));
    editor.view.insertNewline();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("* a\n|")));
    // The tab at the start of the new line is a tab character in the text, not a list indent.
    editor.view.insertTab();
    editor.view.insertText(QStringLiteral("("));
    editor.view.insertText(QStringLiteral("\""));
    EXPECT_EQ(editor.state(), shown(QStringLiteral("* a\n\t(\"|")));
    // One backward delete removes only the quote, because no pair was inserted with it.
    editor.view.deleteBackward();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("* a\n\t(|")));
}

// Walks the whole operation table. Only the eight listed operations may report implements() as
// true; every other operation is left to the view.
TEST(PlainTextInput, ImplementsOnlyItsRows)
{
    EditorHarness editor;
    PlainTextInputProcessor* processor = editor.install<PlainTextInputProcessor>();
    // Casting each int below Op::Count to Op relies on the operations being numbered consecutively
    // from zero.
    for (int i = 0; i < int(Op::Count); ++i) {
        const Op op = Op(i);
        const bool expected = op == Op::HandleApplyNewFont || op == Op::HandleThemeChange
                              || op == Op::HandleDidReadSelectionFromPasteboard
                              || op == Op::HandleTemporaryAttributesAtCharacterIndex || op == Op::HandleMoveSelectionUp
                              || op == Op::HandleMoveSelectionDown || op == Op::HandleIndentSelection
                              || op == Op::HandleOutdentSelection;
        // The index goes into the failure message, so a failure names the operation by its number.
        EXPECT_EQ(processor->implements(op), expected) << "operation " << i;
    }
    ASSERT_NE(processor->attributesProcessor(), nullptr);
    // With this processor installed, the view reports that it is not rich text.
    EXPECT_FALSE(editor.view.isRichText());
}

TEST(PlainTextInput, TheTextTakesTheEditorFontAndLosesItsDecorations)
{
    EditorHarness editor;
    TextAttributes decorated;
    QFont odd(QStringLiteral("Serif"), 31);
    decorated.insert(TextAttribute::Font, QVariant::fromValue(odd));
    decorated.insert(TextAttribute::BackgroundColor, QColor(Qt::yellow));
    decorated.insert(TextAttribute::UnderlineStyle, 1);
    decorated.insert(TextAttribute::Ligature, 1);
    ParagraphStyle indented = ParagraphStyle::defaultParagraphStyle();
    indented.firstLineHeadIndent = 40;
    decorated.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(indented));
    // The decorated text is set before the processor is installed, so the attribute reset checked
    // below must come from the install itself.
    editor.storage.setText(AttributedString(QStringLiteral("some text"), decorated));
    editor.view.setTextStorage(&editor.storage);

    editor.install<PlainTextInputProcessor>();
    // Index 3 lies inside "some text". The install removed the background and the underline, set
    // ligatures to 0, took the font family from FontManager, and gave the view's default paragraph
    // style.
    const TextAttributes attributes = editor.storage.attributesAtIndex(3);
    EXPECT_FALSE(attributes.contains(TextAttribute::BackgroundColor));
    EXPECT_FALSE(attributes.contains(TextAttribute::UnderlineStyle));
    EXPECT_EQ(attributes.value(TextAttribute::Ligature).toInt(), 0);
    EXPECT_EQ(TextAttributeValues::font(attributes).family(), FontManager::sharedFontManager().currentFont().family());
    EXPECT_EQ(TextAttributeValues::paragraphStyle(attributes), editor.view.defaultParagraphStyle());

    // A new editor font goes over the whole text at once.
    QFont next(QStringLiteral("Monospace"), 17);
    // Indices 0 and 8 are the first and last characters of "some text", so both ends take the new
    // font.
    editor.view.applyNewFont(next, {});
    EXPECT_EQ(TextAttributeValues::font(editor.storage.attributesAtIndex(0)), next);
    EXPECT_EQ(TextAttributeValues::font(editor.storage.attributesAtIndex(8)), next);
}

TEST(PlainTextInput, APasteResetsEveryParagraphStyle)
{
    EditorHarness editor;
    editor.install<PlainTextInputProcessor>();
    editor.load(QStringLiteral("first\nsecond|"));
    ParagraphStyle indented = editor.view.defaultParagraphStyle();
    indented.headIndent = 30;
    indented.paragraphSpacing = 12;
    // Range(0, 6) covers "first\n", which is the first paragraph with its line feed.
    editor.storage.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(indented),
                                Range(0, 6));
    auto* data = new QMimeData;
    data->setText(QStringLiteral(" pasted"));
    QApplication::clipboard()->setMimeData(data);
    editor.view.paste();
    EXPECT_EQ(editor.state(), shown(QStringLiteral("first\nsecond pasted|")));
    // In "first\nsecond pasted", indices 0, 7 and 14 fall in "first", "second" and " pasted".
    // After the paste, even the untouched first paragraph is back to the default style.
    for (const qsizetype index : {0, 7, 14})
        EXPECT_EQ(TextAttributeValues::paragraphStyle(editor.storage.attributesAtIndex(index)),
                  editor.view.defaultParagraphStyle());
}

} // namespace
