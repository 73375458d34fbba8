#pragma once
// A vector with a movable gap: inserting or erasing next to the last edit costs O(1) amortised
// instead of moving every later element. The text model keeps attribute runs and the layout
// keeps paragraphs in it, because editing happens in one place at a time.

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

template <typename T>
class GapVector {
public:
    qsizetype size() const { return qsizetype(m_items.size()) - m_gapLength; }
    bool isEmpty() const { return size() == 0; }

    T& operator[](qsizetype index) { return m_items[physical(index)]; }
    const T& operator[](qsizetype index) const { return m_items[physical(index)]; }

    void clear()
    {
        m_items.clear();
        m_gapStart = 0;
        m_gapLength = 0;
    }

    void insert(qsizetype index, T value)
    {
        Q_ASSERT(index >= 0 && index <= size());
        if (m_gapLength == 0)
            grow(1);
        moveGapTo(index);
        m_items[m_gapStart] = std::move(value);
        ++m_gapStart;
        --m_gapLength;
    }

    void append(T value) { insert(size(), std::move(value)); }

    // The elements in order, leaving this one empty; moved, not copied.
    std::vector<T> take()
    {
        moveGapTo(size());
        m_items.resize(size_t(size()));
        std::vector<T> items = std::move(m_items);
        clear();
        return items;
    }

    // Takes the elements of the vector in its place, without copying them.
    void assign(std::vector<T> items)
    {
        m_items = std::move(items);
        m_gapStart = qsizetype(m_items.size());
        m_gapLength = 0;
    }

    void erase(qsizetype index, qsizetype count = 1)
    {
        Q_ASSERT(index >= 0 && count >= 0 && index + count <= size());
        if (count == 0)
            return;
        moveGapTo(index);
        // The erased elements follow the gap: release what they hold, then widen the gap.
        for (qsizetype i = 0; i < count; ++i)
            m_items[m_gapStart + m_gapLength + i] = T();
        m_gapLength += count;
    }

private:
    qsizetype physical(qsizetype index) const { return index < m_gapStart ? index : index + m_gapLength; }

    void moveGapTo(qsizetype index)
    {
        if (index < m_gapStart) {
            // Elements [index, gapStart) move to the end of the gap.
            std::move_backward(m_items.begin() + index, m_items.begin() + m_gapStart,
                               m_items.begin() + m_gapStart + m_gapLength);
        } else if (index > m_gapStart) {
            std::move(m_items.begin() + m_gapStart + m_gapLength, m_items.begin() + index + m_gapLength,
                      m_items.begin() + m_gapStart);
        }
        m_gapStart = index;
    }

    void grow(qsizetype atLeast)
    {
        const qsizetype extra = std::max<qsizetype>(atLeast, std::max<qsizetype>(16, size() / 4));
        const qsizetype tail = qsizetype(m_items.size()) - (m_gapStart + m_gapLength);
        m_items.resize(m_items.size() + extra);
        // Shift the part after the gap to the new end.
        std::move_backward(m_items.end() - extra - tail, m_items.end() - extra, m_items.end());
        m_gapLength += extra;
    }

    std::vector<T> m_items;
    qsizetype m_gapStart = 0;
    qsizetype m_gapLength = 0;
};
