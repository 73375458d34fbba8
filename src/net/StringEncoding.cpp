#include "net/StringEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace net {

namespace {
struct EncodingName {
    StringEncoding encoding;
    const char* iana;
};

constexpr EncodingName encodingNames[] = {
    {UTF8StringEncoding, "utf-8"},
    {ISOLatin1StringEncoding, "iso-8859-1"},
    {ASCIIStringEncoding, "us-ascii"},
    {ISOLatin2StringEncoding, "iso-8859-2"},
    {UnicodeStringEncoding, "utf-16"},
    {WindowsCP1252StringEncoding, "windows-1252"},
    {UTF16BigEndianStringEncoding, "utf-16be"},
    {UTF16LittleEndianStringEncoding, "utf-16le"},
};

// Other names that name one of the encodings above.
constexpr EncodingName aliases[] = {
    {UTF8StringEncoding, "utf8"},
    {ISOLatin1StringEncoding, "latin1"},
    {ISOLatin1StringEncoding, "iso_8859-1"},
    {ISOLatin1StringEncoding, "l1"},
    {ASCIIStringEncoding, "ascii"},
    {ASCIIStringEncoding, "ansi_x3.4-1968"},
    {ASCIIStringEncoding, "iso646-us"},
    {ISOLatin2StringEncoding, "latin2"},
    {WindowsCP1252StringEncoding, "cp1252"},
};
} // namespace

QString ianaCharsetName(StringEncoding encoding)
{
    for (const auto& e : encodingNames) {
        if (e.encoding == encoding)
            return QString::fromLatin1(e.iana);
    }
    return {};
}

StringEncoding encodingForIANACharsetName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n.isEmpty())
        return 0;
    for (const auto& e : encodingNames) {
        if (n == QLatin1String(e.iana))
            return e.encoding;
    }
    for (const auto& e : aliases) {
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
    case UTF8StringEncoding:
        return QStringConverter::Utf8;
    case UnicodeStringEncoding:
        return QStringConverter::Utf16;
    case UTF16BigEndianStringEncoding:
        return QStringConverter::Utf16BE;
    case UTF16LittleEndianStringEncoding:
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
    return Converter(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
}

// The whole input converted; none for an invalid converter or input it cannot convert cleanly.
template <class Output, class Converter, class Input>
std::optional<Output> convertCleanly(Converter& converter, const Input& input)
{
    if (!converter.isValid())
        return std::nullopt;
    Output output = converter(input);
    if (converter.hasError())
        return std::nullopt;
    return output;
}

} // namespace

std::optional<QString> decodeString(const QByteArray& bytes, StringEncoding encoding)
{
    switch (encoding) {
    case ASCIIStringEncoding:
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) > 0x7F)
                return std::nullopt;
        }
        return QString::fromLatin1(bytes);
    case ISOLatin1StringEncoding:
        return QString::fromLatin1(bytes);
    default:
        break;
    }
    const auto form = unicodeForm(encoding);
    QStringDecoder decoder = form ? QStringDecoder(*form, QStringConverter::Flag::Stateless)
                                  : namedConverter<QStringDecoder>(encoding);
    return convertCleanly<QString>(decoder, bytes);
}

std::optional<QByteArray> encodeString(const QString& text, StringEncoding encoding)
{
    switch (encoding) {
    case ASCIIStringEncoding:
    case ISOLatin1StringEncoding: {
        const char16_t limit = encoding == ASCIIStringEncoding ? 0x7F : 0xFF;
        for (QChar c : text) {
            if (c.unicode() > limit)
                return std::nullopt;
        }
        return text.toLatin1();
    }
    case UTF8StringEncoding:
        return text.toUtf8();
    default:
        break;
    }
    const auto form = unicodeForm(encoding);
    const QStringConverter::Flags flags =
        encoding == UnicodeStringEncoding ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default;
    QStringEncoder encoder = form ? QStringEncoder(*form, flags) : namedConverter<QStringEncoder>(encoding);
    return convertCleanly<QByteArray>(encoder, text);
}

} // namespace net
