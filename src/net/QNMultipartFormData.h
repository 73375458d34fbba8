#pragma once
// Building a streamed multipart/form-data body: form fields, bytes, files and caller streams
// become parts of a body stream that the finished request carries.

#include "net/QNMultipartBodyStream.h"
#include "net/URLRequest.h"

#include "platform/Error.h"

#include <QUrl>

#include <memory>

// What a caller fills in while a multipart request is built.
class QNMultipartFormData {
public:
    virtual ~QNMultipartFormData() = default;

    // File name from the URL, MIME type from its extension ("application/octet-stream" when unknown).
    virtual bool appendPartWithFileURL(const QUrl& fileURL, const QString& name, platform::Error* error) = 0;
    virtual bool appendPartWithFileURL(const QUrl& fileURL, const QString& name, const QString& fileName,
                                       const QString& mimeType, platform::Error* error) = 0;
    virtual void appendPartWithInputStream(std::shared_ptr<QIODevice> stream, const QString& name,
                                           const QString& fileName, quint64 length, const QString& mimeType) = 0;
    virtual void appendPartWithFileData(const QByteArray& data, const QString& name, const QString& fileName,
                                        const QString& mimeType) = 0;
    virtual void appendPartWithFormData(const QByteArray& data, const QString& name) = 0;
    virtual void appendPartWithHeaders(const net::HTTPHeaderFields& headers, const QByteArray& body) = 0;
    virtual void throttleBandwidthWithPacketSize(quint64 numberOfBytes, double delay) = 0;
};

class QNStreamingMultipartFormData : public QNMultipartFormData {
public:
    // With a new random boundary, "Boundary+" and sixteen upper-case hexadecimal digits.
    QNStreamingMultipartFormData(const net::URLRequest& request, net::StringEncoding encoding);
    // With the given boundary (tests, or a caller that must know it).
    QNStreamingMultipartFormData(const net::URLRequest& request, net::StringEncoding encoding, const QString& boundary);

    static QString makeBoundary();

    bool appendPartWithFileURL(const QUrl& fileURL, const QString& name, platform::Error* error) override;
    bool appendPartWithFileURL(const QUrl& fileURL, const QString& name, const QString& fileName,
                               const QString& mimeType, platform::Error* error) override;
    void appendPartWithInputStream(std::shared_ptr<QIODevice> stream, const QString& name, const QString& fileName,
                                   quint64 length, const QString& mimeType) override;
    void appendPartWithFileData(const QByteArray& data, const QString& name, const QString& fileName,
                                const QString& mimeType) override;
    void appendPartWithFormData(const QByteArray& data, const QString& name) override;
    void appendPartWithHeaders(const net::HTTPHeaderFields& headers, const QByteArray& body) override;
    void throttleBandwidthWithPacketSize(quint64 numberOfBytes, double delay) override;

    // The request with "Content-Type", "Content-Length" and the body stream, when there are parts;
    // unchanged otherwise.
    net::URLRequest requestByFinalizingMultipartFormData();

    QString boundary() const { return m_boundary; }
    std::shared_ptr<QNMultipartBodyStream> bodyStream() const { return m_bodyStream; }

private:
    void appendPart(net::HTTPHeaderFields headers, QNHTTPBodyPart::Body body, quint64 length);

    net::URLRequest m_request;
    net::StringEncoding m_encoding;
    QString m_boundary;
    std::shared_ptr<QNMultipartBodyStream> m_bodyStream;
};

namespace net {
// The MIME type for a file name's extension; "application/octet-stream" when there is none.
QString mimeTypeForFileName(const QString& fileName);
} // namespace net
