#include "editor/text/TextBuffer.h"

#include <algorithm>
#include <cstring>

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
    if (m_gapLength > 0) {
        moveGapTo(length());
        m_buffer.truncate(length());
        m_gapLength = 0;
    }
    return m_buffer;
}

void TextBuffer::moveGapTo(qsizetype position) const
{
    if (position == m_gapStart || m_gapLength == 0) {
        m_gapStart = position;
        return;
    }
    QChar* data = m_buffer.data();
    if (position < m_gapStart) {
        const qsizetype count = m_gapStart - position;
        std::memmove(data + position + m_gapLength, data + position, size_t(count) * sizeof(QChar));
    } else {
        const qsizetype count = position - m_gapStart;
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
    m_buffer.resize(oldSize + extra);
    QChar* data = m_buffer.data();
    std::memmove(data + oldSize + extra - tail, data + oldSize - tail, size_t(tail) * sizeof(QChar));
    m_gapLength += extra;
}

void TextBuffer::reserveGap()
{
    ensureGap(1);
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
    moveGapTo(position);
    m_gapLength += count;  // the removed characters join the gap
    ensureGap(replacement.size());
    if (!replacement.isEmpty()) {
        std::memcpy(m_buffer.data() + m_gapStart, replacement.data(), size_t(replacement.size()) * sizeof(QChar));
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
