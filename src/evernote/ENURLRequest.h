#pragma once
// The URL request and response as the Evernote client's connection operation takes and gives
// them: plain values (address, method, headers, body or body stream, time-out; status, headers,
// type) over the networking layer's request and response.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace net {
class URLRequest;
class URLResponse;
}

using ENHTTPHeaderList = QList<QPair<QByteArray, QByteArray>>;

struct ENURLRequest {
    // The time-out a request has unless one is set, in seconds.
    static constexpr double DefaultTimeoutInterval = 60.0;

    QUrl url;
    QByteArray httpMethod = "GET";
    ENHTTPHeaderList headers;
    QByteArray httpBody;
    // When set, the body is read from this device instead of httpBody.
    std::shared_ptr<QIODevice> httpBodyStream;
    double timeoutInterval = DefaultTimeoutInterval;

    ENURLRequest() = default;
    explicit ENURLRequest(QUrl u) : url(std::move(u)) {}
    static ENURLRequest fromURLRequest(const net::URLRequest& request);
    net::URLRequest toURLRequest() const;

    // Header names compare without regard to case; setting replaces, a null value removes.
    QByteArray valueForHTTPHeaderField(const QByteArray& name) const;
    void setValueForHTTPHeaderField(const QByteArray& value, const QByteArray& name);

    QString description() const;
};

struct ENURLResponse {
    QUrl url;
    // An HTTP response carries a status code and headers; other schemes give a plain response.
    bool isHTTP = false;
    int statusCode = 0;
    ENHTTPHeaderList headers;
    QString mimeType;
    // The IANA character-set name of the body, empty when the response names none.
    QString textEncodingName;
    // -1 when unknown.
    qint64 expectedContentLength = -1;

    static ENURLResponse fromURLResponse(const net::URLResponse& response);

    QByteArray valueForHTTPHeaderField(const QByteArray& name) const;
    // "ENHTTPURLResponse" or "ENURLResponse".
    QString className() const;
    QString description() const;
};
