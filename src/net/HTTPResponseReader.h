#pragma once
// Reads an HTTP/1.1 response from the bytes of a connection, as they arrive: the status line and
// header fields, then the body in its framing (a length, chunks, or up to the end of the
// connection). It is strict where a lenient reader would hand on a wrong body as a whole one: a
// chunk size that is not a hexadecimal number, a chunk not ended by a line break, a length that
// is not a number, or a connection that ends before the body does, fail the response. Heads,
// chunk lines and trailers are bounded, so no line can grow without end.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace net {

// Whether the text is an HTTP token (a method or a field name): visible ASCII without the
// separators, so that it can never be read as two names, a value or a line of its own.
bool isHTTPToken(QByteArrayView text);

class HTTPResponseReader {
public:
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    // The most bytes one line of a head (or a chunk-size line) may take, and a whole head.
    static constexpr qsizetype maximumLineSize = 64 * 1024;
    static constexpr qsizetype maximumHeadSize = 256 * 1024;
    static constexpr int maximumFieldCount = 256;

    // A reply to a HEAD request has no body, whatever its head says.
    explicit HTTPResponseReader(bool replyToHead = false) : m_replyToHead(replyToHead) {}

    // Takes the next bytes of the connection. Body bytes are appended to `body`; interim
    // responses (1xx but 101) are read and dropped. Returns false once the response has failed.
    bool read(QByteArrayView bytes, QByteArray& body);
    // The connection has ended: completes a body that runs to the end, fails any other that is
    // not complete. Returns whether the response is complete.
    bool finish();

    bool hasHead() const { return m_state != State::StatusLine && m_state != State::Fields; }
    bool isComplete() const { return m_state == State::Done; }
    bool hasFailed() const { return m_state == State::Failed; }
    // Why the response failed, in words for the user's error message.
    QString failure() const { return m_failure; }
    // Whether the failure is the connection ending early (rather than bytes that make no sense).
    bool failedForEarlyEnd() const { return m_endedEarly; }

    int statusCode() const { return m_status; }
    QByteArray reasonPhrase() const { return m_reason; }
    // The head's fields in their order, names as sent.
    const Fields& fields() const { return m_fields; }
    // Every value of the named field (case-insensitive), joined with ", ".
    QByteArray field(QByteArrayView name) const;
    // Bytes taken but not yet part of the response (those after a complete response).
    qsizetype pendingBytes() const { return m_pending.size() - m_offset; }

private:
    enum class State { StatusLine, Fields, BodyLength, BodyToEnd, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Failed };

    bool fail(const QString& reason);
    // Takes one line (without its line break) off the pending bytes; false when none is whole yet.
    bool takeLine(QByteArray& line);
    bool readPending(QByteArray& body);
    bool readStatusLine(const QByteArray& line);
    bool readField(const QByteArray& line);
    bool startBody();
    bool readChunkSize(const QByteArray& line);

    bool m_replyToHead;
    State m_state = State::StatusLine;
    QByteArray m_pending;
    qsizetype m_offset = 0;   // into m_pending: what is read already
    qsizetype m_searched = 0;   // into m_pending: where no line break was found
    QString m_failure;
    bool m_endedEarly = false;
    int m_status = 0;
    QByteArray m_reason;
    Fields m_fields;
    qsizetype m_headBytes = 0;
    qsizetype m_trailerBytes = 0;
    qint64 m_remaining = 0;   // of the body or the current chunk
};

} // namespace net
