/*
 * Builds, reads and writes Thrift application exceptions. The constructor derives the exception's
 * name from the type code, so name and code always agree. The struct carries the message in field
 * 1 and the type code in field 2.
 */
#include "evernote/ThriftApplicationException.h"

#include "evernote/TSField.h"
#include "evernote/ThriftProtocol.h"

ThriftApplicationException::ThriftApplicationException(qint32 type, const QString& reason)
    : ThriftException(nameForType(type), reason), m_type(type)
{
}

QString ThriftApplicationException::nameForType(qint32 type)
{
    switch (type) {
    case UnknownMethod:
        return QStringLiteral("Unknown method");
    case InvalidMessageType:
        return QStringLiteral("Invalid message type");
    case WrongMethodName:
        return QStringLiteral("Wrong method name");
    case BadSequenceID:
        return QStringLiteral("Bad sequence ID");
    case MissingResult:
        return QStringLiteral("Missing result");
    default:
        return QStringLiteral("Unknown");
    }
}

ThriftApplicationException ThriftApplicationException::exceptionWithType(qint32 type, const QString& reason)
{
    return ThriftApplicationException(type, reason);
}

ThriftApplicationException ThriftApplicationException::read(ThriftProtocol& protocol)
{
    qint32 code = 0;
    QString reason;
    // Fields with another id or wire type are skipped. A missing type leaves code 0, named
    // "Unknown", and a missing message leaves the reason null.
    protocol.readStructFields([&](qint32 fieldType, qint32 fieldID) {
        if (fieldID == 1 && fieldType == TSFieldTypeString)
            reason = protocol.readString();
        else if (fieldID == 2 && fieldType == TSFieldTypeInt32)
            code = protocol.readI32();
        else
            protocol.skip(fieldType);
    });
    return exceptionWithType(code, reason);
}

void ThriftApplicationException::write(ThriftProtocol& protocol) const
{
    protocol.writeStructBeginWithName(QStringLiteral("TApplicationException"));
    // A null reason leaves out the message field, while the type field is always written.
    if (!reason().isNull()) {
        protocol.writeFieldBeginWithName(QStringLiteral("message"), TSFieldTypeString, 1);
        protocol.writeString(reason());
        protocol.writeFieldEnd();
    }
    protocol.writeFieldBeginWithName(QStringLiteral("type"), TSFieldTypeInt32, 2);
    protocol.writeI32(m_type);
    protocol.writeFieldEnd();
    protocol.writeFieldStop();
    protocol.writeStructEnd();
}
