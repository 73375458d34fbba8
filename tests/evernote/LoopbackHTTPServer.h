#pragma once
// The loopback peer as the Evernote transport's tests speak to it: each request is answered with
// what the handler returns, as a whole response that closes the connection. It is a raw peer
// (tests/peers) on 127.0.0.1 and stops when destroyed.

#include "peers/RawPeer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct LoopbackRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
};

struct LoopbackResponse {
    int status = 200;
    QByteArray contentType = "application/x-thrift";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    // Milliseconds to wait before answering; -1 never answers (the connection stays open).
    int delayMilliseconds = 0;
};

class LoopbackHTTPServer {
public:
    using Handler = std::function<LoopbackResponse(const LoopbackRequest&)>;

    // With a TLS configuration the server speaks HTTPS.
    explicit LoopbackHTTPServer(Handler handler, std::optional<QSslConfiguration> tls = std::nullopt);

    quint16 port() const { return m_peer.port(); }
    QUrl url(const QString& path = QStringLiteral("/shard/s1/notestore")) const;
    QList<LoopbackRequest> requests() const;

private:
    peers::RawPeer m_peer;
};
