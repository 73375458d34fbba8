#include "net/ContentDecoder.h"

#include <QStringList>

#include <zlib.h>

#include <utility>

namespace net {

namespace {

enum class Coding { Gzip, Deflate, Other };

// The codings of a Content-Encoding value in the order they were applied, "identity" left out.
QList<Coding> codingsOf(const QString& contentEncoding)
{
    QList<Coding> codings;
    for (const QString& entry : contentEncoding.split(QLatin1Char(','))) {
        const QString coding = entry.trimmed().toLower();
        if (coding.isEmpty() || coding == QLatin1String("identity"))
            continue;
        if (coding == QLatin1String("gzip") || coding == QLatin1String("x-gzip"))
            codings << Coding::Gzip;
        else if (coding == QLatin1String("deflate"))
            codings << Coding::Deflate;
        else
            codings << Coding::Other;
    }
    return codings;
}

} // namespace

struct ContentDecoder::Stage {
    z_stream z{};
    bool open = false;
    bool deflate = false;    // a zlib-wrapped deflate stream, which may turn out to be raw deflate
    bool started = false;    // it gave output (or was restarted): no fallback any more
    bool ended = false;
    QByteArray seen;         // deflate: the input before the first output, to retry as raw data

    explicit Stage(bool isDeflate) : deflate(isDeflate)
    {
        // gzip: a gzip wrapper; deflate: a zlib wrapper, which some servers leave out (raw deflate).
        open = inflateInit2(&z, isDeflate ? MAX_WBITS : MAX_WBITS + 16) == Z_OK;
    }
    ~Stage()
    {
        if (open)
            inflateEnd(&z);
    }
    // Starts again on the same input as raw deflate (no wrapper).
    bool restartAsRawDeflate()
    {
        if (open)
            inflateEnd(&z);
        z = z_stream{};
        open = inflateInit2(&z, -MAX_WBITS) == Z_OK;
        deflate = false;
        started = true;
        return open;
    }
};

std::unique_ptr<ContentDecoder> ContentDecoder::forContentEncoding(const QString& contentEncoding, qint64 maximumSize)
{
    const QList<Coding> codings = codingsOf(contentEncoding);
    if (codings.isEmpty() || codings.contains(Coding::Other) || codings.size() > maximumCodings)
        return nullptr;
    std::vector<bool> deflateStages;
    for (auto it = codings.crbegin(); it != codings.crend(); ++it)
        deflateStages.push_back(*it == Coding::Deflate);
    return std::unique_ptr<ContentDecoder>(new ContentDecoder(deflateStages, maximumSize));
}

bool ContentDecoder::refusesContentEncoding(const QString& contentEncoding)
{
    const QList<Coding> codings = codingsOf(contentEncoding);
    return codings.size() > maximumCodings || (codings.size() > 1 && codings.contains(Coding::Other));
}

ContentDecoder::ContentDecoder(const std::vector<bool>& deflateStages, qint64 maximumSize) : m_maximumSize(maximumSize)
{
    for (const bool deflate : deflateStages) {
        m_stages.push_back(std::make_unique<Stage>(deflate));
        m_failed = m_failed || !m_stages.back()->open;
    }
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::isComplete() const
{
    for (const auto& stage : m_stages) {
        if (!stage->ended)
            return false;
    }
    return true;
}

bool ContentDecoder::fail()
{
    m_failed = true;
    return false;
}

bool ContentDecoder::decode(const QByteArray& piece, const Sink& sink)
{
    if (m_failed)
        return false;
    if (piece.isEmpty() || m_stages.front()->ended)
        return true;
    m_received += piece.size();
    QByteArray run;
    if (!inflateInto(0, piece.constData(), piece.size(), run, sink))
        return false;
    return flush(run, sink);
}

bool ContentDecoder::flush(QByteArray& run, const Sink& sink)
{
    if (run.isEmpty())
        return true;
    const QByteArray out = std::exchange(run, QByteArray());
    return sink(out) || fail();
}

// The final output: counted against the limits before it is kept.
bool ContentDecoder::take(const char* data, qsizetype size, QByteArray& run, const Sink& sink)
{
    m_produced += size;
    if (m_produced > ratioThreshold && m_produced > maximumRatio * m_received) {
        m_exceededRatio = true;
        return fail();
    }
    if (m_maximumSize > 0 && m_produced > m_maximumSize) {
        m_exceededSize = true;
        return fail();
    }
    if (run.isEmpty())
        run.reserve(runSize);
    run.append(data, size);
    return run.size() < runSize - 16384 || flush(run, sink);
}

bool ContentDecoder::inflateInto(std::size_t index, const char* data, qsizetype size, QByteArray& run, const Sink& sink)
{
    Stage& stage = *m_stages[index];
    if (stage.ended || size == 0)
        return true;
    if (stage.deflate && !stage.started) {
        // Kept for a retry as raw deflate; a body that gave nothing for this long is no such case.
        if (stage.seen.size() + size <= rawDeflateRetryBytes)
            stage.seen.append(data, size);
        else
            stage.started = true;
    }
    z_stream& z = stage.z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    char buffer[16384];
    while (z.avail_in > 0 && !stage.ended) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_DATA_ERROR && stage.deflate && !stage.started) {
            // No zlib wrapper: everything this stage was given so far, read again as raw deflate.
            const QByteArray seen = std::exchange(stage.seen, QByteArray());
            if (!stage.restartAsRawDeflate())
                return fail();
            return inflateInto(index, seen.constData(), seen.size(), run, sink);
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return fail();
        const qsizetype produced = qsizetype(sizeof buffer - z.avail_out);
        // Judged per buffer, before the bytes go on: one piece of a bomb inflates to gigabytes.
        // Every stage is held to the limits, so that one whose output the next stage consumes
        // without giving much (empty blocks) cannot run on without end either.
        const qint64 inflated = qint64(z.total_out);
        if (inflated > ratioThreshold && inflated > maximumRatio * qint64(z.total_in)) {
            m_exceededRatio = true;
            return fail();
        }
        if (m_maximumSize > 0 && inflated > m_maximumSize) {
            m_exceededSize = true;
            return fail();
        }
        if (produced > 0) {
            stage.started = true;
            stage.seen.clear();
            const bool kept = index + 1 < m_stages.size() ? inflateInto(index + 1, buffer, produced, run, sink)
                                                          : take(buffer, produced, run, sink);
            if (!kept)
                return false;
        }
        if (status == Z_STREAM_END)
            stage.ended = true;
        else if (status == Z_BUF_ERROR)
            break;
    }
    return true;
}

} // namespace net
