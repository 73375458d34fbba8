#pragma once
// What a pattern's text tells about the work ICU's own count misses. ICU counts the backtracking
// states it saves; a back reference, an atomic group, a possessive quantifier or a look-around
// can scan far (a long line, once from every place in it) while saving none, so only a budget
// checked as the text is read stops it. Every other pattern is bounded by ICU's count and is
// searched on the text handed to ICU whole, which is about twice as fast.

#include "regex/RegexTypes.h"

#include <QString>

namespace rx {

// True when the pattern may hold one of those shapes. It answers from the text alone, erring
// towards true: a pattern it cannot read with certainty (free spacing, an unclosed set) counts.
bool outrunsICULimits(const QString& pattern, RXRegexOptions options);

} // namespace rx
