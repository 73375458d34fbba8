#pragma once
// Lays the text of a TextStorage out in one column, with every font scaled by the editor's zoom
// factor and every line placed by QuilloTypesetter's line-height rule. The text is laid out in
// blocks, one QTextLayout each: a block is a paragraph (split at "\n", "\r", "\r\n", U+0085 and
// U+2029), or, for a paragraph longer than `maximumBlockLength()`, one piece of it, cut after a
// blank or else at a character boundary; the cut is a line break that changes no character.
// So the cost of laying out, drawing and editing one huge paragraph is that of the blocks
// around the view. Only blocks that are asked about (the visible ones, the ones a query
// touches) are laid out; the others keep an estimated height until then. Layouts are kept only
// for the blocks used most recently: when more than `maximumHeldLayouts` layouts or
// `maximumHeldCharacters` characters are held, laying out a rectangle drops the older half
// (their heights stay exact, so the text does not move; they are laid out again when asked
// about). Drawing-only attributes (foreground colour, shadow, underline) are kept here as a
// second run list, never in the text.
//
// Coordinates are those of the text container: x from its left edge (line-fragment padding
// included), y from the top of the text; "glyph" indexes are character indexes.

#include "editor/layout/InlinePictures.h"
#include "editor/layout/QuilloTypesetter.h"
#include "editor/text/AttributeRuns.h"
#include "editor/text/GapVector.h"
#include "editor/text/TextStorage.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>

#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QTextLayout;
class QuilloLayoutManager;

// The view that shows the layout: told when layout changed and when the text was edited, and
// asked for the drawing attributes of each stretch.
class LayoutManagerClient {
public:
    virtual ~LayoutManagerClient() = default;
    virtual void layoutManagerDidInvalidateLayout(QuilloLayoutManager& layoutManager) {}
    virtual void layoutManagerTextStorageEdited(QuilloLayoutManager& layoutManager, int editMask,
                                                platform::Range newRange, qsizetype changeInLength) {}
    // The drawing attributes at an index, given the layout manager's own (the base).
    virtual TextAttributes temporaryAttributesForDrawing(qsizetype index, const TextAttributes& base) { return base; }
};

// What the view wants drawn besides the text.
struct LayoutDrawContext {
    platform::Range selectedRange{0, 0};
    QColor selectionColor;
    platform::Range markedRange{platform::Range::notFound, 0};
    QColor textColor = Qt::black;
    // The wavy line under words whose temporary spelling state is set.
    QColor spellingColor = Qt::red;
};

// Its fonts (substituteFontForFont, defaultLineHeightForFont, defaultFont) are TypesetterFonts'.
class QuilloLayoutManager : public TextStorageObserver, public TypesetterFonts {
public:
    QuilloLayoutManager();
    ~QuilloLayoutManager() override;
    QuilloLayoutManager(const QuilloLayoutManager&) = delete;
    QuilloLayoutManager& operator=(const QuilloLayoutManager&) = delete;

    TextStorage* textStorage() const { return m_storage; }
    // Attaches to the storage (detaching from the previous one) and takes all of its text.
    void setTextStorage(TextStorage* storage);
    QuilloTypesetter& typesetter() const { return *m_typesetter; }
    void setTypesetter(std::unique_ptr<QuilloTypesetter> typesetter);
    LayoutManagerClient* client() const { return m_client; }
    void setClient(LayoutManagerClient* client) { m_client = client; }

    // The width of the text container; lines are this wide less twice the padding.
    double containerWidth() const { return m_containerWidth; }
    void setContainerWidth(double width);
    double lineFragmentPadding() const { return 5.0; }
    // Kept for the hyphenation setting; line breaking here never hyphenates.
    float hyphenationFactor() const { return m_hyphenationFactor; }
    void setHyphenationFactor(float factor) { m_hyphenationFactor = factor; }


    // Drawing-only attributes.
    TextAttributes temporaryAttributesAtCharacterIndex(qsizetype index, platform::Range* effectiveRange = nullptr) const;
    void setTemporaryAttributes(const TextAttributes& attributes, platform::Range range);
    void addTemporaryAttribute(const QString& name, const QVariant& value, platform::Range range);
    void addTemporaryAttributes(const TextAttributes& attributes, platform::Range range);
    void removeTemporaryAttribute(const QString& name, platform::Range range);

    // Layout state.
    void invalidateLayoutForCharacterRange(platform::Range range);
    void invalidateAllLayout();
    void ensureLayoutForCharacterRange(platform::Range range);
    void ensureLayoutForRect(const QRectF& rect);
    // The height of the whole text: laid-out paragraphs exactly, the others estimated.
    double usedHeight() const { return m_totalHeight; }
    QRectF usedRectForTextContainer() const;
    // The first character of the first paragraph (from the start) that is not laid out; the
    // text's length when all is.
    qsizetype firstUnlaidCharacterIndex() const;
    // The part of a range, from its start, that lies in laid-out paragraphs.
    platform::Range laidOutPartOfRange(platform::Range range) const;
    // The blocks the text is laid out in: its paragraphs, a too-long one counted per piece.
    qsizetype paragraphCount() const { return m_blocks.size(); }
    // Block layouts made so far (benchmarks watch it).
    qint64 layoutCount() const { return m_layoutCount; }
    // Block layouts held now, and what they may hold before the older ones are dropped.
    qsizetype heldLayoutCount() const { return qsizetype(m_laidOut.size()); }
    qsizetype heldCharacterCount() const { return m_heldCharacters; }
    static constexpr qsizetype maximumHeldLayouts = 2000;
    static constexpr qsizetype maximumHeldCharacters = 1 << 20;
    // The longest block laid out whole; a longer paragraph is laid out in pieces. Setting it
    // splits the text anew.
    static constexpr qsizetype defaultMaximumBlockLength = defaultMaximumTextBlockLength;
    qsizetype maximumBlockLength() const { return m_maximumBlockLength; }
    void setMaximumBlockLength(qsizetype length);
    // The paragraph holding an index, line ending included, found through the blocks: it costs
    // the blocks of the paragraph, not its characters.
    platform::Range paragraphRangeAtIndex(qsizetype index) const;
    // The block holding an index: its paragraph, or the piece of it when it is too long.
    platform::Range blockRangeAtIndex(qsizetype index) const;

    // Queries; each lays out what it touches.
    QRectF lineFragmentRectForCharacterAtIndex(qsizetype index, platform::Range* lineRange = nullptr);
    QRectF lineFragmentUsedRectForCharacterAtIndex(qsizetype index, platform::Range* lineRange = nullptr);
    QRectF boundingRectForCharacterRange(platform::Range range);
    // One rectangle per line the range covers; a line whose end the range passes is drawn to
    // the container's edge. For an empty range, the insertion point's rectangle (zero width).
    QList<QRectF> rectsForCharacterRange(platform::Range range);
    QRectF insertionPointRect(qsizetype index);
    qsizetype characterIndexForPoint(const QPointF& point, double* fraction = nullptr);
    // The caret position nearest to a point.
    qsizetype insertionIndexForPoint(const QPointF& point);
    platform::Range characterRangeForRect(const QRectF& rect);
    // The empty line after a final line break (or of an empty text); the null rect otherwise.
    QRectF extraLineFragmentRect();
    // The characters of the visual line holding an index.
    platform::Range lineRangeAtIndex(qsizetype index);
    // The caret position on the line above (direction -1) or below (+1) nearest to x; the
    // start (end) of the text when there is no such line.
    qsizetype indexOnAdjacentLine(qsizetype index, double x, int direction);

    void drawText(QPainter& painter, const QRectF& containerRect, const QPointF& containerOrigin,
                  const LayoutDrawContext& context);

    void textStorageEdited(TextStorage& storage, int editMask, platform::Range newRange,
                           qsizetype changeInLength, platform::Range invalidatedRange) override;

private:
    struct Line {
        qsizetype start = 0;   // within the block
        qsizetype length = 0;  // characters of the line, without the paragraph's line ending
        double top = 0;        // within the block
        double height = 0;
        double baselineOffset = 0;
    };
    // A paragraph, or a piece of a paragraph too long to lay out whole; its id names its layout
    // in m_laidOut.
    using Block = TextBlock;
    // The layout of a block, held while the block is among those used most recently.
    struct LaidOut {
        std::unique_ptr<QTextLayout> layout;
        std::vector<Line> lines;
        std::vector<InlinePicture> pictures;
        qsizetype characters = 0;
        quint64 lastUse = 0;
    };
    struct Located {
        qsizetype index = 0;
        qsizetype start = 0;
        double top = 0;
    };
    // What an estimated height is made of, taken once per split.
    struct Estimate {
        double lineHeight = 0;
        double charactersPerLine = 1;
    };

    Located locateByCharacter(qsizetype character) const;
    Located locateByY(double y) const;
    Located locateParagraph(qsizetype blockIndex) const;
    // Walks the cursor back while back(index, start, top) holds, then on while on(...) holds,
    // and gives where it stops.
    template <class Back, class On>
    Located walkCursor(Back back, On on) const;
    // Calls visit(located block, its layout, line index, the part of the range on the line) for
    // each line holding part of the range, or empty within it, in order. The blocks at the
    // range's ends and those already laid out are visited line by line; a block in between
    // that is not laid out is passed whole to wholeBlock(located block) instead.
    template <class Visit, class WholeBlock>
    void forEachLineInRange(platform::Range range, Visit visit, WholeBlock wholeBlock);
    // The rectangle of the part of a range on one line; to the column's edge when toEdge.
    QRectF pieceRect(const Located& at, const LaidOut& laid, qsizetype lineIndex, platform::Range piece,
                     bool toEdge) const;
    // Splits the whole text anew, or takes the blocks that came with it (TextStorage).
    void rebuildParagraphs();
    // Brings the blocks up to date with the edits of a pass (in text order, apart, in the
    // coordinates after it), splitting anew only the blocks around each.
    void splitEditedBlocks(const std::vector<TextStorageEditedRange>& edits);
    // Splits [from, to) into blocks; the text after `to` is the next block's.
    std::vector<Block> splitParagraphs(qsizetype from, qsizetype to, const Estimate& estimate);
    // Names the blocks and gives them their estimated heights; returns their sum.
    double prepareBlocks(std::vector<Block>& blocks, const Estimate& estimate);
    Estimate estimate() const;
    double estimatedHeight(const Block& block, const Estimate& estimate) const;
    bool isCutBoundary(qsizetype index) const { return isTextBlockCutBoundary(*m_storage, index); }
    bool opensParagraph(qsizetype blockIndex) const { return blockIndex == 0 || !m_blocks[blockIndex - 1].cut; }
    void setParagraphHeight(qsizetype blockIndex, double height);
    // Lays the block out when it is not, and marks it used.
    LaidOut& layoutParagraph(const Located& where);
    LaidOut* laidOut(const Block& block);
    const LaidOut* laidOut(const Block& block) const;
    static const Line& lineAt(const LaidOut& laid, qsizetype localIndex);
    void invalidateParagraphs(qsizetype first, qsizetype last);
    void forgetLayout(const Block& block);
    // How far text is drawn above its baseline: raised and lowered text, baseline offsets.
    double riseOf(const TextAttributes& attributes) const;
    void drawPictures(QPainter& painter, const Located& at, const LaidOut& laid, const QPointF& blockOrigin,
                      const LayoutDrawContext& context);
    void dropLeastRecentlyUsedLayouts();
    void notifyInvalidated();

    TextStorage* m_storage = nullptr;
    std::unique_ptr<QuilloTypesetter> m_typesetter;
    LayoutManagerClient* m_client = nullptr;
    AttributeRuns m_temporaryAttributes;
    InlinePictureImages m_pictureImages;
    GapVector<Block> m_blocks;
    std::unordered_map<quint64, LaidOut> m_laidOut;
    qsizetype m_heldCharacters = 0;
    quint64 m_nextBlockId = 1;
    quint64 m_useClock = 0;
    qsizetype m_maximumBlockLength = defaultMaximumBlockLength;
    double m_totalHeight = 0;
    double m_containerWidth = 400;
    float m_hyphenationFactor = 0;
    qint64 m_layoutCount = 0;
    // Where the last search ended: a block with its first character and its top.
    mutable qsizetype m_cursorIndex = 0;
    mutable qsizetype m_cursorStart = 0;
    mutable double m_cursorTop = 0;
};
