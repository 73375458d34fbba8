#pragma once
// Focus mode's model: the scope (off, the current line and some lines above it, or the
// current paragraph), whether focus is shown, and the focused block's rectangle, which it
// hands with the visible area to its delegate, which dims everything else.

#include "editor/view/TextViewDelegates.h"
#include "platform/Range.h"

#include <QRectF>

class QuilloLayoutManager;
class TextHost;

class TextFocus {
public:
    static constexpr quint64 ParagraphScope = 10;

    // The scope starts as the stored focus level.
    TextFocus();

    TextFocusDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFocusDelegate* delegate) { m_delegate = delegate; }
    // The view whose caret focus follows (not owned). The view sets itself when it is given
    // this focus and clears itself when it leaves it or goes.
    TextHost* textView() const { return m_textView; }
    void setTextView(TextHost* view) { m_textView = view; }
    QRectF focusRect() const { return m_focusRect; }
    void setFocusRect(const QRectF& rect) { m_focusRect = rect; }
    quint64 focusScope() const { return m_focusScope; }
    // Keeps the scope and stores it as the focus level.
    void setFocusScope(quint64 scope);
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    bool isFocusOn() const { return m_focusScope != 0; }
    bool isFocusLocked() const;
    void activateFocus();
    void clearFocus();

    QRectF rectFromCharacterIndex(qsizetype index, qsizetype numberOfLines);
    QRectF rectForParagraphWithCharacterIndex(qsizetype index);
    QRectF rectForCharacterRange(platform::Range range);

    // The same of a layout, in its text container's coordinates, top and height on whole
    // points: the lines up to an index (as many as asked, the index's line last), the paragraph
    // holding an index, the bounds of a range.
    static QRectF rectFromCharacterIndex(QuilloLayoutManager& layout, qsizetype index, qsizetype numberOfLines);
    static QRectF rectForParagraphWithCharacterIndex(QuilloLayoutManager& layout, qsizetype index);
    static QRectF rectForCharacterRange(QuilloLayoutManager& layout, platform::Range range);

private:
    TextFocusDelegate* m_delegate = nullptr;
    TextHost* m_textView = nullptr;
    QRectF m_focusRect;
    quint64 m_focusScope = 0;
    bool m_active = false;
};
