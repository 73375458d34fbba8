/*
 * Takes one HTTP/1.1 request off the front of a growing buffer, returning nothing and leaving the
 * buffer untouched until the head and the whole body have arrived. The head is split into a
 * request line and headers; the body is read by chunked coding when Transfer-Encoding contains
 * chunked, and otherwise by Content-Length, which reads as zero if it does not parse. On success
 * the consumed bytes are kept in raw and removed from the buffer, so pipelined requests can be
 * taken one after another.
 */
#include "peers/HTTPRequestParser.h"

namespace peers {

std::optional<RecordedRequest> takeRequest(QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines were split on LF alone, so a trailing CR is dropped; lines with no colon, or one
        // at the start, are skipped.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    qsizetype consumed = headEnd + 4;
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        qsizetype pos = consumed;
        while (true) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return std::nullopt;
            bool ok = false;
            // The size is hex with any ";extension" dropped, e.g. "1a;x=y" gives 26; an unparsable
            // size returns nothing, just as an incomplete request does.
            const qsizetype size = buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok)
                return std::nullopt;
            pos = lineEnd + 2;
            if (size == 0) {
                const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return std::nullopt;
                pos = trailerEnd + 2;
                break;
            }
            // The chunk's data and its closing CRLF must both be present before any of it is
            // taken; pos then skips both.
            if (buffer.size() < pos + size + 2)
                return std::nullopt;
            request.body += buffer.mid(pos, size);
            pos += size + 2;
        }
        consumed = pos;
    } else {
        const qsizetype length = request.header("Content-Length").trimmed().toLongLong();
        if (buffer.size() < consumed + length)
            return std::nullopt;
        request.body = buffer.mid(consumed, length);
        consumed += length;
    }
    request.raw = buffer.left(consumed);
    buffer.remove(0, consumed);
    return request;
}

} // namespace peers
