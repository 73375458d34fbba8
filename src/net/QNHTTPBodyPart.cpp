/*
 * Streams one multipart part as a sequence of phases: opening boundary, header lines, body,
 * closing boundary. m_phase holds the current phase and an offset counts the bytes of that phase
 * already sent. read copies as many bytes as fit and moves through the phases as each is used up.
 * The body device is made lazily from bytes, a local file or a caller's stream; it is opened when
 * the header phase ends and closed when the body phase ends. contentLength adds up the same pieces
 * that read emits.
 */
#include "net/QNHTTPBodyPart.h"

#include <QBuffer>
#include <QFile>

namespace {
// The line ending for header lines and boundaries.
const char CRLF[] = "\r\n";

QByteArray encoded(const QString& text, net::StringEncoding encoding)
{
    // Falls back to UTF-8 when the part's encoding cannot hold the text.
    return net::encodeString(text, encoding).value_or(text.toUtf8());
}
} // namespace

QNHTTPBodyPart::QNHTTPBodyPart()
{
    // m_phase starts at 0, so this first transition takes the default branch to the
    // opening-boundary phase and clears the offset.
    transitionToNextPhase();
}

QNHTTPBodyPart::~QNHTTPBodyPart()
{
    if (m_inputStream && m_inputStream->isOpen())
        m_inputStream->close();
}

std::shared_ptr<QIODevice> QNHTTPBodyPart::inputStream()
{
    // Made once and then reused, so every read continues on the same device.
    if (m_inputStream)
        return m_inputStream;
    if (const auto* data = std::get_if<QByteArray>(&body)) {
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(*data);
        m_inputStream = buffer;
    } else if (const auto* url = std::get_if<QUrl>(&body)) {
        // A URL that is not a local file leaves the stream null, and readBody then fails.
        if (url->isLocalFile())
            m_inputStream = std::make_shared<QFile>(url->toLocalFile());
    } else if (const auto* stream = std::get_if<std::shared_ptr<QIODevice>>(&body)) {
        m_inputStream = *stream;
    }
    return m_inputStream;
}

QByteArray QNHTTPBodyPart::initialBoundaryData() const
{
    // Only the first part opens with a bare boundary line; later parts start with CRLF, which ends
    // the previous body. With boundary B, the first part sends "--B\r\n" and the others
    // "\r\n--B\r\n".
    const QString text = hasInitialBoundary ? QStringLiteral("--%1\r\n").arg(boundary)
                                            : QStringLiteral("\r\n--%1\r\n").arg(boundary);
    return encoded(text, stringEncoding);
}

QByteArray QNHTTPBodyPart::finalBoundaryData() const
{
    // Only the last part sends the closing "\r\n--B--\r\n"; every other part adds no bytes here.
    return hasFinalBoundary ? encoded(QStringLiteral("\r\n--%1--\r\n").arg(boundary), stringEncoding) : QByteArray();
}

QString QNHTTPBodyPart::stringForHeaders() const
{
    QString text;
    for (const auto& field : headers.fields())
        text += QStringLiteral("%1: %2%3").arg(field.first, field.second, QLatin1String(CRLF));
    text += QLatin1String(CRLF);
    return text;
}

quint64 QNHTTPBodyPart::contentLength() const
{
    // The body counts as bodyContentLength, not the device's real size; readBody caps its reads at
    // that figure, so the total stays equal to what read sends.
    return quint64(initialBoundaryData().size()) + quint64(encoded(stringForHeaders(), stringEncoding).size()) +
           bodyContentLength + quint64(finalBoundaryData().size());
}

bool QNHTTPBodyPart::hasBytesAvailable() const
{
    // After the final phase, the closed input makes this false.
    if (m_phase == QNFinalBoundaryPhase)
        return true;
    return !m_inputClosed;
}

qint64 QNHTTPBodyPart::read(char* buffer, qint64 length)
{
    // Each test sees the phase that the step before it left, so one call can cross several phases
    // in order. When the buffer fills partway through, the offset resumes there on the next call.
    qint64 total = 0;
    if (m_phase == QNEncapsulationBoundaryPhase)
        total += readData(initialBoundaryData(), buffer + total, length - total);
    if (m_phase == QNHeaderPhase)
        total += readData(encoded(stringForHeaders(), stringEncoding), buffer + total, length - total);
    if (m_phase == QNBodyPhase) {
        const qint64 n = readBody(buffer + total, length - total);
        // A body error ends the call with -1, and readError holds the reason.
        if (n < 0)
            return -1;
        total += n;
    }
    if (m_phase == QNFinalBoundaryPhase) {
        const QByteArray closing = finalBoundaryData();
        // Once the closing bytes are used up, the transition returns the phase to the opening
        // boundary.
        total += readData(closing, buffer + total, length - total);
    }
    return total;
}

qint64 QNHTTPBodyPart::readData(const QByteArray& data, char* buffer, qint64 length)
{
    // The bytes of this phase not yet sent; the offset counts what earlier calls took.
    const qint64 available = qint64(data.size()) - qint64(m_phaseReadOffset);
    const qint64 n = qMax<qint64>(0, qMin(available, length));
    if (n > 0)
        memcpy(buffer, data.constData() + m_phaseReadOffset, size_t(n));
    m_phaseReadOffset += quint64(n);
    // The transition also fires for empty data, so an empty phase is passed over without copying
    // anything.
    if (m_phaseReadOffset >= quint64(data.size()))
        transitionToNextPhase();
    return n;
}

qint64 QNHTTPBodyPart::readBody(char* buffer, qint64 length)
{
    // Never more than the announced length, so that the request's Content-Length stays true
    // even when a file grew after it was added.
    const qint64 wanted = qMin<qint64>(length, qint64(bodyContentLength - m_bodyBytesRead));
    qint64 n = 0;
    if (wanted > 0) {
        auto stream = inputStream();
        if (!stream) {
            m_readError = QStringLiteral("The part's body cannot be read.");
            return -1;
        }
        n = stream->read(buffer, wanted);
        if (n < 0) {
            m_readError = stream->errorString();
            return -1;
        }
        m_bodyBytesRead += quint64(n);
        // A zero read from a random-access device, or from one at its end, means the data ran out.
        // A sequential device not yet at its end may simply have nothing ready, and 0 is returned.
        if (n == 0 && (!stream->isSequential() || stream->atEnd())) {
            // The body ended before its announced length: the request would be malformed.
            m_readError = QStringLiteral("The part's body ended before its announced length.");
            return -1;
        }
    }
    // Also true on the first call for a zero-length body, so the phase moves on without the device
    // being read.
    if (m_bodyBytesRead >= bodyContentLength)
        transitionToNextPhase();
    return n;
}

void QNHTTPBodyPart::transitionToNextPhase()
{
    switch (m_phase) {
    case QNEncapsulationBoundaryPhase:
        m_phase = QNHeaderPhase;
        break;
    case QNHeaderPhase: {
        auto stream = inputStream();
        // The device is opened only here, as the header phase ends, just before its bytes are
        // needed.
        if (stream && !stream->isOpen())
            stream->open(QIODevice::ReadOnly);
        m_phase = QNBodyPhase;
        break;
    }
    case QNBodyPhase:
        if (m_inputStream && m_inputStream->isOpen())
            m_inputStream->close();
        // Marked closed even when there was no device, which is what hasBytesAvailable tests.
        m_inputClosed = true;
        m_phase = QNFinalBoundaryPhase;
        break;
    // Covers both the starting phase 0 and the end of the final phase.
    default:
        m_phase = QNEncapsulationBoundaryPhase;
        break;
    }
    m_phaseReadOffset = 0;
}

std::unique_ptr<QNHTTPBodyPart> QNHTTPBodyPart::copy() const
{
    // The new part starts in the opening-boundary phase with no device of its own.
    // hasInitialBoundary and hasFinalBoundary are not copied and stay false. A stream body is the
    // same shared device in both parts.
    auto part = std::make_unique<QNHTTPBodyPart>();
    part->stringEncoding = stringEncoding;
    part->headers = headers;
    part->bodyContentLength = bodyContentLength;
    part->body = body;
    part->boundary = boundary;
    return part;
}
