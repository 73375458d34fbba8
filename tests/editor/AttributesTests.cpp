// The rich-text and plain-text attribute processors and their shared base on a real text view
// (offscreen): stored versus drawing-only attributes, highlight and its theme colours, paragraph
// indents, text lists and their markers, typing attributes, new fonts, pastes and reverts.

#include "editor/attributes/MarkdownTextAttributesProcessor.h"
#include "editor/attributes/PlainTextAttributesProcessor.h"
#include "editor/attributes/RTFAttributesProcessor.h"
#include "editor/attributes/TextListQueries.h"
#include "editor/fonts/FontManager.h"
#include "editor/text/TextAttachment.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

using platform::Range;

namespace {

// The current theme of the shared controller. It changes with setupLightTheme and setupDarkTheme,
// so every call reads the theme in force at that moment.
QuilloTheme& theme() { return *QuilloThemeController::sharedThemeController().currentTheme(); }

ParagraphStyle styleAt(const AttributedString& text, qsizetype index)
{
    // Reads the paragraph style from the attributes at one index.
    return TextAttributeValues::paragraphStyle(text.attributesAtIndex(index));
}

// Wraps a style as an attribute value, for building attribute maps.
QVariant styleValue(const ParagraphStyle& style) { return TextAttributeValues::paragraphStyleValue(style); }

// Each test gets a fresh storage and view. SetUp picks the light theme first, so colour checks
// never start from a dark theme left over by an earlier test.
struct AttributesFixture : ::testing::Test {
    TextStorage storage;
    TextView view;

    void SetUp() override
    {
        QuilloThemeController::sharedThemeController().setupLightTheme();
        view.resize(600, 400);
        view.show();
    }
    void load(const AttributedString& text)
    {
        // The text goes into the storage before the view takes it, so a processor built after load
        // already sees the content.
        storage.setText(text);
        view.setTextStorage(&storage);
    }
    QVariant drawn(qsizetype index, const QString& name) const
    {
        // Temporary attributes live in the view's layout manager, not in the storage. This is
        // where the processors put drawing colours that must not be saved. Returns an invalid
        // QVariant when the attribute is absent.
        return view.layoutManager()->temporaryAttributesAtCharacterIndex(index).value(name);
    }
};

// --- Rich text ---------------------------------------------------------------------------------

TEST_F(AttributesFixture, RichTextCreationProcessesOnlyANonEmptyText)
{
    load(AttributedString());
    // With an empty text the processor has nothing to process. It still makes the view rich text
    // and makes itself the storage's delegate.
    RTFAttributesProcessor empty(&view, &storage);
    EXPECT_FALSE(empty.didProcessContent());
    EXPECT_TRUE(view.isRichText());
    EXPECT_EQ(storage.delegate(), &empty);

    load(AttributedString(QStringLiteral("one\ntwo")));
    RTFAttributesProcessor processor(&view, &storage);
    EXPECT_TRUE(processor.didProcessContent());
    // Processing a non-empty text sets ligature 1 on every run and gives it the font manager's
    // current font.
    storage.enumerateAttribute(TextAttribute::Ligature, Range(0, storage.length()),
                               [](const QVariant& value, Range, bool&) { EXPECT_EQ(value.toInt(), 1); });
    EXPECT_EQ(TextAttributeValues::font(storage.attributesAtIndex(0)), FontManager::sharedFontManager().currentFont());
}

TEST_F(AttributesFixture, DrawingAttributesNeverReachTheStorage)
{
    load(AttributedString(QStringLiteral("colour")));
    RTFAttributesProcessor processor(&view, &storage);
    const AttributedString before = storage.text();
    // Foreground and underline colours go only to the layout manager. The stored text compared
    // just below stays as it was.
    processor.setForegroundColor(Qt::red, Range(0, 3));
    processor.setUnderlineColor(Qt::blue, Range(1, 2));
    EXPECT_EQ(drawn(0, TextAttribute::ForegroundColor), QVariant::fromValue(QColor(Qt::red)));
    EXPECT_EQ(drawn(1, TextAttribute::UnderlineStyle).toInt(), 1);
    EXPECT_EQ(storage.text(), before);

    // An invalid colour removes the drawing colour rather than setting one.
    processor.setForegroundColor(QColor(), Range(0, 3));
    EXPECT_FALSE(drawn(0, TextAttribute::ForegroundColor).isValid());
    EXPECT_EQ(storage.text(), before);

    // A background colour is stored; the processor, the storage's delegate, then turns it into
    // the theme's highlight.
    processor.setBackgroundColor(Qt::green, Range(0, 2));
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::BackgroundColor, 0),
              QVariant::fromValue(*theme().themeTextHighlightBackgroundColor()));
    EXPECT_FALSE(drawn(0, TextAttribute::BackgroundColor).isValid());
}

// A starting indent pair and the pair expected after processing.
struct IndentCase {
    double firstLine;
    double head;
    double expectedFirstLine;
    double expectedHead;
};

class IndentRounding : public AttributesFixture, public ::testing::WithParamInterface<IndentCase> {};

// Processing also replaces a paragraph's tab stops with the view's defaults.
TEST_P(IndentRounding, PositiveIndentsRoundUpToTheStep)
{
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    style.firstLineHeadIndent = GetParam().firstLine;
    style.headIndent = GetParam().head;
    TextAttributes attributes;
    attributes.insert(TextAttribute::ParagraphStyle, styleValue(style));
    load(AttributedString(QStringLiteral("paragraph"), attributes));
    RTFAttributesProcessor processor(&view, &storage);
    EXPECT_DOUBLE_EQ(styleAt(storage, 0).firstLineHeadIndent, GetParam().expectedFirstLine);
    EXPECT_DOUBLE_EQ(styleAt(storage, 0).headIndent, GetParam().expectedHead);
    EXPECT_EQ(styleAt(storage, 0).tabStops, view.defaultParagraphStyle().tabStops);
}

// From the values: positive indents round up to the next multiple of 25. So 30 becomes 50, 10
// becomes 25, and 51 and 74.5 both become 75. Values already on a multiple, and 0, stay as they
// are.
INSTANTIATE_TEST_SUITE_P(RichText, IndentRounding,
                         ::testing::Values(IndentCase{30, 0, 50, 0}, IndentCase{0, 10, 0, 25},
                                           IndentCase{25, 50, 25, 50}, IndentCase{51, 74.5, 75, 75}));

// What a Word file brings that the editor has no command for stays through editing: a table
// row's column stops and a picture. Text typed beside the picture is text.
TEST_F(AttributesFixture, TableColumnsAndPicturesOfAReadFileStay)
{
    ParagraphStyle row = ParagraphStyle::defaultParagraphStyle();
    row.tabStops = {TextTab{100}, TextTab{150}};
    TextAttributes rowAttributes;
    rowAttributes.insert(TextAttribute::ParagraphStyle, styleValue(row));
    AttributedString text(QStringLiteral("Apples\t3\t4\n"), rowAttributes);
    TextAttributes pictureAttributes;
    const TextAttachment picture{QStringLiteral("p.png"), QByteArray("bytes"), QSize(7, 5)};
    pictureAttributes.insert(TextAttribute::Attachment, QVariant::fromValue(picture));
    // The picture is an attachment character with its own attribute map, placed after the row's
    // line feed, so it starts a paragraph without the row style.
    text.append(AttributedString(QString(QChar(attachmentCharacter)), pictureAttributes));
    load(text);
    RTFAttributesProcessor processor(&view, &storage);
    // The caret goes at the very end, right after the picture, so " after" is typed beside it.
    view.setSelectedRange(Range(storage.length(), 0));
    view.insertText(QStringLiteral(" after"));
    view.setSelectedRange(Range(0, 0));
    view.insertText(QStringLiteral("Fresh "));

    EXPECT_EQ(storage.string(), QStringLiteral("Fresh Apples\t3\t4\n\uFFFC after"));
    EXPECT_EQ(styleAt(storage, 0).tabStops, row.tabStops);
    const qsizetype at = storage.string().indexOf(QChar(attachmentCharacter));
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Attachment, at).value<TextAttachment>(), picture);
    // The character just after the picture carries no attachment, so the typed text did not
    // inherit it.
    EXPECT_FALSE(storage.attributesAtIndex(at + 1).contains(TextAttribute::Attachment));
    // The picture's paragraph never had the row style, so it keeps the view's default stops.
    EXPECT_EQ(styleAt(storage, at).tabStops, view.defaultParagraphStyle().tabStops);
}

TEST_F(AttributesFixture, HyphenListsBecomeDiscListsWithHangingIndents)
{
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    const TextList hyphen = TextList::create(QStringLiteral("{hyphen}"));
    // The "{hyphen}" list format is the one processing is expected to rewrite as a disc list.
    style.textLists = {hyphen};
    style.firstLineHeadIndent = 12;
    TextAttributes listAttributes;
    listAttributes.insert(TextAttribute::ParagraphStyle, styleValue(style));
    AttributedString text(QStringLiteral("\t-\tone\n"), listAttributes);
    // The second item differs in another attribute, so it is a run of its own.
    listAttributes.insert(TextAttribute::Ligature, 0);
    text.append(AttributedString(QStringLiteral("\t-\ttwo"), listAttributes));
    load(text);
    RTFAttributesProcessor processor(&view, &storage);

    const ParagraphStyle first = styleAt(storage, 0);
    const ParagraphStyle second = styleAt(storage, 8);
    ASSERT_EQ(first.textLists.size(), 1);
    EXPECT_EQ(first.textLists.first().markerFormat, QStringLiteral("{disc}"));
    EXPECT_EQ(first.textLists, second.textLists);
    // Asking from index 9, inside the second item, returns a range covering both paragraphs. This
    // shows the two separate runs now share one list.
    EXPECT_EQ(rangeOfTextList(storage, first.textLists.first(), 9), Range(0, storage.length()));
    // The hanging indent: the first line goes back to 0 and the following lines align on the
    // view's second default tab stop.
    EXPECT_EQ(first.firstLineHeadIndent, 0);
    EXPECT_EQ(first.headIndent, view.defaultParagraphStyle().tabStops.at(1).location);
}

TEST_F(AttributesFixture, IndentCommands)
{
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    style.firstLineHeadIndent = 10;
    TextAttributes attributes;
    attributes.insert(TextAttribute::ParagraphStyle, styleValue(style));
    load(AttributedString(QStringLiteral("text"), attributes));
    RTFAttributesProcessor processor(&view, &storage);
    // Processing rounded 10 up to 25; take it back to 10 behind the processor's back.
    storage.setText(AttributedString(QStringLiteral("text"), attributes));
    view.setSelectedRange(Range(1, 0));
    // From 10, one step down lands on 0, not on -15.
    processor.decreaseParagraphFirstLineIndent();
    EXPECT_EQ(styleAt(storage, 0).firstLineHeadIndent, 0);
    processor.increaseParagraphHeadIndent();
    EXPECT_EQ(styleAt(storage, 0).headIndent, 25);
    // Two steps up from 0 give 25 and then 50.
    processor.increaseParagraphFirstLineIndent();
    processor.increaseParagraphFirstLineIndent();
    EXPECT_EQ(styleAt(storage, 0).firstLineHeadIndent, 50);
    // Each change is one undoable step.
    view.undo();
    EXPECT_EQ(styleAt(storage, 0).firstLineHeadIndent, 25);

    // Inside a list a positive first-line indent goes to 0 whichever way it is changed.
    style.textLists = {TextList::create(QStringLiteral("{decimal}."))};
    style.firstLineHeadIndent = 25;
    attributes.insert(TextAttribute::ParagraphStyle, styleValue(style));
    // The same storage now holds a numbered list item whose first-line indent is 25.
    storage.setText(AttributedString(QStringLiteral("\t1.\titem"), attributes));
    processor.increaseParagraphFirstLineIndent();
    EXPECT_EQ(styleAt(storage, 0).firstLineHeadIndent, 0);

    // An empty last line changes the typing attributes.
    storage.setText(AttributedString(QStringLiteral("a\n")));
    // The caret sits after the final line feed, on an empty paragraph with no characters. The
    // change can only show in the typing attributes.
    view.setSelectedRange(Range(2, 0));
    processor.increaseParagraphHeadIndent();
    EXPECT_EQ(TextAttributeValues::paragraphStyle(view.typingAttributes()).headIndent, 25);
}

// A line and the length of its list-marker prefix: leading tabs, the marker text, then the closing
// tab.
struct MarkerCase {
    QString line;
    qsizetype expected;
};

class ListMarkerLength : public AttributesFixture, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(ListMarkerLength, OfLine)
{
    load(AttributedString());
    RTFAttributesProcessor processor(&view, &storage);
    EXPECT_EQ(processor.hasListMarker(GetParam().line), GetParam().expected) << GetParam().line.toStdString();
}

// Traces: "\t12.\tx" gives 5, a tab, "12." and a tab. "\t\t1.\tx" also gives 5, since both leading
// tabs count. "\t\t" gives 0 because no marker text lies between the tabs.
INSTANTIATE_TEST_SUITE_P(RichText, ListMarkerLength,
                         ::testing::Values(MarkerCase{QString(), 0}, MarkerCase{QStringLiteral("\t\t"), 0},
                                           MarkerCase{QStringLiteral("\t\t\n"), 0}, MarkerCase{QStringLiteral("a\tb"), 0},
                                           MarkerCase{QStringLiteral("\t\u2022\tx"), 3},
                                           MarkerCase{QStringLiteral("\t12.\tx"), 5},
                                           MarkerCase{QStringLiteral("\t1.\tx\n"), 4},
                                           MarkerCase{QStringLiteral("\t\t1.\tx"), 5},
                                           // No closing tab: no marker.
                                           MarkerCase{QStringLiteral("\tabc"), 0},
                                           MarkerCase{QStringLiteral("\tabc\n"), 0}));

TEST_F(AttributesFixture, ListItemsAndRenumbering)
{
    load(AttributedString());
    RTFAttributesProcessor processor(&view, &storage);
    // An item for either format is the first marker framed by tabs. The numbered form starts at 1.
    EXPECT_EQ(processor.listItemWithMarker(RTFAttributesProcessor::bulletedMarkerFormat()), QStringLiteral("\t\u2022\t"));
    EXPECT_EQ(processor.listItemWithMarker(RTFAttributesProcessor::numberedMarkerFormat()), QStringLiteral("\t1.\t"));

    const TextList list = TextList::create(RTFAttributesProcessor::numberedMarkerFormat());
    ParagraphStyle style = view.defaultParagraphStyle();
    style.textLists = {list};
    TextAttributes inList;
    inList.insert(TextAttribute::ParagraphStyle, styleValue(style));
    // The items say 1, 7 and 10, and the last paragraph has no list style, so only the first three
    // count as list items.
    AttributedString text(QStringLiteral("\t1.\ta\n\t7.\tb\n\t10.\tc\n"), inList);
    text.append(AttributedString(QStringLiteral("\t4.\tnot in the list")));
    storage.setText(text);
    processor.fixListMarkersInRange(Range(0, storage.length()), {list});
    // The list items are renumbered 1, 2, 3 in order. The paragraph outside the list keeps its
    // written "4.".
    EXPECT_EQ(storage.string(), QStringLiteral("\t1.\ta\n\t2.\tb\n\t3.\tc\n\t4.\tnot in the list"));
    EXPECT_EQ(itemNumberInTextList(storage, list, 8), 2);
    // An index outside the list has item number 0.
    EXPECT_EQ(itemNumberInTextList(storage, list, storage.length() - 1), 0);
}

TEST_F(AttributesFixture, HighlightToggleAndDrawingColours)
{
    load(AttributedString(QStringLiteral("mark this")));
    RTFAttributesProcessor processor(&view, &storage);
    // The highlight stores the theme's highlight background on the range only. Its text colour is
    // a drawing attribute, never stored.
    processor.handleInsertHighlightForRange(Range(0, 4));
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::BackgroundColor, 0),
              QVariant::fromValue(*theme().themeTextHighlightBackgroundColor()));
    EXPECT_FALSE(storage.attributeAtIndex(TextAttribute::BackgroundColor, 5).isValid());
    EXPECT_EQ(drawn(0, TextAttribute::ForegroundColor), QVariant::fromValue(*theme().themeTextHighlightTextColor()));
    EXPECT_FALSE(storage.attributesAtIndex(0).contains(TextAttribute::ForegroundColor));

    QuilloThemeController::sharedThemeController().setupDarkTheme();
    processor.updateThemeValues();
    // With an empty base, this returns what the processor would draw at that index, after
    // updateThemeValues has read the dark theme.
    const TextAttributes highlighted = processor.temporaryAttributesAtCharacterIndex(0, {});
    EXPECT_EQ(highlighted.value(TextAttribute::ForegroundColor),
              QVariant::fromValue(*theme().themeTextHighlightTextColor()));
    const TextAttributes plain = processor.temporaryAttributesAtCharacterIndex(6, {});
    EXPECT_EQ(plain.value(TextAttribute::ForegroundColor), QVariant::fromValue(*theme().themeTextColor()));

    // The command again on a highlighted start removes the highlight, as one undo step.
    processor.handleInsertHighlightForRange(Range(0, 4));
    EXPECT_FALSE(storage.attributeAtIndex(TextAttribute::BackgroundColor, 0).isValid());
    view.undo();
    EXPECT_TRUE(storage.attributeAtIndex(TextAttribute::BackgroundColor, 0).isValid());
    // An empty range at 3, inside the highlighted word, leaves the stored highlight at 0 in place.
    processor.handleInsertHighlightForRange(Range(3, 0));
    EXPECT_TRUE(storage.attributeAtIndex(TextAttribute::BackgroundColor, 0).isValid());
}

TEST_F(AttributesFixture, ThemeChangeReappliesHighlightColours)
{
    load(AttributedString(QStringLiteral("one two")));
    RTFAttributesProcessor processor(&view, &storage);
    // Only "two" at 4 to 7 is highlighted, so index 0 is the plain-text control.
    processor.highlightRange(Range(4, 3));
    TextAttributes typing = view.typingAttributes();
    typing.insert(TextAttribute::BackgroundColor, QVariant::fromValue(*theme().themeTextHighlightBackgroundColor()));
    // The typing attributes carry the light highlight too, so the test can see whether the theme
    // change rewrites them.
    view.setTypingAttributes(typing);
    const QVariant lightBackground = storage.attributeAtIndex(TextAttribute::BackgroundColor, 4);

    QuilloThemeController::sharedThemeController().setupDarkTheme();
    processor.handleThemeChange();
    const QVariant darkBackground = QVariant::fromValue(*theme().themeTextHighlightBackgroundColor());
    // Without differing colours between the two themes, the checks below would prove nothing.
    ASSERT_NE(darkBackground, lightBackground);
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::BackgroundColor, 4), darkBackground);
    EXPECT_EQ(drawn(4, TextAttribute::ForegroundColor), QVariant::fromValue(*theme().themeTextHighlightTextColor()));
    EXPECT_EQ(drawn(0, TextAttribute::ForegroundColor), QVariant::fromValue(*theme().themeTextColor()));
    // The typing attributes get the dark background and the highlight text colour, so newly typed
    // text matches the stored run.
    EXPECT_EQ(view.typingAttributes().value(TextAttribute::BackgroundColor), darkBackground);
    EXPECT_EQ(view.typingAttributes().value(TextAttribute::ForegroundColor),
              QVariant::fromValue(*theme().themeTextHighlightTextColor()));
}

TEST_F(AttributesFixture, TypingInsideAHighlightColoursTheTypedText)
{
    load(AttributedString(QStringLiteral("ab")));
    // Held in a unique_ptr so the processor is built before the view takes the storage again on
    // the next line.
    auto processor = std::make_unique<RTFAttributesProcessor>(&view, &storage);
    // The view takes the storage again, so its layout manager now hears of edits after the
    // processor does.
    view.setTextStorage(&storage);
    processor->highlightRange(Range(0, 2));
    view.setSelectedRange(Range(2, 0));
    view.insertText(QStringLiteral("cd"));
    ASSERT_EQ(storage.string(), QStringLiteral("abcd"));
    // The fix after the edit ran while the layout manager still had the old text; its drawing
    // colours arrive once the layout manager has taken the edit, on the new characters.
    EXPECT_TRUE(storage.attributeAtIndex(TextAttribute::BackgroundColor, 3).isValid());
    EXPECT_EQ(drawn(3, TextAttribute::ForegroundColor), QVariant::fromValue(*theme().themeTextHighlightTextColor()));
    // The typed characters also get ligature 1, like processed text.
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Ligature, 3).toInt(), 1);
    view.setSelectedRange(Range(0, 0));
    // Typing before the highlight, at index 0, must leave the text in order.
    view.insertText(QStringLiteral("x"));
    EXPECT_EQ(storage.string(), QStringLiteral("xabcd"));
}

TEST_F(AttributesFixture, NewlineKeepsTheFirstLineIndentAndBackspaceLeavesAList)
{
    ParagraphStyle indented = ParagraphStyle::defaultParagraphStyle();
    indented.firstLineHeadIndent = 50;
    TextAttributes attributes;
    attributes.insert(TextAttribute::ParagraphStyle, styleValue(indented));
    load(AttributedString(QStringLiteral("indented"), attributes));
    RTFAttributesProcessor processor(&view, &storage);
    view.setSelectedRange(Range(8, 0));
    TextAttributes typing = view.typingAttributes();
    // The typing style is reset to the default on purpose. The check after the newline shows that
    // the paragraph's own indent of 50 comes back.
    typing.insert(TextAttribute::ParagraphStyle, styleValue(ParagraphStyle::defaultParagraphStyle()));
    view.setTypingAttributes(typing);
    // The call returns false, and the typing style now carries the paragraph's first-line indent
    // of 50.
    EXPECT_FALSE(processor.handleInsertNewline());
    EXPECT_EQ(TextAttributeValues::paragraphStyle(view.typingAttributes()).firstLineHeadIndent, 50);

    ParagraphStyle inList = view.defaultParagraphStyle();
    inList.textLists = {TextList::create(RTFAttributesProcessor::bulletedMarkerFormat())};
    inList.headIndent = 56;
    inList.tabStops = {TextTab{11}, TextTab{56}};
    // A bullet item followed by a plain line "after". Index 5 is inside "item", and 10 is inside
    // "after".
    storage.setText(AttributedString(QStringLiteral("\t\u2022\titem\nafter")));
    typing.insert(TextAttribute::ParagraphStyle, styleValue(inList));
    view.setSelectedRange(Range(5, 0));
    view.setTypingAttributes(typing);
    processor.handleDidDeleteBackwards();  // the caret's line still has its marker
    EXPECT_FALSE(TextAttributeValues::paragraphStyle(view.typingAttributes()).textLists.isEmpty());
    // The caret's line has no marker, so the list leaves the typing attributes. The head indent
    // and tab stops go back to the view's defaults.
    view.setSelectedRange(Range(10, 0));
    view.setTypingAttributes(typing);
    processor.handleDidDeleteBackwards();
    const ParagraphStyle left = TextAttributeValues::paragraphStyle(view.typingAttributes());
    EXPECT_TRUE(left.textLists.isEmpty());
    EXPECT_EQ(left.headIndent, view.defaultParagraphStyle().headIndent);
    EXPECT_EQ(left.tabStops, view.defaultParagraphStyle().tabStops);
}

TEST_F(AttributesFixture, TypingFontStaysInTheEditorFamily)
{
    load(AttributedString(QStringLiteral("x")));
    RTFAttributesProcessor processor(&view, &storage);
    const QFont current = FontManager::sharedFontManager().currentFont();
    QString otherFamily;
    // Looks for an installed family other than the editor's that has a Bold style. Without one the
    // conversion below could not be observed.
    for (const QString& family : QFontDatabase::families())
        if (family != current.family() && QFontDatabase::styles(family).contains(QStringLiteral("Bold"))) {
            otherFamily = family;
            break;
        }
    ASSERT_FALSE(otherFamily.isEmpty());

    TextAttributes same;
    same.insert(TextAttribute::Font, QVariant::fromValue(current));
    // A font already in the editor family comes back unchanged, and an empty base gets the current
    // font.
    EXPECT_EQ(processor.handleTypingAttributesWithBaseAttributes(same), same);
    EXPECT_EQ(TextAttributeValues::font(processor.handleTypingAttributesWithBaseAttributes({})), current);

    QFont other(otherFamily, 11);
    other.setBold(true);
    TextAttributes foreign;
    foreign.insert(TextAttribute::Font, QVariant::fromValue(other));
    // A bold font of another family is moved into the editor family and stays bold.
    const QFont converted = TextAttributeValues::font(processor.handleTypingAttributesWithBaseAttributes(foreign));
    EXPECT_EQ(converted.family(), current.family());
    EXPECT_TRUE(FontManager::traitsOfFont(converted) & FontBoldTrait);
}

TEST_F(AttributesFixture, NewFontKeepsEachRunsTraits)
{
    FontManager& fonts = FontManager::sharedFontManager();
    const QFont current = fonts.currentFont();
    TextAttributes boldAttributes;
    boldAttributes.insert(TextAttribute::Font, QVariant::fromValue(FontManager::convertFontToHaveTrait(current, FontBoldTrait)));
    AttributedString text(QStringLiteral("plain "));
    text.append(AttributedString(QStringLiteral("bold"), boldAttributes));
    load(text);
    RTFAttributesProcessor processor(&view, &storage);
    const QVariantList sizes{fonts.smallFontSize(), fonts.mediumFontSize(), fonts.largeFontSize()};
    QFont newFont = current;
    // Either family is chosen so that the new family always differs from the current one.
    newFont.setFamily(current.family() == QStringLiteral("Lato") ? QStringLiteral("Noto Serif") : QStringLiteral("Lato"));
    // Only the family changes on each run. Each run's traits are kept, so "bold" stays bold and
    // "plain " stays regular.
    processor.handleApplyNewFont(newFont, sizes);
    const QFont plainRun = TextAttributeValues::font(storage.attributesAtIndex(0));
    const QFont boldRun = TextAttributeValues::font(storage.attributesAtIndex(7));
    EXPECT_EQ(plainRun.family(), newFont.family());
    EXPECT_EQ(boldRun.family(), newFont.family());
    EXPECT_FALSE(FontManager::traitsOfFont(plainRun) & FontBoldTrait);
    EXPECT_TRUE(FontManager::traitsOfFont(boldRun) & FontBoldTrait);
    // The typing attributes follow the new family too.
    EXPECT_EQ(TextAttributeValues::font(view.typingAttributes()).family(), newFont.family());
}

TEST_F(AttributesFixture, RevertNoticeProcessesOnlyItsOwnStorage)
{
    load(AttributedString(QStringLiteral("text")));
    RTFAttributesProcessor processor(&view, &storage);
    ParagraphStyle odd = ParagraphStyle::defaultParagraphStyle();
    odd.firstLineHeadIndent = 30;
    TextAttributes attributes;
    attributes.insert(TextAttribute::ParagraphStyle, styleValue(odd));
    // The text is set directly, so its 30-point indent is not yet rounded.
    storage.setText(AttributedString(QStringLiteral("reverted"), attributes));

    TextStorage other;
    // A notice about another storage must leave this one untouched, as the unchanged 30 shows.
    platform::NotificationCenter::defaultCenter().post(QuilloDocumentDidRevertContentNotification, &other);
    EXPECT_EQ(styleAt(storage, 0).firstLineHeadIndent, 30);
    platform::NotificationCenter::defaultCenter().post(QuilloDocumentDidRevertContentNotification, &storage);
    // The notice about its own storage makes the processor run again, so 30 rounds up to 50 and
    // ligature 1 is set.
    EXPECT_EQ(styleAt(storage, 0).firstLineHeadIndent, 50);
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Ligature, 0).toInt(), 1);
}

TEST_F(AttributesFixture, RevertNoticeSetsTheWholeTextsAttributesInOnePass)
{
    // What the storage's observers (the layout, over every paragraph of a long text) hear.
    struct Passes : TextStorageObserver {
        // Counts edit notices; each call is one pass over the storage.
        int count = 0;
        void textStorageEdited(TextStorage&, int, Range, qsizetype, Range) override { ++count; }
    };
    using Make = std::function<std::unique_ptr<TextAttributesProcessor>(TextView*, TextStorage*)>;
    const std::pair<const char*, Make> processors[] = {
        {"rich text", [](TextView* v, TextStorage* s) { return std::make_unique<RTFAttributesProcessor>(v, s); }},
        {"plain text", [](TextView* v, TextStorage* s) { return std::make_unique<PlainTextAttributesProcessor>(v, s); }},
        {"Markdown", [](TextView* v, TextStorage* s) { return std::make_unique<MarkdownTextAttributesProcessor>(v, s); }},
    };
    // The same rule is checked for the rich-text, plain-text and Markdown processors.
    for (const auto& [name, make] : processors) {
        SCOPED_TRACE(name);
        load(AttributedString(QStringLiteral("text")));
        const std::unique_ptr<TextAttributesProcessor> processor = make(&view, &storage);
        ParagraphStyle odd = ParagraphStyle::defaultParagraphStyle();
        odd.firstLineHeadIndent = 30;
        TextAttributes attributes;
        attributes.insert(TextAttribute::ParagraphStyle, styleValue(odd));
        attributes.insert(TextAttribute::Font, QVariant::fromValue(QFont(QStringLiteral("Lato"), 31)));
        storage.setText(AttributedString(QStringLiteral("reverted\nsecond paragraph\nthird"), attributes));

        Passes passes;
        storage.addObserver(&passes);
        platform::NotificationCenter::defaultCenter().post(QuilloDocumentDidRevertContentNotification, &storage);
        storage.removeObserver(&passes);
        // Exactly one edit notice, however many paragraphs the text has.
        EXPECT_EQ(passes.count, 1);
        // Both the paragraph style and the font were changed, showing that the single pass covered
        // the whole text, last character included.
        EXPECT_NE(styleAt(storage, 0).firstLineHeadIndent, 30);
        EXPECT_NE(TextAttributeValues::font(storage.attributesAtIndex(storage.length() - 1)).pointSize(), 31);
    }
}

TEST_F(AttributesFixture, ReplacingTheProcessorKeepsTheNewDelegate)
{
    load(AttributedString(QStringLiteral("text")));
    auto first = std::make_unique<RTFAttributesProcessor>(&view, &storage);
    auto second = std::make_unique<RTFAttributesProcessor>(&view, &storage);
    // Destroying the older processor must not clear the newer one's delegate slot.
    first.reset();
    EXPECT_EQ(storage.delegate(), second.get());
    second.reset();
    // Once both are gone the storage has no delegate.
    EXPECT_EQ(storage.delegate(), nullptr);
    // No observer is left behind: a notice and an edit reach nobody.
    platform::NotificationCenter::defaultCenter().post(QuilloDocumentDidRevertContentNotification, &storage);
    // Neither call may reach a destroyed processor. The test passes if both complete.
    storage.replaceCharacters(Range(0, 0), QStringLiteral("more "));
}

// --- Plain text --------------------------------------------------------------------------------

TEST_F(AttributesFixture, PlainTextDropsColoursAndUsesOneFontAndStyle)
{
    TextAttributes styled;
    styled.insert(TextAttribute::ForegroundColor, QColor(Qt::red));
    styled.insert(TextAttribute::BackgroundColor, QColor(Qt::yellow));
    styled.insert(TextAttribute::Shadow, QVariant::fromValue(QuilloShadow{Qt::black, QSizeF(1, -1), 2}));
    styled.insert(TextAttribute::UnderlineStyle, 1);
    styled.insert(TextAttribute::UnderlineColor, QColor(Qt::blue));
    styled.insert(TextAttribute::Ligature, 1);
    styled.insert(TextAttribute::Font, QVariant::fromValue(QFont(QStringLiteral("Lato"), 31)));
    ParagraphStyle indented = ParagraphStyle::defaultParagraphStyle();
    indented.headIndent = 40;
    styled.insert(TextAttribute::ParagraphStyle, styleValue(indented));
    // "styled " carries every attribute the plain-text processor is expected to strip. "plain"
    // carries none.
    AttributedString text(QStringLiteral("styled "), styled);
    text.append(AttributedString(QStringLiteral("plain")));
    load(text);

    PlainTextAttributesProcessor processor(&view, &storage);
    EXPECT_FALSE(view.isRichText());
    EXPECT_TRUE(processor.didProcessContent());
    const QFont editorFont = FontManager::sharedFontManager().currentFont();
    storage.enumerateAttributes(Range(0, storage.length()), [&](const TextAttributes& attributes, Range, bool&) {
        for (const QString& name : {TextAttribute::ForegroundColor, TextAttribute::BackgroundColor,
                                    TextAttribute::Shadow, TextAttribute::UnderlineStyle, TextAttribute::UnderlineColor})
            EXPECT_FALSE(attributes.contains(name)) << name.toStdString();
        // Ligatures are turned off, 0, where the rich-text processor sets 1.
        EXPECT_EQ(attributes.value(TextAttribute::Ligature).toInt(), 0);
        EXPECT_EQ(TextAttributeValues::font(attributes), editorFont);
        // Every run ends with the editor font and the view's one default paragraph style, whatever
        // it carried before.
        EXPECT_EQ(TextAttributeValues::paragraphStyle(attributes), view.defaultParagraphStyle());
    });
    // The plain-text default: left aligned, standard tab stops, a 28-point default tab interval,
    // and the font manager's line-height multiple.
    EXPECT_EQ(view.defaultParagraphStyle().alignment, TextAlignment::Left);
    EXPECT_EQ(view.defaultParagraphStyle().tabStops, ParagraphStyle::defaultParagraphStyle().tabStops);
    EXPECT_EQ(view.defaultParagraphStyle().defaultTabInterval, 28);
    EXPECT_EQ(view.defaultParagraphStyle().lineHeightMultiple, FontManager::sharedFontManager().lineHeightMultiple());
}

TEST_F(AttributesFixture, PlainTextPasteAndNewFont)
{
    load(AttributedString(QStringLiteral("one\ntwo")));
    PlainTextAttributesProcessor processor(&view, &storage);
    ParagraphStyle pasted = ParagraphStyle::defaultParagraphStyle();
    pasted.paragraphSpacing = 12;
    pasted.firstLineHeadIndent = 20;
    // Only "two", at 4 to 7, gets a foreign paragraph style, as a paste would bring it.
    storage.addAttribute(TextAttribute::ParagraphStyle, styleValue(pasted), Range(4, 3));
    // After a paste the pasted paragraph style is replaced by the view's default.
    processor.handleDidReadSelectionFromPasteboard();
    EXPECT_EQ(styleAt(storage, 5), view.defaultParagraphStyle());

    const QFont newFont(QStringLiteral("Lato"), 17);
    // With an empty size list the new font, size included, goes to every run and to the typing
    // attributes.
    processor.handleApplyNewFont(newFont, {});
    storage.enumerateAttribute(TextAttribute::Font, Range(0, storage.length()),
                               [&](const QVariant& value, Range, bool&) { EXPECT_EQ(value.value<QFont>(), newFont); });
    EXPECT_EQ(TextAttributeValues::font(view.typingAttributes()), newFont);
}

TEST_F(AttributesFixture, BaseDrawingAttributesAddTheThemeTextColour)
{
    QuilloThemeController::sharedThemeController().setupDarkTheme();
    load(AttributedString(QStringLiteral("x")));
    PlainTextAttributesProcessor processor(&view, &storage);
    TextAttributes base;
    base.insert(TextAttribute::ForegroundColor, QColor(Qt::red));
    base.insert(TextAttribute::UnderlineStyle, 1);
    // The red in the base is replaced by the dark theme's text colour. Attributes other than
    // colour, such as the underline, pass through.
    const TextAttributes drawnAttributes = processor.temporaryAttributesAtCharacterIndex(0, base);
    EXPECT_EQ(drawnAttributes.value(TextAttribute::ForegroundColor), QVariant::fromValue(*theme().themeTextColor()));
    EXPECT_EQ(drawnAttributes.value(TextAttribute::UnderlineStyle).toInt(), 1);
    // The default drawing attributes contain a shadow exactly when the current theme has one.
    EXPECT_EQ(processor.defaultTemporaryAttributes().contains(TextAttribute::Shadow), bool(theme().themeTextShadow()));
}

} // namespace
