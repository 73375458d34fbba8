#include "editor/text/TextChangeMap.h"

#include "editor/text/AttributedString.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <unicode/ubrk.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

using platform::Range;
using Piece = TextChangeMap::Piece;

namespace {

// The bound. Searches (hash slots looked at, paths the difference search follows, anchors
// chained) may take this many steps per character of both texts, plus a few for short texts;
// everything else reads each character a bounded number of times, counted within the second
// figure.
constexpr qint64 kSearchStepsPerCharacter = 24;
constexpr qint64 kReadingStepsPerCharacter = 16;
constexpr qint64 kSpareSteps = 1 << 18;
// The most differences one search follows: it keeps every step of its way, which grows with
// their square.
constexpr qsizetype kMaxEdits = 1024;
// Gaps of at most this many words are compared exactly first; larger ones are cut at the words
// found once on each side first.
constexpr qsizetype kFewUnits = qsizetype(1) << 16;
// Changed stretches of at most this many lines on one side times the other have each line paired
// with the line of the other side that shares most with it.
constexpr qsizetype kMostLinePairs = qsizetype(1) << 16;
// Stretches of at most this many characters are compared word by word as a whole; longer ones
// are first cut where their lines still pair up.
constexpr qsizetype kWordStretchLength = qsizetype(8) << 20;

size_t hashSeed()
{
    // Drawn once per process: no text can be made whose lines or words all fall into one slot.
    static const size_t seed = size_t(QRandomGenerator::system()->generate64());
    return seed;
}

qsizetype commonPrefix(QStringView a, QStringView b)
{
    constexpr qsizetype slice = 4096;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; i += slice) {
        const qsizetype count = std::min(slice, n - i);
        if (std::memcmp(a.data() + i, b.data() + i, size_t(count) * sizeof(QChar)) != 0)
            return i + (std::mismatch(a.begin() + i, a.begin() + i + count, b.begin() + i).first - (a.begin() + i));
    }
    return n;
}

qsizetype commonSuffix(QStringView a, QStringView b)
{
    constexpr qsizetype slice = 4096;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; i += slice) {
        const qsizetype count = std::min(slice, n - i);
        const QChar* x = a.data() + a.size() - i - count;
        const QChar* y = b.data() + b.size() - i - count;
        if (std::memcmp(x, y, size_t(count) * sizeof(QChar)) != 0) {
            qsizetype same = 0;
            while (same < count && x[count - 1 - same] == y[count - 1 - same])
                ++same;
            return i + same;
        }
    }
    return n;
}

// The start of the line that holds the character at `index`.
qsizetype lineStartOf(QStringView text, qsizetype index)
{
    if (index > 0 && text[index] == u'\n' && text[index - 1] == u'\r')
        --index;
    while (index > 0 && !isLineTerminator(text[index - 1]))
        --index;
    return index;
}

// The first line start at or after `index` (after a line ending that starts there or later).
qsizetype nextLineStart(QStringView text, qsizetype index)
{
    for (qsizetype i = index; i < text.size(); ++i) {
        if (!isLineTerminator(text[i]))
            continue;
        return i + (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1);
    }
    return text.size();
}

// The first line terminator in [from, to), or `to`; eight characters at a time where it can.
qsizetype findLineTerminator(const char16_t* data, qsizetype from, qsizetype to)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(0x0A);
    const __m128i carriageReturn = _mm_set1_epi16(0x0D);
    const __m128i nextLine = _mm_set1_epi16(0x85);
    const __m128i separators = _mm_set1_epi16(0x2028);  // and 0x2029, with its last bit cleared
    const __m128i lastBitCleared = _mm_set1_epi16(short(0xFFFE));
    for (; i + 8 <= to; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(chunk, lineFeed), _mm_cmpeq_epi16(chunk, carriageReturn)),
            _mm_or_si128(_mm_cmpeq_epi16(chunk, nextLine),
                         _mm_cmpeq_epi16(_mm_and_si128(chunk, lastBitCleared), separators)));
        if (const int mask = _mm_movemask_epi8(found))
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i < to; ++i)
        if (isLineTerminator(QChar(data[i])))
            return i;
    return to;
}

// Where the line ending at `from` or later, before `to`, starts and where it ends (a CR and its
// LF are one); `to` for both when there is none.
std::pair<qsizetype, qsizetype> lineEndingIn(QStringView text, qsizetype from, qsizetype to)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype i = findLineTerminator(data, from, to);
    if (i == to)
        return {to, to};
    return {i, i + (data[i] == u'\r' && i + 1 < to && data[i + 1] == u'\n' ? 2 : 1)};
}

// How many lines [from, to) holds (a CR and its LF end one).
qsizetype lineCount(QStringView text, qsizetype from, qsizetype to)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype lines = 0;
    for (qsizetype i = from; i < to; ++lines) {
        i = findLineTerminator(data, i, to);
        if (i < to)
            i += data[i] == u'\r' && i + 1 < to && data[i + 1] == u'\n' ? 2 : 1;
    }
    return lines;
}

// The same for a line [start, next) already cut where its first line ending ends, read from its
// end.
std::pair<qsizetype, qsizetype> endingOfLine(QStringView text, qsizetype start, qsizetype next)
{
    if (next == start || !isLineTerminator(text[next - 1]))
        return {next, next};
    if (text[next - 1] == u'\n' && next - 2 >= start && text[next - 2] == u'\r')
        return {next - 2, next};
    return {next - 1, next};
}

// Characters that make up words: a word is compared as one unit before its characters are.
constexpr bool isAsciiWordCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return isAsciiWordCharacter(char16_t(c));
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == 0x200C || c == 0x200D;
}

// --- The difference search -------------------------------------------------------------------

// An equal stretch: `length` units from x of the old sequence and y of the new one.
struct Run {
    qsizetype x = 0;
    qsizetype y = 0;
    qsizetype length = 0;
};

// What a search keeps between its steps, kept from one search to the next.
struct SearchRoom {
    std::vector<qint32> furthest;
    // The band of diagonals after each number of differences d, at [d * d, d * d + 2d + 1); as
    // long as the longest search so far needed.
    std::vector<qint32> trace;
    std::vector<Run> runs;
};

// The shortest way from one sequence to the other, found by following the furthest-reaching
// paths with 0, 1, 2 ... differences (Myers): the equal stretches of a longest common
// subsequence, in order, in room.runs. Gives up past kMaxEdits differences or once it has taken
// `allowance` steps; `spent` counts the steps either way.
template <typename Equal>
bool shortestEdit(qsizetype n, qsizetype m, const Equal& equal, qint64 allowance, SearchRoom& room, qint64& spent)
{
    std::vector<Run>& runs = room.runs;
    runs.clear();
    if (n >= std::numeric_limits<qint32>::max() / 2 || m >= std::numeric_limits<qint32>::max() / 2)
        return false;
    const qsizetype limit = std::min(kMaxEdits, n + m);
    room.furthest.assign(size_t(2 * limit + 3), 0);
    // Indexed by diagonal, from -limit - 1 to limit + 1.
    qint32* const furthest = room.furthest.data() + (limit + 1);
    std::vector<qint32>& trace = room.trace;
    qint64 steps = spent;
    qsizetype lowTrim = 0;
    qsizetype highTrim = 0;
    qsizetype edits = -1;
    for (qsizetype d = 0; d <= limit && edits < 0; ++d) {
        for (qsizetype k = -d + lowTrim; k <= d - highTrim; k += 2) {
            // From the diagonal above or the one below, whichever reached further.
            qsizetype x = k == -d ? furthest[k + 1]
                          : k == d ? furthest[k - 1] + 1
                                   : std::max<qsizetype>(furthest[k - 1] + 1, furthest[k + 1]);
            const qsizetype from = x;
            const qsizetype end = std::min(n, m + k);
            while (x < end && equal(x, x - k))
                ++x;
            steps += 1 + (x - from);
            furthest[k] = qint32(x);
            if (x < n && x - k < m) [[likely]]
                continue;
            // Paths past either end lead nowhere: their diagonals are dropped.
            if (x > n) {
                highTrim += 2;
            } else if (x - k > m) {
                lowTrim += 2;
            } else if (x == n && x - k == m) {
                edits = d;
                break;
            }
        }
        const size_t traced = size_t((d + 1) * (d + 1));
        if (trace.size() < traced)
            trace.resize(std::max(traced, 2 * trace.size()));
        std::memcpy(trace.data() + d * d, furthest - d, size_t(2 * d + 1) * sizeof(qint32));
        steps += 2 * d + 1;
        if (edits < 0 && steps > allowance) {
            spent = steps;
            return false;
        }
    }
    spent = steps;
    if (edits < 0)
        return false;
    auto before = [&](qsizetype d, qsizetype k) { return trace[size_t(d * d + k + d)]; };
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = edits; d > 0; --d) {
        const qsizetype k = x - y;
        const bool down = k == -d || (k != d && before(d - 1, k - 1) < before(d - 1, k + 1));
        const qsizetype previousK = down ? k + 1 : k - 1;
        const qsizetype previousX = before(d - 1, previousK);
        const qsizetype startX = down ? previousX : previousX + 1;
        if (x > startX)
            runs.push_back({startX, startX - k, x - startX});
        x = previousX;
        y = previousX - previousK;
    }
    if (x > 0)
        runs.push_back({0, 0, x});
    std::reverse(runs.begin(), runs.end());
    spent += edits;
    return true;
}

// --- Units: lines, words ---------------------------------------------------------------------

// A stretch of one of the texts cut into units (lines, or words and the signs between them),
// each with a number that every unit of the same characters has, in both texts.
struct Units {
    qsizetype base = 0;
    std::vector<qint32> offsets;  // where each unit starts from `base`, then where the last one ends
    std::vector<qint32> ids;
    qsizetype count() const { return qsizetype(ids.size()); }
    qsizetype start(qsizetype unit) const { return base + offsets[size_t(unit)]; }
    // Whether a stretch is short enough to be cut into units.
    static bool fits(qsizetype length) { return length < qsizetype(std::numeric_limits<qint32>::max() / 2); }
};

// The numbers of units by their characters, in a table that grows with the units it knows. Every
// slot looked at, and every character compared where two units hash alike, is a step. One table
// numbers stretch after stretch: each starts it afresh, in the room it already has.
class UnitNumbering {
public:
    // Room for about as many units as a stretch of that many characters could have in words of
    // a few letters; the table grows past that.
    void start(qsizetype characters)
    {
        size_t room = 16;
        while (room < size_t(characters) / 2 && room < (size_t(1) << 20))
            room *= 2;
        m_slots.assign(room, Slot{});
        m_units.clear();
        ++m_layout;
    }
    // Room for this many units, so that what is known of them is never moved.
    void reserve(qsizetype units) { m_units.reserve(size_t(units)); }
    qint32 count() const { return qint32(m_units.size()); }
    // The characters of the units of a number.
    qint32 length(qint32 id) const { return m_units[size_t(id)].length; }
    quint64 hash(qint32 id) const { return m_units[size_t(id)].hash; }
    // The number of the unit; -1 once more steps than `steps` allows were spent.
    qint32 number(QStringView unit, qint64& steps)
    {
        if (unit.size() != 1 || unit[0].unicode() >= std::size(m_signs))
            return lookUp(unit, steps);
        // A unit of one character (a space, a sign) is found again, at the same cost, while the
        // slots before its own stay as they were: until the table is laid out anew.
        OneCharacter& sign = m_signs[unit[0].unicode()];
        if (sign.layout == m_layout && steps >= 0 && steps - (sign.cost - 2) >= 0) {
            steps -= sign.cost;
            return sign.id;
        }
        const qint64 before = steps;
        const qint32 countBefore = count();
        const quint64 layout = m_layout;
        const qint32 id = lookUp(unit, steps);
        if (id >= 0 && layout == m_layout)
            sign = {layout, id, before - steps + (count() > countBefore ? 1 : 0)};
        return id;
    }

private:
    qint32 lookUp(QStringView unit, qint64& steps)
    {
        if (steps < 0)
            return -1;
        const quint64 hash = qHash(unit, hashSeed());
        const quint32 tag = quint32(hash >> 32) | 1;  // 0 marks an empty slot
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
            --steps;
            Slot& entry = m_slots[slot];
            if (entry.tag == 0) {
                entry = {tag, count()};
                m_units.push_back({unit.data(), qint32(unit.size()), hash});
                if (m_units.size() * 2 > m_slots.size())
                    grow();
                return count() - 1;
            }
            if (entry.tag == tag) {
                const Known& known = m_units[size_t(entry.id)];
                if (known.length == unit.size()) {
                    steps -= unit.size();
                    if (std::memcmp(known.data, unit.data(), size_t(unit.size()) * sizeof(QChar)) == 0)
                        return entry.id;
                }
            }
            if (steps < 0)
                return -1;
        }
    }

    struct Slot {
        quint32 tag = 0;
        qint32 id = -1;
    };
    // A unit of one character numbered, and what finding it costs: each slot looked at, and the
    // character compared in its own.
    struct OneCharacter {
        quint64 layout = 0;
        qint32 id = 0;
        qint64 cost = 0;
    };
    // A unit numbered: its characters and its hash.
    struct Known {
        const QChar* data = nullptr;
        qint32 length = 0;
        quint64 hash = 0;
    };
    void grow()
    {
        // Both tables keep the most room either has had, so that a stretch that grows its table
        // as the one before it did allocates nothing.
        if (m_grown.capacity() < m_slots.size() * 2)
            m_grown.reserve(std::max(m_slots.size() * 2, m_slots.capacity()));
        m_grown.assign(m_slots.size() * 2, Slot{});
        const size_t mask = m_grown.size() - 1;
        for (const Slot& old : m_slots) {
            if (!old.tag)
                continue;
            size_t slot = size_t(m_units[size_t(old.id)].hash) & mask;
            while (m_grown[slot].tag != 0)
                slot = (slot + 1) & mask;
            m_grown[slot] = old;
        }
        m_slots.swap(m_grown);
        ++m_layout;
    }

    std::vector<Slot> m_slots;
    std::vector<Slot> m_grown;
    std::vector<Known> m_units;
    OneCharacter m_signs[128];
    quint64 m_layout = 0;
};

// A unit of the old sequence and one of the new.
struct UnitPair {
    qint32 x = 0;
    qint32 y = 0;
};

// The longest chain of pairs that rises in both sequences, from pairs in the order of the old one,
// into `chain`; `tails` and `previous` are room for the search.
void longestRisingChain(const std::vector<UnitPair>& pairs, std::vector<qint32>& tails, std::vector<qint32>& previous,
                        std::vector<UnitPair>& chain)
{
    tails.clear();  // for each chain length, the pair its lowest known chain ends in
    previous.assign(pairs.size(), -1);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), pairs[i].y,
                                         [&pairs](qint32 tail, qint32 y) { return pairs[size_t(tail)].y < y; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(qint32(i));
        else
            *at = qint32(i);
    }
    chain.resize(tails.size());
    qint32 at = tails.empty() ? -1 : tails.back();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it, at = previous[size_t(at)])
        *it = pairs[size_t(at)];
}

// --- Character boundaries ----------------------------------------------------------------------

// Where the characters of a text begin and end as the user sees them (Unicode's extended
// grapheme clusters, as ICU finds them). One iterator reads the whole text, backing up to a
// point where a cluster surely begins before it decides, however far back that is; asked in
// order, it goes on from where it was.
class Characters {
public:
    explicit Characters(QStringView text) : m_text(text)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                               int32_t(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max())),
                               &status);
        if (U_FAILURE(status))
            m_iterator = nullptr;
    }
    ~Characters()
    {
        if (m_iterator)
            ubrk_close(m_iterator);
    }
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;

    bool isBoundary(qsizetype position) const
    {
        if (position <= 0 || position >= m_text.size())
            return true;
        const char16_t before = m_text[position - 1].unicode();
        const char16_t after = m_text[position].unicode();
        if (before == u'\r')
            return after != u'\n';
        // Nothing below the combining marks joins another character.
        if (before < 0x300 && after < 0x300)
            return true;
        if (!m_iterator)
            return !QChar::isLowSurrogate(after);
        return ubrk_isBoundary(m_iterator, int32_t(position));
    }
    qsizetype preceding(qsizetype position) const
    {
        if (position <= 0)
            return 0;
        if (!m_iterator)
            return position - (QChar::isLowSurrogate(m_text[position - 1].unicode()) && position > 1 ? 2 : 1);
        // ICU takes a position inside a surrogate pair for the pair's start, and answers the
        // boundary before that.
        if (position < m_text.size() && m_text[position - 1].isHighSurrogate() && m_text[position].isLowSurrogate()) {
            --position;
            if (isBoundary(position))
                return position;
        }
        const int32_t at = ubrk_preceding(m_iterator, int32_t(position));
        return at == UBRK_DONE ? 0 : at;
    }
    qsizetype following(qsizetype position) const
    {
        if (position >= m_text.size())
            return m_text.size();
        if (!m_iterator)
            return position + (QChar::isHighSurrogate(m_text[position].unicode()) ? 2 : 1);
        const int32_t at = ubrk_following(m_iterator, int32_t(position));
        return at == UBRK_DONE ? m_text.size() : at;
    }

private:
    QStringView m_text;
    UBreakIterator* m_iterator = nullptr;
};

// What comparing two units character by character gave, kept by the two units' characters: a
// word replaced all through becomes the same other word again and again. An answer is taken
// again only where the search would have had the same allowance, and costs the same steps, so
// that the bound falls where it would have. The table stays small enough for the cache: an
// answer takes the place of the one there before it.
class PairMemo {
public:
    static constexpr qint32 kMostPieces = 4;
    // A piece, from the starts of the two units.
    struct Piece {
        qint32 oldStart, oldEnd, newStart, newEnd;
    };
    struct Answer {
        quint64 key = 0;  // 0: none
        const QChar* oldData = nullptr;
        const QChar* newData = nullptr;
        qint32 oldLength = 0;
        qint32 newLength = 0;
        qint64 steps = 0;       // all the steps it took
        qint64 searchSteps = 0; // those of them its searches took
        qint64 allowance = 0;   // the most its search could be allowed; 0 for none
        qint32 pieceCount = 0;
        Piece pieces[kMostPieces];
    };

    const Answer* find(quint64 key, QStringView a, QStringView b) const
    {
        if (m_answers.empty())
            return nullptr;
        const Answer& answer = m_answers[size_t(key) & (m_answers.size() - 1)];
        if (answer.key != key || answer.oldLength != a.size() || answer.newLength != b.size()
            || std::memcmp(answer.oldData, a.data(), size_t(a.size()) * sizeof(QChar)) != 0
            || std::memcmp(answer.newData, b.data(), size_t(b.size()) * sizeof(QChar)) != 0)
            return nullptr;
        return &answer;
    }

    // Where the answer for a key goes.
    Answer& place(quint64 key)
    {
        if (m_answers.size() < kMostAnswers && ++m_placed > m_answers.size()) {
            std::vector<Answer> grown(std::max(kFirstAnswers, 2 * m_answers.size()));
            for (const Answer& answer : m_answers)
                if (answer.key)
                    grown[size_t(answer.key) & (grown.size() - 1)] = answer;
            m_answers.swap(grown);
        }
        return m_answers[size_t(key) & (m_answers.size() - 1)];
    }

private:
    static constexpr size_t kFirstAnswers = 256;
    static constexpr size_t kMostAnswers = size_t(1) << 13;
    std::vector<Answer> m_answers;
    size_t m_placed = 0;
};

// --- The comparison ----------------------------------------------------------------------------

// A key for a pair of units by their hashes, never 0.
quint64 pairKey(quint64 oldHash, quint64 newHash)
{
    return ((oldHash * 0x9E3779B97F4A7C15ull) ^ (newHash + (newHash << 29) + (newHash >> 17))) | 1;
}

class Comparison {
public:
    Comparison(QStringView before, QStringView after, std::vector<Piece>& pieces, qint64& steps)
        : m_old(before), m_new(after), m_pieces(pieces), m_steps(steps),
          m_searchLeft(kSearchStepsPerCharacter * (before.size() + after.size()) + kSpareSteps)
    {
    }

    void run()
    {
        // What is the same at both ends is left alone, whole lines of it.
        const qsizetype prefix = commonPrefix(m_old, m_new);
        read(prefix);
        if (prefix == m_old.size() && prefix == m_new.size())
            return;
        const qsizetype from = prefix > 0 ? lineStartOf(m_old, prefix - 1) : 0;
        const qsizetype suffix = commonSuffix(m_old.sliced(from), m_new.sliced(from));
        read(suffix);
        const qsizetype oldTo = nextLineStart(m_old, m_old.size() - suffix);
        const qsizetype newTo = oldTo - m_old.size() + m_new.size();
        compareLines(from, oldTo, from, newTo);
        slideToBoundaries();
        keepCharactersWhole();
        splitAtLineEndings();
    }

private:
    // Reading each character a bounded number of times.
    void read(qint64 count) { m_steps += count; }
    // What a search may still spend.
    qint64 allowance(qint64 wanted) const { return std::max<qint64>(0, std::min(m_searchLeft, wanted)); }
    void spent(qint64 count)
    {
        m_steps += count;
        m_searchLeft -= count;
    }

    // Whether the stretch of the old text and that of the new one hold different characters.
    bool differ(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd) const
    {
        return m_old.sliced(oldStart, oldEnd - oldStart) != m_new.sliced(newStart, newEnd - newStart);
    }

    void add(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        if (oldStart != oldEnd || newStart != newEnd)
            m_pieces.push_back({oldStart, oldEnd, newStart, newEnd});
    }

    // Pieces for what lies outside the equal runs of a search, from the given starts.
    void addSteps(qsizetype oldStart, qsizetype newStart, qsizetype n, qsizetype m, const std::vector<Run>& runs)
    {
        qsizetype x = 0;
        qsizetype y = 0;
        for (const Run& run : runs) {
            add(oldStart + x, oldStart + run.x, newStart + y, newStart + run.y);
            x = run.x + run.length;
            y = run.y + run.length;
        }
        add(oldStart + x, oldStart + n, newStart + y, newStart + m);
    }

    // --- Lines ---

    // The lines of [from, to) of a text, numbered by their characters without their line
    // ending. False when the numbering went past the bound.
    bool cutLines(QStringView text, qsizetype from, qsizetype to, UnitNumbering& numbering, Units& lines,
                  qsizetype lineCount)
    {
        if (!Units::fits(to - from))
            return false;
        lines.base = from;
        lines.offsets.clear();
        lines.ids.clear();
        lines.offsets.reserve(size_t(lineCount) + 1);
        lines.ids.reserve(size_t(lineCount));
        qint64 steps = m_searchLeft;
        for (qsizetype start = from; start < to;) {
            const auto [contentEnd, end] = lineEndingIn(text, start, to);
            read(end - start);
            const qint32 id = numbering.number(text.sliced(start, contentEnd - start), steps);
            if (id < 0) {
                spent(m_searchLeft - steps);
                return false;
            }
            lines.offsets.push_back(qint32(start - from));
            lines.ids.push_back(id);
            start = end;
        }
        lines.offsets.push_back(qint32(to - from));
        spent(m_searchLeft - steps);
        return true;
    }

    // Lines of both stretches that stay, found by their characters; between them, the lines that
    // changed, compared further. Lines that stay may have changed only their line ending.
    void compareLines(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        UnitNumbering numbering;
        numbering.start((oldEnd - oldStart + newEnd - newStart) / 16);
        Units& a = m_lines.a;
        Units& b = m_lines.b;
        // Room for every line, so that nothing grows line by line.
        const qsizetype oldLines = lineCount(m_old, oldStart, oldEnd);
        const qsizetype newLines = lineCount(m_new, newStart, newEnd);
        numbering.reserve(oldLines + newLines);
        // Room for a few pieces a line: pages reserved and never written cost nothing, while
        // growing the pieces line by line would copy them again and again.
        m_pieces.reserve(m_pieces.size() + size_t(std::max(oldLines, newLines)) * 4 + 16);
        if (!cutLines(m_old, oldStart, oldEnd, numbering, a, oldLines)
            || !cutLines(m_new, newStart, newEnd, numbering, b, newLines)) {
            pairLines(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        Counts counts;
        counts.prepare(numbering.count());
        std::vector<qint32> match;
        matchUnits(a, 0, qint32(a.count()), b, 0, qint32(b.count()), counts, match, Matching::Lines);
        qsizetype i0 = 0;
        qsizetype j0 = 0;
        for (qsizetype i = 0; i <= a.count(); ++i) {
            const qsizetype j = i < a.count() ? match[size_t(i)] : b.count();
            if (j < 0)
                continue;
            if (i > i0 || j > j0)
                compareStretch(a.start(i0), a.start(i), b.start(j0), b.start(j));
            if (i < a.count()) {
                // Only the endings can differ; they are changed whole.
                const auto [oldContentEnd, oldLineEnd] = endingOfLine(m_old, a.start(i), a.start(i + 1));
                const auto [newContentEnd, newLineEnd] = endingOfLine(m_new, b.start(j), b.start(j + 1));
                if (differ(oldContentEnd, oldLineEnd, newContentEnd, newLineEnd))
                    add(oldContentEnd, oldLineEnd, newContentEnd, newLineEnd);
            }
            i0 = i + 1;
            j0 = j + 1;
        }
    }

    // How often each number comes in a gap of each side, kept between gaps and between stretches
    // (only what a gap counted is cleared after it).
    struct Counts {
        // Room for numbers up to idCount.
        void prepare(qint32 idCount)
        {
            if (size_t(idCount) <= oldCount.size())
                return;
            oldCount.resize(size_t(idCount), 0);
            newCount.resize(size_t(idCount), 0);
            lastNew.resize(size_t(idCount), -1);
        }
        std::vector<qint32> oldCount;
        std::vector<qint32> newCount;
        std::vector<qint32> lastNew;
    };

    // What matching units keeps between its gaps, kept from one matching to the next.
    struct MatchRoom {
        struct Gap {
            qint32 a0, a1, b0, b1;
        };
        std::vector<Gap> gaps;
        std::vector<UnitPair> pairs;
        std::vector<qint32> next;
        std::vector<qint32> tails;
        std::vector<qint32> previous;
        std::vector<UnitPair> anchors;
    };

    // How units are matched: words exactly where that is cheap; lines by the lines found once on
    // each side first, while a gap of few enough lines is left to be paired by what its lines
    // share (compareWords), so that a short line found on both sides (an empty one, a single
    // word) pairs no lines that share nothing else.
    enum class Matching { Words, Lines };

    // For each unit of [a0, a1) of `a`, the unit of [b0, b1) of `b` it stays as, or -1 (indexed
    // from a0). Units that are found the same at both ends of a gap stay; then a gap of words
    // with few differences is compared exactly; a larger one is cut at its units found once on
    // each side (or else as often on each side, the k-th of one with the k-th of the other),
    // keeping the longest chain of them that rises in both, and the gaps between are matched the
    // same way in turn. A gap where that finds nothing is compared exactly while that stays
    // within bounds, and is otherwise left as changed.
    void matchUnits(const Units& a, qint32 first, qint32 last, const Units& b, qint32 newFirst, qint32 newLast,
                    Counts& counts, std::vector<qint32>& match, Matching matching = Matching::Words)
    {
        using Gap = MatchRoom::Gap;
        match.assign(size_t(last - first), -1);
        std::vector<qint32>& oldCount = counts.oldCount;
        std::vector<qint32>& newCount = counts.newCount;
        std::vector<qint32>& lastNew = counts.lastNew;
        std::vector<Gap>& gaps = m_match.gaps;
        gaps.assign(1, Gap{first, last, newFirst, newLast});
        auto keepRuns = [&](qint32 a0, qint32 b0) {
            for (const Run& run : m_room.runs)
                for (qsizetype k = 0; k < run.length; ++k)
                    match[size_t(a0 + run.x + k - first)] = qint32(b0 + run.y + k);
        };
        while (!gaps.empty() && m_searchLeft > 0) {
            Gap gap = gaps.back();
            gaps.pop_back();
            const qint32 a1 = gap.a1;
            const qint32 b1 = gap.b1;
            while (gap.a0 < gap.a1 && gap.b0 < gap.b1 && a.ids[size_t(gap.a0)] == b.ids[size_t(gap.b0)])
                match[size_t(gap.a0++ - first)] = gap.b0++;
            while (gap.a1 > gap.a0 && gap.b1 > gap.b0 && a.ids[size_t(gap.a1 - 1)] == b.ids[size_t(gap.b1 - 1)])
                match[size_t(--gap.a1 - first)] = --gap.b1;
            spent((a1 - gap.a1) + (b1 - gap.b1) + 1);
            if (gap.a0 == gap.a1 || gap.b0 == gap.b1)
                continue;
            const qint32 a0 = gap.a0;
            const qint32 b0 = gap.b0;
            const qsizetype n = gap.a1 - a0;
            const qsizetype m = gap.b1 - b0;
            const qint32* const oldIds = a.ids.data() + a0;
            const qint32* const newIds = b.ids.data() + b0;
            const auto equal = [oldIds, newIds](qsizetype i, qsizetype j) { return oldIds[i] == newIds[j]; };
            qint64 cost = 0;
            if (matching == Matching::Words && n + m <= kFewUnits
                && shortestEdit(n, m, equal, allowance((n + m) + 4096), m_room, cost)) {
                spent(cost);
                keepRuns(a0, b0);
                continue;
            }
            spent(cost);
            const bool pairedLater = matching == Matching::Lines && n * m <= kMostLinePairs;

            // Anchors: what each side's units are, and how often.
            for (qint32 i = a0; i < gap.a1; ++i)
                ++oldCount[size_t(a.ids[size_t(i)])];
            for (qint32 j = b0; j < gap.b1; ++j) {
                const qint32 id = b.ids[size_t(j)];
                ++newCount[size_t(id)];
                lastNew[size_t(id)] = j;
            }
            spent(2 * (n + m));
            std::vector<UnitPair>& pairs = m_match.pairs;
            pairs.clear();
            for (qint32 i = a0; i < gap.a1; ++i) {
                const size_t id = size_t(a.ids[size_t(i)]);
                if (oldCount[id] == 1 && newCount[id] == 1)
                    pairs.push_back({i, lastNew[id]});
            }
            if (pairs.empty() && !pairedLater) {
                // Units found as often on each side: the k-th of the old side's with the k-th of
                // the new side's. The places of each number on the new side are chained in order.
                std::vector<qint32>& next = m_match.next;
                next.assign(size_t(m), -1);
                for (qint32 j = b0; j < gap.b1; ++j)
                    lastNew[size_t(b.ids[size_t(j)])] = -1;
                for (qint32 j = gap.b1 - 1; j >= b0; --j) {
                    const size_t id = size_t(b.ids[size_t(j)]);
                    if (oldCount[id] == newCount[id]) {
                        next[size_t(j - b0)] = lastNew[id];
                        lastNew[id] = j;
                    }
                }
                for (qint32 i = a0; i < gap.a1; ++i) {
                    const size_t id = size_t(a.ids[size_t(i)]);
                    if (oldCount[id] != newCount[id])
                        continue;
                    const qint32 j = lastNew[id];
                    pairs.push_back({i, j});
                    lastNew[id] = next[size_t(j - b0)];
                }
            }
            for (qint32 i = a0; i < gap.a1; ++i)
                oldCount[size_t(a.ids[size_t(i)])] = 0;
            for (qint32 j = b0; j < gap.b1; ++j) {
                newCount[size_t(b.ids[size_t(j)])] = 0;
                lastNew[size_t(b.ids[size_t(j)])] = -1;
            }
            spent(2 * (n + m));
            // The chain: a search over each pair, with a step per halving.
            qint64 chainCost = qint64(pairs.size()) + 1;
            for (size_t size = pairs.size(); size > 1; size /= 2)
                chainCost += qint64(pairs.size());
            if (!pairs.empty() && allowance(chainCost) == chainCost) {
                spent(chainCost);
                std::vector<UnitPair>& anchors = m_match.anchors;
                longestRisingChain(pairs, m_match.tails, m_match.previous, anchors);
                qint32 x = a0;
                qint32 y = b0;
                for (const UnitPair& anchor : anchors) {
                    match[size_t(anchor.x - first)] = anchor.y;
                    if (x < anchor.x && y < anchor.y)
                        gaps.push_back({x, anchor.x, y, anchor.y});
                    x = anchor.x + 1;
                    y = anchor.y + 1;
                }
                if (x < gap.a1 && y < gap.b1)
                    gaps.push_back({x, gap.a1, y, gap.b1});
                continue;
            }
            if (pairedLater)
                continue;
            cost = 0;
            if (shortestEdit(n, m, equal, allowance(8 * (n + m) + 65536), m_room, cost))
                keepRuns(a0, b0);
            spent(cost);
        }
    }

    // Lines that changed, [oldStart, oldEnd) of the old text for [newStart, newEnd) of the new,
    // each from a line start.
    void compareStretch(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        if (oldStart == oldEnd || newStart == newEnd) {
            add(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        const qsizetype size = (oldEnd - oldStart) + (newEnd - newStart);
        if (size <= kWordStretchLength)
            compareWords(oldStart, oldEnd, newStart, newEnd);
        else
            compareAlikeLines(oldStart, oldEnd, newStart, newEnd);
    }

    // --- Words ---

    // The words of [from, to) of a text, with the signs between them one by one (a CR and its
    // LF as one). False when the numbering went past the bound.
    bool cutWords(QStringView text, qsizetype from, qsizetype to, UnitNumbering& numbering, Units& words)
    {
        if (!Units::fits(to - from))
            return false;
        words.base = from;
        words.offsets.clear();
        words.ids.clear();
        // Room for words of a letter each: what is reserved and not written costs nothing.
        words.offsets.reserve(size_t(to - from) + 1);
        words.ids.reserve(size_t(to - from));
        const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
        auto codePoint = [&](qsizetype i, qsizetype& length) -> char32_t {
            const char16_t c = data[i];
            if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(data[i + 1])) {
                length = 2;
                return QChar::surrogateToUcs4(c, data[i + 1]);
            }
            length = 1;
            return c;
        };
        // The end of a word that goes on at `end`.
        auto wordEnd = [&](qsizetype end) {
            while (end < to) {
                if (data[end] < 0x80) {
                    if (!isAsciiWordCharacter(data[end]))
                        break;
                    ++end;
                    continue;
                }
                qsizetype length = 0;
                if (!isWordCharacter(codePoint(end, length)))
                    break;
                end += length;
            }
            return end;
        };
        qint64 steps = m_searchLeft;
        for (qsizetype start = from; start < to;) {
            qsizetype end = start + 1;
            if (data[start] < 0x80) {
                if (isAsciiWordCharacter(data[start]))
                    end = wordEnd(end);
                else if (data[start] == u'\r' && end < to && data[end] == u'\n')
                    ++end;
            } else {
                qsizetype length = 0;
                const char32_t first = codePoint(start, length);
                end = start + length;
                if (isWordCharacter(first))
                    end = wordEnd(end);
            }
            read(end - start);
            const qint32 id = numbering.number(text.sliced(start, end - start), steps);
            if (id < 0) {
                spent(m_searchLeft - steps);
                return false;
            }
            words.offsets.push_back(qint32(start - from));
            words.ids.push_back(id);
            start = end;
        }
        words.offsets.push_back(qint32(to - from));
        spent(m_searchLeft - steps);
        return true;
    }

    // Changed lines compared word by word: across their line ends, so that the words of a
    // paragraph wrapped anew onto other lines stay the same words; and line by line, each line
    // with the one of the other side that shares most of its words, so that a line removed or
    // added among changed ones goes whole. Whichever keeps more of the words' characters stands;
    // where both keep as many, the one that keeps lines together. Then the words that changed
    // are compared character by character.
    void compareWords(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        UnitNumbering& numbering = m_words.numbering;
        numbering.start(oldEnd - oldStart + newEnd - newStart);
        Units& a = m_words.a;
        Units& b = m_words.b;
        if (!cutWords(m_old, oldStart, oldEnd, numbering, a) || !cutWords(m_new, newStart, newEnd, numbering, b)) {
            pairLines(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        Counts& counts = m_words.counts;
        counts.prepare(numbering.count());
        const size_t mark = m_pieces.size();
        const std::optional<qsizetype> byLines = compareWordsByLines(a, b, numbering, counts);
        const size_t middle = m_pieces.size();
        const qsizetype across = compareWordRuns(a, 0, qint32(a.count()), b, 0, qint32(b.count()), counts);
        if (!byLines || across > *byLines)
            m_pieces.erase(m_pieces.begin() + qsizetype(mark), m_pieces.begin() + qsizetype(middle));
        else
            m_pieces.resize(middle);
    }

    // The words of [a0, a1) of `a` against those of [b0, b1) of `b`: the words that stay, and
    // between them what changed, character by character.
    // Whether a unit of a text is a word (rather than a sign).
    static bool isWord(QStringView text, const Units& units, qint32 unit)
    {
        const qsizetype start = units.start(unit);
        const QChar c = text[start];
        return isWordCharacter(c.isHighSurrogate() && units.start(unit + 1) > start + 1
                                   ? QChar::surrogateToUcs4(c, text[start + 1])
                                   : char32_t(c.unicode()));
    }

    // The lines of a stretch cut into units: each line's first unit, and its words (not its
    // signs) by number, in order of number.
    struct WordLines {
        std::vector<qint32> first;      // then the count of units
        std::vector<qint32> wordStart;  // where each line's words start in `words`, then their end
        std::vector<qint32> words;
        qsizetype count() const { return qsizetype(first.size()) - 1; }
    };
    static void cutWordLines(QStringView text, const Units& units, WordLines& lines)
    {
        lines.first.assign(1, 0);
        lines.wordStart.assign(1, 0);
        lines.words.clear();
        const qint32 count = qint32(units.count());
        for (qint32 u = 0; u < count; ++u) {
            if (isLineTerminator(text[units.start(u)])) {
                lines.wordStart.push_back(qint32(lines.words.size()));
                lines.first.push_back(u + 1);
                continue;
            }
            if (isWord(text, units, u))
                lines.words.push_back(units.ids[size_t(u)]);
        }
        // A stretch that ends with a line ending has no line after it.
        if (lines.first.back() != count) {
            lines.wordStart.push_back(qint32(lines.words.size()));
            lines.first.push_back(count);
        }
        for (size_t line = 0; line + 1 < lines.wordStart.size(); ++line)
            std::sort(lines.words.begin() + lines.wordStart[line], lines.words.begin() + lines.wordStart[line + 1]);
    }

    // The characters of the words that stay (the signs between them, spaces and line endings,
    // are found everywhere and tell little). Between them, a word that became another word is
    // compared character by character; words that became other words are changed as a whole but
    // for what their stretches begin or end with alike: the letters two unrelated words happen
    // to share say nothing of where a position went.
    qsizetype compareWordRuns(const Units& a, qint32 a0, qint32 a1, const Units& b, qint32 b0, qint32 b1, Counts& counts)
    {
        if (a0 == a1 || b0 == b1) {
            add(a.start(a0), a.start(a1), b.start(b0), b.start(b1));
            return 0;
        }
        std::vector<qint32>& match = m_words.match;
        matchBlanksLast(a, a0, a1, b, b0, b1, counts, match);
        qsizetype kept = 0;
        qint32 i0 = a0;
        qint32 j0 = b0;
        for (qint32 i = a0; i <= a1; ++i) {
            const qint32 j = i < a1 ? match[size_t(i - a0)] : b1;
            if (j < 0)
                continue;
            if (i == i0 + 1 && j == j0 + 1)
                compareCharacters(a.start(i0), a.start(i), b.start(j0), b.start(j),
                                  pairKey(m_words.numbering.hash(a.ids[size_t(i0)]), m_words.numbering.hash(b.ids[size_t(j0)])));
            else if (i > i0 || j > j0)
                compareEnds(a.start(i0), a.start(i), b.start(j0), b.start(j));
            if (i < a1 && isWord(m_old, a, i))
                kept += a.start(i + 1) - a.start(i);
            i0 = i + 1;
            j0 = j + 1;
        }
        return kept;
    }

    // For each unit of [a0, a1) of `a`, the unit of [b0, b1) of `b` it stays as, or -1. The units
    // other than blanks (words, and signs such as punctuation) are matched first, then the blanks
    // between two that stay, in their own gap. A space or a line ending is found everywhere:
    // matched on a par with words, it could stay in a word's place, and a word that a paragraph's
    // new wrapping moved across a line end would count as removed and added again, with a caret
    // beside it taken to the word next to it.
    void matchBlanksLast(const Units& a, qint32 a0, qint32 a1, const Units& b, qint32 b0, qint32 b1, Counts& counts,
                         std::vector<qint32>& match)
    {
        Unblank& unblank = m_words.unblank;
        auto collect = [](QStringView text, const Units& units, qint32 from, qint32 to, Units& only,
                          std::vector<qint32>& at) {
            only.ids.clear();
            at.clear();
            for (qint32 u = from; u < to; ++u)
                if (!text[units.start(u)].isSpace()) {
                    only.ids.push_back(units.ids[size_t(u)]);
                    at.push_back(u);
                }
        };
        collect(m_old, a, a0, a1, unblank.a, unblank.aAt);
        collect(m_new, b, b0, b1, unblank.b, unblank.bAt);
        read((a1 - a0) + (b1 - b0));
        match.assign(size_t(a1 - a0), -1);
        if (unblank.a.count() > 0 && unblank.b.count() > 0) {
            matchUnits(unblank.a, 0, qint32(unblank.a.count()), unblank.b, 0, qint32(unblank.b.count()), counts,
                       unblank.match);
            for (size_t k = 0; k < unblank.match.size(); ++k)
                if (unblank.match[k] >= 0)
                    match[size_t(unblank.aAt[k] - a0)] = unblank.bAt[size_t(unblank.match[k])];
        }
        qint32 i0 = a0;
        qint32 j0 = b0;
        qint64 looked = 0;
        for (qint32 i = a0; i <= a1; ++i) {
            const qint32 j = i < a1 ? match[size_t(i - a0)] : b1;
            if (j < 0)
                continue;
            // Most gaps are a space on each side, or the same blanks: their ends are matched here.
            qint32 i1 = i;
            qint32 j1 = j;
            for (; i0 < i1 && j0 < j1 && a.ids[size_t(i0)] == b.ids[size_t(j0)]; ++looked)
                match[size_t(i0++ - a0)] = j0++;
            for (; i1 > i0 && j1 > j0 && a.ids[size_t(i1 - 1)] == b.ids[size_t(j1 - 1)]; ++looked)
                match[size_t(--i1 - a0)] = --j1;
            if (i1 > i0 && j1 > j0) {
                matchUnits(a, i0, i1, b, j0, j1, counts, unblank.gap);
                for (qint32 k = i0; k < i1; ++k)
                    match[size_t(k - a0)] = unblank.gap[size_t(k - i0)];
            }
            i0 = i + 1;
            j0 = j + 1;
        }
        spent(looked + 1);
    }

    // The stretch's lines paired, each old one with a new one that shares its words, as many
    // characters of shared words as can be over all pairs, in order; each pair compared word by
    // word, and the lines between pairs as stretches. The characters of the words that stay;
    // none, with nothing done, when the stretch has too many lines for that.
    std::optional<qsizetype> compareWordsByLines(const Units& a, const Units& b, const UnitNumbering& numbering,
                                                 Counts& counts)
    {
        auto lineCount = [](QStringView text, const Units& units) {
            qsizetype lines = 0;
            for (qint32 u = 0; u < qint32(units.count()); ++u)
                lines += isLineTerminator(text[units.start(u)]);
            return lines + !isLineTerminator(text[units.start(units.count() - 1)]);
        };
        {
            const qsizetype p = lineCount(m_old, a);
            const qsizetype q = lineCount(m_new, b);
            read(a.count() + b.count());
            if ((p == 1 && q == 1) || p * q > kMostLinePairs || allowance(4 * p * q) < 4 * p * q)
                return std::nullopt;
        }
        // Each line's first unit, and its words (not its signs) by number, in order of number.
        WordLines& oldLines = m_words.oldLines;
        WordLines& newLines = m_words.newLines;
        cutWordLines(m_old, a, oldLines);
        cutWordLines(m_new, b, newLines);
        const qsizetype p = oldLines.count();
        const qsizetype q = newLines.count();
        auto content = [](QStringView text, const WordLines& lines, const Units& units, qsizetype line) {
            const qsizetype start = units.start(lines.first[size_t(line)]);
            const qsizetype next = units.start(lines.first[size_t(line) + 1]);
            return text.sliced(start, endingOfLine(text, start, next).first - start);
        };
        // The characters of the words two lines share; between lines that share as many, those
        // that share more for their lengths, words and their two ends, are the likelier pair.
        constexpr qint32 kEnds = 4096;
        std::vector<qint32>& shared = m_words.shared;
        shared.assign(size_t(p * q), 0);
        qint64 cost = 0;
        for (qsizetype i = 0; i < p; ++i) {
            for (qsizetype j = 0; j < q; ++j) {
                const qint32* x = oldLines.words.data() + oldLines.wordStart[size_t(i)];
                const size_t xSize = size_t(oldLines.wordStart[size_t(i) + 1] - oldLines.wordStart[size_t(i)]);
                const qint32* y = newLines.words.data() + newLines.wordStart[size_t(j)];
                const size_t ySize = size_t(newLines.wordStart[size_t(j) + 1] - newLines.wordStart[size_t(j)]);
                qint32 characters = 0;
                for (size_t u = 0, v = 0; u < xSize && v < ySize;) {
                    if (x[u] < y[v]) {
                        ++u;
                    } else if (y[v] < x[u]) {
                        ++v;
                    } else {
                        characters += numbering.length(x[u]);
                        ++u;
                        ++v;
                    }
                }
                cost += qint64(xSize + ySize) + 1;
                if (characters > 0) {
                    const QStringView oldLine = content(m_old, oldLines, a, i);
                    const QStringView newLine = content(m_new, newLines, b, j);
                    const qsizetype prefix = commonPrefix(oldLine, newLine);
                    const qsizetype suffix = commonSuffix(oldLine.sliced(prefix), newLine.sliced(prefix));
                    cost += prefix + suffix;
                    // What they share for their lengths: a long line shares a short word with
                    // many.
                    const qsizetype sharedAll =
                        std::min<qsizetype>(characters + prefix + suffix, std::min(oldLine.size(), newLine.size()));
                    const qsizetype alike =
                        (kEnds - 1) * 2 * sharedAll / std::max<qsizetype>(1, oldLine.size() + newLine.size());
                    characters = std::min(characters, std::numeric_limits<qint32>::max() / kEnds - 1) * kEnds
                                 + qint32(std::clamp<qsizetype>(alike, 0, kEnds - 1));
                }
                shared[size_t(i * q + j)] = characters;
            }
        }
        spent(cost + 2 * p * q);
        // The most shared characters of lines paired in order, the way back from the end.
        std::vector<qint64>& best = m_words.best;
        best.assign(size_t((p + 1) * (q + 1)), 0);
        auto at = [q](qsizetype i, qsizetype j) { return size_t(i * (q + 1) + j); };
        for (qsizetype i = p - 1; i >= 0; --i)
            for (qsizetype j = q - 1; j >= 0; --j) {
                const qint32 both = shared[size_t(i * q + j)];
                best[at(i, j)] = std::max({best[at(i + 1, j)], best[at(i, j + 1)],
                                           both > 0 ? best[at(i + 1, j + 1)] + both : 0});
            }
        auto unitOf = [](const WordLines& lines, const Units&, qsizetype line) { return lines.first[size_t(line)]; };
        qsizetype kept = 0;
        qsizetype i = 0;
        qsizetype j = 0;
        qsizetype i0 = 0;
        qsizetype j0 = 0;
        while (i < p && j < q) {
            const qint32 both = shared[size_t(i * q + j)];
            if (both > 0 && best[at(i, j)] == best[at(i + 1, j + 1)] + both) {
                kept += compareWordRuns(a, unitOf(oldLines, a, i0), unitOf(oldLines, a, i), b, unitOf(newLines, b, j0),
                                        unitOf(newLines, b, j), counts);
                kept += compareWordRuns(a, unitOf(oldLines, a, i), unitOf(oldLines, a, i + 1), b, unitOf(newLines, b, j),
                                        unitOf(newLines, b, j + 1), counts);
                i0 = ++i;
                j0 = ++j;
            } else if (best[at(i, j)] == best[at(i + 1, j)]) {
                ++i;
            } else {
                ++j;
            }
        }
        kept += compareWordRuns(a, unitOf(oldLines, a, i0), qint32(a.count()), b, unitOf(newLines, b, j0),
                                qint32(b.count()), counts);
        return kept;
    }

    // Words and signs that changed as a whole, with what the two stretches begin and end with
    // alike left as it was.
    void compareEnds(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        const QStringView a = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView b = m_new.sliced(newStart, newEnd - newStart);
        const qsizetype prefix = commonPrefix(a, b);
        const qsizetype suffix = commonSuffix(a.sliced(prefix), b.sliced(prefix));
        read(prefix + suffix);
        add(oldStart + prefix, oldEnd - suffix, newStart + prefix, newEnd - suffix);
    }

    // Characters that changed, compared exactly while that stays within bounds; otherwise taken
    // as changed line by line.
    void compareCharacters(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd, quint64 pairKey)
    {
        const QStringView a = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView b = m_new.sliced(newStart, newEnd - newStart);
        if (const PairMemo::Answer* answer = m_pairs.find(pairKey, a, b); answer && answer->allowance <= m_searchLeft) {
            m_steps += answer->steps;
            m_searchLeft -= answer->searchSteps;
            for (qint32 k = 0; k < answer->pieceCount; ++k) {
                const PairMemo::Piece& piece = answer->pieces[k];
                m_pieces.push_back({oldStart + piece.oldStart, oldStart + piece.oldEnd, newStart + piece.newStart,
                                    newStart + piece.newEnd});
            }
            return;
        }
        const size_t firstPiece = m_pieces.size();
        const qint64 stepsBefore = m_steps;
        const qint64 searchBefore = m_searchLeft;
        qint64 wanted = 0;
        if (!compareCharacters(a, b, oldStart, newStart, wanted) || m_pieces.size() - firstPiece > PairMemo::kMostPieces)
            return;
        PairMemo::Answer& answer = m_pairs.place(pairKey);
        answer.key = pairKey;
        answer.oldData = a.data();
        answer.newData = b.data();
        answer.oldLength = qint32(a.size());
        answer.newLength = qint32(b.size());
        answer.steps = m_steps - stepsBefore;
        answer.searchSteps = searchBefore - m_searchLeft;
        answer.allowance = wanted;
        answer.pieceCount = qint32(m_pieces.size() - firstPiece);
        for (qint32 k = 0; k < answer.pieceCount; ++k) {
            const Piece& piece = m_pieces[firstPiece + size_t(k)];
            answer.pieces[k] = {qint32(piece.oldStart - oldStart), qint32(piece.oldEnd - oldStart),
                                qint32(piece.newStart - newStart), qint32(piece.newEnd - newStart)};
        }
    }

    // The same, without what was kept. `wanted`: the allowance its search asked for, if any;
    // whether it had all of it, so that the next time it has as much the answer is the same.
    bool compareCharacters(QStringView a, QStringView b, qsizetype oldStart, qsizetype newStart, qint64& wanted)
    {
        const qsizetype prefix = commonPrefix(a, b);
        const qsizetype suffix = commonSuffix(a.sliced(prefix), b.sliced(prefix));
        read(prefix + suffix);
        const QStringView x = a.sliced(prefix, a.size() - prefix - suffix);
        const QStringView y = b.sliced(prefix, b.size() - prefix - suffix);
        oldStart += prefix;
        newStart += prefix;
        if (x.isEmpty() || y.isEmpty()) {
            add(oldStart, oldStart + x.size(), newStart, newStart + y.size());
            return true;
        }
        qint64 cost = 0;
        const QChar* const xs = x.data();
        const QChar* const ys = y.data();
        wanted = 8 * (x.size() + y.size()) + 16384;
        const qint64 allowed = allowance(wanted);
        const bool found = shortestEdit(
            x.size(), y.size(), [xs, ys](qsizetype i, qsizetype j) { return xs[i] == ys[j]; }, allowed, m_room, cost);
        spent(cost);
        if (found)
            addSteps(oldStart, newStart, x.size(), y.size(), m_room.runs);
        else
            pairLines(oldStart, oldStart + x.size(), newStart, newStart + y.size());
        return allowed == wanted;
    }

    // --- Long stretches ---

    // Whether two lines are still alike: the same for at least half the shorter one's length,
    // counted from their two ends (a line quoted, a word replaced).
    bool alike(QStringView x, QStringView y)
    {
        const qsizetype shorter = std::min(x.size(), y.size());
        const qsizetype prefix = commonPrefix(x, y);
        if (2 * prefix >= shorter) {
            spent(prefix + 1);
            return true;
        }
        const qsizetype suffix = commonSuffix(x.sliced(prefix), y.sliced(prefix));
        spent(prefix + suffix + 1);
        return 2 * (prefix + suffix) >= shorter;
    }

    // A stretch too long to compare word by word as a whole: its lines are paired where they are
    // still alike with as few lines left over as can be, each pair compared in turn, and the lines
    // left over between them as stretches of their own.
    void compareAlikeLines(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        // The lines of the two stretches, as the comparison of lines cut them.
        auto linesOf = [this](const Units& lines, qsizetype from, qsizetype to) {
            read(to - from);
            auto at = [&lines](qsizetype position) {
                return qsizetype(std::lower_bound(lines.offsets.begin(), lines.offsets.end(), qint32(position - lines.base))
                                 - lines.offsets.begin());
            };
            return std::pair{at(from), at(to)};
        };
        const auto [oldFirst, oldLast] = linesOf(m_lines.a, oldStart, oldEnd);
        const auto [newFirst, newLast] = linesOf(m_lines.b, newStart, newEnd);
        const qsizetype n = oldLast - oldFirst;
        const qsizetype m = newLast - newFirst;
        auto lineStart = [](const Units& lines, qsizetype first) {
            return [&lines, first](qsizetype line) { return lines.start(first + line); };
        };
        const auto a = lineStart(m_lines.a, oldFirst);
        const auto b = lineStart(m_lines.b, newFirst);
        auto content = [](QStringView text, const auto& start, qsizetype line) {
            return text.sliced(start(line), endingOfLine(text, start(line), start(line + 1)).first - start(line));
        };
        qint64 cost = 0;
        const bool found = shortestEdit(
            n, m, [&](qsizetype i, qsizetype j) { return alike(content(m_old, a, i), content(m_new, b, j)); },
            allowance(8 * (n + m) + 65536), m_room, cost);
        spent(cost);
        if (!found || m_room.runs.empty()) {
            pairLines(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        const std::vector<Run> runs = m_room.runs;
        qsizetype i = 0;
        qsizetype j = 0;
        for (const Run& run : runs) {
            compareStretch(a(i), a(run.x), b(j), b(run.y));
            for (qsizetype k = 0; k < run.length; ++k)
                compareStretch(a(run.x + k), a(run.x + k + 1), b(run.y + k), b(run.y + k + 1));
            i = run.x + run.length;
            j = run.y + run.length;
        }
        compareStretch(a(i), a(n), b(j), b(m));
    }

    // Past the bound: the lines of the two stretches paired in order, the first with the first,
    // so that a position keeps its line; what each pair shares at its ends stays, and the lines
    // one side has more of are changed together at the end.
    void pairLines(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        qsizetype i = oldStart;
        qsizetype j = newStart;
        while (i < oldEnd && j < newEnd) {
            const auto [oldContentEnd, oldLineEnd] = lineEndingIn(m_old, i, oldEnd);
            const auto [newContentEnd, newLineEnd] = lineEndingIn(m_new, j, newEnd);
            const QStringView x = m_old.sliced(i, oldContentEnd - i);
            const QStringView y = m_new.sliced(j, newContentEnd - j);
            const qsizetype prefix = commonPrefix(x, y);
            const qsizetype suffix = commonSuffix(x.sliced(prefix), y.sliced(prefix));
            read((oldLineEnd - i) + (newLineEnd - j));
            add(i + prefix, oldContentEnd - suffix, j + prefix, newContentEnd - suffix);
            if (differ(oldContentEnd, oldLineEnd, newContentEnd, newLineEnd))
                add(oldContentEnd, oldLineEnd, newContentEnd, newLineEnd);
            i = oldLineEnd;
            j = newLineEnd;
        }
        add(i, oldEnd, j, newEnd);
    }

    // --- Finishing ---

    // How well a piece's edge at `position` of a text sits: at the text's edges best, then after
    // a line ending, before one, at a word's edge or against another piece, beside a sign. Never
    // inside a CR LF or a surrogate pair.
    static int edgeScore(QStringView text, qsizetype position, bool touchesPiece)
    {
        if (position <= 0 || position >= text.size())
            return 6;
        const QChar before = text[position - 1];
        const QChar after = text[position];
        if ((before == u'\r' && after == u'\n') || (before.isHighSurrogate() && after.isLowSurrogate()))
            return -20;
        if (isLineTerminator(before))
            return 5;
        if (isLineTerminator(after))
            return 3;
        if (touchesPiece || before.isSpace() != after.isSpace())
            return 2;
        if (!before.isLetterOrNumber() || !after.isLetterOrNumber())
            return 1;
        return 0;
    }

    // An insertion or deletion can often stand at several places with the same result ("a" added
    // to "aa" before, between or after them); each is moved to where its edges sit best, a
    // whole line at a line start, a whole word at a word's edge, so that positions around it
    // stay with the characters a writer would say stayed. Nothing kept becomes changed.
    void slideToBoundaries()
    {
        for (size_t k = 0; k < m_pieces.size(); ++k) {
            Piece& piece = m_pieces[k];
            const bool deletion = piece.newStart == piece.newEnd;
            const bool insertion = piece.oldStart == piece.oldEnd;
            if (!deletion && !insertion)
                continue;
            const QStringView text = deletion ? m_old : m_new;
            const qsizetype start = deletion ? piece.oldStart : piece.newStart;
            const qsizetype end = deletion ? piece.oldEnd : piece.newEnd;
            // The equal stretches on either side, as long in both texts.
            const qsizetype room = piece.oldStart - (k > 0 ? m_pieces[k - 1].oldEnd : 0);
            const qsizetype roomAfter = (k + 1 < m_pieces.size() ? m_pieces[k + 1].oldStart : m_old.size()) - piece.oldEnd;
            qsizetype left = 0;
            while (left < room && text[start - left - 1] == text[end - left - 1])
                ++left;
            qsizetype right = 0;
            while (right < roomAfter && text[start + right] == text[end + right])
                ++right;
            read(left + right);
            if (left == 0 && right == 0)
                continue;
            qsizetype best = 0;
            int bestScore = std::numeric_limits<int>::min();
            for (qsizetype offset = -left; offset <= right; ++offset) {
                const int score = edgeScore(text, start + offset, k > 0 && offset == -room)
                                  + edgeScore(text, end + offset, k + 1 < m_pieces.size() && offset == roomAfter);
                if (score > bestScore) {
                    bestScore = score;
                    best = offset;
                }
            }
            read(left + right);
            piece.oldStart += best;
            piece.oldEnd += best;
            piece.newStart += best;
            piece.newEnd += best;
        }
    }

    // Widens every piece that would start or end inside a character of either text (a CR and its
    // LF, a surrogate pair, a letter and its marks, an emoji sequence, a flag) to the whole
    // character; pieces that meet so become one. Each edge moves to the cluster boundary ICU
    // finds before or after it in one step, however long the cluster.
    void keepCharactersWhole()
    {
        if (m_pieces.empty())
            return;
        const Characters oldCharacters(m_old);
        const Characters newCharacters(m_new);
        // Pieces only ever merge, so they are written back over those already read.
        size_t kept = 0;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            Piece piece = m_pieces[i];
            for (;;) {
                read(2);
                const bool oldWhole = oldCharacters.isBoundary(piece.oldStart);
                const bool newWhole = newCharacters.isBoundary(piece.newStart);
                if (oldWhole && newWhole)
                    break;
                const qsizetype back = std::max(oldWhole ? 0 : piece.oldStart - oldCharacters.preceding(piece.oldStart),
                                                newWhole ? 0 : piece.newStart - newCharacters.preceding(piece.newStart));
                const qsizetype floor = kept ? m_pieces[kept - 1].oldEnd : 0;
                if (piece.oldStart - back > floor || (!kept && piece.oldStart - back >= 0)) {
                    piece.oldStart -= back;
                    piece.newStart -= back;
                } else if (kept) {
                    --kept;
                    piece.oldStart = m_pieces[kept].oldStart;
                    piece.newStart = m_pieces[kept].newStart;
                } else {
                    piece.newStart -= piece.oldStart;
                    piece.oldStart = 0;
                    break;
                }
            }
            for (;;) {
                read(2);
                const bool oldWhole = oldCharacters.isBoundary(piece.oldEnd);
                const bool newWhole = newCharacters.isBoundary(piece.newEnd);
                if (oldWhole && newWhole)
                    break;
                const qsizetype ahead = std::max(oldWhole ? 0 : oldCharacters.following(piece.oldEnd) - piece.oldEnd,
                                                 newWhole ? 0 : newCharacters.following(piece.newEnd) - piece.newEnd);
                const bool last = i + 1 == m_pieces.size();
                const qsizetype ceiling = last ? m_old.size() : m_pieces[i + 1].oldStart;
                if (piece.oldEnd + ahead < ceiling || (last && piece.oldEnd + ahead <= ceiling)) {
                    piece.oldEnd += ahead;
                    piece.newEnd += ahead;
                } else if (!last) {
                    ++i;
                    piece.oldEnd = m_pieces[i].oldEnd;
                    piece.newEnd = m_pieces[i].newEnd;
                } else {
                    piece.newEnd += m_old.size() - piece.oldEnd;
                    piece.oldEnd = m_old.size();
                    break;
                }
            }
            m_pieces[kept++] = piece;
        }
        m_pieces.resize(kept);
    }

    // A piece that replaces lines with lines is cut where they end, the first line with the
    // first, so that a position inside it keeps its line; a line ending, changed or not, is never
    // taken together with the characters before it. What one side has more of changes at the end.
    void splitAtLineEndings()
    {
        auto endsLine = [](QStringView text, qsizetype from, qsizetype to) {
            return lineEndingIn(text, from, to).first < to;
        };
        auto whole = [&](const Piece& piece) {
            return piece.oldStart == piece.oldEnd || piece.newStart == piece.newEnd
                   || !endsLine(m_old, piece.oldStart, piece.oldEnd) || !endsLine(m_new, piece.newStart, piece.newEnd);
        };
        // The pieces before the first one to cut stay where they are.
        size_t first = 0;
        for (; first < m_pieces.size(); ++first) {
            const Piece& piece = m_pieces[first];
            read((piece.oldEnd - piece.oldStart) + (piece.newEnd - piece.newStart));
            if (!whole(piece))
                break;
        }
        if (first == m_pieces.size())
            return;
        std::vector<Piece> split;
        split.reserve(m_pieces.size() - first);
        for (size_t k = first; k < m_pieces.size(); ++k) {
            const Piece& piece = m_pieces[k];
            if (k > first)
                read((piece.oldEnd - piece.oldStart) + (piece.newEnd - piece.newStart));
            if (k > first && whole(piece)) {
                split.push_back(piece);
                continue;
            }
            auto keep = [&split](qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd) {
                if (oldStart != oldEnd || newStart != newEnd)
                    split.push_back({oldStart, oldEnd, newStart, newEnd});
            };
            qsizetype i = piece.oldStart;
            qsizetype j = piece.newStart;
            while (i < piece.oldEnd && j < piece.newEnd) {
                const auto [oldContentEnd, oldLineEnd] = lineEndingIn(m_old, i, piece.oldEnd);
                const auto [newContentEnd, newLineEnd] = lineEndingIn(m_new, j, piece.newEnd);
                if (oldContentEnd == piece.oldEnd || newContentEnd == piece.newEnd)
                    break;
                if (differ(i, oldContentEnd, j, newContentEnd))
                    keep(i, oldContentEnd, j, newContentEnd);
                if (differ(oldContentEnd, oldLineEnd, newContentEnd, newLineEnd))
                    keep(oldContentEnd, oldLineEnd, newContentEnd, newLineEnd);
                i = oldLineEnd;
                j = newLineEnd;
            }
            keep(i, piece.oldEnd, j, piece.newEnd);
        }
        m_pieces.resize(first);
        m_pieces.insert(m_pieces.end(), split.begin(), split.end());
    }

    QStringView m_old;
    QStringView m_new;
    std::vector<Piece>& m_pieces;
    qint64& m_steps;
    qint64 m_searchLeft = 0;
    SearchRoom m_room;
    MatchRoom m_match;
    // The lines of the stretch between what is the same at both ends.
    struct LineRoom {
        Units a;
        Units b;
    };
    LineRoom m_lines;
    PairMemo m_pairs;
    // The units of two runs other than blanks, where each stands in its run, and how they, then
    // the units of a gap between two that stay, matched.
    struct Unblank {
        Units a;
        Units b;
        std::vector<qint32> aAt;
        std::vector<qint32> bAt;
        std::vector<qint32> match;
        std::vector<qint32> gap;
    };
    // What comparing words keeps from one stretch to the next.
    struct WordRoom {
        Unblank unblank;
        UnitNumbering numbering;
        Units a;
        Units b;
        Counts counts;
        std::vector<qint32> match;
        WordLines oldLines;
        WordLines newLines;
        std::vector<qint32> shared;
        std::vector<qint64> best;
    };
    WordRoom m_words;
};

} // namespace

TextChangeMap::TextChangeMap(QStringView before, QStringView after)
    : m_lengthBefore(before.size()), m_lengthAfter(after.size())
{
    Comparison(before, after, m_pieces, m_steps).run();
}

qint64 TextChangeMap::stepBound(qsizetype lengthBefore, qsizetype lengthAfter)
{
    return (kSearchStepsPerCharacter + kReadingStepsPerCharacter) * (lengthBefore + lengthAfter) + 2 * kSpareSteps;
}

qsizetype TextChangeMap::position(qsizetype before, Edge edge) const
{
    before = std::clamp<qsizetype>(before, 0, m_lengthBefore);
    const auto first = std::partition_point(m_pieces.begin(), m_pieces.end(),
                                            [before](const Piece& piece) { return piece.oldEnd < before; });
    // The pieces that touch the position: one it is inside of, insertions at it, one that ends
    // there and one that starts there.
    const Piece* firstInsertion = nullptr;
    const Piece* lastInsertion = nullptr;
    const Piece* ending = nullptr;
    const Piece* starting = nullptr;
    for (auto it = first; it != m_pieces.end() && it->oldStart <= before; ++it) {
        if (it->oldStart < before && before < it->oldEnd)
            return it->newEnd;
        if (it->oldStart == it->oldEnd) {
            if (!firstInsertion)
                firstInsertion = &*it;
            lastInsertion = &*it;
        } else if (it->oldEnd == before) {
            ending = &*it;
        } else {
            starting = &*it;
        }
    }
    if (firstInsertion)
        return edge == Edge::End ? firstInsertion->newStart : lastInsertion->newEnd;
    if (ending)
        return ending->newEnd;
    if (starting)
        return starting->newStart;
    if (first == m_pieces.begin())
        return before;
    const Piece& previous = *(first - 1);
    return before - previous.oldEnd + previous.newEnd;
}

Range TextChangeMap::selection(Range before) const
{
    if (before.isNotFound())
        return before;
    const qsizetype start = std::clamp<qsizetype>(before.location, 0, m_lengthBefore);
    const qsizetype end = std::clamp<qsizetype>(before.end(), start, m_lengthBefore);
    if (start == end)
        return Range(position(start, Edge::Caret), 0);
    // Whether any selected character is still there.
    qsizetype covered = start;
    for (auto it = std::partition_point(m_pieces.begin(), m_pieces.end(),
                                        [start](const Piece& piece) { return piece.oldEnd <= start; });
         it != m_pieces.end() && it->oldStart <= covered && covered < end; ++it)
        covered = std::max(covered, it->oldEnd);
    if (covered >= end)
        return Range(position(end, Edge::End), 0);
    const qsizetype newStart = position(start, Edge::Start);
    return Range(newStart, std::max<qsizetype>(0, position(end, Edge::End) - newStart));
}
