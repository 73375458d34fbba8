#pragma once
// Text encodings by number (platform/StringEncoding.h), with their IANA character-set names, for
// query strings, form bodies and the decoding of replies.

#include "platform/StringEncoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace net {

using ::StringEncoding;

// The IANA name ("utf-8", "iso-8859-1", ...); empty for an unknown encoding.
QString ianaCharsetName(StringEncoding encoding);
// The encoding of an IANA name, compared without regard to case; 0 when unknown.
StringEncoding encodingForIANACharsetName(const QString& name);

// The text of the bytes, or nothing when they are not valid in that encoding.
std::optional<QString> decodeString(const QByteArray& bytes, StringEncoding encoding);
// The bytes of the text, or nothing when the encoding cannot represent it.
std::optional<QByteArray> encodeString(const QString& text, StringEncoding encoding);

} // namespace net
