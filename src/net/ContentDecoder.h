#pragma once
// Inflates a reply body sent with a gzip or deflate content coding, piece by piece as it arrives.
// Connections inflate every body here rather than leave it to Qt, whose decompression hands a
// body that does not inflate over as an empty one.
// A body is outside input: past a threshold it may not inflate beyond a ratio of the compressed
// bytes consumed, nor ever beyond an absolute size, so a small reply cannot exhaust memory.

#include <QByteArray>
#include <QString>

#include <memory>

namespace net {

class ContentDecoder {
public:
    // A decoder for "gzip", "x-gzip" or "deflate"; null for any other coding (including none).
    static std::unique_ptr<ContentDecoder> forContentEncoding(const QString& contentEncoding);
    ~ContentDecoder();

    // Inflated bytes past which the ratio is watched, the ratio allowed, and the largest body.
    static constexpr qint64 ratioThreshold = 10LL * 1024 * 1024;
    static constexpr qint64 maximumRatio = 100;
    static constexpr qint64 maximumInflatedSize = 512LL * 1024 * 1024;

    // Appends the inflated bytes of the next piece to *out; false when the data is corrupt or
    // inflates beyond the limits (then exceededLimits() tells which).
    bool decode(const QByteArray& piece, QByteArray* out);
    // True when the compressed stream ended properly.
    bool isComplete() const { return m_ended; }
    bool exceededLimits() const { return m_exceeded; }

private:
    explicit ContentDecoder(bool deflate);
    bool restartAsRawDeflate(const QByteArray& piece, QByteArray* out);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_deflate = false;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
    bool m_exceeded = false;
    QByteArray m_seen;   // deflate only: the bytes before the first output, to retry as raw data
};

} // namespace net
