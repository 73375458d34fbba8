#include "LoopbackHTTPServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

QByteArray LoopbackRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

class LoopbackHTTPServer::Worker : public QObject {
public:
    Worker(Handler handler, std::optional<QSslConfiguration> tls) : m_handler(std::move(handler)), m_tls(std::move(tls)) {}

    quint16 listen()
    {
        if (m_tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*m_tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        m_server->setMaxPendingConnections(16);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this]() {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                serve(socket);
        });
        return m_server->serverPort();
    }

    QList<LoopbackRequest> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    void serve(QTcpSocket* socket)
    {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            // Requests are small and bounded: refuse anything absurd.
            if (buffer->size() > 16 * 1024 * 1024) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            LoopbackRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            {
                QMutexLocker lock(&m_mutex);
                m_requests.append(request);
            }
            const LoopbackResponse response = m_handler(request);
            if (response.delayMilliseconds < 0)
                return;
            QTimer::singleShot(response.delayMilliseconds, socket, [socket, response]() {
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
                if (!response.contentType.isEmpty())
                    out += "Content-Type: " + response.contentType + "\r\n";
                for (const auto& [name, value] : response.extraHeaders)
                    out += name + ": " + value + "\r\n";
                out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += response.body;
                socket->write(out);
                socket->disconnectFromHost();
            });
        });
    }

    Handler m_handler;
    std::optional<QSslConfiguration> m_tls;
    QTcpServer* m_server = nullptr;
    mutable QMutex m_mutex;
    QList<LoopbackRequest> m_requests;
};

LoopbackHTTPServer::LoopbackHTTPServer(Handler handler, std::optional<QSslConfiguration> tls) : m_tls(tls.has_value())
{
    m_thread.setObjectName(QStringLiteral("LoopbackHTTPServer"));
    m_worker = new Worker(std::move(handler), std::move(tls));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [this]() { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker]() { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl LoopbackHTTPServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(m_port).arg(path));
}

QList<LoopbackRequest> LoopbackHTTPServer::requests() const
{
    return m_worker->requests();
}
