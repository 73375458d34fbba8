/*
 * Builds and reads Thrift binary messages for a loopback note-store peer in tests. decodeCall
 * turns a received request body into its method name, token and note. replyMessage frames a reply
 * whose fields a callback writes, and notebooksReply and exceptionReply use it for canned answers.
 * thrift wraps such bytes in an HTTP response.
 */
#include "NoteStorePeer.h"

#include "evernote/ENException.h"
#include "evernote/ThriftProtocolUtil.h"
#include "support/MemoryTransport.h"

namespace pubtest {

NoteStoreCall decodeCall(const QByteArray& body)
{
    NoteStoreCall call;
    auto transport = std::make_shared<MemoryTransport>(body);
    ThriftBinaryProtocol p(transport);
    qint32 type = 0;
    // The message type is read into a local and then dropped; the arguments struct comes next.
    p.readMessageBeginReturningName(&call.method, &type, nullptr);
    p.readStructBeginReturningName(nullptr);
    // Reads argument fields until the stop field. Field 1 as a string becomes the token and field
    // 2 as a struct becomes the note. Any other field, or either id with another type, is skipped
    // so that later fields still line up.
    for (;;) {
        qint32 fieldType = 0, id = 0;
        p.readFieldBeginReturningName(nullptr, &fieldType, &id);
        if (fieldType == TSFieldTypeStop)
            break;
        if (id == 1 && fieldType == TSFieldTypeString) {
            call.token = p.readString();
        } else if (id == 2 && fieldType == TSFieldTypeStruct) {
            call.note = std::make_shared<EDAMNote>();
            ThriftProtocolUtil::readFromProtocol(p, *call.note);
        } else {
            ThriftProtocolUtil::skipType(fieldType, p);
        }
    }
    return call;
}

QByteArray replyMessage(const QString& method, const std::function<void(ThriftBinaryProtocol&)>& fill)
{
    auto transport = std::make_shared<MemoryTransport>();
    ThriftBinaryProtocol p(transport);
    // After the header come fill's fields and then a stop field that closes the result struct, so
    // fill must write whole fields.
    p.writeMessageBeginWithName(method, 2, 0);
    fill(p);
    p.writeFieldStop();
    return transport->written();
}

QByteArray notebooksReply()
{
    return replyMessage(QStringLiteral("listNotebooks"), [](ThriftBinaryProtocol& p) {
        EDAMNotebook first, second;
        first.setGuid(QStringLiteral("nb-1"));
        first.setName(QStringLiteral("Work"));
        first.setDefaultNotebook(false);
        second.setGuid(QStringLiteral("nb-2"));
        second.setName(QStringLiteral("Inbox"));
        second.setDefaultNotebook(true);
        // The list goes in as field 0 of the result struct, declared with two struct elements to
        // match the two objects written after it.
        p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
        p.writeListBeginWithElementType(TSFieldTypeStruct, 2);
        ThriftProtocolUtil::writeObject(first, p);
        ThriftProtocolUtil::writeObject(second, p);
        p.writeListEnd();
    });
}

QByteArray exceptionReply(const QString& method, qint32 fieldID, const TSRecord& exception)
{
    return replyMessage(method, [&](ThriftBinaryProtocol& p) {
        // The exception is written as a struct under the field number the caller passes, so the
        // caller picks which result field it fills.
        p.writeFieldBeginWithName(QString(), TSFieldTypeStruct, fieldID);
        ThriftProtocolUtil::writeObject(exception, p);
    });
}

peers::Reply thrift(const QByteArray& body, int status)
{
    return peers::Reply::http(status, {{"Content-Type", "application/x-thrift"}}, body);
}

} // namespace pubtest
