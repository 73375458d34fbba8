/*
 * Records HTTP requests and answers them from registered routes, on a thread of its own. start()
 * makes a thread whose function builds the QAbstractHttpServer subclass, listens on a free
 * loopback port and runs an event loop; a semaphore makes start() wait until the port is known.
 * Each request is turned into a RecordedRequest and passed to respond(). Under the mutex,
 * respond() records it and picks the first matching route, then calls the handler outside the
 * lock. The server writes the result back with a Content-Length, or resets the connection when
 * respond() gives nothing.
 */
#include "peers/RoutePeer.h"

#include "peers/RawPeer.h"

#include <QAbstractHttpServer>
#include <QEventLoop>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTimer>

namespace peers {

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    // Other methods, for example Connect or Trace, are recorded as "UNKNOWN", so no route naming a
    // method can match them.
    default: return "UNKNOWN";
    }
}
} // namespace

class RoutePeer::Server : public QAbstractHttpServer {
public:
    explicit Server(RoutePeer* peer) : m_peer(peer) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        RecordedRequest recorded;
        recorded.method = methodName(request.method());
        recorded.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        recorded.headers = request.headers();
        recorded.body = request.body();
        const std::optional<Response> response = m_peer->respond(recorded);
        // No response means the request limit was reached: the connection is reset, with no status
        // sent.
        if (!response) {
            socket->abort();
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        // The handler's integer is cast straight to a status code, so it must be one the responder
        // accepts.
        responder.writeStatusLine(QHttpServerResponder::StatusCode(response->status));
        bool hasLength = false;
        for (const auto& h : response->headers) {
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
                hasLength = true;
            responder.writeHeader(h.first, h.second);
        }
        // Added only when the handler gave none. The value is the byte size of the body as given.
        if (!hasLength)
            responder.writeHeader("Content-Length", QByteArray::number(response->body.size()));
        responder.writeBody(response->body);
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override { socket->abort(); }

private:
    RoutePeer* m_peer;
};

RoutePeer::RoutePeer() : RoutePeer(Options{}) {}

RoutePeer::RoutePeer(Options options) : m_options(std::move(options)) {}

RoutePeer::~RoutePeer()
{
    // m_thread is null when start() was never called. Otherwise quit() ends the loop and wait()
    // joins the thread, so the server is destroyed on its own thread before the routes and records
    // it reads go away.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void RoutePeer::route(const QByteArray& method, const QString& path, Handler handler)
{
    // Locked because respond() reads m_routes on the peer's thread.
    QMutexLocker lock(&m_mutex);
    m_routes.append({method, path, std::move(handler)});
}

bool RoutePeer::start()
{
    // A second call does not start another thread; it reports whether the first one got a port.
    if (m_thread)
        return m_port != 0;
    QSemaphore ready;
    // ready is touched only before release(), and start() does not return before acquire(), so the
    // reference to this local stays valid.
    m_thread.reset(QThread::create([this, &ready] {
        Server server(this);
        if (!m_options.ssl.localCertificate().isNull())
            server.sslSetup(m_options.ssl);
        // Port 0 lets the system pick a free port. A failed listen yields 0, which makes start()
        // and isListening-style checks report failure.
        m_port = server.listen(QHostAddress::LocalHost, 0);
        // The lifetime timer stops the peer even if the test never destroys it; quitting the
        // thread also ends the QEventLoop below.
        QTimer::singleShot(m_options.lifetimeMilliseconds, &server, [] { QThread::currentThread()->quit(); });
        // Released only after m_port is written, so the acquire in start() sees the final port.
        ready.release();
        QEventLoop loop;
        loop.exec();
    }));
    m_thread->setObjectName(QStringLiteral("RoutePeer"));
    m_thread->start();
    ready.acquire();
    return m_port != 0;
}

std::optional<RoutePeer::Response> RoutePeer::respond(const RecordedRequest& request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        // Once maximumRequests are recorded, later requests are neither recorded nor answered.
        // With the default of 256, the 257th is reset.
        if (m_requests.size() >= m_options.maximumRequests)
            return std::nullopt;
        m_requests.append(request);
        // The path is percent-decoded as UTF-8 before matching, so "/a%20b" matches a route "/a
        // b".
        const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path()));
        for (const Route& r : m_routes) {
            if (!r.method.isEmpty() && r.method != request.method)
                continue;
            const bool matches = r.path.endsWith(QLatin1Char('*')) ? path.startsWith(r.path.chopped(1)) : path == r.path;
            if (matches) {
                handler = r.handler;
                break;
            }
        }
    }
    if (!handler)
        return Response{404, {{"Content-Type", "text/plain"}}, "no route"};
    // Called outside the lock: QMutex is not recursive, so a handler may call requests() or
    // requestCount() without a deadlock.
    return handler(request);
}

QUrl RoutePeer::url(const QString& path) const
{
    // Uses the same test as start(), so the scheme agrees with whether TLS was set up.
    const QString scheme = m_options.ssl.localCertificate().isNull() ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
}

QList<RecordedRequest> RoutePeer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int RoutePeer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

bool RoutePeer::waitForRequests(int count, int milliseconds) const
{
    return spinUntil([&] { return requestCount() >= count; }, milliseconds);
}

} // namespace peers
