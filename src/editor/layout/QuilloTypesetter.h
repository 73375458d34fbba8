#pragma once
// The editor's line-height rule: every line is as high as the font manager's line-height
// multiple times the tallest default line height of the fonts on it, rounded to a whole
// point, with the baseline placed so that the x-height band sits in the middle of the line.

#include "platform/Range.h"

#include <QFont>

class AttributedString;
class QuilloLayoutManager;

class QuilloTypesetter {
public:
    struct LineMetrics {
        double height = 0;
        double baselineOffset = 0;  // from the top of the line
        QFont font;                 // the font that decided the height (scaled)
    };

    virtual ~QuilloTypesetter() = default;

    // The height and baseline of a line holding the characters of `range` (an empty range:
    // a line with no characters, which takes the current font).
    virtual LineMetrics calculateLineFragment(const QuilloLayoutManager& layoutManager, const AttributedString& text,
                                      platform::Range range) const;
    // (line height - x-height) / 2 + x-height.
    static double baselineOffsetForFont(const QFont& font, double lineHeight, double defaultLineHeight);
};
