#pragma once
// Which account of this machine holds the other end of a loopback TCP connection. The kernel is
// asked about that one socket through its socket diagnostics (a NETLINK_SOCK_DIAG request naming
// both ends exactly), whose cost does not grow with the number of sockets another account keeps.
// Where the kernel offers no socket diagnostics, its tables of TCP sockets (/proc/net/tcp and
// /proc/net/tcp6) are read instead: once for every connection asked about together, each row
// matched as it comes, until the rows of all of them are found. The kernel prints a table piece
// by piece while connections come and go, so a reading is no one moment: it judges only
// connections made before it began, and only while they are still connected. Either way the
// peer's socket is the one whose local end is the connection's peer and whose remote end is our
// own end of it. A socket that no open file stands behind any more (closed by its program,
// waiting out its time; the kernel gives those inode 0, and some of them uid 0), or one that is
// not connected, names nobody.

#include <QByteArray>
#include <QHostAddress>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace QPLoopbackPeerOwner {

// A line longer than this names nobody.
inline constexpr qsizetype maximumLineBytes = 1024;
// How long the kernel may take to take a question or to answer it.
inline constexpr int kernelAnswerMilliseconds = 1000;
// A reading of the tables stops after this much of its thread's processor time, about what the
// kernel takes to print more than half a million rows; the next reading takes up where it stopped.
inline constexpr int readingMilliseconds = 1000;

// What is known of the owner of a connection's peer: settled, with the uid or with none when no
// open socket of the peer is found or the connection has ended; or unsettled, when only a new
// reading of the tables can tell.
struct Verdict {
    bool settled = false;
    std::optional<quint32> uid;
    bool operator==(const Verdict&) const = default;
};

// A connection taken from a listening socket, and how many were taken from it before this one.
struct Taken {
    int descriptor = -1;
    quint64 number = 0;
};

class Reading;

// A channel to the kernel's socket diagnostics. It sees the sockets of the network namespace of
// the thread that makes it, so it is made beside the listener whose connections it asks about.
// One thread asks at a time.
class Diagnostics {
public:
    // None stands for a kernel without socket diagnostics: only the tables are read.
    enum class Channel { Kernel, None };
    // The tables of TCP sockets over IPv4 and over IPv6, read in turn.
    using Tables = std::array<const char*, 2>;
    static constexpr Tables kernelTables{"/proc/net/tcp", "/proc/net/tcp6"};

    explicit Diagnostics(Channel channel = Channel::Kernel, Tables tables = kernelTables);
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
    // The verdicts on connections taken from the listening socket, `taken` of them so far. Where
    // the tables must be read, one reading serves every connection taken before it began and
    // every one waiting in the listener's queue then, which are the next ones taken (the queue
    // gives them up in the order they came); so a flood's connections wait behind a reading or
    // two, not one per round. A connection whose row a reading stopped short of is left
    // unsettled: it is given again in a later round, with the same number, and judged by a new
    // reading. The reading stops as soon as `closing` is set.
    std::vector<Verdict> judgeTaken(int listening, quint64 taken, std::span<const Taken> connections,
                                    const std::atomic<bool>* closing);
    // The uid of the socket whose local end is peerAddress:peerPort and whose remote end is
    // localAddress:localPort; none when no open socket is found so, or the two ends are not of
    // one family.
    std::optional<quint32> uidOfPeer(const QHostAddress& peerAddress, quint16 peerPort, const QHostAddress& localAddress,
                                     quint16 localPort);

private:
    // Reads the tables into the reading, until it has found the rows of every connection it is
    // made for, or the tables end, or its time is up, or `closing` is set. False when a table
    // cannot be read.
    bool read(Reading& reading, const std::atomic<bool>* closing);

    int m_socket = -1;
    quint32 m_sequence = 0;
    Tables m_tables;
    // The table a reading stopped short in, open where it stopped.
    int m_table = -1;
    size_t m_tableIndex = 0;
    // The last reading, for the connections that were waiting when it began.
    std::unique_ptr<Reading> m_kept;
};

// How many times this process has read the tables, each reading for all the connections asked
// about together, and how many bytes of them it has read: tests count the readings, and the work,
// that a connection waited for.
quint64 tableReadings();
quint64 tableBytesRead();

// The owner as the text of one table in the kernel's format names it; none when no line does,
// or when two disagree.
std::optional<quint32> uidInTable(const QByteArray& table, const QHostAddress& peerAddress, quint16 peerPort,
                                  const QHostAddress& localAddress, quint16 localPort);

} // namespace QPLoopbackPeerOwner
