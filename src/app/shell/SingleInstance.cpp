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
    if (std::optional<QStringList> reported = handOff(request)) {
        if (failures)
            *failures = *reported;
        return Role::HandedOff;
    }
    const bool listening = locked && listen(handler);
    return listening ? Role::Running : Role::Failed;
}

std::optional<QStringList> SingleInstance::handOff(const Request& request, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(std::min(timeoutMilliseconds, 5000)))
        return std::nullopt;  // no instance, or a socket left behind by one that is gone
    socket.write(framed(encodeRequest(request)));
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return std::nullopt;
    const std::optional<QByteArray> reply = readFramed(socket, timeoutMilliseconds);
    if (!reply)
        return std::nullopt;
    return decodeReply(*reply);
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
        const QStringList failures = m_handler ? m_handler(*request) : QStringList();
        if (guard) {
            guard->write(framed(encodeReply(failures)));
            guard->disconnectFromServer();
        }
    });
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
