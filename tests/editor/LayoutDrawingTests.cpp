// Drawing-only colours reach the screen: each coloured stretch is drawn in its own colour,
// whatever stands next to it. Pictures and raised or lowered text are drawn as they stand.

#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/TextAttachment.h"
#include "editor/text/TextAttributes.h"
#include "editor/text/TextStorage.h"

#include <gtest/gtest.h>

#include <QBuffer>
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

namespace {

// The bounds of the pixels that pass the test, in a rendering of the storage.
QRect inkBounds(const QImage& image, const std::function<bool(const QColor&)>& ink)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QImage renderStorage(TextStorage& storage, QuilloLayoutManager& layout, int height)
{
    layout.setTextStorage(&storage);
    layout.setContainerWidth(600);
    QImage image(600, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    LayoutDrawContext context;
    layout.drawText(painter, QRectF(0, 0, 600, height), QPointF(0, 0), context);
    return image;
}

QByteArray solidPNG(const QSize& size, const QColor& colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// A picture read into rich text is drawn at its size, on the baseline of a line made tall
// enough for it, and the text after it moves aside.
TEST(LayoutDrawing, PicturesAreDrawnAtTheirSizeAndMakeRoom)
{
    TextStorage storage(QStringLiteral("ab\uFFFCcd\nnext"));
    const TextAttachment picture{QStringLiteral("red.png"), solidPNG(QSize(80, 60), Qt::red), QSize(80, 60)};
    storage.addAttribute(TextAttribute::Attachment, QVariant::fromValue(picture), Range(2, 1));
    QuilloLayoutManager layout;
    const QImage image = renderStorage(storage, layout, 200);

    const QRect red = inkBounds(image, [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
    EXPECT_EQ(red.size(), QSize(80, 60));
    const QRectF before = layout.insertionPointRect(2);
    const QRectF after = layout.insertionPointRect(3);
    EXPECT_NEAR(after.x() - before.x(), 80, 1);
    EXPECT_NEAR(red.left(), before.x(), 1);
    const QRectF line = layout.lineFragmentRectForCharacterAtIndex(0);
    EXPECT_GE(line.height(), 60);
    EXPECT_GE(red.top(), line.top());
    EXPECT_LE(red.bottom(), line.bottom());
    EXPECT_GE(layout.lineFragmentRectForCharacterAtIndex(7).top(), red.bottom());

    // A picture wider than the line is narrowed to it, keeping its shape.
    TextStorage wide(QStringLiteral("\uFFFC"));
    wide.addAttribute(TextAttribute::Attachment,
                      QVariant::fromValue(TextAttachment{QStringLiteral("w.png"), solidPNG(QSize(1180, 100), Qt::red),
                                                         QSize(1180, 100)}),
                      Range(0, 1));
    QuilloLayoutManager wideLayout;
    const QRect narrowed = inkBounds(renderStorage(wide, wideLayout, 120),
                                     [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
    EXPECT_EQ(narrowed.width(), 590);
    EXPECT_NEAR(narrowed.height(), 50, 1);
}

// A note's mark is drawn small and raised above the baseline of the word it follows.
TEST(LayoutDrawing, SuperscriptIsDrawnSmallerAndRaised)
{
    auto inkOfSecondDigit = [](int superscript) {
        TextStorage storage(QStringLiteral("1 1"));
        if (superscript)
            storage.addAttribute(TextAttribute::Superscript, superscript, Range(2, 1));
        QuilloLayoutManager layout;
        const QImage image = renderStorage(storage, layout, 60);
        const int split = int(layout.insertionPointRect(2).x());
        return inkBounds(image.copy(split, 0, image.width() - split, image.height()),
                         [](const QColor& c) { return c.lightness() < 128; });
    };
    const QRect plain = inkOfSecondDigit(0);
    const QRect raised = inkOfSecondDigit(1);
    const QRect lowered = inkOfSecondDigit(-1);
    EXPECT_LT(raised.height(), plain.height());
    EXPECT_LT(raised.bottom(), plain.bottom() - 2);
    EXPECT_GT(lowered.bottom(), plain.bottom());
}
