#pragma once
// Builds Thrift reply messages for the client tests, as a note-store server would write them.

#include "support/MemoryTransport.h"

#include "evernote/TSRecord.h"
#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ThriftApplicationException.h"
#include "evernote/ThriftException.h"
#include "evernote/ThriftProtocolUtil.h"

#include <functional>

inline QByteArray thriftBytes(const std::function<void(ThriftBinaryProtocol&)>& write)
{
    auto transport = std::make_shared<MemoryTransport>();
    ThriftBinaryProtocol protocol(transport);
    write(protocol);
    return transport->written();
}

// A reply (message type 2) whose struct holds the fields that fill() writes, then the stop.
inline QByteArray replyMessage(const QString& name, const std::function<void(ThriftBinaryProtocol&)>& fill)
{
    return thriftBytes([&](ThriftBinaryProtocol& p) {
        p.writeMessageBeginWithName(name, 2, 0);
        fill(p);
        p.writeFieldStop();
    });
}

inline void writeStructField(ThriftBinaryProtocol& p, qint32 id, const TSRecord& record)
{
    p.writeFieldBeginWithName(QString(), TSFieldTypeStruct, id);
    ThriftProtocolUtil::writeObject(record, p);
}

inline QByteArray exceptionMessage(const QString& name, qint32 type, const QString& message)
{
    return thriftBytes([&](ThriftBinaryProtocol& p) {
        p.writeMessageBeginWithName(name, 3, 0);
        ThriftApplicationException(type, message).write(p);
    });
}
