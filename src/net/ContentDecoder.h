#pragma once
// Inflates a reply body sent with a gzip or deflate content coding, piece by piece as it arrives.
// Connections inflate every body here rather than leave it to Qt, whose decompression hands a
// body that does not inflate over as an empty one.
// A body is outside input: past a threshold it may not inflate beyond a ratio of the compressed
// bytes consumed, nor ever beyond the caller's maximum size, and the inflated bytes go to the
// caller in short runs, so that a small reply cannot exhaust memory.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace net {

class ContentDecoder {
public:
    // Takes the next run of inflated bytes; false stops the decoding (the decoder then fails).
    using Sink = std::function<bool(const QByteArray& run)>;

    // A decoder for "gzip", "x-gzip" or "deflate" whose whole output may not pass maximumSize
    // bytes; null for any other coding (including none).
    static std::unique_ptr<ContentDecoder> forContentEncoding(const QString& contentEncoding, qint64 maximumSize);
    ~ContentDecoder();

    // Inflated bytes past which the ratio is watched, and the ratio allowed.
    static constexpr qint64 ratioThreshold = 10LL * 1024 * 1024;
    static constexpr qint64 maximumRatio = 100;
    // The longest run handed to the sink at once.
    static constexpr qsizetype runSize = 256 * 1024;

    // Inflates the next piece into the sink; false when the data is corrupt, inflates beyond the
    // limits (then exceededRatio() or exceededSize() tells which), or the sink refused a run.
    bool decode(const QByteArray& piece, const Sink& sink);
    // True when the compressed stream ended properly.
    bool isComplete() const { return m_ended; }
    // A bomb: far more output than its input could honestly give.
    bool exceededRatio() const { return m_exceededRatio; }
    // More output than the caller takes at all.
    bool exceededSize() const { return m_exceededSize; }

private:
    ContentDecoder(bool deflate, qint64 maximumSize);
    bool restartAsRawDeflate(const QByteArray& piece, const Sink& sink);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_deflate = false;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
    bool m_exceededRatio = false;
    bool m_exceededSize = false;
    qint64 m_maximumSize = 0;
    QByteArray m_seen;   // deflate only: the bytes before the first output, to retry as raw data
};

} // namespace net
