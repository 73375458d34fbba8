// Painting, geometry, keyboard, mouse, input methods, clipboard and drag and drop of the editor
// view.

#include "editor/find/TextFinder.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/spelling/SpellChecker.h"
#include "editor/spelling/TextSpelling.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/rtf/RTFDocumentWriter.h"
#include "editor/view/PasteboardTypes.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextView.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUndoStack>

using platform::Range;
using Op = TextInputProcessor::Operation;

// --- Geometry -------------------------------------------------------------------------------------

void TextView::updateContainerWidth()
{
    m_layoutManager->setContainerWidth(std::max(1.0, viewport()->width() - 2 * m_inset.width()));
}

void TextView::updateScrollRange()
{
    const double content = m_layoutManager->usedHeight() + 2 * m_inset.height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(20);
    bar->setRange(0, std::max(0, int(std::ceil(content - viewport()->height()))));
}

void TextView::updateClipViewGeometry()
{
    if (m_clipView.maxWidth() == 0) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const QRectF proposed(0, 0, width() - (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0),
                          height());
    // The margins follow the height of the window's content view: a menu bar above it is no part
    // of the area the column and the bars share.
    const QWidget* content = window();
    if (const auto* main = qobject_cast<const QMainWindow*>(content); main && main->centralWidget())
        content = main->centralWidget();
    const double contentHeight = content ? content->height() : 0;
    const QRectF frame = m_clipView.setFrame(proposed, contentHeight);
    setViewportMargins(int(frame.left()), int(frame.top()), int(proposed.width() - frame.right()),
                       int(std::max(0.0, height() - frame.bottom())));
}

void TextView::postFrameChange()
{
    platform::NotificationCenter::defaultCenter().post(TextViewFrameDidChangeNotification,
                                                       static_cast<TextHost*>(this));
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateClipViewGeometry();
    updateContainerWidth();
    if (m_typewriterMode)
        enableTypewriterMode();
    updateScrollRange();
    postFrameChange();
}

void TextView::scrollContentsBy(int, int)
{
    viewport()->update();
    platform::NotificationCenter::defaultCenter().post(TextViewBoundsDidChangeNotification,
                                                       static_cast<TextHost*>(this));
}

void TextView::resetCaretBlink()
{
    m_caretVisible = true;
    if (hasFocus())
        m_caretTimer.start();
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    resetCaretBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_caretTimer.stop();
    viewport()->update();
}

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPointF origin = containerOrigin() - scroll;  // container origin in viewport coordinates
    const QRectF dirty = QRectF(event->rect()).translated(-origin);

    LayoutDrawContext context;
    context.selectedRange = m_selectedRange;
    context.selectionColor = m_selectionColor;
    context.markedRange = m_markedRange;
    context.textColor = m_textColor;
    context.spellingColor = m_spellingColor;
    m_layoutManager->drawText(painter, dirty, origin, context);
    // Layout found exact heights for what it drew.
    updateScrollRange();

    if (m_dropCaret >= 0) {
        const QRectF caret = m_layoutManager->insertionPointRect(m_dropCaret).translated(origin);
        painter.fillRect(QRectF(caret.x(), caret.y(), 1, caret.height()), m_insertionPointColor);
    } else if (m_selectedRange.length == 0 && hasFocus() && m_caretVisible) {
        const QRectF caret = m_layoutManager->insertionPointRect(m_selectedRange.location).translated(origin);
        painter.fillRect(QRectF(caret.x(), caret.y(), 1, caret.height()), m_insertionPointColor);
    }
}

// --- Keyboard -------------------------------------------------------------------------------------

namespace {

// Caret movements the keyboard can ask for.
enum class Motion {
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

struct MotionBinding {
    QKeySequence::StandardKey key;
    Motion motion;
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

bool matchesAny(QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys)
{
    for (QKeySequence::StandardKey key : keys)
        if (event->matches(key))
            return true;
    return false;
}

// Redo answers to Ctrl+Shift+Z and to Ctrl+Y on every desktop.
bool isRedo(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier
                                                                  | Qt::AltModifier | Qt::MetaModifier);
    return event->matches(QKeySequence::Redo)
           || (event->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
           || (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier);
}

} // namespace

bool TextView::event(QEvent* event)
{
    // Tab and Backtab are the editor's, not focus changes.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool ours = isRedo(key);
        for (QKeySequence::StandardKey standard : editingKeys)
            ours = ours || key->matches(standard);
        for (const MotionBinding& binding : motionBindings)
            ours = ours || key->matches(binding.key);
        if (ours) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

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
    case Motion::NextLine: {
        const QRectF caret = m_layoutManager->insertionPointRect(from);
        if (m_desiredCaretX < 0)
            m_desiredCaretX = caret.x();
        return m_layoutManager->indexOnAdjacentLine(from, m_desiredCaretX, Motion(motion) == Motion::PreviousLine ? -1 : 1);
    }
    case Motion::PreviousPage:
    case Motion::NextPage: {
        const QRectF caret = m_layoutManager->insertionPointRect(from);
        if (m_desiredCaretX < 0)
            m_desiredCaretX = caret.x();
        const double page = viewport()->height() * (Motion(motion) == Motion::PreviousPage ? -1 : 1);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(page));
        return m_layoutManager->insertionIndexForPoint(QPointF(m_desiredCaretX, caret.center().y() + page));
    }
    case Motion::StartOfLine:
    case Motion::EndOfLine: {
        const Range line = m_layoutManager->lineRangeAtIndex(from);
        if (Motion(motion) == Motion::StartOfLine)
            return line.location;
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
        qsizetype start = m_storage->paragraphRangeForRange(Range(from, 0)).location;
        if (start == from && start > 0)
            start = m_storage->paragraphRangeForRange(Range(previousCharacterBoundary(start), 0)).location;
        return start;
    }
    case Motion::NextParagraph: {
        const Range paragraph = m_storage->paragraphRangeForRange(Range(from, 0));
        return paragraph.end() >= m_storage->length() ? m_storage->length() : paragraph.end();
    }
    }
    return from;
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    if (m_formattingDelegate
        && m_formattingDelegate->implements(TextViewFormattingDelegate::Operation::TextViewDidReceiveKeyDown))
        m_formattingDelegate->textViewDidReceiveKeyDown(this, event);
    if (m_textFocus && !m_textFocus->active() && m_textFocus->focusScope() != 0)
        m_textFocus->setActive(true);

    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    const int key = event->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!vertical)
        m_desiredCaretX = -1;
    // The end of the selection that moves: the one away from the anchor.
    const qsizetype active = (m_anchor == m_selectedRange.location) ? m_selectedRange.end() : m_selectedRange.location;
    auto move = [&](Motion motion, bool extend) {
        const bool keepX = motion == Motion::PreviousLine || motion == Motion::NextLine
                           || motion == Motion::PreviousPage || motion == Motion::NextPage;
        qsizetype target;
        if (!extend && m_selectedRange.length > 0
            && (motion == Motion::PreviousCharacter || motion == Motion::NextCharacter))
            target = motion == Motion::PreviousCharacter ? m_selectedRange.location : m_selectedRange.end();
        else
            target = motionTarget(int(motion), active);
        const double x = m_desiredCaretX;
        moveCaretTo(target, extend);
        m_desiredCaretX = keepX ? x : -1;
        scrollRangeToVisible(Range(target, 0));
    };
    const MotionBinding* binding = nullptr;
    for (const MotionBinding& candidate : motionBindings) {
        if (event->matches(candidate.key)) {
            binding = &candidate;
            break;
        }
    }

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
        scrollRangeToVisible(m_selectedRange);
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down)
               && (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
        move(key == Qt::Key_Up ? Motion::PreviousParagraph : Motion::NextParagraph, modifiers & Qt::ShiftModifier);
    } else if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && m_textFinder->bar()
               && m_textFinder->bar()->isFindBarVisible()) {
        // Escape in the text closes the find bar too.
        m_textFinder->performAction(TextFinderAction::HideFindInterface);
    } else if (binding) {
        move(binding->motion, binding->extend);
    } else if (!event->text().isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))
               && event->text().at(0).isPrint()) {
        typeText(event->text());
        scrollRangeToVisible(m_selectedRange);
    } else if (!(modifiers & Qt::ControlModifier && modifiers & Qt::AltModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
    }

    undoAll();

    // Command-Option-8 and -9 outdent and indent after the standard handling.
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier)) {
        if (key == Qt::Key_8)
            outdentSelection();
        else if (key == Qt::Key_9)
            indentSelection();
    }
}

// --- Mouse ----------------------------------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent* event)
{
    clearSelectionCommands();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    const qsizetype index = m_layoutManager->insertionIndexForPoint(point);
    m_pressPoint = event->position();
    if (m_selectedRange.length > 0 && m_selectedRange.contains(index) && !(event->modifiers() & Qt::ShiftModifier)) {
        m_mayStartDrag = true;
    } else {
        m_clickGranularity = 0;
        moveCaretTo(index, event->modifiers() & Qt::ShiftModifier);
        m_mouseSelecting = true;
    }
    if (m_selectedRange.length == 0)
        scrollRangeToVisible(Range(m_selectedRange.location, 0));
    if (m_textFocus) {
        if (m_textFocus->isFocusLocked())
            m_textFocus->activateFocus();
        else
            m_textFocus->clearFocus();
    }
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    clearSelectionCommands();
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    setSelectedRange(Range(m_layoutManager->insertionIndexForPoint(point), 0));
    selectWord();
    m_clickGranularity = 1;
    m_mouseSelecting = true;
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mayStartDrag && (event->position() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        m_mayStartDrag = false;
        auto* drag = new QDrag(this);
        drag->setMimeData(selectionMimeData());
        const Range dragged = m_selectedRange;
        if (drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction) == Qt::MoveAction
            && drag->target() != viewport() && drag->target() != this) {
            // Moved to another place: the text leaves this one.
            beginUndoGroup();
            if (shouldChangeTextInRange(dragged, QString())) {
                m_storage->deleteCharacters(dragged);
                setSelectedRange(Range(dragged.location, 0));
                didChangeText();
            }
            endUndoGroup();
        }
        return;
    }
    if (!m_mouseSelecting)
        return;
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    const qsizetype index = m_layoutManager->insertionIndexForPoint(point);
    if (m_clickGranularity == 1) {
        const Range anchorWord = wordRangeForCharRange(*m_storage, Range(m_anchor, 0));
        const Range word = wordRangeForCharRange(*m_storage, Range(index, 0));
        const Range joined = anchorWord.unionWith(word);
        const qsizetype anchor = m_anchor;
        setSelectedRange(joined, true);
        m_anchor = anchor;
    } else {
        moveCaretTo(index, true);
    }
    scrollRangeToVisible(Range(index, 0));
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_mayStartDrag) {
        // A click inside the selection without a drag places the caret.
        m_mayStartDrag = false;
        const QPointF point = viewportToView(event->position()) - containerOrigin();
        moveCaretTo(m_layoutManager->insertionIndexForPoint(point), false);
    }
    m_mouseSelecting = false;
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

QMenu* TextView::menuForEvent(const QPoint& position)
{
    // The standard editing items, after the spelling items of a misspelt word under the pointer;
    // no font or list-panel items are ever offered.
    auto* menu = new QMenu(this);
    const QPointF point = viewportToView(position) - containerOrigin();
    const qsizetype index = m_layoutManager->characterIndexForPoint(point);
    const Range word = m_spelling->misspelledWordAtIndex(index);
    if (!word.isNotFound()) {
        const QString misspelled = m_storage->substring(word);
        SpellChecker& checker = SpellChecker::sharedSpellChecker();
        const QStringList guesses = checker.suggestions(misspelled);
        for (const QString& guess : guesses) {
            QAction* item = menu->addAction(guess, this, [this, word, misspelled, guess] {
                // Only while the word is still there.
                if (word.end() <= m_storage->length() && m_storage->substring(word) == misspelled) {
                    replaceCharactersInRanges({word}, {guess});
                    setSelectedRange(Range(word.location + guess.size(), 0));
                }
            });
            platform::setActionName(item, QStringLiteral("replaceWithSuggestion:"));
        }
        if (guesses.isEmpty())
            menu->addAction(platform::localized("No Guesses Found"))->setEnabled(false);
        menu->addSeparator();
        platform::setActionName(menu->addAction(platform::localized("Learn Spelling"), this,
                                                [misspelled] { SpellChecker::sharedSpellChecker().learnWord(misspelled); }),
                                QStringLiteral("learnSpelling:"));
        platform::setActionName(menu->addAction(platform::localized("Ignore Spelling"), this,
                                                [misspelled] { SpellChecker::sharedSpellChecker().ignoreWord(misspelled); }),
                                QStringLiteral("ignoreSpelling:"));
        menu->addSeparator();
    }
    auto add = [menu, this](const char* title, void (TextView::*command)(), const QKeySequence& shortcut) {
        QAction* item = menu->addAction(platform::localized(title), this, command);
        item->setShortcut(shortcut);
        return item;
    };
    add("Cut", &TextView::cut, QKeySequence::Cut)->setEnabled(m_selectedRange.length > 0);
    add("Copy", &TextView::copy, QKeySequence::Copy)->setEnabled(m_selectedRange.length > 0);
    add("Paste", &TextView::paste, QKeySequence::Paste);
    menu->addSeparator();
    add("Select All", &TextView::selectAll, QKeySequence::SelectAll);
    return menu;
}

// --- Input methods ----------------------------------------------------------------------------------

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    const Range target = hasMarkedText() ? m_markedRange : m_selectedRange;
    if (!event->commitString().isEmpty()) {
        typeText(event->commitString());
    } else if (hasMarkedText() && event->preeditString().isEmpty()) {
        // The composition was cancelled: its text goes, without an undo step.
        const bool wasEnabled = m_undoRegistrationEnabled;
        m_undoRegistrationEnabled = false;
        m_storage->deleteCharacters(m_markedRange);
        m_undoRegistrationEnabled = wasEnabled;
        setSelectedRange(Range(m_markedRange.location, 0));
        m_markedRange = Range(Range::notFound, 0);
    }
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty()) {
        const Range range = hasMarkedText() ? m_markedRange : Range(m_selectedRange.location, hasMarkedText() ? 0 : target.length);
        const bool wasEnabled = m_undoRegistrationEnabled;
        m_undoRegistrationEnabled = false;
        m_storage->replaceCharacters(range, AttributedString(preedit, typingAttributes()));
        m_undoRegistrationEnabled = wasEnabled;
        m_markedRange = Range(range.location, preedit.size());
        qsizetype caret = preedit.size();
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                caret = attribute.start;
        }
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
    qsizetype start = std::max(paragraph.location, caret - reach);
    qsizetype end = std::min(paragraph.end(), caret + reach);
    if (start > paragraph.location && m_storage->characterAt(start).isLowSurrogate())
        ++start;
    if (end < paragraph.end() && m_storage->characterAt(end).isLowSurrogate())
        --end;
    return Range(start, std::max(start, end) - start);
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle: {
        const QRectF caret = m_layoutManager->insertionPointRect(m_selectedRange.location)
                                 .translated(containerOrigin())
                                 .translated(-QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
        return caret.toRect();
    }
    case Qt::ImCursorPosition:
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

// --- Clipboard --------------------------------------------------------------------------------------

QStringList TextView::readablePasteboardTypes()
{
    // HTML, which browsers offer, comes after RTF and before the plain string that usually
    // travels with it; only rich-text documents read its formatting.
    return {PasteboardTypeRTF, PasteboardTypeHTML, PasteboardTypeString, PasteboardTypeURL, PasteboardTypeFileNames,
            PasteboardTypeGenericData};
}

QStringList TextView::writablePasteboardTypes()
{
    if (m_processor && m_processor->implements(Op::WritablePasteboardTypes))
        return m_processor->writablePasteboardTypes();
    return {PasteboardTypeRTF, PasteboardTypeString};
}

void TextView::writeSelectionToPasteboard(QMimeData* data)
{
    for (const QString& type : writablePasteboardTypes()) {
        if (m_processor && m_processor->implements(Op::HandleWriteSelectionToPasteboard)
            && m_processor->handleWriteSelectionToPasteboard(data, type))
            continue;
        if (type == PasteboardTypeRTF)
            data->setData(PasteboardTypeRTF, RTFDocumentWriter::write(*m_storage, m_selectedRange));
        else if (type == PasteboardTypeString)
            data->setText(m_storage->substring(m_selectedRange));
    }
}

QMimeData* TextView::selectionMimeData()
{
    auto* data = new QMimeData;
    writeSelectionToPasteboard(data);
    return data;
}

void TextView::copy()
{
    if (m_selectedRange.length == 0)
        return;
    QApplication::clipboard()->setMimeData(selectionMimeData());
}

void TextView::cut()
{
    if (m_selectedRange.length == 0)
        return;
    copy();
    beginUndoGroup();
    const Range range = m_selectedRange;
    if (shouldChangeTextInRange(range, QString())) {
        m_storage->deleteCharacters(range);
        setSelectedRange(Range(range.location, 0));
        didChangeText();
    }
    endUndoGroup();
}

bool TextView::standardReadSelectionFromPasteboard(const QMimeData* data, const QString& type)
{
    QString text;
    if (type == PasteboardTypeRTF || type == PasteboardTypeString) {
        // Reading RTF is left to its plain-text flavour.
        text = Pasteboard::string(data);
    } else if (type == PasteboardTypeHTML) {
        // The plain text beside the markup, or else the markup's own text.
        text = Pasteboard::string(data);
        if (text.isEmpty() && m_htmlReader) {
            if (const std::optional<AttributedString> read = m_htmlReader(Pasteboard::html(data)))
                text = read->string().remove(QChar(0xFFFC));
        }
    } else if (type == PasteboardTypeURL) {
        const QList<QUrl> urls = Pasteboard::urls(data);
        QStringList strings;
        for (const QUrl& url : urls)
            strings.append(url.toString());
        text = strings.join(QLatin1Char(' '));
    } else if (type == PasteboardTypeFileNames) {
        text = Pasteboard::fileNames(data).join(QLatin1Char(' '));
    } else {
        text = Pasteboard::string(data);
    }
    if (text.isEmpty())
        return false;
    standardInsertText(text, false);
    return true;
}

bool TextView::readSelectionFromPasteboard(const QMimeData* data, const QString& type)
{
    bool result;
    if (m_processor && m_processor->implements(Op::HandleReadSelectionFromPasteboard)
        && m_processor->handleReadSelectionFromPasteboard(data, type))
        result = true;
    else
        result = standardReadSelectionFromPasteboard(data, type);
    if (m_processor && m_processor->implements(Op::HandleDidReadSelectionFromPasteboard))
        m_processor->handleDidReadSelectionFromPasteboard();
    return result;
}

void TextView::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QStringList types = Pasteboard::availableTypes(data, readablePasteboardTypes());
    if (types.isEmpty())
        return;
    beginUndoGroup();
    readSelectionFromPasteboard(data, types.first());
    endUndoGroup();
    scrollRangeToVisible(m_selectedRange);
}

// --- Drag and drop ----------------------------------------------------------------------------------

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!Pasteboard::availableTypes(event->mimeData(), readablePasteboardTypes()).isEmpty())
        event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    m_dropCaret = m_layoutManager->insertionIndexForPoint(point);
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropCaret = -1;
    viewport()->update();
}

bool TextView::performDragOperation(const QMimeData* data, const QPointF& viewPoint, bool fromThisView, bool move)
{
    DraggingInfo info{data, viewPoint, fromThisView};
    if (m_processor && m_processor->implements(Op::HandleDraggingOperation) && m_processor->handleDraggingOperation(info))
        return true;
    const QStringList types = Pasteboard::availableTypes(data, readablePasteboardTypes());
    if (types.isEmpty())
        return false;
    qsizetype index = m_layoutManager->insertionIndexForPoint(viewPoint - containerOrigin());
    if (fromThisView && move) {
        // Moving text inside the view: out of its old place, into the new one, one step.
        const Range dragged = m_selectedRange;
        if (dragged.touches(index) && index != dragged.location && index != dragged.end())
            return false;
        const AttributedString moved = m_storage->attributedSubstring(dragged);
        if (shouldChangeTextInRange(dragged, QString())) {
            m_storage->deleteCharacters(dragged);
            didChangeText();
        }
        if (index > dragged.location)
            index -= std::min(dragged.length, index - dragged.location);
        const Range at(index, 0);
        if (shouldChangeTextInRange(at, moved.string())) {
            m_storage->replaceCharacters(at, moved);
            setSelectedRange(Range(index, moved.length()));
            didChangeText();
        }
        return true;
    }
    setSelectedRange(Range(index, 0));
    return standardReadSelectionFromPasteboard(data, types.first());
}

void TextView::dropEvent(QDropEvent* event)
{
    m_dropCaret = -1;
    if (m_processor && m_processor->implements(Op::HandlePrepareForDragOperation))
        m_processor->handlePrepareForDragOperation();
    const bool fromThisView = event->source() == this || event->source() == viewport();
    beginUndoGroup();
    const bool done = performDragOperation(event->mimeData(), viewportToView(event->position()), fromThisView,
                                           event->dropAction() == Qt::MoveAction);
    if (m_processor && m_processor->implements(Op::HandleConcludeDragOperation))
        m_processor->handleConcludeDragOperation();
    endUndoGroup();
    if (done) {
        // A move inside the view is done here: the source must not delete anything again.
        if (fromThisView)
            event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    viewport()->update();
}
