#include "editor/layout/QuilloTypesetter.h"

#include "editor/fonts/FontManager.h"
#include "editor/text/AttributedString.h"

#include <QFontMetricsF>

#include <cmath>

using platform::Range;

QFont TypesetterFonts::substituteFontForFont(const QFont& font) const
{
    return FontManager::sharedFontManager().scaledFontForFont(font);
}

double TypesetterFonts::defaultLineHeightForFont(const QFont& font) const { return QFontMetricsF(font).lineSpacing(); }

QFont TypesetterFonts::defaultFont() const { return FontManager::sharedFontManager().currentFont(); }

double QuilloTypesetter::baselineOffsetForFont(const QFont& font, double lineHeight, double)
{
    const double xHeight = QFontMetricsF(font).xHeight();
    return (lineHeight - xHeight) * 0.5 + xHeight;
}

QuilloTypesetter::LineMetrics QuilloTypesetter::calculateLineFragment(const TypesetterFonts& fonts,
                                                                      const AttributedString& text, Range range) const
{
    const double multiple = FontManager::sharedFontManager().lineHeightMultiple();
    LineMetrics best;
    auto consider = [&](const QFont& scaled) {
        const double candidate = double(std::round(float(multiple * fonts.defaultLineHeightForFont(scaled))));
        // Only a strictly taller line replaces the kept one; ties keep the first font.
        if (candidate > best.height) {
            best.height = candidate;
            best.font = scaled;
            best.baselineOffset = baselineOffsetForFont(scaled, candidate, 0);
        }
    };
    // Every character of a run has the run's font, so one look per run gives the same answer
    // as one per composed character.
    text.enumerateAttribute(QStringLiteral("Font"), range, [&](const QVariant& value, Range, bool&) {
        consider(fonts.substituteFontForFont(value.isValid() ? value.value<QFont>() : fonts.defaultFont()));
    });
    if (range.length == 0 || best.height == 0)
        consider(fonts.substituteFontForFont(FontManager::sharedFontManager().currentFont()));
    return best;
}
