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
    QStringDecoder decoder;
    switch (encoding) {
    case UTF8StringEncoding:
        decoder = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        break;
    case UnicodeStringEncoding:
        decoder = QStringDecoder(QStringConverter::Utf16, QStringConverter::Flag::Stateless);
        break;
    case UTF16BigEndianStringEncoding:
        decoder = QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        break;
    case UTF16LittleEndianStringEncoding:
        decoder = QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        break;
    default: {
        const QString name = ianaCharsetName(encoding);
        if (name.isEmpty())
            return std::nullopt;
        decoder = QStringDecoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
        break;
    }
    }
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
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
    QStringEncoder encoder;
    switch (encoding) {
    case UnicodeStringEncoding:
        encoder = QStringEncoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
        break;
    case UTF16BigEndianStringEncoding:
        encoder = QStringEncoder(QStringConverter::Utf16BE);
        break;
    case UTF16LittleEndianStringEncoding:
        encoder = QStringEncoder(QStringConverter::Utf16LE);
        break;
    default: {
        const QString name = ianaCharsetName(encoding);
        if (name.isEmpty())
            return std::nullopt;
        encoder = QStringEncoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
        break;
    }
    }
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace net
