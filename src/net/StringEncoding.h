#pragma once
// Text encodings by number, with their IANA character-set names, for query strings, form bodies
// and the decoding of replies. The numbers are the ones stored archives and callers use.

#include <QByteArray>
#include <QString>

#include <optional>

namespace net {

using StringEncoding = quint64;

inline constexpr StringEncoding ASCIIStringEncoding = 1;
inline constexpr StringEncoding UTF8StringEncoding = 4;
inline constexpr StringEncoding ISOLatin1StringEncoding = 5;
inline constexpr StringEncoding ISOLatin2StringEncoding = 9;
inline constexpr StringEncoding UnicodeStringEncoding = 10;   // UTF-16 with a byte-order mark
inline constexpr StringEncoding WindowsCP1252StringEncoding = 12;
inline constexpr StringEncoding UTF16BigEndianStringEncoding = 0x90000100;
inline constexpr StringEncoding UTF16LittleEndianStringEncoding = 0x94000100;

// The IANA name ("utf-8", "iso-8859-1", ...); empty for an unknown encoding.
QString ianaCharsetName(StringEncoding encoding);
// The encoding of an IANA name, compared without regard to case; 0 when unknown.
StringEncoding encodingForIANACharsetName(const QString& name);

// The text of the bytes, or nothing when they are not valid in that encoding.
std::optional<QString> decodeString(const QByteArray& bytes, StringEncoding encoding);
// The bytes of the text, or nothing when the encoding cannot represent it.
std::optional<QByteArray> encodeString(const QString& text, StringEncoding encoding);

} // namespace net
