#pragma once
// Inflates a reply body sent with gzip or deflate content codings, piece by piece as it arrives.
// Connections inflate every body here rather than leave it to Qt, whose decompression hands a
// body that does not inflate over as an empty one.
// A body is outside input: past a threshold it may not inflate beyond a ratio of the compressed
// bytes consumed, nor ever beyond the caller's maximum size, and the inflated bytes go to the
// caller in short runs, so that a small reply cannot exhaust memory.
// Codings may be stacked ("gzip, gzip": applied in the order listed); they are undone in the
// reverse order, each inflating the output of the one after it.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace net {

class ContentDecoder {
public:
    // Takes the next run of inflated bytes; false stops the decoding (the decoder then fails).
    using Sink = std::function<bool(const QByteArray& run)>;

    // The most codings stacked on one body that are undone.
    static constexpr int maximumCodings = 4;

    // A decoder for a Content-Encoding list of "gzip", "x-gzip" or "deflate" codings ("identity"
    // and empty entries count as none) whose whole output may not pass maximumSize bytes; null
    // when no coding is listed, and for a single coding of another kind, whose body is passed on
    // as it is (the caller may have asked for it by its own Accept-Encoding).
    static std::unique_ptr<ContentDecoder> forContentEncoding(const QString& contentEncoding, qint64 maximumSize);
    // Whether a body with these codings cannot be taken: stacked codings of which one is of
    // another kind, or more than maximumCodings. Undoing the others would still leave a body
    // that is not what it claims to be.
    static bool refusesContentEncoding(const QString& contentEncoding);
    ~ContentDecoder();

    // Inflated bytes past which the ratio is watched, and the ratio allowed.
    static constexpr qint64 ratioThreshold = 10LL * 1024 * 1024;
    static constexpr qint64 maximumRatio = 100;
    // The longest run handed to the sink at once.
    static constexpr qsizetype runSize = 256 * 1024;
    // The most bytes of a deflate body kept before its first output, to read again as raw deflate
    // when the zlib wrapper turns out to be missing.
    static constexpr qsizetype rawDeflateRetryBytes = 64 * 1024;

    // Inflates the next piece into the sink; false when the data is corrupt, inflates beyond the
    // limits (then exceededRatio() or exceededSize() tells which), or the sink refused a run.
    bool decode(const QByteArray& piece, const Sink& sink);
    // True when every compressed stream ended properly.
    bool isComplete() const;
    // A bomb: far more output than its input could honestly give.
    bool exceededRatio() const { return m_exceededRatio; }
    // More output than the caller takes at all.
    bool exceededSize() const { return m_exceededSize; }

private:
    struct Stage;
    ContentDecoder(const std::vector<bool>& deflateStages, qint64 maximumSize);
    bool inflateInto(std::size_t index, const char* data, qsizetype size, QByteArray& run, const Sink& sink);
    bool take(const char* data, qsizetype size, QByteArray& run, const Sink& sink);
    bool flush(QByteArray& run, const Sink& sink);
    bool fail();

    // In decoding order: the coding applied last comes first.
    std::vector<std::unique_ptr<Stage>> m_stages;
    bool m_failed = false;
    bool m_exceededRatio = false;
    bool m_exceededSize = false;
    qint64 m_maximumSize = 0;
    qint64 m_received = 0;   // compressed bytes given to decode
    qint64 m_produced = 0;   // bytes of the final output
};

} // namespace net
