// The layout manager, the line-height rule and the clip view's column geometry.

#include "editor/fonts/FontManager.h"
#include "editor/layout/QIClipView.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/layout/QuilloTypesetter.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetricsF>
#include <QScrollBar>

#include <cmath>

using platform::Range;

namespace {
QFont sized(double points)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}
double ruleHeight(const QFont& font)
{
    const double multiple = FontManager::sharedFontManager().lineHeightMultiple();
    return double(std::round(float(multiple * QFontMetricsF(font).lineSpacing())));
}
} // namespace

TEST(QIClipView, CentresAColumnOfLimitedWidth)
{
    QIClipView clip;
    clip.setMaxWidth(700);
    clip.setHorizontalMargin(15);
    QRectF frame = clip.setFrame(QRectF(0, 0, 1000, 800), 800);
    EXPECT_EQ(frame.width(), 700);
    EXPECT_EQ(frame.x(), 150);
    EXPECT_EQ(clip.maxWidthDelta(), 0);
    frame = clip.setFrame(QRectF(0, 0, 720, 800), 800);
    EXPECT_EQ(frame.width(), 690);
    EXPECT_EQ(frame.x(), 15);
    EXPECT_EQ(clip.maxWidthDelta(), 10);

    // The whole height between the margins; the bottom share moves nothing then.
    clip.setBottomHeightPercent(0.4);
    frame = clip.setFrame(QRectF(0, 0, 1000, 1000), 1000);
    EXPECT_EQ(frame.y(), 40);
    EXPECT_EQ(frame.height(), 1000 - 40 - 80);
    // Half the height: the rest is shared above and below, moved down by the bottom share.
    clip.setUsedHeightPercent(0.5);
    frame = clip.setFrame(QRectF(0, 0, 1000, 1000), 1000);
    EXPECT_EQ(frame.height(), 440);
    EXPECT_EQ(frame.y(), 40 + 220 + 88);

    QIClipView off;  // maxWidth 0: the proposed frame as it is
    EXPECT_EQ(off.setFrame(QRectF(3, 4, 500, 600), 600), QRectF(3, 4, 500, 600));
}

TEST(QIClipView, MarginsFollowTheHeightWithinTheirBounds)
{
    struct Case { double height, top, bottom; };
    for (const Case& c : {Case{1000, 40, 80}, Case{300, 20, 60}, Case{750, 30, 60}, Case{5000, 40, 80}}) {
        EXPECT_EQ(QIClipView::topMarginForFrame(QRectF(0, 0, 10, c.height)), c.top) << c.height;
        EXPECT_EQ(QIClipView::bottomMarginForFrame(QRectF(0, 0, 10, c.height)), c.bottom) << c.height;
    }
}

TEST(QuilloTypesetter, TheTallestFontDecidesTheLineAndItsBaseline)
{
    TextStorage storage(QStringLiteral("small BIG"));
    storage.addAttribute(TextAttribute::Font, QVariant::fromValue(sized(12)), Range(0, 6));
    storage.addAttribute(TextAttribute::Font, QVariant::fromValue(sized(18)), Range(6, 3));
    QuilloLayoutManager layout;
    layout.setContainerWidth(600);
    layout.setTextStorage(&storage);

    const QFont big = layout.substituteFontForFont(sized(18));
    const double expected = ruleHeight(big);
    const QuilloTypesetter::LineMetrics metrics = layout.typesetter().calculateLineFragment(layout, storage, Range(0, 9));
    EXPECT_EQ(metrics.height, expected);
    const double xHeight = QFontMetricsF(big).xHeight();
    EXPECT_DOUBLE_EQ(metrics.baselineOffset, (expected - xHeight) * 0.5 + xHeight);
    EXPECT_EQ(layout.lineFragmentRectForCharacterAtIndex(0).height(), expected);

    // An empty text has one line of the current font.
    TextStorage empty;
    QuilloLayoutManager emptyLayout;
    emptyLayout.setTextStorage(&empty);
    const double current = ruleHeight(emptyLayout.substituteFontForFont(FontManager::sharedFontManager().currentFont()));
    EXPECT_EQ(emptyLayout.extraLineFragmentRect().height(), current);
    EXPECT_EQ(emptyLayout.usedHeight(), current);
}

TEST(QuilloLayoutManager, ParagraphsLinesAndPointsRoundTrip)
{
    const QFont font = sized(13);
    TextStorage storage(QStringLiteral("first\r\nsecond line that is long enough to wrap around the narrow column "
                                       "more than once\rthird\n"),
                        {{TextAttribute::Font, QVariant::fromValue(font)}});
    QuilloLayoutManager layout;
    layout.setContainerWidth(200);
    layout.setTextStorage(&storage);
    ASSERT_EQ(layout.paragraphCount(), 4);  // three and the empty last line
    layout.ensureLayoutForCharacterRange(Range(0, storage.length()));
    const double line = ruleHeight(layout.substituteFontForFont(font));

    Range firstLine;
    EXPECT_EQ(layout.lineFragmentRectForCharacterAtIndex(2, &firstLine).y(), 0);
    EXPECT_EQ(firstLine, Range(0, 7));  // with its "\r\n"
    const qsizetype secondStart = 7;
    const QRectF second = layout.lineFragmentRectForCharacterAtIndex(secondStart);
    EXPECT_EQ(second.y(), line);
    const QRectF third = layout.lineFragmentRectForCharacterAtIndex(storage.string().indexOf(QStringLiteral("third")));
    EXPECT_GE(third.y(), second.y() + 3 * line);  // the second paragraph wrapped
    EXPECT_FALSE(layout.extraLineFragmentRect().isNull());
    EXPECT_EQ(layout.usedHeight(), layout.extraLineFragmentRect().bottom());

    // Every caret position maps to a point and back.
    for (qsizetype i = 0; i <= storage.length(); ++i) {
        const QChar c = i < storage.length() ? storage.characterAt(i) : QChar();
        if (c == u'\n' || c == u'\r')
            continue;
        const QRectF caret = layout.insertionPointRect(i);
        EXPECT_EQ(layout.insertionIndexForPoint(caret.center()), i) << i;
    }
    // Selection rectangles: one per line the range touches.
    const QList<QRectF> rects = layout.rectsForCharacterRange(Range(2, 10));
    ASSERT_EQ(rects.size(), 2);
    EXPECT_EQ(rects.at(1).y(), line);
    EXPECT_EQ(layout.characterRangeForRect(QRectF(0, 0, 200, line - 1)), Range(0, 7));
}

TEST(QuilloLayoutManager, EditsKeepParagraphsAndTemporaryAttributesInStep)
{
    TextStorage storage(QStringLiteral("one\ntwo\nthree"));
    QuilloLayoutManager layout;
    layout.setTextStorage(&storage);
    layout.addTemporaryAttribute(TextAttribute::ForegroundColor, QColor(Qt::red), Range(4, 3));
    EXPECT_TRUE(storage.attributesAtIndex(5).isEmpty());  // never stored

    storage.replaceCharacters(Range(0, 0), QStringLiteral("zero\r"));
    EXPECT_EQ(layout.paragraphCount(), 4);
    Range red;
    EXPECT_TRUE(layout.temporaryAttributesAtCharacterIndex(10, &red).contains(TextAttribute::ForegroundColor));
    EXPECT_EQ(red, Range(9, 3));
    // A line feed after the lone "\r" joins the two into one line ending.
    storage.replaceCharacters(Range(5, 0), QStringLiteral("\n"));
    EXPECT_EQ(layout.paragraphCount(), 4);
    EXPECT_EQ(layout.lineRangeAtIndex(0), Range(0, 6));
    storage.replaceCharacters(Range(3, 7), QString());  // "o\r\none\n" goes: two lines join
    EXPECT_EQ(storage.string(), QStringLiteral("zertwo\nthree"));
    EXPECT_EQ(layout.paragraphCount(), 2);
    storage.replaceCharacters(Range(0, storage.length()), QString());
    EXPECT_EQ(layout.paragraphCount(), 1);

    // Typing on the last line of a text that ends with a line ending keeps one empty line after it.
    storage.replaceCharacters(Range(0, 0), QStringLiteral("one\ntwo\n"));
    const double height = layout.usedHeight();
    for (int i = 0; i < 3; ++i)
        storage.replaceCharacters(Range(5, 0), QStringLiteral("w"));
    EXPECT_EQ(layout.paragraphCount(), 3);
    EXPECT_DOUBLE_EQ(layout.usedHeight(), height);
}

// One editing pass that replaces pieces far apart (as Replace All does) splits anew only the
// blocks around each piece: the blocks between keep their layouts, and the blocks are those a
// fresh split of the whole text makes, also where a piece joins, splits or ends paragraphs.
TEST(QuilloLayoutManager, APassOfPiecesFarApartSplitsOnlyTheBlocksAroundThem)
{
    const QString endings[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")};
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("Paragraph %1 has an addon.").arg(i) + endings[i % 3];
    TextStorage storage(text);
    QuilloLayoutManager layout;
    layout.setContainerWidth(2000);
    layout.setTextStorage(&storage);
    layout.ensureLayoutForCharacterRange(Range(0, storage.length()));
    const qint64 laidOut = layout.layoutCount();

    int pieces = 0;
    auto replace = [&](Range range, const QString& replacement) {
        storage.replaceCharacters(range, replacement);
        ++pieces;
    };
    storage.beginEditing();
    qsizetype cursor = 0;
    for (int i = 0; i < 1000; ++i) {
        const QString head = QStringLiteral("Paragraph %1 has an ").arg(i);
        const qsizetype at = storage.string().indexOf(head, cursor) + head.size();  // at "addon"
        const qsizetype end = at + 6;                                               // after "addon."
        switch (i % 40) {
        case 0: replace(Range(at, 5), QStringLiteral("plugin")); break;
        case 10: replace(Range(end, endings[i % 3].size()), QStringLiteral(" ")); break;  // joins the next
        case 20: replace(Range(at + 3, 0), QStringLiteral("\n")); break;                  // splits it
        case 32: replace(Range(end + 1, 0), QStringLiteral("\n")); break;  // after a "\r": "\r\n"
        }
        cursor = at;
    }
    replace(Range(storage.length() - 1, 1), QString());  // the last line ending goes
    storage.endEditing();

    QuilloLayoutManager fresh;
    fresh.setContainerWidth(2000);
    fresh.setTextStorage(&storage);
    ASSERT_EQ(layout.paragraphCount(), fresh.paragraphCount());
    for (qsizetype at = 0; at < storage.length(); at = fresh.blockRangeAtIndex(at).end())
        ASSERT_EQ(layout.blockRangeAtIndex(at), fresh.blockRangeAtIndex(at)) << at;
    // Laying the whole text out again lays out the blocks around the pieces alone.
    layout.ensureLayoutForCharacterRange(Range(0, storage.length()));
    EXPECT_LE(layout.layoutCount() - laidOut, 3 * pieces) << pieces << " pieces";
    fresh.ensureLayoutForCharacterRange(Range(0, storage.length()));
    EXPECT_DOUBLE_EQ(layout.usedHeight(), fresh.usedHeight());
}

TEST(QuilloLayoutManager, LaysOutOnlyWhatIsAskedFor)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("Paragraph %1 with a few words in it.\n").arg(i);
    TextStorage storage(text);
    QuilloLayoutManager layout;
    layout.setContainerWidth(500);
    layout.setTextStorage(&storage);
    EXPECT_EQ(layout.layoutCount(), 0);
    layout.ensureLayoutForRect(QRectF(0, 0, 500, 300));
    const qint64 first = layout.layoutCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40);
    EXPECT_LT(layout.firstUnlaidCharacterIndex(), storage.length());
    // Scrolling far down lays out what becomes visible there, nothing in between.
    layout.ensureLayoutForRect(QRectF(0, 30000, 500, 300));
    EXPECT_LT(layout.layoutCount() - first, 40);
    const Range visible = layout.characterRangeForRect(QRectF(0, 30000, 500, 300));
    EXPECT_EQ(layout.laidOutPartOfRange(visible), visible);
    EXPECT_LT(layout.laidOutPartOfRange(Range(0, storage.length())).length, storage.length());
}

TEST(QuilloLayoutManager, PagingThroughALongTextKeepsOnlyTheLayoutsAroundTheView)
{
    QString text;
    for (int i = 0; i < 12000; ++i)
        text += QStringLiteral("Line %1 of a long text, short enough for one line.\n").arg(i);
    TextStorage storage(text);
    TextView view;
    view.resize(600, 400);
    view.show();
    view.setTextStorage(&storage);
    QuilloLayoutManager& layout = *view.layoutManager();
    QScrollBar* bar = view.verticalScrollBar();

    // A place near the start, remembered before it is scrolled away from.
    view.viewport()->grab();
    const qsizetype early = storage.string().indexOf(QStringLiteral("Line 5 "));
    const QRectF earlyRect = layout.lineFragmentRectForCharacterAtIndex(early);
    const double earlyCaretX = layout.insertionPointRect(early + 4).x();

    qsizetype mostHeld = 0;
    int pages = 0;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->grab();
        mostHeld = std::max(mostHeld, layout.heldLayoutCount());
        ++pages;
    }
    ASSERT_GT(pages, 50);
    // Every paragraph was laid out on the way; only a bounded number of layouts stayed.
    EXPECT_GE(layout.layoutCount(), 12000);
    EXPECT_LE(mostHeld, QuilloLayoutManager::maximumHeldLayouts + 100);
    EXPECT_LT(layout.heldLayoutCount(), 12000 / 2);
    // What the view shows at the end is laid out.
    const Range shown = layout.characterRangeForRect(QRectF(0, bar->value(), 600, 300));
    EXPECT_EQ(layout.laidOutPartOfRange(shown), shown);

    // A dropped paragraph is laid out again where it was, and the text's height did not move.
    const double height = layout.usedHeight();
    EXPECT_EQ(layout.laidOutPartOfRange(Range(early, 1)).length, 0);
    EXPECT_EQ(layout.lineFragmentRectForCharacterAtIndex(early), earlyRect);
    EXPECT_DOUBLE_EQ(layout.insertionPointRect(early + 4).x(), earlyCaretX);
    EXPECT_DOUBLE_EQ(layout.usedHeight(), height);

    // Scrolling back to the start shows it laid out, and the bound holds on the way back too.
    while (bar->value() > 0) {
        bar->setValue(bar->value() - 3 * bar->pageStep());
        view.viewport()->grab();
        mostHeld = std::max(mostHeld, layout.heldLayoutCount());
    }
    EXPECT_LE(mostHeld, QuilloLayoutManager::maximumHeldLayouts + 100);
    EXPECT_EQ(layout.laidOutPartOfRange(Range(0, 100)), Range(0, 100));
}
