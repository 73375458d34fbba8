/*
 * Serves the multipart body through QIODevice reads. readData walks the parts in order through
 * m_next and m_current, and m_delivered counts what has gone out so bytesAvailable can report the
 * rest. open must come first: it marks the first and last parts' boundaries and rewinds to the
 * first part. Throttled reads are capped at the packet size and set a deadline after each part
 * read. Until that deadline passes, reads return nothing, and one single-shot timer, reaching the
 * stream through the shared Waker, emits readyRead.
 */
#include "net/QNMultipartBodyStream.h"

#include <QMutex>
#include <QTimer>

#include <cmath>

// What a pause's timer reaches on the reading thread: the stream while it lives. The stream may
// go away on another thread (its owner's) while a timer is pending.
struct QNMultipartBodyStream::Waker {
    // Recursive, so a readyRead slot that deletes the stream can run the destructor, which takes
    // this same mutex, on the same thread.
    QRecursiveMutex mutex;
    QNMultipartBodyStream* stream = nullptr;
};

QNMultipartBodyStream::QNMultipartBodyStream(net::StringEncoding encoding)
    : m_encoding(encoding), m_waker(std::make_shared<Waker>())
{
    m_waker->stream = this;
}

QNMultipartBodyStream::~QNMultipartBodyStream()
{
    QMutexLocker lock(&m_waker->mutex);
    // Under the mutex, a timer that is emitting finishes first, and any later timer finds null and
    // does nothing.
    m_waker->stream = nullptr;
}

void QNMultipartBodyStream::appendHTTPBodyPart(std::unique_ptr<QNHTTPBodyPart> part)
{
    m_parts.push_back(std::move(part));
}

void QNMultipartBodyStream::setInitialAndFinalBoundaries()
{
    if (m_parts.empty())
        return;
    for (auto& part : m_parts) {
        // Cleared first, so calling again after more appends moves the flags; a single part gets
        // both.
        part->hasInitialBoundary = false;
        part->hasFinalBoundary = false;
    }
    m_parts.front()->hasInitialBoundary = true;
    m_parts.back()->hasFinalBoundary = true;
}

quint64 QNMultipartBodyStream::contentLength() const
{
    quint64 length = 0;
    for (const auto& part : m_parts)
        length += part->contentLength();
    return length;
}

bool QNMultipartBodyStream::open(OpenMode mode)
{
    if (m_status == Open)
        return true;
    // Unbuffered keeps QIODevice from reading ahead, so each read reaches readData with its packet
    // cap and pauses.
    if ((mode & WriteOnly) || !QIODevice::open(ReadOnly | Unbuffered))
        return false;
    m_status = Open;
    setInitialAndFinalBoundaries();
    m_next = 0;
    m_current = nullptr;
    m_delivered = 0;
    // A default deadline is already expired, so no pause is pending.
    m_pauseEnds = QDeadlineTimer();
    return true;
}

void QNMultipartBodyStream::close()
{
    m_status = Closed;
    QIODevice::close();
}

qint64 QNMultipartBodyStream::bytesAvailable() const
{
    if (m_status != Open)
        return QIODevice::bytesAvailable();
    const quint64 total = contentLength();
    // Clamped at zero when more bytes have gone out than the parts' lengths declare.
    return qint64(total > m_delivered ? total - m_delivered : 0) + QIODevice::bytesAvailable();
}

void QNMultipartBodyStream::announceWhenThePauseEnds()
{
    if (m_announcing)
        return;
    m_announcing = true;
    // Only one timer is pending at a time. QTimer takes an int of milliseconds, and an overdue
    // deadline still waits 1 ms.
    const qint64 wait = qBound(qint64(1), m_pauseEnds.remainingTime(), qint64(INT_MAX));
    // A timer of the reading thread (whose event loop runs): the reader hears it where it reads.
    QTimer::singleShot(int(wait), Qt::PreciseTimer, [waker = m_waker] {
        QMutexLocker lock(&waker->mutex);
        if (QNMultipartBodyStream* stream = waker->stream) {
            stream->m_announcing = false;
            emit stream->readyRead();
        }
    });
}

qint64 QNMultipartBodyStream::readData(char* data, qint64 maxlen)
{
    if (m_status == Closed || m_status != Open)
        return m_status == Closed ? 0 : -1;
    // The network thread reads the bodies of every request: a pause never sleeps on it.
    if (m_delay > 0 && !m_pauseEnds.hasExpired()) {
        announceWhenThePauseEnds();
        return 0;
    }
    const qint64 limit = qint64(qMin<quint64>(quint64(maxlen), m_packetSize));
    qint64 read = 0;
    while (read < limit) {
        if (!m_current || !m_current->hasBytesAvailable()) {
            if (m_next >= m_parts.size()) {
                m_current = nullptr;
                break;
            }
            m_current = m_parts[m_next++].get();
            continue;
        }
        const qint64 n = m_current->read(data + read, limit - read);
        if (n < 0) {
            m_streamError = m_current->readError();
            setErrorString(m_streamError);
            m_status = Error;
            // Bytes already copied are returned; the error status makes the next read fail.
            return read > 0 ? read : -1;
        }
        read += n;
        if (m_delay > 0) {
            const double seconds = qMin(m_delay, double(INT_MAX) / 1000.0);
            // The delay is split into whole seconds and nanoseconds, capped so its milliseconds
            // fit an int: 1.5 gives 1 s and 500000000 ns.
            m_pauseEnds.setPreciseRemainingTime(qint64(seconds), qint64((seconds - std::floor(seconds)) * 1e9),
                                                Qt::PreciseTimer);
            // Stops after one part read, so each read between pauses draws from a single part.
            break;
        }
        // A caller's stream with nothing to give right now: return what there is.
        if (n == 0 && m_current->phase() == QNBodyPhase)
            break;
    }
    m_delivered += quint64(read);
    return read;
}

std::unique_ptr<QNMultipartBodyStream> QNMultipartBodyStream::copy() const
{
    auto stream = std::make_unique<QNMultipartBodyStream>(m_encoding);
    for (const auto& part : m_parts)
        stream->appendHTTPBodyPart(part->copy());
    // Throttling settings are not copied; the copy starts at the defaults.
    stream->setInitialAndFinalBoundaries();
    return stream;
}
