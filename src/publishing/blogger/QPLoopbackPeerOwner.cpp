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
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Looks through the lines of the tables for the sockets of the peers of several connections at
// once. Most lines are no peer's: their local end is read, and nothing more of them.
class Search {
public:
    explicit Search(std::span<const Question> questions) : m_questions(questions.begin(), questions.end())
    {
        m_found.resize(m_questions.size());
        m_byPeer.reserve(m_questions.size());
        for (size_t i = 0; i < m_questions.size(); ++i)
            m_byPeer.push_back({m_questions[i].peer, i});
        std::sort(m_byPeer.begin(), m_byPeer.end());
    }

    void line(std::string_view text)
    {
        ++m_rows;
        // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
        std::array<std::string_view, 10> fields;
        std::optional<End> local;
        std::pair<PeerIndex::const_iterator, PeerIndex::const_iterator> sought;
        size_t count = 0;
        size_t at = 0;
        while (count < fields.size()) {
            while (at < text.size() && isBlank(text[at]))
                ++at;
            if (at == text.size())
                return;
            const size_t start = at;
            while (at < text.size() && !isBlank(text[at]))
                ++at;
            fields[count++] = text.substr(start, at - start);
            if (count == 2) {
                local = tableEnd(fields[1]);
                if (!local)
                    return;
                sought = std::equal_range(m_byPeer.begin(), m_byPeer.end(), std::pair{*local, size_t(0)},
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
                if (sought.first == sought.second)
                    return;
            }
        }
        const auto remote = tableEnd(fields[2]);
        if (!remote)
            return;
        const auto inode = decimalNumber(fields[9], std::numeric_limits<quint64>::max());
        if (inode && *inode == 0)
            return;   // no open socket behind it
        const auto uid = decimalNumber(fields[7], std::numeric_limits<quint32>::max());
        for (auto it = sought.first; it != sought.second; ++it) {
            if (m_questions[it->second].ours != *remote)
                continue;
            Found& found = m_found[it->second];
            if (!inode || !uid || (found.uid && *found.uid != *uid))
                found.conflict = true;
            else
                found.uid = quint32(*uid);
        }
    }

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
                if (!m_overlong) {
                    if (m_pending.isEmpty()) {
                        line(std::string_view(data, size_t(piece)));
                    } else {
                        m_pending.append(data, piece);
                        line(std::string_view(m_pending.constData(), size_t(m_pending.size())));
                    }
                } else {
                    ++m_rows;
                }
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
            line(std::string_view(m_pending.constData(), size_t(m_pending.size())));
        m_pending.clear();
        m_overlong = false;
    }

    qint64 rows() const { return m_rows; }
    std::optional<quint32> result(size_t question) const
    {
        const Found& found = m_found[question];
        return found.conflict ? std::nullopt : found.uid;
    }

private:
    struct Found {
        std::optional<quint32> uid;
        bool conflict = false;
    };
    using PeerIndex = std::vector<std::pair<End, size_t>>;
    std::vector<Question> m_questions;
    // The questions' peers in order, each with its question.
    PeerIndex m_byPeer;
    std::vector<Found> m_found;
    qint64 m_rows = 0;
    QByteArray m_pending;
    bool m_overlong = false;
};

// Reads the table at the path into the search, until its end or until the search has read the
// most rows it may. False when it could not be read; a table that does not exist (no IPv6 in this
// kernel) is empty.
bool searchTable(const char* path, Search& search)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT;
    // The kernel hands a table out a page at a time, whatever is asked for.
    char buffer[16 * 1024];
    bool readable = true;
    while (search.rows() < QPLoopbackPeerOwner::maximumTableRows) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            readable = n == 0;
            break;
        }
        search.feed(buffer, n);
    }
    ::close(fd);
    search.endOfTable();
    return readable;
}

std::atomic<quint64> readingsOfTheTables{0};

// One reading of both tables for all the questions: the owner found for each, in their order.
// None for every one when a table cannot be read.
std::vector<std::optional<quint32>> uidsInTables(std::span<const Question> questions)
{
    std::vector<std::optional<quint32>> owners(questions.size());
    if (questions.empty())
        return owners;
    ++readingsOfTheTables;
    Search search(questions);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (!searchTable(table, search))
            return owners;
    }
    for (size_t i = 0; i < questions.size(); ++i)
        owners[i] = search.result(i);
    return owners;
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

// The states of a socket that is still one end of a connection, from either side's closing on.
constexpr quint32 connectedStates = 1U << TCP_ESTABLISHED | 1U << TCP_FIN_WAIT1 | 1U << TCP_FIN_WAIT2
                                    | 1U << TCP_CLOSE_WAIT | 1U << TCP_LAST_ACK | 1U << TCP_CLOSING;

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

// Whether the socket is still one end of a connection.
bool isConnected(int descriptor)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    return info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT;
}

// What the kernel's diagnostics settle about the peer's socket: its owner, or that it names
// nobody. Unsettled where the kernel has no diagnostics to give, and only the tables can tell.
struct Verdict {
    bool settled = false;
    std::optional<quint32> uid;
};

// ourEndConnected says whether our end is still connected.
template <class OurEndConnected>
Verdict kernelVerdict(int socket, quint32& sequence, const End& peer, const End& ours, OurEndConnected ourEndConnected)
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

} // namespace

namespace QPLoopbackPeerOwner {

Diagnostics::Diagnostics(Channel channel)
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
}

Diagnostics::Diagnostics(Diagnostics&& other) noexcept
    : m_socket(std::exchange(other.m_socket, -1)), m_sequence(other.m_sequence)
{
}

std::optional<quint32> Diagnostics::uidOfPeer(int connectionDescriptor)
{
    const int one[] = {connectionDescriptor};
    return uidsOfPeers(one).front();
}

std::vector<std::optional<quint32>> Diagnostics::uidsOfPeers(std::span<const int> connectionDescriptors)
{
    std::vector<std::optional<quint32>> owners(connectionDescriptors.size());
    std::vector<Question> forTheTables;
    std::vector<size_t> askedOfTheTables;
    for (size_t i = 0; i < connectionDescriptors.size(); ++i) {
        const int descriptor = connectionDescriptors[i];
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
            || ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;   // not connected (any more)
        const auto ours = endOf(local);
        const auto theirs = endOf(peer);
        if (!ours || !theirs || ours->port == 0 || theirs->port == 0)
            continue;
        const Verdict verdict =
            kernelVerdict(m_socket, m_sequence, *theirs, *ours, [descriptor] { return isConnected(descriptor); });
        if (verdict.settled) {
            owners[i] = verdict.uid;
        } else {
            forTheTables.push_back({*theirs, *ours});
            askedOfTheTables.push_back(i);
        }
    }
    const std::vector<std::optional<quint32>> inTables = uidsInTables(forTheTables);
    for (size_t j = 0; j < askedOfTheTables.size(); ++j)
        owners[askedOfTheTables[j]] = inTables[j];
    return owners;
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
    const Question question{*peer, *local};
    return uidsInTables({&question, 1}).front();
}

quint64 tableReadings()
{
    return readingsOfTheTables.load();
}

std::optional<quint32> uidInTable(const QByteArray& table, const QHostAddress& peerAddress, quint16 peerPort,
                                  const QHostAddress& localAddress, quint16 localPort)
{
    const auto peer = endOf(peerAddress, peerPort);
    const auto local = endOf(localAddress, localPort);
    if (!peer || !local || peerPort == 0 || localPort == 0)
        return std::nullopt;
    const Question question{*peer, *local};
    Search search({&question, 1});
    search.feed(table.constData(), table.size());
    search.endOfTable();
    return search.result(0);
}

} // namespace QPLoopbackPeerOwner
