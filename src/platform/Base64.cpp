#include "platform/Base64.h"

#include <array>
#include <cstring>

namespace platform::Base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr qsizetype kBytesPerLine = 48;   // 64 characters
constexpr quint8 kSkip = 0xFF;

constexpr std::array<quint8, 256> makeDecodeTable()
{
    std::array<quint8, 256> table{};
    for (auto& entry : table)
        entry = kSkip;
    for (quint8 i = 0; i < 64; ++i)
        table[quint8(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<quint8, 256> kDecodeTable = makeDecodeTable();

} // namespace

QByteArray encode(const char* bytes, qsizetype length, bool separateLines)
{
    if (length <= 0)
        return QByteArray("");
    const qsizetype lineBytes = separateLines ? kBytesPerLine : length;
    const qsizetype lines = (length + lineBytes - 1) / lineBytes;
    const qsizetype size = 4 * ((length + 2) / 3) + 2 * (lines - 1);
    QByteArray out(size, Qt::Uninitialized);
    char* o = out.data();
    const auto* in = reinterpret_cast<const quint8*>(bytes);
    qsizetype at = 0;
    while (at < length) {
        // Lines hold whole groups of three (48 is a multiple of 3), so only the last line can end
        // in a partial group.
        const qsizetype lineEnd = qMin(at + lineBytes, length);
        for (; at + 3 <= lineEnd; at += 3) {
            const quint32 group = (quint32(in[at]) << 16) | (quint32(in[at + 1]) << 8) | in[at + 2];
            *o++ = kAlphabet[(group >> 18) & 0x3F];
            *o++ = kAlphabet[(group >> 12) & 0x3F];
            *o++ = kAlphabet[(group >> 6) & 0x3F];
            *o++ = kAlphabet[group & 0x3F];
        }
        const qsizetype rest = lineEnd - at;
        if (rest == 2) {
            const quint32 group = (quint32(in[at]) << 16) | (quint32(in[at + 1]) << 8);
            *o++ = kAlphabet[(group >> 18) & 0x3F];
            *o++ = kAlphabet[(group >> 12) & 0x3F];
            *o++ = kAlphabet[(group >> 6) & 0x3F];
            *o++ = kPad;
        } else if (rest == 1) {
            const quint32 group = quint32(in[at]) << 16;
            *o++ = kAlphabet[(group >> 18) & 0x3F];
            *o++ = kAlphabet[(group >> 12) & 0x3F];
            *o++ = kPad;
            *o++ = kPad;
        }
        at = lineEnd;
        if (at < length) {
            *o++ = '\r';
            *o++ = '\n';
        }
    }
    Q_ASSERT(o == out.data() + size);
    return out;
}

QByteArray decode(const char* characters, qsizetype length)
{
    if (!characters)
        return QByteArray("");
    if (length < 0)
        length = qsizetype(std::strlen(characters));
    QByteArray out((length + 3) / 4 * 3, Qt::Uninitialized);
    char* o = out.data();
    quint32 group = 0;
    int collected = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const quint8 value = kDecodeTable[quint8(characters[i])];
        if (value == kSkip)
            continue;
        group = (group << 6) | value;
        if (++collected == 4) {
            *o++ = char(group >> 16);
            *o++ = char(group >> 8);
            *o++ = char(group);
            group = 0;
            collected = 0;
        }
    }
    if (collected == 3) {
        group <<= 6;
        *o++ = char(group >> 16);
        *o++ = char(group >> 8);
    } else if (collected == 2) {
        group <<= 12;
        *o++ = char(group >> 16);
    }
    out.truncate(o - out.constData());
    return out;
}

QString encodedString(const QByteArray& data)
{
    return QString::fromLatin1(encode(data, true));
}

QByteArray dataFromString(const QString& text)
{
    QByteArray ascii(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > 0x7F)
            return QByteArray("");
        ascii[i] = char(c);
    }
    return decode(ascii);
}

} // namespace platform::Base64
