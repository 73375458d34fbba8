#include "editor/rtf/RTFListMarkers.h"

namespace {

struct KindFormat {
    const char* kind;
    int numberFormat;
};

const KindFormat kNumbered[] = {
    {"decimal", 0},           {"upper-roman", 1}, {"lower-roman", 2},  {"upper-alpha", 3},
    {"upper-latin", 3},       {"lower-alpha", 4}, {"lower-latin", 4},  {"decimal-leading-zero", 22},
};

struct BulletKind {
    const char* kind;
    char16_t character;
};

const BulletKind kBullets[] = {
    {"disc", 0x2022}, {"circle", 0x25E6}, {"square", 0x25AA}, {"hyphen", 0x2043},
    {"box", 0x25FB},  {"diamond", 0x25C6}, {"check", 0x2713},
};

QString kindOf(const QString& markerFormat, qsizetype* open, qsizetype* close)
{
    *open = markerFormat.indexOf(QLatin1Char('{'));
    *close = *open < 0 ? -1 : markerFormat.indexOf(QLatin1Char('}'), *open);
    if (*open < 0 || *close < 0)
        return {};
    return markerFormat.mid(*open + 1, *close - *open - 1);
}

} // namespace

namespace RTFListMarkers {

int numberFormatForMarkerFormat(const QString& markerFormat)
{
    qsizetype open = 0, close = 0;
    const QString kind = kindOf(markerFormat, &open, &close);
    for (const KindFormat& entry : kNumbered) {
        if (kind == QLatin1String(entry.kind))
            return entry.numberFormat;
    }
    return 23;
}

QString levelTextForMarkerFormat(const QString& markerFormat, int level)
{
    qsizetype open = 0, close = 0;
    const QString kind = kindOf(markerFormat, &open, &close);
    QString body;
    if (numberFormatForMarkerFormat(markerFormat) != 23) {
        body = markerFormat.left(open) + QChar(char16_t(level)) + markerFormat.mid(close + 1);
    } else {
        QChar bullet(0x2022);
        for (const BulletKind& entry : kBullets) {
            if (kind == QLatin1String(entry.kind))
                bullet = QChar(entry.character);
        }
        body = open < 0 ? markerFormat : markerFormat.left(open) + bullet + markerFormat.mid(close + 1);
    }
    return QChar(char16_t(body.size())) + body;
}

QString markerFormatForLevel(int numberFormat, const QString& levelText, int level)
{
    // The first character counts the rest; a count that does not fit is not trusted.
    QString body = levelText;
    if (!body.isEmpty() && body.at(0).unicode() < 0x20) {
        const int count = body.at(0).unicode();
        body = body.mid(1, count);
    }
    if (numberFormat == 23 || numberFormat == 255) {
        for (const BulletKind& entry : kBullets) {
            const qsizetype at = body.indexOf(QChar(entry.character));
            if (at >= 0)
                return body.left(at) + QLatin1Char('{') + QLatin1String(entry.kind) + QLatin1Char('}') + body.mid(at + 1);
        }
        // Word processors draw bullets with symbol fonts: the private-use characters of those
        // fonts and the letters they stand for name the common shapes.
        if (body.contains(QChar(0x00B7)) || body.contains(QChar(0xF0B7)))
            return QStringLiteral("{disc}");
        if (body.contains(QLatin1Char('o')) || body.contains(QChar(0x25CB)))
            return QStringLiteral("{circle}");
        if (body.contains(QChar(0x00A7)) || body.contains(QChar(0xF0A7)) || body.contains(QChar(0x25A0)))
            return QStringLiteral("{square}");
        if (body.contains(QLatin1Char('-')) || body.contains(QChar(0x2013)))
            return QStringLiteral("{hyphen}");
        return QStringLiteral("{disc}");
    }
    QString kind = QStringLiteral("decimal");
    for (const KindFormat& entry : kNumbered) {
        if (entry.numberFormat == numberFormat) {
            kind = QLatin1String(entry.kind);
            break;
        }
    }
    const QString marker = QLatin1Char('{') + kind + QLatin1Char('}');
    // The placeholder of this level stands for the number, with the characters between it and
    // its neighbouring placeholders; outer levels' numbers are dropped, since the editor marks
    // an item with its own level's number only.
    qsizetype at = -1;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i).unicode() == char16_t(level)) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return marker + QStringLiteral(".");
    qsizetype from = at;
    while (from > 0 && body.at(from - 1).unicode() >= 9)
        --from;
    if (from > 0)
        from = at;  // what stands before belongs to the outer level's number
    qsizetype to = at + 1;
    while (to < body.size() && body.at(to).unicode() >= 9)
        ++to;
    return body.mid(from, at - from) + marker + body.mid(at + 1, to - at - 1);
}

} // namespace RTFListMarkers
