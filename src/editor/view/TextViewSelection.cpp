// Selection commands, caret movement, selection expansion and its history, selection geometry,
// scrolling and typewriter mode of the editor view.

#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/view/LinkPanel.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextView.h"
#include "platform/NotificationCenter.h"

#include <QScrollBar>
#include <QTimer>

#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>

using platform::Range;

namespace {
// Floors through float precision: the value is cast to float, floored and widened back. For
// example, 287.5 gives 287.0.
double floorf32(double value) { return double(std::floor(float(value))); }
} // namespace

// --- Caret movement -----------------------------------------------------------------------------

void TextView::moveCaretTo(qsizetype index, bool extend)
{
    // The layout's hit test follows its own idea of a character, which may put a click or a
    // line change inside one (a half form held by a joiner, a number sign before its digit): the
    // caret goes to the nearer end of it.
    index = nearestCharacterBoundary(qBound<qsizetype>(0, index, m_storage->length()));
    if (!extend) {
        setSelectedRange(Range(index, 0));
        return;
    }
    // The anchor is read before setSelectedRange and written back after it, so extending always
    // grows from the same anchor. For anchor 8, index 3 gives (3,5) and index 12 gives (8,4).
    const qsizetype anchor = m_anchor;
    const qsizetype start = std::min(anchor, index);
    setSelectedRange(Range(start, std::abs(index - anchor)));
    m_anchor = anchor;
}

void TextView::moveLeft()
{
    // A horizontal move drops the remembered column, so the next vertical move starts from the
    // caret's real x.
    m_desiredCaretX = -1;
    // A selection collapses to its start without moving further. moveRight does the same at the
    // selection's end.
    if (m_selectedRange.length > 0)
        moveCaretTo(m_selectedRange.location, false);
    else
        moveCaretTo(previousCharacterBoundary(m_selectedRange.location), false);
}

void TextView::moveRight()
{
    m_desiredCaretX = -1;
    if (m_selectedRange.length > 0)
        moveCaretTo(m_selectedRange.end(), false);
    else
        moveCaretTo(nextCharacterBoundary(m_selectedRange.location), false);
}

// Vertical moves keep a goal x. The first move takes the caret's x, and it is written back after
// moveCaretTo, so passing through a short line doesn't lose the column. Up starts from the
// selection's start, down from its end.
void TextView::moveUp()
{
    const qsizetype from = m_selectedRange.location;
    const QRectF caret = m_layoutManager->insertionPointRect(from);
    if (m_desiredCaretX < 0)
        m_desiredCaretX = caret.x();
    const double x = m_desiredCaretX;
    moveCaretTo(m_layoutManager->indexOnAdjacentLine(from, x, -1), false);
    m_desiredCaretX = x;
}

void TextView::moveDown()
{
    const qsizetype from = m_selectedRange.end();
    const QRectF caret = m_layoutManager->insertionPointRect(from);
    if (m_desiredCaretX < 0)
        m_desiredCaretX = caret.x();
    const double x = m_desiredCaretX;
    moveCaretTo(m_layoutManager->indexOnAdjacentLine(from, x, 1), false);
    m_desiredCaretX = x;
}

void TextView::moveToBeginningOfParagraph()
{
    moveCaretTo(m_storage->paragraphRangeForRange(Range(m_selectedRange.location, 0)).location, false);
}

void TextView::moveToEndOfParagraph()
{
    const Range paragraph = m_storage->paragraphRangeForRange(Range(m_selectedRange.end(), 0));
    moveCaretTo(m_storage->paragraphContentsEnd(paragraph.location), false);
}

void TextView::moveToBeginningOfParagraphAndModifySelection()
{
    // The selection is extended to the paragraph's start, with the selection's end as anchor. For
    // selection (14,6) in a paragraph starting at 5, the result is (5,15) with anchor 20.
    const qsizetype start = m_storage->paragraphRangeForRange(Range(m_selectedRange.location, 0)).location;
    const qsizetype anchor = m_selectedRange.end();
    setSelectedRange(Range(start, anchor - start));
    m_anchor = anchor;
}

void TextView::moveToEndOfParagraphAndModifySelection()
{
    const Range paragraph = m_storage->paragraphRangeForRange(Range(m_selectedRange.end(), 0));
    const qsizetype end = m_storage->paragraphContentsEnd(paragraph.location);
    const qsizetype anchor = m_selectedRange.location;
    // The max keeps the length at zero or more when the content end lies before the anchor.
    setSelectedRange(Range(anchor, std::max(end, anchor) - anchor));
    m_anchor = anchor;
}

void TextView::moveToBeginningOfLineAndModifySelection()
{
    // Works like the paragraph version, but uses the layout line that holds the selection's start.
    const qsizetype start = m_layoutManager->lineRangeAtIndex(m_selectedRange.location).location;
    const qsizetype anchor = m_selectedRange.end();
    setSelectedRange(Range(start, anchor - start));
    m_anchor = anchor;
}

// --- Selections by unit -------------------------------------------------------------------------

void TextView::selectWord()
{
    // Nothing happens on empty text.
    if (m_storage->length() == 0)
        return;
    Range range = wordRangeForCharRange(*m_storage, m_selectedRange);
    // At a word's end the caret selects the word before it, as a double click does.
    if (range.length == 0 && range.location > 0)
        range = wordRangeForCharRange(*m_storage, Range(range.location - 1, 1));
    setSelectedRange(range);
}

void TextView::selectSentence()
{
    // A bare caret selects no sentence; there must be a selection.
    if (m_selectedRange.length == 0)
        return;
    const Range paragraph = m_storage->paragraphRangeForRange(m_selectedRange);
    const QString text = m_storage->substring(paragraph);
    // Sentence boundaries come from the ICU iterator, run over the paragraph's text only.
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_SENTENCE, "", reinterpret_cast<const UChar*>(text.utf16()),
                                   int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return;
    // Boundaries are offsets into the paragraph, shifted by its location. The first sentence
    // sharing at least one character with the selection is selected. For a paragraph at 100 with
    // boundaries 0, 20, 45, selection (110,3) becomes (100,20).
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        const Range sentence(paragraph.location + start, end - start);
        if (sentence.intersection(m_selectedRange).length >= 1) {
            setSelectedRange(sentence);
            break;
        }
    }
    // The iterator is closed after the search, whether or not a sentence matched.
    ubrk_close(it);
}

void TextView::selectParagraph()
{
    setSelectedRange(m_storage->paragraphRangeForRange(m_selectedRange));
}

void TextView::selectAll() { setSelectedRange(Range(0, m_storage->length())); }

// --- Mark and kill buffer -------------------------------------------------------------------------

void TextView::setMark() { m_mark = m_selectedRange.location; }

void TextView::deleteToMark()
{
    const qsizetype caret = m_selectedRange.length > 0 ? m_selectedRange.location : m_selectedRange.location;
    Range range = m_selectedRange.length > 0
                      ? m_selectedRange
                      : Range(std::min(m_mark, caret), std::abs(m_mark - caret));
    // The mark may lie past the end after edits, so the range is cut at the text's length.
    range.length = std::min(range.length, m_storage->length() - range.location);
    // The removed text, with attributes, replaces the kill buffer. The mark then moves to where
    // the text was.
    m_killBuffer = m_storage->attributedSubstring(range);
    deleteCharacters(range);
    m_mark = range.location;
}

void TextView::yank()
{
    const Range range = m_selectedRange;
    // A refused change leaves text, selection and kill buffer as they were.
    if (!shouldChangeTextInRange(range, m_killBuffer.string()))
        return;
    m_storage->replaceCharacters(range, m_killBuffer);
    // The caret lands after the inserted text.
    setSelectedRange(Range(range.location + m_killBuffer.length(), 0));
    didChangeText();
}

void TextView::swapWithMark()
{
    const qsizetype caret = m_selectedRange.location;
    // The mark is clamped to the text's length. Caret and mark then trade places.
    const qsizetype mark = std::min(m_mark, m_storage->length());
    m_mark = caret;
    setSelectedRange(Range(mark, 0));
}

void TextView::selectToMark()
{
    const qsizetype caret = m_selectedRange.location;
    const qsizetype mark = std::min(m_mark, m_storage->length());
    // Selects between caret and clamped mark, in either order.
    setSelectedRange(Range(std::min(caret, mark), std::abs(caret - mark)));
}

void TextView::orderFrontLinkPanel()
{
    LinkPanel::runForTextView(*this, this);
}

// --- Selection expansion ---------------------------------------------------------------------------

void TextView::increaseCustomSelect()
{
    // Each step pushes the current range and granularity, so decreaseCustomSelect restores the
    // last step exactly. Granularity goes 2 to 3 to 4, and any other value selects a word. At 4 it
    // stays 4, so each further step selects all again and still pushes history.
    m_undoCommands.append(UndoCommand{m_selectedRange, m_selectionGranularity});
    switch (m_selectionGranularity) {
    case 2:
        selectSentence();
        m_selectionGranularity = 3;
        break;
    case 3:
        selectParagraph();
        m_selectionGranularity = 4;
        break;
    case 4:
        selectAll();
        break;
    default:
        selectWord();
        m_selectionGranularity = 2;
        break;
    }
}

void TextView::decreaseCustomSelect()
{
    // With no history left, the selection stays as it is.
    if (m_undoCommands.isEmpty())
        return;
    const UndoCommand last = m_undoCommands.takeLast();
    setSelectedRange(last.range);
    m_selectionGranularity = last.granularity;
}

void TextView::undoAll()
{
    // Granularity 0 makes the next increase start again from a word.
    m_selectionGranularity = 0;
    if (!m_undoCommands.isEmpty())
        m_undoCommands.clear();
}

void TextView::clearSelectionCommands()
{
    m_selectionGranularity = 0;
    m_undoCommands.clear();
}

// --- Selection geometry ------------------------------------------------------------------------------

QPointF TextView::viewportToView(const QPointF& point) const
{
    // Scroll bar values shift viewport points into view coordinates. For example, scroll (0,300)
    // turns (10,20) into (10,320); viewToViewport undoes it.
    return point + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPointF TextView::viewToViewport(const QPointF& point) const
{
    return point - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF TextView::visibleRect() const
{
    return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                  viewport()->height());
}

QRectF TextView::documentVisibleRect() const { return visibleRect(); }

QPointF TextView::convertPointToWindow(const QPointF& point) const
{
    // The point is rounded to whole pixels by toPoint before mapping to the window.
    return viewport()->mapTo(window(), viewToViewport(point).toPoint());
}

QPointF TextView::convertTextContainerToScreen(const QPointF& point) const
{
    // Window coordinates stand in for screen coordinates; the inset shift is kept.
    const QPointF window = convertPointToWindow(point);
    // Moves x right by the inset width and y up by the inset height.
    return QPointF(window.x() + m_inset.width(), window.y() - m_inset.height());
}

// The box spans only the first and last rects of the selection, aligned to whole pixels and
// clipped to the visible area. It is mapped to the window with the same inset shift as
// convertTextContainerToScreen. The result is empty when no part shows.
QRectF TextView::selectionRect()
{
    const QList<QRectF> rects = m_layoutManager->rectsForCharacterRange(m_selectedRange);
    if (rects.isEmpty())
        return QRectF();
    QRectF united = rects.first().united(rects.last());
    united = united.toAlignedRect();
    if (united.isEmpty())
        return QRectF();
    // Container to view coordinates, then the visible part, then the window.
    QRectF inView = united.translated(containerOrigin()).intersected(visibleRect());
    if (inView.isEmpty())
        return QRectF();
    const QPointF topLeft = viewport()->mapTo(window(), viewToViewport(inView.topLeft()).toPoint());
    return QRectF(topLeft.x() + m_inset.width(), topLeft.y() - m_inset.height(), inView.width(), inView.height());
}

void TextView::notifyOfSelectionRectChangeWithOldRect(const QRectF& oldRect)
{
    // The caller passes the rect measured before the change. The notification is posted only when
    // the rect differs from it.
    if (selectionRect() != oldRect)
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("TextViewSelectionRectChanged"), this);
}

QPointF TextView::locationOfFirstCharacterOfSelection()
{
    const QList<QRectF> rects = m_layoutManager->rectsForCharacterRange(m_selectedRange);
    if (rects.isEmpty())
        return QPointF();
    return convertTextContainerToScreen(rects.first().topLeft());
}

QPointF TextView::locationOfLastCharacterOfSelection()
{
    const QList<QRectF> rects = m_layoutManager->rectsForCharacterRange(m_selectedRange);
    if (rects.isEmpty())
        return QPointF();
    return convertTextContainerToScreen(rects.last().bottomRight());
}

bool TextView::visibleSelectionContainsPoint(const QPointF& point)
{
    // The visible area's origin gets the same screen shift as the selection rects. Each rect,
    // pixel-aligned, is grown by 1 on every side before the point is tested.
    const QRectF visible(convertTextContainerToScreen(visibleRect().topLeft()), visibleRect().size());
    for (const QRectF& rect : m_layoutManager->rectsForCharacterRange(m_selectedRange)) {
        const QRectF aligned = QRectF(rect.toAlignedRect());
        const QRectF shifted(convertTextContainerToScreen(aligned.topLeft()), aligned.size());
        const QRectF grown = shifted.adjusted(-1, -1, 1, 1);
        if (grown.intersects(visible) && grown.contains(point))
            return true;
    }
    return false;
}

bool TextView::isInsertionPointVisible()
{
    const QRectF caret = m_layoutManager->insertionPointRect(m_selectedRange.location).translated(containerOrigin());
    return visibleRect().contains(caret.topLeft());
}

bool TextView::isSelectionVisible()
{
    // A caret counts as visible when the top-left of its rect lies in the visible area. A
    // selection counts when its first or last character point does.
    if (m_selectedRange.length == 0)
        return isInsertionPointVisible();
    return visibleSelectionContainsPoint(locationOfFirstCharacterOfSelection())
           || visibleSelectionContainsPoint(locationOfLastCharacterOfSelection());
}

void TextView::clearSelection() { setSelectedRange(Range(m_selectedRange.end(), 0)); }

void TextView::clearSelectionForSingleClickAtPoint(const QPointF& point)
{
    const QRectF visible(convertTextContainerToScreen(visibleRect().topLeft()), visibleRect().size());
    // The inner area is narrower than the visible area by the inset width on each side but taller
    // by the inset height. A click outside it clears the expansion history and collapses the
    // selection to its end.
    const QRectF inner = visible.adjusted(m_inset.width(), -m_inset.height(), -m_inset.width(), m_inset.height());
    if (!inner.contains(point)) {
        clearSelectionCommands();
        clearSelection();
    }
}

QRectF TextView::rectFromCharacterIndex(qsizetype index, qsizetype numberOfLines)
{
    return TextFocus::rectFromCharacterIndex(*m_layoutManager, index, numberOfLines);
}

QRectF TextView::rectForParagraphWithCharacterIndex(qsizetype index)
{
    return TextFocus::rectForParagraphWithCharacterIndex(*m_layoutManager, index);
}

QRectF TextView::rectForCharacterRange(Range range) { return TextFocus::rectForCharacterRange(*m_layoutManager, range); }

// --- Scrolling ----------------------------------------------------------------------------------------

void TextView::scrollToY(double y)
{
    verticalScrollBar()->setValue(int(std::round(y)));
}

// Scrolls as little as possible. A rect below the view gets its bottom at the view's bottom, and
// one above gets its top at the view's top. For view 0..600 and rect 650..670, the view scrolls to
// 70; a rect taller than the view follows its bottom.
void TextView::scrollToRect(const QRectF& rect)
{
    const QRectF visible = visibleRect();
    if (rect.bottom() > visible.bottom())
        scrollToY(rect.bottom() - visible.height());
    else if (rect.top() < visible.top())
        scrollToY(rect.top());
}

void TextView::layOutAround(qsizetype index)
{
    // The band to lay out reaches one viewport height above and below the index. The height is at
    // least 1, so the band is never empty.
    const double screen = std::max(1, viewport()->height());
    // Layout can move the index's y, so the band is measured again until layoutCount stops
    // changing, for at most 4 passes. The scroll range is updated afterwards.
    for (int pass = 0; pass < 4; ++pass) {
        const qint64 before = m_layoutManager->layoutCount();
        const double y = m_layoutManager->insertionPointRect(index).y();
        m_layoutManager->ensureLayoutForRect(QRectF(0, y - screen, m_layoutManager->containerWidth(), 2 * screen));
        if (m_layoutManager->layoutCount() == before)
            break;
    }
    updateScrollRange();
}

void TextView::scrollRangeToVisible(Range range)
{
    if (m_storage->length() == 0)
        return;
    layOutAround(range.end());
    const QRectF standard =
        m_layoutManager->boundingRectForCharacterRange(range).translated(containerOrigin()).adjusted(0, 0, 1, 0);
    // A range other than the selection, and any range in typewriter mode, gets only the minimal
    // scroll.
    if (range != m_selectedRange || m_typewriterMode) {
        scrollToRect(standard);
        return;
    }
    QRectF caret = m_layoutManager->insertionPointRect(range.end()).translated(containerOrigin());
    const QRectF container(containerOrigin(), QSizeF(m_layoutManager->containerWidth(),
                                                     std::max(m_layoutManager->usedHeight(), caret.bottom())));
    // A caret inside the text container gets the line fragment padding added to its height. A
    // caret outside it, or a null caret, falls back to the minimal scroll.
    const bool inside = container.contains(caret.topLeft());
    if (inside)
        caret.setHeight(caret.height() + m_layoutManager->lineFragmentPadding());
    // The caret is kept inside a band that leaves 27 at the top and bottom of the view. For view
    // 0..600 the band is 27..573, and a caret bottom at 590 scrolls the view to 17.
    const QRectF band = visibleRect().adjusted(0, 27, 0, -27);
    if (!inside || caret.isNull()) {
        scrollToRect(standard);
        return;
    }
    if (caret.bottom() > band.bottom())
        scrollToY(visibleRect().y() + (caret.bottom() - band.bottom()));
    else if (band.top() > caret.top())
        scrollToY(visibleRect().y() - (band.top() - caret.top()));
    else
        scrollToRect(standard);
}

// Remembers the caret end and its offset from the view's top when the caret shows fully. Otherwise
// it remembers the first visible character, flagged false. scrollToPlace puts the same index back
// at the same offset.
TextView::ViewPlace TextView::viewPlace()
{
    const QRectF visible = visibleRect();
    const QRectF caret = m_layoutManager->insertionPointRect(m_selectedRange.end()).translated(containerOrigin());
    if (!caret.isNull() && caret.top() >= visible.top() && caret.bottom() <= visible.bottom())
        return {m_selectedRange.end(), caret.top() - visible.top(), true};
    const qsizetype first = visibleTextRange().location;
    const QRectF line = m_layoutManager->insertionPointRect(first).translated(containerOrigin());
    return {first, line.top() - visible.top(), false};
}

void TextView::scrollToPlace(qsizetype index, double offset)
{
    if (m_typewriterMode)
        return;  // the caret stays in the middle of the view
    // The index is clamped to the text, then layout is ensured around it before it is measured.
    index = std::clamp<qsizetype>(index, 0, m_storage->length());
    layOutAround(index);
    scrollToY(m_layoutManager->insertionPointRect(index).translated(containerOrigin()).top() - offset);
}

void TextView::centerSelectionInVisibleArea()
{
    layOutAround(m_selectedRange.end());
    const QRectF caret = m_layoutManager->insertionPointRect(m_selectedRange.end()).translated(containerOrigin());
    // Puts the caret's vertical center at the middle of the viewport.
    scrollToY(caret.center().y() - viewport()->height() / 2.0);
}

// --- Typewriter mode ----------------------------------------------------------------------------------

void TextView::toggleTypewriterMode()
{
    m_typewriterMode = !m_typewriterMode;
    // The new state is stored in user defaults before the view is changed.
    QuilloUserDefaults::standardUserDefaults().setTypewriterMode(m_typewriterMode);
    if (m_typewriterMode)
        enableTypewriterMode();
    else
        disableTypewriterMode();
}

void TextView::enableTypewriterMode()
{
    const double visibleHeight = viewport()->height();
    const Range line = m_layoutManager->lineRangeAtIndex(m_selectedRange.end());
    const double lineHeight = m_layoutManager->lineFragmentRectForCharacterAtIndex(line.location).height();
    // The top inset is half of the viewport height minus the caret line's height, floored through
    // float, so a line at the text's top or bottom can sit in the middle. For 600 and 20, the
    // inset is 290.
    setTextContainerInset(QSizeF(m_inset.width(), floorf32((visibleHeight - lineHeight) * 0.5)));
    // A new inset needs a full relayout.
    m_layoutManager->invalidateAllLayout();
    // Centering runs later, from the event loop. With the view as context, the call is dropped if
    // the view is destroyed first.
    QTimer::singleShot(10, this, [this] { centerSelectionInVisibleArea(); });
}

void TextView::disableTypewriterMode()
{
    setTextContainerInset(QSizeF(m_inset.width(), 0));
    m_layoutManager->invalidateAllLayout();
    QTimer::singleShot(10, this, [this] { centerSelectionInVisibleArea(); });
}
