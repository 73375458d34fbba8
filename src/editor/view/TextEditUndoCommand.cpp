#include "editor/view/TextEditUndoCommand.h"

#include "platform/Localization.h"

#include <algorithm>
#include <limits>

using platform::Range;

void TextEditUndoPieces::add(qsizetype gap, qsizetype oldLength, qsizetype newLength)
{
    constexpr qsizetype most = std::numeric_limits<quint32>::max();
    for (; gap > most; gap -= most)
        pieces.push_back({quint32(most), 0, 0});
    while (oldLength > most || newLength > most) {
        const qsizetype oldPart = std::min(oldLength, most);
        const qsizetype newPart = std::min(newLength, most);
        pieces.push_back({quint32(gap), quint32(oldPart), quint32(newPart)});
        gap = 0;
        oldLength -= oldPart;
        newLength -= newPart;
    }
    pieces.push_back({quint32(gap), quint32(oldLength), quint32(newLength)});
}

void TextEditUndoPieces::Side::append(const AttributedString& text, Range range)
{
    characters.append(text.view(range));
    for (qsizetype at = range.location; at < range.end();) {
        Range run;
        const TextAttributes attributes = text.attributesAtIndex(at, &run);
        const qsizetype end = std::min(range.end(), std::max(run.end(), at + 1));
        const qsizetype length = runs.length();
        // Pieces of one run one after another make one run: they join the last with no lookup.
        if (length > 0 && runs.attributesAt(length - 1) == attributes)
            runs.replace(Range(length, 0), end - at);
        else
            runs.replace(Range(length, 0), end - at, &attributes);
        at = end;
    }
}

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
    QList<TextEditUndoTarget::Replacement> replacements;
    replacements.reserve(m_changes.size());
    // Changes that went through the text in order, each after the new text of the one before
    // (a Replace All, typing that goes on), are undone in that order too: each is then found
    // where the ones before it, undone already, left it, and the text is gone through once, one
    // way, as when they were made. Other changes are undone from the last back.
    const bool inTextOrder = std::adjacent_find(m_changes.cbegin(), m_changes.cend(), [](const Change& a, const Change& b) {
                                 return b.before.location < a.after.end();
                             }) == m_changes.cend();
    if (inTextOrder) {
        qsizetype shift = 0;
        for (Change& change : m_changes) {
            replacements.append({Range(change.after.location - shift, change.after.length), &change.oldText,
                                 &change.newText, change.pieces.get(), true});
            shift += change.after.length - change.before.length;
        }
    } else {
        for (qsizetype i = m_changes.size() - 1; i >= 0; --i) {
            Change& change = m_changes[i];
            replacements.append({change.after, &change.oldText, &change.newText, change.pieces.get(), true});
        }
    }
    m_view->applyUndoChanges(replacements);
    m_view->setSelectedRange(m_selectionBefore);
}

void TextEditUndoCommand::redo()
{
    if (m_applied) {
        m_applied = false;  // pushed after the fact: nothing to do the first time
        return;
    }
    QList<TextEditUndoTarget::Replacement> replacements;
    replacements.reserve(m_changes.size());
    for (Change& change : m_changes)
        replacements.append({change.before, &change.newText, &change.oldText, change.pieces.get(), false});
    m_view->applyUndoChanges(replacements);
    m_view->setSelectedRange(m_selectionAfter);
}
