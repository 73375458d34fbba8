#include "platform/Base64.h"

#include <cstring>

namespace platform::Base64 {
namespace {

constexpr qsizetype kCharactersPerLine = 64;

// Callers tell no data from empty data: both are the empty, non-null array.
QByteArray nonNull(QByteArray bytes)
{
    return bytes.isNull() ? QByteArray("") : bytes;
}

} // namespace

QByteArray encode(const char* bytes, qsizetype length, bool separateLines)
{
    if (length <= 0)
        return QByteArray("");
    const QByteArray encoded = QByteArray::fromRawData(bytes, length).toBase64();
    if (!separateLines || encoded.size() <= kCharactersPerLine)
        return encoded;
    QByteArray out;
    out.reserve(encoded.size() + 2 * (encoded.size() / kCharactersPerLine));
    for (qsizetype at = 0; at < encoded.size(); at += kCharactersPerLine) {
        if (at)
            out += "\r\n";
        out += QByteArrayView(encoded).sliced(at, qMin(kCharactersPerLine, encoded.size() - at));
    }
    return out;
}

QByteArray decode(const char* characters, qsizetype length)
{
    if (!characters)
        return QByteArray("");
    if (length < 0)
        length = qsizetype(std::strlen(characters));
    // Qt's decoder, in its forgiving mode, skips every byte outside the standard alphabet ("="
    // included) wherever it stands and drops the bits of an unfinished last byte.
    return nonNull(QByteArray::fromBase64(QByteArray::fromRawData(characters, length)));
}

QString encodedString(const QByteArray& data)
{
    return QString::fromLatin1(encode(data, true));
}

QByteArray dataFromString(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return QByteArray("");
    }
    return decode(text.toLatin1());
}

} // namespace platform::Base64
