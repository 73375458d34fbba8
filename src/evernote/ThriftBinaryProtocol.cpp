/*
 * Implements the Thrift binary protocol over a ThriftTransport. Integers are written big-endian at
 * a fixed width, strings and binaries as a 32-bit length followed by their bytes, and container
 * headers as type bytes plus a 32-bit count. Before anything is allocated, every length and count
 * read is checked against the bytes the transport reports left and against m_maxReadLength. Struct
 * and field names never go on the wire, so they are ignored on write and come back empty on read.
 * Message headers use either the versioned strict framing or the older framing that starts with
 * the name, chosen by the strict flags.
 */
#include "evernote/ThriftBinaryProtocol.h"

#include "evernote/ThriftException.h"
#include "evernote/ThriftTransport.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <new>

ThriftBinaryProtocol::ThriftBinaryProtocol(std::shared_ptr<ThriftTransport> transport)
    : ThriftBinaryProtocol(std::move(transport), false, false)
{
}

ThriftBinaryProtocol::ThriftBinaryProtocol(std::shared_ptr<ThriftTransport> transport, bool strictRead,
                                           bool strictWrite)
    : m_transport(std::move(transport)), m_strictRead(strictRead), m_strictWrite(strictWrite)
{
}

// Accepts only codes that can appear as container elements. Stop, Void and Binary (16), which is
// not a wire type, are refused.
bool ThriftBinaryProtocol::isValueType(qint32 type)
{
    switch (type) {
    case 2: case 3: case 4: case 6: case 8: case 10: case 11: case 12: case 13: case 14: case 15:
        return true;
    default:
        return false;
    }
}

void ThriftBinaryProtocol::readExactly(char* buffer, qint64 length)
{
    // Zero or negative lengths read nothing; callers validate lengths first through checkLength.
    if (length > 0)
        m_transport->readAll(buffer, 0, length);
}

void ThriftBinaryProtocol::checkLength(qint64 length, const char* what)
{
    if (length < 0)
        throw ThriftProtocolException(QStringLiteral("Negative %1 length: %2").arg(QLatin1String(what)).arg(length));
    // A negative bytesAvailable means the transport cannot tell, and this check is then skipped. A
    // limit of zero or less switches off the m_maxReadLength check.
    const qint64 available = m_transport->bytesAvailable();
    if (available >= 0 && length > available)
        throw ThriftProtocolException(QStringLiteral("%1 length %2 exceeds the %3 bytes left in the message")
                                          .arg(QLatin1String(what)).arg(length).arg(available));
    if (m_maxReadLength > 0 && length > m_maxReadLength)
        throw ThriftProtocolException(QStringLiteral("%1 length %2 exceeds the limit of %3 bytes")
                                          .arg(QLatin1String(what)).arg(length).arg(m_maxReadLength));
}

// Maps pass 2 bytes per entry, sets and lists 1. For example, a map count of 1000 with 1500 bytes
// left fails, because 1000 × 2 = 2000 > 1500.
void ThriftBinaryProtocol::checkContainer(qint32 size, qint64 minimumBytesPerEntry, std::initializer_list<qint32> types)
{
    if (size < 0)
        throw ThriftProtocolException(QStringLiteral("Negative container size: %1").arg(size));
    // An empty container passes without its element types being checked.
    if (size == 0)
        return;
    for (qint32 t : types) {
        if (!isValueType(t))
            throw ThriftProtocolException(QStringLiteral("Invalid container element type: %1").arg(t));
    }
    // Every entry takes at least one byte per key or value, so a count the remaining bytes cannot
    // hold is a lie of the peer.
    const qint64 available = m_transport->bytesAvailable();
    // The count is widened to 64 bits before the multiplication, so a count near 2^31 times 2
    // cannot overflow.
    if (available >= 0 && qint64(size) * minimumBytesPerEntry > available)
        throw ThriftProtocolException(QStringLiteral("Container size %1 exceeds the %2 bytes left in the message")
                                          .arg(size).arg(available));
    if (m_maxReadLength > 0 && qint64(size) * minimumBytesPerEntry > m_maxReadLength)
        throw ThriftProtocolException(QStringLiteral("Container size %1 exceeds the limit of %2 bytes")
                                          .arg(size).arg(m_maxReadLength));
}

void ThriftBinaryProtocol::readMessageBeginReturningName(QString* name, qint32* type, qint32* sequenceID)
{
    const qint32 word = readI32();
    // A negative first word is a strict header: version bits with the message type in the low
    // byte, followed by the name and the sequence id.
    if (word < 0) {
        if ((quint32(word) & VersionMask) != Version1)
            throw ThriftProtocolException(QStringLiteral("Bad version in readMessageBegin"));
        const qint32 messageType = quint32(word) & 0xFF;
        const QString messageName = readString();
        const qint32 seq = readI32();
        if (name)
            *name = messageName;
        if (type)
            *type = messageType;
        if (sequenceID)
            *sequenceID = seq;
        return;
    }
    if (m_strictRead)
        throw ThriftProtocolException(QStringLiteral("Missing version in readMessageBegin, old client?"));
    // In the old framing the first word is the name's length, so a length above m_messageSizeLimit
    // is refused before any allocation. A limit of zero or less disables the check.
    if (m_messageSizeLimit > 0 && word > m_messageSizeLimit) {
        // An HTML page where a Thrift reply should be: the first four bytes read as a length.
        if (quint32(word) == 0x3C68746Du || quint32(word) == 0x3C21444Fu)
            throw ThriftProtocolException(QStringLiteral("Service did not return a Thrift structure"));
        throw ThriftProtocolException(QStringLiteral("Message too big.  Size limit is: %1 Message size is: %2")
                                          .arg(m_messageSizeLimit)
                                          .arg(word));
    }
    // Old framing: the name bytes, then one type byte, then the sequence id.
    const QString messageName = readStringBody(word);
    const qint32 messageType = readByte();
    const qint32 seq = readI32();
    if (name)
        *name = messageName;
    if (type)
        *type = messageType;
    if (sequenceID)
        *sequenceID = seq;
}

void ThriftBinaryProtocol::readStructBeginReturningName(QString* name)
{
    if (name)
        *name = QString();
}

void ThriftBinaryProtocol::readFieldBeginReturningName(QString* name, qint32* type, qint32* fieldID)
{
    if (name)
        *name = QString();
    const qint32 fieldType = readByte();
    if (type)
        *type = fieldType;
    // The stop field (type 0) has no id, so none is read and *fieldID is left untouched.
    if (fieldType != 0) {
        const qint16 id = readI16();
        if (fieldID)
            *fieldID = id;
    }
}

QString ThriftBinaryProtocol::readStringBody(qint32 length)
{
    checkLength(length, "String");
    QByteArray bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        throw ThriftProtocolException(QStringLiteral("Unable to allocate memory in %1, size: %2")
                                          .arg(QStringLiteral("-[ThriftBinaryProtocol readStringBody:]"))
                                          .arg(length));
    }
    readExactly(bytes.data(), length);
    // The text ends at the first zero byte, as a C string would.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Invalid UTF-8 yields a null QString, while valid text is never null. A length of 0 gives an
    // empty string, which stays distinct from a decoding failure.
    if (decoder.hasError())
        return QString();
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

QString ThriftBinaryProtocol::readString()
{
    return readStringBody(readI32());
}

bool ThriftBinaryProtocol::readBool()
{
    // Only the byte 1 reads as true; 2 or 255 read as false.
    return readByte() == 1;
}

quint8 ThriftBinaryProtocol::readByte()
{
    char b = 0;
    readExactly(&b, 1);
    return quint8(b);
}

qint16 ThriftBinaryProtocol::readI16()
{
    uchar b[2];
    readExactly(reinterpret_cast<char*>(b), 2);
    return qFromBigEndian<qint16>(b);
}

qint32 ThriftBinaryProtocol::readI32()
{
    uchar b[4];
    readExactly(reinterpret_cast<char*>(b), 4);
    return qFromBigEndian<qint32>(b);
}

qint64 ThriftBinaryProtocol::readI64()
{
    uchar b[8];
    readExactly(reinterpret_cast<char*>(b), 8);
    return qFromBigEndian<qint64>(b);
}

double ThriftBinaryProtocol::readDouble()
{
    // The 64 bits are reinterpreted as a double, the inverse of writeDouble.
    const qint64 bits = readI64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray ThriftBinaryProtocol::readBinary()
{
    const qint32 count = readI32();
    checkLength(count, "Binary");
    QByteArray bytes;
    try {
        bytes.resize(count);
    } catch (const std::bad_alloc&) {
        throw ThriftProtocolException(
            QStringLiteral("Out of memory.  Unable to allocate %1 bytes trying to read binary data.").arg(count));
    }
    readExactly(bytes.data(), count);
    return bytes;
}

void ThriftBinaryProtocol::readMapBeginReturningKeyType(qint32* keyType, qint32* valueType, qint32* size)
{
    const qint32 k = readByte();
    const qint32 v = readByte();
    const qint32 n = readI32();
    checkContainer(n, 2, {k, v});
    if (keyType)
        *keyType = k;
    if (valueType)
        *valueType = v;
    if (size)
        *size = n;
}

void ThriftBinaryProtocol::readSetBeginReturningElementType(qint32* elementType, qint32* size)
{
    const qint32 e = readByte();
    const qint32 n = readI32();
    checkContainer(n, 1, {e});
    if (elementType)
        *elementType = e;
    if (size)
        *size = n;
}

void ThriftBinaryProtocol::readListBeginReturningElementType(qint32* elementType, qint32* size)
{
    // Lists and sets share one header layout, so the set reader serves both.
    readSetBeginReturningElementType(elementType, size);
}

void ThriftBinaryProtocol::writeMessageBeginWithName(const QString& name, qint32 type, qint32 sequenceID)
{
    // Strict framing writes the version word with the type OR'd in, then the name. The old framing
    // writes the name first and the type after it as one byte.
    if (m_strictWrite) {
        writeI32(qint32(Version1 | quint32(type)));
        writeString(name);
    } else {
        writeString(name);
        writeByte(quint8(type));
    }
    writeI32(sequenceID);
}

void ThriftBinaryProtocol::writeFieldBeginWithName(const QString&, qint32 type, qint32 fieldID)
{
    writeByte(quint8(type));
    writeI16(qint16(fieldID));
}

void ThriftBinaryProtocol::writeI32(qint32 value)
{
    uchar b[4];
    qToBigEndian(value, b);
    m_transport->write(reinterpret_cast<const char*>(b), 0, 4);
}

void ThriftBinaryProtocol::writeI64(qint64 value)
{
    uchar b[8];
    qToBigEndian(value, b);
    m_transport->write(reinterpret_cast<const char*>(b), 0, 8);
}

void ThriftBinaryProtocol::writeI16(qint16 value)
{
    uchar b[2];
    qToBigEndian(value, b);
    m_transport->write(reinterpret_cast<const char*>(b), 0, 2);
}

void ThriftBinaryProtocol::writeByte(quint8 value)
{
    const char b = char(value);
    m_transport->write(&b, 0, 1);
}

void ThriftBinaryProtocol::writeString(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    // The text is cut at its first NUL, as readStringBody does on input, so "a\0b" goes out with
    // length 1 and the single byte a.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    writeI32(qint32(bytes.size()));
    if (!bytes.isEmpty())
        m_transport->write(bytes.constData(), 0, bytes.size());
}

void ThriftBinaryProtocol::writeDouble(double value)
{
    qint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeI64(bits);
}

void ThriftBinaryProtocol::writeBool(bool value)
{
    writeByte(value ? 1 : 0);
}

void ThriftBinaryProtocol::writeBinary(const QByteArray& value)
{
    writeI32(qint32(value.size()));
    // The length is written even for an empty array; only the transport write is skipped.
    if (!value.isEmpty())
        m_transport->write(value.constData(), 0, value.size());
}

void ThriftBinaryProtocol::writeFieldStop()
{
    // A single zero byte ends the fields. readFieldBeginReturningName reads it as type 0 and then
    // reads no id.
    writeByte(0);
}

void ThriftBinaryProtocol::writeMapBeginWithKeyType(qint32 keyType, qint32 valueType, qint32 size)
{
    writeByte(quint8(keyType));
    writeByte(quint8(valueType));
    writeI32(size);
}

void ThriftBinaryProtocol::writeSetBeginWithElementType(qint32 elementType, qint32 size)
{
    writeByte(quint8(elementType));
    writeI32(size);
}

void ThriftBinaryProtocol::writeListBeginWithElementType(qint32 elementType, qint32 size)
{
    writeByte(quint8(elementType));
    writeI32(size);
}
