/*
 * Parses an HTTP/1 response incrementally as a state machine: read appends bytes to a pending
 * buffer and readPending loops, taking whole lines or body bytes as the current state asks, until
 * it needs more input, is done or fails. The head goes from StatusLine through Fields to
 * startBody, which picks the framing; a chunked body cycles through ChunkSize, ChunkData and
 * ChunkEnd until a zero size leads to Trailer. m_offset marks what has been consumed, and the
 * buffer is trimmed only at the end of each read call. Failure is sticky, and finish must be
 * called when the connection closes to settle a body that runs to the end.
 */
#include "net/HTTPResponseReader.h"

namespace net {

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs; a CR is left in place.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Empty text is not a number, so an empty Content-Length entry or status code fails.
bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// -1 marks a character that is not a hexadecimal digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool isHTTPToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned cast makes bytes above 127 compare as large rather than negative, so they
        // are rejected along with controls, space, DEL and the separators.
        if (u <= 32 || u >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

// Values are joined in order, and an empty value adds no separator: "a", "", "b" gives "a, b".
QByteArray HTTPResponseReader::field(QByteArrayView name) const
{
    QByteArray value;
    for (const auto& f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!value.isEmpty() && !f.second.isEmpty())
            value += ", ";
        value += f.second;
    }
    return value;
}

// Only the first reason is kept, so a later failure cannot replace the message of the one that
// stopped the response; the false result lets callers return it directly.
bool HTTPResponseReader::fail(const QString& reason)
{
    if (m_state != State::Failed) {
        m_state = State::Failed;
        m_failure = reason;
    }
    return false;
}

bool HTTPResponseReader::takeLine(QByteArray& line)
{
    // Bytes already searched are not searched again when a line arrives in pieces.
    const qsizetype newline = m_pending.indexOf('\n', qMax(m_offset, m_searched));
    if (newline < 0) {
        m_searched = m_pending.size();
        // Even without a line break the line is bounded: more than maximumLineSize unread bytes
        // fail at once rather than wait for more.
        if (m_pending.size() - m_offset > maximumLineSize)
            fail(QStringLiteral("A line of the server’s reply is longer than %1 bytes.").arg(maximumLineSize));
        return false;
    }
    // end still includes a trailing CR, so a line of exactly maximumLineSize bytes followed by CR
    // LF fails.
    const qsizetype end = newline - m_offset;
    if (end > maximumLineSize) {
        fail(QStringLiteral("A line of the server’s reply is longer than %1 bytes.").arg(maximumLineSize));
        return false;
    }
    line = m_pending.mid(m_offset, end);
    // A bare LF also ends a line; only one trailing CR is dropped, and readPending rejects any
    // other CR in the head.
    if (line.endsWith('\r'))
        line.chop(1);
    m_offset = newline + 1;
    return true;
}

bool HTTPResponseReader::readStatusLine(const QByteArray& line)
{
    // HTTP/1.x, a space, three digits, and a reason phrase that may be empty.
    if (!(line.startsWith("HTTP/1.0 ") || line.startsWith("HTTP/1.1 ")) || line.size() < 12 ||
        !isDigits(QByteArrayView(line).sliced(9, 3)) || (line.size() > 12 && line.at(12) != ' '))
        return fail(QStringLiteral("The server’s reply does not begin with an HTTP/1 status line."));
    // In "HTTP/1.1 200 OK" bytes 9 to 11 give 200, and the reason phrase starts at byte 13, after
    // the single space checked above.
    m_status = QByteArrayView(line).sliced(9, 3).toInt();
    if (m_status < 100)
        return fail(QStringLiteral("The server’s reply has no valid status code."));
    m_reason = line.size() > 13 ? line.mid(13) : QByteArray();
    m_fields.clear();
    m_state = State::Fields;
    return true;
}

bool HTTPResponseReader::readField(const QByteArray& line)
{
    if (!line.isEmpty() && isBlank(line.front())) {
        // An old-style continuation line: part of the previous field's value.
        if (m_fields.isEmpty())
            return fail(QStringLiteral("The server’s reply has a header line that cannot be read."));
        // The continuation is trimmed and joined with one space; a blank continuation adds
        // nothing.
        const QByteArrayView more = trimmed(line);
        if (!more.isEmpty())
            m_fields.last().second += ' ' + more.toByteArray();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // colon <= 0 rejects a line without a colon and one that begins with it; a name with a blank
    // before the colon is not a token and fails.
    if (colon <= 0 || !isHTTPToken(QByteArrayView(line).first(colon)))
        return fail(QStringLiteral("The server’s reply has a header line that cannot be read."));
    // Checked before appending, so at most maximumFieldCount fields are kept; continuation lines
    // do not count.
    if (m_fields.size() >= maximumFieldCount)
        return fail(QStringLiteral("The server’s reply has more than %1 header fields.").arg(maximumFieldCount));
    m_fields.append({line.left(colon), trimmed(QByteArrayView(line).sliced(colon + 1)).toByteArray()});
    return true;
}

bool HTTPResponseReader::startBody()
{
    // A 101 hands the connection to another protocol, which this reader cannot follow.
    if (m_status == 101)
        return fail(QStringLiteral("The server switched to another protocol."));
    if (m_status < 200) {
        // An interim response (such as 100 Continue): the real one follows.
        m_state = State::StatusLine;
        m_fields.clear();
        return true;
    }
    // These replies have no body, whatever Content-Length or Transfer-Encoding they carry.
    if (m_replyToHead || m_status == 204 || m_status == 304) {
        m_state = State::Done;
        return true;
    }
    // A transfer coding takes precedence: when one is present, Content-Length is not read at all.
    const QByteArray transfer = field("Transfer-Encoding");
    QList<QByteArray> codings;
    for (const QByteArray& part : transfer.split(',')) {
        const QByteArray coding = trimmed(part).toByteArray().toLower();
        if (!coding.isEmpty() && coding != "identity")
            codings.append(coding);
    }
    if (!codings.isEmpty()) {
        // Only chunked on its own is accepted; "gzip, chunked" or "chunked, chunked" fails rather
        // than pass on a body that is still coded.
        if (codings != QList<QByteArray>{"chunked"})
            return fail(QStringLiteral("The server’s reply uses a transfer coding that cannot be undone (%1).")
                            .arg(QString::fromLatin1(transfer)));
        m_state = State::ChunkSize;
        return true;
    }
    const QByteArray length = field("Content-Length");
    if (!length.isEmpty()) {
        // Repeated lengths must agree; a length that is not a number is not guessed at.
        QByteArrayView first;
        for (const QByteArray& part : length.split(',')) {
            const QByteArrayView value = trimmed(part);
            // "5, 5" reads as 5 and "5, 6" fails; at most 18 digits keeps the value below the
            // qint64 limit.
            if (!isDigits(value) || value.size() > 18 || (!first.isEmpty() && value.toLongLong() != first.toLongLong()))
                return fail(QStringLiteral("The server’s reply has a body length that cannot be read."));
            if (first.isEmpty())
                first = value;
        }
        m_remaining = first.toLongLong();
        // A length of 0 completes the response at once, without waiting for more bytes.
        m_state = m_remaining > 0 ? State::BodyLength : State::Done;
        return true;
    }
    // With neither framing, the body runs until the connection closes and finish() completes it.
    m_state = State::BodyToEnd;
    return true;
}

bool HTTPResponseReader::readChunkSize(const QByteArray& line)
{
    QByteArrayView size = line;
    if (const qsizetype extension = size.indexOf(';'); extension >= 0)
        size = size.first(extension);
    size = trimmed(size);
    // Leading zeros go before the length check, so "0000001a" reads as 26, while "0" stays a
    // single digit.
    while (size.size() > 1 && size.front() == '0')
        size = size.sliced(1);
    // Fifteen hexadecimal digits are far beyond any reply this program takes, and cannot overflow.
    if (size.isEmpty() || size.size() > 15)
        return fail(QStringLiteral("The server’s reply has a chunk size that cannot be read."));
    qint64 value = 0;
    for (char c : size) {
        const int digit = hexValue(c);
        if (digit < 0)
            return fail(QStringLiteral("The server’s reply has a chunk size that cannot be read."));
        value = value * 16 + digit;
    }
    m_remaining = value;
    // A size of 0 is the last chunk; trailer lines and a blank line follow.
    m_state = value > 0 ? State::ChunkData : State::Trailer;
    m_trailerBytes = 0;
    return true;
}

bool HTTPResponseReader::read(QByteArrayView bytes, QByteArray& body)
{
    if (m_state == State::Failed)
        return false;
    m_pending.append(bytes);
    const bool result = readPending(body);
    // What was read is dropped once per call, not once per line or chunk.
    m_pending.remove(0, m_offset);
    // Both positions shift back by the bytes removed, so the next search resumes at the same byte.
    m_searched = qMax<qsizetype>(0, m_searched - m_offset);
    m_offset = 0;
    return result;
}

bool HTTPResponseReader::readPending(QByteArray& body)
{
    QByteArray line;
    for (;;) {
        switch (m_state) {
        case State::StatusLine:
        case State::Fields: {
            const qsizetype before = m_offset;
            if (!takeLine(line))
                return !hasFailed();
            // The head size includes line breaks; it is reset at the blank line, so an interim
            // response's head does not count against the final one.
            m_headBytes += m_offset - before;
            if (m_headBytes > maximumHeadSize)
                return fail(QStringLiteral("The head of the server’s reply is longer than %1 bytes.").arg(maximumHeadSize));
            // A reader that ends lines at a bare CR would see fields here that this one does not,
            // and a value holding one could be written back into a request (a Digest realm).
            if (line.contains('\r'))
                return fail(QStringLiteral("The server’s reply has a header line that cannot be read."));
            if (m_state == State::StatusLine) {
                // Some servers send a stray line break between responses.
                if (line.isEmpty())
                    continue;
                if (!readStatusLine(line))
                    return false;
            } else if (line.isEmpty()) {
                m_headBytes = 0;
                if (!startBody())
                    return false;
            } else if (!readField(line)) {
                return false;
            }
            break;
        }
        case State::BodyLength:
        case State::ChunkData: {
            const qsizetype available = m_pending.size() - m_offset;
            if (available == 0)
                return true;
            // Takes no more than the body or chunk still needs; later bytes, such as the CR LF
            // after chunk data, stay pending for the next state.
            const qsizetype take = qsizetype(qMin<qint64>(m_remaining, available));
            body.append(m_pending.constData() + m_offset, take);
            m_offset += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = m_state == State::BodyLength ? State::Done : State::ChunkEnd;
            break;
        }
        case State::BodyToEnd:
            // All remaining bytes belong to the body, since such a response ends only with the
            // connection.
            body.append(m_pending.constData() + m_offset, m_pending.size() - m_offset);
            m_offset = m_pending.size();
            return true;
        case State::ChunkEnd:
            if (!takeLine(line))
                return !hasFailed();
            // The chunk data must be followed by an empty line; anything else means the chunk size
            // undercounted the data.
            if (!line.isEmpty())
                return fail(QStringLiteral("A chunk of the server’s reply is longer than its size says."));
            m_state = State::ChunkSize;
            break;
        case State::ChunkSize:
            if (!takeLine(line))
                return !hasFailed();
            if (!readChunkSize(line))
                return false;
            break;
        case State::Trailer: {
            const qsizetype before = m_offset;
            if (!takeLine(line))
                return !hasFailed();
            m_trailerBytes += m_offset - before;
            if (m_trailerBytes > maximumHeadSize)
                return fail(QStringLiteral("The trailer of the server’s reply is longer than %1 bytes.").arg(maximumHeadSize));
            if (line.isEmpty())
                m_state = State::Done;
            break;
        }
        case State::Done:
            return true;
        case State::Failed:
            return false;
        }
    }
}

// Called once the connection ends; a response already Done or Failed keeps its result.
bool HTTPResponseReader::finish()
{
    switch (m_state) {
    case State::Done:
        return true;
    case State::Failed:
        return false;
    case State::BodyToEnd:
        m_state = State::Done;
        return true;
    case State::Trailer:
        // The last chunk has come: a server that closes without the blank line after it has
        // still sent the whole body.
        if (m_pending.size() == m_offset) {
            m_state = State::Done;
            return true;
        }
        [[fallthrough]];
    default:
        m_endedEarly = true;
        // hasHead() tells a server that never completed its head apart from one that was cut off
        // during the body.
        return fail(hasHead() ? QStringLiteral("The connection ended before the server’s reply was complete.")
                              : QStringLiteral("The connection ended before the server replied."));
    }
}

} // namespace net
