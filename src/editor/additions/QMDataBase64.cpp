/*
 * Forwards Base64 decoding and encoding to platform::Base64 under the names the editor calls.
 */
#include "editor/additions/QMDataBase64.h"

#include "platform/Base64.h"

namespace QMDataBase64 {

QByteArray dataFromBase64String(const QString& text)
{
    return platform::Base64::dataFromString(text);
}

QString base64EncodedString(const QByteArray& data)
{
    return platform::Base64::encodedString(data);
}

} // namespace QMDataBase64
