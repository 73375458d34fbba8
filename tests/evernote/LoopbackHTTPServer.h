#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (any free port) running on its own thread, for tests of the
// Evernote transport: it reads each request whole, records it, and answers with what the handler
// returns. It serves only the loopback interface and stops when destroyed.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QThread>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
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
    ~LoopbackHTTPServer();

    quint16 port() const { return m_port; }
    QUrl url(const QString& path = QStringLiteral("/shard/s1/notestore")) const;
    QList<LoopbackRequest> requests() const;

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
};
