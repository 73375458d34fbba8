#pragma once
// A span of UTF-16 code units in a QString: the unit every text range in Quillo is measured in.

#include <QtGlobal>
#include <limits>

namespace platform {

struct Range {
    static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

    qsizetype location = notFound;
    qsizetype length = 0;

    constexpr Range() = default;
    constexpr Range(qsizetype loc, qsizetype len) : location(loc), length(len) {}

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isNotFound() const { return location == notFound; }
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }
    constexpr bool contains(Range other) const { return other.location >= location && other.end() <= end(); }
    // True when the location lies in the range or at its very end (a caret position).
    constexpr bool touches(qsizetype index) const { return index >= location && index <= end(); }

    constexpr Range intersection(Range other) const
    {
        const qsizetype lo = location > other.location ? location : other.location;
        const qsizetype hi = end() < other.end() ? end() : other.end();
        return hi < lo ? Range(0, 0) : Range(lo, hi - lo);
    }
    constexpr Range unionWith(Range other) const
    {
        const qsizetype lo = location < other.location ? location : other.location;
        const qsizetype hi = end() > other.end() ? end() : other.end();
        return Range(lo, hi - lo);
    }
    constexpr bool intersects(Range other) const
    {
        return location < other.end() && other.location < end();
    }

    friend constexpr bool operator==(Range a, Range b) = default;
};

} // namespace platform
