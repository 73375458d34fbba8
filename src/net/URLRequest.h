#pragma once
// A URL request as the connection operations send it: URL, method, header fields, and a body
// given as bytes or as a stream that is read while the request is sent.

#include "net/HTTPHeaderFields.h"

#include <QByteArray>
#include <QMetaType>
#include <QUrl>

#include <memory>

class QIODevice;

namespace net {

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(const QUrl& url) : m_url(url) {}

    QUrl url() const { return m_url; }
    void setURL(const QUrl& url) { m_url = url; }

    // "GET" unless set.
    QString httpMethod() const { return m_method; }
    void setHTTPMethod(const QString& method) { m_method = method; }

    const HTTPHeaderFields& allHTTPHeaderFields() const { return m_headers; }
    void setAllHTTPHeaderFields(const HTTPHeaderFields& headers) { m_headers = headers; }
    QString valueForHTTPHeaderField(const QString& name) const { return m_headers.value(name); }
    void setValueForHTTPHeaderField(const QString& value, const QString& name) { m_headers.setValue(name, value); }
    void addValueForHTTPHeaderField(const QString& value, const QString& name) { m_headers.addValue(name, value); }

    // A body as bytes; setting it drops a body stream, and the other way round.
    QByteArray httpBody() const { return m_body; }
    void setHTTPBody(const QByteArray& body);
    // A body read while sending: an open, readable device, read on the network thread.
    std::shared_ptr<QIODevice> httpBodyStream() const { return m_bodyStream; }
    void setHTTPBodyStream(std::shared_ptr<QIODevice> stream);

    double timeoutInterval() const { return m_timeout; }
    void setTimeoutInterval(double seconds) { m_timeout = seconds; }

    bool isNull() const { return m_url.isEmpty(); }
    // For logs: credentials in header fields are redacted.
    QString description() const;

    friend bool operator==(const URLRequest& a, const URLRequest& b)
    {
        return a.m_url == b.m_url && a.m_method == b.m_method && a.m_headers == b.m_headers && a.m_body == b.m_body &&
               a.m_bodyStream == b.m_bodyStream && a.m_timeout == b.m_timeout;
    }

private:
    QUrl m_url;
    QString m_method = QStringLiteral("GET");
    HTTPHeaderFields m_headers;
    QByteArray m_body;
    std::shared_ptr<QIODevice> m_bodyStream;
    double m_timeout = 60.0;
};

} // namespace net

Q_DECLARE_METATYPE(net::URLRequest)
