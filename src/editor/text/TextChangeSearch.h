#pragma once
// The difference search the change map compares lines, words and characters with: Myers' search
// for a longest common subsequence in linear space, which gives up exactness where two sequences
// differ in more places than it can afford to look at in one go.

#include <QtGlobal>

#include <vector>

namespace textchange {

// An equal stretch: `length` elements from x of the first sequence and y of the second.
struct Run {
    qsizetype x = 0;
    qsizetype y = 0;
    qsizetype length = 0;
};

// A part of the two sequences the search could not afford: nothing in it is known to stay.
struct Unsearched {
    qsizetype x0, x1, y0, y1;
};

// What the search keeps from one call to the next, so that many short searches allocate nothing.
struct SearchRoom {
    struct Part {
        qsizetype x0, x1, y0, y1;
        bool equal;  // an equal stretch, to be kept when its turn comes
    };
    std::vector<qsizetype> diagonals;
    std::vector<Part> parts;
    // How many times a search stopped at its cost limit.
    qint64 cut = 0;
};

// A common subsequence of a[0, n) and b[0, m) as its equal stretches in order, into `runs`.
// Each middle-snake search follows at most `costLimit` differences from either corner; where the
// sequences differ in more places, it splits them where the paths it followed reached furthest
// and goes on with each part, so that the result is a longest common subsequence whenever no
// part needed more than twice that many differences. Every step is taken from `left`; a part the
// steps left cannot pay for goes into `unsearched`.
template <typename T>
void longestCommon(const T* a, qsizetype n, const T* b, qsizetype m, qsizetype costLimit, qint64& left,
                   std::vector<Run>& runs, std::vector<Unsearched>& unsearched, SearchRoom& room);

} // namespace textchange
