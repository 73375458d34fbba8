// A paragraph too long to lay out whole, laid out in blocks: where the blocks are cut, and that
// hit-testing, caret movement, selection rectangles, drawing and editing stay right across the
// cuts. The longest block is lowered so that a few hundred characters make many blocks.

#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QScrollBar>

using platform::Range;

namespace {

constexpr qsizetype kBlock = 64;

QString words(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    return text;
}

bool endsLine(QChar c) { return isLineTerminator(c, true); }

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
}

// The blocks, found from the start through blockRangeAtIndex, cover the text in order; each
// holds at most the longest block's characters besides its line ending; a block that ends
// inside a paragraph ends after a blank where one is near, and never inside a surrogate pair
// or before a combining mark.
void expectWellCutBlocks(const QuilloLayoutManager& layout, const TextStorage& storage, const QString& context)
{
    SCOPED_TRACE(context.toStdString());
    const qsizetype length = storage.length();
    qsizetype at = 0;
    int blocks = 0;
    while (at < length) {
        const Range block = layout.blockRangeAtIndex(at);
        ASSERT_EQ(block.location, at);
        ASSERT_GT(block.length, 0);
        qsizetype content = block.length;
        while (content > 0 && endsLine(storage.characterAt(block.location + content - 1)))
            --content;
        EXPECT_LE(content, layout.maximumBlockLength()) << "block at " << at;
        ++blocks;
        const qsizetype end = block.end();
        if (content == block.length && end < length) {  // cut inside a paragraph
            EXPECT_FALSE(storage.characterAt(end - 1).isHighSurrogate()) << end;
            EXPECT_FALSE(storage.characterAt(end).isMark()) << end;
        }
        at = end;
    }
    // An empty text, or one that ends with a line ending, has an empty last line.
    if (length == 0 || endsLine(storage.characterAt(length - 1)))
        ++blocks;
    EXPECT_EQ(blocks, layout.paragraphCount());
}

struct LongParagraph : ::testing::Test {
    TextStorage storage;
    QuilloLayoutManager layout;
    void load(const QString& text)
    {
        storage.setAttributedString(AttributedString(text));
        layout.setContainerWidth(240);
        layout.setMaximumBlockLength(kBlock);
        layout.setTextStorage(&storage);
    }
    // Every line's rectangle, from the top, by moving the caret down from the start.
    QList<QRectF> linesByCaret()
    {
        QList<QRectF> lines;
        qsizetype caret = 0;
        while (true) {
            const QRectF rect = layout.insertionPointRect(caret);
            if (!lines.isEmpty() && rect.top() <= lines.last().top())
                break;
            lines << rect;
            const qsizetype next = layout.indexOnAdjacentLine(caret, rect.x(), +1);
            if (next == caret)
                break;
            caret = next;
        }
        return lines;
    }
};

} // namespace

TEST_F(LongParagraph, IsCutIntoBlocksThatChangeNoCharacter)
{
    struct Case {
        const char* name;
        QString text;
        bool cutsAfterBlanks;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");                 // a surrogate pair
    const QString accented = QStringLiteral("e") + QChar(0x0301) + QChar(0x0327);  // a base and two marks
    const Case cases[] = {
        {"words", words(80), true},
        {"words between short paragraphs", QStringLiteral("a\r\n") + words(60) + QStringLiteral("\rb\n"), true},
        {"no blank at all", QString(500, QLatin1Char('x')), false},
        {"surrogate pairs", emoji.repeated(300), false},
        {"marks on every letter", accented.repeated(200), false},
        {"a paragraph of exactly one block", QString(kBlock, QLatin1Char('y')) + QStringLiteral("\nz"), false},
    };
    for (const Case& c : cases) {
        load(c.text);
        expectWellCutBlocks(layout, storage, QString::fromLatin1(c.name));
        EXPECT_EQ(storage.string(), c.text) << c.name;
        // Cuts fall after a blank in the block's second half when there is one.
        for (qsizetype at = 0; c.cutsAfterBlanks && at < storage.length();) {
            const Range block = layout.blockRangeAtIndex(at);
            if (block.end() < storage.length() && !endsLine(storage.characterAt(block.end() - 1)))
                EXPECT_EQ(storage.characterAt(block.end() - 1), QLatin1Char(' ')) << c.name << " at " << block.end();
            at = block.end();
        }
    }
    // A block of exactly the longest length ends at its line ending, without an empty piece.
    load(QString(kBlock, QLatin1Char('y')) + QStringLiteral("\nz"));
    EXPECT_EQ(layout.paragraphCount(), 2);
    // The paragraph is still one paragraph, whatever block an index falls in.
    load(QStringLiteral("head\n") + words(80) + QStringLiteral("\ntail"));
    const Range paragraph = storage.paragraphRangeForRange(Range(200, 0));
    for (qsizetype i : {qsizetype(5), qsizetype(200), paragraph.end() - 1})
        EXPECT_EQ(layout.paragraphRangeAtIndex(i), paragraph) << i;
}

TEST_F(LongParagraph, PointsCaretsAndLinesAgreeAcrossTheCuts)
{
    load(words(90) + QStringLiteral("\nafter"));
    ASSERT_GT(layout.paragraphCount(), 6);
    // Every caret position maps to a point and back, and carets never go up as the index grows.
    double lastTop = -1;
    for (qsizetype i = 0; i <= storage.length(); ++i) {
        if (i < storage.length() && storage.characterAt(i) == u'\n')
            continue;
        const QRectF caret = layout.insertionPointRect(i);
        EXPECT_EQ(layout.insertionIndexForPoint(caret.center()), i) << i;
        EXPECT_GE(caret.top(), lastTop) << i;
        lastTop = caret.top();
    }
    // Lines follow one another without gap or overlap, across cuts too; moving down from the
    // start visits each and ends at the last, and moving up from there comes back.
    const QList<QRectF> lines = linesByCaret();
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_DOUBLE_EQ(lines.at(i).top(), lines.at(i - 1).bottom()) << "line " << i;
    EXPECT_DOUBLE_EQ(lines.last().bottom(), layout.usedHeight());
    qsizetype caret = storage.length();
    int ups = 0;
    while (layout.insertionPointRect(caret).top() > 0 && ups < 1000) {
        caret = layout.indexOnAdjacentLine(caret, layout.insertionPointRect(caret).x(), -1);
        ++ups;
    }
    EXPECT_EQ(ups, lines.size() - 1);
    // Clicking right of a block's last line puts the caret at the end of that line, not at the
    // start of the next block.
    const Range first = layout.blockRangeAtIndex(0);
    const QRectF lastLineOfFirst = layout.lineFragmentRectForCharacterAtIndex(first.end() - 1);
    const qsizetype clicked = layout.insertionIndexForPoint(QPointF(235, lastLineOfFirst.center().y()));
    EXPECT_EQ(clicked, first.end() - 1);
    EXPECT_DOUBLE_EQ(layout.insertionPointRect(clicked).top(), lastLineOfFirst.top());
}

TEST_F(LongParagraph, SelectionRectanglesRunOverTheCuts)
{
    load(words(90));
    const Range first = layout.blockRangeAtIndex(0);
    const Range third = layout.blockRangeAtIndex(layout.blockRangeAtIndex(first.end()).end());
    const Range selection(first.location + 3, third.location + 5 - (first.location + 3));
    const QList<QRectF> rects = layout.rectsForCharacterRange(selection);
    ASSERT_GT(rects.size(), 2);
    EXPECT_DOUBLE_EQ(rects.first().left(), layout.insertionPointRect(selection.location).x());
    EXPECT_DOUBLE_EQ(rects.last().right(), layout.insertionPointRect(selection.end()).x());
    for (qsizetype i = 1; i < rects.size(); ++i) {
        EXPECT_DOUBLE_EQ(rects.at(i).top(), rects.at(i - 1).bottom()) << i;
        // A line the selection runs past is filled to the column's edge.
        EXPECT_DOUBLE_EQ(rects.at(i - 1).right(), 240 - layout.lineFragmentPadding()) << i;
    }
    const QRectF bounds = layout.boundingRectForCharacterRange(selection);
    EXPECT_DOUBLE_EQ(bounds.top(), rects.first().top());
    EXPECT_DOUBLE_EQ(bounds.bottom(), rects.last().bottom());

    // Selecting everything of a fresh layout lays out the blocks at its ends only; the blocks
    // between stand as whole rectangles at their estimated places.
    QuilloLayoutManager fresh;
    fresh.setContainerWidth(240);
    fresh.setMaximumBlockLength(kBlock);
    fresh.setTextStorage(&storage);
    const QList<QRectF> all = fresh.rectsForCharacterRange(Range(0, storage.length()));
    EXPECT_LE(fresh.layoutCount(), 2);
    EXPECT_DOUBLE_EQ(all.first().top(), 0);
    EXPECT_DOUBLE_EQ(all.last().bottom(), fresh.usedHeight());
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_DOUBLE_EQ(all.at(i).top(), all.at(i - 1).bottom()) << i;
}

TEST_F(LongParagraph, EditsAtAndAcrossTheCutsKeepTheBlocksWellCut)
{
    load(QStringLiteral("before\n") + words(120) + QStringLiteral("\nafter\n"));
    const qsizetype cut = layout.blockRangeAtIndex(300).end();
    ASSERT_NE(storage.characterAt(cut - 1), QLatin1Char('\n'));
    struct Edit {
        const char* name;
        std::function<Range()> range;
        QString replacement;
    };
    auto at = [&](qsizetype offset) { return [&, offset] { return Range(cut + offset, 0); }; };
    const Edit edits[] = {
        {"type at the cut", at(0), QStringLiteral("x")},
        {"type just before the cut", at(-1), QStringLiteral("yy")},
        {"delete the blank before the cut", [&] { return Range(cut - 1, 1); }, QString()},
        {"break the line at the cut", at(0), QStringLiteral("\n")},
        {"join it again", [&] { return Range(cut, 1); }, QString()},
        {"paste a long run of words there", at(0), words(40)},
        {"paste a run without blanks", at(3), QString(300, QLatin1Char('z'))},
        {"delete over several blocks", [&] { return Range(cut - 150, 400); }, QString()},
        {"join the paragraph with the one before", [&] { return Range(6, 1); }, QString()},
        {"delete everything but the ends", [&] { return Range(2, storage.length() - 4); }, QString()},
    };
    for (const Edit& edit : edits) {
        const Range range = edit.range();
        QString expected = storage.string();
        expected.replace(range.location, range.length, edit.replacement);
        storage.replaceCharacters(range, edit.replacement);
        ASSERT_EQ(storage.string(), expected) << edit.name;
        expectWellCutBlocks(layout, storage, QString::fromLatin1(edit.name));
        // The edited place is laid out where the caret says.
        const qsizetype caret = range.location + edit.replacement.size();
        EXPECT_EQ(layout.insertionIndexForPoint(layout.insertionPointRect(caret).center()), caret) << edit.name;
        // Once all is laid out, the text's height is where its last line ends.
        layout.ensureLayoutForCharacterRange(Range(0, storage.length()));
        const QRectF extra = layout.extraLineFragmentRect();
        const double bottom = extra.isNull() ? layout.lineFragmentRectForCharacterAtIndex(storage.length() - 1).bottom()
                                             : extra.bottom();
        EXPECT_DOUBLE_EQ(layout.usedHeight(), bottom) << edit.name;
    }

    // Typing a long run one key at a time in the middle of the paragraph keeps the blocks near
    // their longest length: pieces left by the cuts join their neighbours again.
    load(words(120));
    qsizetype caret = 300;
    for (int i = 0; i < 400; ++i) {
        storage.replaceCharacters(Range(caret, 0), i % 6 == 5 ? QStringLiteral(" ") : QStringLiteral("k"));
        ++caret;
    }
    expectWellCutBlocks(layout, storage, QStringLiteral("typed"));
    EXPECT_LE(layout.paragraphCount(), 3 * storage.length() / kBlock);
}

// One pass of pieces spread over a paragraph of many blocks (a Replace All in it), some at or
// across the cuts, keeps the blocks well cut and the text laid out where the caret says.
TEST_F(LongParagraph, APassOfPiecesAllOverItKeepsTheBlocksWellCut)
{
    load(QStringLiteral("before\n") + words(200) + QStringLiteral("\nafter"));
    storage.beginEditing();
    for (qsizetype at = 5; at + 3 < storage.length(); at += 29) {
        const Range range(at, at % 3);
        const QString replacement = at % 2 ? QStringLiteral("xyz ") : QString();
        storage.replaceCharacters(range, replacement);
        at += replacement.size() - range.length;
    }
    storage.endEditing();
    expectWellCutBlocks(layout, storage, QStringLiteral("after the pass"));
    for (const qsizetype caret : {qsizetype(0), storage.length() / 3, storage.length() / 2, storage.length()})
        EXPECT_EQ(layout.insertionIndexForPoint(layout.insertionPointRect(caret).center()), caret) << caret;
    layout.ensureLayoutForCharacterRange(Range(0, storage.length()));
    EXPECT_DOUBLE_EQ(layout.usedHeight(), layout.lineFragmentRectForCharacterAtIndex(storage.length() - 1).bottom());
}

TEST_F(LongParagraph, BlocksSplitWhereTheTextWasReadAreTakenOnlyForThatText)
{
    // What a reading on a worker hands over: the text and the blocks split from it there.
    const QString text = QStringLiteral("head\r\n") + words(80) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(90)
                         + QStringLiteral("\rshort\n\n") + words(30) + QStringLiteral("\n");
    auto splitFrom = [](const QString& characters, qsizetype longest) {
        return [characters, longest] {
            return std::make_shared<TextBlockSplit>(TextBlockSplit::ofText(AttributedString(characters), longest));
        };
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<TextBlockSplit>()> blocks;
        std::function<void(TextStorage&)> then;  // what happens to the text after it is put in
        bool taken;
    };
    const Case cases[] = {
        {"the text it was split from", splitFrom(text, kBlock), {}, true},
        {"its attributes changed since", splitFrom(text, kBlock),
         [](TextStorage& read) { read.addAttribute(TextAttribute::Link, QStringLiteral("x"), Range(0, read.length())); },
         true},
        {"split for blocks of another length", splitFrom(text, 2 * kBlock), {}, false},
        {"a split of other characters", splitFrom(words(50), kBlock), {}, false},
        {"a line broken since", splitFrom(text, kBlock),
         [](TextStorage& read) { read.replaceCharacters(Range(10, 0), QStringLiteral("\n")); }, false},
    };
    layout.setContainerWidth(240);
    layout.setMaximumBlockLength(kBlock);
    for (const Case& c : cases) {
        auto read = [&](TextStorage& into, std::shared_ptr<TextBlockSplit> blocks) {
            into.setAttributedString(AttributedString(text), std::move(blocks));
            if (c.then)
                c.then(into);
        };
        // Read into a storage that a layout shows already (a revert, a launch window that takes
        // a file), and into one that a layout attaches to afterwards (a new window): the blocks
        // are where the same steps put them without any handed over.
        for (const bool shownAlready : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (shownAlready ? ", shown already" : ", shown afterwards"));
            TextStorage reference;
            QuilloLayoutManager own;
            own.setMaximumBlockLength(kBlock);
            layout.setTextStorage(shownAlready ? &storage : nullptr);
            own.setTextStorage(shownAlready ? &reference : nullptr);
            read(storage, c.blocks());
            read(reference, nullptr);
            layout.setTextStorage(&storage);
            own.setTextStorage(&reference);
            ASSERT_EQ(layout.paragraphCount(), own.paragraphCount());
            for (qsizetype at = 0; at < storage.length(); at = own.blockRangeAtIndex(at).end())
                ASSERT_EQ(layout.blockRangeAtIndex(at), own.blockRangeAtIndex(at)) << at;
            expectWellCutBlocks(layout, storage, QString::fromLatin1(c.name));
        }
        // Taken once, by the first layout, or else never: nothing is left for another.
        layout.setTextStorage(nullptr);
        read(storage, c.blocks());
        EXPECT_EQ(!storage.takeTextBlocks(kBlock).empty(), c.taken) << c.name;
        EXPECT_TRUE(storage.takeTextBlocks(kBlock).empty()) << c.name;
    }
}

TEST(LongParagraphView, DrawsTypesAndMovesOverTheCutsInAWindow)
{
    // A long paragraph with a first-line indent: only the paragraph's first line takes it, not
    // the first line of each block.
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    style.firstLineHeadIndent = 30;
    style.headIndent = 10;
    TextStorage storage(words(3000), {{TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style)}});
    TextView view;
    view.resize(500, 300);
    view.layoutManager()->setMaximumBlockLength(kBlock);
    view.setTextStorage(&storage);
    view.show();
    view.setFocus();
    QuilloLayoutManager& layout = *view.layoutManager();
    view.viewport()->grab();
    // Drawing laid out what it showed, not the whole paragraph.
    EXPECT_GT(layout.paragraphCount(), 300);
    EXPECT_LT(layout.layoutCount(), 40);
    const double padding = layout.lineFragmentPadding();
    EXPECT_DOUBLE_EQ(layout.insertionPointRect(0).x(), padding + 30);
    const qsizetype secondBlock = layout.blockRangeAtIndex(0).end();
    EXPECT_DOUBLE_EQ(layout.insertionPointRect(secondBlock).x(), padding + 10);

    // Down arrow from the start reaches the second block's first line in as many presses as
    // the first block has lines, then goes on line by line.
    const double lineHeight = layout.insertionPointRect(0).height();
    const int linesInFirst = int(std::lround(layout.lineFragmentRectForCharacterAtIndex(secondBlock).top() / lineHeight));
    for (int i = 0; i < linesInFirst; ++i)
        press(&view, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(layout.insertionPointRect(view.selectedRange().location).top(),
                     layout.insertionPointRect(secondBlock).top());
    EXPECT_EQ(layout.blockRangeAtIndex(view.selectedRange().location).location, secondBlock);
    press(&view, Qt::Key_Up);
    EXPECT_LT(view.selectedRange().location, secondBlock);

    // Focus on the paragraph: its rectangle covers the whole paragraph, found without laying
    // the paragraph out.
    const qint64 laidOutBefore = layout.layoutCount();
    const QRectF paragraphRect = view.rectForParagraphWithCharacterIndex(storage.length() / 2);
    EXPECT_NEAR(paragraphRect.top(), 0, 1);
    EXPECT_NEAR(paragraphRect.bottom(), layout.usedHeight(), 1);
    EXPECT_LE(layout.layoutCount() - laidOutBefore, 2);

    // An input method is told of the caret's paragraph; of one this long, the stretch around the caret.
    QInputMethodQueryEvent query(Qt::ImSurroundingText | Qt::ImCursorPosition);
    QApplication::sendEvent(&view, &query);
    const QString surrounding = query.value(Qt::ImSurroundingText).toString();
    const int inSurrounding = query.value(Qt::ImCursorPosition).toInt();
    const qsizetype caretNow = view.selectedRange().location;
    EXPECT_LE(surrounding.size(), 2048);
    EXPECT_EQ(surrounding.mid(inSurrounding, 20), storage.string().mid(caretNow, 20));
    EXPECT_EQ(surrounding.left(inSurrounding).right(20), storage.string().mid(caretNow - 20, 20));

    // Typing at the cut goes into the text there; the end of the text is reached and shown.
    view.setSelectedRange(Range(secondBlock, 0));
    for (const QChar c : QStringLiteral("typed"))
        press(&view, Qt::Key_A + (c.unicode() - u'a'), Qt::NoModifier, QString(c));
    EXPECT_EQ(storage.string().mid(secondBlock, 5), QStringLiteral("typed"));
    EXPECT_EQ(view.selectedRange(), Range(secondBlock + 5, 0));
    press(&view, Qt::Key_End, Qt::ControlModifier);
    view.viewport()->grab();
    EXPECT_EQ(view.selectedRange(), Range(storage.length(), 0));
    // The caret is in view, at the bottom of the text, once what is shown has its exact height.
    EXPECT_TRUE(view.isInsertionPointVisible());
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_NEAR(bar->value(), bar->maximum(), 40);
    EXPECT_LT(layout.layoutCount(), 80);
}
