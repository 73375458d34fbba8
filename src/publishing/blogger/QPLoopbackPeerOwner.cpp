#include "publishing/blogger/QPLoopbackPeerOwner.h"

#include <QTcpSocket>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One end of a connection: the address as IPv6 (an IPv4 address in its mapped form, as a dual
// socket lists it in tcp6) and the port.
struct End {
    std::array<quint8, 16> address{};
    quint16 port = 0;
    bool operator==(const End&) const = default;
};

std::optional<End> endOf(const QHostAddress& address, quint16 port)
{
    End end;
    end.port = port;
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        end.address[10] = 0xff;
        end.address[11] = 0xff;
        for (int i = 0; i < 4; ++i)
            end.address[12 + i] = quint8(v4 >> (24 - 8 * i));
        return end;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    std::memcpy(end.address.data(), v6.c, 16);
    return end;
}

std::optional<quint32> hexNumber(const char* text, qsizetype length)
{
    if (length <= 0 || length > 8)
        return std::nullopt;
    quint32 value = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value << 4 | quint32(digit);
    }
    return value;
}

std::optional<quint64> decimalNumber(const QByteArray& text, quint64 maximum)
{
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        if (value > (maximum - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// "0100007F:1F90" or 32 hex digits and a port. The kernel prints each 32-bit word of the address
// as the number it is in this machine's byte order, so the word's bytes in memory are the
// address's bytes in network order.
std::optional<End> tableEnd(const QByteArray& field)
{
    const qsizetype colon = field.indexOf(':');
    if (colon != 8 && colon != 32)
        return std::nullopt;
    if (field.size() - colon - 1 != 4)
        return std::nullopt;
    const auto port = hexNumber(field.constData() + colon + 1, 4);
    if (!port)
        return std::nullopt;
    End end;
    end.port = quint16(*port);
    const int words = int(colon / 8);
    quint8* bytes = words == 1 ? end.address.data() + 12 : end.address.data();
    for (int i = 0; i < words; ++i) {
        const auto word = hexNumber(field.constData() + 8 * i, 8);
        if (!word)
            return std::nullopt;
        const quint32 value = *word;
        std::memcpy(bytes + 4 * i, &value, 4);
    }
    if (words == 1) {
        end.address[10] = 0xff;
        end.address[11] = 0xff;
    }
    return end;
}

// Looks through the lines of the tables for the peer's socket.
class Search {
public:
    Search(const End& peer, const End& local) : m_peer(peer), m_local(local) {}

    void line(const QByteArray& text)
    {
        // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
        const QList<QByteArray> fields = text.simplified().split(' ');
        if (fields.size() < 10)
            return;
        const auto local = tableEnd(fields.at(1));
        if (!local || *local != m_peer)
            return;
        const auto remote = tableEnd(fields.at(2));
        if (!remote || *remote != m_local)
            return;
        const auto inode = decimalNumber(fields.at(9), std::numeric_limits<quint64>::max());
        if (inode && *inode == 0)
            return;   // no open socket behind it
        const auto uid = decimalNumber(fields.at(7), std::numeric_limits<quint32>::max());
        if (!inode || !uid || (m_uid && *m_uid != *uid)) {
            m_conflict = true;
            return;
        }
        m_uid = quint32(*uid);
    }

    // Feeds the lines of a piece of a table; a line cut by the piece's end waits for the next.
    void feed(const char* data, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n') {
                if (!m_overlong)
                    line(m_pending);
                m_pending.clear();
                m_overlong = false;
            } else if (!m_overlong) {
                if (m_pending.size() >= QPLoopbackPeerOwner::maximumLineBytes) {
                    m_overlong = true;
                    m_pending.clear();
                } else {
                    m_pending.append(c);
                }
            }
        }
    }
    void endOfTable()
    {
        if (!m_overlong && !m_pending.isEmpty())
            line(m_pending);
        m_pending.clear();
        m_overlong = false;
    }

    std::optional<quint32> result() const { return m_conflict ? std::nullopt : m_uid; }

private:
    End m_peer;
    End m_local;
    std::optional<quint32> m_uid;
    bool m_conflict = false;
    QByteArray m_pending;
    bool m_overlong = false;
};

// Reads the table at the path into the search, within the bound. False when it could not be read
// whole; a table that does not exist (no IPv6 in this kernel) is empty.
bool searchTable(const char* path, Search& search)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qsizetype total = 0;
    bool complete = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n == 0) {
            complete = true;
            break;
        }
        total += n;
        if (total > QPLoopbackPeerOwner::maximumTableBytes)
            break;
        search.feed(buffer.constData(), n);
    }
    ::close(fd);
    search.endOfTable();
    return complete;
}

} // namespace

namespace QPLoopbackPeerOwner {

std::optional<quint32> uidOfPeer(const QHostAddress& peerAddress, quint16 peerPort, const QHostAddress& localAddress,
                                 quint16 localPort)
{
    const auto peer = endOf(peerAddress, peerPort);
    const auto local = endOf(localAddress, localPort);
    if (!peer || !local || peerPort == 0 || localPort == 0)
        return std::nullopt;
    Search search(*peer, *local);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (!searchTable(table, search))
            return std::nullopt;
    }
    return search.result();
}

std::optional<quint32> uidOfPeer(const QTcpSocket& connection)
{
    return uidOfPeer(connection.peerAddress(), connection.peerPort(), connection.localAddress(), connection.localPort());
}

std::optional<quint32> uidInTable(const QByteArray& table, const QHostAddress& peerAddress, quint16 peerPort,
                                  const QHostAddress& localAddress, quint16 localPort)
{
    const auto peer = endOf(peerAddress, peerPort);
    const auto local = endOf(localAddress, localPort);
    if (!peer || !local || peerPort == 0 || localPort == 0)
        return std::nullopt;
    Search search(*peer, *local);
    search.feed(table.constData(), table.size());
    search.endOfTable();
    return search.result();
}

} // namespace QPLoopbackPeerOwner
