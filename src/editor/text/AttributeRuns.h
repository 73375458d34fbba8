#pragma once
// The attribute runs of a text: consecutive stretches, each with one attribute set, that
// together cover the text exactly. Equal neighbours are merged. Runs are found from a cursor
// left at the last place asked about, so work near the last edit stays O(1).

#include "editor/text/GapVector.h"
#include "editor/text/TextAttributes.h"
#include "platform/Range.h"

#include <functional>

class AttributeRuns {
public:
    struct Run {
        qsizetype length = 0;
        TextAttributes attributes;
    };

    qsizetype length() const { return m_length; }
    qsizetype runCount() const { return m_runs.size(); }

    // The attributes at an index inside the text, and the run's range when asked.
    const TextAttributes& attributesAt(qsizetype index, platform::Range* effectiveRange = nullptr) const;
    // The longest range around the index, within the limit, over which the attributes are equal
    // (neighbouring runs are merged already, so this is the run cut to the limit).
    platform::Range runRangeAt(qsizetype index) const;

    // Characters [range) were replaced by `newLength` characters. They take `attributes` when
    // given; otherwise the attributes of the first replaced character, or, for an insertion,
    // those of the character before (the one after at the very start).
    void replace(platform::Range range, qsizetype newLength, const TextAttributes* attributes = nullptr);
    // Characters [range) were replaced by text with runs of its own.
    void replace(platform::Range range, const AttributeRuns& runs);

    void setAttributes(platform::Range range, const TextAttributes& attributes);
    // Changes the attribute set of every run over the range (split at the range's ends).
    void modify(platform::Range range, const std::function<void(TextAttributes&)>& change);

    // Calls the block for each run piece within the range, in text order; the block may stop.
    void enumerate(platform::Range range,
                   const std::function<void(const TextAttributes&, platform::Range, bool& stop)>& block) const;

    AttributeRuns slice(platform::Range range) const;

    friend bool operator==(const AttributeRuns& a, const AttributeRuns& b);

private:
    // Index of the run holding the character at `index`, and that run's start.
    qsizetype findRun(qsizetype index, qsizetype* runStart) const;
    // Splits so that a run starts at `index` (0 < index < length); returns that run's index.
    qsizetype splitAt(qsizetype index);
    void mergeAround(qsizetype runIndex);
    void placeCursorBefore(qsizetype runIndex, qsizetype runStart);

    GapVector<Run> m_runs;
    qsizetype m_length = 0;
    mutable qsizetype m_cursorRun = 0;
    mutable qsizetype m_cursorStart = 0;
};
