/*
 * Replaces HTML character references in text with their characters, copying any it cannot read
 * exactly as written. Named references come from the engine's table through
 * namedCharacterReference; decimal and hex references are parsed here.
 */
#include "export/HTMLEntities.h"

#include "engine/character_references.hpp"

#include <string_view>

std::optional<char32_t> namedCharacterReference(QStringView name)
{
    if (name.isEmpty() || name.size() > 10)
        return std::nullopt;
    const QByteArray key = name.toLatin1();
    return markdown::named_character_reference(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
}

QString decodeCharacterReferences(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i + 1);
        // Between '&' and ';' lie at most eleven characters; with no ';' or a longer reference,
        // the '&' stays as text and the scan moves one character on.
        if (semicolon < 0 || semicolon - i > 12) {
            out += c;
            ++i;
            continue;
        }
        const QStringView reference = text.mid(i + 1, semicolon - i - 1);
        std::optional<char32_t> codePoint;
        if (reference.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            uint value = 0;
            // '&#x2014;' gives '#x2014', read as hex 0x2014; '&#8220;' is read as decimal. Zero,
            // values past 0x10FFFF and surrogates become U+FFFD.
            if (reference.size() > 1 && (reference.at(1) == QLatin1Char('x') || reference.at(1) == QLatin1Char('X')))
                value = reference.mid(2).toUInt(&ok, 16);
            else
                value = reference.mid(1).toUInt(&ok, 10);
            if (ok)
                codePoint = (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) ? 0xFFFD : value;
        } else {
            codePoint = namedCharacterReference(reference);
        }
        if (!codePoint) {
            out += c;
            ++i;
            continue;
        }
        const char32_t cp = *codePoint;
        out += QString::fromUcs4(&cp, 1);
        i = semicolon + 1;
    }
    return out;
}
