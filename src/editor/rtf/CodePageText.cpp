/*
 * Maps RTF code page and font charset numbers to ICU converter names, and converts between bytes
 * and UTF-16 text through ICU. Each conversion opens its own converter by name and holds it in a
 * unique_ptr whose deleter closes it, so every early return releases it. converterNameForCodePage
 * tries a few name patterns and keeps the first one ICU can open. decode and encode give nothing
 * when the name cannot be opened or ICU reports a failure. windows1252ByteForCharacter uses no
 * ICU: it checks the Latin-1 range directly and searches a 32-entry table for the rest.
 */
#include "editor/rtf/CodePageText.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace {

// Deleter for Converter: a converter made by open() is closed when its holder goes out of scope.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open(const QString& name)
{
    // ICU may leave a warning in the status and still succeed; only U_FAILURE counts as no
    // converter.
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.toLatin1().constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

bool converterExists(const QString& name)
{
    // The temporary converter is closed as soon as the comparison is done, so checking a name
    // holds nothing open.
    return open(name) != nullptr;
}

} // namespace

namespace CodePageText {

QString converterNameForCodePage(int codePage)
{
    // These numbers are named outright, before the pattern search, so they never cost a converter
    // open.
    switch (codePage) {
    case 10000: return QStringLiteral("macintosh");
    case 65001: return QStringLiteral("UTF-8");
    case 932: return QStringLiteral("windows-31j");
    case 936: return QStringLiteral("windows-936");
    case 949: return QStringLiteral("windows-949");
    case 950: return QStringLiteral("windows-950");
    default: break;
    }
    // Numbers outside 1..65535 never get a name.
    if (codePage <= 0 || codePage > 65535)
        return {};
    // The patterns are tried in this order and the first one ICU opens is returned; for 437,
    // windows-437 is tried first, then ibm-437, then cp437.
    for (const QString& name : {QStringLiteral("windows-%1").arg(codePage), QStringLiteral("ibm-%1").arg(codePage),
                                QStringLiteral("cp%1").arg(codePage)}) {
        if (converterExists(name))
            return name;
    }
    return {};
}

int codePageForFontCharset(int charset)
{
    // Any charset not listed gives 0, which means no implied code page.
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    default: return 0;
    }
}

std::optional<QString> decode(const QByteArray& bytes, const QString& converterName, bool strict)
{
    Converter converter = open(converterName);
    // A name ICU cannot open gives nothing, not an empty string.
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Only strict decoding replaces ICU's default substitution with the stop callback, so the
    // first invalid byte makes ucnv_toUChars fail and the result is nothing.
    if (strict) {
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status))
            return std::nullopt;
    }
    // This is checked after opening, so an unknown converter gives nothing even for empty bytes,
    // while known converters give an empty string for them.
    if (bytes.isEmpty())
        return QString();
    // A byte never yields more than two UTF-16 units in any code page ICU knows.
    QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
    // The one unit beyond two per byte leaves room for ICU's terminating zero; written counts the
    // units without it, and truncate keeps just those.
    const int32_t written = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                          bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(written);
    return out;
}

std::optional<QByteArray> encode(const QString& text, const QString& converterName)
{
    Converter converter = open(converterName);
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Encoding always stops at a character with no byte form, so such text gives nothing rather
    // than substitute bytes.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    if (text.isEmpty())
        return QByteArray();
    // The capacity is the text length times the converter's largest byte count per unit, plus 8;
    // for example, 10 units through a converter whose maximum is 2 give 28 bytes.
    const int32_t capacity = int32_t(text.size()) * ucnv_getMaxCharSize(converter.get()) + 8;
    QByteArray out(capacity, Qt::Uninitialized);
    const int32_t written = ucnv_fromUChars(converter.get(), out.data(), capacity,
                                            reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()),
                                            &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(written);
    return out;
}

int windows1252ByteForCharacter(char16_t c)
{
    // ASCII gives -1, as the header states.
    if (c < 0x80)
        return -1;
    // Characters U+00A0..U+00FF have the same value as their byte.
    if (c >= 0xA0 && c <= 0xFF)
        return c;
    // Entry i holds the character of byte 0x80 + i; a zero entry marks a byte that has no
    // character.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i) {
        // A match at entry i gives byte 0x80 + i; for example, a match at entry 0 gives 0x80.
        if (high[i] == c && c != 0)
            return 0x80 + i;
    }
    // Characters U+0080..U+009F themselves, and any character not in the table, give -1.
    return -1;
}

} // namespace CodePageText
