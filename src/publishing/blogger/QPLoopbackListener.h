#pragma once
// A listener on 127.0.0.1, on a port the system picks, that hears only the account it runs as.
// Any account of the machine can connect to 127.0.0.1, and as often as it likes: so connections
// are taken, and their peers' owners asked of the kernel, on a thread of the listener's own. A
// connection whose peer belongs to another account, or whose owner cannot be found, is reset
// there before a byte of it is read; the main thread never meets it, so a flood of them costs the
// event loop nothing. The queue of connections not yet taken is as long as the system allows, so
// that a flood does not fill it; the thread takes a bounded number of them at a time and judges
// them together. Where the kernel answers no socket questions, one reading of its tables serves
// every connection waiting in the queue when it began, round after round as they are taken, so the
// user's own connections wait behind a reading or two, not behind one per round, nor one per
// connection of another account; a connection a reading leaves unsettled is kept for the next
// round's. They reach the handler on the thread that started the listener, one socket each.

#include "publishing/blogger/QPLoopbackPeerOwner.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <thread>

class QSocketNotifier;
class QTcpSocket;

class QPLoopbackListener {
public:
    // A connection from the user's own account; the handler owns the socket.
    using ConnectionHandler = std::function<void(QTcpSocket* connection)>;

    explicit QPLoopbackListener(ConnectionHandler handler);
    ~QPLoopbackListener();
    QPLoopbackListener(const QPLoopbackListener&) = delete;
    QPLoopbackListener& operator=(const QPLoopbackListener&) = delete;

    // Starts listening; false when no port could be had.
    bool listen();
    bool isListening() const;
    quint16 port() const;
    // Stops listening at once: the port refuses connections from now on, a reading of the tables
    // under way stops, and a connection taken but not yet handed over is closed. The handler is
    // not called again.
    void close();

    // At most this many connections are taken and judged together: few, since each holds one of
    // the process's descriptors until it is judged.
    static constexpr int connectionsJudgedTogether = 256;
    // The channel that listeners started from now on ask the owners of connections through.
    // Tests set None to have the tables read, as where the kernel answers no socket questions.
    static void setPeerOwnerChannelForTesting(QPLoopbackPeerOwner::Diagnostics::Channel channel);

private:
    struct Shared;

    ConnectionHandler m_handler;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    QSocketNotifier* m_notifier = nullptr;
    quint16 m_port = 0;
};
