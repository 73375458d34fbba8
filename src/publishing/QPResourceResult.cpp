/*
 * Moves a result's ranges after an edit; a range with a negative location is left as it is.
 */
#include "publishing/QPResourceResult.h"

void QPResourceResult::adjustRangesAfterLocation(quint64 location, qint64 offset)
{
    for (platform::Range& range : m_ranges) {
        if (range.location < 0 || quint64(range.location) <= location)
            continue;
        range.location = qMax<qint64>(0, qint64(range.location) + offset);
    }
}
