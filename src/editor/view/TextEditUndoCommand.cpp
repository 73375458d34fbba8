#include "editor/view/TextEditUndoCommand.h"

#include "platform/Localization.h"

using platform::Range;

TextEditUndoCommand::TextEditUndoCommand(TextEditUndoTarget* view, bool typing, Range selectionBefore)
    : m_view(view), m_typing(typing), m_selectionBefore(selectionBefore), m_selectionAfter(selectionBefore)
{
    setText(typing ? platform::localized("Typing") : platform::localized("Change"));
}

bool TextEditUndoCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const TextEditUndoCommand*>(other);
    if (!m_typing || !next->m_typing || m_changes.isEmpty() || next->m_changes.size() != 1)
        return false;
    const Change& last = m_changes.last();
    const Change& incoming = next->m_changes.first();
    // Only typing that carries on right where the last keystroke ended.
    if (incoming.before.location != last.after.end() || incoming.before.length != 0)
        return false;
    m_changes.append(incoming);
    m_selectionAfter = next->m_selectionAfter;
    return true;
}

void TextEditUndoCommand::undo()
{
    for (qsizetype i = m_changes.size() - 1; i >= 0; --i) {
        const Change& change = m_changes.at(i);
        m_view->applyUndoChange(change.after, change.oldText);
    }
    m_view->setSelectedRange(m_selectionBefore);
}

void TextEditUndoCommand::redo()
{
    if (m_applied) {
        m_applied = false;  // pushed after the fact: nothing to do the first time
        return;
    }
    for (const Change& change : m_changes)
        m_view->applyUndoChange(change.before, change.newText);
    m_view->setSelectedRange(m_selectionAfter);
}
