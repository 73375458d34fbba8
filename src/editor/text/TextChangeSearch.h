#pragma once
// The difference search the change map compares tokens and characters with: Myers' search for a
// longest common subsequence in linear space, on an explicit stack, with a cost cut-off: where
// two sequences differ in more places than it may follow in one go, it splits them where its
// paths reached furthest and goes on with each part.

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace textchange {

// An equal stretch: `length` elements from x of the first sequence and y of the second.
struct Run {
    qsizetype x = 0;
    qsizetype y = 0;
    qsizetype length = 0;
};

// A part of the two sequences the steps left could not pay for: nothing in it is known to stay.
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
    // How many times a search stopped at its cost cut-off.
    qint64 cut = 0;
};

namespace detail {

// How a middle-snake search ended.
enum class Snake {
    Found,     // a point on a shortest way
    Furthest,  // the cost cut-off reached: the furthest points the two searches reached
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
    const qsizetype limit = std::max<qsizetype>(costLimit, 1);
    const qsizetype most = std::min({(n + m + 1) / 2, affordable, limit});
    const bool limited = most == limit && most < (n + m + 1) / 2 && most < affordable;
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
        qsizetype at = std::max(down, right);
        if (at < 0)
            return -1;
        const qsizetype room = std::min(n - at, m - (at - k));
        const qsizetype most = qsizetype(std::min<qint64>(room, left));
        const qsizetype from = at;
        while (at - from < most && equal(at, at - k))
            ++at;
        left -= at - from;
        spent = at - from == most && most < room;
        return at;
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
            // most elements behind it, x + y.
            left -= 2 * (d + 1);
            qsizetype best = -1;
            for (qsizetype k = -d; k <= d; k += 2)
                if (forward[k] >= 0 && 2 * forward[k] - k > best) {
                    best = 2 * forward[k] - k;
                    x = forward[k];
                    y = forward[k] - k;
                }
            best = -1;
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

} // namespace detail

// A common subsequence of a[0, n) and b[0, m): each equal stretch, in order, to
// `keep(x, y, length)`, and each part the steps left could not pay for, in its place among them, to
// `skip(Unsearched)`. Each middle-snake search follows at most `costLimit` differences from either
// corner; where the sequences differ in more places, it splits them where the paths it followed
// reached furthest and goes on with each part, so that the result is a longest common
// subsequence whenever no part needed more than twice that many differences. Every step is taken
// from `left`.
template <typename T, typename Keep, typename Skip>
void longestCommon(const T* a, qsizetype n, const T* b, qsizetype m, qsizetype costLimit, qint64& left,
                   SearchRoom& room, Keep&& keep, Skip&& skip)
{
    using Part = SearchRoom::Part;
    std::vector<Part>& parts = room.parts;
    parts.assign(1, Part{0, n, 0, m, false});
    // Equal stretches that meet are told as one.
    Run pending;
    auto kept = [&pending, &keep](qsizetype x, qsizetype y, qsizetype length) {
        if (length <= 0)
            return;
        if (pending.length > 0 && pending.x + pending.length == x && pending.y + pending.length == y) {
            pending.length += length;
            return;
        }
        if (pending.length > 0)
            keep(pending.x, pending.y, pending.length);
        pending = {x, y, length};
    };
    auto flush = [&pending, &keep] {
        if (pending.length > 0)
            keep(pending.x, pending.y, pending.length);
        pending = {};
    };
    while (!parts.empty()) {
        Part part = parts.back();
        parts.pop_back();
        if (part.equal) {
            kept(part.x0, part.y0, part.x1 - part.x0);
            continue;
        }
        qsizetype prefix = 0;
        while (part.x0 + prefix < part.x1 && part.y0 + prefix < part.y1 && a[part.x0 + prefix] == b[part.y0 + prefix])
            ++prefix;
        kept(part.x0, part.y0, prefix);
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
            kept(ends.x0, ends.y0, suffix);
            continue;
        }
        qsizetype x = 0;
        qsizetype y = 0;
        qsizetype backX = 0;
        qsizetype backY = 0;
        const qsizetype n1 = part.x1 - part.x0;
        const qsizetype m1 = part.y1 - part.y0;
        const detail::Snake snake = left <= 0 ? detail::Snake::Spent
                                              : detail::middleSnake(a + part.x0, n1, b + part.y0, m1, costLimit, left,
                                                                    room.diagonals, x, y, backX, backY);
        room.cut += snake == detail::Snake::Furthest;
        if (snake == detail::Snake::Spent
            || (snake == detail::Snake::Found && ((x == 0 && y == 0) || (x == n1 && y == m1)))) {
            flush();
            skip(Unsearched{part.x0, part.x1, part.y0, part.y1});
            kept(ends.x0, ends.y0, suffix);
            continue;
        }
        parts.push_back(ends);
        if (snake == detail::Snake::Furthest) {
            // What lies before the first point and after the second differs in at most costLimit
            // places and is searched exactly; the part between them is searched again.
            if (x <= backX && y <= backY) {
                parts.push_back({part.x0 + backX, part.x1, part.y0 + backY, part.y1, false});
                parts.push_back({part.x0 + x, part.x0 + backX, part.y0 + y, part.y0 + backY, false});
                parts.push_back({part.x0, part.x0 + x, part.y0, part.y0 + y, false});
                continue;
            }
            // Paths that crossed without meeting: the one that got further.
            if ((n1 - backX) + (m1 - backY) > x + y) {
                x = backX;
                y = backY;
            }
        }
        parts.push_back({part.x0 + x, part.x1, part.y0 + y, part.y1, false});
        parts.push_back({part.x0, part.x0 + x, part.y0, part.y0 + y, false});
    }
    flush();
}

// The same, its equal stretches into `runs` and the parts it could not pay for into `unsearched`.
template <typename T>
void longestCommon(const T* a, qsizetype n, const T* b, qsizetype m, qsizetype costLimit, qint64& left,
                   std::vector<Run>& runs, std::vector<Unsearched>& unsearched, SearchRoom& room)
{
    runs.clear();
    unsearched.clear();
    longestCommon(
        a, n, b, m, costLimit, left, room, [&runs](qsizetype x, qsizetype y, qsizetype length) { runs.push_back({x, y, length}); },
        [&unsearched](const Unsearched& part) { unsearched.push_back(part); });
}

} // namespace textchange
