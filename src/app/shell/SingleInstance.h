#pragma once
// One Quillo per user and display: a launch first offers its files and working folder to the
// instance that is already running, over a local socket only the user can reach; when none
// runs (or a stale socket is left from a crash) the launch becomes the instance and listens for
// the launches after it. The running instance confirms a request as soon as it has read it and
// opens the files afterwards, from its event loop: a question about a file, or the window of a
// long reading, never keeps the later launch waiting, and never runs while the socket is busy.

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
    // Opens a request's files, telling the user of each failure; it may ask questions. Requests
    // are handed to it one at a time, in the order they came.
    using Handler = std::function<void(const Request&)>;

    // Unanswered: an instance runs but did not confirm the request in time (it is stuck); the
    // request is left with it, and this launch does not become a second instance.
    enum class Role { HandedOff, Running, Failed, Unanswered };
    enum class HandOff { Received, NoInstance, Unanswered };

    static constexpr qint64 maximumMessageSize = 1 << 20;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // In the user's runtime folder, one per display.
    static QString defaultSocketPath();
    QString socketPath() const { return m_socketPath; }

    // Hands the request to the running instance (HandedOff, with the failures it reported: none
    // from an instance of this version, which tells its user itself), or else starts listening
    // with the handler (Running). Failed: neither was possible, and the launch goes on as a lone
    // instance.
    Role claim(const Request& request, const Handler& handler, QStringList* failures = nullptr);

    // The two halves of claim, without the lock that keeps two launches from both listening.
    // The running instance answers as soon as its event loop turns, which can take a while when
    // it is busy starting up itself.
    HandOff handOff(const Request& request, QStringList* failures = nullptr, int timeoutMilliseconds = 30000);
    bool listen(const Handler& handler);

    // The framing both sides speak: a 32-bit length, then the payload.
    static QByteArray encodeRequest(const Request& request);
    static std::optional<Request> decodeRequest(const QByteArray& payload);
    // A reply is a list of failures; an empty one says the request was received.
    static QByteArray encodeReply(const QStringList& failures);
    static std::optional<QStringList> decodeReply(const QByteArray& payload);

private:
    void serve(QLocalSocket* socket);
    // Runs the handler on the oldest request waiting, from the event loop.
    void takeNextRequest();

    QString m_socketPath;
    QLocalServer m_server;
    Handler m_handler;
    QList<Request> m_waiting;
    bool m_handling = false;
};
