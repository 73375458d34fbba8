#pragma once
// The Thrift binary protocol: big-endian fixed-width integers, length-prefixed strings and binaries,
// one-byte type codes, over any ThriftTransport.
//
// Lengths and counts read from the peer are checked before anything is allocated for them: a
// negative value, one larger than the bytes the transport still holds, or one over
// maxReadLength() raises ThriftProtocolException, and so does an unknown container type code.

#include "evernote/ThriftProtocol.h"

class ThriftBinaryProtocol : public ThriftProtocol {
public:
    static constexpr quint32 VersionMask = 0xFFFF0000u;
    static constexpr quint32 Version1 = 0x80010000u;
    // The largest string or binary accepted when the transport cannot tell how many bytes it holds.
    static constexpr qint64 DefaultMaxReadLength = 256ll * 1024 * 1024;

    explicit ThriftBinaryProtocol(std::shared_ptr<ThriftTransport> transport);
    ThriftBinaryProtocol(std::shared_ptr<ThriftTransport> transport, bool strictRead, bool strictWrite);

    std::shared_ptr<ThriftTransport> transport() const override { return m_transport; }

    bool strictRead() const { return m_strictRead; }
    bool strictWrite() const { return m_strictWrite; }
    // 0 or less: no limit; otherwise the largest method-name length accepted in an unversioned header.
    qint32 messageSizeLimit() const { return m_messageSizeLimit; }
    void setMessageSizeLimit(qint32 limit) { m_messageSizeLimit = limit; }
    qint64 maxReadLength() const { return m_maxReadLength; }
    void setMaxReadLength(qint64 length) { m_maxReadLength = length; }

    void readMessageBeginReturningName(QString* name, qint32* type, qint32* sequenceID) override;
    void readMessageEnd() override {}
    void readStructBeginReturningName(QString* name) override;
    void readStructEnd() override {}
    void readFieldBeginReturningName(QString* name, qint32* type, qint32* fieldID) override;
    void readFieldEnd() override {}
    QString readString() override;
    bool readBool() override;
    quint8 readByte() override;
    qint16 readI16() override;
    qint32 readI32() override;
    qint64 readI64() override;
    double readDouble() override;
    QByteArray readBinary() override;
    void readMapBeginReturningKeyType(qint32* keyType, qint32* valueType, qint32* size) override;
    void readMapEnd() override {}
    void readSetBeginReturningElementType(qint32* elementType, qint32* size) override;
    void readSetEnd() override {}
    void readListBeginReturningElementType(qint32* elementType, qint32* size) override;
    void readListEnd() override {}

    // Reads a string body of the given byte length.
    QString readStringBody(qint32 length);

    void writeMessageBeginWithName(const QString& name, qint32 type, qint32 sequenceID) override;
    void writeMessageEnd() override {}
    void writeStructBeginWithName(const QString&) override {}
    void writeStructEnd() override {}
    void writeFieldBeginWithName(const QString& name, qint32 type, qint32 fieldID) override;
    void writeI32(qint32 value) override;
    void writeI64(qint64 value) override;
    void writeI16(qint16 value) override;
    void writeByte(quint8 value) override;
    void writeString(const QString& value) override;
    void writeDouble(double value) override;
    void writeBool(bool value) override;
    void writeBinary(const QByteArray& value) override;
    void writeFieldStop() override;
    void writeFieldEnd() override {}
    void writeMapBeginWithKeyType(qint32 keyType, qint32 valueType, qint32 size) override;
    void writeMapEnd() override {}
    void writeSetBeginWithElementType(qint32 elementType, qint32 size) override;
    void writeSetEnd() override {}
    void writeListBeginWithElementType(qint32 elementType, qint32 size) override;
    void writeListEnd() override {}

    // True for the type codes that can stand on the wire as a value.
    static bool isValueType(qint32 type);

private:
    void readExactly(char* buffer, qint64 length);
    void checkLength(qint64 length, const char* what);
    void checkContainer(qint32 size, qint64 minimumBytesPerEntry, std::initializer_list<qint32> types);

    std::shared_ptr<ThriftTransport> m_transport;
    bool m_strictRead = false;
    bool m_strictWrite = false;
    qint32 m_messageSizeLimit = 0;
    qint64 m_maxReadLength = DefaultMaxReadLength;
};
