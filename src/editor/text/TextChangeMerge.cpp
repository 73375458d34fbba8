#include "editor/text/TextChangeMerge.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

using platform::Range;

namespace {

using Piece = TextChangeMerge::Piece;

// A stretch of the common text that one side changed, and what it made of it: pieces that meet
// or touch, widened to the ends of what they cut into.
using Hunk = TextChangeMerge::Piece;

qsizetype growth(const Piece& piece)
{
    return (piece.newEnd - piece.newStart) - (piece.oldEnd - piece.oldStart);
}

bool isWordCharacter(char32_t c)
{
    return U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_PC_MASK);
}

// What goes with the character before it: marks (variation selectors among them), a joiner,
// a skin tone.
bool extendsCharacter(char32_t c)
{
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Whether a cut at the position would part what reads as one: the halves of a surrogate pair,
// CR LF, a character and what goes with it, the two letters of a flag, a word's letters and
// digits. `unit(i)` gives the text's code unit at i, for 0 <= i < length.
template <typename Unit>
bool partsAt(const Unit& unit, qsizetype length, qsizetype position)
{
    if (position <= 0 || position >= length)
        return false;
    const char16_t a = unit(position - 1);
    const char16_t b = unit(position);
    if (a < 0x80 && b < 0x80) {
        // Most of a text: no mark, joiner or surrogate among them.
        const auto word = [](char16_t c) {
            return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        };
        return (a == u'\r' && b == u'\n') || (word(a) && word(b));
    }
    if (QChar::isHighSurrogate(a) && QChar::isLowSurrogate(b))
        return true;
    if (a == u'\r' && b == u'\n')
        return true;
    char32_t before = a;
    if (QChar::isLowSurrogate(a) && position >= 2 && QChar::isHighSurrogate(unit(position - 2)))
        before = QChar::surrogateToUcs4(unit(position - 2), a);
    char32_t after = b;
    if (QChar::isHighSurrogate(b) && position + 1 < length && QChar::isLowSurrogate(unit(position + 1)))
        after = QChar::surrogateToUcs4(b, unit(position + 1));
    if (extendsCharacter(after) || before == 0x200D)
        return true;
    if (isRegionalIndicator(before) && isRegionalIndicator(after))
        return true;
    return isWordCharacter(before) && isWordCharacter(after);
}

// Whether the end of one text and the start of the next would read as one where they meet.
bool partsWhereTheyMeet(QStringView left, QStringView right)
{
    const QString meeting = left.right(2).toString() + right.left(2).toString();
    const qsizetype at = std::min<qsizetype>(2, left.size());
    return partsAt([&](qsizetype i) { return meeting.at(i).unicode(); }, meeting.size(), at);
}

bool startsLine(QStringView text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.front().unicode();
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// One side's pieces read as hunks, in order. A piece may start or end anywhere its comparison put
// it (inside a word, between a letter and its mark): the hunk reaches over the common characters
// around it to where its side's text parts, and takes in the pieces it then meets. Read one at a
// time, so that what the merge holds beside the pieces stays as small as the stretches it merges.
class HunkReader {
public:
    HunkReader(const std::vector<Piece>& pieces, const AttributedString& text) : m_pieces(pieces), m_text(text)
    {
        read();
    }
    bool atEnd() const { return !m_read; }
    const Hunk& hunk() const { return m_hunk; }
    void next() { read(); }

private:
    bool parts(qsizetype position) const
    {
        return partsAt([this](qsizetype i) { return m_text.characterAt(i).unicode(); }, m_text.length(), position);
    }
    // A piece reaching back over the common characters before it, as far as `limit` (the common
    // text's position where the hunk before ends).
    Hunk reachingBack(const Piece& piece, qsizetype limit) const
    {
        Hunk hunk = piece;
        while (hunk.oldStart > limit && hunk.newStart > 0 && parts(hunk.newStart)) {
            --hunk.oldStart;
            --hunk.newStart;
        }
        return hunk;
    }
    void read()
    {
        m_read = m_next < m_pieces.size();
        if (!m_read)
            return;
        m_hunk = m_following ? *m_following : reachingBack(m_pieces[m_next], m_end);
        m_following.reset();
        ++m_next;
        for (;;) {
            if (m_next < m_pieces.size() && m_pieces[m_next].oldStart <= m_hunk.oldEnd) {
                m_hunk.oldEnd = std::max(m_hunk.oldEnd, m_pieces[m_next].oldEnd);
                m_hunk.newEnd = std::max(m_hunk.newEnd, m_pieces[m_next].newEnd);
                ++m_next;
                continue;
            }
            if (m_hunk.newEnd < m_text.length() && parts(m_hunk.newEnd)) {
                ++m_hunk.oldEnd;
                ++m_hunk.newEnd;
                continue;
            }
            // The next piece may reach back to this one.
            if (m_next < m_pieces.size()) {
                const Hunk following = reachingBack(m_pieces[m_next], m_hunk.oldEnd);
                if (following.oldStart <= m_hunk.oldEnd) {
                    m_hunk.oldEnd = following.oldEnd;
                    m_hunk.newEnd = following.newEnd;
                    ++m_next;
                    continue;
                }
                m_following = following;
            }
            break;
        }
        m_end = m_hunk.oldEnd;
    }

    const std::vector<Piece>& m_pieces;
    const AttributedString& m_text;
    size_t m_next = 0;  // the first piece not yet read
    qsizetype m_end = 0;  // where the hunk read last ends in the common text
    std::optional<Hunk> m_following;  // the next piece, reached back already
    Hunk m_hunk;
    bool m_read = false;
};

// A hunk's text, where it stands in the common text, and whose it is.
struct Contribution {
    qsizetype oldStart;
    qsizetype oldEnd;
    bool startsLine;
    bool carried;
    QString text;
};

// What stands where hunks of both sides met: every hunk's text once, whole, in the order of the
// common text; at one place what goes on the line before what starts a new one, then the carried
// side's first. `before` and `after` are the characters around the stretch it replaces.
QString bothSides(std::vector<Contribution> contributions, QStringView before, QStringView after)
{
    std::stable_sort(contributions.begin(), contributions.end(), [](const Contribution& a, const Contribution& b) {
        if (a.oldStart != b.oldStart)
            return a.oldStart < b.oldStart;
        if (a.oldEnd != b.oldEnd)
            return a.oldEnd < b.oldEnd;
        if (a.startsLine != b.startsLine)
            return !a.startsLine;
        return a.carried && !b.carried;
    });
    QString result;
    for (const Contribution& contribution : contributions) {
        if (contribution.text.isEmpty())
            continue;
        if (partsWhereTheyMeet(result.isEmpty() ? before : QStringView(result), contribution.text))
            result += QLatin1Char(' ');
        result += contribution.text;
    }
    if (!result.isEmpty() && partsWhereTheyMeet(result, after))
        result += QLatin1Char(' ');
    return result;
}

} // namespace

TextChangeMerge TextChangeMerge::carry(const std::vector<Piece>& carried, const AttributedString& carriedText,
                                       const std::vector<Piece>& onto, const AttributedString& ontoText)
{
    TextChangeMerge merge;
    const auto add = [&](Range range, QString replacement) {
        if (range.length == 0 && replacement.isEmpty())
            return;
        merge.ranges << range;
        merge.replacements << replacement;
    };
    const auto textOf = [](const Hunk& hunk, const AttributedString& text) {
        return text.substring(Range(hunk.newStart, hunk.newEnd - hunk.newStart));
    };
    HunkReader ours(carried, carriedText);
    HunkReader theirs(onto, ontoText);
    qsizetype carriedShift = 0;  // carried text minus common text, before the hunk read
    qsizetype ontoShift = 0;     // the other text minus common text, before the hunk read
    while (!ours.atEnd()) {
        while (!theirs.atEnd() && theirs.hunk().oldEnd < ours.hunk().oldStart) {
            ontoShift += growth(theirs.hunk());
            theirs.next();
        }
        if (theirs.atEnd() || ours.hunk().oldEnd < theirs.hunk().oldStart) {
            // Alone: in place of the same characters of the other text.
            const Hunk& hunk = ours.hunk();
            add(Range(hunk.oldStart + ontoShift, hunk.oldEnd - hunk.oldStart), textOf(hunk, carriedText));
            carriedShift += growth(hunk);
            ours.next();
            continue;
        }
        // The hunks of both sides that overlap or touch one another, taken together.
        std::vector<Hunk> oursMet{ours.hunk()};
        std::vector<Hunk> theirsMet{theirs.hunk()};
        const qsizetype start = std::min(ours.hunk().oldStart, theirs.hunk().oldStart);
        qsizetype end = std::max(ours.hunk().oldEnd, theirs.hunk().oldEnd);
        ours.next();
        theirs.next();
        for (;;) {
            HunkReader* side = !ours.atEnd() && ours.hunk().oldStart <= end         ? &ours
                               : !theirs.atEnd() && theirs.hunk().oldStart <= end ? &theirs
                                                                                  : nullptr;
            if (!side)
                break;
            end = std::max(end, side->hunk().oldEnd);
            (side == &ours ? oursMet : theirsMet).push_back(side->hunk());
            side->next();
        }
        qsizetype carriedGrowth = 0;
        qsizetype ontoGrowth = 0;
        for (const Hunk& hunk : oursMet)
            carriedGrowth += growth(hunk);
        for (const Hunk& hunk : theirsMet)
            ontoGrowth += growth(hunk);
        const Range inCarried(start + carriedShift, end - start + carriedGrowth);
        const Range inOnto(start + ontoShift, end - start + ontoGrowth);
        // Both sides made the same text of it: nothing to carry, nothing to ask.
        if (carriedText.view(inCarried) != ontoText.view(inOnto)) {
            merge.conflicts = true;
            std::vector<Contribution> contributions;
            for (const Hunk& hunk : oursMet) {
                QString text = textOf(hunk, carriedText);
                contributions.push_back({hunk.oldStart, hunk.oldEnd, startsLine(text), true, std::move(text)});
            }
            for (const Hunk& hunk : theirsMet) {
                QString text = textOf(hunk, ontoText);
                contributions.push_back({hunk.oldStart, hunk.oldEnd, startsLine(text), false, std::move(text)});
            }
            const QString before = ontoText.substring(Range(std::max<qsizetype>(0, inOnto.location - 2),
                                                            std::min<qsizetype>(2, inOnto.location)));
            const QString after = ontoText.substring(
                Range(inOnto.end(), std::min<qsizetype>(2, ontoText.length() - inOnto.end())));
            add(inOnto, bothSides(std::move(contributions), before, after));
        }
        carriedShift += carriedGrowth;
        ontoShift += ontoGrowth;
    }
    return merge;
}

std::vector<TextChangeMerge::Piece> TextChangeMerge::inverted(const std::vector<Piece>& pieces)
{
    std::vector<Piece> inverse;
    inverse.reserve(pieces.size());
    for (const Piece& piece : pieces)
        inverse.push_back({piece.newStart, piece.newEnd, piece.oldStart, piece.oldEnd});
    return inverse;
}

std::vector<TextChangeMerge::Piece> TextChangeMerge::composed(const std::vector<Piece>& first,
                                                              const std::vector<Piece>& then)
{
    // Both sides' stretches of the second text, in its order: what the first changes became and
    // what the later ones replaced.
    std::vector<Piece> pieces;
    size_t i = 0;
    size_t j = 0;
    qsizetype firstShift = 0;  // of the first changes before: second text minus first text
    qsizetype thenShift = 0;   // of the later changes before: third text minus second text
    while (i < first.size() || j < then.size()) {
        const bool firstNext = j == then.size() || (i < first.size() && first[i].newStart <= then[j].oldStart);
        qsizetype start = firstNext ? first[i].newStart : then[j].oldStart;
        qsizetype end = start;
        qsizetype firstGrowth = 0;
        qsizetype thenGrowth = 0;
        for (;;) {
            if (i < first.size() && first[i].newStart <= end) {
                end = std::max(end, first[i].newEnd);
                firstGrowth += growth(first[i++]);
            } else if (j < then.size() && then[j].oldStart <= end) {
                end = std::max(end, then[j].oldEnd);
                thenGrowth += growth(then[j++]);
            } else {
                break;
            }
        }
        const qsizetype oldStart = start - firstShift;
        const qsizetype newStart = start + thenShift;
        const Piece piece{oldStart, end - firstShift - firstGrowth, newStart, end + thenShift + thenGrowth};
        if (piece.oldStart != piece.oldEnd || piece.newStart != piece.newEnd)
            pieces.push_back(piece);
        firstShift += firstGrowth;
        thenShift += thenGrowth;
    }
    return pieces;
}

qsizetype TextChangeMerge::position(qsizetype index) const
{
    qsizetype shift = 0;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const platform::Range& range = ranges.at(i);
        if (index < range.end()) {
            if (index > range.location)
                index = range.location;
            break;
        }
        shift += replacements.at(i).size() - range.length;
    }
    return index + shift;
}
