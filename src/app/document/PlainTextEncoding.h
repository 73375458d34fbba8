#pragma once
// Plain-text files and their encodings (platform/StringEncoding.h numbers them): decoding with a given encoding or with detection, and encoding for
// writing. Line endings are never touched: "\r\n" stays byte for byte.
//
// Detection, for bytes read without a given encoding: a byte-order mark decides; valid UTF-8
// with multi-byte characters is UTF-8; other text with bytes above ASCII goes to ICU's charset
// detector, whose confident guesses of non-Western encodings are taken; what remains is 8-bit
// Western text (or pure ASCII), read as Mac OS Roman, the platform's default 8-bit encoding,
// unless its accented letters read as words only in Windows-1252.

#include "platform/Error.h"
#include "platform/StringEncoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace StringEncodings {
// The ICU converter for an encoding number; empty for numbers Quillo does not know.
QString converterName(StringEncoding encoding);
// The name users know an encoding by ("Western (Windows 1252)").
QString displayName(StringEncoding encoding);
// The encoding number of an ICU charset name; 0 when there is none.
StringEncoding encodingForCharsetName(const QString& name);
} // namespace StringEncodings

struct DecodedText {
    QString text;
    StringEncoding encoding = StringEncodings::UTF8;
    bool byteOrderMark = false;  // the bytes began with one
};

namespace PlainTextEncoding {

// The text of the bytes. With an encoding, the bytes must be valid in it (a leading
// byte-order mark of that encoding is dropped); without one, the encoding is detected: a mark
// gives the Unicode form and byte order, and 8-bit Western text without a byte in 0x80-0x9F
// reads as ISO Latin 1 rather than Windows 1252.
// Failure: Cocoa error domain, code 261 (inapplicable string encoding).
std::optional<DecodedText> decode(const QByteArray& bytes, std::optional<StringEncoding> encoding,
                                  platform::Error* error = nullptr);
// The bytes of the text in the encoding, after a byte-order mark when asked for one and the
// encoding is a Unicode form; Unicode (10) and UTF-32 are little-endian with a mark. Failure (a
// character the encoding cannot hold): Cocoa error domain, code 517, naming the encoding.
std::optional<QByteArray> encode(const QString& text, StringEncoding encoding, bool byteOrderMark = false,
                                 platform::Error* error = nullptr);
// Whether bytes read in the encoding are no text at all: they hold a zero byte, which only the
// UTF-16 and UTF-32 forms make part of a character.
bool looksBinary(const QByteArray& bytes, StringEncoding encoding);

} // namespace PlainTextEncoding
