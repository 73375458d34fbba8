#include "net/ContentDecoder.h"

#include <zlib.h>

#include <utility>

namespace net {

struct ContentDecoder::Stream {
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

std::unique_ptr<ContentDecoder> ContentDecoder::forContentEncoding(const QString& contentEncoding, qint64 maximumSize)
{
    const QString coding = contentEncoding.trimmed().toLower();
    if (coding == QLatin1String("gzip") || coding == QLatin1String("x-gzip"))
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(false, maximumSize));
    if (coding == QLatin1String("deflate"))
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(true, maximumSize));
    return nullptr;
}

ContentDecoder::ContentDecoder(bool deflate, qint64 maximumSize)
    : m_stream(std::make_unique<Stream>()), m_deflate(deflate), m_maximumSize(maximumSize)
{
    // gzip: a gzip wrapper; deflate: a zlib wrapper, which some servers leave out (raw deflate).
    m_stream->open = inflateInit2(&m_stream->z, deflate ? MAX_WBITS : MAX_WBITS + 16) == Z_OK;
    m_failed = !m_stream->open;
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::decode(const QByteArray& piece, const Sink& sink)
{
    if (m_failed)
        return false;
    if (m_ended || piece.isEmpty())
        return true;
    if (m_deflate && !m_started)
        m_seen += piece;
    z_stream& z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    z.avail_in = uInt(piece.size());
    QByteArray run;
    char buffer[16384];
    // Hands the run over; false when the sink refused it.
    const auto flush = [&] {
        if (run.isEmpty())
            return true;
        const QByteArray out = std::exchange(run, QByteArray());
        if (sink(out))
            return true;
        m_failed = true;
        return false;
    };
    while (z.avail_in > 0 && !m_ended) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_DATA_ERROR && m_deflate && !m_started)
            return restartAsRawDeflate(m_seen, sink);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            m_failed = true;
            return false;
        }
        const qsizetype produced = qsizetype(sizeof buffer - z.avail_out);
        // Judged per buffer, before the bytes are kept: one piece of a bomb inflates to gigabytes.
        const qint64 inflated = qint64(z.total_out);
        if (inflated > ratioThreshold && inflated > maximumRatio * qint64(z.total_in))
            m_failed = m_exceededRatio = true;
        else if (m_maximumSize > 0 && inflated > m_maximumSize)
            m_failed = m_exceededSize = true;
        if (m_failed)
            return false;
        if (produced > 0) {
            if (run.isEmpty())
                run.reserve(runSize);
            run.append(buffer, produced);
            m_started = true;
            m_seen.clear();
            if (run.size() >= runSize - qsizetype(sizeof buffer) && !flush())
                return false;
        }
        if (status == Z_STREAM_END)
            m_ended = true;
        else if (status == Z_BUF_ERROR)
            break;
    }
    return flush();
}

bool ContentDecoder::restartAsRawDeflate(const QByteArray& piece, const Sink& sink)
{
    inflateEnd(&m_stream->z);
    m_stream->z = z_stream{};
    m_stream->open = inflateInit2(&m_stream->z, -MAX_WBITS) == Z_OK;
    m_deflate = false;   // no further fallback
    m_started = true;
    m_seen.clear();
    if (!m_stream->open) {
        m_failed = true;
        return false;
    }
    return decode(piece, sink);
}

} // namespace net
