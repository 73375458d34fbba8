#pragma once
// Base64 with the standard alphabet and "=" padding: an encoder that can break its output into
// lines of 64 characters, and a tolerant decoder that skips every byte outside the alphabet.
// QByteArray's codec does the coding; this adds the line breaks and the edge cases callers use.

#include <QByteArray>
#include <QString>

namespace platform::Base64 {

// The encoded characters. With separateLines, "\r\n" follows every 64 characters except at the end.
QByteArray encode(const char* bytes, qsizetype length, bool separateLines);
inline QByteArray encode(const QByteArray& bytes, bool separateLines)
{
    return encode(bytes.constData(), bytes.size(), separateLines);
}

// The decoded bytes. Every byte outside the alphabet ("=", white space, line breaks, bytes of 0x80
// and above) is skipped wherever it stands; a last group of three characters gives two bytes, of
// two one byte, of one nothing. A negative length means: up to the first NUL.
QByteArray decode(const char* characters, qsizetype length);
inline QByteArray decode(const QByteArray& characters)
{
    return decode(characters.constData(), characters.size());
}

// The line-broken encoding of the data as text.
QString encodedString(const QByteArray& data);
// The bytes of the text; a text holding any character outside ASCII decodes to empty data.
QByteArray dataFromString(const QString& text);

} // namespace platform::Base64
