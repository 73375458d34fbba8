/*
 * Runs a scripted HTTP or HTTPS peer on its own thread: a Server there listens on a loopback port,
 * splits each connection's bytes into requests, records them under the shared mutex and plays back
 * the actions of a Reply. The test thread scripts replies and reads counters through the locked
 * accessors. On one connection a new request is parsed only after the previous reply has finished
 * playing. The constructor blocks until the port is known, and the thread ends on destruction or
 * once lifetimeMilliseconds pass.
 */
#include "peers/RawPeer.h"

#include "peers/HTTPRequestParser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSemaphore>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace peers {

// Runs the calling thread's events in slices of up to 10 ms with a 1 ms sleep between checks, so
// queued signals still arrive; returns false once the deadline passes without the condition
// holding.
bool spinUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lives on the peer's thread: accepts connections, parses requests, plays replies.
class RawPeer::Server : public QObject {
public:
    Server(RawPeer* peer, const Options& options) : m_peer(peer), m_options(options)
    {
        // A non-null local certificate selects TLS; otherwise the server is plain TCP.
        if (!options.ssl.localCertificate().isNull()) {
            auto* ssl = new QSslServer(this);
            ssl->setSslConfiguration(options.ssl);
            if (!options.sslAfterTheFirstConnection.localCertificate().isNull()) {
                // The first connection has taken its configuration: every later one gets the other.
                connect(ssl, &QSslServer::startedEncryptionHandshake, this, [this, ssl] {
                    ssl->setSslConfiguration(m_options.sslAfterTheFirstConnection);
                });
            }
            m_server = ssl;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::newConnection, this, &Server::accept);
        // TLS connections become available only once their handshake is done.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &Server::accept);
        // Port 0 lets the system choose; port() reports the chosen one, or 0 if listening failed.
        m_server->listen(QHostAddress::LocalHost, 0);
        // Ends the thread's event loop after the lifetime even when the peer is never destroyed.
        QTimer::singleShot(options.lifetimeMilliseconds, this, [] { QThread::currentThread()->quit(); });
    }

    quint16 port() const { return m_server->isListening() ? m_server->serverPort() : 0; }

private:
    // Per-connection state, shared by the lambdas through shared_ptr so it outlives each callback;
    // the QPointer reads as null once the socket is deleted. playing holds off parsing while a
    // reply runs, stalled holds it off for good, and streamBlock with streamLeft track a Stream
    // step in progress.
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        QList<Reply::Action> pending;
        bool playing = false;
        bool stalled = false;
        QByteArray streamBlock;
        qint64 streamLeft = 0;
    };

    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            {
                QMutexLocker lock(&m_peer->m_mutex);
                ++m_peer->m_connections;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onData(connection); });
            // Writes more blocks whenever the socket reports progress, but only while a stream is
            // still active.
            const auto pumpIfStreaming = [this, connection] {
                if (connection->streamLeft > 0)
                    pump(connection);
            };
            connect(socket, &QTcpSocket::bytesWritten, this, pumpIfStreaming);
            // A TLS socket tells of plain bytes as it encrypts them, not as they leave.
            if (auto* ssl = qobject_cast<QSslSocket*>(socket))
                connect(ssl, &QSslSocket::encryptedBytesWritten, this, pumpIfStreaming);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Picks up bytes that arrived before readyRead was connected.
            onData(connection);
        }
    }

    void onData(const std::shared_ptr<Connection>& connection)
    {
        if (!connection->socket)
            return;
        const QByteArray bytes = connection->socket->readAll();
        {
            QMutexLocker lock(&m_peer->m_mutex);
            m_peer->m_bytesReceived += bytes.size();
        }
        connection->buffer += bytes;
        handleNext(connection);
    }

    void handleNext(const std::shared_ptr<Connection>& connection)
    {
        if (connection->playing || connection->stalled || !connection->socket)
            return;
        std::optional<RecordedRequest> request = takeRequest(connection->buffer);
        if (!request)
            return;
        int index = 0;
        {
            QMutexLocker lock(&m_peer->m_mutex);
            index = int(m_peer->m_requests.size());
            // Beyond maximumRequests the connection is aborted and the request is not recorded.
            if (index >= m_options.maximumRequests) {
                connection->socket->abort();
                return;
            }
            m_peer->m_requests.append(*request);
        }
        // Called after the lock is released because replyFor locks the same mutex itself; the
        // handler thus runs unlocked.
        const Reply reply = m_peer->replyFor(*request);
        Q_UNUSED(index);
        connection->pending = reply.actions;
        connection->playing = true;
        play(connection);
    }

    void play(const std::shared_ptr<Connection>& connection)
    {
        // Send steps run back to back; Stream and Delay return and resume later through pump or
        // the timer; Close, Abort and Stall drop the remaining actions and leave playing set, so
        // no further request on this connection is handled.
        while (connection->socket && !connection->pending.isEmpty()) {
            const Reply::Action action = connection->pending.takeFirst();
            switch (action.step) {
            case Reply::Step::Send:
                connection->socket->write(action.bytes);
                connection->socket->flush();
                break;
            case Reply::Step::Stream:
                connection->streamBlock = action.bytes;
                connection->streamLeft = action.count;
                pump(connection);
                return;
            case Reply::Step::Delay:
                QTimer::singleShot(action.milliseconds, this, [this, connection] { play(connection); });
                return;
            case Reply::Step::Close:
                connection->socket->disconnectFromHost();
                connection->pending.clear();
                return;
            case Reply::Step::Abort:
                connection->socket->abort();
                connection->pending.clear();
                return;
            case Reply::Step::Stall:
                connection->stalled = true;
                connection->pending.clear();
                return;
            }
        }
        // The reply is done: parsing resumes with any request already waiting in the buffer.
        connection->playing = false;
        handleNext(connection);
    }

    // Keeps a few blocks queued on the socket until the stream is sent, then plays on.
    void pump(const std::shared_ptr<Connection>& connection)
    {
        QTcpSocket* socket = connection->socket;
        // A vanished or disconnected socket abandons the stream, and play is not resumed.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            connection->streamLeft = 0;
            return;
        }
        // Writes until at least four blocks' worth is waiting, counting TLS ciphertext not yet
        // sent; e.g. with 1000-byte blocks writing stops once 4000 bytes wait. An empty block
        // counts as one byte so the bound stays positive.
        const qint64 queued = 4 * qMax<qint64>(connection->streamBlock.size(), 1);
        auto* ssl = qobject_cast<QSslSocket*>(socket);
        const auto waiting = [&] { return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0); };
        while (connection->streamLeft > 0 && waiting() < queued) {
            socket->write(connection->streamBlock);
            --connection->streamLeft;
        }
        if (connection->streamLeft == 0)
            play(connection);
    }

    RawPeer* m_peer;
    Options m_options;
    QTcpServer* m_server = nullptr;
};

RawPeer::RawPeer() : RawPeer(Options{}) {}

RawPeer::RawPeer(Options options) : m_options(std::move(options))
{
    QSemaphore ready;
    // The Server lives on the new thread's stack, so its sockets and timers belong to that thread;
    // m_server is cleared after the loop ends and before the Server is destroyed.
    m_thread.reset(QThread::create([this, &ready] {
        Server server(this, m_options);
        m_server = &server;
        m_port = server.port();
        ready.release();
        QEventLoop loop;
        loop.exec();
        m_server = nullptr;
    }));
    m_thread->setObjectName(QStringLiteral("RawPeer"));
    m_thread->start();
    // Waits until the port is set, so url() is valid as soon as construction returns.
    ready.acquire();
}

RawPeer::~RawPeer()
{
    // Stops the event loop and waits, so the Server and its sockets are destroyed on their own
    // thread before the members they use go away.
    m_thread->quit();
    m_thread->wait();
}

void RawPeer::enqueue(const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(reply);
}

void RawPeer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

// A handler, when set, takes precedence over queued replies and gets the zero-based index of this
// request, the one most recently recorded; without it, queued replies are used first in, first
// out, and then a 404.
Reply RawPeer::replyFor(const RecordedRequest& request)
{
    Handler handler;
    int index = 0;
    {
        QMutexLocker lock(&m_mutex);
        handler = m_handler;
        index = int(m_requests.size()) - 1;
        if (!handler) {
            if (!m_queue.isEmpty())
                return m_queue.takeFirst();
            return Reply::http(404, {{"Content-Type", "text/plain"}}, "no reply scripted");
        }
    }
    return handler(request, index);
}

QUrl RawPeer::url(const QString& path) const
{
    // The scheme follows whether TLS was configured; the host is the loopback address the server
    // listens on.
    const QString scheme = m_options.ssl.localCertificate().isNull() ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
}

QList<RecordedRequest> RawPeer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int RawPeer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

int RawPeer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

qint64 RawPeer::bytesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesReceived;
}

bool RawPeer::waitForRequests(int count, int milliseconds) const
{
    // Polls on the calling thread while running its events, so signals queued to that thread are
    // still delivered during the wait.
    return spinUntil([&] { return requestCount() >= count; }, milliseconds);
}

} // namespace peers
