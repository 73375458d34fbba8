#pragma once
// The streamed body of a multipart form request: a sequential, read-only device that reads its
// parts one after another, with their boundaries and headers, only as the connection pulls bytes.
// Files and caller streams are read in pieces, never loaded whole. Throttled, it pauses between
// part reads without holding up the thread that reads it: until a pause ends it has nothing to
// give, and it announces readyRead() on that thread when it has again.

#include "net/QNHTTPBodyPart.h"

#include <QDeadlineTimer>
#include <QIODevice>

#include <memory>
#include <vector>

class QNMultipartBodyStream : public QIODevice {
public:
    enum StreamStatus { NotOpen = 0, Opening = 1, Open = 2, Reading = 3, Writing = 4, AtEnd = 5, Closed = 6, Error = 7 };

    explicit QNMultipartBodyStream(net::StringEncoding encoding);
    ~QNMultipartBodyStream() override;

    void appendHTTPBodyPart(std::unique_ptr<QNHTTPBodyPart> part);
    bool isEmpty() const { return m_parts.empty(); }
    const std::vector<std::unique_ptr<QNHTTPBodyPart>>& HTTPBodyParts() const { return m_parts; }
    void setInitialAndFinalBoundaries();
    quint64 contentLength() const;

    // Throttling: at most this many bytes per read, and a pause (in seconds) after each part read,
    // during which a read returns nothing.
    quint64 numberOfBytesInPacket() const { return m_packetSize; }
    void setNumberOfBytesInPacket(quint64 bytes) { m_packetSize = bytes; }
    double delay() const { return m_delay; }
    void setDelay(double seconds) { m_delay = seconds; }

    StreamStatus streamStatus() const { return m_status; }
    QString streamError() const { return m_streamError; }
    bool hasBytesAvailableToRead() const { return m_status == Open; }

    // A stream with the same encoding and copies of the parts (not the throttling).
    std::unique_ptr<QNMultipartBodyStream> copy() const;

    bool open(OpenMode mode = ReadOnly) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 size() const override { return qint64(contentLength()); }

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Waker;
    void announceWhenThePauseEnds();

    net::StringEncoding m_encoding;
    std::vector<std::unique_ptr<QNHTTPBodyPart>> m_parts;
    std::size_t m_next = 0;
    QNHTTPBodyPart* m_current = nullptr;
    quint64 m_packetSize = 9223372036854775807ULL;
    double m_delay = 0;
    StreamStatus m_status = NotOpen;
    QString m_streamError;
    quint64 m_delivered = 0;
    QDeadlineTimer m_pauseEnds;   // no part is read before it
    bool m_announcing = false;    // readyRead() is due when the pause ends (the reading thread)
    std::shared_ptr<Waker> m_waker;
};
