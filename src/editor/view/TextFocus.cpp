/*
 * Works out focus mode's rectangle from the view's layout and hands it, with the visible area, to
 * the delegate; the scope is stored in user defaults on every change. activateFocus takes the
 * paragraph's bounds when the scope is ParagraphScope, otherwise as many lines as the scope ending
 * at the caret's line. clearFocus sends empty rects. The instance methods forward to the static
 * ones on the view's layout manager and give an empty rect without a view.
 */
#include "editor/view/TextFocus.h"

#include "editor/layout/QuilloLayoutManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"

#include <cmath>

using platform::Range;

namespace {
// Rounds at float precision: the value is narrowed to float, then ceiled or rounded.
double ceilf32(double value) { return double(std::ceil(float(value))); }
double roundf32(double value) { return double(std::round(float(value))); }
} // namespace

TextFocus::TextFocus() : m_focusScope(QuilloUserDefaults::standardUserDefaults().focusLevel()) {}

void TextFocus::setFocusScope(quint64 scope)
{
    m_focusScope = scope;
    QuilloUserDefaults::standardUserDefaults().setFocusLevel(scope);
}

bool TextFocus::isFocusLocked() const { return QuilloUserDefaults::standardUserDefaults().focusLock(); }

void TextFocus::activateFocus()
{
    if (m_focusScope == 0 || !m_delegate || !m_textView)
        return;
    // Set even when the text is empty, so that a later clearFocus still tells the delegate.
    m_active = true;
    TextStorage* storage = m_textView->textStorage();
    if (!storage || storage->length() == 0)
        return;
    const qsizetype index = m_textView->selectedRange().location;
    // Any nonzero scope other than 10 is a line count, e.g. scope 3 takes the caret's line and two
    // above it.
    QRectF rect = m_focusScope == ParagraphScope ? rectForParagraphWithCharacterIndex(index)
                                                 : rectFromCharacterIndex(index, qsizetype(m_focusScope));
    // Layout rects are in container coordinates; only the height inset goes into m_focusRect, the
    // width inset only into the window rect.
    rect.translate(0, m_textView->textContainerInset().height());
    m_focusRect = rect;
    // Both to window coordinates: the rect from the view's coordinates, and the visible area.
    const QRectF visible = m_textView->documentVisibleRect();
    auto toWindow = [this](const QRectF& viewRect) {
        return QRectF(m_textView->convertPointToWindow(viewRect.topLeft()), viewRect.size());
    };
    const QRectF windowRect = toWindow(QRectF(rect.x() + m_textView->textContainerInset().width(), rect.y(),
                                              rect.width(), rect.height()));
    const QRectF windowVisible = toWindow(visible);
    // The delegate hears only of a rect that shows; otherwise it keeps the one it had.
    if (windowRect.intersects(windowVisible))
        m_delegate->focusRect(windowRect, windowVisible);
}

void TextFocus::clearFocus()
{
    if (!m_active || !m_delegate)
        return;
    m_active = false;
    m_focusRect = QRectF();
    m_delegate->focusRect(QRectF(), QRectF());
}

QRectF TextFocus::rectFromCharacterIndex(qsizetype index, qsizetype numberOfLines)
{
    return m_textView ? rectFromCharacterIndex(*m_textView->layoutManager(), index, numberOfLines) : QRectF();
}

QRectF TextFocus::rectForParagraphWithCharacterIndex(qsizetype index)
{
    return m_textView ? rectForParagraphWithCharacterIndex(*m_textView->layoutManager(), index) : QRectF();
}

QRectF TextFocus::rectForCharacterRange(Range range)
{
    return m_textView ? rectForCharacterRange(*m_textView->layoutManager(), range) : QRectF();
}

QRectF TextFocus::rectFromCharacterIndex(QuilloLayoutManager& layout, qsizetype index, qsizetype numberOfLines)
{
    const qsizetype length = layout.textStorage() ? layout.textStorage()->length() : 0;
    // The character whose line is gathered first: for length 10, index 10 gives 9, index 0 gives
    // 1, index 4 stays 4.
    const qsizetype c = index == length ? index - 1 : (index > 0 ? index : 1);
    const Range glyphs(0, std::max<qsizetype>(0, c));
    qsizetype g = glyphs.end();
    Range gathered(Range::notFound, 0);
    qsizetype count = 0;
    // Walks back a line at a time, uniting each line's range and stepping to the character before
    // its start, until enough lines are gathered or the text's start is reached; an empty text
    // skips it.
    while (length > 0) {
        Range line;
        layout.lineFragmentRectForCharacterAtIndex(std::min(g, length - 1), &line);
        gathered = gathered.isNotFound() ? line : gathered.unionWith(line);
        ++count;
        g = line.location - 1;
        if (count >= numberOfLines || std::max<qsizetype>(g, 0) <= glyphs.location)
            break;
    }
    QRectF bounds;
    if (!gathered.isNotFound())
        bounds = layout.boundingRectForCharacterRange(gathered);
    const QRectF caret = layout.insertionPointRect(index);
    if (bounds.isNull()) {
        // Nothing before the insertion point: a zero-height rect on its line.
        bounds = QRectF(0, caret.y(), 0, 0);
    } else if (caret.y() != bounds.y()) {
        const double d = bounds.bottom() - caret.bottom();
        if (d > 0)
            bounds.translate(0, -d);
    }
    const Range lineAtIndex = layout.lineRangeAtIndex(index);
    // An empty line (index at both its start and end) is shifted down by the extra line fragment's
    // height.
    if (index == lineAtIndex.location && index == lineAtIndex.end()) {
        const QRectF extra = layout.extraLineFragmentRect();
        bounds.translate(0, extra.height());
    }
    bounds.setY(ceilf32(bounds.y()));
    bounds.setHeight(ceilf32(bounds.height()));
    return bounds;
}

QRectF TextFocus::rectForParagraphWithCharacterIndex(QuilloLayoutManager& layout, qsizetype index)
{
    // Through the layout's blocks: a paragraph can be millions of characters long.
    return rectForCharacterRange(layout, layout.paragraphRangeAtIndex(index));
}

QRectF TextFocus::rectForCharacterRange(QuilloLayoutManager& layout, Range range)
{
    QRectF rect = layout.boundingRectForCharacterRange(range);
    const double height = rect.height();
    rect.moveTop(ceilf32(rect.y()));
    // Height is rounded here, while rectFromCharacterIndex ceils it.
    rect.setHeight(roundf32(height));
    return rect;
}
