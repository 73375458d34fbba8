/*
 * Thin wrappers that pass each base64 encode and decode call straight to platform::Base64, adding
 * nothing of their own.
 */
#include "net/text/Base64Coding.h"

#include "platform/Base64.h"

QByteArray base64_encode_bytes(const char* bytes, qsizetype length, bool separateLines)
{
    return platform::Base64::encode(bytes, length, separateLines);
}

QByteArray base64_decode_bytes(const char* characters, qsizetype length)
{
    return platform::Base64::decode(characters, length);
}

QString base64_string_from_data(const QByteArray& data)
{
    return platform::Base64::encodedString(data);
}

QByteArray data_from_base64_string(const QString& text)
{
    return platform::Base64::dataFromString(text);
}
