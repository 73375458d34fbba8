#pragma once
// Lays the text of a TextStorage out in one column, one QTextLayout per paragraph (split at
// "\n", "\r", "\r\n", U+0085 and U+2029), with every font scaled by the editor's zoom factor and
// every line placed by QuilloTypesetter's line-height rule. Only paragraphs that are asked
// about (the visible ones, the ones a query touches) are laid out; the others keep an
// estimated height until then. Layouts are kept only around the view: when more than
// `maximumHeldLayouts` are held, drawing drops those far from the drawn area (their height
// stays exact, so the text does not move; they are laid out again when asked about). Drawing-only attributes (foreground colour, shadow, underline)
// are kept here as a second run list, never in the text.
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

class QuilloLayoutManager : public TextStorageObserver {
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

    // The font actually used for a font of the text: scaled by the zoom factor.
    QFont substituteFontForFont(const QFont& font) const;
    // Ascent + descent + leading of a font.
    double defaultLineHeightForFont(const QFont& font) const;
    // The font of text that carries none: the editor's current font.
    QFont defaultFont() const;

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
    qsizetype paragraphCount() const { return m_paragraphs.size(); }
    // Paragraph layouts made so far (benchmarks watch it).
    qint64 layoutCount() const { return m_layoutCount; }
    // Paragraph layouts held now, and the number above which drawing drops distant ones.
    qsizetype heldLayoutCount() const;
    static constexpr qsizetype maximumHeldLayouts = 2000;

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
        qsizetype start = 0;   // within the paragraph
        qsizetype length = 0;  // characters of the line, without the paragraph's line ending
        double top = 0;        // within the paragraph
        double height = 0;
        double baselineOffset = 0;
    };
    struct Paragraph {
        qsizetype length = 0;       // line ending included
        qsizetype contentLength = 0;
        double height = 0;          // exact when laid out, else estimated
        bool laidOut = false;
        std::unique_ptr<QTextLayout> layout;
        std::vector<Line> lines;
        std::vector<InlinePicture> pictures;
    };
    struct Located {
        qsizetype index = 0;
        qsizetype start = 0;
        double top = 0;
    };

    Located locateByCharacter(qsizetype character) const;
    Located locateByY(double y) const;
    Located locateParagraph(qsizetype paragraphIndex) const;
    // Walks the cursor back while back(index, start, top) holds, then on while on(...) holds,
    // and gives where it stops.
    template <class Back, class On>
    Located walkCursor(Back back, On on) const;
    // Lays out the range and calls visit(located paragraph, line, its text line, the part of
    // the range on it) for each line holding part of the range, or empty within it, in order.
    template <class Visit>
    void forEachLineInRange(platform::Range range, Visit visit);
    void rebuildParagraphs();
    std::vector<Paragraph> splitParagraphs(qsizetype from, qsizetype to) const;
    double estimatedHeight(const Paragraph& paragraph) const;
    void setParagraphHeight(qsizetype paragraphIndex, double height);
    void layoutParagraph(const Located& where);
    const Line& lineAt(const Located& where, qsizetype localIndex) const;
    void invalidateParagraphs(qsizetype first, qsizetype last);
    // How far text is drawn above its baseline: raised and lowered text, baseline offsets.
    double riseOf(const TextAttributes& attributes) const;
    void drawPictures(QPainter& painter, const Located& at, const QPointF& paragraphOrigin,
                      const LayoutDrawContext& context);
    void dropLayoutsFarFrom(qsizetype paragraphIndex);
    void notifyInvalidated();

    TextStorage* m_storage = nullptr;
    std::unique_ptr<QuilloTypesetter> m_typesetter;
    LayoutManagerClient* m_client = nullptr;
    AttributeRuns m_temporaryAttributes;
    InlinePictureImages m_pictureImages;
    GapVector<Paragraph> m_paragraphs;
    double m_totalHeight = 0;
    double m_containerWidth = 400;
    float m_hyphenationFactor = 0;
    qint64 m_layoutCount = 0;
    // Layouts made since the last count of those held: an upper bound of what is held.
    qsizetype m_layoutsHeldBound = 0;
    // Where the last search ended: a paragraph with its first character and its top.
    mutable qsizetype m_cursorIndex = 0;
    mutable qsizetype m_cursorStart = 0;
    mutable double m_cursorTop = 0;
};
