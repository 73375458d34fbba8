#pragma once
// The byte transport under a Thrift protocol: reads serve bytes already received, writes collect the
// bytes of the next message, and flush sends them (and, for HTTP, receives the whole reply).

#include <QtGlobal>

#include <functional>

class ThriftTransport {
public:
    // Bytes moved in this chunk, total moved so far, total expected (-1 when unknown).
    using ProgressBlock = std::function<void(qint64 bytes, qint64 totalBytes, qint64 totalBytesExpected)>;

    virtual ~ThriftTransport() = default;

    // Fills exactly length bytes into buffer + offset and returns length, or raises.
    virtual qint64 readAll(char* buffer, qint64 offset, qint64 length) = 0;
    // Appends length bytes taken from buffer + offset.
    virtual void write(const char* buffer, qint64 offset, qint64 length) = 0;
    virtual void flush() = 0;
    virtual void cancel() = 0;
    virtual void setUploadProgressBlock(ProgressBlock block) = 0;
    virtual void setDownloadProgressBlock(ProgressBlock block) = 0;

    // How many bytes a read can still take, or -1 when the transport cannot tell. A protocol uses it
    // to refuse lengths that the peer cannot have sent before it allocates anything for them.
    virtual qint64 bytesAvailable() const { return -1; }
};
