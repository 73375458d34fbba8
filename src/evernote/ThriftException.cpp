#include "evernote/ThriftException.h"

#include "evernote/ThriftProtocol.h"
#include "evernote/ThriftProtocolUtil.h"

namespace {

std::optional<QVariantMap> userInfoFor(const platform::Error& error)
{
    if (!error.isValid())
        return std::nullopt;
    return QVariantMap{{ENException::ErrorKey, QVariant::fromValue(error)}};
}

} // namespace

ThriftException::ThriftException(QString name, QString reason, const platform::Error& error)
    : ENException(std::move(name), std::move(reason), userInfoFor(error))
{
}

ThriftException ThriftException::exceptionWithName(const QString& name)
{
    return ThriftException(name, QStringLiteral("unknown"));
}

ThriftException ThriftException::exceptionWithName(const QString& name, const QString& reason)
{
    return ThriftException(name, reason);
}

ThriftException ThriftException::exceptionWithName(const QString& name, const QString& reason,
                                                   const platform::Error& error)
{
    return ThriftException(name, reason, error);
}

ThriftTransportException::ThriftTransportException(const QString& reason, const platform::Error& error)
    : ThriftException(Name, reason, error)
{
}

ThriftTransportException ThriftTransportException::exceptionWithReason(const QString& reason,
                                                                       const platform::Error& error)
{
    return ThriftTransportException(reason, error);
}

ThriftProtocolException::ThriftProtocolException(const QString& reason) : ThriftException(Name, reason)
{
}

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
    protocol.readStructBeginReturningName(nullptr);
    qint32 code = 0;
    QString reason;
    for (;;) {
        qint32 fieldType = 0;
        qint32 fieldID = 0;
        protocol.readFieldBeginReturningName(nullptr, &fieldType, &fieldID);
        if (fieldType == TSFieldTypeStop)
            break;
        if (fieldID == 1 && fieldType == TSFieldTypeString)
            reason = protocol.readString();
        else if (fieldID == 2 && fieldType == TSFieldTypeInt32)
            code = protocol.readI32();
        else
            ThriftProtocolUtil::skipType(fieldType, protocol);
        protocol.readFieldEnd();
    }
    protocol.readStructEnd();
    return exceptionWithType(code, reason);
}

void ThriftApplicationException::write(ThriftProtocol& protocol) const
{
    protocol.writeStructBeginWithName(QStringLiteral("TApplicationException"));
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
