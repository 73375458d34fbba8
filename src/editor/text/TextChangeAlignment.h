#pragma once
// How the change map settles ties between alignments of two sequences of tokens that keep as
// many words: the one that keeps the most neighbours together, so that a caret stays with the
// words of its own line.

#include <QtGlobal>

#include <utility>
#include <vector>

namespace textchange {

// A sequence of tokens as the alignment sees them.
struct AlignmentTokens {
    static constexpr qint32 kLineBoundary = -1;
    std::vector<qint32> id;       // equal for equal tokens; kLineBoundary for a line boundary
    std::vector<quint8> follows;  // whether the token came right after the one before it in the text
    std::vector<qint32> words;    // before each place and after the last, how many tokens are words
};

// Among the alignments of `a` and `b` that keep the most words (tokens other than line
// boundaries), one that keeps the most pairs of neighbouring words together, then the most pairs
// of a word and a line boundary beside it: its pairs of places, in order, into `pairs`.
// `deletions` and `insertions`: the
// words of each side a longest common subsequence of the words leaves out. Only the cells of the
// band of diagonals such a subsequence stays within are looked at, each a step from `left`; false,
// with nothing done, where they would cost more than `left` has or more memory than allowed.
bool alignKeepingNeighbours(const AlignmentTokens& a, const AlignmentTokens& b, qsizetype deletions,
                            qsizetype insertions, qint64& left, std::vector<std::pair<qint32, qint32>>& pairs);

} // namespace textchange
