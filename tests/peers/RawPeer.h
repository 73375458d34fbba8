#pragma once
// A scripted HTTP peer on 127.0.0.1 (a free port), on its own thread: it records the exact bytes
// of every request and answers each with a scripted reply (canned bytes, delays, chunks, gzip,
// abrupt closes, partial bodies, stalls). Plain TCP or TLS. It stops by itself after a number of
// requests or a time limit, and when destroyed.

#include "peers/RecordedRequest.h"
#include "peers/Reply.h"

#include <QMutex>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

namespace peers {

class RawPeer {
public:
    struct Options {
        // TLS when the configuration has a local certificate.
        QSslConfiguration ssl;
        // With TLS, and when this has a local certificate: what every connection after the first
        // presents (a server whose later connections show another certificate).
        QSslConfiguration sslAfterTheFirstConnection;
        int maximumRequests = 64;
        int lifetimeMilliseconds = 120000;
    };
    // Runs on the peer's thread: the reply to the request with this index (0 for the first).
    using Handler = std::function<Reply(const RecordedRequest& request, int index)>;

    RawPeer();
    explicit RawPeer(Options options);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Replies handed out in order when no handler is set; a request beyond them gets a 404.
    void enqueue(const Reply& reply);
    void setHandler(Handler handler);

    quint16 port() const { return m_port; }
    bool isListening() const { return m_port != 0; }
    // "http(s)://127.0.0.1:port" followed by the path (and query).
    QUrl url(const QString& path = QStringLiteral("/")) const;

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    int connectionCount() const;
    // Every byte that came in on any connection (after decryption), requests or not.
    qint64 bytesReceived() const;
    // Spins the calling thread's event loop until that many requests arrived or the time ran out.
    bool waitForRequests(int count, int milliseconds = 20000) const;

private:
    class Server;
    friend class Server;
    Reply replyFor(const RecordedRequest& request);

    Options m_options;
    std::unique_ptr<QThread> m_thread;
    Server* m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<RecordedRequest> m_requests;
    QList<Reply> m_queue;
    Handler m_handler;
    int m_connections = 0;
    qint64 m_bytesReceived = 0;
};

// Spins the calling thread's event loop until the condition holds or the time runs out.
bool spinUntil(const std::function<bool()>& condition, int milliseconds);

} // namespace peers
