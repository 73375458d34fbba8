#pragma once
// Text in legacy 8-bit and double-byte code pages, as RTF files and old plain-text files carry
// it: decoding bytes of a Windows or Mac code page through ICU, and the Windows-1252 bytes the
// RTF writer uses for the characters that have one.

#include <QByteArray>
#include <QString>

#include <optional>

namespace CodePageText {

// The ICU converter name for an RTF code page number (\ansicpgN): 1252 "windows-1252",
// 10000 "macintosh", 437 "ibm-437" ...; empty when ICU has no converter for it.
QString converterNameForCodePage(int codePage);
// The code page an RTF font charset (\fcharsetN) implies; 0 when it implies none.
int codePageForFontCharset(int charset);

// The bytes decoded with the named converter. Invalid bytes become U+FFFD unless strict, in
// which case the result is empty (nothing) on the first invalid byte.
std::optional<QString> decode(const QByteArray& bytes, const QString& converterName, bool strict = false);
// The text encoded with the named converter; nothing when a character has no byte form.
std::optional<QByteArray> encode(const QString& text, const QString& converterName);

// The Windows-1252 byte of a character, or -1 when it has none (ASCII included).
int windows1252ByteForCharacter(char16_t c);

} // namespace CodePageText
