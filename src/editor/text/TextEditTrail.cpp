#include "editor/text/TextEditTrail.h"

#include <algorithm>

using platform::Range;

TextEditTrail::TextEditTrail(const TextStorage& storage)
    : m_storage(&storage), m_generation(storage.changeGeneration()), m_length(storage.length())
{
}

void TextEditTrail::follow(const TextStorage& storage, int editMask,
                           const std::vector<TextStorageEditedRange>& characters,
                           const std::vector<TextStorageEditedRange>& edited)
{
    if (m_lost)
        return;
    if (&storage != m_storage) {
        m_lost = true;
        return;
    }
    if (editMask & TextStorageEditedCharacters) {
        followCharacters(characters);
        m_generation = storage.changeGeneration();
        // A pass told out of its order (one made while the observers of another were told) would
        // leave the trail describing another text.
        if (m_length != storage.length()) {
            m_lost = true;
            return;
        }
    }
    // Attributes set in a pass that changed characters too may lie anywhere among its stretches:
    // all of them are taken, which only makes the patches larger.
    if (editMask & TextStorageEditedAttributes)
        followAttributes(edited);
}

bool TextEditTrail::follows(const TextStorage& storage) const
{
    return !m_lost && &storage == m_storage && storage.changeGeneration() == m_generation
           && storage.length() == m_length;
}

void TextEditTrail::followCharacters(const std::vector<TextStorageEditedRange>& edits)
{
    // The pass's edits where they stood before it: what they replaced, and how long it is now.
    struct Edit {
        qsizetype start;
        qsizetype end;
        qsizetype newLength;
    };
    std::vector<Edit> pass;
    pass.reserve(edits.size());
    qsizetype moved = 0;
    for (const TextStorageEditedRange& edit : edits) {
        const qsizetype start = edit.range.location - moved;
        pass.push_back({start, start + edit.range.length - edit.changeInLength, edit.range.length});
        moved += edit.changeInLength;
    }
    m_length += moved;

    // One walk through both, in the text before the pass: a change so far stands at its place
    // then moved by the changes before it. An edit takes in every change and edit it touches.
    std::vector<Change> joined;
    joined.reserve(m_changes.size() + pass.size());
    size_t i = 0;
    size_t j = 0;
    qsizetype shift = 0;  // what the changes taken so far changed the length by
    const auto nowStart = [&](size_t k) { return m_changes[k].then.location + shift; };
    while (i < m_changes.size() || j < pass.size()) {
        if (j == pass.size() || (i < m_changes.size() && nowStart(i) + m_changes[i].nowLength < pass[j].start)) {
            shift += m_changes[i].nowLength - m_changes[i].then.length;
            joined.push_back(m_changes[i++]);
            continue;
        }
        qsizetype start = pass[j].start;
        qsizetype end = pass[j].end;
        qsizetype grown = pass[j].newLength - (pass[j].end - pass[j].start);
        ++j;
        const qsizetype shiftBefore = shift;
        for (;;) {
            if (i < m_changes.size() && nowStart(i) <= end) {
                const qsizetype changeStart = nowStart(i);
                start = std::min(start, changeStart);
                end = std::max(end, changeStart + m_changes[i].nowLength);
                shift += m_changes[i].nowLength - m_changes[i].then.length;
                ++i;
            } else if (j < pass.size() && pass[j].start <= end) {
                end = std::max(end, pass[j].end);
                grown += pass[j].newLength - (pass[j].end - pass[j].start);
                ++j;
            } else {
                break;
            }
        }
        // An edit that replaced nothing with nothing changed nothing.
        const qsizetype thenStart = start - shiftBefore;
        const Change change{Range(thenStart, end - shift - thenStart), end - start + grown};
        if (change.then.length > 0 || change.nowLength > 0)
            joined.push_back(change);
    }
    m_changes = std::move(joined);
}

void TextEditTrail::followAttributes(const std::vector<TextStorageEditedRange>& edits)
{
    // The edits are in text order and apart, so one walk through the changes takes each position
    // now to the text as it stood then; one within a change goes to its edge.
    size_t next = 0;      // the first change that may hold the position
    qsizetype shift = 0;  // what the changes before it changed the length by
    const auto then = [&](qsizetype position, bool isEnd) {
        for (; next < m_changes.size(); ++next) {
            const Change& change = m_changes[next];
            const qsizetype start = change.then.location + shift;
            if (position < start)
                break;
            if (position <= start + change.nowLength) {
                if (position == start)
                    return change.then.location;
                return isEnd || position == start + change.nowLength ? change.then.end() : change.then.location;
            }
            shift += change.nowLength - change.then.length;
        }
        return position - shift;
    };
    std::vector<Range> stretches;
    stretches.reserve(edits.size());
    for (const TextStorageEditedRange& edit : edits) {
        const qsizetype start = then(edit.range.location, false);
        const qsizetype end = then(edit.range.end(), true);
        if (end > start)
            stretches.push_back(Range(start, end - start));
    }
    if (stretches.empty())
        return;
    // Joined with those so far where they touch, in one walk through both.
    std::vector<Range> joined;
    joined.reserve(m_attributes.size() + stretches.size());
    const auto add = [&](Range range) {
        if (!joined.empty() && range.location <= joined.back().end()) {
            const qsizetype end = std::max(joined.back().end(), range.end());
            joined.back().length = end - joined.back().location;
        } else {
            joined.push_back(range);
        }
    };
    size_t i = 0;
    size_t j = 0;
    while (i < m_attributes.size() || j < stretches.size()) {
        if (j == stretches.size() || (i < m_attributes.size() && m_attributes[i].location <= stretches[j].location))
            add(m_attributes[i++]);
        else
            add(stretches[j++]);
    }
    m_attributes = std::move(joined);
}

namespace {
// Whether an edit that stands at [start, end) reaches a piece of the same text: it holds some of
// the piece's characters, or characters went from inside it; an empty piece, also when the edit
// only touches it.
bool reaches(Range piece, qsizetype start, qsizetype end)
{
    if (piece.length == 0)
        return start <= piece.location && piece.location <= end;
    if (end > start)
        return start < piece.end() && end > piece.location;
    return piece.location < start && start < piece.end();
}
} // namespace

QList<bool> TextEditTrail::reachedNow(const QList<Range>& pieces) const
{
    QList<bool> reached(pieces.size(), false);
    size_t first = 0;
    qsizetype shift = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Range piece = pieces[i];
        while (first < m_changes.size()
               && m_changes[first].then.location + shift + m_changes[first].nowLength < piece.location) {
            shift += m_changes[first].nowLength - m_changes[first].then.length;
            ++first;
        }
        qsizetype at = shift;
        for (size_t k = first; k < m_changes.size(); ++k) {
            const qsizetype start = m_changes[k].then.location + at;
            if (start > piece.end())
                break;
            if (reaches(piece, start, start + m_changes[k].nowLength)) {
                reached[i] = true;
                break;
            }
            at += m_changes[k].nowLength - m_changes[k].then.length;
        }
    }
    return reached;
}

TextEditTrail::Carried TextEditTrail::carry(const QList<Range>& pieces, const QList<qsizetype>& replacementLengths) const
{
    Carried carried;
    const qsizetype count = pieces.size();
    const auto grows = [&](qsizetype i) { return replacementLengths[i] - pieces[i].length; };

    // Which pieces a change reached.
    QList<bool> dropped(count, false);
    size_t first = 0;
    for (qsizetype i = 0; i < count; ++i) {
        while (first < m_changes.size() && m_changes[first].then.end() < pieces[i].location)
            ++first;
        for (size_t k = first; k < m_changes.size() && m_changes[k].then.location <= pieces[i].end(); ++k)
            if (reaches(pieces[i], m_changes[k].then.location, m_changes[k].then.end())) {
                dropped[i] = true;
                break;
            }
    }

    // The others, moved by the changes before them.
    QList<qsizetype> keptAt(count, -1);
    size_t following = 0;
    qsizetype shift = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (dropped[i])
            continue;
        while (following < m_changes.size() && m_changes[following].then.end() <= pieces[i].location) {
            shift += m_changes[following].nowLength - m_changes[following].then.length;
            ++following;
        }
        keptAt[i] = carried.kept.size();
        carried.kept.append(i);
        carried.keptNow.append(Range(pieces[i].location + shift, pieces[i].length));
    }

    // The patches, in the text as it stood then: each change with the pieces it reached, and each
    // stretch whose attributes changed, taken out to the edges of the pieces it cuts through;
    // joined where they touch.
    struct Item {
        qsizetype start;
        qsizetype end;
        qsizetype grown;
    };
    std::vector<Item> items;
    for (const Change& change : m_changes)
        items.push_back({change.then.location, change.then.end(), change.nowLength - change.then.length});
    for (qsizetype i = 0; i < count; ++i)
        if (dropped[i])
            items.push_back({pieces[i].location, pieces[i].end(), 0});
    for (const Range& range : m_attributes)
        items.push_back({range.location, range.end(), 0});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
    // The piece a position falls strictly within, if any.
    const auto cutPiece = [&](qsizetype position) -> qsizetype {
        const auto it = std::partition_point(pieces.begin(), pieces.end(),
                                             [&](const Range& piece) { return piece.end() <= position; });
        return it != pieces.end() && it->location < position ? qsizetype(it - pieces.begin()) : -1;
    };
    const auto empty = [&](qsizetype i) { return pieces[i].length == 0; };
    qsizetype changeShift = 0;  // of the changes in the patches so far
    qsizetype pieceShift = 0;   // of the pieces before the patch
    qsizetype piece = 0;        // the first piece not yet before a patch
    size_t next = 0;
    while (next < items.size()) {
        qsizetype start = items[next].start;
        qsizetype end = items[next].end;
        qsizetype grown = items[next].grown;
        ++next;
        if (const qsizetype cut = cutPiece(start); cut >= 0)
            start = pieces[cut].location;
        for (;;) {
            if (next < items.size() && items[next].start <= end) {
                end = std::max(end, items[next].end);
                grown += items[next].grown;
                ++next;
            } else if (const qsizetype cut = cutPiece(end); cut >= 0) {
                end = pieces[cut].end();
            } else {
                break;
            }
        }
        // An empty piece at the patch's start stands before it unless a change reached it; one at
        // its end stands within it, as its replacement took the attributes of what it follows.
        while (piece < count
               && (pieces[piece].end() < start || (pieces[piece].end() == start && !(empty(piece) && dropped[piece])))) {
            pieceShift += grows(piece);
            ++piece;
        }
        const qsizetype replacedStart = start + pieceShift;
        Carried::Patch patch;
        while (piece < count && pieces[piece].end() <= end) {
            if (!dropped[piece])
                patch.kept.append(keptAt[piece]);
            pieceShift += grows(piece);
            ++piece;
        }
        patch.replaced = Range(replacedStart, end + pieceShift - replacedStart);
        const qsizetype nowStart = start + changeShift;
        changeShift += grown;
        patch.now = Range(nowStart, end + changeShift - nowStart);
        carried.patches.push_back(std::move(patch));
    }
    return carried;
}
