#include "editor/text/TextChangeMerge.h"

#include <algorithm>

using platform::Range;

namespace {

using Piece = TextChangeMerge::Piece;

qsizetype growth(const Piece& piece)
{
    return (piece.newEnd - piece.newStart) - (piece.oldEnd - piece.oldStart);
}

bool isInsertion(const Piece& piece)
{
    return piece.oldStart == piece.oldEnd;
}

// Whether a piece reaches into a stretch of the common text: an insertion strictly inside it, a
// replacement sharing characters with it. Touching is not reaching.
bool reaches(const Piece& piece, qsizetype start, qsizetype end)
{
    if (isInsertion(piece))
        return start < piece.oldStart && piece.oldStart < end;
    if (start == end)
        return piece.oldStart < start && start < piece.oldEnd;
    return piece.oldStart < end && start < piece.oldEnd;
}

// Positions of the common text in one side's text, asked for in their order.
class Follower {
public:
    explicit Follower(const std::vector<Piece>& pieces) : m_pieces(pieces) {}
    // Where a position that no piece reaches into stands. Text the side inserted exactly there
    // lies before it when `afterInserted`, after it otherwise.
    qsizetype at(qsizetype position, bool afterInserted)
    {
        while (m_next < m_pieces.size() && m_pieces[m_next].oldEnd <= position)
            m_shift += growth(m_pieces[m_next++]);
        qsizetype at = position + m_shift;
        if (!afterInserted && m_next > 0) {
            const Piece& last = m_pieces[m_next - 1];
            if (isInsertion(last) && last.oldStart == position)
                at -= growth(last);
        }
        return at;
    }

private:
    const std::vector<Piece>& m_pieces;
    size_t m_next = 0;
    qsizetype m_shift = 0;
};

} // namespace

TextChangeMerge TextChangeMerge::carry(const std::vector<Piece>& carried, const AttributedString& carriedText,
                                       const std::vector<Piece>& onto, const AttributedString& ontoText)
{
    TextChangeMerge merge;
    Follower inOnto(onto);
    Follower inCarried(carried);
    const auto add = [&](Range range, QString replacement) {
        // Stretches that meet are one.
        if (!merge.ranges.isEmpty() && merge.ranges.last().end() == range.location) {
            merge.ranges.last().length += range.length;
            merge.replacements.last() += replacement;
            return;
        }
        if (range.length == 0 && replacement.isEmpty())
            return;
        merge.ranges << range;
        merge.replacements << replacement;
    };
    size_t j = 0;  // the first piece of `onto` not yet passed
    for (size_t i = 0; i < carried.size();) {
        const Piece& piece = carried[i];
        // The other side's changes before this one stay as they are.
        while (j < onto.size() && onto[j].oldEnd <= piece.oldStart)
            ++j;
        // The changes of both sides that reach into one another, taken together.
        qsizetype start = piece.oldStart;
        qsizetype end = piece.oldEnd;
        size_t carriedEnd = i + 1;
        size_t ontoEnd = j;
        for (;;) {
            if (ontoEnd < onto.size() && reaches(onto[ontoEnd], start, end)) {
                start = std::min(start, onto[ontoEnd].oldStart);
                end = std::max(end, onto[ontoEnd].oldEnd);
                ++ontoEnd;
            } else if (ontoEnd > j && carriedEnd < carried.size() && reaches(carried[carriedEnd], start, end)) {
                end = std::max(end, carried[carriedEnd].oldEnd);
                ++carriedEnd;
            } else {
                break;
            }
        }
        if (ontoEnd == j) {
            // This side's change alone: in place of the same characters of the other text.
            const qsizetype from = inOnto.at(piece.oldStart, !isInsertion(piece));
            const qsizetype to = isInsertion(piece) ? from : inOnto.at(piece.oldEnd, false);
            add(Range(from, to - from), carriedText.substring(Range(piece.newStart, piece.newEnd - piece.newStart)));
            inCarried.at(piece.oldEnd, true);
            i = carriedEnd;
            continue;
        }
        // Both sides changed these characters: the carried side's text of the stretch, then
        // what the other side put in it.
        merge.overlaps = true;
        const qsizetype from = inOnto.at(start, true);
        const qsizetype carriedFrom = inCarried.at(start, true);
        qsizetype ontoGrowth = 0;
        qsizetype carriedGrowth = 0;
        for (size_t k = j; k < ontoEnd; ++k)
            ontoGrowth += growth(onto[k]);
        for (size_t k = i; k < carriedEnd; ++k)
            carriedGrowth += growth(carried[k]);
        QString replacement = carriedText.substring(Range(carriedFrom, end - start + carriedGrowth));
        for (size_t k = j; k < ontoEnd; ++k)
            replacement += ontoText.substring(Range(onto[k].newStart, onto[k].newEnd - onto[k].newStart));
        add(Range(from, end - start + ontoGrowth), replacement);
        i = carriedEnd;
        j = ontoEnd;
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
