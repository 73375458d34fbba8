#include "editor/view/TextFocus.h"

#include "editor/settings/QuilloUserDefaults.h"
#include "editor/view/TextView.h"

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
    m_active = true;
    TextStorage* storage = m_textView->textStorage();
    if (!storage || storage->length() == 0)
        return;
    const qsizetype index = m_textView->selectedRange().location;
    QRectF rect = m_focusScope == ParagraphScope ? rectForParagraphWithCharacterIndex(index)
                                                 : rectFromCharacterIndex(index, qsizetype(m_focusScope));
    rect.translate(0, m_textView->textContainerInset().height());
    m_focusRect = rect;
    // Both to window coordinates: the rect from the view's coordinates, and the visible area.
    const QRectF visible = m_textView->documentVisibleRect();
    auto toWindow = [this](const QRectF& viewRect) {
        const QPointF topLeft = m_textView->viewport()->mapTo(m_textView->window(),
                                                              m_textView->viewToViewport(viewRect.topLeft()).toPoint());
        return QRectF(topLeft, viewRect.size());
    };
    const QRectF windowRect = toWindow(QRectF(rect.x() + m_textView->textContainerInset().width(), rect.y(),
                                              rect.width(), rect.height()));
    const QRectF windowVisible = toWindow(visible);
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
    return m_textView ? m_textView->rectFromCharacterIndex(index, numberOfLines) : QRectF();
}

QRectF TextFocus::rectForParagraphWithCharacterIndex(qsizetype index)
{
    return m_textView ? m_textView->rectForParagraphWithCharacterIndex(index) : QRectF();
}

QRectF TextFocus::rectForCharacterRange(platform::Range range)
{
    return m_textView ? m_textView->rectForCharacterRange(range) : QRectF();
}
