#pragma once
// One Quillo per user and display: a launch first offers its files and working folder to the
// instance that is already running, over a local socket only the user can reach; when none
// answers (none runs, or a stale socket is left from a crash) the launch becomes the instance
// and listens for the launches after it.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString workingDirectory;
        QStringList arguments;  // the files named on the command line, as given
    };
    // Opens a request's files; answers the description of each failure (empty: all opened).
    using Handler = std::function<QStringList(const Request&)>;

    enum class Role { HandedOff, Running, Failed };

    static constexpr qint64 maximumMessageSize = 1 << 20;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // In the user's runtime folder, one per display.
    static QString defaultSocketPath();
    QString socketPath() const { return m_socketPath; }

    // Hands the request to the running instance (HandedOff, with the failures it reported), or
    // else starts listening with the handler (Running). Failed: neither was possible, and the
    // launch goes on as a lone instance.
    Role claim(const Request& request, const Handler& handler, QStringList* failures = nullptr);

    // The two halves of claim, without the lock that keeps two launches from both listening.
    // The running instance answers once it has opened the files, which can take a while when it
    // is busy starting up itself.
    std::optional<QStringList> handOff(const Request& request, int timeoutMilliseconds = 30000);
    bool listen(const Handler& handler);

    // The framing both sides speak: a 32-bit length, then the payload.
    static QByteArray encodeRequest(const Request& request);
    static std::optional<Request> decodeRequest(const QByteArray& payload);
    static QByteArray encodeReply(const QStringList& failures);
    static std::optional<QStringList> decodeReply(const QByteArray& payload);

private:
    void serve(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer m_server;
    Handler m_handler;
};
