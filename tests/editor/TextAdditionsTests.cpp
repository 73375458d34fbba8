// Operations on attributed text: word counts and ranges, line endings, widths with leading
// tabs, attribute and font-trait changes.

#include "editor/fonts/FontManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextStorage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetricsF>

using platform::Range;

TEST(TextAdditions, WordCountsAndWordRanges)
{
    // Indices: "two" 0 to 2, "words" 5 to 9, then blanks and dashes 10 to 16, "here" from 17.
    const AttributedString text(QStringLiteral("two, words -- -  here"));
    EXPECT_EQ(wordCountForRange(text, Range(0, 10)), 2u);
    EXPECT_EQ(wordCountForRange(text, Range(10, 6)), 0u);   // blanks and dashes
    EXPECT_EQ(wordCountForRange(text, Range(6, 2)), 1u);    // part of a word counts once
    // Part of a word widens to the whole word, 5 to 9; an empty range inside a word stays empty.
    EXPECT_EQ(wordRangeForCharRange(text, Range(6, 2)), Range(5, 5));
    EXPECT_EQ(wordRangeForCharRange(text, Range(5, 0)), Range(5, 0));
    EXPECT_EQ(wordRangeForCharRange(AttributedString(), Range(0, 0)), Range(0, 0));
}

TEST(TextAdditions, OnlyTheFirstLineDecidesTheLineEnding)
{
    struct Case { QString text; bool windows; };
    // A lone CR does not count as a Windows line ending, and text with no line end gets LF.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("a\nb\r\n"), false},
        {QStringLiteral("a\r\nb\n"), true},
        {QStringLiteral("\r\n"), true},
        {QStringLiteral("no ending"), false},
        {QStringLiteral("a\rb"), false},
    };
    for (const Case& c : cases) {
        const AttributedString text(c.text);
        EXPECT_EQ(hasWindowsCompatibleLineEndings(text), c.windows) << c.text.toStdString();
        // The ending string follows the same decision: "\r\n" only when the first line ends in CR
        // LF.
        EXPECT_EQ(lineEndingString(text), c.windows ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    }
}

TEST(TextAdditions, WidthCountsTheAdvanceOfLeadingTabs)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(13);
    ParagraphStyle noStops;
    // With no tab stops each tab advances by the default interval, so two tabs measure 2 × 28 =
    // 56.
    noStops.defaultTabInterval = 28;
    TextAttributes attributes{{TextAttribute::Font, QVariant::fromValue(font)},
                              {TextAttribute::ParagraphStyle, QVariant::fromValue(noStops)}};
    const AttributedString text(QStringLiteral("\t\tabc\t\t"), attributes);
    const qint64 letters = qint64(QFontMetricsF(font).horizontalAdvance(QStringLiteral("abc")));
    // The sum is truncated only after the letters' fractional advance and the 56 are added.
    EXPECT_EQ(widthOfStringInRange(text, Range(0, 5)), qint64(QFontMetricsF(font).horizontalAdvance(QStringLiteral("abc")) + 56));
    // The two trailing tabs are measured on their own and give 56, as the leading ones do.
    EXPECT_EQ(widthOfStringInRange(text, Range(5, 2)), 56);
    EXPECT_EQ(widthOfStringInRange(text, Range(2, 3)), letters);

    ParagraphStyle twoStops;
    // Two tabs reach the second stop, 61.5, truncated to 61; a third tab goes past the last stop
    // and adds the 10-point interval.
    twoStops.tabStops = {TextTab{30.7}, TextTab{61.5}};
    twoStops.defaultTabInterval = 10;
    const AttributedString stops(QStringLiteral("\t\t\t"), {{TextAttribute::Font, QVariant::fromValue(font)},
                                                             {TextAttribute::ParagraphStyle, QVariant::fromValue(twoStops)}});
    EXPECT_EQ(widthOfStringInRange(stops, Range(0, 2)), 61);      // the second stop
    EXPECT_EQ(widthOfStringInRange(stops, Range(0, 3)), 61 + 10); // last stop, then the interval
}

TEST(TextAdditions, SetOrRemoveAndUnusedAttributes)
{
    TextStorage text(QStringLiteral("abcdef"));
    text.addAttributes({{TextAttribute::Font, QVariant::fromValue(QFont())},
                        {TextAttribute::ToolTip, QStringLiteral("tip")},
                        {TextAttribute::StrokeWidth, 2.0},
                        {TextAttribute::BackgroundColor, QColor(Qt::red)}},
                       Range(0, 6));
    // A null value removes Font on 1 to 3 while Ligature is set there; index 0, outside the range,
    // keeps its font.
    setOrRemoveAttributes(text, {{TextAttribute::Font, nullAttributeValue()}, {TextAttribute::Ligature, 1}},
                          Range(1, 3));
    EXPECT_FALSE(text.attributesAtIndex(2).contains(TextAttribute::Font));
    EXPECT_EQ(text.attributeAtIndex(TextAttribute::Ligature, 2), QVariant(1));
    EXPECT_TRUE(text.attributesAtIndex(0).contains(TextAttribute::Font));

    // The expectations below show that ToolTip and StrokeWidth are dropped while BackgroundColor
    // stays.
    removeUnusedAttributesInRange(text, Range(0, 6));
    const TextAttributes left = text.attributesAtIndex(5);
    EXPECT_FALSE(left.contains(TextAttribute::ToolTip));
    EXPECT_FALSE(left.contains(TextAttribute::StrokeWidth));
    EXPECT_TRUE(left.contains(TextAttribute::BackgroundColor));
}

TEST(TextAdditions, FontTraitsChangeOnlyWhatIsMissing)
{
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPointSizeF(15);
    bold.setBold(true);
    QFont boldItalic = bold;
    boldItalic.setItalic(true);
    TextStorage text(QStringLiteral("boldboth"));
    text.addAttribute(TextAttribute::Font, QVariant::fromValue(bold), Range(0, 4));
    text.addAttribute(TextAttribute::Font, QVariant::fromValue(boldItalic), Range(4, 4));

    int reports = 0;
    // The observer counts textStorageEdited calls, so the change across two font runs must be
    // reported as one edit.
    struct Counter : TextStorageObserver {
        int* n;
        void textStorageEdited(TextStorage&, int, Range, qsizetype, Range) override { ++*n; }
    } counter;
    counter.n = &reports;
    text.addObserver(&counter);

    // The first run gains italic and the second already has both traits, so both end with the same
    // font and merge into one run, 0 to 8.
    addFontTrait(text, FontBoldTrait | FontItalicTrait, Range(0, 8));
    EXPECT_EQ(reports, 1);  // one editing pass
    const QFont first = TextAttributeValues::font(text.attributesAtIndex(0));
    EXPECT_TRUE(first.italic());
    EXPECT_TRUE(first.bold());
    Range run;
    text.attributesAtIndex(0, &run);
    EXPECT_EQ(run, Range(0, 8));  // both runs now carry the same font

    // Removing italic from 4 to 7 leaves bold in place.
    removeFontTrait(text, FontItalicTrait, Range(4, 4));
    EXPECT_FALSE(TextAttributeValues::font(text.attributesAtIndex(5)).italic());
    EXPECT_TRUE(TextAttributeValues::font(text.attributesAtIndex(5)).bold());

    // Runs without a font are left alone.
    TextStorage plain(QStringLiteral("plain"));
    // Text with no font attribute gains none.
    addFontTrait(plain, FontBoldTrait, Range(0, 5));
    EXPECT_FALSE(plain.attributesAtIndex(0).contains(TextAttribute::Font));
}
