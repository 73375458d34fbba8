#pragma once
// Which account of this machine holds the other end of a loopback TCP connection. The kernel is
// asked about that one socket through its socket diagnostics (a NETLINK_SOCK_DIAG request naming
// both ends exactly), whose cost does not grow with the number of sockets another account keeps.
// Where the kernel offers no socket diagnostics, its tables of TCP sockets (/proc/net/tcp and
// /proc/net/tcp6) are read instead: once for every connection asked about together, each row
// matched as it comes, up to a bound in rows. Each reading walks the kernel's whole hash of
// connections, however few rows it holds, so one reading serves many connections. Either way the
// peer's socket is the one whose local end is the connection's peer and whose remote end is our
// own end of it. A socket that no open file stands behind any more (closed by its program,
// waiting out its time; the kernel gives those inode 0, and some of them uid 0), or one that is
// not connected, names nobody.

#include <QByteArray>
#include <QHostAddress>

#include <optional>
#include <span>
#include <vector>

namespace QPLoopbackPeerOwner {

// At most this many rows of the two tables are read at a time (about half a second's work for the
// kernel and us); a connection whose row has not come by then names nobody. A line longer than
// this names nobody.
inline constexpr qint64 maximumTableRows = 500000;
inline constexpr qsizetype maximumLineBytes = 1024;
// How long the kernel may take to take a question or to answer it.
inline constexpr int kernelAnswerMilliseconds = 1000;

// A channel to the kernel's socket diagnostics. It sees the sockets of the network namespace of
// the thread that makes it, so it is made beside the listener whose connections it asks about.
// One thread asks at a time.
class Diagnostics {
public:
    // None stands for a kernel without socket diagnostics: only the tables are read.
    enum class Channel { Kernel, None };
    explicit Diagnostics(Channel channel = Channel::Kernel);
    ~Diagnostics();
    Diagnostics(Diagnostics&& other) noexcept;
    Diagnostics& operator=(Diagnostics&&) = delete;
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // The uid of the peer of the connected socket; none when no open socket of the peer is found
    // or the connection has ended.
    std::optional<quint32> uidOfPeer(int connectionDescriptor);
    // The same for each of the connected sockets, in their order; the tables, where they must be
    // read, are read once for all of them.
    std::vector<std::optional<quint32>> uidsOfPeers(std::span<const int> connectionDescriptors);
    // The uid of the socket whose local end is peerAddress:peerPort and whose remote end is
    // localAddress:localPort; none when no open socket is found so, or the two ends are not of
    // one family.
    std::optional<quint32> uidOfPeer(const QHostAddress& peerAddress, quint16 peerPort, const QHostAddress& localAddress,
                                     quint16 localPort);

private:
    int m_socket = -1;
    quint32 m_sequence = 0;
};

// How many times this process has read the tables, each reading for all the connections asked
// about together: tests count the readings that a connection waited for.
quint64 tableReadings();

// The owner as the text of one table in the kernel's format names it; none when no line does,
// or when two disagree.
std::optional<quint32> uidInTable(const QByteArray& table, const QHostAddress& peerAddress, quint16 peerPort,
                                  const QHostAddress& localAddress, quint16 localPort);

} // namespace QPLoopbackPeerOwner
