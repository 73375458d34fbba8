#include "editor/text/TextStorage.h"

#include "editor/text/TextCounters.h"

#include <algorithm>
#include <span>
#include <utility>

using platform::Range;

TextStorage::TextStorage(const QString& string, const TextAttributes& attributes)
    : AttributedString(string, attributes)
{
    reserveEditingRoom();
}

TextStorage::TextStorage(const AttributedString& string)
{
    assignWithoutReporting(string);
    reserveEditingRoom();
}

TextStorage::~TextStorage() = default;

qint64 TextStorage::wordCount() const { return m_counters ? m_counters->wordCount() : 0; }
qint64 TextStorage::characterCount() const { return m_counters ? m_counters->characterCount() : 0; }

void TextStorage::addObserver(TextStorageObserver* observer)
{
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void TextStorage::removeObserver(TextStorageObserver* observer) { m_observers.removeAll(observer); }

void TextStorage::willReplaceCharacters(Range range, qsizetype replacementLength)
{
    if (m_counters && m_counters->isReady())
        m_counters->willReplaceTextInRange(range, replacementLength);
}

void TextStorage::willReplaceWholeText()
{
    if (!m_passChangedCharacters) {
        // The text that goes is kept without a copy: its characters are the storage's no more.
        WholeTextChange change;
        change.before = snapshot(false);
        if (m_offeredChanges && m_offeredGeneration == m_changeGeneration && m_offeredChanges->lengthBefore() == length())
            change.changes = std::move(m_offeredChanges);
        m_wholeTextChange = std::move(change);
    }
    m_offeredChanges.reset();
}

void TextStorage::setAttributedString(const AttributedString& string)
{
    willReplaceWholeText();
    AttributedString::setAttributedString(string);
}

const TextChangeMap* TextStorage::wholeTextChanges()
{
    WholeTextChange* change = m_reportedWholeTextChange;
    // An observer's own edit since the pass ended leaves nothing to compare with.
    if (!change || change->generationAfter != m_changeGeneration)
        return nullptr;
    if (change->changes && change->changes->lengthAfter() != length())
        change->changes.reset();
    if (!change->changes) {
        const QString before = change->before.string();
        change->changes = std::make_shared<const TextChangeMap>(before, view(Range(0, length())));
    }
    return change->changes.get();
}

void TextStorage::offerWholeTextChanges(std::shared_ptr<const TextChangeMap> changes)
{
    m_offeredChanges = std::move(changes);
    m_offeredGeneration = m_changeGeneration;
}

const TextChangeMap* TextStorage::offeredWholeTextChanges(qsizetype lengthAfter) const
{
    if (!m_offeredChanges || m_offeredGeneration != m_changeGeneration || m_offeredChanges->lengthBefore() != length()
        || m_offeredChanges->lengthAfter() != lengthAfter)
        return nullptr;
    return m_offeredChanges.get();
}

void TextStorage::setAttributedString(const AttributedString& string, std::shared_ptr<TextBlockSplit> blocks)
{
    beginEditing();
    setAttributedString(string);
    m_blocks = std::move(blocks);
    endEditing();
}

void TextStorage::setAttributedString(AttributedString&& string, std::shared_ptr<TextBlockSplit> blocks)
{
    beginEditing();
    willReplaceWholeText();
    AttributedString::setAttributedString(std::move(string));
    m_blocks = std::move(blocks);
    endEditing();
}

std::vector<TextBlock> TextStorage::takeTextBlocks(qsizetype maximumBlockLength)
{
    std::vector<TextBlock> taken;
    if (m_blocks && m_blocks->maximumBlockLength == maximumBlockLength && m_blocks->textLength == length())
        taken = std::move(m_blocks->blocks);
    m_blocks.reset();
    return taken;
}

void TextStorage::didReplaceCharacters(Range range, qsizetype replacementLength, bool withAttributes)
{
    ++m_changeGeneration;
    m_passChangedCharacters = true;
    m_offeredChanges.reset();
    m_blocks.reset();
    if (m_counters && m_counters->isReady()) {
        // Within an editing pass the counts are posted once, when it ends: a pass that replaces
        // thousands of pieces would otherwise have the window show thousands of counts.
        m_counters->didReplaceTextInRange(range, m_editingDepth == 0);
        m_countersToPost = m_countersToPost || m_editingDepth > 0;
    }
    edited(TextStorageEditedCharacters | (withAttributes ? TextStorageEditedAttributes : 0), range,
           replacementLength - range.length);
}

void TextStorage::didChangeAttributes(Range range)
{
    edited(TextStorageEditedAttributes, range, 0);
}

void TextStorage::beginEditing() { ++m_editingDepth; }

void TextStorage::endEditing()
{
    Q_ASSERT(m_editingDepth > 0);
    if (m_editingDepth == 0 || --m_editingDepth > 0)
        return;
    if (std::exchange(m_countersToPost, false) && m_counters && m_counters->isReady())
        m_counters->notifyCountersUpdate();
    if (m_editedMask != 0 && !m_processing)
        processEditing();
}

namespace {
// Where a position stands once `range` has been replaced by characters `changeInLength` longer:
// within the old characters, at the start or the end of the new ones.
qsizetype positionAfterEdit(qsizetype position, bool isEnd, Range range, qsizetype changeInLength)
{
    if (position <= range.location)
        return position;
    if (position >= range.end())
        return position + changeInLength;
    return isEnd ? range.end() + changeInLength : range.location;
}
} // namespace

void TextStorage::edited(int editMask, Range range, qsizetype changeInLength)
{
    const Range newRange(range.location, range.length + changeInLength);
    if (m_editedMask == 0) {
        m_editedRange = newRange;
        m_changeInLength = changeInLength;
    } else {
        // Carry the pass's range over this edit, then join the two.
        const qsizetype start = positionAfterEdit(m_editedRange.location, false, range, changeInLength);
        const qsizetype end = positionAfterEdit(m_editedRange.end(), true, range, changeInLength);
        m_editedRange = Range(start, end - start).unionWith(newRange);
        m_changeInLength += changeInLength;
    }
    const bool characters = editMask & TextStorageEditedCharacters;
    if (m_characterEditsAreRanges
        && !(characters && (m_editedRanges.empty() || range.location > m_editedRanges.back().range.end()))) {
        m_characterEditsAreRanges = false;
        // Each range stands where it was made: every edit after it came after it.
        m_characterEdits.edits.reserve(m_editedRanges.size() + 1);
        for (const TextStorageEditedRange& made : m_editedRanges)
            m_characterEdits.edits.push_back(
                {made.range.location, made.range.length - made.changeInLength, made.range.length});
    }
    if (!characters)
        m_characterEdits.rangesJoinMore = true;
    else if (!m_characterEditsAreRanges)
        m_characterEdits.edits.push_back({range.location, range.length, range.length + changeInLength});
    m_characterEdits.exact.reset();
    noteEditedRange(range, changeInLength);
    m_editedMask |= editMask;
    if (m_editingDepth == 0 && !m_processing)
        processEditing();
}

void TextStorage::noteEditedRange(Range range, qsizetype changeInLength)
{
    std::vector<TextStorageEditedRange>& ranges = m_editedRanges;
    const Range newRange(range.location, range.length + changeInLength);
    // After all the others, as a pass that goes through the text from its start makes them.
    if (ranges.empty() || range.location > ranges.back().range.end()) {
        ranges.push_back({newRange, changeInLength});
        return;
    }
    // The first range that reaches the edit, and the one after the last that it reaches.
    const auto first = std::partition_point(ranges.begin(), ranges.end(), [&](const TextStorageEditedRange& edited) {
        return edited.range.end() < range.location;
    });
    auto last = std::partition_point(first, ranges.end(), [&](const TextStorageEditedRange& edited) {
        return edited.range.location <= range.end();
    });
    // Every range after an edit that changes the length moves. A pass may move a few times as
    // many ranges as it has in all; past that, the ranges after such an edit join it instead, so
    // that a pass that goes backwards through the text costs about what one going forwards costs.
    // (Attributes set over a stretch, as the attribute processors do at the end of a pass, move
    // nothing.)
    if (changeInLength != 0) {
        const qsizetype moved = ranges.end() - last;
        if (m_movedRanges + moved > 64 + 8 * qsizetype(ranges.size())) {
            m_characterEdits.rangesJoinMore = m_characterEdits.rangesJoinMore || last != ranges.end();
            last = ranges.end();
        } else {
            m_movedRanges += moved;
        }
    }
    qsizetype start = newRange.location;
    qsizetype end = newRange.end();
    qsizetype change = changeInLength;
    for (auto it = first; it != last; ++it) {
        start = std::min(start, positionAfterEdit(it->range.location, false, range, changeInLength));
        end = std::max(end, positionAfterEdit(it->range.end(), true, range, changeInLength));
        change += it->changeInLength;
    }
    if (changeInLength != 0)
        for (auto it = last; it != ranges.end(); ++it)
            it->range.location += changeInLength;
    const TextStorageEditedRange joined{Range(start, end - start), change};
    if (first == last) {
        ranges.insert(first, joined);
    } else {
        *first = joined;
        ranges.erase(first + 1, last);
    }
}

namespace {
// Changes of the characters, in text order and apart: `length` characters from `location` on in
// the text before them, replaced by `newLength` others.
struct CharacterChange {
    qsizetype location;
    qsizetype length;
    qsizetype newLength;
};

// The changes `first` and then `second` made (`second` in the text `first` left), as changes of
// the text before both; those that touch or overlap are joined. One walk through both.
void composeChanges(std::span<const CharacterChange> first, std::span<const CharacterChange> second,
                    std::vector<CharacterChange>& composed)
{
    size_t i = 0;
    size_t j = 0;
    qsizetype shift = 0;  // what the changes of `first` taken so far changed the length by
    // Where a change of `first` stands in the text between.
    const auto between = [&](size_t k) { return first[k].location + shift; };
    while (i < first.size() || j < second.size()) {
        if (j == second.size() || (i < first.size() && between(i) + first[i].newLength < second[j].location)) {
            composed.push_back(first[i]);
            shift += first[i].newLength - first[i].length;
            ++i;
            continue;
        }
        // A change of `second` with everything it touches, in the text between.
        qsizetype start = second[j].location;
        qsizetype end = second[j].location + second[j].length;
        qsizetype grown = second[j].newLength - second[j].length;
        ++j;
        const qsizetype shiftBefore = shift;
        for (;;) {
            if (i < first.size() && between(i) <= end) {
                start = std::min(start, between(i));
                end = std::max(end, between(i) + first[i].newLength);
                shift += first[i].newLength - first[i].length;
                ++i;
            } else if (j < second.size() && second[j].location <= end) {
                end = std::max(end, second[j].location + second[j].length);
                grown += second[j].newLength - second[j].length;
                ++j;
            } else {
                break;
            }
        }
        composed.push_back({start - shiftBefore, end - shift - (start - shiftBefore), end - start + grown});
    }
}
} // namespace

const std::vector<TextStorageEditedRange>& TextStorage::editedCharacterRanges() const
{
    const CharacterEdits& pass = m_reportedCharacterEdits ? *m_reportedCharacterEdits : m_characterEdits;
    if (!pass.rangesJoinMore)
        return editedRanges();
    if (pass.exact)
        return *pass.exact;
    // The edits in runs that go one way, forwards or backwards, each run a list of changes as it
    // is; then neighbouring lists composed, and their results, until one is left: an edit is taken
    // at most about log n times, and once in a pass that goes one way.
    std::vector<CharacterChange> changes;
    std::vector<size_t> lists;  // where each list starts in `changes`
    changes.reserve(pass.edits.size());
    enum class Way { Either, Forwards, Backwards };
    Way way = Way::Either;
    std::vector<CharacterChange> run;
    qsizetype runShift = 0;  // what the run changed the length by
    // Where the run's latest edit stands in the text as it left it.
    qsizetype latestStart = 0;
    qsizetype latestEnd = 0;
    const auto endRun = [&] {
        if (run.empty())
            return;
        if (way == Way::Backwards)
            std::reverse(run.begin(), run.end());
        lists.push_back(changes.size());
        changes.insert(changes.end(), run.begin(), run.end());
        run.clear();
        way = Way::Either;
        runShift = 0;
    };
    for (const CharacterEdit& edit : pass.edits) {
        // After all of the run's changes, or before all of them, touching none.
        const bool forwards = !run.empty() && way != Way::Backwards && edit.location > latestEnd;
        const bool backwards =
            !run.empty() && !forwards && way != Way::Forwards && edit.location + edit.length < latestStart;
        if (forwards || backwards)
            way = forwards ? Way::Forwards : Way::Backwards;
        else
            endRun();
        // One before all the others stands where it stood before the run.
        run.push_back({way == Way::Backwards ? edit.location : edit.location - runShift, edit.length, edit.newLength});
        runShift += edit.newLength - edit.length;
        latestStart = edit.location;
        latestEnd = edit.location + edit.newLength;
    }
    endRun();
    std::vector<CharacterChange> next;
    std::vector<size_t> nextLists;
    while (lists.size() > 1) {
        next.clear();
        nextLists.clear();
        next.reserve(changes.size());
        for (size_t k = 0; k < lists.size(); k += 2) {
            const auto list = [&](size_t index) {
                const size_t end = index + 1 < lists.size() ? lists[index + 1] : changes.size();
                return std::span<const CharacterChange>(changes.data() + lists[index], end - lists[index]);
            };
            nextLists.push_back(next.size());
            if (k + 1 < lists.size())
                composeChanges(list(k), list(k + 1), next);
            else
                next.insert(next.end(), list(k).begin(), list(k).end());
        }
        std::swap(changes, next);
        std::swap(lists, nextLists);
    }
    std::vector<TextStorageEditedRange> ranges;
    ranges.reserve(changes.size());
    qsizetype shift = 0;
    for (const CharacterChange& change : changes) {
        ranges.push_back({Range(change.location + shift, change.newLength), change.newLength - change.length});
        shift += change.newLength - change.length;
    }
    pass.exact = std::move(ranges);
    return *pass.exact;
}

void TextStorage::processEditing()
{
    // A pass whose edits come while the observers of another are told: its delegate and its
    // observers are told of its own edits.
    const std::vector<TextStorageEditedRange>* outer = std::exchange(m_reportedRanges, nullptr);
    const CharacterEdits* outerCharacterEdits = std::exchange(m_reportedCharacterEdits, nullptr);
    WholeTextChange* outerWholeText = std::exchange(m_reportedWholeTextChange, nullptr);
    m_processing = true;
    if (m_delegate)
        m_delegate->textStorageWillProcessEditing(*this);
    if (m_delegate)
        m_delegate->textStorageDidProcessEditing(*this);
    const int mask = m_editedMask;
    const Range range = m_editedRange;
    const qsizetype delta = m_changeInLength;
    const std::vector<TextStorageEditedRange> ranges = std::move(m_editedRanges);
    m_editedMask = 0;
    m_editedRange = Range();
    m_changeInLength = 0;
    m_editedRanges.clear();
    m_movedRanges = 0;
    const CharacterEdits characterEdits = std::exchange(m_characterEdits, CharacterEdits());
    m_characterEditsAreRanges = true;
    std::optional<WholeTextChange> wholeText = std::exchange(m_wholeTextChange, std::nullopt);
    if (wholeText)
        wholeText->generationAfter = m_changeGeneration;
    m_passChangedCharacters = false;
    // Observers may edit again (a view adjusting its selection does not); such an edit starts
    // a pass of its own, told in full before the observers of this one go on.
    m_processing = false;
    const QList<TextStorageObserver*> observers = m_observers;
    for (TextStorageObserver* observer : observers) {
        m_reportedRanges = &ranges;
        m_reportedCharacterEdits = &characterEdits;
        m_reportedWholeTextChange = wholeText ? &*wholeText : nullptr;
        observer->textStorageEdited(*this, mask, range, delta, range);
    }
    m_reportedRanges = outer;
    m_reportedCharacterEdits = outerCharacterEdits;
    m_reportedWholeTextChange = outerWholeText;
}
