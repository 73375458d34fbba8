#include "publishing/blogger/QPLoopbackListener.h"

#include "publishing/blogger/QPLoopbackPeerOwner.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

struct QPLoopbackListener::Shared {
    int listening = -1;
    // Tells the starting thread that connections wait in handedOver.
    int wakeUp = -1;
    // Tells the listener's thread to stop.
    int stop = -1;
    std::atomic<bool> closing{false};
    std::mutex mutex;
    std::deque<int> handedOver;

    ~Shared()
    {
        for (const int connection : handedOver)
            ::close(connection);
        if (wakeUp >= 0)
            ::close(wakeUp);
        if (stop >= 0)
            ::close(stop);
        if (listening >= 0)
            ::close(listening);
    }
};

namespace {

// Closes the connection with a reset: the peer hears nothing but that, and no socket of ours
// waits out its time in the kernel's table for it.
void reset(int connection)
{
    const linger abort{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(connection);
}

std::atomic<QPLoopbackPeerOwner::Diagnostics::Channel> peerOwnerChannel{QPLoopbackPeerOwner::Diagnostics::Channel::Kernel};

} // namespace

void QPLoopbackListener::setPeerOwnerChannelForTesting(QPLoopbackPeerOwner::Diagnostics::Channel channel)
{
    peerOwnerChannel = channel;
}

QPLoopbackListener::QPLoopbackListener(ConnectionHandler handler) : m_handler(std::move(handler)) {}

QPLoopbackListener::~QPLoopbackListener()
{
    close();
}

bool QPLoopbackListener::listen()
{
    if (m_shared)
        return isListening();
    auto shared = std::make_shared<Shared>();
    // Not blocking: the thread takes every connection waiting, then judges them.
    shared->listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    shared->wakeUp = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    shared->stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (shared->listening < 0 || shared->wakeUp < 0 || shared->stop < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The longest queue the system allows, so that a flood does not fill it, and turn the user's
    // browser away for a second, while the thread waits for a processor.
    if (::bind(shared->listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(shared->listening, SOMAXCONN) != 0
        || ::getsockname(shared->listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);

    // Made here, beside the listening socket, so that it asks in the same network namespace.
    QPLoopbackPeerOwner::Diagnostics diagnostics(peerOwnerChannel.load());
    const quint32 ownAccount = quint32(::geteuid());
    m_thread = std::thread([shared, diagnostics = std::move(diagnostics), ownAccount]() mutable {
        // Connections taken and not yet judged, in the order they were taken.
        std::vector<QPLoopbackPeerOwner::Taken> taken;
        taken.reserve(connectionsJudgedTogether);
        quint64 takenCount = 0;
        const auto closeTaken = [&taken] {
            for (const QPLoopbackPeerOwner::Taken& connection : taken)
                ::close(connection.descriptor);
            taken.clear();
        };
        for (;;) {
            // Connections the last round left unsettled are judged again at once.
            pollfd waits[] = {{shared->listening, POLLIN, 0}, {shared->stop, POLLIN, 0}};
            if ((::poll(waits, 2, taken.empty() ? -1 : 0) < 0 && errno != EINTR) || shared->closing.load()) {
                closeTaken();
                return;
            }
            // Every connection waiting now, up to the bound.
            bool outOfDescriptors = false;
            while (taken.size() < size_t(connectionsJudgedTogether)) {
                const int connection = ::accept4(shared->listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    taken.push_back({connection, takenCount++});
                    continue;
                }
                if (errno == EINTR)
                    continue;
                // Its place in the queue is counted all the same: the connections after it keep
                // theirs.
                if (errno == ECONNABORTED) {
                    ++takenCount;
                    continue;
                }
                if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK) {
                    closeTaken();
                    return;
                }
                // No descriptor or memory for now: the rest wait in the queue.
                outOfDescriptors = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
                break;
            }
            if (taken.empty()) {
                if (outOfDescriptors) {
                    const timespec pause{0, 50 * 1000 * 1000};
                    ::nanosleep(&pause, nullptr);
                }
                continue;
            }
            const std::vector<QPLoopbackPeerOwner::Verdict> verdicts =
                diagnostics.judgeTaken(shared->listening, takenCount, taken, &shared->closing);
            if (shared->closing.load()) {
                closeTaken();
                return;
            }
            bool handedOver = false;
            size_t unsettled = 0;
            for (size_t i = 0; i < taken.size(); ++i) {
                if (!verdicts[i].settled) {
                    taken[unsettled++] = taken[i];
                    continue;
                }
                if (verdicts[i].uid != ownAccount) {
                    reset(taken[i].descriptor);
                    continue;
                }
                const std::lock_guard lock(shared->mutex);
                shared->handedOver.push_back(taken[i].descriptor);
                handedOver = true;
            }
            taken.resize(unsettled);
            if (handedOver) {
                const quint64 one = 1;
                [[maybe_unused]] const ssize_t written = ::write(shared->wakeUp, &one, sizeof one);
            }
        }
    });

    m_notifier = new QSocketNotifier(shared->wakeUp, QSocketNotifier::Read);
    // The handler may close the listener: what the slot needs, it holds itself.
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [shared, handler = m_handler] {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t read = ::read(shared->wakeUp, &count, sizeof count);
        for (;;) {
            int connection;
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->handedOver.empty())
                    return;
                connection = shared->handedOver.front();
                shared->handedOver.pop_front();
            }
            if (shared->closing.load()) {
                ::close(connection);
                continue;
            }
            auto* socket = new QTcpSocket();
            if (!socket->setSocketDescriptor(connection)) {
                delete socket;
                ::close(connection);
                continue;
            }
            handler(socket);
        }
    });
    m_shared = std::move(shared);
    return true;
}

bool QPLoopbackListener::isListening() const
{
    return m_shared && !m_shared->closing.load();
}

quint16 QPLoopbackListener::port() const
{
    return m_port;
}

void QPLoopbackListener::close()
{
    if (!m_shared || m_shared->closing.exchange(true))
        return;
    // Stops the listening at once, and wakes the thread out of its wait for connections.
    ::shutdown(m_shared->listening, SHUT_RDWR);
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_shared->stop, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    {
        const std::lock_guard lock(m_shared->mutex);
        for (const int connection : m_shared->handedOver)
            ::close(connection);
        m_shared->handedOver.clear();
    }
    if (m_notifier) {
        // Perhaps called from the notifier's own slot: it goes once control is back in the loop.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
}
