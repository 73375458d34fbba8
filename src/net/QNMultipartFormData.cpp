/*
 * Builds a streamed multipart/form-data request. Each append method checks its arguments and
 * builds the part's Content-Disposition header, plus Content-Type for files. It hands them with a
 * body to appendPart, which stamps the shared boundary and encoding and adds the part to the one
 * body stream. Finalizing marks the first and last parts' boundaries, sets Content-Type and
 * Content-Length on the request, and attaches the stream.
 */
#include "net/QNMultipartFormData.h"

#include "net/NetworkingErrors.h"

#include "platform/Localization.h"
#include "platform/Precondition.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

using namespace net;

namespace net {
QString mimeTypeForFileName(const QString& fileName)
{
    // Matches by extension only, so the file need not exist: "photo.png" gives "image/png".
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // No match yields Qt's default type, which is spelled out here; a name with no extension, like
    // "notes", also lands here.
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}
} // namespace net

namespace {
platform::Error fileURLError(const char* message)
{
    return platform::Error(QuilloNetworkingErrorDomain, platform::URLErrorBadURL,
                           {{platform::LocalizedFailureReasonKey, networkingString(QString::fromUtf8(message))}});
}

HTTPHeaderFields fileHeaders(const QString& name, const QString& fileName, const QString& mimeType)
{
    HTTPHeaderFields headers;
    // Both values go in one arg call, so a name containing "%2" is not itself substituted. They
    // are quoted as given: name "avatar" and file "a.png" give form-data; name="avatar";
    // filename="a.png".
    headers.setValue(QStringLiteral("Content-Disposition"),
                     QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName));
    headers.setValue(QStringLiteral("Content-Type"), mimeType);
    return headers;
}
} // namespace

QNStreamingMultipartFormData::QNStreamingMultipartFormData(const URLRequest& request, StringEncoding encoding)
    : QNStreamingMultipartFormData(request, encoding, makeBoundary())
{
}

QNStreamingMultipartFormData::QNStreamingMultipartFormData(const URLRequest& request, StringEncoding encoding,
                                                           const QString& boundary)
    : m_request(request), m_encoding(encoding), m_boundary(boundary),
      m_bodyStream(std::make_shared<QNMultipartBodyStream>(encoding))
{
}

QString QNStreamingMultipartFormData::makeBoundary()
{
    QRandomGenerator* random = QRandomGenerator::system();
    // Two 32-bit values, each zero-padded to eight hex digits, give sixteen digits; 0x1a2b becomes
    // "00001a2b" before upper-casing.
    const QString digits = QStringLiteral("%1%2")
                               .arg(random->generate(), 8, 16, QLatin1Char('0'))
                               .arg(random->generate(), 8, 16, QLatin1Char('0'));
    return QStringLiteral("Boundary+") + digits.toUpper();
}

bool QNStreamingMultipartFormData::appendPartWithFileURL(const QUrl& fileURL, const QString& name, platform::Error* error)
{
    QUILLO_PRECONDITION(!fileURL.isEmpty(), "fileURL");
    QUILLO_PRECONDITION(!name.isNull(), "name");
    // The last path component names the file: a URL for /tmp/report.pdf gives "report.pdf" and a
    // type from its extension.
    const QString fileName = QFileInfo(fileURL.path()).fileName();
    return appendPartWithFileURL(fileURL, name, fileName, mimeTypeForFileName(fileName), error);
}

bool QNStreamingMultipartFormData::appendPartWithFileURL(const QUrl& fileURL, const QString& name,
                                                         const QString& fileName, const QString& mimeType,
                                                         platform::Error* error)
{
    QUILLO_PRECONDITION(!fileURL.isEmpty(), "fileURL");
    QUILLO_PRECONDITION(!name.isNull(), "name");
    QUILLO_PRECONDITION(!fileName.isNull(), "fileName");
    QUILLO_PRECONDITION(!mimeType.isNull(), "mimeType");
    // Each check fails by returning false and filling error when a pointer is given; no part is
    // appended.
    if (!fileURL.isLocalFile()) {
        if (error)
            *error = fileURLError("Expected URL to be a file URL");
        return false;
    }
    const QFileInfo info(fileURL.toLocalFile());
    // A directory and a missing path both count as unreachable.
    if (!info.exists() || !info.isFile()) {
        if (error)
            *error = fileURLError("File URL not reachable.");
        return false;
    }
    // Only the file's size is taken now, as the part's length; the part keeps the URL as its body.
    appendPart(fileHeaders(name, fileName, mimeType), fileURL, quint64(info.size()));
    return true;
}

void QNStreamingMultipartFormData::appendPartWithInputStream(std::shared_ptr<QIODevice> stream, const QString& name,
                                                             const QString& fileName, quint64 length,
                                                             const QString& mimeType)
{
    QUILLO_PRECONDITION(!name.isNull(), "name");
    QUILLO_PRECONDITION(!fileName.isNull(), "fileName");
    QUILLO_PRECONDITION(!mimeType.isNull(), "mimeType");
    // The caller's length is taken as given, and the stream is moved into the part.
    appendPart(fileHeaders(name, fileName, mimeType), std::move(stream), length);
}

void QNStreamingMultipartFormData::appendPartWithFileData(const QByteArray& data, const QString& name,
                                                          const QString& fileName, const QString& mimeType)
{
    QUILLO_PRECONDITION(!name.isNull(), "name");
    QUILLO_PRECONDITION(!fileName.isNull(), "fileName");
    QUILLO_PRECONDITION(!mimeType.isNull(), "mimeType");
    appendPartWithHeaders(fileHeaders(name, fileName, mimeType), data);
}

void QNStreamingMultipartFormData::appendPartWithFormData(const QByteArray& data, const QString& name)
{
    QUILLO_PRECONDITION(!name.isNull(), "name");
    HTTPHeaderFields headers;
    headers.setValue(QStringLiteral("Content-Disposition"), QStringLiteral("form-data; name=\"%1\"").arg(name));
    appendPartWithHeaders(headers, data);
}

void QNStreamingMultipartFormData::appendPartWithHeaders(const HTTPHeaderFields& headers, const QByteArray& body)
{
    appendPart(headers, body, quint64(body.size()));
}

void QNStreamingMultipartFormData::appendPart(HTTPHeaderFields headers, QNHTTPBodyPart::Body body, quint64 length)
{
    // Every part gets this builder's encoding and boundary, so all parts of one body agree.
    auto part = std::make_unique<QNHTTPBodyPart>();
    part->stringEncoding = m_encoding;
    part->headers = std::move(headers);
    part->boundary = m_boundary;
    part->body = std::move(body);
    part->bodyContentLength = length;
    m_bodyStream->appendHTTPBodyPart(std::move(part));
}

void QNStreamingMultipartFormData::throttleBandwidthWithPacketSize(quint64 numberOfBytes, double delay)
{
    // Set on the stream itself, so it applies to reads made after this call, including after
    // finalizing.
    m_bodyStream->setNumberOfBytesInPacket(numberOfBytes);
    m_bodyStream->setDelay(delay);
}

URLRequest QNStreamingMultipartFormData::requestByFinalizingMultipartFormData()
{
    // Without parts the request gets no multipart headers and no body stream.
    if (m_bodyStream->isEmpty())
        return m_request;
    // Marked again here, since parts may have been appended after an earlier call.
    m_bodyStream->setInitialAndFinalBoundaries();
    m_request.setValueForHTTPHeaderField(QStringLiteral("multipart/form-data; boundary=%1").arg(m_boundary),
                                         QStringLiteral("Content-Type"));
    // Computed from the parts as they stand at this call.
    m_request.setValueForHTTPHeaderField(QString::number(m_bodyStream->contentLength()), QStringLiteral("Content-Length"));
    // The request shares the stream with this builder rather than copying it.
    m_request.setHTTPBodyStream(m_bodyStream);
    return m_request;
}
