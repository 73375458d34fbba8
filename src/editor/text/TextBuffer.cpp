#include "editor/text/TextBuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

bool endsLine(char16_t c, bool paragraphsOnly)
{
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2029 || (!paragraphsOnly && c == 0x2028);
}

// Whether a run of 16 characters may hold a line ending: a test without branches, which the
// compiler turns into a few vector instructions; a run it lets through is looked at one by one.
bool mayEndLine(const char16_t* run)
{
    bool any = false;
    for (int k = 0; k < 16; ++k) {
        const char16_t c = run[k];
        any |= (c <= 0x0D) | (c == 0x0085) | ((c & 0xFFFE) == 0x2028);
    }
    return any;
}

// Within one contiguous stretch [data + from, data + to).
qsizetype firstLineEnd(const char16_t* data, qsizetype from, qsizetype to, bool paragraphsOnly)
{
    qsizetype i = from;
    while (i < to) {
        if (to - i >= 16 && !mayEndLine(data + i)) {
            i += 16;
            continue;
        }
        const qsizetype stop = std::min(to, i + 16);
        for (; i < stop; ++i)
            if (endsLine(data[i], paragraphsOnly))
                return i;
    }
    return to;
}

qsizetype lastLineEnd(const char16_t* data, qsizetype from, qsizetype to, bool paragraphsOnly)
{
    qsizetype i = to;
    while (i > from) {
        if (i - from >= 16 && !mayEndLine(data + i - 16)) {
            i -= 16;
            continue;
        }
        const qsizetype stop = std::max(from, i - 16);
        for (; i > stop; --i)
            if (endsLine(data[i - 1], paragraphsOnly))
                return i - 1;
    }
    return -1;
}

// The first index of [from, to) of one contiguous stretch whose character is not of the class,
// or `to`: a block of characters at a time, one by one only in the block that holds it.
qsizetype firstOutside(const char16_t* data, qsizetype from, qsizetype to, TextBuffer::CharacterClass inRun)
{
    constexpr qsizetype block = 256;
    for (qsizetype i = from; i < to; i += block) {
        const qsizetype end = std::min(to, i + block);
        quint16 all = 0xFFFF;
        for (qsizetype k = i; k < end; ++k)
            all &= inRun(data[k]);
        if (all)
            continue;
        for (qsizetype k = i; k < end; ++k)
            if (!inRun(data[k]))
                return k;
    }
    return to;
}

// How far on each side of the gap a snapshot copies the characters rather than share them:
// edits within that stretch while the snapshot lives (a writer typing and correcting during an
// autosave) write in place.
constexpr qsizetype kSnapshotMargin = 64 * 1024;

// How much of a snapshot that may be taken back is copied at a time: the edit that takes it back
// waits for at most that much.
constexpr qsizetype kTakenBackStretch = 256 * 1024;

} // namespace

// The snapshot's text: [0, headEnd) of buffer, then near, then [tailStart, tailEnd) of buffer.
// The buffer's characters outside those two stretches may be written by the text's thread
// while the snapshot is read on another: they are never read through it. A snapshot that may be
// taken back has its buffer read, and let go when it is taken back, under the lock.
struct TextBuffer::Snapshot::Parts {
    mutable QString buffer;
    qsizetype headEnd = 0;
    QString near;
    qsizetype tailStart = 0;
    qsizetype tailEnd = 0;
    bool mayBeTakenBack = false;
    mutable std::mutex lock;
    mutable bool takenBack = false;
};

qsizetype TextBuffer::Snapshot::length() const
{
    return m_parts ? m_parts->headEnd + m_parts->near.size() + (m_parts->tailEnd - m_parts->tailStart) : 0;
}

QString TextBuffer::Snapshot::toString(bool* takenBack) const
{
    if (takenBack)
        *takenBack = false;
    if (!m_parts)
        return {};
    const Parts& parts = *m_parts;
    if (!parts.mayBeTakenBack && parts.near.isEmpty() && parts.headEnd == parts.tailStart
        && parts.tailEnd == parts.buffer.size())
        return parts.buffer;  // no gap: the buffer is the text
    QString text;
    text.reserve(length());
    if (!parts.mayBeTakenBack) {
        const QStringView buffer(parts.buffer);
        text.append(buffer.first(parts.headEnd));
        text.append(parts.near);
        text.append(buffer.sliced(parts.tailStart, parts.tailEnd - parts.tailStart));
        return text;
    }
    // A stretch at a time, each under the lock, for as long as the text has not taken it back.
    const auto copy = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to; at += kTakenBackStretch) {
            const std::lock_guard<std::mutex> guard(parts.lock);
            if (parts.takenBack)
                return false;
            text.append(QStringView(parts.buffer).sliced(at, std::min(kTakenBackStretch, to - at)));
        }
        return true;
    };
    if (!copy(0, parts.headEnd))
        return takeBack(takenBack);
    text.append(parts.near);
    if (!copy(parts.tailStart, parts.tailEnd))
        return takeBack(takenBack);
    return text;
}

QString TextBuffer::Snapshot::takeBack(bool* takenBack)
{
    if (takenBack)
        *takenBack = true;
    return {};
}

TextBuffer::Snapshot TextBuffer::snapshot(SnapshotUse use) const
{
    if (m_buffer.isDetached()) {
        m_snapshotWindows.clear();
        m_sharedOtherwise = false;
    }
    auto parts = std::make_shared<Snapshot::Parts>();
    parts->buffer = m_buffer;
    parts->mayBeTakenBack = use == SnapshotUse::MayBeTakenBack;
    const qsizetype size = m_buffer.size();
    const qsizetype gapEnd = m_gapStart + m_gapLength;
    if (m_gapLength == 0 || m_sharedOtherwise) {
        // Nothing to write in place (no gap), or the buffer is shared otherwise already: the
        // snapshot shares all of it, and the next edit takes it back or gives this text a copy.
        parts->headEnd = m_gapStart;
        parts->tailStart = gapEnd;
        parts->tailEnd = size;
        // Read without a copy, it may hand the buffer itself on.
        if (!parts->mayBeTakenBack)
            shareOtherwise();
        else if (!m_sharedOtherwise)
            m_snapshotWindows.push_back(SnapshotWindow{parts, m_buffer.constData(), 0, 0});
    } else {
        const qsizetype from = std::max<qsizetype>(0, m_gapStart - kSnapshotMargin);
        const qsizetype to = std::min(size, gapEnd + kSnapshotMargin);
        const QStringView buffer(m_buffer);
        parts->headEnd = from;
        parts->near.reserve((m_gapStart - from) + (to - gapEnd));
        parts->near.append(buffer.sliced(from, m_gapStart - from));
        parts->near.append(buffer.sliced(gapEnd, to - gapEnd));
        parts->tailStart = to;
        parts->tailEnd = size;
        m_snapshotWindows.push_back(SnapshotWindow{parts, m_buffer.constData(), from, to});
    }
    Snapshot snapshot;
    snapshot.m_parts = std::move(parts);
    return snapshot;
}

TextBuffer::TextBuffer(const QString& text) : m_buffer(text)
{
    // Shared with the string it was made from until either side is edited.
    m_sharedOtherwise = !m_buffer.isDetached();
}

TextBuffer::TextBuffer(const TextBuffer& other)
    : m_buffer(other.m_buffer), m_gapStart(other.m_gapStart), m_gapLength(other.m_gapLength), m_whole(other.m_whole),
      m_wholeIsCurrent(other.m_wholeIsCurrent), m_forward(other.m_forward), m_backward(other.m_backward),
      m_firstTerminator(other.m_firstTerminator), m_runs{other.m_runs[0], other.m_runs[1]}
{
    // Now shared with this copy too: neither side writes in place any more.
    other.shareOtherwise();
    m_sharedOtherwise = !m_buffer.isDetached();
}

TextBuffer& TextBuffer::operator=(const TextBuffer& other)
{
    if (this == &other)
        return *this;
    TextBuffer copy(other);
    *this = std::move(copy);
    return *this;
}

TextBuffer TextBuffer::keptCopy() const
{
    // The whole string, shared as it is, is the smaller of the two.
    if (m_wholeIsCurrent && m_gapLength > 0)
        return TextBuffer(m_whole);
    TextBuffer copy(*this);
    copy.m_whole = QString();
    copy.m_wholeIsCurrent = false;
    return copy;
}

bool TextBuffer::writableInPlace(qsizetype from, qsizetype to) const
{
    if (m_buffer.isDetached()) {
        m_snapshotWindows.clear();
        m_sharedOtherwise = false;
        return true;
    }
    if (m_sharedOtherwise)
        return false;
    // The snapshots that read [from, to): the edit writes in place only when each may be taken
    // back (a snapshot kept through it has the text copied, and the others keep their reading).
    std::erase_if(m_snapshotWindows, [&](const SnapshotWindow& window) {
        return window.snapshot.expired() || window.data != m_buffer.constData();  // gone, its characters with it
    });
    const auto reads = [&](const SnapshotWindow& window) { return from < window.from || to > window.to; };
    for (const SnapshotWindow& window : m_snapshotWindows) {
        const std::shared_ptr<const Snapshot::Parts> parts = window.snapshot.lock();
        if (parts && !parts->mayBeTakenBack && reads(window))
            return false;
    }
    std::erase_if(m_snapshotWindows, [&](const SnapshotWindow& window) {
        if (!reads(window))
            return false;
        if (const std::shared_ptr<const Snapshot::Parts> parts = window.snapshot.lock()) {
            const std::lock_guard<std::mutex> guard(parts->lock);
            parts->takenBack = true;
            parts->buffer = QString();
        }
        return true;
    });
    return true;
}

QChar* TextBuffer::writableData(qsizetype from, qsizetype to) const
{
    if (writableInPlace(from, to))
        return const_cast<QChar*>(m_buffer.constData());
    m_snapshotWindows.clear();
    m_sharedOtherwise = false;
    return m_buffer.data();  // a copy of its own first
}

qsizetype TextBuffer::endOfRun(qsizetype from, CharacterClass inRun) const
{
    for (const Run& run : m_runs)
        if (run.inRun == inRun && run.from == from)
            return run.end;
    // The first characters one by one: most runs asked about are short.
    qsizetype end = from;
    const qsizetype total = length();
    const qsizetype first = std::min(total, from + 32);
    while (end < first && inRun(at(end).unicode()))
        ++end;
    if (end == first && end < total) {
        const char16_t* data = reinterpret_cast<const char16_t*>(m_buffer.constData());
        if (end < m_gapStart)
            end = firstOutside(data, end, m_gapStart, inRun);
        if (end >= m_gapStart)
            end = firstOutside(data, end + m_gapLength, total + m_gapLength, inRun) - m_gapLength;
    }
    // The answer takes the place of the last one for its class, else of the older of the two.
    Run* slot = m_runs[0].inRun == inRun ? &m_runs[0] : m_runs[1].inRun == inRun ? &m_runs[1] : nullptr;
    if (!slot) {
        m_runs[0] = m_runs[1];
        slot = &m_runs[1];
    }
    *slot = Run{inRun, from, end};
    return end;
}

void TextBuffer::keepRunsThrough(qsizetype position, qsizetype count, QStringView replacement)
{
    const qsizetype removedEnd = position + count;
    const qsizetype change = replacement.size() - count;
    for (Run& run : m_runs) {
        if (!run.inRun)
            continue;
        const auto allInRun = [&] {
            return std::all_of(replacement.begin(), replacement.end(), [&](QChar c) { return run.inRun(c.unicode()) != 0; });
        };
        if (removedEnd < run.from || (removedEnd == run.from && position < run.from)) {
            // Before the run: it moves.
            run.from += change;
            run.end += change;
        } else if (position >= run.from && removedEnd <= run.end && allInRun()) {
            run.end += change;
        } else if (position == run.from && removedEnd == run.from) {
            // Other characters put before the run.
            run.from += change;
            run.end += change;
        } else if (position <= run.end) {
            run = Run();
        }
    }
}

qsizetype TextBuffer::indexOfLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const
{
    // Nothing ends a line in [m_forward.from, m_forward.found), and what is at found ends one
    // (or found is the end of the search): any start in between finds the same.
    if (m_forward.from >= 0 && m_forward.paragraphsOnly == paragraphsOnly && m_forward.to == to
        && m_forward.from <= from && from <= m_forward.found)
        return m_forward.found;
    const qsizetype found = searchLineTerminator(from, to, paragraphsOnly);
    m_forward = LineSearch{from, to, found, paragraphsOnly};
    return found;
}

qsizetype TextBuffer::firstLineTerminator() const
{
    if (m_firstTerminator < 0)
        m_firstTerminator = searchLineTerminator(0, length(), false);
    return m_firstTerminator;
}

qsizetype TextBuffer::searchLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const
{
    const char16_t* data = reinterpret_cast<const char16_t*>(m_buffer.constData());
    // Before the gap, then after it, in the buffer's own indexes.
    if (from < m_gapStart) {
        const qsizetype end = std::min(to, m_gapStart);
        const qsizetype found = firstLineEnd(data, from, end, paragraphsOnly);
        if (found < end || end == to)
            return found;
        from = end;
    }
    return firstLineEnd(data, from + m_gapLength, to + m_gapLength, paragraphsOnly) - m_gapLength;
}

qsizetype TextBuffer::lastIndexOfLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const
{
    // Nothing ends a line in (m_backward.found, m_backward.to) from m_backward.from on, and what
    // is at found ends one (or there is none): any end in between finds the same.
    if (m_backward.from >= 0 && m_backward.paragraphsOnly == paragraphsOnly && m_backward.from == from
        && m_backward.found < to && to <= m_backward.to)
        return m_backward.found;
    const qsizetype found = searchLastLineTerminator(from, to, paragraphsOnly);
    m_backward = LineSearch{from, to, found, paragraphsOnly};
    return found;
}

qsizetype TextBuffer::searchLastLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const
{
    const char16_t* data = reinterpret_cast<const char16_t*>(m_buffer.constData());
    if (to > m_gapStart) {
        const qsizetype begin = std::max(from, m_gapStart);
        const qsizetype found = lastLineEnd(data, begin + m_gapLength, to + m_gapLength, paragraphsOnly);
        if (found >= 0)
            return found - m_gapLength;
        if (begin == from)
            return -1;
        to = begin;
    }
    return lastLineEnd(data, from, to, paragraphsOnly);
}

QString TextBuffer::mid(qsizetype position, qsizetype count) const
{
    Q_ASSERT(position >= 0 && count >= 0 && position + count <= length());
    if (position + count <= m_gapStart || position >= m_gapStart)
        return view(position, count).toString();
    QString result;
    result.reserve(count);
    const qsizetype before = m_gapStart - position;
    result.append(QStringView(m_buffer).mid(position, before));
    result.append(QStringView(m_buffer).mid(m_gapStart + m_gapLength, count - before));
    return result;
}

QStringView TextBuffer::view(qsizetype position, qsizetype count) const
{
    Q_ASSERT(position >= 0 && count >= 0 && position + count <= length());
    if (position + count <= m_gapStart)
        return QStringView(m_buffer).mid(position, count);
    if (position >= m_gapStart)
        return QStringView(m_buffer).mid(position + m_gapLength, count);
    // The range straddles the gap: move the gap to whichever side needs fewer moves.
    if (m_gapStart - position < position + count - m_gapStart)
        moveGapTo(position);
    else
        moveGapTo(position + count);
    return view(position, count);
}

QString TextBuffer::toString() const
{
    if (m_gapLength == 0) {
        // Shared as it is: no edit may write in place now.
        shareOtherwise();
        return m_buffer;
    }
    if (!m_wholeIsCurrent) {
        m_whole = mid(0, length());
        m_wholeIsCurrent = true;
    }
    return m_whole;
}

void TextBuffer::moveGapTo(qsizetype position) const
{
    if (position == m_gapStart || m_gapLength == 0) {
        m_gapStart = position;
        return;
    }
    if (position < m_gapStart) {
        const qsizetype count = m_gapStart - position;
        QChar* data = writableData(position + m_gapLength, m_gapStart + m_gapLength);
        std::memmove(data + position + m_gapLength, data + position, size_t(count) * sizeof(QChar));
    } else {
        const qsizetype count = position - m_gapStart;
        QChar* data = writableData(m_gapStart, position);
        std::memmove(data + m_gapStart, data + m_gapStart + m_gapLength, size_t(count) * sizeof(QChar));
    }
    m_gapStart = position;
}

void TextBuffer::ensureGap(qsizetype needed)
{
    if (m_gapLength >= needed)
        return;
    // Grow in proportion to the text so that refilling the gap is amortised over many edits, and
    // leave room after a large insertion too: the first keystroke after a document is read
    // then costs what it inserts, not a copy of the whole text.
    const qsizetype extra = needed - m_gapLength + std::max<qsizetype>(1024, (length() + needed) / 8);
    const qsizetype oldSize = m_buffer.size();
    const qsizetype tail = oldSize - (m_gapStart + m_gapLength);
    // Resizing moves the characters: snapshots that may be taken back are, and a buffer held
    // otherwise still is copied.
    writableInPlace(0, oldSize);
    m_snapshotWindows.clear();
    m_sharedOtherwise = false;
    m_buffer.resize(oldSize + extra);
    QChar* data = m_buffer.data();
    std::memmove(data + oldSize + extra - tail, data + oldSize - tail, size_t(tail) * sizeof(QChar));
    m_gapLength += extra;
}

void TextBuffer::reserveGap()
{
    // A text without a gap yet was just read or given whole: the room goes after it, where its
    // own insertion would have left it.
    if (m_gapLength == 0)
        m_gapStart = length();
    const qsizetype before = m_gapLength;
    ensureGap(1);
    // The room is written now, where the text was made (often a pool thread): otherwise the first
    // edit that moves the gap takes a page fault for each of its pages, thousands in a long text.
    if (m_gapLength > before)
        std::memset(static_cast<void*>(m_buffer.data() + m_gapStart), 0, size_t(m_gapLength) * sizeof(QChar));
}

void TextBuffer::replace(qsizetype position, qsizetype count, QStringView replacement)
{
    Q_ASSERT(position >= 0 && count >= 0 && position + count <= length());
    // The replacement may be a view into this very buffer; keep a copy then.
    QString own;
    if (!replacement.isEmpty() && replacement.data() >= m_buffer.constData()
        && replacement.data() < m_buffer.constData() + m_buffer.size()) {
        own = replacement.toString();
        replacement = own;
    }
    m_whole = QString();
    m_wholeIsCurrent = false;
    m_forward = LineSearch();
    m_backward = LineSearch();
    // An edit after the first line ending leaves it where it is.
    if (m_firstTerminator < 0 || m_firstTerminator >= length() || position <= m_firstTerminator)
        m_firstTerminator = -1;
    keepRunsThrough(position, count, replacement);
    moveGapTo(position);
    m_gapLength += count;  // the removed characters join the gap
    ensureGap(replacement.size());
    if (!replacement.isEmpty()) {
        QChar* data = writableData(m_gapStart, m_gapStart + replacement.size());
        std::memcpy(data + m_gapStart, replacement.data(), size_t(replacement.size()) * sizeof(QChar));
        m_gapStart += replacement.size();
        m_gapLength -= replacement.size();
    }
}

bool operator==(const TextBuffer& a, const TextBuffer& b)
{
    if (a.length() != b.length())
        return false;
    return a.view(0, a.length()) == b.view(0, b.length());
}
