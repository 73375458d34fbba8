#include "net/QNMultipartBodyStream.h"

#include <QThread>

QNMultipartBodyStream::QNMultipartBodyStream(net::StringEncoding encoding) : m_encoding(encoding) {}

QNMultipartBodyStream::~QNMultipartBodyStream() = default;

void QNMultipartBodyStream::appendHTTPBodyPart(std::unique_ptr<QNHTTPBodyPart> part)
{
    m_parts.push_back(std::move(part));
}

void QNMultipartBodyStream::setInitialAndFinalBoundaries()
{
    if (m_parts.empty())
        return;
    for (auto& part : m_parts) {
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
    if ((mode & WriteOnly) || !QIODevice::open(ReadOnly | Unbuffered))
        return false;
    m_status = Open;
    setInitialAndFinalBoundaries();
    m_next = 0;
    m_current = nullptr;
    m_delivered = 0;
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
    return qint64(total > m_delivered ? total - m_delivered : 0) + QIODevice::bytesAvailable();
}

qint64 QNMultipartBodyStream::readData(char* data, qint64 maxlen)
{
    if (m_status == Closed || m_status != Open)
        return m_status == Closed ? 0 : -1;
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
            return read > 0 ? read : -1;
        }
        read += n;
        if (m_delay > 0)
            QThread::usleep(static_cast<unsigned long>(m_delay * 1e6));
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
    stream->setInitialAndFinalBoundaries();
    return stream;
}
