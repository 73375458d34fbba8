#include "editor/text/TextChangeMap.h"

#include "editor/text/TextChangeAlignment.h"
#include "editor/text/TextChangeSearch.h"

#include "editor/text/AttributedString.h"
#include "editor/text/CharacterBoundaries.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using platform::Range;
using Piece = TextChangeMap::Piece;

namespace {

// The bound. The searches (hash slots looked at, diagonals and snakes of the difference search,
// cells of the alignment that keeps lines together) may take this many steps per character of
// both texts, plus some for short texts; everything else reads each character a bounded number
// of times, counted within the second figure.
constexpr qint64 kSearchStepsPerCharacter = 32;
constexpr qint64 kReadingStepsPerCharacter = 24;
constexpr qint64 kSpareSteps = 1 << 18;
// What one search of lines or tokens may take, per line or token of the two sequences and besides:
// a search that would cost more than that (texts that share little, in another order) is left
// for the mapping by lines and columns without spending the budget of the others.
constexpr qint64 kSearchStepsPerUnit = 32;
// What the search inside one word that became another may take, per character of the two words
// and besides: a long word compared in vain leaves the rest of the budget to the others.
constexpr qint64 kWordSearchStepsPerCharacter = 8;
constexpr qint64 kWordSearchSpare = 1 << 14;
// The differences a search follows from either corner before it splits the sequences where it got
// furthest: two sequences that differ all through (every line quoted, every letter changed) are
// then aligned part after part at a cost that grows with their length alone, not with the square
// of their differences.
constexpr qsizetype kSearchCostLimit = 64;
// Lines that stay this many times fewer than the changed lines on either side are compared again
// with those.
constexpr qsizetype kFewAmongChanged = 8;
// The most cells of the alignment that keeps lines together, for its memory: a byte each.
constexpr qint64 kMostAlignmentCells = qint64(1) << 25;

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

// Where the line starting at `from` ends before its line ending, and where the next line starts
// (a CR and its LF are one ending); `to` for both when it has none before `to`.
std::pair<qsizetype, qsizetype> lineEndingIn(QStringView text, qsizetype from, qsizetype to)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype i = findLineTerminator(data, from, to);
    if (i == to)
        return {to, to};
    return {i, i + (data[i] == u'\r' && i + 1 < to && data[i + 1] == u'\n' ? 2 : 1)};
}

// Whether a line starts at `index` (never between a CR and its LF).
bool isLineStart(QStringView text, qsizetype index)
{
    if (index == 0)
        return true;
    return isLineTerminator(text[index - 1]) && !(index < text.size() && text[index - 1] == u'\r' && text[index] == u'\n');
}

// Characters that make up words; any other character but a blank is a sign, a token of its own.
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

// --- Character boundaries ----------------------------------------------------------------------

// Where the characters of a text begin and end as the user sees them, as the writer's keys judge
// them. Below the combining marks every code unit but a CR before its LF is a character of its
// own and nothing else is asked; the last character found is kept, so that questions about a long
// one (a letter with a million marks, a run of jamo) are answered without reading it again.
class Characters {
public:
    explicit Characters(QStringView text) : m_text(text) {}

    bool isBoundary(qsizetype position)
    {
        if (position <= 0 || position >= m_text.size())
            return true;
        const char16_t before = m_text[position - 1].unicode();
        const char16_t after = m_text[position].unicode();
        if (before == u'\r')
            return after != u'\n';
        if (before < 0x300 && after < 0x300)
            return true;
        return clusterOf(position).first == position;
    }
    // The boundary at `position` or the last one before it.
    qsizetype atOrBefore(qsizetype position) { return isBoundary(position) ? position : clusterOf(position).first; }
    // The boundary at `position` or the first one after it.
    qsizetype atOrAfter(qsizetype position) { return isBoundary(position) ? position : clusterOf(position).second; }
    // The first boundary after `position`.
    qsizetype after(qsizetype position)
    {
        if (position >= m_text.size())
            return m_text.size();
        const char16_t c = m_text[position].unicode();
        const char16_t next = position + 1 < m_text.size() ? m_text[position + 1].unicode() : 0;
        if (c < 0x300 && next < 0x300)
            return position + (c == u'\r' && next == u'\n' ? 2 : 1);
        return clusterOf(position).second;
    }
    // The code units the boundaries were looked for across, at most.
    qint64 cost() const { return m_cost; }

private:
    // The character [start, end) that holds the code unit at `position`.
    std::pair<qsizetype, qsizetype> clusterOf(qsizetype position)
    {
        if (m_start <= position && position < m_end)
            return {m_start, m_end};
        if (!m_boundaries)
            m_boundaries.emplace(m_text);
        // The first boundary after the unit, then the last one before that: the character's two
        // ends, whatever the unit is (a mark, the second half of a surrogate pair).
        m_end = m_boundaries->following(position);
        m_start = std::min(m_boundaries->preceding(m_end), position);
        m_cost += 2 + (m_end - m_start);
        return {m_start, m_end};
    }

    QStringView m_text;
    std::optional<CharacterBoundaries> m_boundaries;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
    qint64 m_cost = 0;
};

// --- Numbering units by their characters ------------------------------------------------------

// Gives every line or word a number that each unit of the same characters has, in both texts,
// from a table of seeded hashes. Every slot looked at, every character compared where two units
// hash alike, and every slot moved when the table grows, is a step taken from `left`.
class Numbering {
public:
    // Afresh, with room for about as many units as a stretch of that many characters has; the
    // table grows past that. Returns the slots laid out.
    qint64 start(qsizetype characters)
    {
        size_t room = 16;
        while (room < size_t(characters) / 4 && room < (size_t(1) << 20))
            room *= 2;
        m_slots.assign(room, Slot{});
        m_units.clear();
        m_foldedUnits.clear();
        return qint64(room);
    }
    qint32 count() const { return qint32(m_units.size()); }
    // The unit's number; -1 once `left` is spent. Numbered `folded`, a unit has the number of
    // every unit whose characters are the same once case-folded (`the`, `The`, `THE`); `folds`
    // tells whether folding changes it (one of its characters folds()). A table numbers units one
    // way or the other from one start() to the next.
    qint32 number(QStringView unit, qint64& left, bool folded = false, bool folds = false)
    {
        // Folded, a unit is looked for by its folded characters, and a new one keeps those.
        QStringView key = unit;
        if (folded && folds) {
            fold(unit, m_folded);
            key = m_folded;
            left -= unit.size();
        }
        const quint32 hash = quint32(qHash(key, hashSeed()));
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (--left < 0)
                return -1;
            Slot& entry = m_slots[slot];
            if (entry.id < 0) {
                entry = {hash, count()};
                if (key.data() == m_folded.constData()) {
                    m_foldedUnits.push_back(m_folded);
                    key = m_foldedUnits.back();
                }
                m_units.push_back({key.data(), qint32(key.size())});
                if (m_units.size() * 2 > m_slots.size())
                    grow(left);
                return count() - 1;
            }
            if (entry.hash == hash) {
                const Known& known = m_units[size_t(entry.id)];
                if (known.length == key.size()) {
                    left -= key.size();
                    if (std::memcmp(known.data, key.data(), size_t(key.size()) * sizeof(QChar)) == 0)
                        return entry.id;
                }
            }
        }
    }

private:
    // A unit's hash, all a table of fewer than 2^32 slots needs to place it, kept in its slot so
    // that the table grows without looking at the units; where units share their slot, the rest of
    // its bits tell them apart before their characters are compared.
    struct Slot {
        quint32 hash = 0;
        qint32 id = -1;  // none: an empty slot
    };
    struct Known {
        const QChar* data = nullptr;
        qint32 length = 0;
    };
    void grow(qint64& left)
    {
        std::vector<Slot> grown(m_slots.size() * 2);
        const size_t mask = grown.size() - 1;
        for (const Slot& old : m_slots) {
            if (old.id < 0)
                continue;
            size_t slot = old.hash & mask;
            while (grown[slot].id >= 0)
                slot = (slot + 1) & mask;
            grown[slot] = old;
        }
        left -= qint64(grown.size());
        m_slots.swap(grown);
    }

public:
    // Whether case folding changes a character.
    static bool folds(char32_t c)
    {
        if (c < 0x10000)
            return foldingCharacters()[c >> 6] & (quint64(1) << (c & 63));
        return QChar::toCaseFolded(c) != c;
    }
    // The characters of the basic plane that fold to others, one bit each, found once.
    static const std::array<quint64, 1024>& foldingCharacters()
    {
        static const std::array<quint64, 1024> table = [] {
            std::array<quint64, 1024> bits{};
            for (char32_t c = 0; c < 0x10000; ++c)
                if (QChar::toCaseFolded(c) != c)
                    bits[c >> 6] |= quint64(1) << (c & 63);
            return bits;
        }();
        return table;
    }
private:
    static void fold(QStringView unit, QString& into)
    {
        // Simple folding keeps a character in its plane, so the folded unit is as long; the
        // room grows all the same should it not.
        into.resize(unit.size());
        QChar* out = into.data();
        qsizetype n = 0;
        for (qsizetype i = 0; i < unit.size(); ++i) {
            const char16_t c = unit[i].unicode();
            if (c < 0x80) {
                out[n++] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
                continue;
            }
            char32_t point = c;
            if (QChar::isHighSurrogate(c) && i + 1 < unit.size() && unit[i + 1].isLowSurrogate())
                point = QChar::surrogateToUcs4(c, unit[++i].unicode());
            const char32_t folded = QChar::toCaseFolded(point);
            if (n + 2 > into.size()) {
                into.resize(n + 2 + (unit.size() - i));
                out = into.data();
            }
            if (QChar::requiresSurrogates(folded)) {
                out[n++] = QChar(QChar::highSurrogate(folded));
                out[n++] = QChar(QChar::lowSurrogate(folded));
            } else {
                out[n++] = QChar(char16_t(folded));
            }
        }
        into.resize(n);
    }

    std::vector<Slot> m_slots;
    std::vector<Known> m_units;
    QString m_folded;
    std::vector<QString> m_foldedUnits;  // the folded characters of units numbered folded
};

// --- The difference search ---------------------------------------------------------------------

using textchange::Run;
using textchange::Unsearched;

// How a middle-snake search ended.
enum class Snake {
    Found,     // a point on a shortest way
    Furthest,  // the cost limit reached: the furthest points the two searches reached
    Spent,     // the steps left were spent
};

// Where a shortest way from a[0, n) to b[0, m), both not empty and different at both ends, goes
// through halfway (Myers' middle snake): the furthest-reaching paths of 0, 1, 2 ... differences
// are followed from both corners at once until a path from one overlaps one from the other; the
// end of the overlapping path's last snake lies on a shortest way, (x, y). Past `costLimit`
// differences from each corner, the point furthest from its corner that each search reached:
// (x, y) from the start, (backX, backY) from the end. Each diagonal holds the furthest x a path
// of d differences reaches on it inside the grid, or -1. Every diagonal followed and every element
// compared is a step from `left`.
template <typename T>
Snake middleSnake(const T* a, qsizetype n, const T* b, qsizetype m, qsizetype costLimit, qint64& left,
                  std::vector<qsizetype>& room, qsizetype& x, qsizetype& y, qsizetype& backX, qsizetype& backY)
{
    // No more differences than the steps left could follow: d of them take (d + 1)(d + 2).
    const qsizetype affordable = qsizetype(std::sqrt(double(std::max<qint64>(left, 0)))) + 1;
    const qsizetype most = std::min({(n + m + 1) / 2, affordable, std::max<qsizetype>(costLimit, 1)});
    const bool limited = most == std::max<qsizetype>(costLimit, 1) && most < (n + m + 1) / 2 && most < affordable;
    const qsizetype offset = most + 1;
    const size_t width = size_t(2 * most + 3);
    left -= 2 * qint64(width);
    if (left < 0)
        return Snake::Spent;
    room.assign(2 * width, -1);
    qsizetype* const forward = room.data() + offset;
    qsizetype* const backward = room.data() + width + offset;
    forward[1] = 0;  // where the path of no differences starts, on diagonal 0
    backward[1] = 0;
    const qsizetype delta = n - m;
    const bool odd = delta & 1;
    // The furthest point on diagonal k from its neighbours' points of one difference less, along
    // the equal elements after it; -1 when neither leads inside the grid.
    auto reach = [&left, n, m](const qsizetype* v, qsizetype k, const auto& equal, bool& spent) -> qsizetype {
        const qsizetype down = v[k + 1] >= 0 && v[k + 1] - k <= m ? v[k + 1] : -1;
        const qsizetype right = v[k - 1] >= 0 && v[k - 1] + 1 <= n ? v[k - 1] + 1 : -1;
        qsizetype x = std::max(down, right);
        if (x < 0)
            return -1;
        const qsizetype room = std::min(n - x, m - (x - k));
        const qsizetype most = std::min<qint64>(room, left);
        const qsizetype from = x;
        while (x - from < most && equal(x, x - k))
            ++x;
        left -= x - from;
        spent = x - from == most && most < room;
        return x;
    };
    bool spent = false;
    for (qsizetype d = 0; d <= most; ++d) {
        if (left < 2 * (d + 1))
            return Snake::Spent;
        left -= 2 * (d + 1);
        for (qsizetype k = -d; k <= d; k += 2) {
            const qsizetype reached = reach(forward, k, [a, b](qsizetype i, qsizetype j) { return a[i] == b[j]; }, spent);
            if (spent)
                return Snake::Spent;
            forward[k] = reached;
            const qsizetype c = delta - k;
            if (odd && reached >= 0 && c >= -(d - 1) && c <= d - 1 && backward[c] >= 0 && reached + backward[c] >= n) {
                x = reached;
                y = reached - k;
                return Snake::Found;
            }
        }
        for (qsizetype c = -d; c <= d; c += 2) {
            const qsizetype reached = reach(
                backward, c, [a, b, n, m](qsizetype i, qsizetype j) { return a[n - 1 - i] == b[m - 1 - j]; }, spent);
            if (spent)
                return Snake::Spent;
            backward[c] = reached;
            const qsizetype k = delta - c;
            if (!odd && reached >= 0 && k >= -d && k <= d && forward[k] >= 0 && reached + forward[k] >= n) {
                x = n - reached;
                y = m - (reached - c);
                return Snake::Found;
            }
        }
        if (limited && d == most) {
            // As far as each search got: the point of a path of at most d differences with the
            // most elements behind it, x + y, if along that path at least as many stay as differ;
            // -1 otherwise, where the sequences share too little for a split there to mean much.
            left -= 2 * (d + 1);
            qsizetype best = 3 * d - 1;
            x = y = -1;
            for (qsizetype k = -d; k <= d; k += 2)
                if (forward[k] >= 0 && 2 * forward[k] - k > best) {
                    best = 2 * forward[k] - k;
                    x = forward[k];
                    y = forward[k] - k;
                }
            best = 3 * d - 1;
            backX = backY = -1;
            for (qsizetype c = -d; c <= d; c += 2)
                if (backward[c] >= 0 && 2 * backward[c] - c > best) {
                    best = 2 * backward[c] - c;
                    backX = n - backward[c];
                    backY = m - (backward[c] - c);
                }
            return Snake::Furthest;
        }
    }
    return Snake::Spent;
}

} // namespace

template <typename T>
void textchange::longestCommon(const T* a, qsizetype n, const T* b, qsizetype m, qsizetype costLimit, qint64& left,
                               std::vector<Run>& runs, std::vector<Unsearched>& unsearched, SearchRoom& room)
{
    using Part = SearchRoom::Part;
    runs.clear();
    unsearched.clear();
    std::vector<Part>& parts = room.parts;
    parts.assign(1, Part{0, n, 0, m, false});
    auto keep = [&runs](qsizetype x, qsizetype y, qsizetype length) {
        if (length <= 0)
            return;
        if (!runs.empty() && runs.back().x + runs.back().length == x && runs.back().y + runs.back().length == y)
            runs.back().length += length;
        else
            runs.push_back({x, y, length});
    };
    while (!parts.empty()) {
        Part part = parts.back();
        parts.pop_back();
        if (part.equal) {
            keep(part.x0, part.y0, part.x1 - part.x0);
            continue;
        }
        qsizetype prefix = 0;
        while (part.x0 + prefix < part.x1 && part.y0 + prefix < part.y1 && a[part.x0 + prefix] == b[part.y0 + prefix])
            ++prefix;
        keep(part.x0, part.y0, prefix);
        part.x0 += prefix;
        part.y0 += prefix;
        qsizetype suffix = 0;
        while (part.x1 - suffix > part.x0 && part.y1 - suffix > part.y0
               && a[part.x1 - 1 - suffix] == b[part.y1 - 1 - suffix])
            ++suffix;
        left -= prefix + suffix + 1;
        const Part ends{part.x1 - suffix, part.x1, part.y1 - suffix, part.y1, true};
        part.x1 -= suffix;
        part.y1 -= suffix;
        if (part.x0 == part.x1 || part.y0 == part.y1) {
            keep(ends.x0, ends.y0, suffix);
            continue;
        }
        qsizetype x = 0;
        qsizetype y = 0;
        qsizetype backX = 0;
        qsizetype backY = 0;
        const qsizetype n = part.x1 - part.x0;
        const qsizetype m = part.y1 - part.y0;
        const Snake snake = left <= 0 ? Snake::Spent
                                      : middleSnake(a + part.x0, n, b + part.y0, m, costLimit, left, room.diagonals,
                                                    x, y, backX, backY);
        room.cut += snake == Snake::Furthest;
        const bool forwardFar = snake == Snake::Furthest && x >= 0;
        const bool backwardFar = snake == Snake::Furthest && backX >= 0;
        if (snake == Snake::Spent || (snake == Snake::Found && ((x == 0 && y == 0) || (x == n && y == m)))
            || (snake == Snake::Furthest && !forwardFar && !backwardFar)) {
            unsearched.push_back({part.x0, part.x1, part.y0, part.y1});
            keep(ends.x0, ends.y0, suffix);
            continue;
        }
        parts.push_back(ends);
        if (snake == Snake::Furthest) {
            // What lies before the first point and after the second differs in at most costLimit
            // places and is searched exactly; the part between them is searched again.
            if (forwardFar && backwardFar && x <= backX && y <= backY) {
                parts.push_back({part.x0 + backX, part.x1, part.y0 + backY, part.y1, false});
                parts.push_back({part.x0 + x, part.x0 + backX, part.y0 + y, part.y0 + backY, false});
                parts.push_back({part.x0, part.x0 + x, part.y0, part.y0 + y, false});
                continue;
            }
            // One point, or paths that crossed without meeting: the one that got further.
            if (!forwardFar || (backwardFar && (n - backX) + (m - backY) > x + y)) {
                x = backX;
                y = backY;
            }
        }
        parts.push_back({part.x0 + x, part.x1, part.y0 + y, part.y1, false});
        parts.push_back({part.x0, part.x0 + x, part.y0, part.y0 + y, false});
    }
}

template void textchange::longestCommon<qint32>(const qint32*, qsizetype, const qint32*, qsizetype, qsizetype, qint64&,
                                                std::vector<Run>&, std::vector<Unsearched>&, SearchRoom&);
template void textchange::longestCommon<char16_t>(const char16_t*, qsizetype, const char16_t*, qsizetype, qsizetype,
                                                  qint64&, std::vector<Run>&, std::vector<Unsearched>&, SearchRoom&);

namespace {

// --- Tokens ------------------------------------------------------------------------------------

// A stretch of whole lines cut into tokens: words, and signs one by one; the blanks between them
// are none. A word is the same token as any other of its characters case-folded, so that a word
// whose case alone changed stays, like any other, where it is. Every line boundary is a token too,
// a mark: one where the stretch starts, one on each line ending (empty after a last line without
// one).
struct Tokens {
    static constexpr qint32 kMark = textchange::AlignmentTokens::kLineBoundary;
    qsizetype base = 0;
    std::vector<qint32> starts;  // from `base`
    std::vector<qint32> ends;
    std::vector<qint32> ids;  // kMark for a mark
    qsizetype count() const { return qsizetype(ids.size()); }
    qsizetype start(qsizetype token) const { return base + starts[size_t(token)]; }
    qsizetype end(qsizetype token) const { return base + ends[size_t(token)]; }
    bool isMark(qsizetype token) const { return ids[size_t(token)] == kMark; }
};

// --- The alignment that keeps lines together ---------------------------------------------------

// Two sequences of tokens, those that cannot stay left out: for each, its token besides what the
// alignment sees.
struct Kept : textchange::AlignmentTokens {
    std::vector<qint32> token;
};

} // namespace

bool textchange::alignKeepingNeighbours(const AlignmentTokens& a, const AlignmentTokens& b, qsizetype deletions,
                                        qsizetype insertions, qint64& left, std::vector<std::pair<qint32, qint32>>& pairs)
{
    const qsizetype n = qsizetype(a.id.size());
    const qsizetype m = qsizetype(b.id.size());
    const qint32 bWords = b.words[size_t(m)];
    // The cells of the band first, row by row from the words' counts alone, so that a band too
    // wide costs a pass over the two sequences and no memory.
    {
        left -= n + m + 2;
        qint64 count = 0;
        qsizetype lo = 0;
        qsizetype hi = 0;
        for (qsizetype i = 0; i <= n && count <= kMostAlignmentCells; ++i) {
            const qsizetype w = a.words[size_t(i)];
            while (b.words[size_t(lo)] < w - deletions)
                ++lo;
            while (hi < m && b.words[size_t(hi + 1)] <= w + insertions)
                ++hi;
            count += hi - lo + 1;
        }
        if (count > kMostAlignmentCells || 4 * count > left)
            return false;
    }
    // For each number of words of the new side, its first and last place.
    std::vector<qint32> first(size_t(bWords) + 1, -1);
    std::vector<qint32> last(size_t(bWords) + 1, 0);
    for (qsizetype j = 0; j <= m; ++j) {
        const qint32 w = b.words[size_t(j)];
        if (first[size_t(w)] < 0)
            first[size_t(w)] = qint32(j);
        last[size_t(w)] = qint32(j);
    }
    std::vector<qint32> low(size_t(n) + 1);
    std::vector<qint32> high(size_t(n) + 1);
    std::vector<qint64> rowAt(size_t(n) + 2);
    qint64 cells = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        const qsizetype w = a.words[size_t(i)];
        low[size_t(i)] = first[size_t(std::max<qsizetype>(0, w - deletions))];
        high[size_t(i)] = last[size_t(std::min<qsizetype>(bWords, w + insertions))];
        rowAt[size_t(i)] = cells;
        cells += high[size_t(i)] - low[size_t(i)] + 1;
    }
    left -= 2 * (n + m) + bWords;
    if (cells > kMostAlignmentCells || 4 * cells > left)
        return false;
    left -= 4 * cells;
    // Each cell's way back: 0 a match, 1 from above, 2 from the left; 4: its match follows one.
    std::vector<quint8> way(static_cast<size_t>(cells));
    // Kept tokens other than marks count before any pair of neighbours; two words kept together
    // before a word kept together with a line boundary, so that a word stays beside the words of
    // its own line rather than beside its line's end. A score stays below the cube of the shorter
    // side: 64 bits hold it up to 2^20 tokens, 128 past that.
    auto fill = [&]<typename Score>() {
        const Score beside = 1;
        const Score together = std::min(n, m) + 2;
        const Score word = together * together;
        constexpr Score none = sizeof(Score) > sizeof(qint64) ? Score(std::numeric_limits<qint64>::min()) * 4
                                                              : Score(std::numeric_limits<qint64>::min() / 4);
        // For the row before and this one, from its first cell in the band: the best of all ways
        // there, and the best that ends in a match.
        qsizetype widest = 0;
        for (qsizetype i = 0; i <= n; ++i)
            widest = std::max<qsizetype>(widest, high[size_t(i)] - low[size_t(i)] + 1);
        std::vector<Score> rows(4 * size_t(widest));
        for (qsizetype i = 0; i <= n; ++i) {
            Score* bestRow = rows.data() + (i & 1) * 2 * widest;
            Score* matchedRow = bestRow + widest;
            const Score* bestAbove = rows.data() + ((i + 1) & 1) * 2 * widest;
            const Score* matchedAbove = bestAbove + widest;
            const qsizetype lo = low[size_t(i)];
            const qsizetype hi = high[size_t(i)];
            const qsizetype aboveLo = i > 0 ? low[size_t(i - 1)] : 1;
            const qsizetype aboveHi = i > 0 ? high[size_t(i - 1)] : 0;
            quint8* ways = way.data() + rowAt[size_t(i)];
            for (qsizetype j = lo; j <= hi; ++j) {
                Score match = none;
                quint8 from = 0;
                if (i > 0 && j - 1 >= aboveLo && j - 1 <= aboveHi && a.id[size_t(i - 1)] == b.id[size_t(j - 1)]) {
                    const Score diagonal = bestAbove[j - 1 - aboveLo];
                    const Score chained = matchedAbove[j - 1 - aboveLo];
                    const Score value = a.id[size_t(i - 1)] == AlignmentTokens::kLineBoundary ? 0 : word;
                    // A pair of neighbours: this token and the one before it, kept together.
                    const bool neighbours = a.follows[size_t(i - 1)] && b.follows[size_t(j - 1)];
                    const bool words = i >= 2 && a.id[size_t(i - 1)] != AlignmentTokens::kLineBoundary
                                       && a.id[size_t(i - 2)] != AlignmentTokens::kLineBoundary;
                    const Score after = chained > none ? chained + neighbours * (words ? together : beside) : none;
                    if (after > none && after >= diagonal) {
                        match = value + after;
                        from = 4;
                    } else if (diagonal > none) {
                        match = value + diagonal;
                    }
                }
                const Score above = j >= aboveLo && j <= aboveHi ? bestAbove[j - aboveLo] : none;
                const Score before = j > lo ? bestRow[j - 1 - lo] : none;
                Score top = match;
                quint8 choice = 0;
                if (above > top) {
                    top = above;
                    choice = 1;
                }
                if (before > top) {
                    top = before;
                    choice = 2;
                }
                if (top == none && (i == 0 || j == 0))
                    top = 0;  // one of the two still empty
                bestRow[j - lo] = top;
                matchedRow[j - lo] = match;
                ways[j - lo] = quint8(choice | from);
            }
        }
    };
    if (std::min(n, m) + 2 <= (qsizetype(1) << 20))
        fill.template operator()<qint64>();
    else
        fill.template operator()<__int128>();
    pairs.clear();
    qsizetype i = n;
    qsizetype j = m;
    bool inMatch = false;
    while (i > 0 && j > 0) {
        const quint8 w = way[size_t(rowAt[size_t(i)] + (j - low[size_t(i)]))];
        if (inMatch || (w & 3) == 0) {
            pairs.emplace_back(qint32(i - 1), qint32(j - 1));
            inMatch = w & 4;
            --i;
            --j;
        } else if ((w & 3) == 1) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    return true;
}

namespace {

// --- The comparison ----------------------------------------------------------------------------

class Comparison {
public:
    Comparison(QStringView before, QStringView after, std::vector<Piece>& pieces, qint64& steps)
        : m_old(before), m_new(after), m_pieces(pieces), m_steps(steps),
          m_searchLeft(kSearchStepsPerCharacter * (before.size() + after.size()) + kSpareSteps),
          m_oldCharacters(before), m_newCharacters(after)
    {
    }

    void run()
    {
        // What is the same at both ends stays, whole lines of it.
        const qsizetype prefix = commonPrefix(m_old, m_new);
        read(prefix);
        if (prefix == m_old.size() && prefix == m_new.size())
            return;
        // Before the prefix's end, a line starts at the same places in both texts.
        qsizetype from = prefix;
        if (!isLineStart(m_old, from) || !isLineStart(m_new, from)) {
            --from;
            while (!isLineStart(m_old, from))
                --from;
        }
        const qsizetype suffix = commonSuffix(m_old.sliced(from), m_new.sliced(from));
        read(suffix);
        qsizetype oldTo = m_old.size() - suffix;
        if (!isLineStart(m_old, oldTo) || !isLineStart(m_new, oldTo - m_old.size() + m_new.size()))
            oldTo = lineEndingIn(m_old, oldTo, m_old.size()).second;
        const qsizetype newTo = oldTo - m_old.size() + m_new.size();
        compareLines(from, oldTo, from, newTo);
        slideToBoundaries();
        keepCharactersWhole();
        m_steps += m_oldCharacters.cost() + m_newCharacters.cost();
    }

private:
    // Reading each character a bounded number of times.
    void read(qint64 count) { m_steps += count; }
    // A search's steps: within the budget, taken from what the searches may still spend.
    void searched(qint64 leftBefore, qint64 leftAfter)
    {
        m_steps += leftBefore - std::max<qint64>(leftAfter, 0);
    }

    void add(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd, bool byColumn = false)
    {
        if (oldStart == oldEnd && newStart == newEnd)
            return;
        m_pieces.push_back({oldStart, oldEnd, newStart, newEnd, byColumn});
    }

    // What two stretches do not begin and end with alike, as one piece.
    void addTrimmed(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        const QStringView x = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView y = m_new.sliced(newStart, newEnd - newStart);
        const qsizetype prefix = commonPrefix(x, y);
        const qsizetype suffix = commonSuffix(x.sliced(prefix), y.sliced(prefix));
        read(prefix + suffix + 1);
        add(oldStart + prefix, oldEnd - suffix, newStart + prefix, newEnd - suffix);
    }

    // --- Lines ---

    struct Lines {
        std::vector<qsizetype> starts;  // then where the last one ends
        std::vector<qint32> ids;
        qsizetype count() const { return qsizetype(ids.size()); }
    };

    bool cutLines(QStringView text, qsizetype from, qsizetype to, Lines& lines, qint64& left)
    {
        lines.starts.clear();
        lines.ids.clear();
        for (qsizetype start = from; start < to;) {
            const auto [contentEnd, end] = lineEndingIn(text, start, to);
            read(2 * (end - start) + 1);
            const qint32 id = m_numbering.number(text.sliced(start, contentEnd - start), left);
            if (id < 0)
                return false;
            lines.starts.push_back(start);
            lines.ids.push_back(id);
            start = end;
        }
        lines.starts.push_back(to);
        return true;
    }

    // The lines of both stretches that stay, by a longest common subsequence of them; what lies
    // between those is compared token by token. A line that stays may have changed its ending.
    void compareLines(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        Lines a;
        Lines b;
        read(m_numbering.start((oldEnd - oldStart) + (newEnd - newStart)));
        qint64 left = m_searchLeft;
        const bool cut = cutLines(m_old, oldStart, oldEnd, a, left) && cutLines(m_new, newStart, newEnd, b, left);
        searched(m_searchLeft, left);
        m_searchLeft = left;
        if (!cut) {
            pairLines(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        // Room for a few pieces a line: pages reserved and never written cost nothing, while
        // growing the pieces would copy them again and again.
        m_pieces.reserve(size_t(std::max(a.count(), b.count())) * 3 + 16);
        std::vector<qint32> match;
        std::vector<quint8> unsearchedA;
        std::vector<quint8> unsearchedB;
        matchKept(a.ids, b.ids, m_numbering.count(), match, unsearchedA, unsearchedB);
        reopenShortLines(match, b.count());
        qsizetype i0 = 0;
        qsizetype j0 = 0;
        bool blind = false;  // whether the lines since the last that stayed were searched in vain
        for (qsizetype i = 0; i <= a.count(); ++i) {
            const qsizetype j = i < a.count() ? match[size_t(i)] : b.count();
            if (i < a.count())
                blind = blind || unsearchedA[size_t(i)];
            if (j < 0)
                continue;
            for (qsizetype k = j0; k < j; ++k)
                blind = blind || unsearchedB[size_t(k)];
            if (i > i0 || j > j0) {
                if (blind)
                    pairLines(a.starts[size_t(i0)], a.starts[size_t(i)], b.starts[size_t(j0)], b.starts[size_t(j)]);
                else
                    compareStretch(a.starts[size_t(i0)], a.starts[size_t(i)], b.starts[size_t(j0)], b.starts[size_t(j)]);
            }
            if (i < a.count()) {
                const auto oldEnding = lineEndingIn(m_old, a.starts[size_t(i)], a.starts[size_t(i) + 1]);
                const auto newEnding = lineEndingIn(m_new, b.starts[size_t(j)], b.starts[size_t(j) + 1]);
                read(2);
                addTrimmed(oldEnding.first, oldEnding.second, newEnding.first, newEnding.second);
            }
            blind = false;
            i0 = i + 1;
            j0 = j + 1;
        }
    }

    // Lines that stay but were found again by chance are no anchors: lines between lines only
    // added on one side and lines only removed on the other, no more of them than those (a word
    // or the end of a sentence that a paragraph wrapped anew moved across other lines), and lines
    // far fewer than the changed lines on either side (in a text where every line changed, where
    // they would tie a line to one far from it). They are compared again with the lines around
    // them, word by word. Both rules are about which lines anchor the rest, not about cost: an
    // exact search finds those lines too, and a line tied to the wrong one cuts the stretches
    // compared word by word in the wrong places (every line quoted: `> x`, once a quote of its own,
    // would stay as the quote of `x`).
    void reopenShortLines(std::vector<qint32>& match, qsizetype newCount)
    {
        struct Stay {
            qsizetype i, j, length;
        };
        std::vector<Stay> stays;
        for (qsizetype i = 0; i < qsizetype(match.size()); ++i) {
            if (match[size_t(i)] < 0)
                continue;
            if (!stays.empty() && stays.back().i + stays.back().length == i
                && stays.back().j + stays.back().length == match[size_t(i)])
                ++stays.back().length;
            else
                stays.push_back({i, match[size_t(i)], 1});
        }
        read(qint64(match.size()) + qint64(stays.size()));
        for (size_t k = 0; k < stays.size(); ++k) {
            const Stay& stay = stays[k];
            const qsizetype oldBefore = stay.i - (k > 0 ? stays[k - 1].i + stays[k - 1].length : 0);
            const qsizetype newBefore = stay.j - (k > 0 ? stays[k - 1].j + stays[k - 1].length : 0);
            const qsizetype oldNext = k + 1 < stays.size() ? stays[k + 1].i : qsizetype(match.size());
            const qsizetype oldAfter = oldNext - stay.i - stay.length;
            const qsizetype newAfter = (k + 1 < stays.size() ? stays[k + 1].j : newCount) - stay.j - stay.length;
            const qsizetype around = std::min(oldBefore + newBefore, oldAfter + newAfter);
            const bool crossed = (oldBefore == 0 && newBefore > 0 && oldAfter > 0 && newAfter == 0)
                                 || (oldBefore > 0 && newBefore == 0 && oldAfter == 0 && newAfter > 0);
            if ((crossed && stay.length <= around) || kFewAmongChanged * stay.length <= around)
                std::fill(match.begin() + stay.i, match.begin() + stay.i + stay.length, -1);
        }
    }

    // A longest common subsequence of two sequences of numbers, into m_runs and m_unsearched,
    // within the share of the budget one search may take.
    void search(const std::vector<qint32>& x, const std::vector<qint32>& y)
    {
        const qint64 share = std::min(m_searchLeft, kSearchStepsPerUnit * qint64(x.size() + y.size()) + kSpareSteps);
        qint64 left = share;
        longestCommon(x.data(), qsizetype(x.size()), y.data(), qsizetype(y.size()), kSearchCostLimit, left, m_runs, m_unsearched, m_room);
        searched(share, left);
        m_searchLeft -= share - std::max<qint64>(left, 0);
    }

    // For each unit of `a`, the unit of `b` it stays as, or -1, by a longest common subsequence;
    // units found on one side only are left out of the search, which they could not change. The
    // units of a part the search could not afford are marked.
    void matchKept(const std::vector<qint32>& a, const std::vector<qint32>& b, qint32 idCount, std::vector<qint32>& match,
                   std::vector<quint8>& unsearchedA, std::vector<quint8>& unsearchedB)
    {
        std::vector<quint8> onSide(size_t(idCount), 0);
        for (const qint32 id : a)
            onSide[size_t(id)] |= 1;
        for (const qint32 id : b)
            onSide[size_t(id)] |= 2;
        std::vector<qint32> x;
        std::vector<qint32> xAt;
        std::vector<qint32> y;
        std::vector<qint32> yAt;
        for (size_t i = 0; i < a.size(); ++i)
            if (onSide[size_t(a[i])] == 3) {
                x.push_back(a[i]);
                xAt.push_back(qint32(i));
            }
        for (size_t j = 0; j < b.size(); ++j)
            if (onSide[size_t(b[j])] == 3) {
                y.push_back(b[j]);
                yAt.push_back(qint32(j));
            }
        read(3 * qint64(a.size() + b.size()) + idCount);
        match.assign(a.size(), -1);
        unsearchedA.assign(a.size(), 0);
        unsearchedB.assign(b.size(), 0);
        search(x, y);
        for (const Run& run : m_runs)
            for (qsizetype k = 0; k < run.length; ++k)
                match[size_t(xAt[size_t(run.x + k)])] = yAt[size_t(run.y + k)];
        for (const Unsearched& part : m_unsearched) {
            for (qsizetype k = part.x0; k < part.x1; ++k)
                unsearchedA[size_t(xAt[size_t(k)])] = 1;
            for (qsizetype k = part.y0; k < part.y1; ++k)
                unsearchedB[size_t(yAt[size_t(k)])] = 1;
        }
        read(qint64(a.size() + b.size()));
    }

    // --- Tokens ---

    bool cutTokens(QStringView text, qsizetype from, qsizetype to, Tokens& tokens, qint64& left)
    {
        tokens.base = from;
        tokens.starts.clear();
        tokens.ends.clear();
        tokens.ids.clear();
        // Room for tokens of a character each: what is reserved and never written costs nothing,
        // while growing would copy them again and again.
        for (auto* room : {&tokens.starts, &tokens.ends, &tokens.ids})
            room->reserve(size_t(to - from) + 2);
        auto push = [&tokens, from](qsizetype start, qsizetype end, qint32 id) {
            tokens.starts.push_back(qint32(start - from));
            tokens.ends.push_back(qint32(end - from));
            tokens.ids.push_back(id);
        };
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
        push(from, from, Tokens::kMark);
        for (qsizetype line = from; line < to;) {
            const auto [contentEnd, lineEnd] = lineEndingIn(text, line, to);
            for (qsizetype i = line; i < contentEnd;) {
                qsizetype length = 1;
                const char32_t c = data[i] < 0x80 ? char32_t(data[i]) : codePoint(i, length);
                if (c < 0x80 ? c == u' ' || (c >= u'\t' && c <= u'\r') : QChar::isSpace(c)) {
                    i += length;
                    continue;
                }
                qsizetype end = i + length;
                // Whether folding changes the unit, found on the way: a capital of ASCII, or
                // another character that folds.
                bool folds = c < 0x80 ? c - u'A' < 26u : Numbering::folds(c);
                if (isWordCharacter(c)) {
                    while (end < contentEnd) {
                        if (data[end] < 0x80) {
                            if (!isAsciiWordCharacter(data[end]))
                                break;
                            folds = folds || char16_t(data[end] - u'A') < 26u;
                            ++end;
                            continue;
                        }
                        qsizetype more = 1;
                        const char32_t next = codePoint(end, more);
                        if (!isWordCharacter(next))
                            break;
                        folds = folds || Numbering::folds(next);
                        end += more;
                    }
                }
                const QStringView unit = text.sliced(i, end - i);
                const qint32 id = m_numbering.number(unit, left, true, folds);
                if (id < 0)
                    return false;
                // Whether the id's units may be other cases of each other.
                if (size_t(id) == m_cased.size())
                    m_cased.push_back(folds);
                else
                    m_cased[size_t(id)] |= folds;
                push(i, end, id);
                i = end;
            }
            push(contentEnd, lineEnd, Tokens::kMark);
            read(2 * (lineEnd - line) + 1);
            line = lineEnd;
        }
        return true;
    }

    // Whole lines that changed, [oldStart, oldEnd) for [newStart, newEnd): the tokens that stay,
    // by a longest common subsequence of those other than marks, then among the ways that keep as
    // many the one that keeps the most neighbours together, where that is affordable; between
    // two tokens that stay, what changed.
    void compareStretch(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        if (oldStart == oldEnd || newStart == newEnd || oldEnd - oldStart >= std::numeric_limits<qint32>::max() / 2
            || newEnd - newStart >= std::numeric_limits<qint32>::max() / 2) {
            if (oldStart == oldEnd || newStart == newEnd)
                add(oldStart, oldEnd, newStart, newEnd);
            else
                pairLines(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        read(m_numbering.start((oldEnd - oldStart) + (newEnd - newStart)));
        m_cased.clear();
        qint64 left = m_searchLeft;
        const bool cut = cutTokens(m_old, oldStart, oldEnd, m_a, left) && cutTokens(m_new, newStart, newEnd, m_b, left);
        searched(m_searchLeft, left);
        m_searchLeft = std::max<qint64>(left, 0);
        if (!cut) {
            pairLines(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        const qint32 idCount = m_numbering.count();
        // Tokens found on one side only cannot stay; the rest, marks among them.
        std::vector<quint8>& onSide = m_onSide;
        onSide.assign(size_t(idCount), 0);
        for (const qint32 id : m_a.ids)
            if (id >= 0)
                onSide[size_t(id)] |= 1;
        for (const qint32 id : m_b.ids)
            if (id >= 0)
                onSide[size_t(id)] |= 2;
        auto keep = [&onSide](const Tokens& tokens, Kept& kept) {
            kept.token.clear();
            kept.id.clear();
            kept.follows.clear();
            kept.words.assign(1, 0);
            kept.token.reserve(size_t(tokens.count()));
            kept.id.reserve(size_t(tokens.count()));
            kept.follows.reserve(size_t(tokens.count()));
            kept.words.reserve(size_t(tokens.count()) + 1);
            for (qsizetype t = 0; t < tokens.count(); ++t) {
                const qint32 id = tokens.ids[size_t(t)];
                if (id != Tokens::kMark && onSide[size_t(id)] != 3)
                    continue;
                kept.follows.push_back(!kept.token.empty() && kept.token.back() == t - 1);
                kept.token.push_back(qint32(t));
                kept.id.push_back(id);
                kept.words.push_back(kept.words.back() + (id != Tokens::kMark));
            }
        };
        keep(m_a, m_keptA);
        keep(m_b, m_keptB);
        read(4 * (m_a.count() + m_b.count()) + idCount);
        // The tokens other than marks, searched.
        std::vector<qint32> x;
        std::vector<qint32> xAt;
        std::vector<qint32> y;
        std::vector<qint32> yAt;
        x.reserve(m_keptA.id.size());
        xAt.reserve(m_keptA.id.size());
        y.reserve(m_keptB.id.size());
        yAt.reserve(m_keptB.id.size());
        for (size_t k = 0; k < m_keptA.id.size(); ++k)
            if (m_keptA.id[k] != Tokens::kMark) {
                x.push_back(m_keptA.id[k]);
                xAt.push_back(qint32(k));
            }
        for (size_t k = 0; k < m_keptB.id.size(); ++k)
            if (m_keptB.id[k] != Tokens::kMark) {
                y.push_back(m_keptB.id[k]);
                yAt.push_back(qint32(k));
            }
        read(qint64(m_keptA.id.size() + m_keptB.id.size()));
        search(x, y);
        qsizetype kept = 0;
        for (const Run& run : m_runs)
            kept += run.length;
        // Pairs of tokens (in the whole sequences) that stay, in order.
        std::vector<std::pair<qint32, qint32>>& pairs = m_pairs;
        std::vector<quint8>& blindA = m_blindA;
        std::vector<quint8>& blindB = m_blindB;
        blindA.assign(size_t(m_a.count()), 0);
        blindB.assign(size_t(m_b.count()), 0);
        left = m_searchLeft;
        const bool aligned = m_unsearched.empty()
                             && textchange::alignKeepingNeighbours(m_keptA, m_keptB, qsizetype(x.size()) - kept,
                                                                   qsizetype(y.size()) - kept, left, pairs);
        searched(m_searchLeft, left);
        m_searchLeft = std::max<qint64>(left, 0);
        if (aligned) {
            for (auto& [i, j] : pairs) {
                i = m_keptA.token[size_t(i)];
                j = m_keptB.token[size_t(j)];
            }
        } else {
            pairs.clear();
            for (const Run& run : m_runs)
                for (qsizetype k = 0; k < run.length; ++k)
                    pairs.emplace_back(m_keptA.token[size_t(xAt[size_t(run.x + k)])],
                                       m_keptB.token[size_t(yAt[size_t(run.y + k)])]);
            for (const Unsearched& part : m_unsearched) {
                for (qsizetype k = part.x0; k < part.x1; ++k)
                    blindA[size_t(m_keptA.token[size_t(xAt[size_t(k)])])] = 1;
                for (qsizetype k = part.y0; k < part.y1; ++k)
                    blindB[size_t(m_keptB.token[size_t(yAt[size_t(k)])])] = 1;
            }
        }
        read(2 * qint64(pairs.size()) + m_a.count() + m_b.count());
        // Between two tokens that stay, or the stretch's ends.
        qint32 i0 = -1;
        qint32 j0 = -1;
        for (size_t p = 0; p <= pairs.size(); ++p) {
            const qint32 i = p < pairs.size() ? pairs[p].first : qint32(m_a.count());
            const qint32 j = p < pairs.size() ? pairs[p].second : qint32(m_b.count());
            const qsizetype oldFrom = i0 < 0 ? oldStart : m_a.end(i0);
            const qsizetype newFrom = j0 < 0 ? newStart : m_b.end(j0);
            const qsizetype oldTo = i < m_a.count() ? m_a.start(i) : oldEnd;
            const qsizetype newTo = j < m_b.count() ? m_b.start(j) : newEnd;
            if (i == i0 + 1 && j == j0 + 1) {
                // Two pairs of neighbours that stay: only the blanks between them may differ.
                addTrimmed(oldFrom, oldTo, newFrom, newTo);
            } else {
                bool blind = false;
                for (qint32 k = i0 + 1; k < i; ++k)
                    blind = blind || blindA[size_t(k)];
                for (qint32 k = j0 + 1; k < j; ++k)
                    blind = blind || blindB[size_t(k)];
                if (blind) {
                    pairLines(oldFrom, oldTo, newFrom, newTo);
                } else {
                    const bool head = i0 >= 0 && !m_a.isMark(i0);
                    const bool tail = i < m_a.count() && !m_a.isMark(i);
                    compareGap(i0 + 1, i, j0 + 1, j, oldFrom, oldTo, newFrom, newTo, head, tail);
                }
            }
            // A line ending that stays may be another, and a word that stays another case of it,
            // compared character by character as a word that became another is.
            if (i < m_a.count() && m_a.isMark(i))
                addTrimmed(m_a.start(i), m_a.end(i), m_b.start(j), m_b.end(j));
            else if (i < m_a.count() && m_cased[size_t(m_a.ids[size_t(i)])] && !sameCharacters(i, j))
                compareCharacters(m_a.start(i), m_a.end(i), m_b.start(j), m_b.end(j));
            i0 = i;
            j0 = j;
        }
    }

    // Whether token i of the old stretch has the characters of token j of the new one.
    bool sameCharacters(qint32 i, qint32 j)
    {
        const QStringView x = m_old.sliced(m_a.start(i), m_a.end(i) - m_a.start(i));
        const QStringView y = m_new.sliced(m_b.start(j), m_b.end(j) - m_b.start(j));
        read(x.size());
        return x == y;
    }

    // The tokens [i0, i1) and [j0, j1) between two that stay (or a stretch's ends), and the
    // characters [oldFrom, oldTo) and [newFrom, newTo) they lie in. Their lines (parts between
    // marks) are paired in order: from the end when the gap starts at a line start and ends
    // before a word that stays, so that lines added or removed go before that word's line; from
    // the start otherwise. What one side has more of is added or removed whole.
    void compareGap(qint32 i0, qint32 i1, qint32 j0, qint32 j1, qsizetype oldFrom, qsizetype oldTo, qsizetype newFrom,
                    qsizetype newTo, bool head, bool tail)
    {
        using Side = GapSide;
        auto collect = [](const Tokens& tokens, qint32 from, qint32 to, Side& side) {
            side.marks.clear();
            side.tokens.assign(1, 0);
            for (qint32 t = from; t < to; ++t) {
                if (tokens.isMark(t)) {
                    side.marks.push_back(t);
                    side.tokens.push_back(0);
                } else {
                    ++side.tokens.back();
                }
            }
        };
        collect(m_a, i0, i1, m_gapA);
        collect(m_b, j0, j1, m_gapB);
        read((i1 - i0) + (j1 - j0) + 1);
        const qsizetype p = qsizetype(m_gapA.tokens.size());
        const qsizetype q = qsizetype(m_gapB.tokens.size());
        const bool fromEnd = p != q && tail && !head;
        // Between two words that stay, lines added or removed (a paragraph wrapped anew) leave
        // the first lines paired and the rest changed as one.
        const bool rest = p != q && head && tail;
        const qsizetype paired = std::min(p, q) - rest;
        const qsizetype firstA = fromEnd ? p - paired : 0;
        const qsizetype firstB = fromEnd ? q - paired : 0;
        // Where a line of the gap starts and ends, and its first token.
        auto lineStart = [](const Tokens& tokens, const Side& side, qsizetype line, qsizetype from) {
            return line == 0 ? from : tokens.end(side.marks[size_t(line) - 1]);
        };
        auto lineEnd = [](const Tokens& tokens, const Side& side, qsizetype line, qsizetype to) {
            return line + 1 == qsizetype(side.tokens.size()) ? to : tokens.start(side.marks[size_t(line)]);
        };
        auto firstToken = [](const Side& side, qsizetype line, qint32 from) {
            return line == 0 ? from : side.marks[size_t(line) - 1] + 1;
        };
        if (fromEnd)
            add(oldFrom, lineStart(m_a, m_gapA, firstA, oldFrom), newFrom, lineStart(m_b, m_gapB, firstB, newFrom));
        for (qsizetype k = 0; k < paired; ++k) {
            const qsizetype la = firstA + k;
            const qsizetype lb = firstB + k;
            const qsizetype as = lineStart(m_a, m_gapA, la, oldFrom);
            const qsizetype ae = lineEnd(m_a, m_gapA, la, oldTo);
            const qsizetype bs = lineStart(m_b, m_gapB, lb, newFrom);
            const qsizetype be = lineEnd(m_b, m_gapB, lb, newTo);
            const qint32 count = m_gapA.tokens[size_t(la)];
            if (count > 0 && count == m_gapB.tokens[size_t(lb)]) {
                // As many tokens on both sides, each become another: between them the blanks,
                // within them the characters.
                const qint32 ta = firstToken(m_gapA, la, i0);
                const qint32 tb = firstToken(m_gapB, lb, j0);
                qsizetype oldAt = as;
                qsizetype newAt = bs;
                for (qint32 t = 0; t < count; ++t) {
                    addTrimmed(oldAt, m_a.start(ta + t), newAt, m_b.start(tb + t));
                    compareCharacters(m_a.start(ta + t), m_a.end(ta + t), m_b.start(tb + t), m_b.end(tb + t));
                    oldAt = m_a.end(ta + t);
                    newAt = m_b.end(tb + t);
                }
                addTrimmed(oldAt, ae, newAt, be);
            } else {
                addTrimmed(as, ae, bs, be);
            }
            if (k + 1 < paired) {
                const qint32 ma = m_gapA.marks[size_t(la)];
                const qint32 mb = m_gapB.marks[size_t(lb)];
                addTrimmed(m_a.start(ma), m_a.end(ma), m_b.start(mb), m_b.end(mb));
            }
        }
        if (!fromEnd && paired == 0)
            addTrimmed(oldFrom, oldTo, newFrom, newTo);
        else if (!fromEnd)
            addTrimmed(lineEnd(m_a, m_gapA, paired - 1, oldTo), oldTo, lineEnd(m_b, m_gapB, paired - 1, newTo), newTo);
    }

    // --- Characters ---

    // A word that became another, character by character: a longest common subsequence of their
    // characters while that stays within its share of the budget; column by column otherwise.
    void compareCharacters(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        const QStringView x = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView y = m_new.sliced(newStart, newEnd - newStart);
        const qsizetype prefix = commonPrefix(x, y);
        const qsizetype suffix = commonSuffix(x.sliced(prefix), y.sliced(prefix));
        read(prefix + suffix + 1);
        const qsizetype n = x.size() - prefix - suffix;
        const qsizetype m = y.size() - prefix - suffix;
        oldStart += prefix;
        newStart += prefix;
        if (n == 0 || m == 0) {
            add(oldStart, oldStart + n, newStart, newStart + m);
            return;
        }
        const qint64 share = std::min(m_searchLeft, kWordSearchStepsPerCharacter * (n + m) + kWordSearchSpare);
        qint64 left = share;
        longestCommon(reinterpret_cast<const char16_t*>(x.utf16()) + prefix, n,
                      reinterpret_cast<const char16_t*>(y.utf16()) + prefix, m, kSearchCostLimit, left, m_runs, m_unsearched, m_room);
        searched(share, left);
        m_searchLeft -= share - std::max<qint64>(left, 0);
        if (!m_unsearched.empty()) {
            mapColumns(oldStart, oldStart + n, newStart, newStart + m);
            return;
        }
        qsizetype i = 0;
        qsizetype j = 0;
        for (const Run& run : m_runs) {
            add(oldStart + i, oldStart + run.x, newStart + j, newStart + run.y);
            i = run.x + run.length;
            j = run.y + run.length;
        }
        add(oldStart + i, oldStart + n, newStart + j, newStart + m);
        read(qint64(m_runs.size()));
    }

    // --- Past the budget ---

    // Lines paired in order, the first with the first: what each pair begins and ends with alike
    // stays, and between, each position goes to the column as far into the other line; the lines
    // one side has more of change together at the end.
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
            read(2 * ((oldLineEnd - i) + (newLineEnd - j)) + 1);
            mapColumns(i + prefix, oldContentEnd - suffix, j + prefix, newContentEnd - suffix);
            addTrimmed(oldContentEnd, oldLineEnd, newContentEnd, newLineEnd);
            i = oldLineEnd;
            j = newLineEnd;
        }
        add(i, oldEnd, j, newEnd);
    }

    // Characters of one line for those of another, column by column: a position goes to the
    // same column, where both texts have a character boundary there; across stretches where their
    // boundaries differ, to the stretch's end. What one side has more of changes at the end.
    void mapColumns(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        const qsizetype length = std::min(oldEnd - oldStart, newEnd - newStart);
        qsizetype agreed = 0;  // the last column where both have a boundary
        qsizetype columns = 0; // where the stretch mapped by column since the last piece starts
        qsizetype oldNext = 0;
        qsizetype newNext = 0;
        while (agreed < length) {
            if (oldNext <= agreed)
                oldNext = m_oldCharacters.after(oldStart + agreed) - oldStart;
            if (newNext <= agreed)
                newNext = m_newCharacters.after(newStart + agreed) - newStart;
            read(2);
            if (oldNext == newNext) {
                agreed = oldNext;
                continue;
            }
            // Boundaries that differ: from the last column both have, to the next one.
            add(oldStart + columns, oldStart + agreed, newStart + columns, newStart + agreed, true);
            qsizetype o = oldNext;
            qsizetype n = newNext;
            while (o != n && o < length && n < length) {
                if (o < n)
                    o = m_oldCharacters.after(oldStart + o) - oldStart;
                else
                    n = m_newCharacters.after(newStart + n) - newStart;
                read(1);
            }
            if (o != n) {
                add(oldStart + agreed, oldEnd, newStart + agreed, newEnd);
                return;
            }
            add(oldStart + agreed, oldStart + o, newStart + agreed, newStart + o);
            agreed = columns = o;
            oldNext = newNext = o;
        }
        agreed = std::min(agreed, length);
        add(oldStart + columns, oldStart + agreed, newStart + columns, newStart + agreed, true);
        add(oldStart + agreed, oldEnd, newStart + agreed, newEnd);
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
    // stay with the characters a writer would say stayed. Nothing kept becomes changed; where no
    // other place sits better, it stays where the comparison put it.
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
            // Where it is unless another place sits better.
            qsizetype best = 0;
            int bestScore = edgeScore(text, start, k > 0 && room == 0)
                            + edgeScore(text, end, k + 1 < m_pieces.size() && roomAfter == 0);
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
    // character; pieces that meet so become one.
    void keepCharactersWhole()
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            Piece piece = m_pieces[i];
            for (;;) {
                read(2);
                const qsizetype oldWhole = m_oldCharacters.atOrBefore(piece.oldStart);
                const qsizetype newWhole = m_newCharacters.atOrBefore(piece.newStart);
                const qsizetype back = std::max(piece.oldStart - oldWhole, piece.newStart - newWhole);
                if (back == 0)
                    break;
                piece.byColumn = false;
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
                const qsizetype oldWhole = m_oldCharacters.atOrAfter(piece.oldEnd);
                const qsizetype newWhole = m_newCharacters.atOrAfter(piece.newEnd);
                const qsizetype ahead = std::max(oldWhole - piece.oldEnd, newWhole - piece.newEnd);
                if (ahead == 0)
                    break;
                piece.byColumn = false;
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

    QStringView m_old;
    QStringView m_new;
    std::vector<Piece>& m_pieces;
    qint64& m_steps;
    qint64 m_searchLeft = 0;
    Characters m_oldCharacters;
    Characters m_newCharacters;
    // Room kept from one stretch to the next.
    Numbering m_numbering;
    std::vector<quint8> m_cased;  // for each id of m_numbering
    std::vector<Run> m_runs;
    std::vector<Unsearched> m_unsearched;
    textchange::SearchRoom m_room;
    Tokens m_a;
    Tokens m_b;
    Kept m_keptA;
    Kept m_keptB;
    std::vector<quint8> m_onSide;
    std::vector<std::pair<qint32, qint32>> m_pairs;
    std::vector<quint8> m_blindA;
    std::vector<quint8> m_blindB;
    // The marks in a gap between tokens that stay, and the tokens other than marks in each of
    // its lines.
    struct GapSide {
        std::vector<qint32> marks;
        std::vector<qint32> tokens;
    };
    GapSide m_gapA;
    GapSide m_gapB;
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
            return it->byColumn ? it->newStart + (before - it->oldStart) : it->newEnd;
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
