#pragma once
// How the change map aligns the tokens (words and signs) of two texts: tokens found on one side
// only set aside, the rest compared by the difference search, then each run of tokens one side
// inserted or removed slid, where the tokens around it allow, to where it keeps a line's words
// together: beside the other side's change at the same place, then at line boundaries.

#include "editor/text/TextChangeSearch.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>

#include <vector>

namespace textchange {

// One bit per element.
class Bits {
public:
    void assign(qsizetype count, bool value)
    {
        m_words.assign(size_t((count + 63) / 64), value ? ~quint64(0) : quint64(0));
    }
    void release() { std::vector<quint64>().swap(m_words); }
    bool isEmpty() const { return m_words.empty(); }
    bool test(qsizetype i) const { return (m_words[size_t(i >> 6)] >> (i & 63)) & 1; }
    void set(qsizetype i) { m_words[size_t(i >> 6)] |= quint64(1) << (i & 63); }
    void reset(qsizetype i) { m_words[size_t(i >> 6)] &= ~(quint64(1) << (i & 63)); }
    void put(qsizetype i, bool value) { value ? set(i) : reset(i); }
    quint64 word(qsizetype w) const { return m_words[size_t(w)]; }
    // Bits [from, to) cleared but those `kept` has set.
    void keepOnly(const Bits& kept, qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        const size_t first = size_t(from >> 6);
        const size_t last = size_t((to - 1) >> 6);
        for (size_t w = first; w <= last; ++w) {
            quint64 range = ~quint64(0);
            if (w == first)
                range &= ~quint64(0) << (from & 63);
            if (w == last && (to & 63) != 0)
                range &= ~quint64(0) >> (64 - (to & 63));
            m_words[w] &= ~range | kept.m_words[w];
        }
    }
    // Room for `count` bits, touched only as they are put in order by putNext.
    void reserve(qsizetype count) { m_words.reserve(size_t((count + 63) / 64)); }
    // Bit i, the first past those put so far.
    void putNext(qsizetype i, bool value)
    {
        if ((i & 63) == 0)
            m_words.push_back(0);
        m_words.back() |= quint64(value) << (i & 63);
    }
    // The first `count` bits `by` places further on, where they become bits [by, by + count) of
    // `total`; the others clear.
    void shift(qsizetype count, qsizetype by, qsizetype total)
    {
        const size_t words = size_t((total + 63) / 64);
        if (m_words.size() < words)
            m_words.resize(words, 0);
        if (count % 64 != 0)
            m_words[size_t(count / 64)] &= (quint64(1) << (count % 64)) - 1;
        for (size_t w = size_t((count + 63) / 64); w < m_words.size(); ++w)
            m_words[w] = 0;
        const size_t whole = size_t(by / 64);
        const int part = int(by % 64);
        for (size_t w = words; w-- > 0;) {
            const quint64 high = w >= whole ? m_words[w - whole] : 0;
            const quint64 low = w >= whole + 1 ? m_words[w - whole - 1] : 0;
            m_words[w] = part == 0 ? high : (high << part) | (low >> (64 - part));
        }
        m_words.resize(words);
    }
    // The first set bit at or after `from`, or `limit` where there is none before it.
    qsizetype nextSet(qsizetype from, qsizetype limit) const
    {
        if (from >= limit)
            return limit;
        size_t word = size_t(from >> 6);
        quint64 bits = m_words[word] & (~quint64(0) << (from & 63));
        while (bits == 0) {
            if (qsizetype(++word) * 64 >= limit)
                return limit;
            bits = m_words[word];
        }
        return std::min(limit, qsizetype(word) * 64 + std::countr_zero(bits));
    }

private:
    std::vector<quint64> m_words;
};

// A text's tokens as the alignment sees them, and what it finds.
struct TokenSide {
    // Equal for tokens of the same characters, each at least 0 and below the count of numbers
    // given. Taken as they come; given back with -1 for tokens found on this side only.
    std::vector<qint32> ids;
    // Bit t: a line ends in the blanks before token t (bit 0: before the first, or the first is
    // at the text's start; bit count: after the last, or the last is at the text's end).
    Bits lineBefore;
    // Bit t: token t is not kept (removed from the first side, inserted on the second).
    Bits changed;
    // Bit t: token t lies in a part the budget could not pay for; empty where there is none.
    Bits unsearched;
    qsizetype count() const { return qsizetype(ids.size()); }
};

// Aligns the tokens of `a` and `b` (numbered below `idCount`): searchTokens, then slideTokens.
void alignTokens(TokenSide& a, TokenSide& b, qint32 idCount, qsizetype costLimit, qint64& left, qint64& read);

// The search alone: tokens found on one side only set aside, the rest compared by the difference
// search, following at most `costLimit` differences from either corner at a time. Every step is
// taken from `left`, and what it could not pay for is marked unsearched on both sides. The passes
// over every token, a bounded number of them, are counted in `read`.
void searchTokens(TokenSide& a, TokenSide& b, qint32 idCount, qsizetype costLimit, qint64& left, qint64& read);

// The ties settled: each run of changed tokens slid to its best place, then each kept token moved
// to the equal changed token beside it where that costs less, then the runs slid again. A place
// where tokens changed costs one, before the line boundaries its ends fall on.
void slideTokens(TokenSide& a, TokenSide& b, qint64& left);

} // namespace textchange
