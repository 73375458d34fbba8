#include "editor/text/TextChangeMerge.h"

#include <unicode/uchar.h>

#include <algorithm>

using platform::Range;

namespace {

using Piece = TextChangeMerge::Piece;

// A stretch of the common text that one side changed, and what it made of it: pieces that meet
// or touch, widened to the ends of what they cut into.
struct Hunk {
    qsizetype oldStart = 0;
    qsizetype oldEnd = 0;
    qsizetype newStart = 0;
    qsizetype newEnd = 0;
};

template <typename Change>
qsizetype growth(const Change& change)
{
    return (change.newEnd - change.newStart) - (change.oldEnd - change.oldStart);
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

// One side's pieces as hunks. A piece may start or end anywhere its comparison put it (inside a
// word, between a letter and its mark): the hunk reaches over the common characters around it to
// where its side's text parts, and takes in the pieces it then meets.
std::vector<Hunk> hunksOf(const std::vector<Piece>& pieces, const AttributedString& text)
{
    const qsizetype length = text.length();
    const auto unit = [&](qsizetype i) { return text.characterAt(i).unicode(); };
    std::vector<Hunk> hunks;
    hunks.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size();) {
        Hunk hunk{pieces[i].oldStart, pieces[i].oldEnd, pieces[i].newStart, pieces[i].newEnd};
        ++i;
        // The characters before it are common to both texts back to the hunk before.
        for (;;) {
            if (!hunks.empty() && hunks.back().oldEnd >= hunk.oldStart) {
                hunk.oldStart = hunks.back().oldStart;
                hunk.newStart = hunks.back().newStart;
                hunks.pop_back();
                break;
            }
            if (hunk.newStart <= 0 || !partsAt(unit, length, hunk.newStart))
                break;
            --hunk.oldStart;
            --hunk.newStart;
        }
        // And those after it up to the next piece.
        for (;;) {
            if (i < pieces.size() && pieces[i].oldStart <= hunk.oldEnd) {
                hunk.oldEnd = std::max(hunk.oldEnd, pieces[i].oldEnd);
                hunk.newEnd = std::max(hunk.newEnd, pieces[i].newEnd);
                ++i;
                continue;
            }
            if (hunk.newEnd >= length || !partsAt(unit, length, hunk.newEnd))
                break;
            ++hunk.oldEnd;
            ++hunk.newEnd;
        }
        hunks.push_back(hunk);
    }
    return hunks;
}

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
    const std::vector<Hunk> ours = hunksOf(carried, carriedText);
    const std::vector<Hunk> theirs = hunksOf(onto, ontoText);
    const auto add = [&](Range range, QString replacement) {
        if (range.length == 0 && replacement.isEmpty())
            return;
        merge.ranges << range;
        merge.replacements << replacement;
    };
    const auto textOf = [](const Hunk& hunk, const AttributedString& text) {
        return text.substring(Range(hunk.newStart, hunk.newEnd - hunk.newStart));
    };
    size_t i = 0;  // the first carried hunk not yet placed
    size_t j = 0;  // the first hunk of the other side not yet passed
    qsizetype carriedShift = 0;  // carried text minus common text, before hunk i
    qsizetype ontoShift = 0;     // the other text minus common text, before hunk j
    while (i < ours.size()) {
        while (j < theirs.size() && theirs[j].oldEnd < ours[i].oldStart)
            ontoShift += growth(theirs[j++]);
        if (j == theirs.size() || ours[i].oldEnd < theirs[j].oldStart) {
            // Alone: in place of the same characters of the other text.
            add(Range(ours[i].oldStart + ontoShift, ours[i].oldEnd - ours[i].oldStart), textOf(ours[i], carriedText));
            carriedShift += growth(ours[i++]);
            continue;
        }
        // The hunks of both sides that overlap or touch one another, taken together.
        qsizetype start = std::min(ours[i].oldStart, theirs[j].oldStart);
        qsizetype end = std::max(ours[i].oldEnd, theirs[j].oldEnd);
        size_t oursEnd = i + 1;
        size_t theirsEnd = j + 1;
        for (;;) {
            if (oursEnd < ours.size() && ours[oursEnd].oldStart <= end)
                end = std::max(end, ours[oursEnd++].oldEnd);
            else if (theirsEnd < theirs.size() && theirs[theirsEnd].oldStart <= end)
                end = std::max(end, theirs[theirsEnd++].oldEnd);
            else
                break;
        }
        qsizetype carriedGrowth = 0;
        qsizetype ontoGrowth = 0;
        std::vector<Contribution> contributions;
        for (size_t k = i; k < oursEnd; ++k) {
            carriedGrowth += growth(ours[k]);
            QString text = textOf(ours[k], carriedText);
            contributions.push_back({ours[k].oldStart, ours[k].oldEnd, startsLine(text), true, std::move(text)});
        }
        for (size_t k = j; k < theirsEnd; ++k) {
            ontoGrowth += growth(theirs[k]);
            QString text = textOf(theirs[k], ontoText);
            contributions.push_back({theirs[k].oldStart, theirs[k].oldEnd, startsLine(text), false, std::move(text)});
        }
        const Range inCarried(start + carriedShift, end - start + carriedGrowth);
        const Range inOnto(start + ontoShift, end - start + ontoGrowth);
        // Both sides made the same text of it: nothing to carry, nothing to ask.
        if (carriedText.substring(inCarried) != ontoText.substring(inOnto)) {
            merge.conflicts = true;
            const QString before = ontoText.substring(Range(std::max<qsizetype>(0, inOnto.location - 2),
                                                            std::min<qsizetype>(2, inOnto.location)));
            const QString after = ontoText.substring(
                Range(inOnto.end(), std::min<qsizetype>(2, ontoText.length() - inOnto.end())));
            add(inOnto, bothSides(std::move(contributions), before, after));
        }
        carriedShift += carriedGrowth;
        ontoShift += ontoGrowth;
        i = oursEnd;
        j = theirsEnd;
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
