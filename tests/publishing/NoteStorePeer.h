#pragma once
// The note store's side of the Evernote tests: Thrift calls decoded from the bytes a loopback
// note store received, and the reply messages it sends back (notebooks, exceptions).

#include "peers/Reply.h"

#include "evernote/EDAMNoteTypes.h"
#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ENException.h"
#include "evernote/ThriftTransport.h"

#include <QByteArray>
#include <QString>

#include <cstring>

#include <functional>
#include <memory>

namespace pubtest {

// Bytes in, bytes out: the note store's side of one Thrift exchange.
class BufferTransport : public ThriftTransport {
public:
    explicit BufferTransport(QByteArray input = {}) : m_input(std::move(input)) {}
    qint64 readAll(char* buffer, qint64 offset, qint64 length) override
    {
        if (length > m_input.size() - m_offset)
            throw ENException(QStringLiteral("NSRangeException"), QStringLiteral("read past the end"));
        std::memcpy(buffer + offset, m_input.constData() + m_offset, size_t(length));
        m_offset += length;
        return length;
    }
    void write(const char* buffer, qint64 offset, qint64 length) override { m_output.append(buffer + offset, length); }
    void flush() override {}
    void cancel() override {}
    void setUploadProgressBlock(ProgressBlock) override {}
    void setDownloadProgressBlock(ProgressBlock) override {}
    qint64 bytesAvailable() const override { return m_input.size() - m_offset; }
    QByteArray output() const { return m_output; }

private:
    QByteArray m_input;
    qint64 m_offset = 0;
    QByteArray m_output;
};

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
