#pragma once
// A route-style HTTP peer on Qt HttpServer, on 127.0.0.1 (a free port) and its own thread:
// handlers answer requests by method and path, and every request is recorded. Plain or TLS.
// It stops after a number of requests or a time limit, and when destroyed.

#include "peers/RecordedRequest.h"
#include "peers/Reply.h"

#include <QMutex>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

namespace peers {

class RoutePeer {
public:
    struct Response {
        int status = 200;
        Headers headers;
        QByteArray body;
    };
    // Runs on the peer's thread.
    using Handler = std::function<Response(const RecordedRequest& request)>;
    struct Options {
        QSslConfiguration ssl;   // TLS when it has a local certificate
        int maximumRequests = 256;
        int lifetimeMilliseconds = 120000;
    };

    RoutePeer();
    explicit RoutePeer(Options options);
    ~RoutePeer();
    RoutePeer(const RoutePeer&) = delete;
    RoutePeer& operator=(const RoutePeer&) = delete;

    // An empty method matches every method. Routes are matched on the path, without the query,
    // in the order they were added; a path ending in "*" matches every path with that prefix.
    void route(const QByteArray& method, const QString& path, Handler handler);
    // Starts listening; add the routes first.
    bool start();

    quint16 port() const { return m_port; }
    QUrl url(const QString& path = QStringLiteral("/")) const;
    QList<RecordedRequest> requests() const;
    int requestCount() const;
    bool waitForRequests(int count, int milliseconds = 20000) const;

private:
    class Server;
    friend class Server;
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    std::optional<Response> respond(const RecordedRequest& request);

    Options m_options;
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<Route> m_routes;
    QList<RecordedRequest> m_requests;
};

} // namespace peers
