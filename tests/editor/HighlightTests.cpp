// The Markdown attribute processor and its syntax highlighter on a real text view (offscreen):
// which characters get the markup colour and which stored font traits, hanging indents, the
// visible-range rule, scrolling, theme switches, reverts and the highlighting setting.

#include "editor/attributes/MarkdownHighlightPatterns.h"
#include "editor/attributes/MarkdownTextAttributesProcessor.h"
#include "editor/fonts/FontManager.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "regex/RegexFacadeAdditions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

using platform::Range;
using Op = TextInputProcessor::Operation;

namespace {

// Hands the view's look-related events to a Markdown attribute processor, as the Markdown
// input processor does.
class MarkdownForwarder : public TextInputProcessor {
public:
    // The attribute processor shares the view and storage, and setImplemented lists the six
    // operations the view routes here. Each handler below passes its call straight through.
    MarkdownForwarder(TextView* view, TextStorage* storage)
        : attributes(std::make_unique<MarkdownTextAttributesProcessor>(view, storage))
    {
        setImplemented({Op::HandleDidChangeText, Op::HandleDidFinishFirstLayout, Op::HandleThemeChange,
                        Op::HandleTemporaryAttributesAtCharacterIndex, Op::HandleDidReadSelectionFromPasteboard,
                        Op::HandleApplyNewFont});
    }
    void handleDidChangeText() override { attributes->handleDidChangeText(); }
    void handleDidFinishFirstLayout() override { attributes->handleDidFinishFirstLayout(); }
    void handleThemeChange() override { attributes->handleThemeChange(); }
    void handleDidReadSelectionFromPasteboard() override { attributes->handleDidReadSelectionFromPasteboard(); }
    void handleApplyNewFont(const QFont& font, const QVariantList& sizes) override
    {
        attributes->handleApplyNewFont(font, sizes);
    }
    // The base attributes go in and the attributes used for drawing come back, which is how the
    // markup colour reaches the screen without being stored.
    TextAttributes handleTemporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base) override
    {
        return attributes->temporaryAttributesAtCharacterIndex(index, base);
    }
    // The forwarder owns the processor; the fixture reaches it through its raw forwarder pointer.
    std::unique_ptr<MarkdownTextAttributesProcessor> attributes;
};

// Read fresh on each call, so after a theme switch it gives the new theme's markup colour.
QColor markupColor()
{
    return *QuilloThemeController::sharedThemeController().currentTheme()->themeMarkdownMarkupColor();
}

struct HighlightFixture : ::testing::Test {
    TextStorage storage;
    TextView view;
    MarkdownForwarder* forwarder = nullptr;

    void SetUp() override
    {
        // Every test starts from the light theme. The highlighting setting lives in the shared
        // standard defaults, so it is set to an empty value here and again in TearDown; otherwise
        // one test's false would carry into the next.
        QuilloThemeController::sharedThemeController().setupLightTheme();
        platform::UserDefaults::standard().setObject(QuilloDefaultsKey::MarkdownSyntaxHighlighting, QVariant());
        view.resize(700, 500);
        view.show();
    }
    void TearDown() override { platform::UserDefaults::standard().setObject(QuilloDefaultsKey::MarkdownSyntaxHighlighting, QVariant()); }

    MarkdownTextAttributesProcessor& processor() { return *forwarder->attributes; }

    // Loads the text the way a document does: the storage first, then the processor, then
    // the report of the first layout.
    void load(const QString& text, bool firstLayout = true)
    {
        // The old processor is removed first, so setting the new text reaches no earlier
        // processor. The new one is installed only after the storage holds the text.
        view.setInputProcessor(nullptr);
        storage.setText(AttributedString(text));
        view.setTextStorage(&storage);
        auto processor = std::make_unique<MarkdownForwarder>(&view, &storage);
        // The pointer is taken before ownership moves to the view, and it stays valid while the
        // view keeps the processor.
        forwarder = processor.get();
        view.setInputProcessor(std::move(processor));
        // Passing false leaves the first-layout report out, so a test can watch edits made before
        // it.
        if (firstLayout)
            view.didFinishFirstLayout();
    }

    bool isMarkup(qsizetype index) const
    {
        // Markup shows as the markup colour among the layout manager's temporary attributes, not
        // among the stored ones.
        return view.layoutManager()->temporaryAttributesAtCharacterIndex(index).value(TextAttribute::ForegroundColor)
               == QVariant::fromValue(markupColor());
    }
    quint32 traits(qsizetype index) const
    {
        // Traits come from the stored font, the one place bold and italic are kept.
        return FontManager::traitsOfFont(TextAttributeValues::font(storage.attributesAtIndex(index)));
    }
    // One letter per character: m markup, M bold markup, b bold, i italic, x bold italic, . plain.
    QString mask(Range range) const
    {
        QString out;
        for (qsizetype i = range.location; i < range.end(); ++i) {
            const bool bold = traits(i) & FontBoldTrait;
            const bool italic = traits(i) & FontItalicTrait;
            // The markup check comes first, so a markup character shows bold but never italic. In
            // "# a **b**" the asterisks inside the header give M.
            if (isMarkup(i))
                out += bold ? u'M' : u'm';
            else
                out += bold && italic ? u'x' : bold ? u'b' : italic ? u'i' : u'.';
        }
        return out;
    }
    // The whole storage: "**word**" gives "mmbbbbmm", with the asterisks coloured and the word
    // stored bold.
    QString mask() const { return mask(Range(0, storage.length())); }
};

struct MarkupCase {
    const char* name;
    QString source;
    QString expected;
};

class MarkupTable : public HighlightFixture, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(MarkupTable, ColoursAndTraits)
{
    load(GetParam().source);
    // Each row loads its source with a first layout and compares the mask of the whole text.
    EXPECT_EQ(mask(), GetParam().expected) << GetParam().source.toStdString();
}

// The name generator turns each case's name into the test name, so names have to be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Markdown, MarkupTable,
    ::testing::Values(
        MarkupCase{"Bold", QStringLiteral("**word**"), QStringLiteral("mmbbbbmm")},
        MarkupCase{"BoldUnderscores", QStringLiteral("__word__"), QStringLiteral("mmbbbbmm")},
        MarkupCase{"Italic", QStringLiteral("*word*"), QStringLiteral("miiiim")},
        MarkupCase{"ItalicUnderscores", QStringLiteral("_word_"), QStringLiteral("miiiim")},
        MarkupCase{"AsterisksInsideWord", QStringLiteral("a*b*c"), QStringLiteral(".mim.")},
        MarkupCase{"UnderscoresInsideWord", QStringLiteral("a_b_c"), QStringLiteral(".....")},
        MarkupCase{"EscapedAsterisk", QStringLiteral("\\*not*"), QStringLiteral("......")},
        MarkupCase{"EscapedBackslashBeforeAsterisk", QStringLiteral("\\\\*x*"), QStringLiteral("..mim")},
        MarkupCase{"EmphasisAcrossEmptyLine", QStringLiteral("*a\n\nb*"), QStringLiteral("......")},
        MarkupCase{"EmphasisAcrossCRLFEmptyLine", QStringLiteral("*a\r\n\r\nb*"), QStringLiteral("........")},
        MarkupCase{"EmphasisAcrossOneCRLFStays", QStringLiteral("*a\r\nb*"), QStringLiteral("miiiim")},
        MarkupCase{"EmphasisAcrossLineBreak", QStringLiteral("*a\nb*"), QStringLiteral("miiim")},
        MarkupCase{"HeaderWithClosingHash", QStringLiteral("# word #"), QStringLiteral("mbbbbbbm")},
        MarkupCase{"HeaderLevelSix", QStringLiteral("###### six"), QStringLiteral("mmmmmmbbbb")},
        MarkupCase{"SevenHashesAreNoHeader", QStringLiteral("####### x"), QStringLiteral(".........")},
        MarkupCase{"HeaderWithBracketedPart", QStringLiteral("# A [b]"), QStringLiteral("mbbbmmm")},
        MarkupCase{"RuleOfHyphens", QStringLiteral("---"), QStringLiteral("mmm")},
        MarkupCase{"RuleOfSpacedAsterisks", QStringLiteral("* * *"), QStringLiteral("mmmmm")},
        MarkupCase{"RuleIsNotEmphasis", QStringLiteral("***\nx"), QStringLiteral("mmm..")},
        MarkupCase{"ListItem", QStringLiteral("- item"), QStringLiteral("m.....")},
        MarkupCase{"NumberedListItem", QStringLiteral("12. item"), QStringLiteral("mmm.....")},
        MarkupCase{"BlockQuote", QStringLiteral("> > q"), QStringLiteral("mmmm.")},
        MarkupCase{"CodeSpanHidesUnderscores", QStringLiteral("`_x_` _y_"), QStringLiteral("m...m.mim")},
        MarkupCase{"DoubleBacktickCode", QStringLiteral("``a`b``"), QStringLiteral("mm...mm")},
        MarkupCase{"InlineLinkAddressHidesUnderscores", QStringLiteral("[a](b_c_d)"), QStringLiteral("m.mmmmmmmm")},
        MarkupCase{"ImageLink", QStringLiteral("![a](b)"), QStringLiteral("mm.mmmm")},
        MarkupCase{"ReferenceLink", QStringLiteral("[a] [id]"), QStringLiteral("m.mmmmmm")},
        MarkupCase{"LinkDefinitionHidesUnderscores", QStringLiteral("[id]: x_y_z"), QStringLiteral("mmmmm......")},
        MarkupCase{"Footnote", QStringLiteral("x[^1]"), QStringLiteral(".mm.m")},
        MarkupCase{"FootnoteDefinitionIsNoLinkDefinition", QStringLiteral("[^1]: n"), QStringLiteral("mm.mm..")},
        MarkupCase{"HtmlTags", QStringLiteral("<b>x</b>"), QStringLiteral("mmm.mmmm")},
        MarkupCase{"HtmlComment", QStringLiteral("<!-- c -->"), QStringLiteral("mmmmmmmmmm")},
        // The bold pair is left alone; the italic pass then pairs the first asterisks.
        MarkupCase{"BoldTouchingCodeIsNotBold", QStringLiteral("**b**`c`"), QStringLiteral("miim.m.m")},
        MarkupCase{"BoldInsideHeader", QStringLiteral("# a **b**"), QStringLiteral("mbbbMMbMM")},
        MarkupCase{"Metadata", QStringLiteral("Title: T\nx"), QStringLiteral("mmmmmmmmm.")},
        MarkupCase{"UrlIsNoMetadataKey", QStringLiteral("http://x: y"), QStringLiteral("...........")}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

TEST_F(HighlightFixture, HangingIndentsOfListsAndQuotes)
{
    // "- item\n" covers indices 0 to 6, so 7 starts the quote and 16 lies inside "plain".
    load(QStringLiteral("- item\n> quote\nplain"));
    const ParagraphStyle list = TextAttributeValues::paragraphStyle(storage.attributesAtIndex(0));
    const ParagraphStyle quote = TextAttributeValues::paragraphStyle(storage.attributesAtIndex(7));
    const ParagraphStyle plain = TextAttributeValues::paragraphStyle(storage.attributesAtIndex(16));
    // The list's hanging indent is exactly the width of its first two characters, "- ", and the
    // quote's is the width of "> ".
    EXPECT_EQ(list.headIndent, double(widthOfStringInRange(storage, Range(0, 2))));
    EXPECT_GT(list.headIndent, 0);
    EXPECT_EQ(quote.headIndent, double(widthOfStringInRange(storage, Range(7, 2))));
    EXPECT_EQ(plain.headIndent, 0);
    // A paragraph without markup gets exactly the view's default style.
    EXPECT_EQ(plain, view.defaultParagraphStyle());
}

TEST_F(HighlightFixture, ColoursAreDrawingOnlyAndFontsAreStored)
{
    load(QStringLiteral("# Head\n**b**"));
    // No colour, shadow or underline attribute is stored anywhere, even on the header and the bold
    // markup.
    storage.enumerateAttributes(Range(0, storage.length()), [](const TextAttributes& attributes, Range, bool&) {
        EXPECT_FALSE(attributes.contains(TextAttribute::ForegroundColor));
        EXPECT_FALSE(attributes.contains(TextAttribute::Shadow));
        EXPECT_FALSE(attributes.contains(TextAttribute::UnderlineColor));
        EXPECT_FALSE(attributes.contains(TextAttribute::UnderlineStyle));
    });
    // Index 3 is inside "Head", whose font is stored bold.
    EXPECT_TRUE(traits(3) & FontBoldTrait);
    // Text without markup is drawn in the theme's text colour.
    const TextAttributes drawn = processor().temporaryAttributesAtCharacterIndex(3, {});
    EXPECT_EQ(drawn.value(TextAttribute::ForegroundColor),
              QVariant::fromValue(*QuilloThemeController::sharedThemeController().currentTheme()->themeTextColor()));
    // With the layout manager's attributes at the '#' as base, the processor keeps the markup
    // colour.
    const TextAttributes markupDrawn = processor().temporaryAttributesAtCharacterIndex(
        0, view.layoutManager()->temporaryAttributesAtCharacterIndex(0));
    EXPECT_EQ(markupDrawn.value(TextAttribute::ForegroundColor), QVariant::fromValue(markupColor()));
}

TEST_F(HighlightFixture, EditsHighlightOnlyAfterTheFirstLayout)
{
    load(QStringLiteral("x"), false);
    view.setSelectedRange(Range(1, 0));
    // " **b**" is typed before the first layout, and nothing gets highlighted.
    view.insertText(QStringLiteral(" **b**"));
    EXPECT_EQ(mask(), QStringLiteral("......."));
    // The first-layout report highlights the text already there: "x **b**" gives "..mmbmm".
    view.didFinishFirstLayout();
    EXPECT_EQ(mask(), QStringLiteral("..mmbmm"));
}

TEST_F(HighlightFixture, TypingRehighlightsAndClearsStaleMarkup)
{
    load(QStringLiteral("*ab"));
    // "*ab" has no closing asterisk and stays plain. Typing one at 3 pairs them, and deleting it
    // clears both the colour and the italic.
    EXPECT_EQ(mask(), QStringLiteral("..."));
    view.setSelectedRange(Range(3, 0));
    view.insertText(QStringLiteral("*"));
    EXPECT_EQ(mask(), QStringLiteral("miim"));
    view.setSelectedRange(Range(4, 0));
    view.deleteBackward();
    EXPECT_EQ(mask(), QStringLiteral("..."));
}

TEST_F(HighlightFixture, OnlyTheLinesInViewAreHighlightedUntilTheyScrollIn)
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1 with **bold** words\n").arg(i, 4, 10, QChar(u'0'));
    load(text);
    const qsizetype lineLength = text.indexOf(u'\n') + 1;
    const qsizetype lastLine = 2999 * lineLength;
    const Range boldOfFirst(17, 4);
    const Range boldOfLast(lastLine + 17, 4);
    EXPECT_EQ(mask(boldOfFirst), QStringLiteral("bbbb"));
    // After loading, only the lines in view are highlighted: the first line is bold, the last is
    // still plain.
    EXPECT_EQ(mask(boldOfLast), QStringLiteral("...."));

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    // The scroll bar's range follows the estimated heights; scroll until the end is in view.
    for (int i = 0; i < 5 && view.verticalScrollBar()->value() < view.verticalScrollBar()->maximum(); ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    // Once the last line is visible it gets both its stored bold and the markup colour on its
    // asterisks.
    view.scrollRangeToVisible(Range(lastLine, 1));
    EXPECT_EQ(mask(boldOfLast), QStringLiteral("bbbb"));
    EXPECT_EQ(mask(Range(lastLine + 15, 2)), QStringLiteral("mm"));
    // The lines in the middle were never in view.
    EXPECT_EQ(mask(Range(1500 * lineLength + 15, 6)), QStringLiteral("......"));
}

TEST_F(HighlightFixture, GrowingTheViewHighlightsTheLinesItNowShows)
{
    view.resize(700, 150);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("*%1*\n").arg(i, 3, 10, QChar(u'0'));
    load(text);
    const Range line40(40 * 6, 5);
    EXPECT_EQ(mask(Range(0, 5)), QStringLiteral("miiim"));
    EXPECT_EQ(mask(line40), QStringLiteral("....."));
    view.resize(700, 2000);
    EXPECT_EQ(mask(line40), QStringLiteral("miiim"));
}

TEST_F(HighlightFixture, ThemeSwitchRecoloursMarkup)
{
    load(QStringLiteral("**b** and `c`"));
    const QColor light = markupColor();
    QuilloThemeController::sharedThemeController().setupDarkTheme();
    // The assertion makes sure the two themes differ, or the recolouring could not be seen.
    ASSERT_NE(markupColor(), light);
    // Applying the changes recolours existing markup; stored bold is unchanged, and the mask of
    // "**b** and `c`" is still "mmbmm.....m.m".
    view.updateResourcesAndApplyChanges(true);
    EXPECT_EQ(mask(), QStringLiteral("mmbmm.....m.m"));
    EXPECT_EQ(view.layoutManager()->temporaryAttributesAtCharacterIndex(0).value(TextAttribute::ForegroundColor),
              QVariant::fromValue(markupColor()));
    const TextAttributes drawn = processor().temporaryAttributesAtCharacterIndex(3, {});
    EXPECT_EQ(drawn.value(TextAttribute::ForegroundColor),
              QVariant::fromValue(*QuilloThemeController::sharedThemeController().currentTheme()->themeTextColor()));
}

TEST_F(HighlightFixture, RevertNoticeOfItsOwnStorageProcessesEverythingAgain)
{
    load(QStringLiteral("plain text"));
    // What a revert does to the storage: new characters, with attributes of their own. The
    // text gets shorter, so the processor does not fix the edit as it would fix typing.
    TextAttributes stale;
    stale.insert(TextAttribute::ForegroundColor, QColor(Qt::red));
    stale.insert(TextAttribute::Link, QStringLiteral("http://x"));
    storage.replaceCharacters(Range(0, storage.length()), AttributedString(QStringLiteral("**b** x"), stale));
    EXPECT_EQ(mask(), QStringLiteral("......."));

    TextStorage other;
    // A notice whose object is another storage changes nothing: no highlight, and the stale Link
    // stays.
    platform::NotificationCenter::defaultCenter().post(QuilloDocumentDidRevertContentNotification, &other);
    EXPECT_EQ(mask(), QStringLiteral("......."));
    EXPECT_TRUE(storage.attributesAtIndex(0).contains(TextAttribute::Link));

    // The notice for its own storage processes the whole text again: markup appears, and the stale
    // Link and colour are removed from the stored attributes.
    platform::NotificationCenter::defaultCenter().post(QuilloDocumentDidRevertContentNotification, &storage);
    EXPECT_EQ(mask(), QStringLiteral("mmbmm.."));
    EXPECT_FALSE(storage.attributesAtIndex(0).contains(TextAttribute::Link));
    EXPECT_FALSE(storage.attributesAtIndex(0).contains(TextAttribute::ForegroundColor));
}

TEST_F(HighlightFixture, SettingOffNeverHighlightsButStillFixesTypedText)
{
    platform::UserDefaults::standard().setObject(QuilloDefaultsKey::MarkdownSyntaxHighlighting, false);
    load(QStringLiteral("**b** x"));
    // With the setting false the processor reports no highlighting, and "**b** x" stays plain.
    EXPECT_FALSE(processor().doSyntaxHighlighting());
    EXPECT_EQ(mask(), QStringLiteral("......."));

    // Link and background colour are added to the typing attributes so the typed "y" would carry
    // them.
    TextAttributes typing = view.typingAttributes();
    typing.insert(TextAttribute::Link, QStringLiteral("http://x"));
    typing.insert(TextAttribute::BackgroundColor, QColor(Qt::yellow));
    view.setTypingAttributes(typing);
    // 7 is the end of "**b** x". The typed character is stored without the Link and the
    // background, though still without highlighting.
    view.setSelectedRange(Range(7, 0));
    view.insertText(QStringLiteral("y"));
    EXPECT_EQ(mask(), QStringLiteral("........"));
    EXPECT_FALSE(storage.attributesAtIndex(7).contains(TextAttribute::Link));
    EXPECT_FALSE(storage.attributesAtIndex(7).contains(TextAttribute::BackgroundColor));

    // Deleting leaves the stored attributes as they are.
    storage.addAttribute(TextAttribute::Link, QStringLiteral("http://z"), Range(0, 2));
    view.setSelectedRange(Range(8, 0));
    view.deleteBackward();
    EXPECT_TRUE(storage.attributesAtIndex(0).contains(TextAttribute::Link));
}

TEST_F(HighlightFixture, MetadataKeepsItsColourWhileEditingFarBelow)
{
    QString text = QStringLiteral("Title: A\nAuthor: B\n\n");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("paragraph %1\n").arg(i);
    load(text);
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, 20));
    EXPECT_EQ(mask(Range(0, 8)), QStringLiteral("mmmmmmmm"));

    // The insertion goes near the end, far from the block; the block keeps both its range and its
    // colour.
    const qsizetype deep = text.size() - 5;
    view.setSelectedRange(Range(deep, 0));
    view.scrollRangeToVisible(Range(deep, 0));
    view.insertText(QStringLiteral("**q**"));
    EXPECT_EQ(mask(Range(deep, 5)), QStringLiteral("mmbmm"));
    EXPECT_EQ(mask(Range(0, 8)), QStringLiteral("mmmmmmmm"));
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, 20));
}

TEST_F(HighlightFixture, LongMetadataBlockIsFoundWhole)
{
    // Longer than the first piece the search looks at.
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Key%1: value number %1\n").arg(i);
    const qsizetype blockLength = text.size();
    text += QStringLiteral("\nbody");
    load(text);
    // The range is the 400 key lines plus the one newline of the empty line after them.
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, blockLength + 1));

    // A first line whose key runs past the first piece: the answer lies beyond it.
    const QString longKey = QStringLiteral("x") + QString(9000, u'a');
    // A key of 9001 characters, then ": v\n", gives a block of longKey.size() + 4.
    load(longKey + QStringLiteral(": v\nbody"));
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, longKey.size() + 4));
    // If the first line is not a key line, there is no block even though "Title: T" follows: the
    // block has to begin the text.
    load(longKey + QStringLiteral("! no key\nTitle: T\n"));
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, 0));
}

TEST_F(HighlightFixture, HugeMetadataBlocksAndLinesOfWordsMillionsLong)
{
    // Blocks of key lines far past the depth at which the pattern's backtracking gives up.
    for (const int lines : {25000, 100000}) {
        SCOPED_TRACE(lines);
        // Each key line "a: b\n" is 5 characters; the range adds 1 for the empty line after the
        // block.
        const QString block = QStringLiteral("a: b\n").repeated(lines);
        load(block + QStringLiteral("\nThe text.\n"));
        EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, block.size() + 1));
        EXPECT_EQ(mask(Range(0, 5)), QStringLiteral("mmmmm"));
        // Typing in the block's first line finds the block again, whole.
        view.setSelectedRange(Range(1, 0));
        view.insertText(QStringLiteral("x"));
        // One typed character grows the block by one, to block.size() + 2.
        EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, block.size() + 2));
    }
    // A line of words with no colon, millions of characters long, is no block; typing at its
    // start looks again and still finds none.
    load(QStringLiteral("words and words ").repeated(200000));
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, 0));
    view.setSelectedRange(Range(0, 0));
    view.insertText(QStringLiteral("x"));
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, 0));
    EXPECT_EQ(mask(Range(0, 5)), QStringLiteral("....."));
    // The same line ending in a colon is one key, as the pattern has it.
    load(QStringLiteral("words and words ").repeated(200000) + QStringLiteral(": value\nbody"));
    // The line of words counts as one key; ": value\n" adds 8, for 3,200,008.
    EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, 200000 * 16 + 8));
}

// The block is read line by line; on every small text it is what the pattern matches at the
// text's start, line endings of every kind included.
TEST_F(HighlightFixture, MetadataBlockIsWhatThePatternMatchesAtTheStart)
{
    const QString texts[] = {
        QStringLiteral("Title: T\nx"),
        QStringLiteral("Title: T\r\nAuthor: A\r\n\r\nbody"),
        QStringLiteral("Title: T\n\nbody"),
        QStringLiteral("Title: T\n\n\nbody"),
        QStringLiteral("Title: T\r\rbody"),
        QStringLiteral("Title: T\n\rX: y"),
        QStringLiteral("x: y\n\r\nz"),
        QStringLiteral("a: b"),
        QStringLiteral("a:"),
        QStringLiteral("a:\n"),
        QStringLiteral("a :b"),
        QStringLiteral("a b c: d\ne-f_g h: i"),
        QStringLiteral("_a: b"),
        QStringLiteral(" a: b"),
        QStringLiteral("-a: b"),
        QStringLiteral("9: nine"),
        QStringLiteral("http://x: y"),
        QStringLiteral("a://b"),
        QStringLiteral("a:/b\nc: d"),
        QStringLiteral("a:/"),
        QStringLiteral("a: //b"),
        QStringLiteral("key"),
        QStringLiteral("key\n: v"),
        QStringLiteral("a\tb: c"),
        QStringLiteral("a: b\t\nc:\td"),
        QStringLiteral("k\u00e9y: v"),
        QStringLiteral("\u00e9: v"),
        QStringLiteral("a: b\nc: d\ne f\ng: h"),
        QStringLiteral("a: b\n  c: d"),
        QStringLiteral("a: b\u2028c: d"),
        QStringLiteral("a: b\u2029c: d"),
        QStringLiteral("a: b\u0085c: d"),
        QStringLiteral("a: b\u000bc: d"),
        QStringLiteral("a: b\u000cc: d"),
        QStringLiteral("a: \U0001F600\nb: c\n"),
        QStringLiteral("A: b\r\n\r\n\r\n"),
        QStringLiteral("# Heading\na: b"),
        QStringLiteral("a:b:c\nd::e\n\n"),
        // Keys and values longer than what is read one character at a time.
        QString(300, u'k') + QStringLiteral(": v\nb: ") + QString(700, u'x') + QStringLiteral("\u2028c: d"),
        QString(700, u'k') + QStringLiteral(" \u00e9: v"),
        QStringLiteral("a: ") + QString(1000, u'x') + QStringLiteral("\u000c\nb: c"),
        QStringLiteral("a b").repeated(400) + QStringLiteral("://x"),
    };
    const auto spelled = [](const QString& text) {
        QString out;
        for (const QChar c : text)
            out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        return out.toStdString();
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(spelled(text));
        const Range match = RegexFacadeAdditions::rangeOfRegex(text, MarkdownHighlightPatterns::metadata, RXNoOptions,
                                                               RXWholeRange, 0, nullptr);
        // The expected block is the pattern's own match if it starts at 0, and empty otherwise.
        // That makes the processor's line reader agree with the pattern on every text.
        const qsizetype expected = !match.isNotFound() && match.location == 0 ? match.length : 0;
        load(text);
        EXPECT_EQ(processor().syntaxHighlighter()->storedMetadataRange(), Range(0, expected));
    }
}

TEST_F(HighlightFixture, ValidRangeIsCutAtUnlaidText)
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("row %1\n").arg(i);
    load(text);
    // A pass's own font edits leave the lines in view to be laid out again when drawn.
    view.layoutManager()->ensureLayoutForCharacterRange(Range(0, 40));
    const Range whole(0, storage.length());
    const Range valid = processor().validLayoutManagerRangeForRange(whole);
    EXPECT_EQ(valid.location, 0);
    EXPECT_GE(valid.length, 40);
    EXPECT_LT(valid.length, whole.length);
    // A range that starts where the valid one ends has no valid part. After all layout is
    // invalidated, neither does the whole text.
    EXPECT_EQ(processor().validLayoutManagerRangeForRange(Range(valid.end(), 10)).length, 0);
    view.layoutManager()->invalidateAllLayout();
    EXPECT_EQ(processor().validLayoutManagerRangeForRange(whole).length, 0);
}

TEST_F(HighlightFixture, PasteResetsParagraphStylesAndHighlights)
{
    load(QStringLiteral("- a\nb"));
    ParagraphStyle odd = view.defaultParagraphStyle();
    odd.firstLineHeadIndent = 40;
    // Index 4 is "b"; its paragraph gets a first-line indent of 40 to stand for a pasted style.
    storage.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(odd), Range(4, 1));
    processor().handleDidReadSelectionFromPasteboard();
    // Reading from the pasteboard puts the default style back on the plain line. The list line is
    // highlighted again and keeps its hanging indent.
    EXPECT_EQ(TextAttributeValues::paragraphStyle(storage.attributesAtIndex(4)), view.defaultParagraphStyle());
    EXPECT_GT(TextAttributeValues::paragraphStyle(storage.attributesAtIndex(0)).headIndent, 0);
}

TEST_F(HighlightFixture, TabIntervalIsFourSpacesOfTheEditorFont)
{
    load(QStringLiteral("x"));
    const QFontMetricsF metrics(FontManager::sharedFontManager().currentFont());
    // The tab interval is four widths of a space in the current editor font. The default style has
    // no tab stops and is left aligned.
    EXPECT_DOUBLE_EQ(processor().defaultTabInterval(), 4 * metrics.horizontalAdvance(QStringLiteral(" ")));
    EXPECT_TRUE(view.defaultParagraphStyle().tabStops.isEmpty());
    EXPECT_EQ(view.defaultParagraphStyle().alignment, TextAlignment::Left);
    EXPECT_TRUE(processor().didProcessContent());
}

TEST_F(HighlightFixture, APassRewritesOnlyWhatChanged)
{
    struct EditCounter : TextStorageObserver {
        QList<Range> ranges;
        // Records the new range of every storage edit, so the test can see which text a pass
        // rewrote.
        void textStorageEdited(TextStorage&, int, Range newRange, qsizetype, Range) override { ranges.append(newRange); }
    } counter;
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("- item %1 with *emphasis* and `code`\n").arg(i);
    load(text);
    storage.addObserver(&counter);
    // A second pass over unchanged text makes no edit at all.
    processor().runSyntaxHighlighter();
    EXPECT_TRUE(counter.ranges.isEmpty());

    // Typing a plain letter inside a line changes that line's stored look alone.
    const qsizetype lineLength = text.indexOf(u'\n') + 1;
    view.setSelectedRange(Range(3 * lineLength + 2, 0));
    view.insertText(QStringLiteral("x"));
    for (const Range& range : std::as_const(counter.ranges))
        EXPECT_EQ(storage.lineRangeForRange(range), storage.lineRangeForRange(Range(3 * lineLength, 0)));
    // The counter is a local; it is removed before it goes out of scope while the storage lives
    // on.
    storage.removeObserver(&counter);
}

TEST_F(HighlightFixture, WrappedListAndQuoteLinesHangUnderTheirText)
{
    const QString words = QStringLiteral("word ").repeated(80);
    load(QStringLiteral("- ") + words + QStringLiteral("\n> ") + words);
    QuilloLayoutManager& layout = *view.layoutManager();
    // The quote starts at words.size() + 3: two characters of "- ", the words, then the newline.
    for (const qsizetype start : {qsizetype(0), qsizetype(words.size() + 3)}) {
        const double indent = TextAttributeValues::paragraphStyle(storage.attributesAtIndex(start)).headIndent;
        ASSERT_GT(indent, 0);
        Range firstLine;
        layout.lineFragmentRectForCharacterAtIndex(start, &firstLine);
        // 80 words of 5 characters each make the paragraph wrap, so the first line ends before the
        // paragraph does.
        ASSERT_LT(firstLine.end(), start + words.size());  // the paragraph wraps
        const QRectF textStart = layout.boundingRectForCharacterRange(Range(start + 2, 1));
        const QRectF continuation = layout.boundingRectForCharacterRange(Range(firstLine.end(), 1));
        // The first character of the second line starts within 1 point of the text after the
        // two-character marker.
        EXPECT_NEAR(continuation.left(), textStart.left(), 1.0);
    }
}

TEST_F(HighlightFixture, AnEmptyTextIsProcessedWithItsFirstCharacters)
{
    load(QString());
    // An empty text counts as not processed until its first characters arrive; "*a*" is then
    // processed and highlighted.
    EXPECT_FALSE(processor().didProcessContent());
    view.insertText(QStringLiteral("*a*"));
    EXPECT_TRUE(processor().didProcessContent());
    EXPECT_EQ(mask(), QStringLiteral("mim"));
}

TEST_F(HighlightFixture, NewFontSetsTheTabIntervalOfEveryParagraph)
{
    load(QStringLiteral("a\n- b\n> c"));
    FontManager& fonts = FontManager::sharedFontManager();
    // The three presets in order small, medium, large, as the processor's new-font handler takes
    // them.
    const QVariantList sizes{fonts.smallFontSize(), fonts.mediumFontSize(), fonts.largeFontSize()};
    processor().handleApplyNewFont(fonts.currentFont(), sizes);
    const double interval = processor().defaultTabInterval();
    // After the new font, every paragraph style in the storage carries the processor's default tab
    // interval.
    storage.enumerateAttribute(TextAttribute::ParagraphStyle, Range(0, storage.length()),
                               [&](const QVariant& value, Range, bool&) {
                                   EXPECT_DOUBLE_EQ(value.value<ParagraphStyle>().defaultTabInterval, interval);
                               });
}

TEST_F(HighlightFixture, TypographyChangesSetTheConvertedFontAndFeatures)
{
    struct Panel : QObject, TextAttributesConverter {
        // Returns the attributes with the font one point larger and a font feature list added, so
        // both effects can be checked.
        TextAttributes convertAttributes(const TextAttributes& attributes) const override
        {
            TextAttributes converted = attributes;
            QFont font = TextAttributeValues::font(attributes);
            font.setPointSizeF(font.pointSizeF() + 1);
            converted.insert(TextAttribute::Font, QVariant::fromValue(font));
            converted.insert(FontManager::FontFeatureSettingsAttribute, QVariantList{QStringLiteral("liga")});
            return converted;
        }
    } panel;
    // The shared font manager's features are saved here and put back after the check, so later
    // tests see the old value.
    const QVariant oldFeatures = FontManager::sharedFontManager().fontFeatures();
    load(QStringLiteral("one two"));
    const double size = TextAttributeValues::font(storage.attributesAtIndex(0)).pointSizeF();
    processor().handleTypographyChanges(&panel);
    // Every font run ends up one point larger than before.
    storage.enumerateAttribute(TextAttribute::Font, Range(0, storage.length()), [&](const QVariant& value, Range, bool&) {
        EXPECT_DOUBLE_EQ(value.value<QFont>().pointSizeF(), size + 1);
    });
    EXPECT_EQ(FontManager::sharedFontManager().fontFeatures(), QVariant(QVariantList{QStringLiteral("liga")}));
    FontManager::sharedFontManager().setFontFeatures(oldFeatures);

    QObject notAPanel;
    processor().handleTypographyChanges(&notAPanel);  // ignored
}

TEST_F(HighlightFixture, ThroughTheMarkdownInputProcessor)
{
    view.setInputProcessor(nullptr);
    storage.setText(AttributedString(QStringLiteral("# Notes\n")));
    view.setTextStorage(&storage);
    // The attributes processor pointer is taken before the input processor is moved into the view.
    auto owned = std::make_unique<MarkdownTextInputProcessor>(view, storage);
    MarkdownTextAttributesProcessor* attributes = owned->attributesProcessor();
    view.setInputProcessor(std::move(owned));
    view.didFinishFirstLayout();
    view.setSelectedRange(Range(storage.length(), 0));
    // The text is typed one character at a time, the way keys would arrive, so each insertion goes
    // through the input processor.
    for (const QChar c : QStringLiteral("Some **bold** text"))
        view.insertText(QString(c));
    // "# Notes\n" gives "mbbbbbb.": the '#' is markup, " Notes" is bold and the newline is plain.
    // "Some **bold** text" follows.
    EXPECT_EQ(mask(), QStringLiteral("mbbbbbb.") + QStringLiteral(".....mmbbbbmm....."));
    // Index 13 is the first asterisk of "**bold**" (8 + 5). The view's drawing attributes give it
    // the markup colour.
    const TextAttributes drawn = view.temporaryAttributesForDrawing(13, view.layoutManager()->temporaryAttributesAtCharacterIndex(13));
    EXPECT_EQ(drawn.value(TextAttribute::ForegroundColor), QVariant::fromValue(markupColor()));
    // The storage's delegate is the Markdown input processor's attributes processor.
    EXPECT_EQ(storage.delegate(), attributes);
}

} // namespace
