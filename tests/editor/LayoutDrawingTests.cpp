// Drawing-only colours reach the screen: each coloured stretch is drawn in its own colour,
// whatever stands next to it.

#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/TextAttributes.h"
#include "editor/text/TextStorage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

using platform::Range;

namespace {

// Renders the text with the given drawing colours.
QImage render(const QString& text, const QList<std::pair<Range, QColor>>& colours)
{
    TextStorage storage(text);
    QuilloLayoutManager layout;
    layout.setTextStorage(&storage);
    layout.setContainerWidth(600);
    for (const auto& [range, colour] : colours)
        layout.addTemporaryAttribute(TextAttribute::ForegroundColor, colour, range);
    QImage image(600, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    LayoutDrawContext context;
    context.textColor = Qt::black;
    layout.drawText(painter, QRectF(0, 0, 600, 80), QPointF(0, 0), context);
    painter.end();
    return image;
}

// Counts pixels that are clearly red in a rendering of the text.
int redPixels(const QString& text, const QList<std::pair<Range, QColor>>& colours)
{
    const QImage image = render(text, colours);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                ++red;
        }
    return red;
}

} // namespace

TEST(LayoutDrawing, ColouredMarkupNextToSpacesKeepsItsColour)
{
    const QString text = QStringLiteral("Some **bold** words and more");
    // The markup in red, every other stretch in the text colour, as the highlighter sets it.
    const QList<std::pair<Range, QColor>> colours{
        {Range(0, 5), Qt::black}, {Range(5, 2), Qt::red},   {Range(7, 4), Qt::black},
        {Range(11, 2), Qt::red},  {Range(13, 15), Qt::black},
    };
    EXPECT_GT(redPixels(text, colours), 20);
    // Without the red stretches nothing is red.
    EXPECT_EQ(redPixels(text, {{Range(0, 28), Qt::black}}), 0);
}

TEST(LayoutDrawing, TextWithoutDrawingColoursIsDrawnInTheTextColourWithinTheLine)
{
    const QImage image = render(QStringLiteral("Plain words"), {});
    int dark = 0;
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 100) {
                ++dark;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(dark, 50);
    // The glyphs sit inside the first line box, not above it.
    EXPECT_GE(top, 0);
    EXPECT_LT(bottom, 60);
}

namespace {

// The marks the editor view draws besides colours: a stored underline of rich text, a find
// match's background and the spelling line, each drawn where its word is and nowhere else.
struct MarkCase {
    const char* name;
    std::function<void(TextStorage&, QuilloLayoutManager&)> mark;
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class DrawnMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(DrawnMarks, AreDrawnWhereTheWordIs)
{
    const MarkCase& c = GetParam();
    auto draw = [&](bool marked, QRectF* word, QRectF* before) {
        TextStorage storage(QStringLiteral("mmmm wordy mmmm"));
        QuilloLayoutManager layout;
        layout.setTextStorage(&storage);
        layout.setContainerWidth(600);
        if (marked)
            c.mark(storage, layout);
        QImage image(600, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        LayoutDrawContext context;
        context.textColor = Qt::black;
        context.spellingColor = Qt::red;
        layout.drawText(painter, QRectF(0, 0, 600, 80), QPointF(0, 0), context);
        painter.end();
        *word = layout.boundingRectForCharacterRange(Range(5, 5));
        *before = layout.boundingRectForCharacterRange(Range(0, 4));
        return image;
    };
    QRectF word, before;
    const QImage plain = draw(false, &word, &before);
    const QImage marked = draw(true, &word, &before);
    auto changed = [&](const QRectF& area) {
        int count = 0;
        for (int y = std::max(0, int(area.top())); y < std::min(80, int(area.bottom()) + 1); ++y)
            for (int x = std::max(0, int(area.left())); x < std::min(600, int(area.right())); ++x)
                if (plain.pixel(x, y) != marked.pixel(x, y))
                    ++count;
        return count;
    };
    EXPECT_GT(changed(word), 10) << c.name;
    EXPECT_EQ(changed(before), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DrawnMarks,
    ::testing::Values(
        MarkCase{"a stored underline", [](TextStorage& s, QuilloLayoutManager&) {
                     s.addAttribute(TextAttribute::UnderlineStyle, 1, Range(5, 5));
                 }},
        MarkCase{"a find match's background", [](TextStorage&, QuilloLayoutManager& l) {
                     l.addTemporaryAttribute(TextAttribute::BackgroundColor, QColor(255, 221, 102), Range(5, 5));
                 }},
        MarkCase{"the spelling line", [](TextStorage&, QuilloLayoutManager& l) {
                     l.addTemporaryAttribute(TextAttribute::SpellingState, 1, Range(5, 5));
                 }}));

} // namespace

// The line stays under its word when the text is drawn away from the painter's origin, as the
// editor view draws it (inset and scrolled).
TEST(LayoutDrawing, AnUnderlineLiesUnderItsWordWhereverTheTextIsDrawn)
{
    const QString text = QStringLiteral("Visit Quillo today.\nA second line.");
    const Range word(6, 6);
    for (const QPointF origin : {QPointF(0, 0), QPointF(40, 30)}) {
        TextStorage storage(text);
        QuilloLayoutManager layout;
        layout.setTextStorage(&storage);
        layout.setContainerWidth(500);
        layout.addTemporaryAttributes({{TextAttribute::ForegroundColor, QColor(Qt::red)},
                                       {TextAttribute::UnderlineStyle, 1}},
                                      word);
        QImage image(600, 160, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        LayoutDrawContext context;
        context.textColor = Qt::black;
        layout.drawText(painter, QRectF(0, 0, 500, 160), origin, context);
        painter.end();

        const QList<QRectF> rects = layout.rectsForCharacterRange(word);
        ASSERT_FALSE(rects.isEmpty());
        const QRectF box = rects.first().translated(origin).adjusted(-1, 0, 1, 0);
        int longestRedRow = 0;
        for (int y = 0; y < image.height(); ++y) {
            int inRow = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100) {
                    EXPECT_TRUE(box.contains(QPointF(x + 0.5, y + 0.5)))
                        << "red at " << x << "," << y << " outside the word, origin " << origin.x();
                    ++inRow;
                }
            }
            longestRedRow = std::max(longestRedRow, inRow);
        }
        // One row of red runs (nearly) the word's whole width: its underline.
        EXPECT_GE(longestRedRow, int(box.width() * 0.8)) << "origin " << origin.x();
    }
}
