#pragma once
// The platform's string-encoding numbers (4 UTF-8, 30 Mac OS Roman, ...): what documents store
// for the encoding of their text and what the networking layer maps to character-set names.

#include <QtGlobal>

using StringEncoding = quint64;

namespace StringEncodings {
inline constexpr StringEncoding ASCII = 1;
inline constexpr StringEncoding JapaneseEUC = 3;
inline constexpr StringEncoding UTF8 = 4;
inline constexpr StringEncoding ISOLatin1 = 5;
inline constexpr StringEncoding ShiftJIS = 8;
inline constexpr StringEncoding ISOLatin2 = 9;
inline constexpr StringEncoding Unicode = 10;  // UTF-16 with a byte-order mark
inline constexpr StringEncoding WindowsCP1251 = 11;
inline constexpr StringEncoding WindowsCP1252 = 12;
inline constexpr StringEncoding WindowsCP1253 = 13;
inline constexpr StringEncoding WindowsCP1254 = 14;
inline constexpr StringEncoding WindowsCP1250 = 15;
inline constexpr StringEncoding ISO2022JP = 21;
inline constexpr StringEncoding MacOSRoman = 30;
inline constexpr StringEncoding UTF16BigEndian = 0x90000100;
inline constexpr StringEncoding UTF16LittleEndian = 0x94000100;
inline constexpr StringEncoding UTF32 = 0x8c000100;
inline constexpr StringEncoding UTF32BigEndian = 0x98000100;
inline constexpr StringEncoding UTF32LittleEndian = 0x9c000100;
} // namespace StringEncodings
