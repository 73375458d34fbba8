#pragma once
// A Thrift protocol codec: reads and writes messages, structs, fields, containers and scalars on a
// byte transport. Every failure raises (ThriftProtocolException or the transport's exception).

#include <QByteArray>
#include <QString>

#include "evernote/TSField.h"
#include "net/ReplyBudget.h"

#include <memory>
#include <optional>

class ThriftTransport;

class ThriftProtocol {
public:
    // Structs and containers nested deeper than this are refused as malformed.
    static constexpr int MaximumNestingDepth = 64;

    virtual ~ThriftProtocol() = default;

    virtual std::shared_ptr<ThriftTransport> transport() const = 0;

    // Each out-pointer may be null; that value is then not stored.
    virtual void readMessageBeginReturningName(QString* name, qint32* type, qint32* sequenceID) = 0;
    virtual void readMessageEnd() = 0;
    virtual void readStructBeginReturningName(QString* name) = 0;
    virtual void readStructEnd() = 0;
    // A type of 0 is the field stop; the field id is then not read.
    virtual void readFieldBeginReturningName(QString* name, qint32* type, qint32* fieldID) = 0;
    virtual void readFieldEnd() = 0;
    // A null string stands for bytes that are not valid UTF-8.
    virtual QString readString() = 0;
    virtual bool readBool() = 0;
    virtual quint8 readByte() = 0;
    virtual qint16 readI16() = 0;
    virtual qint32 readI32() = 0;
    virtual qint64 readI64() = 0;
    virtual double readDouble() = 0;
    virtual QByteArray readBinary() = 0;
    virtual void readMapBeginReturningKeyType(qint32* keyType, qint32* valueType, qint32* size) = 0;
    virtual void readMapEnd() = 0;
    virtual void readSetBeginReturningElementType(qint32* elementType, qint32* size) = 0;
    virtual void readSetEnd() = 0;
    virtual void readListBeginReturningElementType(qint32* elementType, qint32* size) = 0;
    virtual void readListEnd() = 0;

    virtual void writeMessageBeginWithName(const QString& name, qint32 type, qint32 sequenceID) = 0;
    virtual void writeMessageEnd() = 0;
    virtual void writeStructBeginWithName(const QString& name) = 0;
    virtual void writeStructEnd() = 0;
    virtual void writeFieldBeginWithName(const QString& name, qint32 type, qint32 fieldID) = 0;
    virtual void writeI32(qint32 value) = 0;
    virtual void writeI64(qint64 value) = 0;
    virtual void writeI16(qint16 value) = 0;
    virtual void writeByte(quint8 value) = 0;
    // A null string is written as an empty one.
    virtual void writeString(const QString& value) = 0;
    virtual void writeDouble(double value) = 0;
    virtual void writeBool(bool value) = 0;
    virtual void writeBinary(const QByteArray& value) = 0;
    virtual void writeFieldStop() = 0;
    virtual void writeFieldEnd() = 0;
    virtual void writeMapBeginWithKeyType(qint32 keyType, qint32 valueType, qint32 size) = 0;
    virtual void writeMapEnd() = 0;
    virtual void writeSetBeginWithElementType(qint32 elementType, qint32 size) = 0;
    virtual void writeSetEnd() = 0;
    virtual void writeListBeginWithElementType(qint32 elementType, qint32 size) = 0;
    virtual void writeListEnd() = 0;

    // Reads one struct: hands each field's type and id to `field`, which consumes the field's
    // value, up to the field stop.
    template <typename Field>
    void readStructFields(Field&& field)
    {
        readStructBeginReturningName(nullptr);
        for (;;) {
            qint32 type = 0;
            qint32 id = 0;
            readFieldBeginReturningName(nullptr, &type, &id);
            if (type == TSFieldTypeStop)
                break;
            field(type, id);
            readFieldEnd();
        }
        readStructEnd();
    }
    // The beginning and the end of a set or a list, as the type says.
    void readCollectionBegin(qint32 type, qint32* elementType, qint32* size)
    {
        type == TSFieldTypeSet ? readSetBeginReturningElementType(elementType, size)
                               : readListBeginReturningElementType(elementType, size);
    }
    void readCollectionEnd(qint32 type) { type == TSFieldTypeSet ? readSetEnd() : readListEnd(); }
    void writeCollectionBegin(qint32 type, qint32 elementType, qint32 size)
    {
        type == TSFieldTypeSet ? writeSetBeginWithElementType(elementType, size)
                               : writeListBeginWithElementType(elementType, size);
    }
    void writeCollectionEnd(qint32 type) { type == TSFieldTypeSet ? writeSetEnd() : writeListEnd(); }

    // Consumes one value of the type, nested this deep, whatever it holds; an unknown type code
    // or nesting beyond the maximum raises ThriftProtocolException.
    void skip(qint32 type, int depth = 0);
    // Raises ThriftProtocolException when a value nested this deep is too deep.
    static void checkNestingDepth(int depth);

    // What decoding the reply now being read may still allocate; readers charge each value they
    // build. Without one (before the first reply) only the length checks bound a read.
    void beginReplyBudget(qint64 replyBytes, qint64 bytesPerReplyByte) { m_replyBudget.emplace(replyBytes, bytesPerReplyByte); }
    // False once the reply's budget is spent.
    bool chargeReply(qint64 bytes) { return !m_replyBudget || m_replyBudget->spend(bytes); }

private:
    std::optional<net::ReplyBudget> m_replyBudget;
};
