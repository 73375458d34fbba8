#pragma once
// The editor's line-height rule: every line is as high as the font manager's line-height
// multiple times the tallest default line height of the fonts on it, rounded to a whole
// point, with the baseline placed so that the x-height band sits in the middle of the line.

#include "platform/Range.h"

#include <QFont>

class AttributedString;

// The fonts lines are set and drawn in: the layout manager's, which the rule reads.
class TypesetterFonts {
public:
    // The font actually used for a font of the text: scaled by the zoom factor.
    QFont substituteFontForFont(const QFont& font) const;
    // Ascent + descent + leading of a font.
    double defaultLineHeightForFont(const QFont& font) const;
    // The font of text that carries none: the editor's current font.
    QFont defaultFont() const;
};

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
    virtual LineMetrics calculateLineFragment(const TypesetterFonts& fonts, const AttributedString& text,
                                              platform::Range range) const;
    // (line height - x-height) / 2 + x-height.
    static double baselineOffsetForFont(const QFont& font, double lineHeight, double defaultLineHeight);
};
