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
            ++i;
            continue;
        }
        if (setDepth > 0) {
            if (c == u'[')
                ++setDepth;
            else if (c == u']')
                --setDepth;
            continue;
        }
        switch (c) {
        case u'[':
            ++setDepth;
            break;
        case u'(':
            if (at(i + 1) != u'?')
                break;
            // Atomic groups and look-arounds: "(?>", "(?=", "(?!", "(?<=", "(?<!".
            if (at(i + 2) == u'>' || at(i + 2) == u'=' || at(i + 2) == u'!')
                return true;
            if (at(i + 2) == u'<' && (at(i + 3) == u'=' || at(i + 3) == u'!'))
                return true;
            // Flags, "(?ix)" or "(?x-i:": free spacing from here on.
            for (qsizetype j = i + 2; j < n && at(j) != u')' && at(j) != u':'; ++j) {
                if (at(j) == u'x')
                    return true;
                if (!pattern.at(j).isLetter() && at(j) != u'-')
                    break;
            }
            break;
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
