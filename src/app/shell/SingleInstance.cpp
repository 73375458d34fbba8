#include "app/shell/SingleInstance.h"

#include "platform/Bundle.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 requestMagic = 0x51524551;  // "QREQ"
constexpr quint32 replyMagic = 0x51524550;    // "QREP"
constexpr quint32 protocolVersion = 1;

QByteArray framed(const QByteArray& payload)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << quint32(payload.size());
    message.append(payload);
    return message;
}

// Reads one framed message, waiting up to the timeout; none when it is cut short or too long.
std::optional<QByteArray> readFramed(QLocalSocket& socket, int timeoutMilliseconds)
{
    auto waitFor = [&](qint64 bytes) {
        while (socket.bytesAvailable() < bytes) {
            if (!socket.waitForReadyRead(timeoutMilliseconds))
                return false;
        }
        return true;
    };
    if (!waitFor(4))
        return std::nullopt;
    quint32 length = 0;
    QDataStream(socket.read(4)) >> length;
    if (length > SingleInstance::maximumMessageSize || !waitFor(length))
        return std::nullopt;
    return socket.read(length);
}

// The user who runs the process at the other end of the socket.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

SingleInstance::~SingleInstance() { m_server.close(); }

QString SingleInstance::defaultSocketPath()
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (display.isEmpty())
        display = QStringLiteral("none");
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/')
           + platform::Bundle::bundleIdentifier() + QLatin1Char('-') + display + QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::claim(const Request& request, const Handler& handler, QStringList* failures)
{
    // Two launches at once must not both find no instance and both listen.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    const bool locked = lock.tryLock(10000);
    switch (handOff(request, failures)) {
    case HandOff::Received:
        return Role::HandedOff;
    case HandOff::Unanswered:
        // Taking its socket over would make a second instance beside one that still runs.
        return Role::Unanswered;
    case HandOff::NoInstance:
        break;
    }
    const bool listening = locked && listen(handler);
    return listening ? Role::Running : Role::Failed;
}

SingleInstance::HandOff SingleInstance::handOff(const Request& request, QStringList* failures, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(std::min(timeoutMilliseconds, 5000)))
        return HandOff::NoInstance;  // no instance, or a socket left behind by one that is gone
    socket.write(framed(encodeRequest(request)));
    const bool written = socket.waitForBytesWritten(timeoutMilliseconds);
    const std::optional<QByteArray> reply = written ? readFramed(socket, timeoutMilliseconds) : std::nullopt;
    const std::optional<QStringList> reported = reply ? decodeReply(*reply) : std::nullopt;
    if (reported) {
        if (failures)
            *failures = *reported;
        return HandOff::Received;
    }
    // Hung up on without a word: the instance is ending, or ended.
    if (socket.state() != QLocalSocket::ConnectedState)
        return HandOff::NoInstance;
    return HandOff::Unanswered;
}

bool SingleInstance::listen(const Handler& handler)
{
    m_handler = handler;
    // The socket is made readable and writable by the user alone, from its first moment on (the
    // runtime folder is the user's own as well).
    const mode_t previous = ::umask(S_IXUSR | S_IRWXG | S_IRWXO);
    bool listening = m_server.listen(m_socketPath);
    // Nobody answered on it: what is there is left from an instance that ended abruptly.
    if (!listening && m_server.serverError() == QAbstractSocket::AddressInUseError
        && QLocalServer::removeServer(m_socketPath))
        listening = m_server.listen(m_socketPath);
    ::umask(previous);
    return listening;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(*socket)) {
        socket->abort();
        return;
    }
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
        if (!guard || guard->property("quilloServed").toBool())
            return;
        if (guard->bytesAvailable() < 4)
            return;
        quint32 length = 0;
        QDataStream(guard->peek(4)) >> length;
        if (length > maximumMessageSize) {
            guard->abort();
            return;
        }
        if (guard->bytesAvailable() < qint64(length) + 4)
            return;
        guard->read(4);
        const std::optional<Request> request = decodeRequest(guard->read(length));
        if (!request) {
            guard->abort();
            return;
        }
        guard->setProperty("quilloServed", true);
        // The launch is told at once that its request arrived, and ends; the files are opened
        // once this handler has returned, so that no question asked meanwhile runs inside the
        // socket's own signal while the socket goes away beneath it.
        guard->write(framed(encodeReply({})));
        guard->disconnectFromServer();
        m_waiting.append(*request);
        QMetaObject::invokeMethod(this, &SingleInstance::takeNextRequest, Qt::QueuedConnection);
    });
}

void SingleInstance::takeNextRequest()
{
    // One request at a time: a request that asks a question runs an event loop of its own, in
    // which the next one waits for its turn.
    if (m_handling || m_waiting.isEmpty())
        return;
    const Request request = m_waiting.takeFirst();
    m_handling = true;
    if (m_handler)
        m_handler(request);
    m_handling = false;
    if (!m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &SingleInstance::takeNextRequest, Qt::QueuedConnection);
}

QByteArray SingleInstance::encodeRequest(const Request& request)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << requestMagic << protocolVersion << request.workingDirectory << request.arguments;
    return payload;
}

std::optional<SingleInstance::Request> SingleInstance::decodeRequest(const QByteArray& payload)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 version = 0;
    Request request;
    in >> magic >> version >> request.workingDirectory >> request.arguments;
    if (in.status() != QDataStream::Ok || magic != requestMagic || version != protocolVersion || !in.atEnd())
        return std::nullopt;
    return request;
}

QByteArray SingleInstance::encodeReply(const QStringList& failures)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << replyMagic << failures;
    return payload;
}

std::optional<QStringList> SingleInstance::decodeReply(const QByteArray& payload)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QStringList failures;
    in >> magic >> failures;
    if (in.status() != QDataStream::Ok || magic != replyMagic)
        return std::nullopt;
    return failures;
}
