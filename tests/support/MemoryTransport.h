/*
 * Code under test talks to it only through the ThriftTransport interface, while the test supplies
 * the reply up front or with setReply and then checks written(), offset() and flushes().
 * setOnFlush lets a test react to each flushed request, for instance by installing the next reply,
 * so several exchanges can run on one transport.
 */
#pragma once
// An in-memory Thrift transport for the codec tests and the test note stores: writes collect
// bytes, reads serve a given reply, and flush counts the exchanges.

#include "evernote/ThriftException.h"
#include "evernote/ThriftTransport.h"

#include <QByteArray>

#include <cstring>
#include <functional>

class MemoryTransport : public ThriftTransport {
public:
    explicit MemoryTransport(QByteArray reply = {}) : m_reply(std::move(reply)) {}

    qint64 readAll(char* buffer, qint64 offset, qint64 length) override
    {
        // All or nothing: a read longer than what remains throws before copying, so the offset
        // never passes the end; a 10-byte reply at offset 8 refuses a read of 3.
        if (length > m_reply.size() - m_offset)
            throw ENException(QStringLiteral("NSRangeException"), QStringLiteral("read past the end"));
        std::memcpy(buffer + offset, m_reply.constData() + m_offset, size_t(length));
        m_offset += length;
        return length;
    }
    void write(const char* buffer, qint64 offset, qint64 length) override { m_written.append(buffer + offset, length); }
    void flush() override
    {
        ++m_flushes;
        if (m_onFlush)
            m_onFlush(*this);
    }
    void cancel() override {}
    void setUploadProgressBlock(ProgressBlock) override {}
    void setDownloadProgressBlock(ProgressBlock) override {}
    qint64 bytesAvailable() const override { return m_reportAvailable ? m_reply.size() - m_offset : -1; }

    QByteArray written() const { return m_written; }
    void clearWritten() { m_written.clear(); }
    void setReply(QByteArray reply)
    {
        m_reply = std::move(reply);
        m_offset = 0;
    }
    qint64 offset() const { return m_offset; }
    int flushes() const { return m_flushes; }
    void setReportsAvailable(bool yes) { m_reportAvailable = yes; }
    void setOnFlush(std::function<void(MemoryTransport&)> f) { m_onFlush = std::move(f); }

private:
    QByteArray m_reply;
    qint64 m_offset = 0;
    QByteArray m_written;
    int m_flushes = 0;
    bool m_reportAvailable = true;
    std::function<void(MemoryTransport&)> m_onFlush;
};

// Spaces are removed before decoding, so "0b 00 01" and "0b0001" give the same three bytes.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
