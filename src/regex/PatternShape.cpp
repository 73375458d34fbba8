#include "regex/PatternShape.h"

namespace rx {

bool outrunsICULimits(const QString& pattern, RXRegexOptions options)
{
    if (options & RXLiteral)
        return false;
    // In free spacing a quantifier and its "+" may stand apart, and comments hide nothing ICU
    // reads: such a pattern is not read here.
    if (options & RXComments)
        return true;
    const qsizetype n = pattern.size();
    const auto at = [&](qsizetype i) { return i < n ? pattern.at(i).unicode() : char16_t(0); };
    int setDepth = 0;   // within [...]: ICU nests sets, and nothing in one is a group or quantifier
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = at(i);
        if (c == u'\\') {
            const char16_t next = at(i + 1);
            if (next == u'Q') {
                // Quoted to "\E" (or to the end): literal characters.
                const qsizetype end = pattern.indexOf(QLatin1String("\\E"), i + 2);
                if (end < 0)
                    break;
                i = end + 1;
                continue;
            }
            // "\1" to "\9" and "\k<name>" refer back; an escape in a set never does.
            if (setDepth == 0 && ((next >= u'1' && next <= u'9') || next == u'k'))
                return true;
            // A property, a named character or a code point in braces: what the braces hold is
            // a name or a number, and the closing brace ends no quantifier.
            if ((next == u'p' || next == u'P' || next == u'N' || next == u'x') && at(i + 2) == u'{') {
                const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 3);
                if (close < 0)
                    return true;
                i = close;
                continue;
            }
            ++i;
            continue;
        }
        // A set's first character (after its "^") may be "]", which then stands for itself.
        const auto skipOpeningBracket = [&](qsizetype open) {
            qsizetype first = open + 1;
            if (at(first) == u'^')
                ++first;
            return at(first) == u']' ? first : open;
        };
        if (setDepth > 0) {
            if (c == u'[') {
                ++setDepth;
                i = skipOpeningBracket(i);
            } else if (c == u']') {
                --setDepth;
            }
            continue;
        }
        switch (c) {
        case u'[':
            ++setDepth;
            i = skipOpeningBracket(i);
            break;
        case u'(': {
            if (at(i + 1) != u'?')
                break;
            const char16_t kind = at(i + 2);
            // A comment runs to the first ")": ICU reads nothing in it, escapes and brackets
            // included.
            if (kind == u'#') {
                const qsizetype close = pattern.indexOf(QLatin1Char(')'), i + 3);
                if (close < 0)
                    return true;
                i = close;
                break;
            }
            // Atomic groups and look-arounds: "(?>", "(?=", "(?!", "(?<=", "(?<!".
            if (kind == u'>' || kind == u'=' || kind == u'!')
                return true;
            if (kind == u'<' && (at(i + 3) == u'=' || at(i + 3) == u'!'))
                return true;
            // Flags, "(?ix)", "(?x-i:" or "(?-x)": free spacing from here on when "x" is turned
            // on (before any "-"); turned off, it changes nothing read here.
            bool turningOn = true;
            for (qsizetype j = i + 2; j < n && at(j) != u')' && at(j) != u':'; ++j) {
                if (at(j) == u'-') {
                    turningOn = false;
                    continue;
                }
                if (!pattern.at(j).isLetter())
                    break;
                if (at(j) == u'x' && turningOn)
                    return true;
            }
            break;
        }
        case u'*':
        case u'+':
        case u'?':
        case u'}':
            // A possessive quantifier: "*+", "++", "?+", "{n,m}+".
            if (at(i + 1) == u'+')
                return true;
            break;
        default:
            break;
        }
    }
    return setDepth != 0;
}

} // namespace rx
