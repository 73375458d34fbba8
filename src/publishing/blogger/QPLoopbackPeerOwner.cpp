#include "publishing/blogger/QPLoopbackPeerOwner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

// One end of a connection: the address as IPv6 (an IPv4 address in its mapped form, as a dual
// socket lists it in tcp6) and the port.
struct End {
    std::array<quint8, 16> address{};
    quint16 port = 0;
    bool operator==(const End&) const = default;
    bool operator<(const End& other) const { return std::tie(address, port) < std::tie(other.address, other.port); }

    bool isIPv4() const
    {
        static constexpr std::array<quint8, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        return std::equal(mappedPrefix.begin(), mappedPrefix.end(), address.begin());
    }
};

std::optional<End> endOf(const sockaddr_storage& socketAddress)
{
    End end;
    if (socketAddress.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(socketAddress);
        end.address[10] = 0xff;
        end.address[11] = 0xff;
        std::memcpy(end.address.data() + 12, &in.sin_addr, 4);
        end.port = ntohs(in.sin_port);
        return end;
    }
    if (socketAddress.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(socketAddress);
        std::memcpy(end.address.data(), &in6.sin6_addr, 16);
        end.port = ntohs(in6.sin6_port);
        return end;
    }
    return std::nullopt;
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

std::optional<quint64> decimalNumber(std::string_view text, quint64 maximum)
{
    if (text.empty() || text.size() > 20)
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
std::optional<End> tableEnd(std::string_view field)
{
    const size_t colon = field.find(':');
    if (colon != 8 && colon != 32)
        return std::nullopt;
    if (field.size() - colon - 1 != 4)
        return std::nullopt;
    const auto port = hexNumber(field.data() + colon + 1, 4);
    if (!port)
        return std::nullopt;
    End end;
    end.port = quint16(*port);
    const int words = int(colon / 8);
    quint8* bytes = words == 1 ? end.address.data() + 12 : end.address.data();
    for (int i = 0; i < words; ++i) {
        const auto word = hexNumber(field.data() + 8 * i, 8);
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

// One connection asked about: the peer's end, whose socket is sought, and ours.
struct Question {
    End peer;
    End ours;
    bool operator==(const Question&) const = default;
    bool operator<(const Question& other) const { return std::tie(peer, ours) < std::tie(other.peer, other.ours); }
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The blank-separated fields of a line of the tables, read only as far as they are needed:
// "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...".
class Fields {
public:
    static constexpr size_t slot = 0, local = 1, remote = 2, state = 3, uid = 7, inode = 9;

    explicit Fields(std::string_view text) : m_text(text) {}
    // Reads on until the first `count` fields are read; false when the line has fewer.
    bool readFirst(size_t count)
    {
        while (m_count < count) {
            while (m_at < m_text.size() && isBlank(m_text[m_at]))
                ++m_at;
            if (m_at == m_text.size())
                return false;
            const size_t start = m_at;
            while (m_at < m_text.size() && !isBlank(m_text[m_at]))
                ++m_at;
            m_fields[m_count++] = m_text.substr(start, m_at - start);
        }
        return true;
    }
    std::string_view operator[](size_t index) const { return m_fields[index]; }

private:
    std::string_view m_text;
    size_t m_at = 0;
    size_t m_count = 0;
    std::array<std::string_view, inode + 1> m_fields;
};

// Cuts the text of the tables into lines as it comes and hands each whole line to row(); a line
// longer than the bound is passed over.
class TableLines {
public:
    virtual ~TableLines() = default;

    // Feeds the lines of a piece of a table; a line cut by the piece's end waits for the next.
    void feed(const char* data, qsizetype size)
    {
        const char* const end = data + size;
        while (data < end) {
            const char* newline = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
            const char* pieceEnd = newline ? newline : end;
            const qsizetype piece = pieceEnd - data;
            if (!m_overlong && m_pending.size() + piece > QPLoopbackPeerOwner::maximumLineBytes) {
                m_overlong = true;
                m_pending.clear();
            }
            if (newline) {
                if (m_overlong)
                    ;
                else if (m_pending.isEmpty())
                    row(std::string_view(data, size_t(piece)));
                else
                    row(std::string_view(m_pending.append(data, piece).constData(), size_t(m_pending.size())));
                m_pending.clear();
                m_overlong = false;
                data = newline + 1;
            } else {
                if (!m_overlong)
                    m_pending.append(data, piece);
                data = end;
            }
        }
    }
    void endOfTable()
    {
        if (!m_overlong && !m_pending.isEmpty())
            row(std::string_view(m_pending.constData(), size_t(m_pending.size())));
        m_pending.clear();
        m_overlong = false;
    }

protected:
    virtual void row(std::string_view text) = 0;

private:
    QByteArray m_pending;
    bool m_overlong = false;
};

// The states of a socket that is still one end of a connection, from either side's closing on.
constexpr quint32 connectedStates = 1U << TCP_ESTABLISHED | 1U << TCP_FIN_WAIT1 | 1U << TCP_FIN_WAIT2
                                    | 1U << TCP_CLOSE_WAIT | 1U << TCP_LAST_ACK | 1U << TCP_CLOSING;

// The state of our socket: closed when it cannot be asked.
int tcpState(int descriptor)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? int(info.tcpi_state) : int(TCP_CLOSE);
}

// Whether our socket in that state is still one end of a connection.
bool isConnected(int ourState)
{
    return ourState == TCP_ESTABLISHED || ourState == TCP_CLOSE_WAIT;
}

} // namespace

namespace QPLoopbackPeerOwner {

// One reading of the tables: the rows of the peers of connections to our ends, those whose remote
// end is one of ours. A connection made before the reading began, and still connected once it is
// judged, held its two ends the whole time the reading was made: no other connection can have
// them while it does, so every row at those ends is its peer's, however the kernel printed the
// table piece by piece meanwhile. A connection made later may have taken the ends of one that
// ended during the reading, and its rows are not judged by it. Rows of a socket still connecting
// are passed over: no connection of ours stands behind them.
class Reading : public TableLines {
public:
    // Made for the connections asked about, at the ends given, and for the connections that wait
    // to be taken from the listener: the first `madeBefore` taken from it were made before it began.
    Reading(std::vector<Question> sought, quint64 taken, quint64 waiting)
        : m_sought(std::move(sought)), m_waiting(waiting), m_madeBefore(taken + waiting)
    {
        std::sort(m_sought.begin(), m_sought.end());
        m_sought.erase(std::unique(m_sought.begin(), m_sought.end()), m_sought.end());
        m_found.resize(m_sought.size());
        for (const Question& question : m_sought) {
            if (std::find(m_ours.begin(), m_ours.end(), question.ours) == m_ours.end())
                m_ours.push_back(question.ours);
        }
    }

    // The rows of connections still waiting are known only once they are taken: a reading made for
    // them too goes through the whole tables.
    bool foundAll() const { return m_foundCount == m_sought.size() && m_waiting == 0; }
    bool madeBefore(quint64 taken) const { return taken < m_madeBefore; }
    // It went through the whole tables, from their top.
    void wentThroughTheWholeTables() { m_whole = true; }

    // What the reading says of the connection at these ends, made before it began, whose socket of
    // ours is in the state given now that it is judged.
    Verdict judge(const Question& ends, int ourState)
    {
        if (!isConnected(ourState))
            return {true, std::nullopt};   // ended, and nobody's
        if (!m_sorted) {
            std::sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.ends < b.ends; });
            m_sorted = true;
        }
        const auto [first, last] = std::equal_range(m_rows.begin(), m_rows.end(), Row{ends, std::nullopt},
                                                    [](const Row& a, const Row& b) { return a.ends < b.ends; });
        // Not listed: a reading that went through the whole tables shows that the peer is not there
        // to be found; one that stopped short leaves the connection to the next.
        if (first == last)
            return m_whole ? Verdict{true, std::nullopt} : Verdict{};
        std::optional<quint32> uid;
        for (auto row = first; row != last; ++row) {
            if (row->unreadable || (uid && row->uid && *uid != *row->uid))
                return {true, std::nullopt};
            if (!uid)
                uid = row->uid;
        }
        return {true, uid};
    }

protected:
    void row(std::string_view text) override
    {
        Fields fields(text);
        // Most rows are no peer's: their remote end's port is read, and nothing more of them. A
        // line whose first field is not its slot's number was not read from its start.
        if (!fields.readFirst(Fields::remote + 1) || !fields[Fields::slot].ends_with(':')
            || !isOurs(fields[Fields::remote]) || !fields.readFirst(Fields::inode + 1))
            return;
        const auto local = tableEnd(fields[Fields::local]);
        const auto remote = tableEnd(fields[Fields::remote]);
        const auto state = hexNumber(fields[Fields::state].data(), qsizetype(fields[Fields::state].size()));
        if (!local || !remote || local->port == 0 || (state && *state == TCP_SYN_SENT))
            return;
        Row row{{*local, *remote}, std::nullopt};
        const auto inode = decimalNumber(fields[Fields::inode], std::numeric_limits<quint64>::max());
        const auto uid = decimalNumber(fields[Fields::uid], std::numeric_limits<quint32>::max());
        row.unreadable = !state || !inode || !uid;
        // A socket that no open file stands behind any more names nobody.
        if (!row.unreadable && *inode != 0 && *state < 32 && (connectedStates & 1U << *state))
            row.uid = quint32(*uid);
        m_rows.push_back(row);
        m_sorted = false;
        const auto sought = std::lower_bound(m_sought.begin(), m_sought.end(), row.ends);
        if (sought != m_sought.end() && *sought == row.ends && !m_found[size_t(sought - m_sought.begin())]) {
            m_found[size_t(sought - m_sought.begin())] = true;
            ++m_foundCount;
        }
    }

private:
    struct Row {
        Question ends;
        std::optional<quint32> uid;
        bool unreadable = false;
    };

    bool isOurs(std::string_view field) const
    {
        if (field.size() < 5)
            return false;
        const auto port = hexNumber(field.data() + field.size() - 4, 4);
        if (!port || std::none_of(m_ours.begin(), m_ours.end(), [&](const End& end) { return end.port == *port; }))
            return false;
        const auto end = tableEnd(field);
        return end && std::find(m_ours.begin(), m_ours.end(), *end) != m_ours.end();
    }

    std::vector<Question> m_sought;
    std::vector<bool> m_found;
    size_t m_foundCount = 0;
    quint64 m_waiting;
    std::vector<End> m_ours;
    quint64 m_madeBefore;
    std::vector<Row> m_rows;
    bool m_sorted = true;
    bool m_whole = false;
};

} // namespace QPLoopbackPeerOwner

namespace {

std::atomic<quint64> readingsOfTheTables{0};
std::atomic<quint64> bytesOfTheTablesRead{0};

qint64 threadCpuNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// How many connections wait in the listening socket's queue (a listener gives the length of its
// queue as its unacknowledged segments); none when it cannot be asked.
quint64 waitingIn(int listening)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (listening < 0 || ::getsockopt(listening, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || info.tcpi_state != TCP_LISTEN)
        return 0;
    return info.tcpi_unacked;
}

// What the kernel's socket diagnostics say of one socket.
enum class Listing {
    Owner,        // an open, connected socket, held by the uid
    Nobody,       // a socket is there, but none that an account holds open in a connection
    NotListed,    // no socket with those ends
    Unavailable,  // no answer to be had here
};
struct Answer {
    Listing listing = Listing::Unavailable;
    quint32 uid = 0;
};

void putAddress(__be32 (&field)[4], const End& end, bool ipv4)
{
    if (ipv4)
        std::memcpy(&field[0], end.address.data() + 12, 4);
    else
        std::memcpy(field, end.address.data(), 16);
}

End endInMessage(const __be32 (&field)[4], __be16 port, quint8 family)
{
    End end;
    if (family == AF_INET) {
        end.address[10] = 0xff;
        end.address[11] = 0xff;
        std::memcpy(end.address.data() + 12, &field[0], 4);
    } else {
        std::memcpy(end.address.data(), field, 16);
    }
    end.port = ntohs(port);
    return end;
}

// The answer that one reply message gives to the question about local → remote.
Answer answerIn(const nlmsghdr& header, const End& local, const End& remote)
{
    if (header.nlmsg_type == NLMSG_ERROR) {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
            return {};
        nlmsgerr error;
        std::memcpy(&error, NLMSG_DATA(&header), sizeof error);
        // The kernel says ENOENT also when it has no diagnostics for TCP; the caller tells the two
        // apart by asking about a socket that must be there.
        return {error.error == -ENOENT ? Listing::NotListed : Listing::Unavailable, 0};
    }
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return {};
    inet_diag_msg message;
    std::memcpy(&message, NLMSG_DATA(&header), sizeof message);
    if (message.idiag_family != AF_INET && message.idiag_family != AF_INET6)
        return {};
    // When the connection itself has gone, the kernel may answer with a listener on its local
    // end: only the connection's own socket names an owner.
    const End listedLocal = endInMessage(message.id.idiag_src, message.id.idiag_sport, message.idiag_family);
    const End listedRemote = endInMessage(message.id.idiag_dst, message.id.idiag_dport, message.idiag_family);
    if (listedLocal != local || listedRemote != remote || message.idiag_state >= 32
        || !(connectedStates & 1U << message.idiag_state) || message.idiag_inode == 0)
        return {Listing::Nobody, 0};
    return {Listing::Owner, message.idiag_uid};
}

// Asks the kernel about the one socket whose local end is local and whose remote end is remote.
Answer ask(int socket, quint32 sequence, const End& local, const End& remote)
{
    if (socket < 0 || local.isIPv4() != remote.isIPv4())
        return {};
    const bool ipv4 = local.isIPv4();
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = sequence;
    // An IPv4 question also finds an IPv6 socket that speaks IPv4 (its addresses mapped).
    request.body.sdiag_family = ipv4 ? AF_INET : AF_INET6;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = connectedStates;
    request.body.id.idiag_sport = htons(local.port);
    request.body.id.idiag_dport = htons(remote.port);
    putAddress(request.body.id.idiag_src, local, ipv4);
    putAddress(request.body.id.idiag_dst, remote, ipv4);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do
        sent = ::sendto(socket, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof request))
        return {};

    // The answer is one message, though a late answer to an earlier question may come first. A
    // few datagrams at most are read, each into a bounded buffer.
    alignas(nlmsghdr) char buffer[8192];
    for (int datagrams = 0; datagrams < 8;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t received = ::recvfrom(socket, buffer, sizeof buffer, MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0 && errno == EINTR)
            continue;
        ++datagrams;
        if (received < 0 || size_t(received) > sizeof buffer)
            return {};   // no answer in time, or one too long to be this one
        if (sender.nl_pid != 0)
            continue;   // not from the kernel
        int length = int(received);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq == sequence)
                return answerIn(*header, local, remote);
        }
    }
    return {};
}

// ourEndConnected says whether our end is still connected.
template <class OurEndConnected>
QPLoopbackPeerOwner::Verdict kernelVerdict(int socket, quint32& sequence, const End& peer, const End& ours, OurEndConnected ourEndConnected)
{
    const Answer theirs = ask(socket, ++sequence, peer, ours);
    switch (theirs.listing) {
    case Listing::Owner:
        return {true, theirs.uid};
    case Listing::Nobody:
        return {true, std::nullopt};
    case Listing::NotListed: {
        // Our own end tells whether the kernel lists sockets here at all: if it lists ours, the
        // peer's is not there. If it lists neither, a connection that has ended (reset, say) is
        // nobody's; only one still connected sends us to the tables.
        const Answer ourAnswer = ask(socket, ++sequence, ours, peer);
        if (ourAnswer.listing == Listing::Owner || ourAnswer.listing == Listing::Nobody)
            return {true, std::nullopt};
        if (ourAnswer.listing == Listing::NotListed && !ourEndConnected())
            return {true, std::nullopt};
        break;
    }
    case Listing::Unavailable:
        break;
    }
    return {};
}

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

// The two ends of a connected socket; none when it is not connected (any more).
std::optional<Question> endsOf(int descriptor)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return std::nullopt;
    const auto ours = endOf(local);
    const auto theirs = endOf(peer);
    if (!ours || !theirs || ours->port == 0 || theirs->port == 0)
        return std::nullopt;
    return Question{*theirs, *ours};
}

} // namespace

namespace QPLoopbackPeerOwner {

Diagnostics::Diagnostics(Channel channel, Tables tables) : m_tables(tables)
{
    if (channel == Channel::None)
        return;
    m_socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_socket < 0)
        return;
    const timeval wait{kernelAnswerMilliseconds / 1000, (kernelAnswerMilliseconds % 1000) * 1000};
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

Diagnostics::~Diagnostics()
{
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_table >= 0)
        ::close(m_table);
}

Diagnostics::Diagnostics(Diagnostics&& other) noexcept
    : m_socket(std::exchange(other.m_socket, -1)), m_sequence(other.m_sequence), m_tables(other.m_tables),
      m_table(std::exchange(other.m_table, -1)), m_tableIndex(other.m_tableIndex), m_kept(std::move(other.m_kept))
{
}

bool Diagnostics::read(Reading& reading, const std::atomic<bool>* closing)
{
    ++readingsOfTheTables;
    const qint64 deadline = threadCpuNanoseconds() + qint64(readingMilliseconds) * 1000000;
    // At least a page of the kernel's at a time: it then hands out whole lines, and keeps none
    // printed back for the next read.
    std::vector<char> buffer(64 * 1024);
    const auto closeTable = [this] {
        ::close(std::exchange(m_table, -1));
    };
    const bool fromTheTop = m_table < 0 && m_tableIndex == 0;
    while (!reading.foundAll()) {
        if (m_table < 0) {
            if (m_tableIndex == m_tables.size()) {
                m_tableIndex = 0;
                if (fromTheTop)
                    reading.wentThroughTheWholeTables();
                return true;
            }
            m_table = ::open(m_tables[m_tableIndex], O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (m_table < 0) {
                // A table that does not exist (no IPv6 in this kernel) is empty.
                if (errno != ENOENT) {
                    m_tableIndex = 0;
                    return false;
                }
                ++m_tableIndex;
                continue;
            }
        }
        const ssize_t n = ::read(m_table, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            closeTable();
            m_tableIndex = 0;
            return false;
        }
        if (n == 0) {
            reading.endOfTable();
            closeTable();
            ++m_tableIndex;
            continue;
        }
        bytesOfTheTablesRead += quint64(n);
        reading.feed(buffer.data(), n);
        // Out of time: the next reading takes up from here, so that rows far down a long table
        // are reached in the end.
        if ((closing && closing->load()) || threadCpuNanoseconds() >= deadline)
            return true;
    }
    if (m_table >= 0)
        closeTable();
    m_tableIndex = 0;
    return true;
}

std::optional<quint32> Diagnostics::uidOfPeer(int connectionDescriptor)
{
    const int one[] = {connectionDescriptor};
    return uidsOfPeers(one).front();
}

std::vector<std::optional<quint32>> Diagnostics::uidsOfPeers(std::span<const int> connectionDescriptors)
{
    std::vector<Taken> connections;
    for (const int descriptor : connectionDescriptors)
        connections.push_back({descriptor, connections.size()});
    // They are no listener's: the kept reading is not for them, and is kept for the listener's.
    std::unique_ptr<Reading> kept = std::move(m_kept);
    const std::vector<Verdict> verdicts = judgeTaken(-1, connections.size(), connections, nullptr);
    m_kept = std::move(kept);
    std::vector<std::optional<quint32>> owners;
    for (const Verdict& verdict : verdicts)
        owners.push_back(verdict.uid);
    return owners;
}

std::vector<Verdict> Diagnostics::judgeTaken(int listening, quint64 taken, std::span<const Taken> connections,
                                             const std::atomic<bool>* closing)
{
    std::vector<Verdict> verdicts(connections.size());
    std::vector<Question> ends(connections.size());
    std::vector<size_t> unsettled;
    for (size_t i = 0; i < connections.size(); ++i) {
        const int descriptor = connections[i].descriptor;
        const auto connectionEnds = endsOf(descriptor);
        if (!connectionEnds) {
            verdicts[i] = {true, std::nullopt};   // ended already, and nobody's
            continue;
        }
        ends[i] = *connectionEnds;
        verdicts[i] = kernelVerdict(m_socket, m_sequence, ends[i].peer, ends[i].ours,
                                    [descriptor] { return isConnected(tcpState(descriptor)); });
        if (!verdicts[i].settled && m_kept && m_kept->madeBefore(connections[i].number))
            verdicts[i] = m_kept->judge(ends[i], tcpState(descriptor));
        if (!verdicts[i].settled)
            unsettled.push_back(i);
    }
    if (unsettled.empty())
        return verdicts;

    // A new reading, for every connection taken so far and every one waiting in the queue now.
    std::vector<Question> sought;
    for (const size_t i : unsettled)
        sought.push_back(ends[i]);
    m_kept = std::make_unique<Reading>(std::move(sought), taken, waitingIn(listening));
    if (!read(*m_kept, closing)) {
        m_kept.reset();
        for (const size_t i : unsettled)
            verdicts[i] = {true, std::nullopt};
        return verdicts;
    }
    for (const size_t i : unsettled)
        verdicts[i] = m_kept->judge(ends[i], tcpState(connections[i].descriptor));
    return verdicts;
}

std::optional<quint32> Diagnostics::uidOfPeer(const QHostAddress& peerAddress, quint16 peerPort,
                                              const QHostAddress& localAddress, quint16 localPort)
{
    const auto peer = endOf(peerAddress, peerPort);
    const auto local = endOf(localAddress, localPort);
    if (!peer || !local || peerPort == 0 || localPort == 0)
        return std::nullopt;
    const Verdict verdict = kernelVerdict(m_socket, m_sequence, *peer, *local, [] { return true; });
    if (verdict.settled)
        return verdict.uid;
    Reading reading({{*peer, *local}}, 0, 0);
    return read(reading, nullptr) ? reading.judge({*peer, *local}, TCP_ESTABLISHED).uid : std::nullopt;
}

quint64 tableReadings()
{
    return readingsOfTheTables.load();
}

quint64 tableBytesRead()
{
    return bytesOfTheTablesRead.load();
}

std::optional<quint32> uidInTable(const QByteArray& table, const QHostAddress& peerAddress, quint16 peerPort,
                                  const QHostAddress& localAddress, quint16 localPort)
{
    const auto peer = endOf(peerAddress, peerPort);
    const auto local = endOf(localAddress, localPort);
    if (!peer || !local || peerPort == 0 || localPort == 0)
        return std::nullopt;
    Reading reading({{*peer, *local}}, 0, 0);
    reading.feed(table.constData(), table.size());
    reading.endOfTable();
    reading.wentThroughTheWholeTables();
    return reading.judge({*peer, *local}, TCP_ESTABLISHED).uid;
}

} // namespace QPLoopbackPeerOwner
