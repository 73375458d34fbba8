#pragma once
// What the view's helpers (input and attribute processors, find, spelling, focus mode) need of
// the editor view: the text, its layout, the selection, the bracket around every edit
// (shouldChangeTextInRange / didChangeText, so that undo, the counters and the highlighter see
// it), typing attributes, what is in view, and the view's own editing actions. TextView
// implements it; helpers hold a TextHost, never the widget.

#include "editor/text/TextAttributes.h"
#include "platform/Range.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>

class AttributedString;
class QuilloLayoutManager;
class TextStorage;
struct TextBlockSplit;

// Where a selection of the text stands once the ranges (ascending, apart) are replaced by the
// texts: on the same characters; inside a replaced range, at the end of its new text.
inline platform::Range selectionAfterReplacing(platform::Range selection, const QList<platform::Range>& ranges,
                                               const QStringList& replacements)
{
    auto map = [&](qsizetype position) {
        qsizetype shift = 0;
        for (qsizetype i = 0; i < ranges.size() && ranges[i].location < position; ++i) {
            if (ranges[i].end() > position)
                return ranges[i].location + shift + replacements[i].size();
            shift += replacements[i].size() - ranges[i].length;
        }
        return position + shift;
    };
    const qsizetype start = map(selection.location);
    return platform::Range(start, std::max(start, map(selection.end())) - start);
}

// Posted with the host as object when the visible part of the text moves (scroll) or the view
// changes size; the Markdown highlighter re-runs on them.
inline const QString TextViewBoundsDidChangeNotification = QStringLiteral("QuilloTextViewBoundsDidChangeNotification");
inline const QString TextViewFrameDidChangeNotification = QStringLiteral("QuilloTextViewFrameDidChangeNotification");

class TextHost {
public:
    virtual ~TextHost() = default;

    virtual TextStorage* textStorage() const = 0;
    virtual QuilloLayoutManager* layoutManager() const = 0;

    virtual platform::Range selectedRange() const = 0;
    virtual void setSelectedRange(platform::Range range) = 0;

    // Brackets an edit: asked before the storage changes (replacement nullopt: attributes
    // only), told after. The answer is whether the view accepts the change.
    virtual bool shouldChangeTextInRange(platform::Range range, const std::optional<QString>& replacement) = 0;
    virtual void didChangeText() = 0;

    virtual TextAttributes typingAttributes() const = 0;
    virtual void setTypingAttributes(const TextAttributes& attributes) = 0;
    virtual ParagraphStyle defaultParagraphStyle() const = 0;
    virtual void setDefaultParagraphStyle(const ParagraphStyle& style) = 0;
    virtual TextAlignment alignment() const = 0;
    virtual QFont font() const = 0;
    // Sets the font over the whole text and in the typing attributes.
    virtual void setFont(const QFont& font) = 0;
    virtual bool isRichText() const = 0;
    virtual void setRichText(bool richText) = 0;

    virtual void beep() = 0;
    virtual void scrollRangeToVisible(platform::Range range) = 0;
    // The visible part of the view, in its own coordinates (text-container inset included).
    virtual QRectF documentVisibleRect() const = 0;
    virtual QSizeF textContainerInset() const = 0;
    // The characters of the lines in view.
    virtual platform::Range visibleTextRange() = 0;
    // A point of the view's own coordinates in those of its window.
    virtual QPointF convertPointToWindow(const QPointF& point) const = 0;
    // Draws what is in view again: drawing-only attributes changed.
    virtual void setNeedsDisplay() = 0;
    // In typewriter mode the caret's line keeps the middle of the view.
    virtual bool isInTypewriterMode() const = 0;
    virtual void centerSelectionInVisibleArea() = 0;
    // The file the view's window shows, or empty.
    virtual QString representedFilePath() const = 0;

    // The view's editing actions; each goes through the same bracket as a keystroke.
    virtual void insertText(const QString& text) = 0;
    // Replaces the ranges (ascending, apart) by the texts, each taking the attributes of the
    // text it replaces, in one edit and one undo step.
    virtual void replaceCharactersInRanges(const QList<platform::Range>& ranges, const QStringList& replacements) = 0;
    // Puts a whole new text in place of the text, as one edit and one undo step: one made away
    // from the event loop, with the blocks it is laid out in and its word count made there when
    // given; the selection goes to the range given. The text's characters are taken without a
    // copy. The undo step keeps the stretches in which the two texts differ: the pieces replaced,
    // when the new text is this one with those replaced (a Replace All made aside), or those of a
    // comparison of the two offered to the storage; the old text whole when neither is known.
    struct ReplacedPieces {
        const QList<platform::Range>& ranges;  // of the text as it stands, ascending, apart
        const QStringList& replacements;
    };
    virtual void replaceWholeText(const AttributedString& text, std::shared_ptr<TextBlockSplit> blocks,
                                  std::optional<qint64> wordCount, platform::Range selection,
                                  const ReplacedPieces* replaced = nullptr) = 0;
    virtual void insertTab() = 0;
    virtual void insertBacktab() = 0;
    virtual void insertNewline() = 0;
    virtual void deleteBackward() = 0;
    virtual void deleteForward() = 0;
    virtual void selectWord() = 0;
    virtual void selectParagraph() = 0;
    virtual void selectAll() = 0;
    virtual void setMark() = 0;
    virtual void deleteToMark() = 0;   // cuts from the mark to the caret into the kill buffer
    virtual void yank() = 0;           // inserts the kill buffer
    virtual void swapWithMark() = 0;
    virtual void selectToMark() = 0;
    virtual void moveUp() = 0;
    virtual void moveDown() = 0;
    virtual void moveLeft() = 0;
    virtual void moveRight() = 0;
    virtual void moveToBeginningOfParagraph() = 0;
    virtual void moveToEndOfParagraph() = 0;
    virtual void moveToBeginningOfParagraphAndModifySelection() = 0;
    virtual void moveToEndOfParagraphAndModifySelection() = 0;
    virtual void moveToBeginningOfLineAndModifySelection() = 0;
    virtual void orderFrontLinkPanel() = 0;
};
