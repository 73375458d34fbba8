/*
 * Supplies the parts of text attributes that need code: which attribute names count as temporary,
 * new lists with identifiers unique within the process, and list markers made from a format with
 * one {kind} placeholder. It also builds a default paragraph style with tab stops and reads and
 * wraps the font and paragraph-style values held as QVariants. Markers go from
 * markerForItemNumber, which finds the placeholder, through markerForKind, which picks a bullet or
 * a number style, to the alphabetic and roman helpers.
 */
#include "editor/text/TextAttributes.h"

#include <atomic>

bool isTemporaryTextAttribute(const QString& name)
{
    // True for exactly these five names; any other attribute, the font included, is not temporary.
    return name == TextAttribute::ForegroundColor || name == TextAttribute::Shadow
        || name == TextAttribute::UnderlineColor || name == TextAttribute::UnderlineStyle
        || name == TextAttribute::SpellingState;
}

TextList TextList::create(const QString& markerFormat, quint64 options)
{
    static std::atomic<quint64> nextIdentifier{1};
    TextList list;
    list.markerFormat = markerFormat;
    list.listOptions = options;
    // Identifiers come from one counter for the whole process, starting at 1, so two lists with
    // the same format and options still differ; fetch_add keeps them distinct across threads.
    list.identifier = nextIdentifier.fetch_add(1);
    return list;
}

namespace {

QString alphabetic(qint64 number, char base)
{
    QString out;
    // Letters count from 1 with no zero digit, so each step takes one off before dividing: 26
    // gives "z", 27 gives "aa", 28 gives "ab"; 0 or less gives an empty string.
    while (number > 0) {
        --number;
        out.prepend(QChar(base + int(number % 26)));
        number /= 26;
    }
    return out;
}

QString roman(qint64 number, bool upper)
{
    // Numbers outside 1 to 3999 have no form in this table and are written in decimal.
    if (number <= 0 || number >= 4000)
        return QString::number(number);
    static const struct { int value; const char* text; } table[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
        {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString out;
    // Greedy over the table, subtractive pairs included: 1994 becomes "mcmxciv".
    for (const auto& entry : table) {
        while (number >= entry.value) {
            out += QLatin1String(entry.text);
            number -= entry.value;
        }
    }
    return upper ? out.toUpper() : out;
}

QString markerForKind(const QString& kind, qint64 n)
{
    if (kind == QLatin1String("disc")) return QStringLiteral("\u2022");
    if (kind == QLatin1String("circle")) return QStringLiteral("\u25E6");
    if (kind == QLatin1String("square")) return QStringLiteral("\u25AA");
    if (kind == QLatin1String("hyphen")) return QStringLiteral("\u2043");
    if (kind == QLatin1String("box")) return QStringLiteral("\u25FB");
    if (kind == QLatin1String("diamond")) return QStringLiteral("\u25C6");
    if (kind == QLatin1String("check")) return QStringLiteral("\u2713");
    if (kind == QLatin1String("decimal")) return QString::number(n);
    // Pads to two digits only: 7 gives "07", 123 stays "123".
    if (kind == QLatin1String("decimal-leading-zero")) return QString::number(n).rightJustified(2, QLatin1Char('0'));
    if (kind == QLatin1String("octal")) return QString::number(n, 8);
    if (kind == QLatin1String("lower-hexadecimal")) return QString::number(n, 16);
    if (kind == QLatin1String("upper-hexadecimal")) return QString::number(n, 16).toUpper();
    if (kind == QLatin1String("lower-alpha") || kind == QLatin1String("lower-latin")) return alphabetic(n, 'a');
    if (kind == QLatin1String("upper-alpha") || kind == QLatin1String("upper-latin")) return alphabetic(n, 'A');
    if (kind == QLatin1String("lower-roman")) return roman(n, false);
    if (kind == QLatin1String("upper-roman")) return roman(n, true);
    // An unknown kind is numbered in decimal.
    return QString::number(n);
}

} // namespace

QString TextList::markerForItemNumber(qint64 itemNumber) const
{
    const qsizetype open = markerFormat.indexOf(QLatin1Char('{'));
    // Only the first {…} is replaced: "{decimal}." at 3 gives "3.", and "{decimal}.{decimal}"
    // gives "3.{decimal}". A format with no closing brace after its opening one is returned as is.
    const qsizetype close = open < 0 ? -1 : markerFormat.indexOf(QLatin1Char('}'), open);
    if (open < 0 || close < 0)
        return markerFormat;
    const QString kind = markerFormat.mid(open + 1, close - open - 1);
    return markerFormat.left(open) + markerForKind(kind, itemNumber) + markerFormat.mid(close + 1);
}

ParagraphStyle ParagraphStyle::defaultParagraphStyle()
{
    ParagraphStyle style;
    // Twelve left-aligned stops, 28 apart: 28, 56, and so on up to 336.
    for (int i = 1; i <= 12; ++i)
        style.tabStops.append(TextTab{28.0 * i, TextAlignment::Left});
    return style;
}

namespace TextAttributeValues {

bool hasFont(const TextAttributes& attributes)
{
    const auto it = attributes.constFind(TextAttribute::Font);
    // An entry counts only when it holds a valid value that converts to QFont.
    return it != attributes.constEnd() && it->canConvert<QFont>() && it->isValid();
}

QFont font(const TextAttributes& attributes, const QFont& fallback)
{
    const auto it = attributes.constFind(TextAttribute::Font);
    // An absent or invalid entry gives the caller's fallback.
    if (it == attributes.constEnd() || !it->isValid())
        return fallback;
    return it->value<QFont>();
}

bool hasParagraphStyle(const TextAttributes& attributes)
{
    const auto it = attributes.constFind(TextAttribute::ParagraphStyle);
    return it != attributes.constEnd() && it->canConvert<ParagraphStyle>();
}

ParagraphStyle paragraphStyle(const TextAttributes& attributes)
{
    const auto it = attributes.constFind(TextAttribute::ParagraphStyle);
    // An absent or unconvertible style gives the default style, tab stops included, not an empty
    // one.
    if (it == attributes.constEnd() || !it->canConvert<ParagraphStyle>())
        return ParagraphStyle::defaultParagraphStyle();
    return it->value<ParagraphStyle>();
}

// These wrap values in the form that hasFont, font and paragraphStyle read back.
QVariant fontValue(const QFont& font) { return QVariant::fromValue(font); }
QVariant paragraphStyleValue(const ParagraphStyle& style) { return QVariant::fromValue(style); }

} // namespace TextAttributeValues
