/*
 * Helpers for the publishing tests. Callbacks record into shared Outcome objects that tests wait
 * on, and small RAII types scope settings and keychain items. A raw HTTP client runs on its own
 * thread. Root-only helpers fork children that switch to another uid and, using only system calls,
 * connect, flood, hold or leave closed connections, reporting back through a pipe, a socket pair
 * or shared memory. The rest re-runs a test in a fresh network namespace, checks OAuth 1 HMAC-SHA1
 * signatures over form-decoded parameters, reads and writes XML-RPC, and answers as a fake blog
 * endpoint.
 */
#include "PublishingTestSupport.h"

#include "support/ChildTest.h"
#include "support/TestSupport.h"

#include "net/ServerTrust.h"
#include "support/TestTrust.h"
#include "net/keychain/KXKeychain.h"
#include "peers/TestCertificateAuthority.h"

#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pubtest {

std::function<void(bool, const platform::Error&)> record(const std::shared_ptr<Outcome>& outcome)
{
    // The callback holds its own reference to the outcome, so the record outlives the caller's
    // copy. Each call is counted and the last call's values win. onMainThread stays false once any
    // call came from another thread.
    return [outcome](bool success, const platform::Error& error) {
        outcome->onMainThread = outcome->onMainThread && platform::Dispatch::isMainThread();
        ++outcome->calls;
        outcome->success = success;
        outcome->error = error;
    };
}

std::function<void(bool, const platform::Error&, const QVariant&)> recordUpload(const std::shared_ptr<Outcome>& outcome)
{
    // Same as record, plus the upload result, which a later call overwrites.
    return [outcome](bool success, const platform::Error& error, const QVariant& result) {
        outcome->onMainThread = outcome->onMainThread && platform::Dispatch::isMainThread();
        ++outcome->calls;
        outcome->success = success;
        outcome->error = error;
        outcome->result = result;
    };
}

bool wait(const std::shared_ptr<Outcome>& outcome, int milliseconds)
{
    return testsupport::waitUntil([&] { return outcome->done(); }, milliseconds);
}

void settle(int milliseconds)
{
    // The predicate is never true, so this just lets the whole time pass inside waitUntil, giving
    // late callbacks a chance to arrive.
    testsupport::waitUntil([] { return false; }, milliseconds);
}

bool answeredOnce(const QList<std::shared_ptr<Outcome>>& outcomes, bool success)
{
    for (const auto& outcome : outcomes) {
        if (!wait(outcome)) {
            ADD_FAILURE() << "a caller never heard back";
            return false;
        }
    }
    // Only after every caller has answered does the pause run, so a callback that fires a second
    // time still shows up as calls == 2 below.
    settle();
    bool answered = true;
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->success, success) << outcome->error.localizedDescription().toStdString();
        // Besides reporting through gtest, the result is false if any outcome was called other
        // than once or with the other success value.
        answered = answered && outcome->calls == 1 && outcome->success == success;
    }
    return answered;
}

ScopedSetting::ScopedSetting(const QString& key, const QVariant& value) : m_key(key)
{
    platform::UserDefaults::standard().setObject(key, value);
}

// The key is removed rather than restored, so a value that was set before the scope is gone after
// it.
ScopedSetting::~ScopedSetting()
{
    platform::UserDefaults::standard().removeObject(m_key);
}

QSslConfiguration tlsServerConfiguration()
{
    // One authority and one server certificate for the whole run; its folder goes at exit.
    static peers::TestCertificateAuthority authority(QStringLiteral("Quillo Publishing Test Authority"));
    // Both statics are built once per process. If the authority failed, server is a default
    // Issued, and every call returns an empty configuration.
    static const peers::TestCertificateAuthority::Issued server =
        authority.isValid() ? authority.issueServerCertificate(QStringLiteral("127.0.0.1"))
                            : peers::TestCertificateAuthority::Issued();
    if (!server.isValid())
        return {};
    // Each successful call installs the test trust again and points it at the authority's
    // certificate file, so clients accept the server certificate issued for 127.0.0.1.
    net::installTestTrust();
    platform::UserDefaults::standard().setObject(net::TestTrustedCertificatesFileKey,
                                                 authority.authority().certificatePath);
    return peers::TestCertificateAuthority::serverConfiguration(server);
}

QString hostOf(const peers::RawPeer& peer)
{
    return QStringLiteral("127.0.0.1:%1").arg(peer.port());
}

void KeychainCleaner::add(const QString& service, const QString& account)
{
    m_items.append({service, account});
    // Deleting at once means the test starts with no item left over from an earlier run; clean
    // deletes again. Adding the same pair twice only deletes it twice.
    KXKeychain::deletePasswordForService(service, account);
}

void KeychainCleaner::clean()
{
    for (const auto& [service, account] : m_items)
        KXKeychain::deletePasswordForService(service, account);
}

QString uniqueName(const QString& base)
{
    // The process id keeps parallel runs apart in shared stores: "blog" in process 4242 gives
    // "blog-4242".
    return QStringLiteral("%1-%2").arg(base).arg(QCoreApplication::applicationPid());
}

bool keychainAvailable(QString* reason)
{
    platform::Error error;
    // Looks up an item that should not exist. Item-not-found means the store answered, while any
    // other error means it cannot be used.
    KXKeychain::passwordDataForService(QStringLiteral("Quillo publishing tests: probe"), QStringLiteral("probe"), &error);
    if (error.isValid() && error.code != KXKeychainErrorItemNotFound) {
        if (reason)
            *reason = QStringLiteral("No usable Secret Service (%1): run the tests inside dbus-run-session with "
                                     "gnome-keyring-daemon --unlock, as scripts/test does.")
                          .arg(error.localizedDescription());
        return false;
    }
    return true;
}

BrowserPage browserPage(const QUrl& url, const QByteArray& hostHeader, int milliseconds, const QByteArray& method)
{
    std::atomic<bool> done{false};
    BrowserPage page;
    const QByteArray host =
        hostHeader.isEmpty() ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80)).toLatin1() : hostHeader;
    // Only the path and query form the request target; an empty one becomes "/" when the request
    // line is written.
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // The request runs on its own thread with its own blocking socket, so the calling thread stays
    // free while it waits below.
    std::thread browser([&] {
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port(80)));
        if (socket.waitForConnected(milliseconds)) {
            tcp_info info{};
            socklen_t length = sizeof info;
            // The retransmission count comes from the kernel's TCP_INFO right after connecting,
            // before any request bytes go out.
            if (::getsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
                page.retransmissions = int(info.tcpi_total_retrans);
            socket.write(method + ' ' + (target.isEmpty() ? QByteArray("/") : target) + " HTTP/1.1\r\nHost: " + host
                         + "\r\nUser-Agent: test browser\r\nConnection: close\r\n\r\n");
            QByteArray reply;
            // Reading stops when no data arrives for the given time or the peer closes;
            // Connection: close asks the server to close after one reply.
            while (socket.waitForReadyRead(milliseconds))
                reply += socket.readAll();
            reply += socket.readAll();
            const QList<QByteArray> statusLine = reply.left(reply.indexOf('\n')).split(' ');
            // The status is the second word of the first line, so "HTTP/1.1 302 Found" gives 302.
            // A reply without one, or a failed connection, leaves 0.
            page.status = statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
            const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
            if (bodyStart >= 0)
                page.body = reply.mid(bodyStart + 4);
            // Header lines are matched case-insensitively, and "Location: /next" gives "/next"
            // after trimming. With several Location lines, the last one wins.
            for (const QByteArray& line : reply.left(bodyStart).split('\n')) {
                if (line.toLower().startsWith("location:"))
                    page.location = line.mid(9).trimmed();
            }
        }
        done = true;
    });
    // The wait allows twice the socket timeout plus 5 seconds, e.g. 7000 ms for 1000 ms. join
    // follows in every case, since the thread uses locals of this frame.
    testsupport::waitUntil([&] { return done.load(); }, milliseconds * 2 + 5000);
    browser.join();
    return page;
}

int browserGet(const QUrl& url, const QByteArray& hostHeader, int milliseconds)
{
    return browserPage(url, hostHeader, milliseconds).status;
}

namespace {

// In a forked child: drops every privilege and group for the other account's.
bool becomeTheOtherAccount()
{
    // Groups are cleared first and the gid is set before the uid, because after the uid is dropped
    // the process can no longer change them. The uid's number is used as the gid too, and the last
    // checks confirm that both the real and the effective uid changed.
    return ::setgroups(0, nullptr) == 0 && ::setgid(otherAccountUid) == 0 && ::setuid(otherAccountUid) == 0
           && ::getuid() == otherAccountUid && ::geteuid() == otherAccountUid;
}

// The address in the form a socket takes it; its length.
socklen_t socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage* target)
{
    *target = {};
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    // An IPv4-mapped IPv6 address converts to IPv4 but keeps the IPv6 protocol, so it goes out as
    // AF_INET6. Only plain IPv4 addresses take the sockaddr_in form.
    if (isIPv4 && address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(target);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        return sizeof(sockaddr_in);
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(target);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // The 16 address bytes are copied as they are; flow info and scope id stay zero from the reset
    // above.
    std::memcpy(&in6->sin6_addr, v6.c, 16);
    return sizeof(sockaddr_in6);
}

// What the child of connectAsAnotherAccount writes back, in one piece.
struct ChildReport {
    int stage = 0;   // 1 could not become the other account, 2 no socket, 3 no connection, 4 done
    int error = 0;
    // ended is 1 when the server closed or reset the connection. received counts the bytes kept in
    // bytes and is capped at its size.
    int ended = 0;
    qint64 received = 0;
    char bytes[8192];
};
// The child's copy is the one written; made at start-up, so that the child allocates nothing.
ChildReport childReport;

// Runs in the forked child: only system calls from here on.
[[noreturn]] void runAsAnotherAccount(int reportFd, const sockaddr_storage& target, socklen_t targetLength,
                                      const char* bytes, qsizetype size, bool hangUp, int milliseconds)
{
    ChildReport& report = childReport;
    // send writes the whole report, retrying short writes, and then ends the child. A failed stage
    // therefore stops every step after it.
    const auto send = [&](int stage) {
        report.stage = stage;
        const char* out = reinterpret_cast<const char*>(&report);
        size_t left = sizeof report;
        while (left > 0) {
            const ssize_t n = ::write(reportFd, out, left);
            if (n <= 0)
                break;
            out += n;
            left -= size_t(n);
        }
        ::_exit(0);
    };
    if (!becomeTheOtherAccount()) {
        report.error = errno;
        send(1);
    }
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        report.error = errno;
        send(2);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), targetLength) != 0) {
        report.error = errno;
        send(3);
    }
    // All bytes are written before any reading. A failing write stops sending, but the child still
    // goes on to read what the server says.
    for (qsizetype sent = 0; sent < size;) {
        const ssize_t n = ::write(fd, bytes + sent, size_t(size - sent));
        if (n <= 0)
            break;
        sent += n;
    }
    // With hangUp the child closes without reading, so received and ended stay zero in its report.
    if (hangUp) {
        ::close(fd);
        send(4);
    }
    // The receive timeout bounds each read: 2500 ms gives 2 s and 500000 µs. A timeout ends the
    // loop with ended 0 and its errno in error.
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n && report.received < qint64(sizeof report.bytes); ++i)
                report.bytes[report.received++] = buffer[i];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A clean end (read returns 0) or a reset counts as ended. Any other error ends the loop
        // too, with ended 0.
        report.ended = n == 0 || errno == ECONNRESET;
        report.error = n < 0 ? errno : 0;
        break;
    }
    send(4);
    ::_exit(0);
}

} // namespace

OtherAccountConnection connectAsAnotherAccount(const QHostAddress& address, quint16 port, const QByteArray& bytes,
                                               bool hangUp, int milliseconds)
{
    OtherAccountConnection result;
    // Switching to another uid needs root, so without it nothing is forked and only why is set.
    if (::geteuid() != 0) {
        result.why = QStringLiteral("only root can run a client as another account");
        return result;
    }
    // Everything the child needs is made before it exists.
    sockaddr_storage target;
    const socklen_t targetLength = socketAddress(address, port, &target);
    int pipe[2];
    // Both ends are close-on-exec. The child keeps only the write end and the parent only the read
    // end, so the parent's read returns 0 once the child has exited.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        result.why = QStringLiteral("no pipe");
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        result.why = QStringLiteral("no child process");
        return result;
    }
    if (child == 0) {
        ::close(pipe[0]);
        runAsAnotherAccount(pipe[1], target, targetLength, bytes.constData(), bytes.size(), hangUp, milliseconds);
    }
    ::close(pipe[1]);
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    // The child's report comes through the pipe, which ends when the child does.
    QByteArray reportBytes;
    bool pipeEnded = false;
    testsupport::waitUntil(
        [&] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
                if (n > 0) {
                    reportBytes.append(buffer, n);
                    continue;
                }
                // EAGAIN means nothing yet, so the predicate returns false and waitUntil polls
                // again. End of file or any other error ends the wait.
                pipeEnded = n == 0 || errno != EAGAIN;
                return pipeEnded;
            }
        },
        milliseconds * 2 + 5000);
    ::close(pipe[0]);
    // A child that did not finish within the wait is killed. waitpid then reaps it in either case.
    if (!pipeEnded)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ChildReport report;
    // Only a report of exactly the struct's size counts. A child that died before writing, or was
    // killed mid-write, leaves fewer bytes.
    if (reportBytes.size() != qsizetype(sizeof report)) {
        result.why = QStringLiteral("the child process said nothing");
        return result;
    }
    std::memcpy(&report, reportBytes.constData(), sizeof report);
    switch (report.stage) {
    case 1:
        result.why = QStringLiteral("could not become uid %1: %2").arg(otherAccountUid).arg(qt_error_string(report.error));
        return result;
    case 2:
    case 3:
        result.why = QStringLiteral("could not connect: %1").arg(qt_error_string(report.error));
        return result;
    // Stage 4 falls through to a connected result.
    default:
        break;
    }
    result.connected = true;
    // The count is capped again, so the copy never reaches past the bytes array.
    result.received = QByteArray(report.bytes, qsizetype(std::min<qint64>(report.received, sizeof report.bytes)));
    result.ended = report.ended != 0;
    return result;
}

// MARK: floods and closed connections of another account

struct OtherAccountFlood::Shared {
    // The struct lives in anonymous shared memory mapped before fork, so the child's stores reach
    // the parent, and the atomics keep each field's reads whole.
    std::atomic<quint64> connections{0};
    std::atomic<int> stage{0};   // 0 flooding, 1 could not become the other account, 2 ended
    std::atomic<int> error{0};
    std::atomic<int> seconds{0};   // how long it has gone on, in whole seconds
};

namespace {

double monotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // flood times itself with this monotonic clock, so wall-clock changes neither stretch nor
    // shorten its run.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs in the forked child: only system calls from here on.
template <class Shared>
[[noreturn]] void flood(Shared& shared, const sockaddr_storage& target, socklen_t targetLength, int seconds)
{
    if (!becomeTheOtherAccount()) {
        shared.error = errno;
        shared.stage = 1;
        ::_exit(0);
    }
    // Up to 50 connects are pending at once; each slot holds a non-blocking socket or -1.
    constexpr int inFlight = 50;
    pollfd connecting[inFlight];
    for (pollfd& slot : connecting)
        slot = {-1, POLLOUT, 0};
    const double start = monotonicSeconds();
    // Each round refills the empty slots, records the whole seconds gone by, and waits up to 10 ms
    // for pending connects, until `seconds` have passed.
    for (double now = start; now < start + seconds; now = monotonicSeconds()) {
        shared.seconds = int(now - start);
        for (pollfd& slot : connecting) {
            if (slot.fd >= 0)
                continue;
            const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // When no more descriptors can be made, this round stops opening sockets and waits for
            // slots to free.
            if (fd < 0)
                break;
            // A connect that completes at once counts and is closed immediately, so its slot stays
            // free for the next socket.
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), targetLength) == 0) {
                ++shared.connections;
                ::close(fd);
            } else if (errno == EINPROGRESS) {
                slot.fd = fd;
            } else {
                ::close(fd);
            }
        }
        if (::poll(connecting, inFlight, 10) <= 0)
            continue;
        for (pollfd& slot : connecting) {
            if (slot.fd < 0 || slot.revents == 0)
                continue;
            int error = 0;
            socklen_t length = sizeof error;
            // Being writable does not mean being connected. SO_ERROR tells a finished connection
            // (0) from a refused or failed one, and in either case the socket is closed and its
            // slot freed.
            if (::getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                ++shared.connections;
            ::close(slot.fd);
            slot = {-1, POLLOUT, 0};
        }
    }
    shared.stage = 2;
    ::_exit(0);
}

} // namespace

OtherAccountFlood::OtherAccountFlood(const QHostAddress& address, quint16 port, int seconds)
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("only root can run a client as another account");
        return;
    }
    sockaddr_storage target;
    const socklen_t targetLength = socketAddress(address, port, &target);
    // The mapping is shared and anonymous, so parent and child see the same Shared after fork;
    // placement new constructs the atomics inside it.
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        m_why = QStringLiteral("no shared memory");
        return;
    }
    m_shared = new (memory) Shared;
    const pid_t child = ::fork();
    if (child < 0) {
        m_why = QStringLiteral("no child process");
        return;
    }
    // flood never returns, so only the parent records the child's pid.
    if (child == 0)
        flood(*m_shared, target, targetLength, seconds);
    m_child = child;
}

OtherAccountFlood::~OtherAccountFlood()
{
    // The kill and reap happen only while m_child is set. waitForEnd clears it after reaping, so a
    // pid reused by another process is never signalled.
    if (m_child > 0) {
        ::kill(pid_t(m_child), SIGKILL);
        ::waitpid(pid_t(m_child), nullptr, 0);
    }
    if (m_shared)
        ::munmap(m_shared, sizeof(Shared));
}

QString OtherAccountFlood::why() const
{
    // A reason set by the parent comes first. Otherwise only a stage 1 child has a reason, and a
    // flood that is still running or ended normally gives an empty string.
    if (!m_why.isEmpty() || !m_shared)
        return m_why;
    if (m_shared->stage == 1)
        return QStringLiteral("could not become uid %1: %2").arg(otherAccountUid).arg(qt_error_string(m_shared->error));
    return {};
}

quint64 OtherAccountFlood::connections() const
{
    return m_shared ? m_shared->connections.load() : 0;
}

bool OtherAccountFlood::hasEnded() const
{
    // Without shared memory the flood counts as ended, so waits do not hang on a flood that never
    // started.
    return !m_shared || m_shared->stage != 0;
}

void OtherAccountFlood::waitUntilUnderWay(quint64 count)
{
    // Returns as soon as count connections were made, a whole second has passed, or the child
    // stopped, and at the latest after timeout.
    testsupport::waitUntil([&] { return connections() >= count || (m_shared && m_shared->seconds >= 1) || hasEnded(); },
                           timeout);
}

bool OtherAccountFlood::waitForEnd(int milliseconds)
{
    // With no child, or one already reaped, there is nothing to wait for.
    if (m_child <= 0)
        return true;
    const bool ended = testsupport::waitUntil(
        [&] { return ::waitpid(pid_t(m_child), nullptr, WNOHANG) == pid_t(m_child); }, milliseconds);
    if (ended)
        m_child = -1;
    return ended;
}

namespace {

// What the parent asks of the child of OtherAccountClients, in one piece.
struct ClientsCommand {
    // The struct goes over the socket pair as raw bytes. Parent and child run the same program
    // after fork, so both read it with the same layout.
    sockaddr_storage target;
    socklen_t targetLength;
    quint16 fromPort;
    int count;
    // close is 1 to close each new connection at once and 0 to hold it.
    int close;
    // Instead of connecting: closes every connection held with a reset.
    int resetHeld;
};

// Runs in the forked child: only system calls from here on. Answers each command over the
// channel, and ends when the parent closes it.
template <class Reply>
[[noreturn]] void serveAsAnotherAccount(int channel)
{
    // Held descriptors, at most 256, stay open across commands until a resetHeld command arrives
    // or the child ends.
    static int held[256];
    int heldCount = 0;
    Reply reply;
    // The first reply tells the parent whether the uid switch worked. A child that failed, or
    // could not send it, ends here.
    reply.stage = becomeTheOtherAccount() ? 0 : 1;
    reply.error = errno;
    if (::send(channel, &reply, sizeof reply, MSG_NOSIGNAL) != ssize_t(sizeof reply) || reply.stage != 0)
        ::_exit(0);
    ClientsCommand command;
    // SOCK_SEQPACKET keeps each command a single message, so one recv gets one whole command. recv
    // returns 0 once the parent closes its end, and the loop ends.
    while (::recv(channel, &command, sizeof command, 0) == ssize_t(sizeof command)) {
        reply = {};
        reply.stage = 0;
        if (command.resetHeld) {
            // Linger on with zero time makes close abort each held connection with a reset instead
            // of the normal closing handshake.
            const linger abort{1, 0};
            for (int i = 0; i < heldCount; ++i) {
                ::setsockopt(held[i], SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                ::close(held[i]);
            }
            heldCount = 0;
        }
        // Connections are made one after another until count is reached or one fails. reply.port
        // ends up as the local port of the last one made.
        for (int i = 0; i < command.count && reply.stage == 0; ++i) {
            const int fd = ::socket(command.target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A queue that is full drops the connection's first tries; the kernel tries again.
            const timeval wait{timeout / 1000, 0};
            // With fromPort set, the socket is bound to that port on the family's wildcard address
            // before connecting; otherwise the kernel chooses the port.
            sockaddr_storage source{};
            source.ss_family = command.target.ss_family;
            if (source.ss_family == AF_INET)
                reinterpret_cast<sockaddr_in&>(source).sin_port = htons(command.fromPort);
            else
                reinterpret_cast<sockaddr_in6&>(source).sin6_port = htons(command.fromPort);
            // length starts as the target's size for bind; getsockname then overwrites source with
            // the local address.
            socklen_t length = command.targetLength;
            // Any failed step, or a full held table when the connection is to be held, gives stage
            // 2 with errno and ends this command. A full table is detected only after connecting,
            // and that socket is closed.
            if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0
                || (command.fromPort != 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&source), length) != 0)
                || ::connect(fd, reinterpret_cast<const sockaddr*>(&command.target), command.targetLength) != 0
                || ::getsockname(fd, reinterpret_cast<sockaddr*>(&source), &length) != 0
                || (!command.close && heldCount == int(sizeof held / sizeof held[0]))) {
                reply.stage = 2;
                reply.error = errno;
                if (fd >= 0)
                    ::close(fd);
                break;
            }
            reply.port = ntohs(source.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(source).sin_port
                                                           : reinterpret_cast<sockaddr_in6&>(source).sin6_port);
            if (command.close)
                ::close(fd);
            else
                held[heldCount++] = fd;
        }
        if (::send(channel, &reply, sizeof reply, MSG_NOSIGNAL) != ssize_t(sizeof reply))
            break;
    }
    ::_exit(0);
}

} // namespace

OtherAccountClients::OtherAccountClients()
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("only root can run a client as another account");
        return;
    }
    int channel[2];
    // A sequenced-packet pair keeps the message boundaries that the child's one-recv-per-command
    // loop relies on.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        m_why = QStringLiteral("no channel to the child process");
        return;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        m_why = QStringLiteral("no child process");
        return;
    }
    if (child == 0) {
        ::close(channel[0]);
        // The child never returns from serving.
        serveAsAnotherAccount<Reply>(channel[1]);
    }
    ::close(channel[1]);
    m_channel = channel[0];
    m_child = child;
    // The child's first word says whether it became the other account.
    const timeval wait{timeout / 1000, 0};
    ::setsockopt(m_channel, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The receive timeout set above stays on the channel, so every later command's recv also gives
    // up after timeout instead of hanging on a stuck child.
    Reply hello;
    if (::recv(m_channel, &hello, sizeof hello, 0) != ssize_t(sizeof hello))
        m_why = QStringLiteral("the child process said nothing");
    else if (hello.stage != 0)
        m_why = QStringLiteral("could not become uid %1: %2").arg(otherAccountUid).arg(qt_error_string(hello.error));
}

OtherAccountClients::~OtherAccountClients()
{
    // Closing the channel first makes the child's recv return 0 so that it ends by itself; kill
    // and waitpid then make sure it is gone and reaped.
    if (m_channel >= 0)
        ::close(m_channel);
    if (m_child > 0) {
        ::kill(pid_t(m_child), SIGKILL);
        ::waitpid(pid_t(m_child), nullptr, 0);
    }
}

QString OtherAccountClients::why() const
{
    return m_why;
}

OtherAccountClients::Reply OtherAccountClients::command(const QHostAddress& address, quint16 port, quint16 fromPort,
                                                        int count, bool close, bool resetHeld)
{
    Reply reply;
    // Once why is set, every later command returns at once without contacting the child.
    if (!m_why.isEmpty())
        return reply;
    ClientsCommand command{};
    command.targetLength = socketAddress(address, port, &command.target);
    command.fromPort = fromPort;
    command.count = count;
    command.close = close ? 1 : 0;
    command.resetHeld = resetHeld ? 1 : 0;
    // Each command is one send followed by one recv. A short send, or no reply within the timeout,
    // sets why and ends all further commands.
    if (::send(m_channel, &command, sizeof command, MSG_NOSIGNAL) != ssize_t(sizeof command)
        || ::recv(m_channel, &reply, sizeof reply, 0) != ssize_t(sizeof reply)) {
        m_why = QStringLiteral("the child process said nothing");
        return {};
    }
    if (reply.stage != 0)
        m_why = QStringLiteral("could not connect: %1").arg(qt_error_string(reply.error));
    return reply;
}

quint16 OtherAccountClients::connect(const QHostAddress& address, quint16 port, quint16 fromPort, bool closeAtOnce)
{
    // Returns the local port of the single connection, or 0 if it failed.
    const Reply reply = command(address, port, fromPort, 1, closeAtOnce);
    return reply.stage == 0 ? reply.port : 0;
}

bool OtherAccountClients::connectAndClose(const QHostAddress& address, quint16 port, int count)
{
    return command(address, port, 0, count, true).stage == 0;
}

bool OtherAccountClients::resetHeld()
{
    // With count 0 no connection is made, so the address and port are not used; the command only
    // resets the held connections.
    return command(QHostAddress::LocalHost, 0, 0, 0, false, true).stage == 0;
}

namespace {

// Runs in a forked child: only system calls from here on. As the other account, makes the
// connections numbered from `first` to a listener of its own on 127.0.0.1, each from a port below
// the system's range for outgoing connections, on an address from `firstSource` up; closes each
// (its client first, so that the client's socket is the one that waits out its time) or holds
// them all. Writes {stage, errno} to the pipe: stage 0 when all are made. Then ends, or while it
// holds them, waits to be killed.
[[noreturn]] void makeConnections(int reportFd, quint32 firstSource, int first, int count, bool closeEach)
{
    int report[2] = {0, 0};
    // send stores stage and errno. It ends the child on failure or when each connection is closed,
    // but returns after success when connections are held, so the child can go on to pause.
    const auto send = [&](int stage) {
        report[0] = stage;
        report[1] = errno;
        [[maybe_unused]] const ssize_t written = ::write(reportFd, report, sizeof report);
        if (stage != 0 || closeEach)
            ::_exit(0);
    };
    // Two descriptors a connection held.
    rlimit files{};
    // The soft descriptor limit is raised to the hard one before the uid switch, while the process
    // still runs as root.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (!becomeTheOtherAccount())
        send(1);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof target;
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0
        || ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&target), &length) != 0)
        send(2);
    constexpr int portsPerAddress = 25000;
    for (int connection = first; connection < first + count; ++connection) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(firstSource + quint32(connection / portsPerAddress));
        source.sin_port = htons(quint16(5000 + connection % portsPerAddress));
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0 || ::bind(client, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0
            || ::connect(client, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
            send(3);
        // Each connection is accepted right after it is made, so the listen queue of 16 never
        // fills.
        const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (server < 0)
            send(3);
        if (closeEach) {
            ::close(client);
            ::close(server);
        }
    }
    // Stage 0 is reported only after all connections are made. When holding, the child then pauses
    // forever, keeping every descriptor open until it is killed.
    send(0);
    for (;;)
        ::pause();
}

} // namespace

QString leaveClosedConnectionsAsAnotherAccount(int rows)
{
    if (::geteuid() != 0)
        return QStringLiteral("only root can run a client as another account");
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return QStringLiteral("no child process");
    }
    if (child == 0) {
        ::close(pipe[0]);
        makeConnections(pipe[1], INADDR_LOOPBACK + 1, 0, rows, true);
    }
    ::close(pipe[1]);
    // The child closes every connection before it exits, so its exit within 10 timeouts means they
    // are all closed. A child still running is killed.
    const bool ended = testsupport::waitUntil([&] { return ::waitpid(child, nullptr, WNOHANG) == child; }, 10 * timeout);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    int report[2] = {-1, 0};
    // The report stays in the pipe after the child exits, so it is read only now. An empty string
    // means success.
    const ssize_t n = ::read(pipe[0], report, sizeof report);
    ::close(pipe[0]);
    if (!ended || n != ssize_t(sizeof report))
        return QStringLiteral("the child process said nothing");
    switch (report[0]) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("could not become uid %1: %2").arg(otherAccountUid).arg(qt_error_string(report[1]));
    default:
        return QStringLiteral("could not make its connections: %1").arg(qt_error_string(report[1]));
    }
}

OtherAccountRows::OtherAccountRows(int rows)
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("only root can run a client as another account");
        return;
    }
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Two descriptors a connection, and a few to spare.
    const int perChild = int(std::clamp<rlim_t>((files.rlim_max - 32) / 2, 1, 100000));
    // Two rows per connection, rounded up: 7 rows give 4 connections.
    const int connections = (rows + 1) / 2;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        m_why = QStringLiteral("no pipe");
        return;
    }
    // Children split the connection numbers into ranges of perChild. For example, 125001
    // connections with 100000 per child give children starting at 0 and 100000, the second making
    // 25001, and distinct numbers keep their source pairs apart.
    for (int first = 0; first < connections; first += perChild) {
        const pid_t child = ::fork();
        if (child < 0) {
            m_why = QStringLiteral("no child process");
            break;
        }
        if (child == 0) {
            ::close(pipe[0]);
            makeConnections(pipe[1], (127U << 24 | 64U << 16) + 1, first, std::min(perChild, connections - first), false);
        }
        m_children.append(child);
    }
    ::close(pipe[1]);
    // Each child writes one 8-byte report, and pipe writes this small are atomic, so a read of 8
    // bytes never mixes two children's words. Checking stops at the first failure.
    for (qsizetype reported = 0; reported < m_children.size() && m_why.isEmpty(); ++reported) {
        pollfd report{pipe[0], POLLIN, 0};
        int words[2] = {-1, 0};
        if (::poll(&report, 1, 10 * timeout) != 1 || ::read(pipe[0], words, sizeof words) != ssize_t(sizeof words))
            m_why = QStringLiteral("a child process said nothing");
        else if (words[0] == 1)
            m_why = QStringLiteral("could not become uid %1: %2").arg(otherAccountUid).arg(qt_error_string(words[1]));
        else if (words[0] != 0)
            m_why = QStringLiteral("could not make its connections: %1").arg(qt_error_string(words[1]));
    }
    ::close(pipe[0]);
}

OtherAccountRows::~OtherAccountRows()
{
    // All children are signalled before any is reaped, so the kills do not wait on one another.
    // Until then each child holds its connections.
    for (const qint64 child : m_children)
        ::kill(pid_t(child), SIGKILL);
    for (const qint64 child : m_children)
        ::waitpid(pid_t(child), nullptr, 0);
}

bool inOwnNetworkNamespace()
{
    static const char variable[] = "QUILLO_TEST_NETWORK";
    // In the re-run the role is "own" and the process is already in a fresh network namespace.
    if (testsupport::childTestRole(variable) == QLatin1String("own")) {
        // A new namespace has its loopback down.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // The comma expression sets the up flag in the flags just read and writes them back, and
        // does so only if the read succeeded.
        const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
                        && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
        if (fd >= 0)
            ::close(fd);
        EXPECT_TRUE(up) << "the namespace's loopback could not be brought up: " << std::strerror(errno);
        return up;
    }
    // Otherwise the test program runs again in a child under unshare --net, with the role passed
    // through the variable. The false return tells the caller not to run the test body in this
    // process.
    testsupport::runTestInChild(QStringLiteral("own"), QProcessEnvironment::systemEnvironment(),
                                QStringLiteral("unshare"),
                                {QStringLiteral("--net"), QStringLiteral("--"), QCoreApplication::applicationFilePath()},
                                20 * timeout, variable);
    return false;
}

// MARK: forms and OAuth

namespace {

QString formDecode(QByteArray part)
{
    // Form encoding writes spaces as '+', so they are turned back before percent-decoding:
    // "a+b%21" gives "a b!".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

QString rfc3986(const QString& text)
{
    // QUrl::toPercentEncoding leaves letters, digits and -._~ unchanged and percent-encodes every
    // other UTF-8 byte, as OAuth 1 signing requires.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QMap<QString, QString> decodeForm(const QByteArray& body)
{
    QMap<QString, QString> result;
    // Empty pairs are skipped, a pair without '=' gets an empty value, and a repeated name keeps
    // its last value: "a=1&&b&a=2" gives a=2 and b="".
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            result.insert(formDecode(pair), QString());
        else
            result.insert(formDecode(pair.left(equals)), formDecode(pair.mid(equals + 1)));
    }
    return result;
}

QMap<QString, QString> oauthHeaderParameters(const QByteArray& header)
{
    QMap<QString, QString> result;
    QByteArray rest = header.trimmed();
    // The "OAuth " prefix is matched case-sensitively, with exactly one space after it.
    if (!rest.startsWith("OAuth "))
        return result;
    rest = rest.mid(6);
    // Matches name="value" pairs with optional commas; text that fits no pair is passed over.
    // Values are percent-decoded, so oauth_signature="ab%3D" gives "ab=".
    static const QRegularExpression pair(QStringLiteral("\\s*([A-Za-z_]+)=\"([^\"]*)\"\\s*,?"));
    auto matches = pair.globalMatch(QString::fromLatin1(rest));
    while (matches.hasNext()) {
        const auto match = matches.next();
        result.insert(match.captured(1), QString::fromUtf8(QByteArray::fromPercentEncoding(match.captured(2).toLatin1())));
    }
    return result;
}

bool verifyOAuthSignature(const peers::RecordedRequest& request, const QString& scheme, const QString& host,
                          const QString& consumerSecret, const QString& tokenSecret, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QMap<QString, QString> oauth = oauthHeaderParameters(request.header("Authorization"));
    if (!oauth.contains(QStringLiteral("oauth_signature")))
        return fail(QStringLiteral("no oauth_signature in the Authorization header"));

    // The base string takes every OAuth parameter except the signature and realm, then the query
    // parameters and, for form bodies only, the form fields.
    QList<QPair<QString, QString>> parameters;
    for (auto it = oauth.begin(); it != oauth.end(); ++it) {
        if (it.key() != QLatin1String("oauth_signature") && it.key() != QLatin1String("realm"))
            parameters.append({it.key(), it.value()});
    }
    const QMap<QString, QString> query = decodeForm(request.query());
    for (auto it = query.begin(); it != query.end(); ++it)
        parameters.append({it.key(), it.value()});
    if (request.header("Content-Type").startsWith("application/x-www-form-urlencoded")) {
        const QMap<QString, QString> form = decodeForm(request.body);
        for (auto it = form.begin(); it != form.end(); ++it)
            parameters.append({it.key(), it.value()});
    }
    // Names and values are encoded first and then sorted by name and then by value, the order in
    // which the base string lists them.
    QList<QPair<QString, QString>> encoded;
    for (const auto& [name, value] : parameters)
        encoded.append({rfc3986(name), rfc3986(value)});
    std::sort(encoded.begin(), encoded.end());
    QStringList joined;
    for (const auto& [name, value] : encoded)
        joined.append(name + QLatin1Char('=') + value);

    // Scheme and host are lowercased, and the raw path is appended; the whole URI is then encoded
    // once in the base string.
    const QString baseURI = scheme.toLower() + QStringLiteral("://") + host.toLower()
                            + QString::fromUtf8(request.path());
    const QString base = QString::fromLatin1(request.method) + QLatin1Char('&') + rfc3986(baseURI) + QLatin1Char('&')
                         + rfc3986(joined.join(QLatin1Char('&')));
    // The key is the encoded consumer secret, '&', and the encoded token secret, e.g. "cs&ts".
    // With no token secret it ends in '&'.
    const QByteArray key = (rfc3986(consumerSecret) + QLatin1Char('&') + rfc3986(tokenSecret)).toUtf8();
    const QByteArray expected =
        QMessageAuthenticationCode::hash(base.toUtf8(), key, QCryptographicHash::Sha1).toBase64();
    // On a mismatch the base string goes into why, so a failing test shows exactly what was
    // signed.
    if (expected != oauth.value(QStringLiteral("oauth_signature")).toLatin1())
        return fail(QStringLiteral("signature mismatch over %1").arg(base));
    return true;
}

// MARK: XML-RPC

namespace {

QVariant readValue(QXmlStreamReader& xml);

QVariant readScalar(QXmlStreamReader& xml, const QString& type)
{
    const QString text = xml.readElementText();
    // i4, int and i8 become qlonglong, and boolean is true only for "1". Base64 is decoded to
    // bytes, while any other type, string included, stays text.
    if (type == QLatin1String("i4") || type == QLatin1String("int") || type == QLatin1String("i8"))
        return text.trimmed().toLongLong();
    if (type == QLatin1String("boolean"))
        return text.trimmed() == QLatin1String("1");
    if (type == QLatin1String("double"))
        return text.trimmed().toDouble();
    if (type == QLatin1String("base64"))
        return QByteArray::fromBase64(text.toLatin1());
    return text;
}

// Reads the <value> element the reader stands on, up to its end.
QVariant readValue(QXmlStreamReader& xml)
{
    QVariant value;
    bool typed = false;
    QString untyped;
    // A value with no child element is a string, so its characters are collected. Once a typed
    // child appears, the collected text is ignored.
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement() && xml.name() == QLatin1String("value"))
            break;
        if (xml.isCharacters())
            untyped += xml.text();
        if (!xml.isStartElement())
            continue;
        typed = true;
        const QString type = xml.name().toString();
        if (type == QLatin1String("array")) {
            QVariantList list;
            // readNextStartElement returns false at </array>. Only <value> elements inside <data>
            // become list entries, and anything else is skipped whole.
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("data")) {
                    xml.skipCurrentElement();
                    continue;
                }
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("value"))
                        list.append(readValue(xml));
                    else
                        xml.skipCurrentElement();
                }
            }
            value = list;
        } else if (type == QLatin1String("struct")) {
            QVariantMap map;
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("member")) {
                    xml.skipCurrentElement();
                    continue;
                }
                QString name;
                QVariant member;
                // A member without a name is stored under the empty key, and a later member with
                // the same name replaces an earlier one.
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("name"))
                        name = xml.readElementText();
                    else if (xml.name() == QLatin1String("value"))
                        member = readValue(xml);
                    else
                        xml.skipCurrentElement();
                }
                map.insert(name, member);
            }
            value = map;
        } else if (type == QLatin1String("nil")) {
            // <nil/> gives an invalid QVariant.
            xml.skipCurrentElement();
            value = QVariant();
        } else {
            value = readScalar(xml, type);
        }
    }
    return typed ? value : QVariant(untyped);
}

QString escaped(const QString& text)
{
    QString out = text;
    // Only &, < and > are replaced, which is enough for text between tags; quotes are left as they
    // are.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString writeValue(const QVariant& value)
{
    // Lists and maps recurse, and map members go out in key order. Int and LongLong become <int>.
    // Every other type, double included, goes out as <string> of its toString, and an invalid
    // value gives an empty string.
    switch (value.metaType().id()) {
    case QMetaType::QVariantList: {
        QString out = QStringLiteral("<value><array><data>");
        for (const QVariant& element : value.toList())
            out += writeValue(element);
        return out + QStringLiteral("</data></array></value>");
    }
    case QMetaType::QVariantMap: {
        QString out = QStringLiteral("<value><struct>");
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out += QStringLiteral("<member><name>%1</name>%2</member>").arg(escaped(it.key()), writeValue(it.value()));
        return out + QStringLiteral("</struct></value>");
    }
    case QMetaType::Bool:
        return QStringLiteral("<value><boolean>%1</boolean></value>").arg(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("<value><int>%1</int></value>").arg(value.toLongLong());
    default:
        return QStringLiteral("<value><string>%1</string></value>").arg(escaped(value.toString()));
    }
}

} // namespace

XMLRPCCall decodeXMLRPCCall(const QByteArray& body)
{
    XMLRPCCall call;
    QXmlStreamReader xml(body);
    bool sawCall = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // readValue consumes nested values up to each closing </value>, so parameters gets one
        // entry per top-level param, in order.
        if (xml.name() == QLatin1String("methodCall"))
            sawCall = true;
        else if (xml.name() == QLatin1String("methodName"))
            call.method = xml.readElementText();
        else if (xml.name() == QLatin1String("value"))
            call.parameters.append(readValue(xml));
    }
    // A call is valid only if a methodCall element was seen and the document parsed without
    // errors.
    call.valid = sawCall && !xml.hasError();
    return call;
}

QByteArray xmlrpcResponse(const QVariant& value)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><methodResponse><params><param>") + writeValue(value)
            + QStringLiteral("</param></params></methodResponse>"))
        .toUtf8();
}

QByteArray xmlrpcFault(int code, const QString& text)
{
    // The fault is written as a struct with faultCode as an int and faultString as a string.
    const QVariantMap fault{{QStringLiteral("faultCode"), code}, {QStringLiteral("faultString"), text}};
    return (QStringLiteral("<?xml version=\"1.0\"?><methodResponse><fault>") + writeValue(fault)
            + QStringLiteral("</fault></methodResponse>"))
        .toUtf8();
}

peers::Reply wordPressSite(const peers::RecordedRequest& request)
{
    // URLs are built from the request's Host header, so they point back at whatever address the
    // test connected to.
    const QString base = QStringLiteral("http://%1").arg(QString::fromLatin1(request.header("Host")));
    if (request.method == "GET")
        return peers::Reply::http(200, {{"Content-Type", "text/html"}},
                           "<html><head><link rel=\"pingback\" href=\"" + base.toUtf8() + "/xmlrpc.php\" /></head></html>");
    const XMLRPCCall call = decodeXMLRPCCall(request.body);
    QVariant value;
    // An unknown method leaves value invalid, which is answered as an empty <string> rather than a
    // fault.
    if (call.method == QLatin1String("system.listMethods"))
        value = QVariantList{QStringLiteral("wp.getUsersBlogs")};
    else if (call.method == QLatin1String("wp.getUsersBlogs"))
        value = QVariantList{
            QVariantMap{{QStringLiteral("blogid"), QStringLiteral("1")}, {QStringLiteral("blogName"), QStringLiteral("Main")},
                        {QStringLiteral("url"), base + QStringLiteral("/")}, {QStringLiteral("xmlrpc"), base + QStringLiteral("/xmlrpc.php")}},
            QVariantMap{{QStringLiteral("blogid"), QStringLiteral("2")}, {QStringLiteral("blogName"), QStringLiteral("Notes")},
                        {QStringLiteral("url"), base + QStringLiteral("/notes/")},
                        {QStringLiteral("xmlrpc"), base + QStringLiteral("/xmlrpc.php")}}};
    else if (call.method == QLatin1String("wp.uploadFile")) {
        // The file's address on the blog carries its name.
        const QString name = call.parameters.value(3).toMap().value(QStringLiteral("name")).toString();
        // Parameter 3 is the upload's data struct, so a name of "a.png" gives base +
        // "/uploads/a.png"; a missing name gives an empty one.
        value = QVariantMap{{QStringLiteral("id"), 5}, {QStringLiteral("file"), name},
                            {QStringLiteral("url"), base + QStringLiteral("/uploads/") + name},
                            {QStringLiteral("type"), QStringLiteral("image/png")}};
    }
    else if (call.method == QLatin1String("metaWeblog.newPost"))
        value = QStringLiteral("42");
    return peers::Reply::http(200, {{"Content-Type", "text/xml"}}, xmlrpcResponse(value));
}

} // namespace pubtest
