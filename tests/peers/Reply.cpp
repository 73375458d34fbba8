/*
 * Builds the script of steps a raw peer plays for one request. Each builder appends an Action in
 * call order and returns the same Reply, so calls chain and the steps run in the order written.
 * The static helpers turn a whole response into Send steps: head() writes the status line and
 * headers, and http() and chunked() add the body framing. The gzip helpers are free functions that
 * return compressed bytes to use as a body, made with zlib's gzip wrapper (window bits plus 16).
 */
#include "peers/Reply.h"

#include <zlib.h>

namespace peers {

Reply& Reply::send(const QByteArray& bytes)
{
    actions.append({Step::Send, bytes, 0});
    return *this;
}

Reply& Reply::stream(const QByteArray& block, qint64 count)
{
    // Only the block is stored, together with its count, so a body of count × block size bytes
    // never exists in memory at once.
    actions.append({Step::Stream, block, 0, count});
    return *this;
}

Reply& Reply::trickle(const QByteArray& bytes, int millisecondsPerByte)
{
    // Each byte becomes a Delay then a one-byte Send, so trickle("ab", 10) gives Delay 10, Send
    // "a", Delay 10, Send "b": the pause comes before each byte, including the first.
    for (char byte : bytes)
        delay(millisecondsPerByte).send(QByteArray(1, byte));
    return *this;
}

Reply& Reply::delay(int milliseconds)
{
    actions.append({Step::Delay, {}, milliseconds});
    return *this;
}

Reply& Reply::close()
{
    actions.append({Step::Close, {}, 0});
    return *this;
}

Reply& Reply::abort()
{
    actions.append({Step::Abort, {}, 0});
    return *this;
}

Reply& Reply::stall()
{
    actions.append({Step::Stall, {}, 0});
    return *this;
}

QByteArray Reply::reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    // Any status not listed still gets a valid status line, for example "HTTP/1.1 418 Status".
    default: return "Status";
    }
}

QByteArray Reply::head(int status, const Headers& headers)
{
    // For example, head(404, {{"A", "b"}}) gives "HTTP/1.1 404 Not Found\r\nA: b\r\n\r\n". Headers
    // keep their given order and case.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    return out;
}

Reply Reply::http(int status, const Headers& headers, const QByteArray& body)
{
    Headers all = headers;
    bool hasLength = false;
    // A Transfer-Encoding header also suppresses the added length, so with it the caller must
    // frame the body itself.
    for (const auto& h : headers) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            hasLength = true;
    }
    // For example, http(200, {}, "hello") adds "Content-Length: 5".
    if (!hasLength)
        all.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size())));
    Reply r;
    r.send(head(status, all) + body);
    return r;
}

Reply Reply::chunked(int status, const Headers& headers, const QList<QByteArray>& chunks, int delayMilliseconds)
{
    Headers all = headers;
    // Appended after the caller's headers. The response carries no Content-Length, and the end of
    // the body is marked by the zero-size chunk.
    all.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
    Reply r;
    r.send(head(status, all));
    for (const QByteArray& chunk : chunks) {
        if (delayMilliseconds > 0)
            r.delay(delayMilliseconds);
        // Chunk sizes are in hexadecimal: a 26-byte chunk is sent as "1a\r\n", then its bytes,
        // then "\r\n". Any delay comes before each chunk, not after the head.
        r.send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    }
    // The zero-size last chunk with an empty trailer ends the body.
    r.send("0\r\n\r\n");
    return r;
}

QByteArray gzipCompress(const QByteArray& data)
{
    z_stream z{};
    // On an init failure the result is an empty array.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Output is sized from zlib's bound for this stream plus a margin, so one deflate call with
    // Z_FINISH can finish. If it cannot, the status is not Z_STREAM_END and the result is empty.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

QByteArray gzipOfZeros(qint64 count)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY);
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[65536];
    qint64 left = count;
    int flush = Z_NO_FLUSH;
    do {
        // Feeds at most 1 MiB of the shared zero buffer per round. Z_FINISH is passed only with
        // the last piece. A count of 0 makes a single round with an empty piece, giving a valid
        // gzip of nothing.
        const qint64 piece = qMin<qint64>(left, zeros.size());
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(piece);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

} // namespace peers
