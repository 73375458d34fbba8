#pragma once
// The note store's side of the Evernote tests: Thrift calls decoded from the bytes a loopback
// note store received, and the reply messages it sends back (notebooks, exceptions).

#include "peers/Reply.h"

#include "evernote/EDAMNoteTypes.h"
#include "evernote/ThriftBinaryProtocol.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace pubtest {

struct NoteStoreCall {
    QString method;
    QString token;
    std::shared_ptr<EDAMNote> note;
};

// The method, the token and (for createNote) the note of a call.
NoteStoreCall decodeCall(const QByteArray& body);
// A reply message of the method whose result struct holds what fill() writes.
QByteArray replyMessage(const QString& method, const std::function<void(ThriftBinaryProtocol&)>& fill);
// Two notebooks: "Work" (nb-1) and the default "Inbox" (nb-2).
QByteArray notebooksReply();
QByteArray exceptionReply(const QString& method, qint32 fieldID, const TSRecord& exception);
peers::Reply thrift(const QByteArray& body, int status = 200);

} // namespace pubtest
