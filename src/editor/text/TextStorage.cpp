#include "editor/text/TextStorage.h"

#include "editor/text/TextCounters.h"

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

void TextStorage::setAttributedString(const AttributedString& string, std::shared_ptr<TextBlockSplit> blocks)
{
    beginEditing();
    setAttributedString(string);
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
    m_blocks.reset();
    if (m_counters && m_counters->isReady())
        m_counters->didReplaceTextInRange(range);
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
    if (m_editingDepth > 0 && --m_editingDepth == 0 && m_editedMask != 0 && !m_processing)
        processEditing();
}

void TextStorage::edited(int editMask, Range range, qsizetype changeInLength)
{
    const Range newRange(range.location, range.length + changeInLength);
    if (m_editedMask == 0) {
        m_editedRange = newRange;
        m_changeInLength = changeInLength;
    } else {
        // Carry the pass's range over this edit, then join the two.
        auto map = [&](qsizetype position, bool isEnd) {
            if (position <= range.location)
                return position;
            if (position >= range.end())
                return position + changeInLength;
            return isEnd ? newRange.end() : range.location;
        };
        const qsizetype start = map(m_editedRange.location, false);
        const qsizetype end = map(m_editedRange.end(), true);
        m_editedRange = Range(start, end - start).unionWith(newRange);
        m_changeInLength += changeInLength;
    }
    m_editedMask |= editMask;
    if (m_editingDepth == 0 && !m_processing)
        processEditing();
}

void TextStorage::processEditing()
{
    m_processing = true;
    if (m_delegate)
        m_delegate->textStorageWillProcessEditing(*this);
    if (m_delegate)
        m_delegate->textStorageDidProcessEditing(*this);
    const int mask = m_editedMask;
    const Range range = m_editedRange;
    const qsizetype delta = m_changeInLength;
    m_editedMask = 0;
    m_editedRange = Range();
    m_changeInLength = 0;
    // Observers may edit again (a view adjusting its selection does not); such an edit starts
    // a pass of its own.
    m_processing = false;
    const QList<TextStorageObserver*> observers = m_observers;
    for (TextStorageObserver* observer : observers)
        observer->textStorageEdited(*this, mask, range, delta, range);
}
