#include "editor/text/TextChangeMap.h"

#include "editor/text/TextChangeAlignment.h"
#include "editor/text/TextChangeSearch.h"

#include "editor/text/AttributedString.h"
#include "editor/text/CharacterBoundaries.h"

#include <QRandomGenerator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>
#include <sys/mman.h>
#include <unistd.h>

using platform::Range;
using Piece = TextChangeMap::Piece;
using textchange::TokenSide;

namespace {

// The bound. The searches (hash slots looked at, diagonals and snakes of the difference search,
// tokens slid) may take this many steps per character of both texts, plus some for short texts;
// everything else reads each character a bounded number of times, counted within the second
// figure.
constexpr qint64 kSearchStepsPerCharacter = 32;
constexpr qint64 kReadingStepsPerCharacter = 24;
constexpr qint64 kSpareSteps = 1 << 18;
// The differences a search follows from either corner before it splits the sequences where it got
// furthest: two sequences that differ all through are then aligned part after part at a cost that
// grows with their length alone, not with the square of their differences.
constexpr qsizetype kSearchCostLimit = 64;

size_t hashSeed()
{
    // Drawn once per process: no text can be made whose words all fall into one slot.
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

// Where the line starting at `from` ends before its line ending, and where the next line starts
// (a CR and its LF are one ending); `to` for both when it has none before `to`.
std::pair<qsizetype, qsizetype> lineEndingIn(QStringView text, qsizetype from, qsizetype to)
{
    qsizetype i = from;
    while (i < to && !isLineTerminator(text[i]))
        ++i;
    if (i == to)
        return {to, to};
    return {i, i + (text[i] == u'\r' && i + 1 < to && text[i + 1] == u'\n' ? 2 : 1)};
}

bool holdsLineEnd(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (isLineTerminator(text[i]))
            return true;
    return false;
}

// Blanks part tokens and are none: spaces, tabs, line ends.
bool isBlank(char16_t c)
{
    return c < 0x80 ? c == u' ' || (c >= u'\t' && c <= u'\r') : QChar::isSpace(c);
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

char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c - u'A' < 26u ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// The code point at i, and how many units it takes, within [.., to).
char32_t codePointAt(const char16_t* data, qsizetype i, qsizetype to, qsizetype& length)
{
    const char16_t c = data[i];
    if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(data[i + 1])) {
        length = 2;
        return QChar::surrogateToUcs4(c, data[i + 1]);
    }
    length = 1;
    return c;
}

// Whether `count` code units from x and from y are the same, four at a time.
inline bool sameUnits(const char16_t* x, const char16_t* y, qsizetype count)
{
    qsizetype i = 0;
    for (; i + 4 <= count; i += 4) {
        quint64 a;
        quint64 b;
        std::memcpy(&a, x + i, sizeof a);
        std::memcpy(&b, y + i, sizeof b);
        if (a != b)
            return false;
    }
    for (; i < count; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

// --- Tokens ------------------------------------------------------------------------------------

// What each character below 0x80 is to the tokens: a blank, a blank that ends a line, a word
// character, a capital (a word character that folds); anything else is a sign.
enum : quint8 { kBlank = 1, kLineEnd = 2, kWord = 4, kCapital = 8 };
constexpr std::array<quint8, 128> kAsciiKinds = [] {
    std::array<quint8, 128> kinds{};
    for (char16_t c = 0; c < 128; ++c) {
        if (c == u' ' || (c >= u'\t' && c <= u'\r'))
            kinds[c] = kBlank | (c == u'\n' || c == u'\r' ? kLineEnd : 0);
        else if (isAsciiWordCharacter(c))
            kinds[c] = kWord | (c >= u'A' && c <= u'Z' ? kCapital : 0);
    }
    return kinds;
}();

// A token's code units case-folded, four to a word, where it has eight at most, as many as its
// own: two tokens that have one are the same where theirs are (no word holds U+0000, and a sign is
// one character). Others have none.
struct ShortForm {
    quint64 units[2] = {~quint64(0), 0};  // none: four U+FFFF, each of which is a token alone
    bool exists() const { return units[0] != ~quint64(0); }
    friend bool operator==(const ShortForm&, const ShortForm&) = default;
};

// A hash of a token's characters case-folded: its code units taken four at a time.
class UnitHash {
public:
    explicit UnitHash(quint64 seed) : m_hash(seed) {}
    void add(char16_t unit)
    {
        ++m_units;
        m_group |= quint64(unit) << (16 * m_filled);
        if (++m_filled == 4) {
            mix(m_group);
            m_group = 0;
            m_filled = 0;
        }
    }
    // Four units at once, where none is waiting.
    bool takesGroups() const { return m_filled == 0; }
    void addGroup(quint64 group, int units)
    {
        m_units += units;
        mix(group);
    }
    // The hash of a token of `length` code units, and its short form.
    quint32 finish(qsizetype length, ShortForm& shortForm)
    {
        if (m_filled)
            mix(m_group);
        shortForm = {};
        if (m_mixed <= 2 && m_units == length) {
            shortForm.units[0] = m_first[0];
            shortForm.units[1] = m_mixed == 2 ? m_first[1] : 0;
        }
        mix(quint64(length));
        return quint32(m_hash >> 32);
    }

private:
    void mix(quint64 group)
    {
        if (m_mixed < 2)
            m_first[m_mixed] = group;
        ++m_mixed;
        m_hash = (m_hash ^ group) * 0x9E3779B97F4A7C15ull;
        m_hash ^= m_hash >> 29;
    }
    quint64 m_hash;
    quint64 m_group = 0;
    int m_filled = 0;
    quint64 m_first[2] = {0, 0};  // the first two groups
    int m_mixed = 0;
    qsizetype m_units = 0;
};

// Four code units below 0x80 in a 64-bit word, capitals made small; `capitals` is set where one was.
inline quint64 smallLetters(quint64 units, bool& capitals)
{
    constexpr quint64 lanes = 0x0001000100010001ull;
    const quint64 fromA = units + (0x80 - u'A') * lanes;      // bit 7 of a lane: at least 'A'
    const quint64 pastZ = units + (0x80 - u'Z' - 1) * lanes;  // past 'Z'
    const quint64 capital = fromA & ~pastZ & (0x80 * lanes);
    capitals = capitals || capital;
    return units | (capital >> 2);
}

// How many of the code units from `at` on, before `to`, are word characters below 0x80.
inline qsizetype asciiWordLength(const char16_t* data, qsizetype at, qsizetype to)
{
    qsizetype end = at;
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    auto within = [&bias](__m128i v, char16_t low, char16_t count) {
        // low <= v < low + count, unsigned, as a signed comparison of the biased difference
        const __m128i offset = _mm_xor_si128(_mm_sub_epi16(v, _mm_set1_epi16(short(low))), bias);
        return _mm_cmplt_epi16(offset, _mm_set1_epi16(short(0x8000 + count)));
    };
    while (end + 8 <= to) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end));
        const __m128i word = _mm_or_si128(_mm_or_si128(within(v, u'a', 26), within(v, u'A', 26)),
                                          _mm_or_si128(within(v, u'0', 10), _mm_cmpeq_epi16(v, _mm_set1_epi16(u'_'))));
        const unsigned others = ~unsigned(_mm_movemask_epi8(word)) & 0xFFFF;
        if (others) {
            end += std::countr_zero(others) / 2;
            return end - at;
        }
        end += 8;
    }
#endif
    while (end < to && data[end] < 0x80 && (kAsciiKinds[data[end]] & kWord))
        ++end;
    return end - at;
}

// The tokens of a stretch of text one after another: words, and signs one by one; the blanks
// between them are none.
class TokenReader {
public:
    TokenReader() = default;
    TokenReader(QStringView text, qsizetype from, qsizetype to)
        : m_data(reinterpret_cast<const char16_t*>(text.utf16())), m_at(from), m_to(to), m_size(text.size()),
          m_seed(hashSeed())
    {
    }

    // The next token, [start, end), and whether a line ends among the blanks before it; false past
    // the last, with whether a line ends among the blanks after it. Hashing, also a hash of its
    // characters case-folded, whether case folding changes any of them, and its short form.
    template <bool Hashing>
    bool next(qsizetype& start, qsizetype& end, bool& lineBefore, quint32& hash, bool& folds, ShortForm& shortForm)
    {
        const char16_t* const data = m_data;
        const qsizetype to = m_to;
        qsizetype at = m_at;
        bool line = false;
        for (; at < to; ++at) {
            const char16_t c = data[at];
            if (c < 0x80) {
                const quint8 kind = kAsciiKinds[c];
                if (!(kind & kBlank))
                    break;
                line = line || (kind & kLineEnd);
            } else {
                if (!QChar::isSpace(c))
                    break;
                line = line || isLineTerminator(QChar(c));
            }
        }
        lineBefore = line;
        if (at >= to) {
            m_at = at;
            return false;
        }
        start = at;
        UnitHash units(m_seed);
        bool capitals = false;  // a character case folding changes
        // A code point, case-folded, into the hash.
        auto take = [&units, &capitals](char32_t point) {
            if constexpr (Hashing) {
                const char32_t small = folded(point);
                capitals = capitals || small != point;
                if (QChar::requiresSurrogates(small)) {
                    units.add(QChar::highSurrogate(small));
                    units.add(QChar::lowSurrogate(small));
                } else {
                    units.add(char16_t(small));
                }
            }
        };
        const char16_t head = data[at];
        if (head < 0x80 && !(kAsciiKinds[head] & kWord)) {
            ++at;
            if constexpr (Hashing)
                units.addGroup(head, 1);
        } else {
            qsizetype length = 1;
            const char32_t first = head < 0x80 ? head : codePointAt(data, at, to, length);
            if (head >= 0x80 && !isWordCharacter(first)) {
                at += length;
                take(first);
            } else {
                // A word: its run of characters below 0x80 found and hashed four at a time, the
                // rest one by one.
                const qsizetype ascii = head < 0x80 ? asciiWordLength(data, at, to) : 0;
                if constexpr (Hashing) {
                    qsizetype i = 0;
                    for (; i + 4 <= ascii; i += 4) {
                        quint64 group;
                        std::memcpy(&group, data + at + i, sizeof group);
                        units.addGroup(smallLetters(group, capitals), 4);
                    }
                    // A word that ends with its last units below 0x80 takes them as one group
                    // too, read from the text where it has four more.
                    const bool ends = at + ascii == to || data[at + ascii] < 0x80;
                    if (i < ascii && ends && at + i + 4 <= m_size) {
                        quint64 group;
                        std::memcpy(&group, data + at + i, sizeof group);
                        group &= ~quint64(0) >> (16 * (4 - (ascii - i)));
                        units.addGroup(smallLetters(group, capitals), int(ascii - i));
                        i = ascii;
                    }
                    for (; i < ascii; ++i)
                        take(data[at + i]);
                } else {
                    for (qsizetype i = 0; i < ascii; ++i)
                        capitals = capitals || (kAsciiKinds[data[at + i]] & kCapital);
                }
                at += ascii;
                while (at < to) {
                    const char16_t c = data[at];
                    if (c < 0x80) {
                        if (!(kAsciiKinds[c] & kWord))
                            break;
                        capitals = capitals || (kAsciiKinds[c] & kCapital);
                        take(c);
                        ++at;
                        continue;
                    }
                    const char32_t point = codePointAt(data, at, to, length);
                    if (!isWordCharacter(point))
                        break;
                    take(point);
                    at += length;
                }
            }
        }
        end = at;
        m_at = at;
        if constexpr (Hashing) {
            hash = units.finish(end - start, shortForm);
            folds = capitals;
        }
        return true;
    }
    bool next(qsizetype& start, qsizetype& end)
    {
        bool lineBefore = false;
        quint32 hash = 0;
        bool folds = false;
        ShortForm shortForm;
        return next<false>(start, end, lineBefore, hash, folds, shortForm);
    }
    // Where the next token's blanks start; on from `at`, past a token read otherwise.
    qsizetype at() const { return m_at; }
    void moveTo(qsizetype at) { m_at = at; }
private:
    const char16_t* m_data = nullptr;
    qsizetype m_at = 0;
    qsizetype m_to = 0;
    qsizetype m_size = 0;
    quint64 m_seed = 0;
};

// Where each token of a stretch ends, as how far past the end of the one before (or the
// stretch's start) it ends: a byte a token, the few that end further kept apart.
class TokenEnds {
public:
    using Step = quint8;
    static constexpr Step kFar = 0xFF;
    std::vector<Step>& steps() { return m_steps; }
    qsizetype count() const { return qsizetype(m_steps.size()); }
    void push(qsizetype step)
    {
        if (step < kFar) {
            m_steps.push_back(Step(step));
            return;
        }
        m_far.emplace_back(count(), step);
        m_steps.push_back(kFar);
    }
    // The step of token t, where `far` is the first of the far ones not passed yet.
    qsizetype step(qsizetype t, size_t& far) const
    {
        const Step step = m_steps[size_t(t)];
        if (step != kFar)
            return step;
        while (m_far[far].first < t)
            ++far;
        return m_far[far].second;
    }
    // The steps of `count` tokens of another from its token `first` on, put after these, where
    // `far` is the first of its far ones not passed yet; how far they reach.
    qsizetype append(const TokenEnds& other, qsizetype first, qsizetype count, size_t& far)
    {
        const qsizetype at = this->count();
        m_steps.insert(m_steps.end(), other.m_steps.begin() + first, other.m_steps.begin() + first + count);
        qsizetype reach = 0;
        for (qsizetype t = at; t < at + count; ++t)
            reach += m_steps[size_t(t)];
        while (far < other.m_far.size() && other.m_far[far].first < first)
            ++far;
        for (; far < other.m_far.size() && other.m_far[far].first < first + count; ++far) {
            m_far.emplace_back(at + other.m_far[far].first - first, other.m_far[far].second);
            reach += other.m_far[far].second - kFar;
        }
        return reach;
    }
    // Where token t ends, from where the stretch starts; read from the first token on.
    qsizetype endOf(qsizetype from, qsizetype t) const
    {
        size_t far = 0;
        for (qsizetype k = 0; k <= t; ++k)
            from += step(k, far);
        return from;
    }
    // Those of others before and after these: `before` from `from` on, these `back` after where
    // that starts, `after` from `to` on. Made in place: a long stretch's steps are not copied
    // into memory of their own.
    void widen(const TokenEnds& before, qsizetype from, qsizetype back, const TokenEnds& after, qsizetype to)
    {
        // Where the last token of each ends, from where its stretch starts.
        auto length = [](const TokenEnds& ends) {
            qsizetype sum = 0;
            for (const Step step : ends.m_steps)
                sum += step;
            for (const auto& far : ends.m_far)
                sum += far.second - kFar;
            return sum;
        };
        const qsizetype beforeEnd = length(before);
        const qsizetype ownEnd = back + length(*this);
        const qsizetype count = this->count();
        std::vector<std::pair<qsizetype, qsizetype>> far;
        auto step = [&far](std::vector<Step>& steps, qsizetype t, qsizetype value) {
            if (value < kFar) {
                steps[size_t(t)] = Step(value);
                return;
            }
            steps[size_t(t)] = kFar;
            far.emplace_back(t, value);
        };
        // The first step of each as it now follows the last token before it; the others as they are.
        const qsizetype ownFirst = count > 0 ? m_steps[0] == kFar ? m_far[0].second : m_steps[0] : 0;
        m_steps.insert(m_steps.begin(), before.m_steps.begin(), before.m_steps.end());
        m_steps.insert(m_steps.end(), after.m_steps.begin(), after.m_steps.end());
        for (const auto& [t, value] : before.m_far)
            far.emplace_back(t, value);
        if (count > 0)
            step(m_steps, before.count(), back + ownFirst - beforeEnd);
        for (const auto& [t, value] : m_far)
            if (t > 0)
                far.emplace_back(before.count() + t, value);
        const qsizetype lastEnd = count > 0 ? ownEnd : beforeEnd;
        if (after.count() > 0) {
            const qsizetype afterFirst = after.m_steps[0] == kFar ? after.m_far[0].second : after.m_steps[0];
            step(m_steps, before.count() + count, (to - from) + afterFirst - lastEnd);
        }
        for (const auto& [t, value] : after.m_far)
            if (t > 0)
                far.emplace_back(before.count() + count + t, value);
        m_far = std::move(far);
    }

private:
    std::vector<Step> m_steps;
    std::vector<std::pair<qsizetype, qsizetype>> m_far;
};

// The tokens of a stretch read before, one after another again, from where each ends: its start
// is past the blanks after the one before.
class TokenCursor {
public:
    TokenCursor() = default;
    TokenCursor(QStringView text, qsizetype from, const TokenEnds& ends)
        : m_data(reinterpret_cast<const char16_t*>(text.utf16())), m_ends(&ends), m_at(from)
    {
    }
    // The next token's index, and where the last one read ends.
    qsizetype index() const { return m_next; }
    qsizetype at() const { return m_at; }
    bool atEnd() const { return m_next >= m_ends->count(); }
    // Where the next token ends, without reading it.
    qsizetype nextEnd() const
    {
        size_t far = m_far;
        return m_at + m_ends->step(m_next, far);
    }
    // Past the tokens before token `index`, without reading them.
    void skipTo(qsizetype index)
    {
        while (m_next < index && !atEnd())
            m_at += m_ends->step(m_next++, m_far);
    }
    bool next(qsizetype& start, qsizetype& end)
    {
        if (atEnd())
            return false;
        end = m_at + m_ends->step(m_next++, m_far);
        qsizetype at = m_at;
        while (isBlank(m_data[at]))
            ++at;
        start = at;
        m_at = end;
        return true;
    }

private:
    const char16_t* m_data = nullptr;
    const TokenEnds* m_ends = nullptr;
    qsizetype m_next = 0;
    qsizetype m_at = 0;
    size_t m_far = 0;
};

// The token that ends at or before `at`, blanks before `at` passed over, [start, end); false
// where only blanks lie between `floor` and `at`. Tokens are read backwards as they are forwards.
bool previousToken(const char16_t* data, qsizetype at, qsizetype floor, qsizetype& start, qsizetype& end)
{
    while (at > floor && isBlank(data[at - 1]))
        --at;
    if (at <= floor)
        return false;
    end = at;
    auto pointBefore = [data, floor](qsizetype i, qsizetype& length) -> char32_t {
        const char16_t c = data[i - 1];
        if (QChar::isLowSurrogate(c) && i - 2 >= floor && QChar::isHighSurrogate(data[i - 2])) {
            length = 2;
            return QChar::surrogateToUcs4(data[i - 2], c);
        }
        length = 1;
        return c;
    };
    qsizetype length = 1;
    if (!isWordCharacter(pointBefore(at, length))) {
        start = at - length;
        return true;
    }
    at -= length;
    while (at > floor && isWordCharacter(pointBefore(at, length)))
        at -= length;
    start = at;
    return true;
}

// Whether two tokens have the same characters case-folded.
bool sameFolded(const char16_t* x, qsizetype xStart, qsizetype xEnd, const char16_t* y, qsizetype yStart, qsizetype yEnd)
{
    qsizetype i = xStart;
    qsizetype j = yStart;
    while (i < xEnd && j < yEnd) {
        const char16_t a = x[i];
        const char16_t b = y[j];
        if (a < 0x80 && b < 0x80) {
            if (a != b && (a | 32) != (b | 32))
                return false;
            if (a != b && !((kAsciiKinds[a] & kCapital) || (kAsciiKinds[b] & kCapital)))
                return false;
            ++i;
            ++j;
            continue;
        }
        qsizetype xLength = 1;
        qsizetype yLength = 1;
        if (folded(codePointAt(x, i, xEnd, xLength)) != folded(codePointAt(y, j, yEnd, yLength)))
            return false;
        i += xLength;
        j += yLength;
    }
    return i == xEnd && j == yEnd;
}

// Gives every token of two stretches a number that every token of the same characters, case-
// folded, has, from a table of seeded hashes. A number is known by where its first token starts,
// its length and whether case folding changes it, so the table holds a slot of 8 bytes and 8
// bytes besides for each. Places are kept in 32 bits: the two texts together are shorter. Every slot looked at, every character compared where two tokens hash
// alike, and every slot moved when the table grows, is a step taken from `left`.
class Numbering {
public:
    Numbering(QStringView old, QStringView neu)
        : m_old(reinterpret_cast<const char16_t*>(old.utf16())), m_oldLength(old.size()),
          m_new(reinterpret_cast<const char16_t*>(neu.utf16())), m_slots(1024)
    {
    }

    qint32 count() const { return qint32(m_firsts.size()); }

    // The number of the token [start, end) of the old text or the new one, where `folds` tells
    // whether case folding changes it; -1 once `left` is spent.
    qint32 number(bool isNew, qsizetype start, qsizetype end, quint32 hash, bool folds, const ShortForm& head, qint64& left)
    {
        // Counted in a variable of its own, which no write to the tables can change.
        qint64 steps = left;
        const qint32 id = find(isNew, start, end, hash, folds, head, steps);
        left = steps;
        return id;
    }

private:
    qint32 find(bool isNew, qsizetype start, qsizetype end, quint32 hash, bool folds, const ShortForm& head, qint64& left)
    {
        const size_t mask = m_slots.size() - 1;
        const char16_t* text = isNew ? m_new : m_old;
        const qint64 leftBefore = left;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (--left < 0)
                return -1;
            Slot& entry = m_slots[slot];
            if (entry.id < 0) {
                entry = {hash, count(), head};
                m_firsts.push_back({quint32(isNew ? m_oldLength + start : start), quint32(end - start) << 1 | quint32(folds)});
                // Finding it again costs what was spent to get here, and reading it.
                m_costs.push_back(costOf(leftBefore - left, end - start));
                if (m_firsts.size() * 2 > m_slots.size())
                    grow(left);
                return count() - 1;
            }
            if (entry.hash != hash)
                continue;
            if (head.exists() && entry.head.exists()) {
                // Two short tokens: the same where their short forms are, the first's as long as
                // this one then.
                if (entry.head == head) {
                    left -= end - start;
                    return entry.id;
                }
                left -= std::min(qsizetype(m_firsts[size_t(entry.id)].lengthAndFolds >> 1), end - start);
                continue;
            }
            const First& first = m_firsts[size_t(entry.id)];
            const qsizetype length = qsizetype(first.lengthAndFolds >> 1);
            const char16_t* other = first.offset < quint32(m_oldLength) ? m_old + first.offset
                                                                        : m_new + (first.offset - quint32(m_oldLength));
            left -= std::min(length, end - start);
            if (!folds && !(first.lengthAndFolds & 1)) {
                if (length == end - start && sameUnits(text + start, other, length))
                    return entry.id;
            } else if (sameFolded(text, start, end, other, 0, length)) {
                // A token as long as the first (all of them, but where folding changes how many
                // code units a character takes) costs what the first does to find.
                if (length != end - start)
                    m_costs[size_t(entry.id)] = kUnknownCost;
                return entry.id;
            }
        }
    }

public:
    // What `number` would take from `left` to find `id` again for a token the same as one it
    // has numbered, where it can be told without looking: -1 otherwise.
    qint64 costToFind(qint32 id)
    {
        if (m_costsStale)
            recountCosts();
        const quint32 cost = m_costs[size_t(id)];
        return cost == kUnknownCost ? -1 : qint64(cost);
    }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 id = -1;  // none: an empty slot
        ShortForm head;  // the first token's short form
    };
    static constexpr quint32 kUnknownCost = std::numeric_limits<quint32>::max();
    static quint32 costOf(qint64 probes, qsizetype length)
    {
        return quint32(std::min<qint64>(probes + length, kUnknownCost));
    }
    // Each number's cost to find after the table grew: the slots from its hash's own to its
    // own, and the characters of the others of the same hash on the way.
    void recountCosts()
    {
        m_costsStale = false;
        const size_t mask = m_slots.size() - 1;
        for (size_t at = 0; at < m_slots.size(); ++at) {
            const Slot& entry = m_slots[at];
            if (entry.id < 0)
                continue;
            const qsizetype length = qsizetype(m_firsts[size_t(entry.id)].lengthAndFolds >> 1);
            qint64 cost = 0;
            for (size_t slot = entry.hash & mask; slot != at; slot = (slot + 1) & mask) {
                ++cost;
                if (m_slots[slot].hash == entry.hash)
                    cost += std::min(qsizetype(m_firsts[size_t(m_slots[slot].id)].lengthAndFolds >> 1), length);
            }
            if (m_costs[size_t(entry.id)] != kUnknownCost)
                m_costs[size_t(entry.id)] = costOf(cost + 1, length);
        }
    }
    // Where a number's first token starts (in the old text, or past its length in the new), its
    // length and, in the lowest bit, whether case folding changes it.
    struct First {
        quint32 offset;
        quint32 lengthAndFolds;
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
        m_costsStale = true;
    }

    const char16_t* m_old;
    qsizetype m_oldLength;
    const char16_t* m_new;
    std::vector<Slot> m_slots;
    std::vector<First> m_firsts;
    std::vector<quint32> m_costs;
    bool m_costsStale = false;
};

// Where a growing vector is about to be written, mapped a stretch ahead: the system then maps
// those pages in one call, rather than stopping the thread at each page as it is first written.
#if !defined(MADV_POPULATE_WRITE) && defined(__linux__)
#define MADV_POPULATE_WRITE 23
#endif
template <typename T>
class MappedAhead {
public:
    explicit MappedAhead(std::vector<T>& items) : m_items(items) {}
    // Before one more item is put at the end.
    void beforePush()
    {
        if (m_items.size() >= m_ready)
            map();
    }

private:
    void map()
    {
        m_ready = m_items.capacity();
#if defined(MADV_POPULATE_WRITE)
        constexpr quintptr kStretch = 64 * 1024;
        static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
        const quintptr start = quintptr(m_items.data());
        const quintptr from = (start + m_items.size() * sizeof(T) + page - 1) & ~(page - 1);
        const quintptr to = std::min(from + kStretch, start + m_items.capacity() * sizeof(T)) & ~(page - 1);
        if (to <= from || madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
            return;
        m_ready = (to - start) / sizeof(T);
#endif
    }

    std::vector<T>& m_items;
    size_t m_ready = 0;
};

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

// --- The comparison ----------------------------------------------------------------------------

class Comparison {
public:
    Comparison(QStringView before, QStringView after, qint64 searchSteps, std::vector<Piece>& pieces, qint64& steps)
        : m_old(before), m_new(after), m_pieces(pieces), m_steps(steps), m_searchLeft(searchSteps),
          m_oldCharacters(before), m_newCharacters(after)
    {
    }

    void run()
    {
        // What is the same at both ends stays: up to the end of a token that blanks follow, and
        // from the start of a token that blanks come before, so that the tokens between are
        // those of the whole texts and the blanks around them are whole.
        const qsizetype prefix = commonPrefix(m_old, m_new);
        read(prefix);
        if (prefix == m_old.size() && prefix == m_new.size())
            return;
        qsizetype from = prefix;
        while (from > 0 && !isBlank(m_old[from - 1].unicode()))
            --from;
        while (from > 0 && isBlank(m_old[from - 1].unicode()))
            --from;
        const qsizetype suffix = commonSuffix(m_old.sliced(from), m_new.sliced(from));
        read(suffix + (prefix - from));
        qsizetype oldTo = m_old.size() - suffix;
        const qsizetype shift = m_new.size() - m_old.size();
        while (oldTo < m_old.size() && !isBlank(m_old[oldTo].unicode()))
            ++oldTo;
        while (oldTo < m_old.size() && isBlank(m_old[oldTo].unicode()))
            ++oldTo;
        const qsizetype newTo = oldTo + shift;
        read(oldTo - (m_old.size() - suffix));
        compare(from, oldTo, from, newTo);
        keepCharactersWhole();
        m_steps += m_oldCharacters.cost() + m_newCharacters.cost();
    }

private:
    // Reading each character a bounded number of times.
    void read(qint64 count) { m_steps += count; }
    // A search's steps, taken from what the searches may still spend.
    void searched(qint64 leftBefore)
    {
        m_steps += leftBefore - std::max<qint64>(m_searchLeft, 0);
        m_searchLeft = std::max<qint64>(m_searchLeft, 0);
    }

    void add(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd, bool byColumn = false)
    {
        if (oldStart == oldEnd && newStart == newEnd)
            return;
        m_pieces.push_back({oldStart, oldEnd, newStart, newEnd, byColumn});
    }

    // How many characters two stretches begin alike with, and then how many they end alike with
    // (the ending first, and then the beginning, where `endFirst`).
    std::pair<qsizetype, qsizetype> alikeEnds(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd,
                                              bool endFirst = false)
    {
        const QStringView x = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView y = m_new.sliced(newStart, newEnd - newStart);
        qsizetype prefix = 0;
        qsizetype suffix = 0;
        if (endFirst) {
            suffix = commonSuffix(x, y);
            prefix = commonPrefix(x.chopped(suffix), y.chopped(suffix));
        } else {
            prefix = commonPrefix(x, y);
            suffix = commonSuffix(x.sliced(prefix), y.sliced(prefix));
        }
        read(prefix + suffix + 1);
        return {prefix, suffix};
    }

    // What two stretches do not begin and end with alike, as one piece.
    void addTrimmed(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd, bool endFirst = false)
    {
        const auto [prefix, suffix] = alikeEnds(oldStart, oldEnd, newStart, newEnd, endFirst);
        add(oldStart + prefix, oldEnd - suffix, newStart + prefix, newEnd - suffix);
    }

    // --- Tokens ---

    // A stretch of the old text already cut, read beside the new one as it is cut.
    struct Beside {
        const TokenSide& side;
        const TokenEnds& ends;
        qsizetype from;
        qsizetype to;
    };

    // The tokens of [from, to) of one text, numbered, into `side`; false once `left` is spent.
    // Beside a stretch of the other text already cut, a token that is there as it is here, with
    // the same blanks before it and the same characters after it, takes the number it has there
    // without being hashed, for what finding its number would have cost: the place read there
    // follows along, and where the two part, it is found again among the next tokens there.
    bool cut(bool isNew, qsizetype from, qsizetype to, Numbering& numbering, TokenSide& side, TokenEnds& ends, qint64& left,
             const Beside* beside = nullptr)
    {
        const QStringView text = isNew ? m_new : m_old;
        const char16_t* const data = reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* const besideData = reinterpret_cast<const char16_t*>(isNew ? m_old.utf16() : m_new.utf16());
        reserveTokens(side.ids, to - from);
        reserveTokens(ends.steps(), to - from);
        qsizetype last = from;
        side.lineBefore = {};
        side.lineBefore.reserve(to - from + 2);
        TokenReader reader(text, from, to);
        qsizetype start = 0;
        qsizetype end = 0;
        bool lineBefore = false;
        quint32 hash = 0;
        bool folds = false;
        ShortForm head;
        MappedAhead idsAhead(side.ids);
        MappedAhead stepsAhead(ends.steps());
        auto put = [&](qint32 id, qsizetype step, bool lineBefore) {
            idsAhead.beforePush();
            stepsAhead.beforePush();
            side.lineBefore.putNext(side.count(), lineBefore);
            side.ids.push_back(id);
            ends.push(step);
        };
        // The token read there next (p), where its blanks start (at), and its step.
        const qsizetype besideCount = beside ? beside->side.count() : 0;
        qsizetype p = 0;
        qsizetype at = beside ? beside->from : 0;
        size_t far = 0;
        auto stepThere = [&beside](qsizetype q, size_t far) { return beside->ends.step(q, far); };
        auto passThere = [&](qsizetype q) {
            while (p < q) {
                at += beside->ends.step(p, far);
                ++p;
            }
        };
        // Whether token q there, its blanks starting at `from` and ending `step` further on, is as
        // this one next here; then it is taken, with its number.
        auto took = [&](qsizetype q, qsizetype from, qsizetype step) {
            if (q == 0 || q >= besideCount || last + step + 2 > to || from + step + 2 > beside->to
                || !sameUnits(data + last, besideData + from, step + 2))
                return false;
            const qint32 id = beside->side.ids[size_t(q)];
            const qint64 cost = numbering.costToFind(id);
            if (cost < 0 || cost > left)
                return false;
            left -= cost;
            put(id, step, beside->side.lineBefore.test(q));
            last += step;
            reader.moveTo(last);
            passThere(q + 1);
            return true;
        };
        constexpr qsizetype kLongestStretch = 64;
        qsizetype stretch = kLongestStretch;
        for (;;) {
            if (beside && !side.ids.empty() && p > 0 && p + 1 < besideCount) {
                // Many at a time, where the stretch of them there and their blanks are the same
                // here: as many as last time's twice where that was so, half as many where not.
                const qsizetype count = std::min(stretch, besideCount - p);
                qsizetype span = 0;
                size_t ahead = far;
                for (qsizetype q = p; q < p + count; ++q)
                    span += beside->ends.step(q, ahead);
                if (last + span + 2 <= to && at + span + 2 <= beside->to && sameUnits(data + last, besideData + at, span + 2)) {
                    // As many as the steps left pay for, their numbers, ends and line
                    // boundaries taken as they are there.
                    const qsizetype end = p + count;
                    qsizetype taken = p;
                    qint64 cost = 0;
                    for (; taken < end; ++taken) {
                        const qint64 more = numbering.costToFind(beside->side.ids[size_t(taken)]);
                        if (more < 0 || cost + more > left)
                            break;
                        cost += more;
                    }
                    left -= cost;
                    idsAhead.beforePush();
                    stepsAhead.beforePush();
                    for (qsizetype q = p; q < taken; ++q)
                        side.lineBefore.putNext(side.count() + (q - p), beside->side.lineBefore.test(q));
                    side.ids.insert(side.ids.end(), beside->side.ids.begin() + p, beside->side.ids.begin() + taken);
                    const qsizetype reach = ends.append(beside->ends, p, taken - p, far);
                    last += reach;
                    at += reach;
                    p = taken;
                    reader.moveTo(last);
                    if (p == end) {
                        stretch = std::min(2 * stretch, kLongestStretch);
                        continue;
                    }
                } else {
                    stretch = std::max<qsizetype>(stretch / 2, 2);
                }
            }
            if (beside && !side.ids.empty() && p < besideCount) {
                // The token there next, or the one after it (where one token became another).
                const qsizetype step = stepThere(p, far);
                if (took(p, at, step))
                    continue;
                if (p + 1 < besideCount && took(p + 1, at + step, stepThere(p + 1, far)))
                    continue;
            }
            if (!reader.next<true>(start, end, lineBefore, hash, folds, head))
                break;
            const qint32 id = numbering.number(isNew, start, end, hash, folds, head, left);
            if (id < 0)
                return false;
            put(id, end - last, lineBefore || (side.ids.empty() && from == 0));
            last = end;
            if (beside && side.count() >= 3) {
                // Where the two part, found again among the next tokens there: the first place
                // where this token and the two before it come one after another there too.
                constexpr qsizetype kLookAhead = 64;
                const qint32* const here = side.ids.data() + side.count() - 3;
                const qint32* const there = beside->side.ids.data();
                for (qsizetype q = std::max<qsizetype>(p, 2); q < std::min(besideCount, p + kLookAhead); ++q)
                    if (there[q] == here[2] && there[q - 1] == here[1] && there[q - 2] == here[0]) {
                        passThere(q + 1);
                        break;
                    }
            }
        }
        side.lineBefore.putNext(side.count(), lineBefore || to == text.size() || (side.ids.empty() && from == 0));
        read(2 * (to - from) + side.count());
        return true;
    }

    // Room for as many tokens as a stretch of that many characters could have: what is reserved and
    // never written costs nothing, while growing would copy them again and again. One of a few
    // million characters or more is laid out in large pages where the system has them, which are
    // mapped far faster for their size; at most the last of them is touched in part, under half
    // a byte a character of the stretch.
    template <typename T>
    static void reserveTokens(std::vector<T>& tokens, qsizetype characters)
    {
        tokens.reserve(size_t(characters) + 1);
        if (characters < (qsizetype(1) << 22))
            return;
        const quintptr huge = quintptr(1) << 21;
        const quintptr first = (quintptr(tokens.data()) + huge - 1) & ~(huge - 1);
        const quintptr last = quintptr(tokens.data() + tokens.capacity()) & ~(huge - 1);
        if (first < last)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }

    // Two stretches that differ: their tokens aligned, then what lies between the tokens that stay.
    void compare(qsizetype oldFrom, qsizetype oldTo, qsizetype newFrom, qsizetype newTo)
    {
        // Token numbers and places are kept in 32 bits.
        if (m_old.size() + m_new.size() >= qsizetype(std::numeric_limits<quint32>::max())) {
            mapByProportion(oldFrom, oldTo, newFrom, newTo);
            return;
        }
        TokenSide a;
        TokenSide b;
        TokenEnds oldEnds;
        TokenEnds newEnds;
        Numbering numbering(m_old, m_new);
        {
            const qint64 leftBefore = m_searchLeft;
            const Beside beside{a, oldEnds, oldFrom, oldTo};
            const bool numbered = cut(false, oldFrom, oldTo, numbering, a, oldEnds, m_searchLeft)
                                  && cut(true, newFrom, newTo, numbering, b, newEnds, m_searchLeft, &beside);
            searched(leftBefore);
            if (!numbered) {
                mapByProportion(oldFrom, oldTo, newFrom, newTo);
                return;
            }
        }
        qint64 leftBefore = m_searchLeft;
        qint64 reading = 0;
        textchange::alignTokens(a, b, numbering.count(), kSearchCostLimit, m_searchLeft, reading);
        searched(leftBefore);
        read(reading);
        // The ends the two texts share were left out by their characters; a run of changed tokens
        // at the stretch's start or end may slide into them as into any tokens kept: as many of
        // them as it could slide over are taken in, kept, and the runs slid again.
        qsizetype back = 0;
        qsizetype on = 0;
        for (const auto& [side, text, from, to, ends] : {std::tuple(&a, m_old, oldFrom, oldTo, &oldEnds),
                                                         std::tuple(&b, m_new, newFrom, newTo, &newEnds)}) {
            back = std::max(back, from - slidesBackTo(*side, text, from, *ends));
            on = std::max(on, slidesOnTo(*side, text, from, to, *ends) - to);
        }
        if (back > 0 || on > 0) {
            TokenSide before;
            TokenSide after;
            TokenEnds beforeEnds;
            TokenEnds afterEnds;
            const bool numbered = cut(false, oldFrom - back, oldFrom, numbering, before, beforeEnds, m_searchLeft)
                                  && cut(false, oldTo, oldTo + on, numbering, after, afterEnds, m_searchLeft);
            if (numbered) {
                leftBefore = m_searchLeft;
                renumberEnds(a, false, oldFrom, oldEnds, numbering);
                renumberEnds(b, true, newFrom, newEnds, numbering);
                widen(a, before, after);
                widen(b, before, after);
                oldEnds.widen(beforeEnds, oldFrom - back, back, afterEnds, oldTo);
                newEnds.widen(beforeEnds, newFrom - back, back, afterEnds, newTo);
                textchange::slideTokens(a, b, m_searchLeft);
                searched(leftBefore);
                oldFrom -= back;
                newFrom -= back;
                oldTo += on;
                newTo += on;
            }
        }
        // What the walk below needs of the tokens is whether each stays; their numbers go first.
        for (TokenSide* side : {&a, &b}) {
            std::vector<qint32>().swap(side->ids);
            side->lineBefore.release();
        }
        walk(a, oldEnds, b, newEnds, oldFrom, oldTo, newFrom, newTo);
    }

    // The runs of changed tokens at a side's two ends with their numbers again: those found on one
    // side only had theirs put aside, and may now be found among the tokens taken in.
    void renumberEnds(TokenSide& side, bool isNew, qsizetype from, const TokenEnds& ends, Numbering& numbering)
    {
        const qsizetype count = side.count();
        qsizetype headEnd = 0;
        while (headEnd < count && side.changed.test(headEnd))
            ++headEnd;
        qsizetype tailStart = count;
        while (tailStart > headEnd && side.changed.test(tailStart - 1))
            --tailStart;
        const QStringView text = isNew ? m_new : m_old;
        TokenCursor cursor(text, from, ends);
        auto renumber = [&](qsizetype first, qsizetype last) {
            qsizetype start = 0;
            qsizetype end = 0;
            cursor.skipTo(first);
            for (qsizetype t = first; t < last && cursor.next(start, end); ++t) {
                TokenReader reader(text, start, end);
                bool lineBefore = false;
                quint32 hash = 0;
                bool folds = false;
                ShortForm head;
                reader.next<true>(start, end, lineBefore, hash, folds, head);
                qint64 left = std::numeric_limits<qint64>::max();
                side.ids[size_t(t)] = numbering.number(isNew, start, end, hash, folds, head, left);
                m_searchLeft -= 2 + 2 * (end - start);
            }
        };
        renumber(0, headEnd);
        renumber(tailStart, count);
    }

    // The tokens of a side with those before and after it, kept, around them.
    void widen(TokenSide& side, const TokenSide& before, const TokenSide& after)
    {
        const qsizetype count = side.count();
        const qsizetype total = before.count() + count + after.count();
        side.ids.resize(size_t(total));
        std::copy_backward(side.ids.begin(), side.ids.begin() + count, side.ids.begin() + before.count() + count);
        std::copy(before.ids.begin(), before.ids.end(), side.ids.begin());
        std::copy(after.ids.begin(), after.ids.end(), side.ids.begin() + before.count() + count);
        // A line boundary before each token: those before it, its own (the one before its first
        // token and after its last stand as they were), those after it.
        side.lineBefore.shift(count + 1, before.count(), total + 1);
        for (qsizetype t = 0; t < before.count(); ++t)
            side.lineBefore.put(t, before.lineBefore.test(t));
        for (qsizetype t = 1; t <= after.count(); ++t)
            side.lineBefore.put(before.count() + count + t, after.lineBefore.test(t));
        side.changed.shift(count, before.count(), total);
        if (!side.unsearched.isEmpty())
            side.unsearched.shift(count, before.count(), total);
        read(3 * total);
    }

    // Where the stretch [from, to) of one text would have to start for the tokens the first run
    // of changed tokens could slide up over to be in it: those before the stretch that repeat the
    // run's last tokens, one for one, going back.
    qsizetype slidesBackTo(const TokenSide& side, QStringView text, qsizetype from, const TokenEnds& ends)
    {
        if (from == 0 || side.count() == 0 || !side.changed.test(0))
            return from;
        const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
        qsizetype run = 1;
        while (run < side.count() && side.changed.test(run))
            ++run;
        const qsizetype runEnd = ends.endOf(from, run - 1);
        qsizetype x = from;
        qsizetype y = runEnd;
        qsizetype xStart = 0;
        qsizetype xEnd = 0;
        qsizetype yStart = 0;
        qsizetype yEnd = 0;
        while (previousToken(data, x, 0, xStart, xEnd) && previousToken(data, y, 0, yStart, yEnd)
               && sameFolded(data, xStart, xEnd, data, yStart, yEnd)) {
            read(2 * ((x - xStart) + (y - yStart)));
            x = xStart;
            y = yStart;
        }
        read(runEnd - from);
        if (x == from)
            return from;
        while (x > 0 && isBlank(data[x - 1]))
            --x;
        return x;
    }

    // The same at the stretch's end: where it would have to end for the tokens after it that
    // repeat the last run's first tokens, going on, to be in it.
    qsizetype slidesOnTo(const TokenSide& side, QStringView text, qsizetype from, qsizetype to, const TokenEnds& ends)
    {
        if (to == text.size() || side.count() == 0 || !side.changed.test(side.count() - 1))
            return to;
        const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
        qsizetype first = side.count() - 1;
        while (first > 0 && side.changed.test(first - 1))
            --first;
        qsizetype start = first > 0 ? ends.endOf(from, first - 1) : from;
        while (isBlank(data[start]))
            ++start;
        TokenReader run(text, start, text.size());
        qsizetype end = 0;
        TokenReader after(text, to, text.size());
        qsizetype reached = to;
        qsizetype xStart = 0;
        qsizetype xEnd = 0;
        while (after.next(xStart, xEnd) && run.next(start, end) && sameFolded(data, xStart, xEnd, data, start, end)) {
            read(2 * ((xEnd - reached) + (end - start)));
            reached = xEnd;
        }
        if (reached == to)
            return to;
        while (reached < text.size() && isBlank(data[reached]))
            ++reached;
        return reached;
    }

    // The changed tokens on one side of a gap between tokens that stay (or part of one), and the
    // characters [from, to) the gap spans.
    struct Gap {
        qsizetype from = 0;
        qsizetype to = 0;
        qsizetype count = 0;
        TokenCursor reader;  // before its first changed token
        bool unsearched = false;
    };

    // The tokens of both stretches read again in order: between two tokens that stay (or a
    // stretch's ends), what changed; and each token that stays in another case of it.
    void walk(const TokenSide& a, const TokenEnds& oldEnds, const TokenSide& b, const TokenEnds& newEnds, qsizetype oldFrom,
              qsizetype oldTo, qsizetype newFrom, qsizetype newTo)
    {
        const char16_t* const oldData = reinterpret_cast<const char16_t*>(m_old.utf16());
        const char16_t* const newData = reinterpret_cast<const char16_t*>(m_new.utf16());
        TokenCursor oldReader(m_old, oldFrom, oldEnds);
        TokenCursor newReader(m_new, newFrom, newEnds);
        constexpr qsizetype kLongestStretch = 256;
        qsizetype stretch = kLongestStretch;
        for (;;) {
            // Kept tokens with the same characters and the same blanks before them: nothing
            // changed there. Many at a time where a stretch of them is the same on both sides:
            // as many as last time's twice where that was so, half as many where not.
            for (;;) {
                const qsizetype oldIndex = oldReader.index();
                const qsizetype newIndex = newReader.index();
                const qsizetype oldCount = oldEnds.count();
                const qsizetype newCount = newEnds.count();
                const qsizetype count = std::min(a.changed.nextSet(oldIndex, std::min(oldCount, oldIndex + stretch)) - oldIndex,
                                                 b.changed.nextSet(newIndex, std::min(newCount, newIndex + stretch)) - newIndex);
                if (count < 2)
                    break;
                TokenCursor oldAhead = oldReader;
                TokenCursor newAhead = newReader;
                oldAhead.skipTo(oldIndex + count);
                newAhead.skipTo(newIndex + count);
                const qsizetype length = oldAhead.at() - oldReader.at();
                if (newAhead.at() - newReader.at() != length
                    || !sameUnits(oldData + oldReader.at(), newData + newReader.at(), length)) {
                    stretch = std::max<qsizetype>(stretch / 2, 2);
                    break;
                }
                stretch = std::min(2 * stretch, kLongestStretch);
                read(length);
                oldReader = oldAhead;
                newReader = newAhead;
            }
            while (!oldReader.atEnd() && !newReader.atEnd() && !a.changed.test(oldReader.index())
                   && !b.changed.test(newReader.index())) {
                const qsizetype oldAt = oldReader.at();
                const qsizetype newAt = newReader.at();
                const qsizetype oldEnd = oldReader.nextEnd();
                const qsizetype newEnd = newReader.nextEnd();
                if (oldEnd - oldAt != newEnd - newAt || !sameUnits(oldData + oldAt, newData + newAt, oldEnd - oldAt))
                    break;
                read(oldEnd - oldAt);
                oldReader.skipTo(oldReader.index() + 1);
                newReader.skipTo(newReader.index() + 1);
            }
            qsizetype oldStart = 0;
            qsizetype oldEnd = 0;
            qsizetype newStart = 0;
            qsizetype newEnd = 0;
            Gap oldGap;
            Gap newGap;
            const bool oldKept = readGap(oldReader, a, oldGap, oldStart, oldEnd);
            const bool newKept = readGap(newReader, b, newGap, newStart, newEnd);
            oldGap.to = oldKept ? oldStart : oldTo;
            newGap.to = newKept ? newStart : newTo;
            if (oldKept != newKept) {
                // Never so: the two sides keep as many tokens. Whatever is left maps as a whole.
                mapByProportion(oldGap.from, oldTo, newGap.from, newTo);
                return;
            }
            compareGap(oldGap, newGap);
            if (!oldKept)
                return;
            compareKept(oldStart, oldEnd, newStart, newEnd);
        }
    }

    // The changed tokens from the reader's next on into `gap`, and then the token that stays
    // after them, [start, end); false where there is none.
    bool readGap(TokenCursor& reader, const TokenSide& side, Gap& gap, qsizetype& start, qsizetype& end)
    {
        gap.from = reader.at();
        gap.reader = reader;
        while (!reader.atEnd()) {
            const qsizetype t = reader.index();
            reader.next(start, end);
            if (!side.changed.test(t))
                return true;
            ++gap.count;
            gap.unsearched = gap.unsearched || (!side.unsearched.isEmpty() && side.unsearched.test(t));
        }
        return false;
    }

    // A gap's part on the line of the token kept before it, its whole lines, and its part on the
    // line of the token kept after it: split at its first line end and after its last.
    struct Lines {
        Gap head;
        Gap middle;
        Gap tail;
        bool broken = false;
    };
    Lines linesOf(QStringView text, const Gap& gap)
    {
        Lines lines;
        // A break [at, after): a line end, or the text's own start or end.
        auto lineBreak = [&lines, &gap](qsizetype at, qsizetype after, qsizetype k, const TokenCursor& before) {
            if (!lines.broken) {
                lines.broken = true;
                lines.head = {gap.from, at, k, gap.reader};
                lines.middle = {at, at, 0, before};
            }
            lines.middle.to = after;
            lines.middle.count = k - lines.head.count;
            lines.tail = {after, gap.to, gap.count - k, before};
        };
        TokenCursor reader = gap.reader;
        if (gap.from == 0)
            lineBreak(0, 0, 0, reader);
        qsizetype at = gap.from;
        qsizetype start = 0;
        qsizetype end = 0;
        for (qsizetype k = 0; k <= gap.count; ++k) {
            const TokenCursor before = reader;
            if (k < gap.count)
                reader.next(start, end);
            else
                start = gap.to;
            // The blanks before token k.
            for (qsizetype i = at; i < start; ++i)
                if (isLineTerminator(text[i]))
                    lineBreak(i, i + 1, k, before);
            read(start - at + 1);
            at = end;
        }
        if (gap.to == text.size())
            lineBreak(gap.to, gap.to, gap.count, reader);
        return lines;
    }

    // Between two tokens that stay. Where both sides replaced tokens and both hold line ends, the
    // part on each line of a token that stays is compared with the other side's, and the whole
    // lines between with the other side's, so that a caret stays on its line.
    void compareGap(const Gap& oldGap, const Gap& newGap)
    {
        if (oldGap.count == 0 && newGap.count == 0 && oldGap.to - oldGap.from == newGap.to - newGap.from) {
            // Mostly the same blank between two words that stay.
            qsizetype same = 0;
            while (same < oldGap.to - oldGap.from && m_old[oldGap.from + same] == m_new[newGap.from + same])
                ++same;
            read(same + 1);
            if (same == oldGap.to - oldGap.from)
                return;
        }
        if (oldGap.unsearched || newGap.unsearched) {
            mapByProportion(oldGap.from, oldGap.to, newGap.from, newGap.to);
            return;
        }
        if (oldGap.count > 0 && newGap.count > 0) {
            const Lines oldLines = linesOf(m_old, oldGap);
            const Lines newLines = linesOf(m_new, newGap);
            if (oldLines.broken && newLines.broken) {
                compareChanged(oldLines.head, newLines.head);
                compareChanged(oldLines.middle, newLines.middle);
                compareChanged(oldLines.tail, newLines.tail);
                return;
            }
        }
        compareChanged(oldGap, newGap);
    }

    // The blanks around changed tokens follow the tokens that stay: inserted tokens bring the
    // blanks after them, and removed ones within a line the blanks before them, so that a caret
    // right after a removed word stays before the blank that followed it; whole lines removed go
    // with their line ends. As many tokens on both sides each became another, compared character
    // by character; otherwise the changed tokens are one piece.
    void compareChanged(const Gap& oldGap, const Gap& newGap)
    {
        read((oldGap.to - oldGap.from) + (newGap.to - newGap.from) + 1);
        // Where the first changed token starts and the last ends.
        auto span = [](const Gap& gap) {
            TokenCursor reader = gap.reader;
            qsizetype first = gap.from;
            qsizetype start = 0;
            qsizetype end = gap.from;
            for (qsizetype k = 0; k < gap.count; ++k) {
                reader.next(start, end);
                if (k == 0)
                    first = start;
            }
            return std::pair(first, end);
        };
        if (oldGap.count == 0 && newGap.count == 0) {
            addTrimmed(oldGap.from, oldGap.to, newGap.from, newGap.to);
            return;
        }
        if (newGap.count == 0) {
            const auto [first, last] = span(oldGap);
            const bool wholeLines = (oldGap.from == 0 || holdsLineEnd(m_old, oldGap.from, first))
                                    && (oldGap.to == m_old.size() || holdsLineEnd(m_old, last, oldGap.to));
            addTrimmed(oldGap.from, oldGap.to, newGap.from, newGap.to, !wholeLines);
            return;
        }
        if (oldGap.count == 0) {
            addTrimmed(oldGap.from, oldGap.to, newGap.from, newGap.to);
            return;
        }
        if (oldGap.count == newGap.count) {
            TokenCursor oldReader = oldGap.reader;
            TokenCursor newReader = newGap.reader;
            qsizetype oldAt = oldGap.from;
            qsizetype newAt = newGap.from;
            qsizetype oldStart = 0;
            qsizetype oldEnd = 0;
            qsizetype newStart = 0;
            qsizetype newEnd = 0;
            for (qsizetype k = 0; k < oldGap.count; ++k) {
                oldReader.next(oldStart, oldEnd);
                newReader.next(newStart, newEnd);
                addTrimmed(oldAt, oldStart, newAt, newStart);
                compareCharacters(oldStart, oldEnd, newStart, newEnd);
                oldAt = oldEnd;
                newAt = newEnd;
            }
            addTrimmed(oldAt, oldGap.to, newAt, newGap.to);
            return;
        }
        const auto [oldFirst, oldLast] = span(oldGap);
        const auto [newFirst, newLast] = span(newGap);
        addTrimmed(oldGap.from, oldFirst, newGap.from, newFirst);
        addTrimmed(oldFirst, oldLast, newFirst, newLast);
        addTrimmed(oldLast, oldGap.to, newLast, newGap.to);
    }

    // A token that stays: where its characters differ (another case of it), a caret inside keeps
    // its column when it is as long, and follows its characters otherwise.
    void compareKept(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        const QStringView x = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView y = m_new.sliced(newStart, newEnd - newStart);
        read(x.size());
        if (x.size() != y.size()) {
            compareCharacters(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        if (sameUnits(reinterpret_cast<const char16_t*>(x.utf16()), reinterpret_cast<const char16_t*>(y.utf16()), x.size()))
            return;
        const auto [prefix, suffix] = alikeEnds(oldStart, oldEnd, newStart, newEnd);
        mapColumns(oldStart + prefix, oldEnd - suffix, newStart + prefix, newEnd - suffix);
    }

    // --- Characters ---

    // A word that became another, character by character, by a longest common subsequence of their
    // characters while the budget lasts; column by column past it.
    void compareCharacters(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        const QStringView x = m_old.sliced(oldStart, oldEnd - oldStart);
        const QStringView y = m_new.sliced(newStart, newEnd - newStart);
        const auto [prefix, suffix] = alikeEnds(oldStart, oldEnd, newStart, newEnd);
        const qsizetype n = x.size() - prefix - suffix;
        const qsizetype m = y.size() - prefix - suffix;
        oldStart += prefix;
        newStart += prefix;
        if (n == 0 || m == 0) {
            add(oldStart, oldStart + n, newStart, newStart + m);
            return;
        }
        const size_t piecesBefore = m_pieces.size();
        bool unsearched = false;
        qsizetype i = 0;
        qsizetype j = 0;
        const qint64 leftBefore = m_searchLeft;
        textchange::longestCommon(
            reinterpret_cast<const char16_t*>(x.utf16()) + prefix, n, reinterpret_cast<const char16_t*>(y.utf16()) + prefix,
            m, kSearchCostLimit, m_searchLeft, m_room,
            [&](qsizetype runX, qsizetype runY, qsizetype length) {
                add(oldStart + i, oldStart + runX, newStart + j, newStart + runY);
                i = runX + length;
                j = runY + length;
            },
            [&unsearched](const textchange::Unsearched&) { unsearched = true; });
        searched(leftBefore);
        if (unsearched) {
            m_pieces.resize(piecesBefore);
            mapColumns(oldStart, oldStart + n, newStart, newStart + m);
            return;
        }
        add(oldStart + i, oldStart + n, newStart + j, newStart + m);
    }

    // --- Past the budget ---

    // Lines of one stretch for those of the other by proportion: the old stretch's k-th line of K
    // with the new one's line as far into it, k × L / K of its L lines; what each pair begins
    // and ends with alike stays, and between, each position goes to the column as far into the
    // other line.
    void mapByProportion(qsizetype oldStart, qsizetype oldEnd, qsizetype newStart, qsizetype newEnd)
    {
        if (oldStart == oldEnd || newStart == newEnd) {
            add(oldStart, oldEnd, newStart, newEnd);
            return;
        }
        auto lines = [](QStringView text, qsizetype from, qsizetype to) {
            qsizetype count = 0;
            for (qsizetype at = from; at < to; at = lineEndingIn(text, at, to).second)
                ++count;
            return count;
        };
        const qsizetype oldLines = lines(m_old, oldStart, oldEnd);
        const qsizetype newLines = lines(m_new, newStart, newEnd);
        read(2 * ((oldEnd - oldStart) + (newEnd - newStart)));
        qsizetype i = oldStart;
        qsizetype j = newStart;
        qsizetype line = 0;
        qsizetype newLine = 0;
        while (i < oldEnd) {
            const auto [oldContentEnd, oldLineEnd] = lineEndingIn(m_old, i, oldEnd);
            ++line;
            const qsizetype target = qsizetype(static_cast<__int128>(line) * newLines / oldLines);
            qsizetype segmentEnd = j;
            while (newLine < target && segmentEnd < newEnd) {
                segmentEnd = lineEndingIn(m_new, segmentEnd, newEnd).second;
                ++newLine;
            }
            if (oldLineEnd == oldEnd)
                segmentEnd = newEnd;
            if (segmentEnd == j) {
                add(i, oldLineEnd, j, j);
            } else {
                const auto [newContentEnd, newLineEnd] = lineEndingIn(m_new, j, segmentEnd);
                const auto [prefix, suffix] = alikeEnds(i, oldContentEnd, j, newContentEnd);
                mapColumns(i + prefix, oldContentEnd - suffix, j + prefix, newContentEnd - suffix);
                addTrimmed(oldContentEnd, oldLineEnd, newContentEnd, segmentEnd);
            }
            i = oldLineEnd;
            j = segmentEnd;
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
    textchange::SearchRoom m_room;
};

} // namespace

TextChangeMap::TextChangeMap(QStringView before, QStringView after)
    : TextChangeMap(before, after, kSearchStepsPerCharacter * (before.size() + after.size()) + kSpareSteps)
{
}

TextChangeMap::TextChangeMap(QStringView before, QStringView after, qint64 searchSteps)
    : m_lengthBefore(before.size()), m_lengthAfter(after.size())
{
    Comparison(before, after, std::max<qint64>(searchSteps, 0), m_pieces, m_steps).run();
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
    // Whether any selected character is still there: one in a piece mapped by column is.
    qsizetype covered = start;
    for (auto it = std::partition_point(m_pieces.begin(), m_pieces.end(),
                                        [start](const Piece& piece) { return piece.oldEnd <= start; });
         it != m_pieces.end() && it->oldStart <= covered && covered < end && !it->byColumn; ++it)
        covered = std::max(covered, it->oldEnd);
    if (covered >= end)
        return Range(position(end, Edge::End), 0);
    const qsizetype newStart = position(start, Edge::Start);
    return Range(newStart, std::max<qsizetype>(0, position(end, Edge::End) - newStart));
}
