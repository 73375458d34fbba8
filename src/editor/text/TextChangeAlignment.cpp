#include "editor/text/TextChangeAlignment.h"

using textchange::Bits;
using textchange::TokenSide;

namespace {

// Tokens whose number is found on one side only cannot stay: they are set aside, and the numbers
// of the others moved to the front, in order. Returns how many stay in the search.
qsizetype setAside(TokenSide& side, const std::vector<quint8>& onSide, Bits& aside)
{
    aside.assign(side.count(), false);
    qsizetype kept = 0;
    for (qsizetype t = 0; t < side.count(); ++t) {
        const qint32 id = side.ids[size_t(t)];
        if (onSide[size_t(id)] == 3)
            side.ids[size_t(kept++)] = id;
        else
            aside.set(t);
    }
    return kept;
}

// The numbers back in their places, -1 for those set aside.
void putBack(TokenSide& side, const Bits& aside, qsizetype kept)
{
    for (qsizetype t = side.count() - 1; t >= 0; --t)
        side.ids[size_t(t)] = aside.test(t) ? -1 : side.ids[size_t(--kept)];
}

// Where the searched tokens, taken in order, stand among all of them: those not set aside,
// counted a word of bits at a time.
class Places {
public:
    explicit Places(const Bits& aside) : m_aside(aside) {}
    qsizetype of(qsizetype searched)
    {
        qsizetype count = searched - m_searched;
        while (count > 0) {
            // The searched tokens after m_at in its word of bits, then word after word.
            const qsizetype from = m_at + 1;
            quint64 word = ~m_aside.word(from >> 6) & (~quint64(0) << (from & 63));
            qsizetype taken = std::popcount(word);
            if (taken < count) {
                m_at = (from | 63);
                m_searched += taken;
                count -= taken;
                continue;
            }
            for (qsizetype k = 1; k < count; ++k)
                word &= word - 1;
            m_at = (from & ~qsizetype(63)) + std::countr_zero(word);
            m_searched += count;
            count = 0;
        }
        return m_at;
    }

private:
    const Bits& m_aside;
    qsizetype m_at = -1;
    qsizetype m_searched = -1;
};

// Slides the runs of changed tokens of one side (`s`) along the tokens the other (`o`) keeps. A
// run whose last token is the token kept before it may move up a token, and one whose first is
// the token kept after it down a token, keeping as many; runs that come to touch are one. Of the
// places a run can reach, it takes the one where the places that changed cost least: the fewest
// of them (sitting with the other side's change at the same place makes one of two), then the
// most of their ends on line boundaries; the last such place where several tie, and where it was
// where every place it reached costs more. Each place costs what `cost` says, a bounded pass over
// the run and the kept tokens it passes.
class Slider {
public:
    Slider(TokenSide& s, const TokenSide& o, qint64& left) : m_s(s), m_o(o), m_left(left) {}

    // Whether a run moved.
    bool run()
    {
        const qsizetype ns = m_s.count();
        const qsizetype no = m_o.count();
        bool moved = false;
        qsizetype i = 0;
        qsizetype j = 0;  // on the other side: right after the token kept with the last kept before i
        while (m_left > 0) {
            while (i < ns && !m_s.changed.test(i)) {
                j = nextKept(m_o, j);
                // The kept tokens both sides have in a row, at once.
                const qsizetype run = std::max<qsizetype>(1, keptTogether(i, j));
                i += run;
                j += run;
                m_left -= 1 + run / 64;
            }
            if (i >= ns)
                return moved;
            m_start = i;
            m_end = i;
            while (m_end < ns && m_s.changed.test(m_end))
                ++m_end;
            m_otherStart = j;
            m_otherEnd = j;
            while (m_otherEnd < no && m_o.changed.test(m_otherEnd))
                ++m_otherEnd;
            m_left -= (m_end - m_start) + (m_otherEnd - m_otherStart);
            if (!touchesUnsearched())
                moved = slideRun() || moved;
            i = m_end;
            j = m_otherStart;
        }
        return moved;
    }

private:
    // How many kept tokens from i on this side and from j on the other come one after another on
    // both; read a word of bits at a time, never further on one side than on the other.
    qsizetype keptTogether(qsizetype i, qsizetype j) const
    {
        qsizetype run = 0;
        for (qsizetype step = 64;; step *= 2) {
            const qsizetype here = m_s.changed.nextSet(i + run, std::min(m_s.count(), i + run + step)) - (i + run);
            const qsizetype there = m_o.changed.nextSet(j + run, std::min(m_o.count(), j + run + step)) - (j + run);
            if (here < step || there < step)
                return run + std::min(here, there);
            run += step;
        }
    }
    // The first kept token of a side at or after t.
    static qsizetype nextKept(const TokenSide& side, qsizetype t)
    {
        while (t < side.count() && side.changed.test(t))
            ++t;
        return t;
    }
    // The kept token of a side that comes `count` kept tokens after the kept token t.
    static qsizetype keptAfter(const TokenSide& side, qsizetype t, qsizetype count)
    {
        while (count > 0 && t < side.count()) {
            const qsizetype run = side.changed.nextSet(t + 1, std::min(side.count(), t + 1 + count)) - t - 1;
            t += run;
            count -= run;
            if (count > 0) {
                t = nextKept(side, t + 1);
                --count;
            }
        }
        return t;
    }

    bool unsearched(const TokenSide& side, qsizetype t) const
    {
        return !side.unsearched.isEmpty() && t >= 0 && t < side.count() && side.unsearched.test(t);
    }
    bool touchesUnsearched() const
    {
        if (m_s.unsearched.isEmpty() && m_o.unsearched.isEmpty())
            return false;
        for (qsizetype t = m_start; t < m_end; ++t)
            if (unsearched(m_s, t))
                return true;
        for (qsizetype t = m_otherStart; t < m_otherEnd; ++t)
            if (unsearched(m_o, t))
                return true;
        return false;
    }

    // One token up: the token kept before the run becomes its first, its last is kept instead;
    // `delta`, what that changes the cost of the places around that kept token by.
    bool up(int& delta)
    {
        if (m_start == 0 || m_s.ids[size_t(m_start - 1)] != m_s.ids[size_t(m_end - 1)]
            || (m_start >= 2 && m_s.changed.test(m_start - 2) && unsearched(m_s, m_start - 2)))
            return false;
        // The other side's kept token that went with the one before the run now goes with its last.
        qsizetype otherStart = m_otherStart - 1;
        while (otherStart > 0 && m_o.changed.test(otherStart - 1)) {
            if (unsearched(m_o, otherStart - 1))
                return false;
            --otherStart;
        }
        m_left -= 1 + (m_otherStart - 1 - otherStart);
        const qsizetype start = m_start;
        const qsizetype end = m_end;
        const qsizetype otherFirst = m_otherStart;
        const qsizetype otherEnd = m_otherEnd;
        flip(m_start - 1);
        flip(m_end - 1);
        --m_start;
        --m_end;
        m_otherEnd = m_otherStart - 1;
        m_otherStart = otherStart;
        while (m_start > 0 && m_s.changed.test(m_start - 1)) {
            --m_start;
            --m_left;
        }
        delta = cost(m_start, m_end, m_otherStart, m_otherEnd) + cost(end, end, otherFirst, otherEnd)
                - cost(m_start, start - 1, m_otherStart, m_otherEnd) - cost(start, end, otherFirst, otherEnd);
        return true;
    }

    // A token changed that was kept, or kept that was changed, remembered so that it can be undone.
    void flip(qsizetype t)
    {
        m_s.changed.put(t, !m_s.changed.test(t));
        m_flipped.push_back(t);
    }

    // One token down: the token kept after the run becomes its last, its first is kept instead.
    bool down(int& delta)
    {
        const qsizetype ns = m_s.count();
        const qsizetype no = m_o.count();
        if (m_end >= ns || m_s.ids[size_t(m_start)] != m_s.ids[size_t(m_end)]
            || (m_end + 1 < ns && m_s.changed.test(m_end + 1) && unsearched(m_s, m_end + 1)))
            return false;
        qsizetype otherEnd = m_otherEnd + 1;
        while (otherEnd < no && m_o.changed.test(otherEnd)) {
            if (unsearched(m_o, otherEnd))
                return false;
            ++otherEnd;
        }
        m_left -= 1 + (otherEnd - m_otherEnd - 1);
        const qsizetype start = m_start;
        const qsizetype end = m_end;
        const qsizetype otherFirst = m_otherStart;
        const qsizetype otherLast = m_otherEnd;
        flip(m_start);
        flip(m_end);
        ++m_start;
        ++m_end;
        m_otherStart = m_otherEnd + 1;
        m_otherEnd = otherEnd;
        while (m_end < ns && m_s.changed.test(m_end)) {
            ++m_end;
            --m_left;
        }
        delta = cost(start, start, otherFirst, otherLast) + cost(m_start, m_end, m_otherStart, m_otherEnd)
                - cost(start, end, otherFirst, otherLast) - cost(end + 1, m_end, m_otherStart, m_otherEnd);
        return true;
    }

    // Slides the run found at [m_start, m_end) up and down as far as it goes, taking in the runs
    // it comes to touch, and leaves it at the cheapest place it reached, the lowest of several;
    // where it was, if every place it reached costs more. Whether it moved.
    bool slideRun()
    {
        const qsizetype from = m_start;
        const qsizetype fromEnd = m_end;
        const qsizetype fromOther = m_otherStart;
        const qsizetype fromOtherEnd = m_otherEnd;
        m_flipped.clear();
        int cost = 0;  // beside where it was
        int delta = 0;
        for (;;) {
            const qsizetype length = m_end - m_start;
            while (m_left > 0 && up(delta))
                cost += delta;
            int best = cost;
            qsizetype bestAt = 0;
            qsizetype at = 0;
            while (m_left > 0 && down(delta)) {
                ++at;
                cost += delta;
                if (cost <= best) {
                    best = cost;
                    bestAt = at;
                }
            }
            if (m_end - m_start != length)
                continue;  // it took in another run: its places are others now
            if (best > 0) {
                for (auto it = m_flipped.rbegin(); it != m_flipped.rend(); ++it)
                    m_s.changed.put(*it, !m_s.changed.test(*it));
                m_start = from;
                m_end = fromEnd;
                m_otherStart = fromOther;
                m_otherEnd = fromOtherEnd;
                return false;
            }
            for (; at > bestAt; --at)
                up(delta);
            return m_start != from || m_end != fromEnd;
        }
    }

public:
    // Each kept token goes with the token of the same number in the runs of changed tokens on
    // either side of it that makes the two places around its partner cost least: fewest places
    // that changed, then most of their ends on line boundaries. A slide moves a run past several
    // kept tokens; this moves one kept token across several changed ones (a word found on a line
    // that stays and again in a line replaced beside it goes with the line that stays).
    bool rematch()
    {
        const qsizetype ns = m_s.count();
        const qsizetype no = m_o.count();
        bool moved = false;
        qsizetype kept = -1;       // the last kept token, and its partner
        qsizetype partner = -1;
        qsizetype i = 0;
        qsizetype j = 0;
        while (m_left > 0) {
            while (i < ns && m_s.changed.test(i))
                ++i;
            if (i >= ns)
                return moved;
            j = nextKept(m_o, j);
            if (kept == i - 1) {
                // Kept tokens with kept tokens on either side have no other token to go with: to
                // the last of such a row at once.
                const qsizetype row = m_s.changed.nextSet(i, ns) - i;
                if (row > 2) {
                    partner = keptAfter(m_o, j, row - 3);
                    j = nextKept(m_o, partner + 1);
                    i += row - 2;
                    kept = i - 1;
                    m_left -= 1 + row / 64;
                }
            }
            // Kept token i goes with j; the changed runs around them.
            qsizetype runEnd = i + 1;
            while (runEnd < ns && m_s.changed.test(runEnd))
                ++runEnd;
            qsizetype otherEnd = j + 1;
            while (otherEnd < no && m_o.changed.test(otherEnd))
                ++otherEnd;
            const qsizetype runStart = kept + 1;
            const qsizetype otherStart = partner + 1;
            if (runEnd - runStart == 1) {
                // Nothing changed beside it on this side: no other token to go with.
                kept = i++;
                partner = j++;
                --m_left;
                continue;
            }
            m_left -= 2 * (runEnd - runStart) + (otherEnd - otherStart);
            qsizetype best = i;
            int bestCost = cost(runStart, i, otherStart, j) + cost(i + 1, runEnd, j + 1, otherEnd);
            if (runEnd - runStart > 1) {
                for (qsizetype c = runStart; c < runEnd; ++c) {
                    if (c == i || m_s.ids[size_t(c)] != m_s.ids[size_t(i)] || unsearched(m_s, c))
                        continue;
                    const int here = cost(runStart, c, otherStart, j) + cost(c + 1, runEnd, j + 1, otherEnd);
                    if (here < bestCost) {
                        bestCost = here;
                        best = c;
                    }
                }
            }
            if (best != i) {
                m_s.changed.set(i);
                m_s.changed.reset(best);
                moved = true;
            }
            kept = best;
            partner = j;
            i = std::max(best, i) + 1;
            j = j + 1;
        }
        return moved;
    }

private:
    // What a place where tokens changed, [first, end) here and [otherFirst, otherEnd) on the
    // other side, costs: more for being there than any line boundaries its ends (or its point, on
    // a side with nothing changed) fall on can take off, so that two places cost more than one
    // however those fall (a place holds at most four). Nothing changed: nothing.
    int cost(qsizetype first, qsizetype end, qsizetype otherFirst, qsizetype otherEnd) const
    {
        if (first == end && otherFirst == otherEnd)
            return 0;
        const int lines = m_s.lineBefore.test(end) + (first < end ? m_s.lineBefore.test(first) : 0)
                          + m_o.lineBefore.test(otherEnd) + (otherFirst < otherEnd ? m_o.lineBefore.test(otherFirst) : 0);
        return 9 - lines;
    }

    TokenSide& m_s;
    const TokenSide& m_o;
    qint64& m_left;
    std::vector<qsizetype> m_flipped;  // the tokens a run's slides changed, in order
    qsizetype m_start = 0;
    qsizetype m_end = 0;
    qsizetype m_otherStart = 0;
    qsizetype m_otherEnd = 0;
};

} // namespace

void textchange::alignTokens(TokenSide& a, TokenSide& b, qint32 idCount, qsizetype costLimit, qint64& left, qint64& read)
{
    searchTokens(a, b, idCount, costLimit, left, read);
    slideTokens(a, b, left);
}

void textchange::searchTokens(TokenSide& a, TokenSide& b, qint32 idCount, qsizetype costLimit, qint64& left, qint64& read)
{
    const qsizetype n = a.count();
    const qsizetype m = b.count();
    Bits asideA;
    Bits asideB;
    qsizetype searchedA = 0;
    qsizetype searchedB = 0;
    {
        std::vector<quint8> onSide(size_t(idCount), 0);
        for (const qint32 id : a.ids)
            onSide[size_t(id)] |= 1;
        for (const qint32 id : b.ids)
            onSide[size_t(id)] |= 2;
        searchedA = setAside(a, onSide, asideA);
        searchedB = setAside(b, onSide, asideB);
    }
    read += 2 * (n + m) + idCount;
    a.changed.assign(n, true);
    b.changed.assign(m, true);
    a.unsearched.release();
    b.unsearched.release();
    Places placesA(asideA);
    Places placesB(asideB);
    SearchRoom room;
    longestCommon(
        a.ids.data(), searchedA, b.ids.data(), searchedB, costLimit, left, room,
        [&](qsizetype x, qsizetype y, qsizetype length) {
            // Every token from the run's first to its last stays, but those set aside.
            for (auto [side, aside, places, first] :
                 {std::tuple(&a, &asideA, &placesA, x), std::tuple(&b, &asideB, &placesB, y)}) {
                const qsizetype from = places->of(first);
                side->changed.keepOnly(*aside, from, places->of(first + length - 1) + 1);
            }
        },
        [&](const Unsearched& part) {
            for (auto [side, places, from, to] : {std::tuple(&a, &placesA, part.x0, part.x1),
                                                  std::tuple(&b, &placesB, part.y0, part.y1)}) {
                if (side->unsearched.isEmpty())
                    side->unsearched.assign(side->count(), false);
                if (from == to)
                    continue;
                const qsizetype first = places->of(from);
                const qsizetype last = places->of(to - 1);
                for (qsizetype t = first; t <= last; ++t)
                    side->unsearched.set(t);
            }
        });
    putBack(a, asideA, searchedA);
    putBack(b, asideB, searchedB);
    read += 2 * (n + m);
}

void textchange::slideTokens(TokenSide& a, TokenSide& b, qint64& left)
{
    Slider(a, b, left).run();
    Slider(b, a, left).run();
    Slider(a, b, left).rematch();
    Slider(b, a, left).rematch();
    Slider(a, b, left).run();
    Slider(b, a, left).run();
}
