#include "editor/additions/QMDataBase64.h"

namespace QMDataBase64 {
namespace {

bool isAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

constexpr qsizetype kLineLength = 64;

} // namespace

QByteArray dataFromBase64String(const QString& text)
{
    QByteArray alphabet;
    alphabet.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return {};
        const char byte = char(c.unicode());
        if (isAlphabet(byte))
            alphabet.append(byte);
    }
    // With only alphabet characters left, Qt's decoder gives exactly the bytes of the full
    // groups and of a last partial group.
    return QByteArray::fromBase64(alphabet);
}

QString base64EncodedString(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QString text;
    text.reserve(encoded.size() + encoded.size() / kLineLength * 2);
    for (qsizetype at = 0; at < encoded.size(); at += kLineLength) {
        if (at > 0)
            text.append(QLatin1String("\r\n"));
        text.append(QLatin1String(encoded.mid(at, kLineLength)));
    }
    return text;
}

} // namespace QMDataBase64
