// The editor view's clipboard and drag and drop: the types it reads and writes, copy, cut and
// paste, and drops from elsewhere and from the view itself.

#include "editor/rtf/RTFDocumentWriter.h"
#include "editor/view/PasteboardTypes.h"
#include "editor/view/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>

using platform::Range;
using Op = TextInputProcessor::Operation;

// --- Clipboard --------------------------------------------------------------------------------------

QStringList TextView::readablePasteboardTypes()
{
    // HTML, which browsers offer, comes after RTF and before the plain string that usually
    // travels with it; only rich-text documents read its formatting.
    return {PasteboardTypeRTF, PasteboardTypeHTML, PasteboardTypeString, PasteboardTypeURL, PasteboardTypeFileNames,
            PasteboardTypeGenericData};
}

// The processor's list, when it implements that operation, replaces the whole default list.
// Otherwise the view writes RTF first and then the plain string.
QStringList TextView::writablePasteboardTypes()
{
    if (m_processor && m_processor->implements(Op::WritablePasteboardTypes))
        return m_processor->writablePasteboardTypes();
    return {PasteboardTypeRTF, PasteboardTypeString};
}

// For each writable type the processor may write the data itself. The view writes the type only
// when the processor doesn't implement the operation or returns false, and it knows only RTF of
// the selected range and the range's plain substring. Any other type the processor declines is
// left unwritten.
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

// Returns a new QMimeData with no parent. Ownership passes to whoever takes it; copy hands it to
// the clipboard, which takes ownership of it.
QMimeData* TextView::selectionMimeData()
{
    auto* data = new QMimeData;
    writeSelectionToPasteboard(data);
    return data;
}

void TextView::copy()
{
    // With no selection the clipboard keeps its old contents.
    if (m_selectedRange.length == 0)
        return;
    QApplication::clipboard()->setMimeData(selectionMimeData());
}

void TextView::cut()
{
    // An empty selection returns here, so neither the clipboard nor the text changes. Otherwise
    // the text is copied first, then the range is deleted through the command path.
    if (m_selectedRange.length == 0)
        return;
    copy();
    deleteRangeCommand(m_selectedRange);
}

// Turns the data of one type into plain text and inserts it at the selection with
// standardInsertText. Returns false, inserting nothing, when that text comes out empty.
bool TextView::standardReadSelectionFromPasteboard(const QMimeData* data, const QString& type)
{
    QString text;
    if (type == PasteboardTypeRTF || type == PasteboardTypeString) {
        // Reading RTF is left to its plain-text flavour.
        text = Pasteboard::string(data);
    } else if (type == PasteboardTypeHTML) {
        // The plain text beside the markup, or else the markup's own text.
        text = Pasteboard::string(data);
        // Only when no plain string travels with the markup is the HTML reader asked. Object
        // replacement characters (U+FFFC) are stripped from its result, so only the characters
        // themselves are inserted.
        if (text.isEmpty() && m_htmlReader) {
            if (const std::optional<AttributedString> read = m_htmlReader(Pasteboard::html(data)))
                text = read->string().remove(QChar(0xFFFC));
        }
    } else if (type == PasteboardTypeURL) {
        const QList<QUrl> urls = Pasteboard::urls(data);
        QStringList strings;
        for (const QUrl& url : urls)
            strings.append(url.toString());
        // Several URLs become one line separated by single spaces, for example two URLs give
        // "first second".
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
    // The processor can take over reading. Either way, the did-read hook then runs, even when
    // nothing was inserted.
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
    noteWriterInput();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Only the first of the types that availableTypes reports is read; the others are ignored.
    const QStringList types = Pasteboard::availableTypes(data, readablePasteboardTypes());
    if (types.isEmpty())
        return;
    // The undo group holds the whole paste, processor edits included, as one undo step.
    beginUndoGroup();
    readSelectionFromPasteboard(data, types.first());
    endUndoGroup();
    scrollRangeToVisible(m_selectedRange);
}

// --- Drag and drop ----------------------------------------------------------------------------------

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted only when the data offers a readable type. In Qt, an unaccepted enter
    // means the view gets no move or drop events for that drag.
    if (!Pasteboard::availableTypes(event->mimeData(), readablePasteboardTypes()).isEmpty())
        event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPointF point = viewportToView(event->position()) - containerOrigin();
    // The drop caret is the character boundary nearest the pointer, in container coordinates:
    // viewport point, then shifted by scroll offsets, then minus the container origin. The repaint
    // shows it.
    m_dropCaret = nearestCharacterBoundary(m_layoutManager->insertionIndexForPoint(point));
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*)
{
    // -1 means no drop caret is drawn.
    m_dropCaret = -1;
    viewport()->update();
}

// Returns whether the drop was handled. The processor gets the first chance, then a move within
// the view, then an ordinary insert.
bool TextView::performDragOperation(const QMimeData* data, const QPointF& viewPoint, bool fromThisView, bool move)
{
    DraggingInfo info{data, viewPoint, fromThisView};
    if (m_processor && m_processor->implements(Op::HandleDraggingOperation) && m_processor->handleDraggingOperation(info))
        return true;
    const QStringList types = Pasteboard::availableTypes(data, readablePasteboardTypes());
    if (types.isEmpty())
        return false;
    qsizetype index = nearestCharacterBoundary(m_layoutManager->insertionIndexForPoint(viewPoint - containerOrigin()));
    // Moving text inside the view, while the text that was taken still stands: out of its old
    // place, into the new one, one step. Once it changed under the drag, what is dropped is a copy.
    const std::optional<Range> source = fromThisView && move ? standingDragSource() : std::nullopt;
    if (source) {
        const Range dragged = *source;
        // A drop strictly inside the dragged range is refused, while its two ends are allowed. For
        // dragged (10,5), index 12 is refused but 10 or 15 is accepted.
        if (dragged.touches(index) && index != dragged.location && index != dragged.end())
            return false;
        // The text is taken with its attributes before it is deleted.
        const AttributedString moved = m_storage->attributedSubstring(dragged);
        if (shouldChangeTextInRange(dragged, QString())) {
            m_storage->deleteCharacters(dragged);
            didChangeText();
        }
        // Characters removed before the drop point shift it left. For dragged (10,5), index 20
        // becomes 15 and index 15 becomes 10; the min keeps an index at the end from going below
        // the range's start.
        if (index > dragged.location)
            index -= std::min(dragged.length, index - dragged.location);
        const Range at(index, 0);
        if (shouldChangeTextInRange(at, moved.string())) {
            m_storage->replaceCharacters(at, moved);
            // The moved text stays selected at its new place.
            setSelectedRange(Range(index, moved.length()));
            didChangeText();
        }
        return true;
    }
    // Any other drop is inserted at a caret placed at the drop point, as a paste of the first
    // readable type.
    setSelectedRange(Range(index, 0));
    return standardReadSelectionFromPasteboard(data, types.first());
}

void TextView::dropEvent(QDropEvent* event)
{
    callOffWaitingFinds();
    // The drop caret is cleared before anything else.
    m_dropCaret = -1;
    if (m_processor && m_processor->implements(Op::HandlePrepareForDragOperation))
        m_processor->handlePrepareForDragOperation();
    // A drag counts as coming from this view when its source is either the view or its viewport.
    const bool fromThisView = event->source() == this || event->source() == viewport();
    // The prepare hook runs outside the undo group, the conclude hook inside it.
    beginUndoGroup();
    const bool done = performDragOperation(event->mimeData(), viewportToView(event->position()), fromThisView,
                                           event->dropAction() == Qt::MoveAction);
    if (m_processor && m_processor->implements(Op::HandleConcludeDragOperation))
        m_processor->handleConcludeDragOperation();
    endUndoGroup();
    // An unhandled drop is left unaccepted, so the drag source sees it as ignored.
    if (done) {
        // A move inside the view is done here: the source must not delete anything again.
        if (fromThisView)
            event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    viewport()->update();
}
