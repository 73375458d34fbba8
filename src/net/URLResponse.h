#pragma once
// The response a connection delivered: its URL, MIME type, text encoding and expected length,
// and for HTTP the status code and header fields.

#include "net/HTTPHeaderFields.h"

#include <QMetaType>
#include <QUrl>

namespace net {

class URLResponse {
public:
    URLResponse() = default;

    // A response read from HTTP header fields; MIME type, text encoding and length follow them.
    static URLResponse http(const QUrl& url, int statusCode, const HTTPHeaderFields& headers);
    // A response of another scheme (a file, data): no status code and no header fields.
    static URLResponse other(const QUrl& url, const QString& mimeType, qint64 expectedContentLength,
                             const QString& textEncodingName = {});

    bool isNull() const { return m_url.isEmpty() && !m_http; }
    bool isHTTP() const { return m_http; }
    QUrl url() const { return m_url; }
    // Lower case, without parameters; empty when the response named none.
    QString mimeType() const { return m_mimeType; }
    // The charset parameter; empty when none was given.
    QString textEncodingName() const { return m_textEncodingName; }
    // -1 when unknown.
    qint64 expectedContentLength() const { return m_expectedContentLength; }
    int statusCode() const { return m_statusCode; }
    const HTTPHeaderFields& allHeaderFields() const { return m_headers; }

    QString description() const;

private:
    QUrl m_url;
    bool m_http = false;
    int m_statusCode = 0;
    QString m_mimeType;
    QString m_textEncodingName;
    qint64 m_expectedContentLength = -1;
    HTTPHeaderFields m_headers;
};

} // namespace net

Q_DECLARE_METATYPE(net::URLResponse)
