/*
 * Maps string encodings to and from IANA charset names through one table, and converts between
 * bytes and text, returning nothing for input that does not convert without error. ASCII and
 * Latin-1 are handled by hand, the Unicode forms by Qt's built-in codecs, and every other encoding
 * by Qt's converter for its IANA name, so an encoding without a name or unknown to Qt gives
 * nothing.
 */
#include "net/StringEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace net {

namespace {
struct EncodingName {
    StringEncoding encoding;
    const char* iana;
};

// Each encoding's IANA name, the one it is written with, first; then other names that name one
// of them, read as well.
constexpr EncodingName encodingNames[] = {
    {StringEncodings::UTF8, "utf-8"},
    {StringEncodings::ISOLatin1, "iso-8859-1"},
    {StringEncodings::ASCII, "us-ascii"},
    {StringEncodings::ISOLatin2, "iso-8859-2"},
    {StringEncodings::Unicode, "utf-16"},
    {StringEncodings::WindowsCP1252, "windows-1252"},
    {StringEncodings::UTF16BigEndian, "utf-16be"},
    {StringEncodings::UTF16LittleEndian, "utf-16le"},
    {StringEncodings::UTF8, "utf8"},
    {StringEncodings::ISOLatin1, "latin1"},
    {StringEncodings::ISOLatin1, "iso_8859-1"},
    {StringEncodings::ISOLatin1, "l1"},
    {StringEncodings::ASCII, "ascii"},
    {StringEncodings::ASCII, "ansi_x3.4-1968"},
    {StringEncodings::ASCII, "iso646-us"},
    {StringEncodings::ISOLatin2, "latin2"},
    {StringEncodings::WindowsCP1252, "cp1252"},
};
} // namespace

QString ianaCharsetName(StringEncoding encoding)
{
    // The first match wins, so the name listed first for an encoding is the one returned; an
    // encoding not in the table gives an empty string.
    for (const auto& e : encodingNames) {
        if (e.encoding == encoding)
            return QString::fromLatin1(e.iana);
    }
    return {};
}

StringEncoding encodingForIANACharsetName(const QString& name)
{
    // Case and surrounding spaces are ignored: " UTF8 " matches the alias "utf8" and gives UTF8.
    const QString n = name.trimmed().toLower();
    // Blank names and unknown ones both give 0.
    if (n.isEmpty())
        return 0;
    for (const auto& e : encodingNames) {
        if (n == QLatin1String(e.iana))
            return e.encoding;
    }
    return 0;
}

namespace {

// Qt's own codec for the Unicode forms; none for the other encodings.
std::optional<QStringConverter::Encoding> unicodeForm(StringEncoding encoding)
{
    switch (encoding) {
    case StringEncodings::UTF8:
        return QStringConverter::Utf8;
    case StringEncodings::Unicode:
        return QStringConverter::Utf16;
    case StringEncodings::UTF16BigEndian:
        return QStringConverter::Utf16BE;
    case StringEncodings::UTF16LittleEndian:
        return QStringConverter::Utf16LE;
    default:
        return std::nullopt;
    }
}

// The converter of the encoding's IANA charset, if Qt knows it; an invalid one for an encoding
// without a name.
template <class Converter>
Converter namedConverter(StringEncoding encoding)
{
    const QString name = ianaCharsetName(encoding);
    if (name.isEmpty())
        return Converter();
    // Stateless: each call converts its input alone, carrying nothing into the next call.
    return Converter(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
}

// The whole input converted; none for an invalid converter or input it cannot convert cleanly.
template <class Output, class Converter, class Input>
std::optional<Output> convertCleanly(Converter& converter, const Input& input)
{
    if (!converter.isValid())
        return std::nullopt;
    // hasError is checked after the whole conversion, so input with any invalid sequence yields
    // nothing rather than text with replacement characters.
    Output output = converter(input);
    if (converter.hasError())
        return std::nullopt;
    return output;
}

} // namespace

std::optional<QString> decodeString(const QByteArray& bytes, StringEncoding encoding)
{
    switch (encoding) {
    case StringEncodings::ASCII:
        // Any byte above 0x7F fails ASCII; the bytes that remain decode to the same characters as
        // Latin-1.
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) > 0x7F)
                return std::nullopt;
        }
        return QString::fromLatin1(bytes);
    case StringEncodings::ISOLatin1:
        // Every byte is a Latin-1 character, so this case never fails.
        return QString::fromLatin1(bytes);
    default:
        break;
    }
    const auto form = unicodeForm(encoding);
    // An encoding without an IANA name gets an invalid decoder here, and convertCleanly then
    // returns nothing.
    QStringDecoder decoder = form ? QStringDecoder(*form, QStringConverter::Flag::Stateless)
                                  : namedConverter<QStringDecoder>(encoding);
    return convertCleanly<QString>(decoder, bytes);
}

std::optional<QByteArray> encodeString(const QString& text, StringEncoding encoding)
{
    switch (encoding) {
    case StringEncodings::ASCII:
    case StringEncodings::ISOLatin1: {
        // QChar holds UTF-16 code units, so a character outside the Basic Multilingual Plane,
        // stored as a surrogate pair, exceeds both limits.
        const char16_t limit = encoding == StringEncodings::ASCII ? 0x7F : 0xFF;
        for (QChar c : text) {
            if (c.unicode() > limit)
                return std::nullopt;
        }
        return text.toLatin1();
    }
    case StringEncodings::UTF8:
        // UTF-8 is converted directly, with no error check.
        return text.toUtf8();
    default:
        break;
    }
    const auto form = unicodeForm(encoding);
    const QStringConverter::Flags flags =
        encoding == StringEncodings::Unicode ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default;
    QStringEncoder encoder = form ? QStringEncoder(*form, flags) : namedConverter<QStringEncoder>(encoding);
    return convertCleanly<QByteArray>(encoder, text);
}

} // namespace net
