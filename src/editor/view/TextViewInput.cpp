// Keyboard, mouse and input methods of the editor view: the platform's key bindings for caret
// motion, editing keys before menu shortcuts, clicks, drags and selections by word, and the
// marked text of input methods.

#include "editor/find/TextFinder.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextView.h"

#include <QApplication>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>

using platform::Range;
using Op = TextInputProcessor::Operation;


// --- Keyboard -------------------------------------------------------------------------------------

namespace {

// Caret movements the keyboard can ask for.
enum class Motion {
    // The values travel through motionTarget as an int and are cast back there, so each new value
    // needs a case in its switch; a value outside the enum leaves the caret where it was.
    PreviousCharacter,
    NextCharacter,
    PreviousWord,
    NextWord,
    PreviousLine,
    NextLine,
    PreviousPage,
    NextPage,
    StartOfLine,
    EndOfLine,
    StartOfDocument,
    EndOfDocument,
    PreviousParagraph,
    NextParagraph,
};

// One row of the key table: a standard key of Qt's, the caret motion it asks for, and whether it
// grows the selection.
struct MotionBinding {
    QKeySequence::StandardKey key;
    Motion motion;
    // True for the Select keys. It is handed to moveCaretTo as its second argument, the same
    // argument a Shift-click passes.
    bool extend;
};

// The platform's own bindings (on Linux: Ctrl+Left/Right by word, Home/End to the line's ends,
// Ctrl+Home/End to the document's), matched through Qt's key table so that they follow the
// desktop as Qt's text widgets do.
const MotionBinding motionBindings[] = {
    {QKeySequence::MoveToPreviousChar, Motion::PreviousCharacter, false},
    {QKeySequence::MoveToNextChar, Motion::NextCharacter, false},
    {QKeySequence::MoveToPreviousWord, Motion::PreviousWord, false},
    {QKeySequence::MoveToNextWord, Motion::NextWord, false},
    {QKeySequence::MoveToPreviousLine, Motion::PreviousLine, false},
    {QKeySequence::MoveToNextLine, Motion::NextLine, false},
    {QKeySequence::MoveToPreviousPage, Motion::PreviousPage, false},
    {QKeySequence::MoveToNextPage, Motion::NextPage, false},
    {QKeySequence::MoveToStartOfLine, Motion::StartOfLine, false},
    {QKeySequence::MoveToEndOfLine, Motion::EndOfLine, false},
    {QKeySequence::MoveToStartOfDocument, Motion::StartOfDocument, false},
    {QKeySequence::MoveToEndOfDocument, Motion::EndOfDocument, false},
    {QKeySequence::SelectPreviousChar, Motion::PreviousCharacter, true},
    {QKeySequence::SelectNextChar, Motion::NextCharacter, true},
    {QKeySequence::SelectPreviousWord, Motion::PreviousWord, true},
    {QKeySequence::SelectNextWord, Motion::NextWord, true},
    {QKeySequence::SelectPreviousLine, Motion::PreviousLine, true},
    {QKeySequence::SelectNextLine, Motion::NextLine, true},
    {QKeySequence::SelectPreviousPage, Motion::PreviousPage, true},
    {QKeySequence::SelectNextPage, Motion::NextPage, true},
    {QKeySequence::SelectStartOfLine, Motion::StartOfLine, true},
    {QKeySequence::SelectEndOfLine, Motion::EndOfLine, true},
    {QKeySequence::SelectStartOfDocument, Motion::StartOfDocument, true},
    {QKeySequence::SelectEndOfDocument, Motion::EndOfDocument, true},
};

// Editing commands the view takes before any menu shortcut does.
const QKeySequence::StandardKey editingKeys[] = {
    QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
    QKeySequence::SelectAll, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
};

// Redo answers to Ctrl+Shift+Z and to Ctrl+Y on every desktop.
bool isRedo(QKeyEvent* event)
{
    // Only these four modifiers are compared, so a keypad or group-switch flag on the event does
    // not keep Ctrl+Shift+Z or Ctrl+Y from being taken as redo.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier
                                                                  | Qt::AltModifier | Qt::MetaModifier);
    // Qt's own Redo binding is tried first. The two explicit chords answer even where the key
    // table lists only one of them.
    return event->matches(QKeySequence::Redo)
           || (event->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
           || (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier);
}

// Whether a key's text is text to type: a printable character (an emoji comes as a surrogate
// pair) or a format character such as the joiners of Indic layouts; not a control character.
bool isTypedText(const QString& text)
{
    // A bare modifier or a function key brings no text, and so types nothing.
    if (text.isEmpty())
        return false;
    // Two code units are joined only when they form a valid high and low pair. A lone surrogate is
    // judged by its own code unit, which is not printable.
    const char32_t c = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()
                           ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                           : text.at(0).unicode();
    // The zero width joiner, for example, is not printable but is Other_Format, so it types. A tab
    // or a backspace character is Other_Control and does not.
    return QChar::isPrint(c) || QChar::category(c) == QChar::Other_Format;
}

// Only the main thread's views take input.
quint64 writerInputs = 0;

} // namespace

// Returns the count that noteWriterInput raises; keyPressEvent and inputMethodEvent both call it.
// Two readings that differ show that the writer pressed a key or composed text between them.
quint64 TextView::writerInputCount()
{
    return writerInputs;
}

void TextView::noteWriterInput()
{
    // One counter shared by every view, raised without locking.
    ++writerInputs;
}

bool TextView::event(QEvent* event)
{
    // Tab and Backtab are the editor's, not focus changes.
    if (event->type() == QEvent::KeyPress) {
        // Tab and Backtab go straight to keyPressEvent and are reported handled.
        // QAbstractScrollArea never sees them, so focus does not move; keyPressEvent then chooses
        // between tab, back tab and outdent.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    // A shortcut override comes before any shortcut fires. Accepting it delivers the key to this
    // view as a key press, so Ctrl+Z undoes the text even when a menu action binds the same chord.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool ours = isRedo(key);
        for (QKeySequence::StandardKey standard : editingKeys)
            ours = ours || key->matches(standard);
        // The motion keys are claimed as well, so that a menu binding Home or Ctrl+Right cannot
        // take them away from the caret.
        for (const MotionBinding& binding : motionBindings)
            ours = ours || key->matches(binding.key);
        if (ours) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Returns the index a motion leads to from a given end of the selection. The vertical motions also
// record the caret's column, and page motions scroll the view as a side effect.
qsizetype TextView::motionTarget(int motion, qsizetype from)
{
    switch (Motion(motion)) {
    case Motion::PreviousCharacter:
        return previousCharacterBoundary(from);
    case Motion::NextCharacter:
        return nextCharacterBoundary(from);
    case Motion::PreviousWord:
        return wordBoundary(from, false);
    case Motion::NextWord:
        return wordBoundary(from, true);
    case Motion::PreviousLine:
    case Motion::NextLine:
    case Motion::PreviousPage:
    case Motion::NextPage: {
        // Up and down keep to the column the caret had when the vertical moves began.
        const QRectF caret = m_layoutManager->insertionPointRect(from);
        // A column below zero means none is remembered. keyPressEvent clears it for each key that
        // is not vertical, so the first Up captures the caret's x. For example, a caret at x 120
        // crosses a short line at x 40 and returns to x 120 on the next long line.
        if (m_desiredCaretX < 0)
            m_desiredCaretX = caret.x();
        if (Motion(motion) == Motion::PreviousLine || Motion(motion) == Motion::NextLine)
            return m_layoutManager->indexOnAdjacentLine(from, m_desiredCaretX,
                                                        Motion(motion) == Motion::PreviousLine ? -1 : 1);
        // One viewport height, negative for a page up. With a 600 pixel viewport, PageUp gives
        // -600.
        const double page = viewport()->height() * (Motion(motion) == Motion::PreviousPage ? -1 : 1);
        // The view scrolls by the same page so that the caret lands at about the same height on
        // screen.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(page));
        // The target is the point one page from the caret's centre, at the remembered column.
        return m_layoutManager->insertionIndexForPoint(QPointF(m_desiredCaretX, caret.center().y() + page));
    }
    case Motion::StartOfLine:
    case Motion::EndOfLine: {
        const Range line = m_layoutManager->lineRangeAtIndex(from);
        if (Motion(motion) == Motion::StartOfLine)
            return line.location;
        // Trailing line breaks are left out, so End on the line "abc\n" stops at 3, before the
        // break.
        qsizetype end = line.end();
        while (end > line.location && isLineTerminator(m_storage->characterAt(end - 1)))
            --end;
        // A wrapped line ends before the space where it breaks, except the paragraph's last line.
        if (end == line.end() && end < m_storage->length() && end > line.location
            && !isLineTerminator(m_storage->characterAt(end)) && m_storage->characterAt(end - 1).isSpace())
            --end;
        return end;
    }
    case Motion::StartOfDocument:
        return 0;
    case Motion::EndOfDocument:
        return m_storage->length();
    case Motion::PreviousParagraph: {
        // A caret inside a paragraph goes to that paragraph's start. One already at a start steps
        // back over the previous paragraph's break and takes that paragraph's start instead. With
        // paragraphs "ab\n" and "cd", index 4 goes to 3 and index 3 goes to 0.
        qsizetype start = m_storage->paragraphRangeForRange(Range(from, 0)).location;
        if (start == from && start > 0)
            start = m_storage->paragraphRangeForRange(Range(previousCharacterBoundary(start), 0)).location;
        return start;
    }
    case Motion::NextParagraph: {
        const Range paragraph = m_storage->paragraphRangeForRange(Range(from, 0));
        // A paragraph's range ends after its break, so this is the next paragraph's start, or the
        // text's end in the last paragraph.
        return paragraph.end() >= m_storage->length() ? m_storage->length() : paragraph.end();
    }
    }
    // Reached only for a value outside the enum.
    return from;
}

// Without a key (a click or input-method text), waiting finds are always called off.
void TextView::callOffWaitingFinds(const QKeyEvent* key)
{
    // A modifier pressed on its own starts a chord, which may be the find menu's own.
    if (key) {
        // A key that is only a modifier or a lock returns early, leaving the finds waiting.
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_Mode_switch:
            return;
        default:
            break;
        }
    }
    if (m_textFinder)
        m_textFinder->callOffWaitingFinds();
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    noteWriterInput();
    callOffWaitingFinds(event);
    // The formatting delegate sees each key press before the view acts on it.
    if (m_formattingDelegate
        && m_formattingDelegate->implements(TextViewFormattingDelegate::Operation::TextViewDidReceiveKeyDown))
        m_formattingDelegate->textViewDidReceiveKeyDown(this, event);
    // An inactive focus is made active again by any key, unless its focus scope is zero.
    if (m_textFocus && !m_textFocus->active() && m_textFocus->focusScope() != 0)
        m_textFocus->setActive(true);

    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    const int key = event->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    // Only Up, Down, PageUp and PageDown keep the remembered column; any other key forgets it.
    if (!vertical)
        m_desiredCaretX = -1;
    // The end of the selection that moves: the one away from the anchor.
    const qsizetype active = (m_anchor == m_selectedRange.location) ? m_selectedRange.end() : m_selectedRange.location;
    // Moves the active end (the one away from the anchor) and scrolls the target into view.
    auto move = [&](Motion motion, bool extend) {
        const bool keepX = motion == Motion::PreviousLine || motion == Motion::NextLine
                           || motion == Motion::PreviousPage || motion == Motion::NextPage;
        qsizetype target;
        // Left or Right without Shift collapses a selection onto its start or end rather than
        // moving from the active end. A selection from 5 to 9 goes to 5 on Left.
        if (!extend && m_selectedRange.length > 0
            && (motion == Motion::PreviousCharacter || motion == Motion::NextCharacter))
            target = motion == Motion::PreviousCharacter ? m_selectedRange.location : m_selectedRange.end();
        else
            target = motionTarget(int(motion), active);
        // The column is saved around moveCaretTo and is put back only after vertical motions, so a
        // run of Up presses keeps its column.
        const double x = m_desiredCaretX;
        moveCaretTo(target, extend);
        m_desiredCaretX = keepX ? x : -1;
        scrollRangeToVisible(Range(target, 0));
    };
    const MotionBinding* binding = nullptr;
    // The first matching binding is kept. The branches below that come before it (Tab, Return, the
    // editing keys, Alt and Ctrl with Up or Down) still win over it.
    for (const MotionBinding& candidate : motionBindings) {
        if (event->matches(candidate.key)) {
            binding = &candidate;
            break;
        }
    }

    // Qt reports Shift+Tab as Backtab, so both keys are tested for Shift+Alt.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && modifiers == (Qt::ShiftModifier | Qt::AltModifier)) {
        outdentSelection();
    } else if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        insertTab();
    } else if (key == Qt::Key_Backtab && modifiers == Qt::ShiftModifier) {
        insertBacktab();
    } else if (key == Qt::Key_Tab && modifiers == Qt::AltModifier) {
        insertTabIgnoringFieldEditor();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::AltModifier) {
        insertNewlineIgnoringFieldEditor();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::ControlModifier)) {
        insertNewline();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (isRedo(event)) {
        redo();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        deleteWordBackward();
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        deleteWordForward();
    } else if (key == Qt::Key_Backspace && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        deleteToBeginningOfLine();
    } else if (key == Qt::Key_Backspace && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        deleteBackward();
    } else if (key == Qt::Key_Delete && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        deleteForward();
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::AltModifier) {
        // The line mover.
        if (key == Qt::Key_Up)
            moveSelectionUp();
        else
            moveSelectionDown();
        // The moved lines can leave the screen, so the selection is brought back into view.
        scrollRangeToVisible(m_selectedRange);
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down)
               && (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Ctrl+Up and Ctrl+Down move by paragraph, and Shift extends the selection. They are
        // tested before the key table, so they win over any platform binding of these chords.
        move(key == Qt::Key_Up ? Motion::PreviousParagraph : Motion::NextParagraph, modifiers & Qt::ShiftModifier);
    } else if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && m_textFinder->bar()
               && m_textFinder->bar()->isFindBarVisible()) {
        // Escape in the text closes the find bar too.
        m_textFinder->performAction(TextFinderAction::HideFindInterface);
    } else if (binding) {
        move(binding->motion, binding->extend);
    } else if (isTypedText(event->text()) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Typed text. Alt with a letter is a menu's key on this desktop, never a character, so
        // its letter is not typed; AltGr, the third level of international layouts, is no Alt
        // and types as ever.
        typeText(event->text());
        scrollRangeToVisible(m_selectedRange);
    } else if (!(modifiers & Qt::ControlModifier && modifiers & Qt::AltModifier)) {
        // Keys not handled above go to the scroll area, except Ctrl+Alt chords, which are left to
        // the check below.
        QAbstractScrollArea::keyPressEvent(event);
    }

    undoAll();

    // Command-Option-8 and -9 outdent and indent after the standard handling.
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier)) {
        // Ctrl+Alt+8 outdents and Ctrl+Alt+9 indents; every other Ctrl+Alt key does nothing here.
        if (key == Qt::Key_8)
            outdentSelection();
        else if (key == Qt::Key_9)
            indentSelection();
    }
}

// --- Mouse ----------------------------------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent* event)
{
    callOffWaitingFinds();
    // Any click ends the selection commands in progress.
    clearSelectionCommands();
    // Buttons other than the left go to the scroll area, and the caret stays where it is.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The point is turned from viewport coordinates into the text container's coordinates, as the
    // layout expects.
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    const qsizetype index = m_layoutManager->insertionIndexForPoint(point);
    m_pressPoint = event->position();
    // A press inside a non-empty selection, without Shift, may begin a drag. The caret stays until
    // release or a move decides.
    if (m_selectedRange.length > 0 && m_selectedRange.contains(index) && !(event->modifiers() & Qt::ShiftModifier)) {
        m_mayStartDrag = true;
    } else {
        // Granularity 0 selects by character while dragging; a double-click sets 1, by word.
        m_clickGranularity = 0;
        moveCaretTo(index, event->modifiers() & Qt::ShiftModifier);
        m_mouseSelecting = true;
    }
    if (m_selectedRange.length == 0)
        scrollRangeToVisible(Range(m_selectedRange.location, 0));
    // A locked focus is activated by the click; otherwise the focus is cleared.
    if (m_textFocus) {
        if (m_textFocus->isFocusLocked())
            m_textFocus->activateFocus();
        else
            m_textFocus->clearFocus();
    }
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    callOffWaitingFinds();
    if (event->button() != Qt::LeftButton)
        return;
    clearSelectionCommands();
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    // The caret is first collapsed at the click, and selectWord then grows it to the word there.
    setSelectedRange(Range(m_layoutManager->insertionIndexForPoint(point), 0));
    selectWord();
    m_clickGranularity = 1;
    m_mouseSelecting = true;
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag begins once the pointer has moved the platform's drag distance, measured as a
    // Manhattan length from the press.
    if (m_mayStartDrag && (event->position() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        m_mayStartDrag = false;
        auto* drag = new QDrag(this);
        drag->setMimeData(selectionMimeData());
        // The drag runs its own event loop, for as long as the writer takes: the text may change
        // under it meanwhile (another program's version taken in, a revert, a Replace All landing).
        m_dragSource =
            DragSource{m_selectedRange, m_storage->substring(m_selectedRange), m_storage->changeGeneration()};
        // Runs its own event loop until the drop. Move is the default action.
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // Read while m_dragSource still holds what was taken; the record is cleared just after.
        const std::optional<Range> source = standingDragSource();
        m_dragSource.reset();
        // Moved to another place: the text leaves this one, from where it stands now and only
        // while it is still the text that was taken.
        if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this && source)
            deleteRangeCommand(*source);
        return;
    }
    if (!m_mouseSelecting)
        return;
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    const qsizetype index = m_layoutManager->insertionIndexForPoint(point);
    // By word: the selection covers the anchor's word and the pointer's word, and all between
    // them. In "foo bar baz", an anchor in "foo" with the pointer in "baz" selects 0 to 11.
    if (m_clickGranularity == 1) {
        const Range anchorWord = wordRangeForCharRange(*m_storage, Range(m_anchor, 0));
        const Range word = wordRangeForCharRange(*m_storage, Range(index, 0));
        const Range joined = anchorWord.unionWith(word);
        // The anchor is put back after setSelectedRange, so later moves still grow from the word
        // first double-clicked.
        const qsizetype anchor = m_anchor;
        setSelectedRange(joined, true);
        m_anchor = anchor;
    } else {
        // By character: the active end follows the pointer and the anchor stays.
        moveCaretTo(index, true);
    }
    scrollRangeToVisible(Range(index, 0));
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press inside the selection that never became a drag places the caret on release.
    if (m_mayStartDrag) {
        // A click inside the selection without a drag places the caret.
        m_mayStartDrag = false;
        const QPointF point = viewportToView(event->position()) - containerOrigin();
        moveCaretTo(m_layoutManager->insertionIndexForPoint(point), false);
    }
    m_mouseSelecting = false;
}

// --- Input methods ----------------------------------------------------------------------------------

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    noteWriterInput();
    callOffWaitingFinds();
    // Taken before typeText, which changes both the marked and the selected range.
    const Range target = hasMarkedText() ? m_markedRange : m_selectedRange;
    // A commit goes through typeText, so it makes one undo step, gets the quote and dash
    // substitutions, and replaces the marked text.
    if (!event->commitString().isEmpty()) {
        typeText(event->commitString());
    } else if (hasMarkedText() && event->preeditString().isEmpty()) {
        // The composition was cancelled: its text goes, without an undo step.
        const bool wasEnabled = m_undoRegistrationEnabled;
        // The cancelled text is removed with undo registration off, so no step records it.
        m_undoRegistrationEnabled = false;
        m_storage->deleteCharacters(m_markedRange);
        m_undoRegistrationEnabled = wasEnabled;
        // The caret is set first and the marked range cleared after, so the caret lands where the
        // composition began.
        setSelectedRange(Range(m_markedRange.location, 0));
        m_markedRange = Range(Range::notFound, 0);
    }
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty()) {
        // A continuing composition replaces its marked text. A new one starts at the selection and
        // replaces the selected text.
        const Range range = hasMarkedText() ? m_markedRange : Range(m_selectedRange.location, hasMarkedText() ? 0 : target.length);
        const bool wasEnabled = m_undoRegistrationEnabled;
        // Text being composed is kept out of undo; only the commit registers.
        m_undoRegistrationEnabled = false;
        m_storage->replaceCharacters(range, AttributedString(preedit, typingAttributes()));
        m_undoRegistrationEnabled = wasEnabled;
        m_markedRange = Range(range.location, preedit.size());
        m_markedText = preedit;
        // By default the caret ends the preedit. A Cursor attribute gives its offset inside it:
        // for a two-character preedit with the cursor at 1, the caret goes to range.location + 1.
        qsizetype caret = preedit.size();
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                caret = attribute.start;
        }
        // The marked range is restored after setSelectedRange, so the composition stays marked
        // while the caret sits inside it.
        const Range marked = m_markedRange;
        setSelectedRange(Range(range.location + caret, 0));
        m_markedRange = marked;
    }
    viewport()->update();
    event->accept();
}

Range TextView::surroundingTextRange() const
{
    // The caret's paragraph, found through the layout's blocks, and of a very long one only the
    // stretch around the caret: an input method asks for it at every caret move.
    constexpr qsizetype reach = 1024;
    const qsizetype caret = m_selectedRange.location;
    const Range paragraph = m_layoutManager->paragraphRangeAtIndex(caret);
    // The window reaches at most 1024 units either side of the caret, within the paragraph. A
    // caret at 5000 in a paragraph from 0 to 10000 gives 3976 to 6024.
    qsizetype start = std::max(paragraph.location, caret - reach);
    qsizetype end = std::min(paragraph.end(), caret + reach);
    // An edge that cuts a surrogate pair is moved inward, so the window never holds half a
    // character.
    if (start > paragraph.location && m_storage->characterAt(start).isLowSurrogate())
        ++start;
    if (end < paragraph.end() && m_storage->characterAt(end).isLowSurrogate())
        --end;
    // The max keeps the length from falling below zero.
    return Range(start, std::max(start, end) - start);
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle: {
        // The caret rectangle moves from container coordinates to viewport coordinates: the
        // container origin is added and the scroll offsets are taken off.
        const QRectF caret = m_layoutManager->insertionPointRect(m_selectedRange.location)
                                 .translated(containerOrigin())
                                 .translated(-QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
        return caret.toRect();
    }
    case Qt::ImCursorPosition:
        // The caret is given relative to the window that ImSurroundingText returns, so the two
        // queries agree.
        return int(m_selectedRange.location - surroundingTextRange().location);
    case Qt::ImSurroundingText:
        return m_storage->substring(surroundingTextRange());
    case Qt::ImCurrentSelection:
        return m_storage->substring(m_selectedRange);
    case Qt::ImEnabled:
        return true;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
