// The Blogger service and its OAuth 2.0 client against one loopback TLS peer that plays both the
// provider's token endpoint and the Blogger JSON API: the three roads of a sign-in, the hand-off
// notifications, the blog list, posts, and how refused tokens are forgotten.

#include "PublishingTestSupport.h"
#include "support/TestSupport.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/blogger/QPBlogger.h"
#include "publishing/blogger/QPBloggerOAuth2Client.h"
#include "publishing/blogger/QPLoopbackListener.h"
#include "publishing/blogger/QPLoopbackPeerOwner.h"
#include "publishing/medium/QPMediumEntry.h"

#include "net/keychain/KXKeychain.h"
#include "platform/NotificationCenter.h"
#include "platform/URLError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace QPLoopbackPeerOwner {
// Readable failure messages for verdicts.
void PrintTo(const Verdict& verdict, std::ostream* os)
{
    if (!verdict.settled)
        *os << "unsettled";
    else if (verdict.uid)
        *os << "uid " << *verdict.uid;
    else
        *os << "nobody";
}
} // namespace QPLoopbackPeerOwner

using namespace pubtest;
using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;

namespace {

Reply json(const QByteArray& body, int status = 200)
{
    return Reply::http(status, {{"Content-Type", "application/json; charset=UTF-8"}}, body);
}

// The reply, sent after a pause.
Reply after(int milliseconds, const Reply& reply)
{
    Reply delayed;
    delayed.delay(milliseconds);
    delayed.actions += reply.actions;
    return delayed;
}

const QByteArray kUnauthorized =
    R"({"error":{"errors":[{"domain":"global","reason":"authError","message":"Invalid Credentials"}],"code":401,"message":"Invalid Credentials"}})";

// The provider and the API on one peer: replies by path, in order per path.
class Google {
private:
    // Declared before the peer, so that they outlive its thread, whose handler reads them.
    QMutex mutex;
    QHash<QString, QList<Reply>> replies;

public:
    Google(const QSslConfiguration& ssl)
        : peer([&] {
              RawPeer::Options options;
              options.ssl = ssl;
              return options;
          }())
    {
        peer.setHandler([this](const RecordedRequest& request, int) {
            QMutexLocker lock(&mutex);
            QList<Reply>& queue = replies[QString::fromUtf8(request.path())];
            return queue.isEmpty() ? json("{}", 404) : queue.takeFirst();
        });
    }
    void reply(const QString& path, const Reply& r)
    {
        QMutexLocker lock(&mutex);
        replies[path].append(r);
    }
    QList<RecordedRequest> requestsTo(const QString& path) const
    {
        QList<RecordedRequest> found;
        for (const auto& request : peer.requests()) {
            if (QString::fromUtf8(request.path()) == path)
                found.append(request);
        }
        return found;
    }

    RawPeer peer;
};

// Listeners started while it lives ask the owners of their connections through the channel given.
class ScopedPeerOwnerChannel {
public:
    explicit ScopedPeerOwnerChannel(QPLoopbackPeerOwner::Diagnostics::Channel channel)
    {
        QPLoopbackListener::setPeerOwnerChannelForTesting(channel);
    }
    ~ScopedPeerOwnerChannel()
    {
        QPLoopbackListener::setPeerOwnerChannelForTesting(QPLoopbackPeerOwner::Diagnostics::Channel::Kernel);
    }
    ScopedPeerOwnerChannel(const ScopedPeerOwnerChannel&) = delete;
    ScopedPeerOwnerChannel& operator=(const ScopedPeerOwnerChannel&) = delete;
};

// Sockets of the test's own, closed at its end: a listening socket on 127.0.0.1 with the longest
// queue, whose connections the test takes one at a time, and the writer's own connections to it.
class OwnSockets {
public:
    OwnSockets()
    {
        m_listening = keep(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (m_listening >= 0 && ::bind(m_listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_listening, SOMAXCONN) == 0
            && ::getsockname(m_listening, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~OwnSockets()
    {
        for (const int fd : m_open)
            ::close(fd);
    }
    OwnSockets(const OwnSockets&) = delete;
    OwnSockets& operator=(const OwnSockets&) = delete;

    // 0 when it could not listen.
    quint16 port() const { return m_port; }
    // Waits until that many connections wait in the queue: the kernel makes the listener's end of
    // a connection a moment after the client's end is connected. False when they never do.
    bool waitForWaiting(quint32 count) const
    {
        for (int waited = 0; waited < timeout; ++waited) {
            tcp_info info{};
            socklen_t length = sizeof info;
            // A listening socket gives the length of its queue as its unacknowledged segments.
            if (::getsockopt(m_listening, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_unacked >= count)
                return true;
            const timespec pause{0, 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        return false;
    }
    // The connection that has waited longest; -1 when none waits.
    int take()
    {
        const int fd = keep(::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC));
        m_taken += fd >= 0 ? 1 : 0;
        return fd;
    }
    // The listening socket, and how many connections have been taken from it.
    int listening() const { return m_listening; }
    quint64 taken() const { return m_taken; }
    // The last connection taken, as the owner of its peer is asked about it.
    QPLoopbackPeerOwner::Taken lastTaken(int fd) const { return {fd, m_taken - 1}; }
    // A connection of the writer's own, from the port given (any when 0), once the client's end is
    // connected; -1 when it could not be made.
    int connect(quint16 fromPort = 0)
    {
        const int fd = keep(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in from = loopback(fromPort);
        const sockaddr_in to = loopback(m_port);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0
            || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
            return -1;
        return fd;
    }
    // Closes the connection with a reset: nothing of it is left.
    void reset(int fd)
    {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(fd);
    }
    void close(int fd)
    {
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
        ::close(fd);
    }
    static quint16 localPort(int fd)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
    }

private:
    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    int keep(int fd)
    {
        if (fd >= 0)
            m_open.push_back(fd);
        return fd;
    }

    std::vector<int> m_open;
    int m_listening = -1;
    quint16 m_port = 0;
    quint64 m_taken = 0;
};

// Whether the kernel answers socket questions here: asked about a connection of the test's own,
// it needs no reading of the tables. A sandbox may refuse them, and the tables are read instead.
bool kernelAnswers()
{
    OwnSockets sockets;
    if (sockets.connect() < 0 || !sockets.waitForWaiting(1))
        return false;
    const int taken = sockets.take();
    QPLoopbackPeerOwner::Diagnostics diagnostics;
    const quint64 readingsBefore = QPLoopbackPeerOwner::tableReadings();
    return diagnostics.uidOfPeer(taken) && QPLoopbackPeerOwner::tableReadings() == readingsBefore;
}

// While it lives, the process can open no more descriptors: its soft limit on them is the lowest
// number free.
class NoDescriptorsToSpare {
public:
    NoDescriptorsToSpare()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0)
            return;
        ::close(lowestFree);
        rlimit none = m_saved;
        none.rlim_cur = rlim_t(lowestFree);
        m_set = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~NoDescriptorsToSpare()
    {
        if (m_set)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoDescriptorsToSpare(const NoDescriptorsToSpare&) = delete;
    NoDescriptorsToSpare& operator=(const NoDescriptorsToSpare&) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// Lines of the kernel's tables of TCP sockets, as /proc/net/tcp prints them.
namespace KernelTable {
const QByteArray header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
// An address as the kernel prints it: each 32-bit word as the number it is in this machine's byte
// order.
QByteArray address(const QByteArray& networkBytes)
{
    QByteArray hex;
    for (qsizetype i = 0; i < networkBytes.size(); i += 4) {
        quint32 word = 0;
        std::memcpy(&word, networkBytes.constData() + i, 4);
        hex += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
    }
    return hex;
}
QByteArray end(const QByteArray& address, quint16 port)
{
    return address + ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}
// 127.0.0.1 and the port.
QByteArray loopback(quint16 port)
{
    return end(address(QByteArray("\x7f\x00\x00\x01", 4)), port);
}
QByteArray line(const QByteArray& local, const QByteArray& remote, const QByteArray& state, const QByteArray& uid,
                const QByteArray& inode)
{
    return "   7: " + local + ' ' + remote + ' ' + state + " 00000000:00000000 00:00000000 00000000  " + uid + "        0 "
           + inode + " 1 0000000000000000 20 4 30 10 -1\n";
}
} // namespace KernelTable

// Room in the kernel's table for that many connections waiting out their time, which a machine
// with less memory than this one's makes less of (in the test's own network namespace); false
// when it could not be made.
bool roomForClosedConnections(qint64 rows)
{
    QFile limit(QStringLiteral("/proc/sys/net/ipv4/tcp_max_tw_buckets"));
    if (!limit.open(QIODevice::ReadOnly))
        return false;
    if (limit.readAll().trimmed().toLongLong() >= rows)
        return true;
    limit.close();
    // The kernel takes a number written from the file's start only.
    return limit.open(QIODevice::WriteOnly) && limit.write(QByteArray::number(rows) + '\n') > 0 && limit.flush();
}

// A verdict that settles who holds a connection's peer: the uid given, or nobody.
QPLoopbackPeerOwner::Verdict settledAs(std::optional<quint32> uid)
{
    return {true, uid};
}

// How long the user's browser may wait for the listener's answer while another account floods
// it: a couple of seconds, generous beside the few hundred ms at most that it takes on a quiet
// machine.
constexpr qint64 answeredWithinMilliseconds = 2000;

const QString kTokenPath = QStringLiteral("/o/oauth2/token");
const QString kUserPath = QStringLiteral("/blogger/v3/users/self");
const QString kBlogsPath = QStringLiteral("/blogger/v3/users/self/blogs");

class Blogger : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        const QSslConfiguration ssl = tlsServerConfiguration();
        ASSERT_FALSE(ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
        google = std::make_unique<Google>(ssl);
        ASSERT_TRUE(google->peer.isListening());
        apiHost = std::make_unique<ScopedSetting>(QPServiceSettings::BloggerAPIHostKey, hostOf(google->peer));
        accountsHost = std::make_unique<ScopedSetting>(QPServiceSettings::BloggerAccountsHostKey, hostOf(google->peer));
        keychain.add(QPBlogger::serviceIdentifier(), QStringLiteral("g-1"));
        needsToken = platform::NotificationCenter::defaultCenter().addObserver(
            QPBloggerNeedsAuthorizationNotification, nullptr, [this](const platform::Notification& n) {
                needs.append(n);
                if (answerCode.isNull())
                    return;
                // The user answers in the browser a moment later; the provider redirects there.
                const QUrl redirect = answerCode.isEmpty()
                                          ? redirectFor(n, {{QStringLiteral("error"), QStringLiteral("access_denied")}})
                                          : redirectFor(n, {{QStringLiteral("code"), answerCode}});
                QTimer::singleShot(0, [this, redirect] {
                    const BrowserPage page = browserPage(redirect);
                    browserStatus = page.status;
                    browserBody = page.body;
                });
            });
    }

    // The provider's redirect for the sign-in page of the notification: its redirect address with
    // the pairs and the page's own state (unless the pairs name another).
    static QUrl redirectFor(const platform::Notification& n, QList<QPair<QString, QString>> pairs)
    {
        const QUrlQuery page(n.userInfo.value(QPBloggerAuthorizationURLKey).toUrl());
        QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        bool hasState = false;
        for (const auto& pair : pairs)
            hasState = hasState || pair.first == QLatin1String("state");
        if (!hasState)
            pairs.append({QStringLiteral("state"), page.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)});
        QUrlQuery query;
        for (const auto& [key, value] : pairs)
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        redirect.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        return redirect;
    }
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeObserver(needsToken); }

    // A record in the keychain as a previous sign-in left it.
    std::shared_ptr<QPBloggerCredentials> storeRecord(const QDateTime& expiration, bool withUser = true)
    {
        auto record = std::make_shared<QPBloggerCredentials>();
        record->accessToken = QStringLiteral("old-access");
        record->refreshToken = QStringLiteral("refresh-1");
        record->expirationDate = expiration;
        if (withUser) {
            record->userid = QStringLiteral("g-1");
            record->displayName = QStringLiteral("Ada");
        }
        EXPECT_TRUE(KXKeychain::setPasswordData(record->archivedData(), QPBlogger::serviceIdentifier(), QStringLiteral("g-1")));
        return record;
    }
    // A new account whose sign-in waits for the browser, the provider ready to grant it.
    std::shared_ptr<QPBlogger> accountWaitingForTheBrowser(const std::shared_ptr<Outcome>& outcome)
    {
        google->reply(kTokenPath, json(R"({"access_token":"acc-1","expires_in":3600,"refresh_token":"ref-1"})"));
        google->reply(kUserPath, json(R"({"id":"g-1","displayName":"Ada"})"));
        auto service = std::make_shared<QPBlogger>();
        service->authenticateWithCompletionBlock(record(outcome));
        EXPECT_EQ(needs.size(), 1);
        return service;
    }
    // The same, with its client and the address the browser would be opened on.
    struct WaitingSignIn {
        std::shared_ptr<Outcome> outcome;
        std::shared_ptr<QPBlogger> service;
        std::shared_ptr<QPBloggerOAuth2Client> client;
        QUrl address;
    };
    WaitingSignIn signInWaitingForTheBrowser()
    {
        WaitingSignIn signIn;
        signIn.outcome = std::make_shared<Outcome>();
        signIn.service = accountWaitingForTheBrowser(signIn.outcome);
        signIn.client = signIn.service->bloggerClient();
        signIn.address = signIn.client->oneTimeAuthorizationAddress();
        return signIn;
    }
    // The user's browser loads the address in the middle of a flood of another account's
    // connections to it, lasting the seconds given: the page comes on the browser's first try,
    // within the bound, and the event loop is never held long. The bound is a couple of seconds,
    // generous beside the few hundred ms at most that it takes on a quiet machine; or, where the
    // tables are long, the bytes of them read while the browser waited, since a busy machine
    // stretches each reading in wall time. Then the flood ends with the page, lasting as long as
    // the wait, instead of running its course.
    BrowserPage pageInAFlood(const QUrl& address, int floodSeconds, const std::string& what,
                             std::optional<quint64> mostTableBytes = std::nullopt)
    {
        OtherAccountFlood flood(QHostAddress::LocalHost, quint16(address.port()), floodSeconds);
        testsupport::HeldWatch held;
        flood.waitUntilUnderWay(2000);
        if (!flood.why().isEmpty() || flood.hasEnded()) {
            ADD_FAILURE() << what << ": the flood did not get under way. " << flood.why().toStdString();
            return {};
        }
        QElapsedTimer waited;
        waited.start();
        const quint64 bytesBefore = QPLoopbackPeerOwner::tableBytesRead();
        const BrowserPage page = browserPage(address);
        const qint64 waitedMilliseconds = waited.elapsed();
        const quint64 bytes = QPLoopbackPeerOwner::tableBytesRead() - bytesBefore;
        RecordProperty(what, int(waitedMilliseconds));
        RecordProperty(what + ": MB of the tables read", int(bytes >> 20));
        EXPECT_FALSE(flood.hasEnded()) << what << ": the page came only after the flood";
        EXPECT_EQ(page.retransmissions, 0) << what << ": the browser's first try found no room";
        if (mostTableBytes) {
            EXPECT_LE(bytes, *mostTableBytes) << what << ": bytes of the tables read until the page came";
        } else {
            EXPECT_LT(waitedMilliseconds, answeredWithinMilliseconds) << what << ": ms until the page came";
            EXPECT_TRUE(flood.waitForEnd()) << what;
        }
        EXPECT_LT(held.stop(), 50.0) << what << ": ms of the main thread's CPU between two turns of the loop, "
                                     << flood.connections() << " connections";
        return page;
    }
    // The sign-in's address forwarded the browser to the sign-in page with this page; the
    // provider's redirect with the writer's code then completes the sign-in, and of the codes
    // exchanged since the count given, only that one.
    void completesWithTheWritersCode(const WaitingSignIn& signIn, const BrowserPage& forwarded, qsizetype exchangesBefore,
                                     const std::string& what)
    {
        EXPECT_FALSE(signIn.outcome->done()) << what;
        EXPECT_EQ(forwarded.status, 302) << what;
        EXPECT_EQ(QUrl::fromEncoded(forwarded.location, QUrl::StrictMode),
                  needs.last().userInfo.value(QPBloggerAuthorizationURLKey).toUrl())
            << what;
        const BrowserPage complete = browserPage(redirectFor(needs.last(), {{QStringLiteral("code"), QStringLiteral("mine")}}));
        EXPECT_EQ(complete.status, 200) << what;
        ASSERT_TRUE(wait(signIn.outcome)) << what;
        EXPECT_TRUE(signIn.outcome->success) << what << ": " << signIn.outcome->error.localizedDescription().toStdString();
        EXPECT_EQ(signIn.outcome->calls, 1) << what;
        EXPECT_EQ(signIn.service->userid(), QStringLiteral("g-1")) << what;
        QStringList exchanged;
        for (const auto& request : google->requestsTo(kTokenPath).mid(exchangesBefore))
            exchanged.append(decodeForm(request.body).value(QStringLiteral("code")));
        EXPECT_EQ(exchanged, QStringList{QStringLiteral("mine")}) << what;
    }
    std::shared_ptr<QPBlogger> storedAccount()
    {
        auto service = std::make_shared<QPBlogger>();
        service->setUserid(QStringLiteral("g-1"));
        return service;
    }
    std::shared_ptr<QPBloggerCredentials> keychainRecord()
    {
        const auto data = KXKeychain::passwordDataForService(QPBlogger::serviceIdentifier(), QStringLiteral("g-1"));
        return data ? QPBloggerCredentials::unarchive(*data) : nullptr;
    }

    std::unique_ptr<Google> google;
    std::unique_ptr<ScopedSetting> apiHost;
    std::unique_ptr<ScopedSetting> accountsHost;
    KeychainCleaner keychain;
    platform::NotificationCenter::Token needsToken = 0;
    QList<platform::Notification> needs;
    // What the user does in the browser: grant (the provider's code), refuse (empty), or nothing
    // (null).
    QString answerCode;
    // The loopback listener's answer to the browser.
    int browserStatus = -1;
    QByteArray browserBody;
};

TEST_F(Blogger, BrowserSignInExchangesTheCodeAndFetchesTheUser)
{
    answerCode = QStringLiteral("4/code&x+y");
    google->reply(kTokenPath, json(R"({"access_token":"acc-1","expires_in":3600,"refresh_token":"ref-1","token_type":"Bearer"})"));
    google->reply(kUserPath, json(R"({"kind":"blogger#user","id":"g-1","displayName":"Ada"})"));
    auto service = std::make_shared<QPBlogger>();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();

    ASSERT_EQ(needs.size(), 1);
    EXPECT_EQ(needs.first().object, service->bloggerClient().get());
    EXPECT_EQ(browserStatus, 200);
    const QUrl url = needs.first().userInfo.value(QPBloggerAuthorizationURLKey).toUrl();
    const QString host = hostOf(google->peer);
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), QStringLiteral("https://") + host + QStringLiteral("/o/oauth2/auth"));
    const QUrlQuery page(url);
    EXPECT_EQ(page.queryItemValue(QStringLiteral("client_id")), QPServiceSettings::bloggerClientID());
    EXPECT_EQ(page.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              QStringLiteral("https://") + host + QStringLiteral("/auth/blogger"));
    // A loopback redirect on a port of the system's choosing, a fresh state and a PKCE challenge.
    const QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("http"));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(redirect.port(), 0);
    EXPECT_GE(page.queryItemValue(QStringLiteral("state")).size(), 43);
    EXPECT_EQ(page.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));

    const auto token = google->requestsTo(kTokenPath);
    ASSERT_EQ(token.size(), 1);
    EXPECT_EQ(token.first().method, "POST");
    EXPECT_FALSE(token.first().hasHeader("Authorization"));
    const auto form = decodeForm(token.first().body);
    EXPECT_EQ(form.value(QStringLiteral("code")), QStringLiteral("4/code&x+y"));
    EXPECT_EQ(form.value(QStringLiteral("client_id")), QStringLiteral("602817354926.blogclientidentqwzxvmk4p7r"));
    EXPECT_EQ(form.value(QStringLiteral("client_secret")), QStringLiteral("Rt7kQw2ZpL9xVb4NcY6hJe3M"));
    EXPECT_EQ(form.value(QStringLiteral("redirect_uri")), redirect.toString());
    EXPECT_EQ(form.value(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    const QString verifier = form.value(QStringLiteral("code_verifier"));
    EXPECT_GE(verifier.size(), 43);
    EXPECT_EQ(page.queryItemValue(QStringLiteral("code_challenge")),
              QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    EXPECT_TRUE(token.first().body.startsWith("code=4%2Fcode%26x%2By&client_id="));

    const auto user = google->requestsTo(kUserPath);
    ASSERT_EQ(user.size(), 1);
    EXPECT_EQ(user.first().header("Authorization"), "Bearer acc-1");

    EXPECT_EQ(service->userid(), QStringLiteral("g-1"));
    EXPECT_EQ(service->displayName(), QStringLiteral("Ada"));
    const auto stored = keychainRecord();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, QStringLiteral("acc-1"));
    EXPECT_EQ(stored->refreshToken, QStringLiteral("ref-1"));
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(stored->expirationDate)), 3600.0, 60.0);
    // Tokens stay out of the accounts archive.
    EXPECT_FALSE(platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(service->encodeWithCoder()))
                     .contains("acc-1"));
}

// Google's "error" answer is its refusal of the sign-in, never the user's Cancel in Quillo: the
// caller hears that Google refused it, with the code Google gave when that is a short word.
TEST_F(Blogger, ARefusalInTheBrowserIsGooglesAndForgetsTheRecord)
{
    // A record whose tokens are gone: only the browser can sign in again.
    auto tokenless = std::make_shared<QPBloggerCredentials>();
    tokenless->userid = QStringLiteral("g-1");
    ASSERT_TRUE(KXKeychain::setPasswordData(tokenless->archivedData(), QPBlogger::serviceIdentifier(), QStringLiteral("g-1")));
    answerCode = QStringLiteral("");
    auto service = storedAccount();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(needs.size(), 1);
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->error.domain, QStringLiteral("QPBloggerErrorDomain"));
    EXPECT_EQ(outcome->error.code, QPBloggerOAuth2Client::RefusedErrorCode);
    EXPECT_NE(outcome->error.code, -1001) << "the code of a cancel";
    EXPECT_EQ(outcome->error.localizedDescription(),
              QStringLiteral("Google refused the sign-in (error code \u201caccess_denied\u201d)."));
    EXPECT_FALSE(keychainRecord());
    EXPECT_FALSE(service->bloggerClient()->credentials());
    EXPECT_EQ(google->peer.requestCount(), 0);
    // The browser's page says so too.
    EXPECT_EQ(browserStatus, 403);
    EXPECT_TRUE(browserBody.contains("The sign-in did not complete. Google refused the sign-in")) << browserBody.constData();

    // A code that is no short word is not repeated: the sentence stays plain and short.
    answerCode = QString();
    for (const QString& code : {QStringLiteral("<b>x</b>"), QStringLiteral("access denied"), QString(65, QLatin1Char('e'))}) {
        auto refused = std::make_shared<Outcome>();
        auto account = std::make_shared<QPBlogger>();
        account->authenticateWithCompletionBlock(record(refused));
        EXPECT_EQ(browserGet(redirectFor(needs.last(), {{QStringLiteral("error"), code}})), 403);
        ASSERT_TRUE(wait(refused));
        EXPECT_EQ(refused->error.code, QPBloggerOAuth2Client::RefusedErrorCode) << code.toStdString();
        EXPECT_EQ(refused->error.localizedDescription(), QStringLiteral("Google refused the sign-in.")) << code.toStdString();
    }

    // Cancelled before the browser answers: the listener is gone, a late answer reaches nobody.
    answerCode = QString();
    auto client = std::make_shared<QPBloggerOAuth2Client>();
    int calls = 0;
    const qsizetype before = needs.size();
    client->authorizeWithCompletionBlock([&](const auto&, const auto&) { ++calls; });
    ASSERT_EQ(needs.size(), before + 1);
    const QUrl late = redirectFor(needs.last(), {{QStringLiteral("code"), QStringLiteral("late")}});
    client->cancelAuthorize();
    EXPECT_TRUE(client->redirectURI().isEmpty());
    settle(50);
    EXPECT_EQ(browserGet(late), 0);
    settle(200);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(google->peer.requestCount(), 0);
}

// Only the provider's answer to this sign-in is taken: the listener refuses requests under another
// host name, to another path, of another method or with another state, keeps waiting, and after
// the one good answer takes nothing more, so a code cannot be brought twice.
TEST_F(Blogger, TheLoopbackRedirectTakesOnlyThisSignInsAnswerOnce)
{
    auto outcome = std::make_shared<Outcome>();
    auto service = accountWaitingForTheBrowser(outcome);
    ASSERT_EQ(needs.size(), 1);
    const QUrl redirectURI = service->bloggerClient()->redirectURI();
    ASSERT_FALSE(redirectURI.isEmpty());
    const QUrl good = redirectFor(needs.first(), {{QStringLiteral("code"), QStringLiteral("c-1")}});

    struct Hostile {
        const char* name;
        QUrl url;
        QByteArray host;
    };
    QUrl otherPath = good;
    otherPath.setPath(QStringLiteral("/elsewhere"));
    const Hostile hostile[] = {
        {"wrong state", redirectFor(needs.first(), {{QStringLiteral("code"), QStringLiteral("c-1")},
                                                    {QStringLiteral("state"), QStringLiteral("forged")}}), {}},
        {"no state", QUrl(redirectURI.toString() + QStringLiteral("?code=c-1")), {}},
        {"another host", good, QByteArrayLiteral("evil.example:") + QByteArray::number(redirectURI.port())},
        {"localhost by name", good, QByteArrayLiteral("localhost:") + QByteArray::number(redirectURI.port())},
        {"another path", otherPath, {}},
        {"neither code nor error", redirectFor(needs.first(), {{QStringLiteral("x"), QStringLiteral("1")}}), {}},
    };
    for (const Hostile& h : hostile) {
        EXPECT_EQ(browserGet(h.url, h.host), 400) << h.name;
        EXPECT_FALSE(outcome->done()) << h.name;
    }
    EXPECT_EQ(google->peer.requestCount(), 0);

    EXPECT_EQ(browserGet(good), 200);
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    // The same code again: nobody listens any more, and the provider sees one exchange.
    EXPECT_EQ(browserGet(good), 0);
    settle(200);
    EXPECT_EQ(google->requestsTo(kTokenPath).size(), 1);
    EXPECT_EQ(outcome->calls, 1);

    // The checks themselves, on requests that no browser would send.
    QMap<QString, QString> parameters;
    const quint16 port = 4711;
    const QByteArray ok = "GET /?code=a&state=s HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n";
    EXPECT_TRUE(QPLoopbackRedirectReceiver::acceptsRequest(ok, port, QStringLiteral("s"), &parameters));
    EXPECT_EQ(parameters.value(QStringLiteral("code")), QStringLiteral("a"));
    const QByteArray refused[] = {
        "POST /?code=a&state=s HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n",
        "GET /?code=a&state=s HTTP/1.1\r\nHost: 127.0.0.1:4711\r\nHost: evil.example\r\n\r\n",
        "GET /?code=a&state=s HTTP/1.1\r\n\r\n",
        "GET /?code=a&state=t&state=s HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n",
        "GET http://127.0.0.1:4711/?code=a&state=s HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n",
        // A name repeated in another spelling of its bytes is repeated all the same.
        "GET /?state=s&code=good&c%6Fde=evil HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n",
        "GET /?st%61te=t&code=a&state=s HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n",
        "GET /?state=s&error=access_denied&%65rror=x HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n",
    };
    for (const QByteArray& request : refused)
        EXPECT_FALSE(QPLoopbackRedirectReceiver::acceptsRequest(request, port, QStringLiteral("s"), nullptr))
            << request.toStdString();
    EXPECT_FALSE(QPLoopbackRedirectReceiver::acceptsRequest(ok, port, QString(), nullptr));
}

// The browser is opened on a one-time address of the loopback listener, which holds none of the
// sign-in's secrets and forwards the browser to the sign-in page once: not under another host
// name, for another method or path, nor once the sign-in has its answer or has been given up.
TEST_F(Blogger, TheBrowsersAddressForwardsToTheSignInPageOnce)
{
    const auto [outcome, service, client, address] = signInWaitingForTheBrowser();
    ASSERT_EQ(needs.size(), 1);
    const QUrl signInPage = needs.first().userInfo.value(QPBloggerAuthorizationURLKey).toUrl();
    const QUrl redirectURI = client->redirectURI();
    EXPECT_EQ(address.scheme(), QStringLiteral("http"));
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(address.port(), redirectURI.port());
    EXPECT_FALSE(address.hasQuery());
    EXPECT_GE(address.path().size(), 44) << "an unguessable path";
    EXPECT_EQ(client->oneTimeAuthorizationAddress(), address) << "one address for one sign-in";
    const QUrlQuery page(signInPage);
    for (const QString& secret : {page.queryItemValue(QStringLiteral("state")),
                                  page.queryItemValue(QStringLiteral("code_challenge")), signInPage.query()})
        EXPECT_FALSE(address.toString().contains(secret));

    struct Refused {
        const char* what;
        QUrl url;
        QByteArray host;
        QByteArray method;
    };
    QUrl guessed = address;
    guessed.setPath(address.path().chopped(1) + (address.path().endsWith(QLatin1Char('A')) ? QStringLiteral("B")
                                                                                           : QStringLiteral("A")));
    QUrl withQuery = address;
    withQuery.setQuery(QStringLiteral("x=1"));
    const Refused refused[] = {
        {"another host", address, "evil.example:" + QByteArray::number(address.port()), "GET"},
        {"localhost by name", address, "localhost:" + QByteArray::number(address.port()), "GET"},
        {"HEAD", address, {}, "HEAD"},
        {"POST", address, {}, "POST"},
        {"a path one character off", guessed, {}, "GET"},
        {"the path with a query", withQuery, {}, "GET"},
        {"the redirect path", redirectURI, {}, "GET"},
    };
    for (const Refused& r : refused) {
        const BrowserPage answer = browserPage(r.url, r.host, timeout, r.method);
        EXPECT_EQ(answer.status, 400) << r.what;
        EXPECT_TRUE(answer.location.isEmpty()) << r.what;
    }

    // The browser's load: forwarded to the sign-in page, without a script.
    const BrowserPage first = browserPage(address);
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(QUrl::fromEncoded(first.location, QUrl::StrictMode), signInPage);
    EXPECT_FALSE(first.body.contains("<script"));
    EXPECT_FALSE(outcome->done());
    EXPECT_EQ(google->peer.requestCount(), 0);

    // The provider's answer ends the wait for the browser: the listener closes.
    EXPECT_EQ(browserGet(redirectFor(needs.first(), {{QStringLiteral("code"), QStringLiteral("c-1")}})), 200);
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    EXPECT_EQ(browserGet(address), 0);
    EXPECT_TRUE(client->oneTimeAuthorizationAddress().isEmpty());

    // A sign-in given up: the address leads nowhere.
    auto other = std::make_shared<QPBloggerOAuth2Client>();
    other->authorizeWithCompletionBlock([](const auto&, const auto&) {});
    const QUrl abandoned = other->oneTimeAuthorizationAddress();
    ASSERT_FALSE(abandoned.isEmpty());
    other->cancelAuthorize();
    settle(50);
    EXPECT_EQ(browserGet(abandoned), 0);
    EXPECT_TRUE(other->oneTimeAuthorizationAddress().isEmpty());
}

// The one-time address stands on the opener's command line. Another client of the user's own
// account that loads it first gets the sign-in page with the sign-in's state and challenge; the
// user's browser, loading it second, ends the sign-in: its page says so, the caller hears why,
// and the code the other client brings back under that state is refused, unexchanged. Opening the
// page again then starts a new sign-in, which completes.
TEST_F(Blogger, AnAddressLoadedTwiceEndsTheSignInAndItsStateIsRefused)
{
    const auto [outcome, service, client, address] = signInWaitingForTheBrowser();
    ASSERT_EQ(needs.size(), 1);

    const BrowserPage theirs = browserPage(address);
    ASSERT_EQ(theirs.status, 302);
    const QUrl theirPage = QUrl::fromEncoded(theirs.location, QUrl::StrictMode);
    const QString state = QUrlQuery(theirPage).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    ASSERT_FALSE(state.isEmpty());
    EXPECT_FALSE(outcome->done());

    const BrowserPage users = browserPage(address);
    EXPECT_EQ(users.status, 403);
    EXPECT_TRUE(users.location.isEmpty());
    EXPECT_TRUE(users.body.contains("This sign-in has ended")) << users.body.constData();
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->error.domain, QPBloggerOAuth2Client::ErrorDomain);
    EXPECT_EQ(outcome->error.code, -1007);
    EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("The sign-in ended: its page was opened twice."));
    EXPECT_FALSE(keychainRecord());

    // Their code, sent back under the state they were handed, as the provider would redirect them.
    QUrl redirect(QUrlQuery(theirPage).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    redirect.setQuery(QStringLiteral("code=theirs&state=") + QString::fromLatin1(QUrl::toPercentEncoding(state)));
    EXPECT_NE(browserGet(redirect), 200);
    settle(200);
    EXPECT_EQ(google->peer.requestCount(), 0) << "no code was exchanged, no user asked for";
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(service->bloggerClient()->credentials());
    EXPECT_TRUE(client->oneTimeAuthorizationAddress().isEmpty());

    // "Open the page again": a new sign-in, on a new address, which the user's browser completes.
    auto again = std::make_shared<Outcome>();
    ASSERT_TRUE(service->startBrowserSignInAgainWithCompletionBlock(record(again)));
    ASSERT_EQ(needs.size(), 2);
    const QUrl newAddress = client->oneTimeAuthorizationAddress();
    ASSERT_FALSE(newAddress.isEmpty());
    EXPECT_NE(newAddress, address);
    const BrowserPage forwarded = browserPage(newAddress);
    ASSERT_EQ(forwarded.status, 302);
    EXPECT_NE(QUrlQuery(QUrl::fromEncoded(forwarded.location)).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
              state);
    EXPECT_EQ(browserGet(redirectFor(needs.last(), {{QStringLiteral("code"), QStringLiteral("c-again")}})), 200);
    ASSERT_TRUE(wait(again));
    EXPECT_TRUE(again->success) << again->error.localizedDescription().toStdString();
    EXPECT_EQ(outcome->calls, 1) << "the first caller heard its own end only";
    const auto token = google->requestsTo(kTokenPath);
    ASSERT_EQ(token.size(), 1);
    EXPECT_EQ(decodeForm(token.first().body).value(QStringLiteral("code")), QStringLiteral("c-again"));
    EXPECT_EQ(service->userid(), QStringLiteral("g-1"));
    ASSERT_TRUE(keychainRecord());
    EXPECT_EQ(keychainRecord()->accessToken, QStringLiteral("acc-1"));
}

// The loopback listener hears only the user's own account. Another account of the machine can
// connect to 127.0.0.1 and read the one-time address on the opener's command line; whatever its
// client does first (load the address, answer with a code or with "error" under the sign-in's
// state, send a request that never ends, or send its answer and hang up at once), the connection
// is closed unanswered and counts for nothing. Nor can it hold the window or keep the user's
// browser out by opening connections as fast as it can for seconds, whether the kernel answers
// questions about sockets or only its tables can be read (a sandbox that denies the kernel's
// socket diagnostics): the browser's load, made in the middle of the flood, is taken at its first
// try and forwarded within a couple of seconds, and the event loop keeps turning. The user's
// browser then goes through as ever: its load of the address is the first, its code is
// exchanged, and no code of the other client ever reaches the provider. In a network namespace
// of its own, so that the flood's sockets are the test's alone.
TEST_F(Blogger, AnotherAccountCanNeitherAnswerFirstNorEndTheSignIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another account (CI runs as root)";
    if (!inOwnNetworkNamespace())
        return;
    struct First {
        const char* what;
        // The request, from the address the browser would load and the sign-in page's state.
        std::function<QByteArray(const QUrl& address, const QString& state)> request;
        bool hangUp;
        // Instead, connections opened and closed at once for this long.
        int floodSeconds = 0;
        // How the listener asks who holds the other end of each connection.
        QPLoopbackPeerOwner::Diagnostics::Channel channel = QPLoopbackPeerOwner::Diagnostics::Channel::Kernel;
    };
    const auto get = [](const QUrl& address, const QByteArray& target, bool finished = true) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(address.port())
               + (finished ? "\r\nConnection: close\r\n\r\n" : "\r\nUser-Agent: slow");
    };
    const auto answer = [get](const QUrl& address, const QString& pair, const QString& state) {
        return get(address, "/?" + pair.toLatin1() + "&state=" + QUrl::toPercentEncoding(state));
    };
    const First firsts[] = {
        {"loads the address", [get](const QUrl& a, const QString&) { return get(a, a.path().toLatin1()); }, false},
        {"answers with a code", [answer](const QUrl& a, const QString& s) { return answer(a, QStringLiteral("code=theirs"), s); },
         false},
        {"answers with error", [answer](const QUrl& a, const QString& s) {
             return answer(a, QStringLiteral("error=access_denied"), s);
         }, false},
        {"sends a request that never ends", [get](const QUrl& a, const QString&) { return get(a, a.path().toLatin1(), false); },
         false},
        {"answers and hangs up at once",
         [answer](const QUrl& a, const QString& s) { return answer(a, QStringLiteral("code=theirs-gone"), s); }, true},
        {"floods connections for several seconds", nullptr, false, 4},
        {"floods connections for several seconds while only the tables can be read", nullptr, false, 4,
         QPLoopbackPeerOwner::Diagnostics::Channel::None},
    };
    for (const First& first : firsts) {
        const qsizetype exchangesBefore = google->requestsTo(kTokenPath).size();
        needs.clear();
        const ScopedPeerOwnerChannel channel(first.channel);
        const WaitingSignIn signIn = signInWaitingForTheBrowser();
        const auto& [outcome, service, client, address] = signIn;
        ASSERT_FALSE(address.isEmpty()) << first.what;
        const QUrl page = needs.last().userInfo.value(QPBloggerAuthorizationURLKey).toUrl();
        const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);

        if (first.floodSeconds > 0) {
            completesWithTheWritersCode(signIn, pageInAFlood(address, first.floodSeconds, first.what), exchangesBefore,
                                        first.what);
            continue;
        }
        const OtherAccountConnection theirs = connectAsAnotherAccount(QHostAddress::LocalHost, quint16(address.port()),
                                                                      first.request(address, state), first.hangUp);
        ASSERT_TRUE(theirs.connected) << first.what << ": " << theirs.why.toStdString();
        if (!first.hangUp) {
            EXPECT_TRUE(theirs.ended) << first.what;
            EXPECT_TRUE(theirs.received.isEmpty()) << first.what << ": " << theirs.received.constData();
        }
        EXPECT_FALSE(outcome->done()) << first.what;
        // The user's browser: the first load of the address.
        completesWithTheWritersCode(signIn, browserPage(address), exchangesBefore, first.what);
    }
}

// Where only the tables can be read, another account can make them long: 300,000 rows of
// connections it holds open, then as many again of closed ones, more than a reading once went
// through. The writer's browser, in the middle of a flood of that account's, is still forwarded
// within the bound, never turned away; and a listener closed in the middle of a reading of such a
// table closes within a keystroke. In a network namespace of its own, so that the rows are the
// test's alone. Its suite is labelled long: making the rows takes seconds.
class BloggerLongTables : public Blogger {};

TEST_F(BloggerLongTables, TheWritersBrowserIsForwardedAndTheListenerClosesAtOnceWhileAnotherAccountMakesThemLong)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another account (CI runs as root)";
    if (!inOwnNetworkNamespace())
        return;
    ASSERT_TRUE(roomForClosedConnections(400000));
    const OtherAccountRows held(300000);
    ASSERT_EQ(held.why().toStdString(), "");
    const ScopedPeerOwnerChannel tablesOnly(QPLoopbackPeerOwner::Diagnostics::Channel::None);
    // The rows and the bytes of one reading of the table.
    const auto theTable = [] {
        QFile table(QStringLiteral("/proc/net/tcp"));
        std::pair<qint64, quint64> size{0, 0};
        if (table.open(QIODevice::ReadOnly)) {
            for (QByteArray piece = table.read(1 << 20); !piece.isEmpty(); piece = table.read(1 << 20)) {
                size.first += piece.count('\n');
                size.second += quint64(piece.size());
            }
        }
        return size;
    };
    struct Table {
        const char* what;
        int closedRows;
        qint64 rows;
    };
    for (const Table& table : {Table{"300,000 rows held open", 0, 300000},
                               Table{"and 300,000 rows of closed connections", 300000, 600000}}) {
        if (table.closedRows > 0) {
            ASSERT_EQ(leaveClosedConnectionsAsAnotherAccount(table.closedRows).toStdString(), "") << table.what;
        }
        const auto [rows, bytes] = theTable();
        ASSERT_GE(rows, table.rows) << table.what;

        const qsizetype exchangesBefore = google->requestsTo(kTokenPath).size();
        needs.clear();
        const WaitingSignIn signIn = signInWaitingForTheBrowser();
        ASSERT_FALSE(signIn.address.isEmpty()) << table.what;
        // The reading under way when the browser connects is not for it; the next one judges it,
        // or the one after if the next stopped short of its row: three readings' worth at most. The
        // flood would last a minute, past any wait.
        completesWithTheWritersCode(signIn, pageInAFlood(signIn.address, 60, table.what, 3 * bytes), exchangesBefore,
                                    table.what);

        // A listener whose thread reads the table for a few hundred connections of that account's,
        // more than it takes in one round: the reading, made for those still waiting too, goes
        // through the whole table.
        QPLoopbackListener listener([](QTcpSocket* connection) { delete connection; });
        ASSERT_TRUE(listener.listen()) << table.what;
        OtherAccountClients theirs;
        ASSERT_EQ(theirs.why().toStdString(), "") << table.what;
        quint64 readingsBefore = 0;
        {
            const NoDescriptorsToSpare noneToSpare;
            ASSERT_TRUE(noneToSpare.isSet()) << table.what;
            readingsBefore = QPLoopbackPeerOwner::tableReadings();
            ASSERT_TRUE(theirs.connectAndClose(QHostAddress::LocalHost, listener.port(),
                                               QPLoopbackListener::connectionsJudgedTogether + 50))
                << table.what << ": " << theirs.why().toStdString();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return QPLoopbackPeerOwner::tableReadings() > readingsBefore; }, timeout))
            << table.what;
        // How long closing takes is what the writer meets: the bound is a keystroke's.
        QElapsedTimer closing;
        closing.start();
        listener.close();
        const qint64 closingMilliseconds = closing.elapsed();
        RecordProperty(std::string(table.what) + ": ms to close", int(closingMilliseconds));
        EXPECT_LT(closingMilliseconds, 100) << table.what << ": ms to close the listener during a reading";
    }
}

// The owner of a connection's peer, as the kernel names it, and as its tables do where it has no
// socket diagnostics: a client of another account, over IPv4, over an IPv6 socket that speaks
// IPv4 (its addresses mapped), over IPv6, and to a listener of both families (our end then the
// IPv6 socket); a client of this account; one of each asked about together; our own end of the
// connection, which is ours; and a peer that is not connected at all.
TEST(LoopbackPeerOwner, NamesTheAccountOfTheConnectionsPeer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another account (CI runs as root)";
    using Channel = QPLoopbackPeerOwner::Diagnostics::Channel;
    for (const auto& [channel, source] : {std::pair{Channel::Kernel, "socket diagnostics"}, std::pair{Channel::None, "tables"}}) {
        QPLoopbackPeerOwner::Diagnostics diagnostics(channel);
        struct Seen {
            std::optional<quint32> peer;
            std::optional<quint32> ourEnd;
            int connections = 0;
        } seen;
        const auto hear = [&seen, &diagnostics](QTcpServer& listening) {
            QObject::connect(&listening, &QTcpServer::newConnection, &listening, [&seen, &diagnostics, &listening] {
                while (QTcpSocket* connection = listening.nextPendingConnection()) {
                    ++seen.connections;
                    seen.peer = diagnostics.uidOfPeer(int(connection->socketDescriptor()));
                    seen.ourEnd = diagnostics.uidOfPeer(connection->localAddress(), connection->localPort(),
                                                        connection->peerAddress(), connection->peerPort());
                    connection->abort();
                    connection->deleteLater();
                }
            });
        };
        struct Client {
            const char* what;
            QHostAddress listener;
            QHostAddress address;
        };
        const Client clients[] = {
            {"IPv4", QHostAddress::LocalHost, QHostAddress::LocalHost},
            {"IPv6 socket to IPv4", QHostAddress::LocalHost, QHostAddress(QStringLiteral("::ffff:127.0.0.1"))},
            {"IPv6", QHostAddress::LocalHostIPv6, QHostAddress::LocalHostIPv6},
            {"IPv4 to a listener of both families", QHostAddress::Any, QHostAddress::LocalHost},
        };
        for (const Client& client : clients) {
            QTcpServer listener;
            ASSERT_TRUE(listener.listen(client.listener, 0)) << client.what;
            hear(listener);
            seen = {};
            const OtherAccountConnection theirs = connectAsAnotherAccount(client.address, listener.serverPort(), {});
            ASSERT_TRUE(theirs.connected) << source << ", " << client.what << ": " << theirs.why.toStdString();
            ASSERT_EQ(seen.connections, 1) << source << ", " << client.what;
            EXPECT_EQ(seen.peer, std::optional<quint32>(otherAccountUid)) << source << ", " << client.what;
            EXPECT_EQ(seen.ourEnd, std::optional<quint32>(::geteuid())) << source << ", " << client.what;
        }

        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        hear(server);
        seen = {};
        QTcpSocket mine;
        mine.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(testsupport::waitUntil([&] { return seen.connections == 1; }, timeout)) << source;
        EXPECT_EQ(seen.peer, std::optional<quint32>(::geteuid())) << source;

        // The other account's connection and ours asked about together: one reading names each.
        QTcpServer both;
        ASSERT_TRUE(both.listen(QHostAddress::LocalHost, 0));
        QTcpSocket* ours = nullptr;
        std::vector<std::optional<quint32>> together;
        QObject::connect(&both, &QTcpServer::newConnection, &both, [&] {
            while (QTcpSocket* connection = both.nextPendingConnection()) {
                if (!ours) {
                    ours = connection;
                    continue;
                }
                const int descriptors[] = {int(connection->socketDescriptor()), int(ours->socketDescriptor())};
                together = diagnostics.uidsOfPeers(descriptors);
                connection->abort();
                connection->deleteLater();
            }
        });
        QTcpSocket mineToo;
        mineToo.connectToHost(QHostAddress::LocalHost, both.serverPort());
        ASSERT_TRUE(testsupport::waitUntil([&] { return ours != nullptr; }, timeout)) << source;
        const OtherAccountConnection theirs = connectAsAnotherAccount(QHostAddress::LocalHost, both.serverPort(), {});
        ASSERT_TRUE(theirs.connected) << source << ": " << theirs.why.toStdString();
        EXPECT_EQ(together, (std::vector<std::optional<quint32>>{otherAccountUid, ::geteuid()})) << source;

        // A port nobody connects from.
        QTcpServer idle;
        ASSERT_TRUE(idle.listen(QHostAddress::LocalHost, 0));
        EXPECT_FALSE(diagnostics.uidOfPeer(QHostAddress::LocalHost, idle.serverPort(), QHostAddress::LocalHost,
                                           server.serverPort()))
            << source;
    }
}

// Another account can fill the kernel's table of TCP sockets: 125,000 connections of its own,
// each closed, wait out their time there for about a minute, more than 16 MiB of rows. The owner
// of a connection is asked of the kernel for that one socket; where only the tables can be read
// (a sandbox that denies the kernel's socket diagnostics), they are searched as they are read,
// however long. Either way the user's browser is still heard, and the other account's client
// still refused. The browser waits for one reading of the tables at most: its length in time is
// the table's, which a busy machine stretches past any bound in wall time, so the readings are
// counted. In a network namespace of its own, so that the rows are the test's alone.
TEST(LoopbackPeerOwner, TheWritersConnectionIsHeardAndAnotherAccountsRefusedWhileThatAccountFillsTheTable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another account (CI runs as root)";
    if (!inOwnNetworkNamespace())
        return;
    ASSERT_TRUE(roomForClosedConnections(150000));
    ASSERT_EQ(leaveClosedConnectionsAsAnotherAccount(125000).toStdString(), "");
    QFile table(QStringLiteral("/proc/net/tcp"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    ASSERT_GT(table.readAll().size(), 16 * 1024 * 1024);

    using Channel = QPLoopbackPeerOwner::Diagnostics::Channel;
    struct Asking {
        Channel channel;
        const char* source;
        quint64 readings;   // of the tables, while the user's browser waits
    };
    for (const auto& [channel, source, readings] :
         {kernelAnswers() ? Asking{Channel::Kernel, "socket diagnostics", 0} : Asking{Channel::Kernel, "refused diagnostics", 1},
          Asking{Channel::None, "tables", 1}}) {
        const ScopedPeerOwnerChannel asking(channel);
        QPLoopbackRedirectReceiver receiver(QStringLiteral("s"), [](const QMap<QString, QString>&) {});
        ASSERT_TRUE(receiver.listen()) << source;
        const QUrl signInPage(QStringLiteral("https://accounts.example/o/oauth2/auth?state=s"));
        const QUrl address = receiver.forwardingAddress(signInPage);
        const OtherAccountConnection theirs =
            connectAsAnotherAccount(QHostAddress::LocalHost, quint16(address.port()),
                                    "GET " + address.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:"
                                        + QByteArray::number(address.port()) + "\r\n\r\n");
        ASSERT_TRUE(theirs.connected) << source << ": " << theirs.why.toStdString();
        EXPECT_TRUE(theirs.ended) << source;
        EXPECT_TRUE(theirs.received.isEmpty()) << source << ": " << theirs.received.constData();
        const quint64 readingsBefore = QPLoopbackPeerOwner::tableReadings();
        QElapsedTimer waited;
        waited.start();
        const BrowserPage mine = browserPage(address);
        RecordProperty(source, int(waited.elapsed()));
        EXPECT_EQ(QPLoopbackPeerOwner::tableReadings() - readingsBefore, readings) << source;
        EXPECT_EQ(mine.status, 302) << source;
        EXPECT_EQ(QUrl::fromEncoded(mine.location, QUrl::StrictMode), signInPage) << source;
    }
}

// The tables are read defensively: only a line of the kernel's shape whose two ends are the
// peer's and ours, in that order, with an open socket behind it, names an owner, and two such
// lines that disagree name none.
TEST(LoopbackPeerOwner, ReadsOnlyWellFormedLinesOfOpenSockets)
{
    const QHostAddress loopback = QHostAddress::LocalHost;
    const quint16 peerPort = 0xA1B2;
    const quint16 ourPort = 0x1F90;
    const QByteArray v4 = KernelTable::address(QByteArray("\x7f\x00\x00\x01", 4));
    const QByteArray mapped = KernelTable::address(QByteArray("\0\0\0\0\0\0\0\0\0\0\xff\xff\x7f\x00\x00\x01", 16));
    const auto end = KernelTable::end;
    const QByteArray peer = end(v4, peerPort);
    const QByteArray ours = end(v4, ourPort);
    const auto line = [](const QByteArray& local, const QByteArray& remote, const QByteArray& uid, const QByteArray& inode) {
        return KernelTable::line(local, remote, "01", uid, inode);
    };
    const QByteArray header = KernelTable::header;
    struct Case {
        const char* what;
        QByteArray table;
        std::optional<quint32> owner;
    };
    const Case cases[] = {
        {"the peer's socket", header + line(peer, ours, "1000", "4711"), 1000},
        {"an IPv6 socket's line", header + line(end(mapped, peerPort), end(mapped, ourPort), "1000", "4711"), 1000},
        {"our own end only", header + line(ours, peer, "0", "4712"), std::nullopt},
        {"a closed socket waiting out its time", header + line(peer, ours, "0", "0"), std::nullopt},
        {"another peer port", header + line(end(v4, peerPort + 1), ours, "1000", "4711"), std::nullopt},
        {"two that disagree", header + line(peer, ours, "1000", "4711") + line(peer, ours, "0", "4713"), std::nullopt},
        {"an owner that is no number", header + line(peer, ours, "10x0", "4711"), std::nullopt},
        {"an owner out of range", header + line(peer, ours, "4294967296", "4711"), std::nullopt},
        {"bad lines around a good one",
         header + "garbage\n\n" + line(peer + "Z", ours, "0", "1") + line(peer, ours, "1000", "4711")
             + QByteArray(QPLoopbackPeerOwner::maximumLineBytes * 2, 'x') + "\n" + "   7: " + peer + ' ' + ours,
         1000},
        {"a line too long to read", header + line(peer, ours, "1000", "4711").chopped(1)
             + QByteArray(QPLoopbackPeerOwner::maximumLineBytes, ' ') + "\n", std::nullopt},
        {"an empty table", QByteArray(), std::nullopt},
        {"a socket still connecting", header + KernelTable::line(peer, ours, "02", "1000", "4711"), std::nullopt},
        {"a line read from its middle", header + line(peer, ours, "1000", "4711").mid(6), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QPLoopbackPeerOwner::uidInTable(c.table, loopback, peerPort, loopback, ourPort), c.owner) << c.what;
}

// The kernel prints its tables piece by piece, and a connection's two rows stand apart in them.
// Here a reading prints the writer's client row; the writer's connection then ends, and a
// connection from the same port takes its two ends, still waiting in the listener's queue when
// the same reading prints it later. That reading pairs the writer's row with the new connection,
// but the connection was made after it began, and only a new reading judges it. A connection that
// was waiting when the reading began is judged from it. The tables are files the test writes; the
// connections are real, and the listener's queue says which were made before the reading.
TEST(LoopbackPeerOwner, AConnectionMadeAfterAReadingBeganIsNotJudgedFromIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray tablePath = QFile::encodeName(folder.filePath(QStringLiteral("tcp")));
    const QByteArray absentPath = QFile::encodeName(folder.filePath(QStringLiteral("tcp6")));
    const auto tableSays = [&tablePath](const QByteArray& rows) {
        QFile table(QString::fromLocal8Bit(tablePath));
        return table.open(QIODevice::WriteOnly | QIODevice::Truncate) && table.write(KernelTable::header + rows) > 0;
    };
    using namespace QPLoopbackPeerOwner;
    Diagnostics diagnostics(Diagnostics::Channel::None, {tablePath.constData(), absentPath.constData()});
    OwnSockets sockets;
    ASSERT_NE(sockets.port(), 0);
    const auto judge = [&](int taken) {
        const Taken connection = sockets.lastTaken(taken);
        return diagnostics.judgeTaken(sockets.listening(), sockets.taken(), {&connection, 1}, nullptr).front();
    };
    const QByteArray listener = KernelTable::loopback(sockets.port());

    const int writers = sockets.connect();
    const int waiting = sockets.connect();
    ASSERT_GE(writers, 0);
    ASSERT_GE(waiting, 0);
    const quint16 writersPort = OwnSockets::localPort(writers);
    const QByteArray writersEnd = KernelTable::loopback(writersPort);
    ASSERT_TRUE(sockets.waitForWaiting(2));
    const int writersTaken = sockets.take();
    ASSERT_GE(writersTaken, 0);
    ASSERT_TRUE(tableSays(KernelTable::line(writersEnd, listener, "01", "1000", "4711")
                          + KernelTable::line(listener, writersEnd, "01", "0", "0")
                          + KernelTable::line(KernelTable::loopback(OwnSockets::localPort(waiting)), listener, "01", "2000", "4712")));
    const quint64 readingsBefore = tableReadings();
    EXPECT_EQ(judge(writersTaken), settledAs(1000)) << "the writer's";

    sockets.reset(writers);
    const int again = sockets.connect(writersPort);
    ASSERT_EQ(OwnSockets::localPort(again), writersPort);
    ASSERT_TRUE(sockets.waitForWaiting(2));
    EXPECT_EQ(judge(sockets.take()), settledAs(2000)) << "waiting when the reading began";
    EXPECT_EQ(tableReadings() - readingsBefore, 1u);

    ASSERT_TRUE(tableSays(KernelTable::line(writersEnd, listener, "01", "65534", "4713")));
    EXPECT_EQ(judge(sockets.take()), settledAs(65534)) << "made after the reading began, at the writer's ends";
    EXPECT_EQ(tableReadings() - readingsBefore, 2u);
}

// A reading stopped short, because the listener closes or its time is up, settles nothing it has
// not found: its connections are left to the next reading, which takes up where it stopped (here
// in the file it had open, though another has taken its name since), so that rows far down a
// long table are reached in the end.
TEST(LoopbackPeerOwner, AReadingStoppedShortLeavesItsConnectionsToTheNextWhichTakesUpWhereItStopped)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString tablePath = folder.filePath(QStringLiteral("tcp"));
    const QByteArray tableName = QFile::encodeName(tablePath);
    const QByteArray absentName = QFile::encodeName(folder.filePath(QStringLiteral("tcp6")));
    OwnSockets sockets;
    ASSERT_NE(sockets.port(), 0);
    const int writers = sockets.connect();
    ASSERT_GE(writers, 0);
    ASSERT_TRUE(sockets.waitForWaiting(1));
    const QPLoopbackPeerOwner::Taken taken = sockets.lastTaken(sockets.take());
    ASSERT_GE(taken.descriptor, 0);
    // Its row comes after more than one piece of the table.
    const auto tableSays = [&](const QByteArray& uid) {
        QByteArray rows = KernelTable::header;
        for (quint16 port = 1; port <= 1000; ++port)
            rows += KernelTable::line(KernelTable::loopback(port), KernelTable::loopback(port + 1000), "01", "1", "1");
        rows += KernelTable::line(KernelTable::loopback(OwnSockets::localPort(writers)), KernelTable::loopback(sockets.port()),
                                  "01", uid, "4711");
        QSaveFile table(tablePath);
        return table.open(QIODevice::WriteOnly) && table.write(rows) == rows.size() && table.commit();
    };
    ASSERT_TRUE(tableSays("1000"));
    QPLoopbackPeerOwner::Diagnostics diagnostics(QPLoopbackPeerOwner::Diagnostics::Channel::None,
                                                 {tableName.constData(), absentName.constData()});
    const auto judge = [&](bool closing) {
        const std::atomic<bool> closingFlag{closing};
        return diagnostics.judgeTaken(sockets.listening(), sockets.taken(), {&taken, 1}, &closingFlag).front();
    };
    EXPECT_EQ(judge(true), QPLoopbackPeerOwner::Verdict{}) << "stopped short";
    ASSERT_TRUE(tableSays("2000"));
    EXPECT_EQ(judge(false), settledAs(1000)) << "taken up where it stopped";
}

// Where only the tables can be read, the listener takes a few hundred of the connections waiting
// at a time, but one reading lists them all: the rows of every connection to the listener are
// kept from it, and each connection that was waiting when it was made is judged from them when it
// is taken, in a round of its own: another account's as that account's, whether its client holds
// it or has closed it, over IPv4 or from an IPv6 socket, and the writer's as the writer's. A
// connection that came after the reading is not in it, and is judged from a new one.
TEST(LoopbackPeerOwner, ConnectionsWaitingAtAReadingAreJudgedFromItWhenTaken)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another account (CI runs as root)";
    if (!inOwnNetworkNamespace())
        return;
    OwnSockets sockets;
    ASSERT_NE(sockets.port(), 0);
    OtherAccountClients theirs;
    ASSERT_EQ(theirs.why().toStdString(), "");
    QPLoopbackPeerOwner::Diagnostics diagnostics(QPLoopbackPeerOwner::Diagnostics::Channel::None);
    const auto judge = [&](int taken) {
        const QPLoopbackPeerOwner::Taken connection = sockets.lastTaken(taken);
        return diagnostics.judgeTaken(sockets.listening(), sockets.taken(), {&connection, 1}, nullptr).front();
    };
    const std::optional<quint32> mine = quint32(::geteuid());
    const QHostAddress loopback = QHostAddress::LocalHost;

    ASSERT_GE(sockets.connect(), 0);
    ASSERT_TRUE(sockets.waitForWaiting(1));
    const int first = sockets.take();
    ASSERT_GE(first, 0);
    struct Waiting {
        const char* what;
        std::function<bool()> connect;
        std::optional<quint32> owner;
    };
    const Waiting waiting[] = {
        {"another account's", [&] { return theirs.connect(loopback, sockets.port()) != 0; }, otherAccountUid},
        {"another account's, closed by its client",
         [&] { return theirs.connect(loopback, sockets.port(), 0, true) != 0; }, std::nullopt},
        {"another account's, from an IPv6 socket",
         [&] { return theirs.connect(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), sockets.port()) != 0; },
         otherAccountUid},
        {"the writer's", [&] { return sockets.connect() >= 0; }, mine},
    };
    for (quint32 i = 0; i < std::size(waiting); ++i) {
        ASSERT_TRUE(waiting[i].connect()) << waiting[i].what << ": " << theirs.why().toStdString();
        ASSERT_TRUE(sockets.waitForWaiting(i + 1)) << waiting[i].what;
    }

    const quint64 readingsBefore = QPLoopbackPeerOwner::tableReadings();
    EXPECT_EQ(judge(first), settledAs(mine));
    EXPECT_EQ(QPLoopbackPeerOwner::tableReadings() - readingsBefore, 1u);
    for (const Waiting& connection : waiting) {
        const int taken = sockets.take();
        ASSERT_GE(taken, 0) << connection.what;
        EXPECT_EQ(judge(taken), settledAs(connection.owner)) << connection.what;
        EXPECT_EQ(QPLoopbackPeerOwner::tableReadings() - readingsBefore, 1u) << connection.what << ": a new reading";
    }

    ASSERT_NE(theirs.connect(loopback, sockets.port()), 0) << theirs.why().toStdString();
    ASSERT_TRUE(sockets.waitForWaiting(1));
    const int late = sockets.take();
    ASSERT_GE(late, 0);
    EXPECT_EQ(judge(late), settledAs(otherAccountUid));
    EXPECT_EQ(QPLoopbackPeerOwner::tableReadings() - readingsBefore, 2u) << "came after the reading, judged without one";
}

// A kept reading shows a connection at two ends. Once that connection has ended, a client of
// another account can connect from its port again: a new connection at the same ends, which the
// old rows must not name. Another account's new connection is never judged the writer's by the
// writer's old row, nor the writer's the other account's by that account's. However the first
// connection stood at the reading (taken already, its socket known by its inode; still waiting in
// the queue, and reset before it was taken; or our end closed first while the writer's was still
// open), the new one is judged from a new reading, as its own client's.
TEST(LoopbackPeerOwner, ANewConnectionAtTheEndsOfAKeptRowIsNotJudgedByIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another account (CI runs as root)";
    if (!inOwnNetworkNamespace())
        return;
    using Diagnostics = QPLoopbackPeerOwner::Diagnostics;
    const std::optional<quint32> mine = quint32(::geteuid());
    const QHostAddress loopback = QHostAddress::LocalHost;
    const auto judge = [](Diagnostics& diagnostics, OwnSockets& sockets, int taken) {
        const QPLoopbackPeerOwner::Taken connection = sockets.lastTaken(taken);
        return diagnostics.judgeTaken(sockets.listening(), sockets.taken(), {&connection, 1}, nullptr).front();
    };
    // Who connects again from the port of the connection that ended.
    using Client = std::function<bool(OwnSockets&, OtherAccountClients&, quint16 port)>;
    const Client theirsAgain = [&](OwnSockets& sockets, OtherAccountClients& theirs, quint16 port) {
        return theirs.connect(loopback, sockets.port(), port) == port;
    };
    const Client writersAgain = [](OwnSockets& sockets, OtherAccountClients&, quint16 port) {
        const int writers = sockets.connect(port);
        return writers >= 0 && OwnSockets::localPort(writers) == port;
    };
    struct Case {
        const char* what;
        // Leaves a kept reading that shows the first connection, then ends that connection; the
        // port it came from.
        std::function<quint16(OwnSockets&, OtherAccountClients&, Diagnostics&)> firstConnectionEnded;
        const Client& again;
        // The connections waiting once the client has connected again, in their order, and the
        // owners they are judged to have.
        std::vector<std::optional<quint32>> owners;
    };
    const Case cases[] = {
        {"the writer's, taken before the reading, then reset by the writer",
         [&](OwnSockets& sockets, OtherAccountClients&, Diagnostics& diagnostics) -> quint16 {
             const int writers = sockets.connect();
             if (writers < 0 || !sockets.waitForWaiting(1))
                 return 0;
             const int taken = sockets.take();
             EXPECT_EQ(judge(diagnostics, sockets, taken), settledAs(mine));
             const quint16 port = OwnSockets::localPort(writers);
             sockets.reset(writers);
             sockets.reset(taken);
             return port;
         },
         theirsAgain, {otherAccountUid}},
        {"the writer's, waiting at the reading, then reset by the writer before it was taken",
         [&](OwnSockets& sockets, OtherAccountClients&, Diagnostics& diagnostics) -> quint16 {
             const int another = sockets.connect();
             const int writers = sockets.connect();
             if (another < 0 || writers < 0 || !sockets.waitForWaiting(2))
                 return 0;
             EXPECT_EQ(judge(diagnostics, sockets, sockets.take()), settledAs(mine));
             const quint16 port = OwnSockets::localPort(writers);
             sockets.reset(writers);
             return port;
         },
         theirsAgain, {std::nullopt, otherAccountUid}},
        {"the writer's, taken, our end closed while the writer's was open at the reading, then reset by the writer",
         [&](OwnSockets& sockets, OtherAccountClients&, Diagnostics& diagnostics) -> quint16 {
             const int writers = sockets.connect();
             if (writers < 0 || !sockets.waitForWaiting(1))
                 return 0;
             const int taken = sockets.take();
             EXPECT_EQ(judge(diagnostics, sockets, taken), settledAs(mine));
             sockets.close(taken);
             // Another connection of the writer's, not in that reading, has a new one made.
             if (sockets.connect() < 0 || !sockets.waitForWaiting(1))
                 return 0;
             EXPECT_EQ(judge(diagnostics, sockets, sockets.take()), settledAs(mine));
             const quint16 port = OwnSockets::localPort(writers);
             sockets.reset(writers);
             return port;
         },
         theirsAgain, {otherAccountUid}},
        {"another account's, taken before the reading, then reset by its client",
         [&](OwnSockets& sockets, OtherAccountClients& theirs, Diagnostics& diagnostics) -> quint16 {
             const quint16 port = theirs.connect(loopback, sockets.port());
             if (port == 0 || !sockets.waitForWaiting(1))
                 return 0;
             const int taken = sockets.take();
             EXPECT_EQ(judge(diagnostics, sockets, taken), settledAs(otherAccountUid));
             if (!theirs.resetHeld())
                 return 0;
             sockets.close(taken);
             return port;
         },
         writersAgain, {mine}},
        {"another account's, waiting at the reading, then reset by its client before it was taken",
         [&](OwnSockets& sockets, OtherAccountClients& theirs, Diagnostics& diagnostics) -> quint16 {
             const int writers = sockets.connect();
             const quint16 port = theirs.connect(loopback, sockets.port());
             if (writers < 0 || port == 0 || !sockets.waitForWaiting(2))
                 return 0;
             EXPECT_EQ(judge(diagnostics, sockets, sockets.take()), settledAs(mine));
             return theirs.resetHeld() ? port : 0;
         },
         writersAgain, {std::nullopt, mine}},
    };
    for (const Case& c : cases) {
        OwnSockets sockets;
        ASSERT_NE(sockets.port(), 0) << c.what;
        OtherAccountClients theirs;
        ASSERT_EQ(theirs.why().toStdString(), "") << c.what;
        Diagnostics diagnostics(Diagnostics::Channel::None);
        const quint16 port = c.firstConnectionEnded(sockets, theirs, diagnostics);
        ASSERT_NE(port, 0) << c.what << ": " << theirs.why().toStdString();

        const quint64 readingsBefore = QPLoopbackPeerOwner::tableReadings();
        ASSERT_TRUE(c.again(sockets, theirs, port)) << c.what << ": " << theirs.why().toStdString();
        ASSERT_TRUE(sockets.waitForWaiting(quint32(c.owners.size()))) << c.what;
        for (const std::optional<quint32>& owner : c.owners) {
            const int taken = sockets.take();
            ASSERT_GE(taken, 0) << c.what;
            EXPECT_EQ(judge(diagnostics, sockets, taken), settledAs(owner)) << c.what;
        }
        EXPECT_EQ(QPLoopbackPeerOwner::tableReadings() - readingsBefore, 1u) << c.what << ": a new reading";
    }
}

// Another account can keep thousands of connections waiting in the listener's queue while its
// thread cannot take them (here, while the process has no descriptors to spare), the writer's
// browser behind them all. The thread then takes a few hundred at a time; where only the tables
// can be read, one reading made in its first round lists every connection waiting, so the
// writer's waits for a reading or two, not one per round. Its connection alone is handed over.
TEST(LoopbackPeerOwner, TheWritersConnectionBehindThousandsWaitingWaitsForAReadingOrTwo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another account (CI runs as root)";
    if (!inOwnNetworkNamespace())
        return;
    constexpr int waitingBefore = 3000;
    using Channel = QPLoopbackPeerOwner::Diagnostics::Channel;
    struct Asking {
        Channel channel;
        const char* source;
        quint64 fewestReadings;
        quint64 mostReadings;
    };
    for (const auto& [channel, source, fewestReadings, mostReadings] :
         {kernelAnswers() ? Asking{Channel::Kernel, "socket diagnostics", 0, 0} : Asking{Channel::Kernel, "refused diagnostics", 1, 2},
          Asking{Channel::None, "tables", 1, 2}}) {
        const ScopedPeerOwnerChannel asking(channel);
        QList<quint16> handedOver;
        QPLoopbackListener listener([&handedOver](QTcpSocket* connection) {
            handedOver.append(connection->peerPort());
            delete connection;
        });
        ASSERT_TRUE(listener.listen()) << source;
        OtherAccountClients theirs;
        ASSERT_EQ(theirs.why().toStdString(), "") << source;
        const int writers = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(writers, 0) << source;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(listener.port());

        quint64 readingsBefore = 0;
        {
            const NoDescriptorsToSpare noneToSpare;
            ASSERT_TRUE(noneToSpare.isSet()) << source;
            readingsBefore = QPLoopbackPeerOwner::tableReadings();
            ASSERT_TRUE(theirs.connectAndClose(QHostAddress::LocalHost, listener.port(), waitingBefore))
                << source << ": " << theirs.why().toStdString();
            ASSERT_EQ(::connect(writers, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << source;
            ASSERT_EQ(QPLoopbackPeerOwner::tableReadings(), readingsBefore) << source << ": a connection was taken";
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !handedOver.isEmpty(); }, timeout)) << source;
        const quint64 readings = QPLoopbackPeerOwner::tableReadings() - readingsBefore;
        RecordProperty(source, int(readings));
        EXPECT_GE(readings, fewestReadings) << source;
        EXPECT_LE(readings, mostReadings) << source;
        EXPECT_EQ(handedOver, QList<quint16>{OwnSockets::localPort(writers)}) << source;
        ::close(writers);
    }
}

// "Open the page again" replaces the sign-in that waits with a new one, for the same caller: a new
// state, PKCE verifier, listener and port. Nothing the first one handed out is taken any more: its
// address leads nowhere, and its state is refused on the new listener; the new one completes.
TEST_F(Blogger, StartingTheBrowserSignInAgainMakesEverythingNew)
{
    const auto [outcome, service, client, firstAddress] = signInWaitingForTheBrowser();
    ASSERT_EQ(needs.size(), 1);
    const QUrlQuery firstPage(needs.first().userInfo.value(QPBloggerAuthorizationURLKey).toUrl());
    ASSERT_EQ(browserPage(firstAddress).status, 302) << "the page the user closed";

    ASSERT_TRUE(client->startBrowserSignInAgain());
    ASSERT_EQ(needs.size(), 2);
    EXPECT_EQ(needs.last().object, client.get());
    const QUrl secondURL = needs.last().userInfo.value(QPBloggerAuthorizationURLKey).toUrl();
    const QUrlQuery secondPage(secondURL);
    for (const char* key : {"state", "code_challenge", "redirect_uri"})
        EXPECT_NE(secondPage.queryItemValue(QString::fromLatin1(key)), firstPage.queryItemValue(QString::fromLatin1(key)))
            << key;
    const QUrl secondRedirect(secondPage.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_NE(secondRedirect.port(), QUrl(firstPage.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
    EXPECT_EQ(client->redirectURI(), secondRedirect);
    const QUrl secondAddress = client->oneTimeAuthorizationAddress();
    EXPECT_EQ(secondAddress.port(), secondRedirect.port());
    EXPECT_NE(browserPage(firstAddress).status, 302);

    QUrl oldState = secondRedirect;
    oldState.setQuery(QStringLiteral("code=c-1&state=") + firstPage.queryItemValue(QStringLiteral("state")));
    EXPECT_EQ(browserGet(oldState), 400);
    EXPECT_FALSE(outcome->done());
    EXPECT_EQ(QUrl::fromEncoded(browserPage(secondAddress).location, QUrl::StrictMode), secondURL);
    EXPECT_EQ(browserGet(redirectFor(needs.last(), {{QStringLiteral("code"), QStringLiteral("c-2")}})), 200);
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    EXPECT_EQ(outcome->calls, 1);
    const auto token = google->requestsTo(kTokenPath);
    ASSERT_EQ(token.size(), 1);
    const auto form = decodeForm(token.first().body);
    EXPECT_EQ(form.value(QStringLiteral("code")), QStringLiteral("c-2"));
    EXPECT_EQ(form.value(QStringLiteral("redirect_uri")), secondRedirect.toString());
    EXPECT_EQ(secondPage.queryItemValue(QStringLiteral("code_challenge")),
              QString::fromLatin1(QCryptographicHash::hash(form.value(QStringLiteral("code_verifier")).toLatin1(),
                                                           QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

// The browser that brings the code waits for the outcome: its page says the sign-in is complete
// only once the code has been exchanged and the user fetched, and says it did not complete when
// the exchange fails.
TEST_F(Blogger, TheBrowserHearsTheSignInIsCompleteOnlyOnceItIs)
{
    google->reply(kTokenPath, after(800, json(R"({"access_token":"acc-1","expires_in":3600,"refresh_token":"ref-1"})")));
    google->reply(kUserPath, json(R"({"id":"g-1","displayName":"Ada"})"));
    auto service = std::make_shared<QPBlogger>();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    ASSERT_EQ(needs.size(), 1);
    const BrowserPage complete = browserPage(redirectFor(needs.first(), {{QStringLiteral("code"), QStringLiteral("c-1")}}));
    EXPECT_TRUE(outcome->done()) << "the page came before the sign-in ended";
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    EXPECT_EQ(google->requestsTo(kTokenPath).size(), 1);
    EXPECT_EQ(google->requestsTo(kUserPath).size(), 1);
    EXPECT_EQ(complete.status, 200);
    EXPECT_TRUE(complete.body.contains("The sign-in is complete.")) << complete.body.constData();

    // The provider refuses the code (someone else's, say): the page says the sign-in failed.
    needs.clear();
    google->reply(kTokenPath, json(R"({"error":"invalid_grant","error_description":"Bad Request"})", 400));
    auto other = std::make_shared<QPBlogger>();
    auto refused = std::make_shared<Outcome>();
    other->authenticateWithCompletionBlock(record(refused));
    ASSERT_EQ(needs.size(), 1);
    const BrowserPage failed = browserPage(redirectFor(needs.first(), {{QStringLiteral("code"), QStringLiteral("made-up")}}));
    EXPECT_TRUE(refused->done());
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(google->requestsTo(kTokenPath).size(), 2);
    EXPECT_EQ(failed.status, 403);
    EXPECT_TRUE(failed.body.contains("The sign-in did not complete.")) << failed.body.constData();
    EXPECT_FALSE(failed.body.contains("is complete")) << failed.body.constData();
}

// The browser's wait for the outcome is bounded; a sign-in given up while it waits tells it so.
TEST(LoopbackRedirectReceiver, TheBrowserWaitsForTheOutcomeWithinABound)
{
    int handed = 0;
    QPLoopbackRedirectReceiver slow(QStringLiteral("s"), [&](const QMap<QString, QString>&) { ++handed; }, 300);
    ASSERT_TRUE(slow.listen());
    QUrl redirect = slow.redirectURI();
    redirect.setQuery(QStringLiteral("code=c&state=s"));
    const BrowserPage waited = browserPage(redirect);
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(waited.status, 202);
    EXPECT_TRUE(waited.body.contains("Quillo is still completing the sign-in.")) << waited.body.constData();
    // Nobody waits any more: nothing to tell.
    slow.answerBrowser(true);

    QPLoopbackRedirectReceiver givenUp(QStringLiteral("s"), [](const QMap<QString, QString>&) {});
    ASSERT_TRUE(givenUp.listen());
    redirect = givenUp.redirectURI();
    redirect.setQuery(QStringLiteral("code=c&state=s"));
    QTimer::singleShot(300, [&] { givenUp.close(); });
    const BrowserPage closed = browserPage(redirect);
    EXPECT_EQ(closed.status, 403);
    EXPECT_TRUE(closed.body.contains("The sign-in did not complete.")) << closed.body.constData();
}

TEST_F(Blogger, AValidTokenNeedsNoRequestAndAMissingUserCostsOne)
{
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(600));
    auto service = storedAccount();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    ASSERT_TRUE(outcome->done());
    EXPECT_TRUE(outcome->success);
    EXPECT_TRUE(needs.isEmpty());
    EXPECT_EQ(google->peer.requestCount(), 0);

    // A record without an expiration date and without a user: one user-info request.
    auto client = std::make_shared<QPBloggerOAuth2Client>();
    auto record_ = std::make_shared<QPBloggerCredentials>();
    record_->accessToken = QStringLiteral("no-expiry");
    client->setCredentials(record_);
    EXPECT_TRUE(client->isAuthenticated());
    google->reply(kUserPath, json(R"({"id":"g-2","displayName":"Bea"})"));
    bool done = false;
    client->authorizeWithCompletionBlock([&](const std::shared_ptr<QPBloggerCredentials>& c, const platform::Error&) {
        ASSERT_TRUE(c);
        EXPECT_EQ(c->userid, QStringLiteral("g-2"));
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, timeout));
    EXPECT_EQ(google->peer.requestCount(), 1);
    EXPECT_EQ(google->requestsTo(kUserPath).first().header("Authorization"), "Bearer no-expiry");
}

TEST_F(Blogger, AnExpiredTokenIsRefreshedWithOneRequest)
{
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(-60));
    google->reply(kTokenPath, json(R"({"access_token":"acc-2","expires_in":3600})"));
    google->reply(kBlogsPath, json(R"({"items":[]})"));
    auto service = storedAccount();
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    EXPECT_TRUE(needs.isEmpty());
    const auto token = google->requestsTo(kTokenPath);
    ASSERT_EQ(token.size(), 1);
    const auto form = decodeForm(token.first().body);
    EXPECT_EQ(form.value(QStringLiteral("refresh_token")), QStringLiteral("refresh-1"));
    EXPECT_EQ(form.value(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    EXPECT_FALSE(form.contains(QStringLiteral("code")));
    EXPECT_TRUE(google->requestsTo(kUserPath).isEmpty());
    EXPECT_EQ(google->requestsTo(kBlogsPath).first().header("Authorization"), "Bearer acc-2");
    const auto stored = keychainRecord();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, QStringLiteral("acc-2"));
    EXPECT_EQ(stored->refreshToken, QStringLiteral("refresh-1"));
}

// Sign-ins asked for while one is under way join it: one refresh, one browser page, and every
// caller hears the outcome once.
TEST_F(Blogger, ASignInAskedForAgainWhileUnderWayAnswersEveryCallerOnce)
{
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(-60));
    google->reply(kTokenPath, json(R"({"access_token":"acc-2","expires_in":3600})"));
    google->reply(kBlogsPath, json(R"({"items":[{"id":"b-1","name":"One","url":"https://one.example/"}]})"));
    google->reply(kBlogsPath, json(R"({"items":[{"id":"b-1","name":"One","url":"https://one.example/"}]})"));
    auto service = storedAccount();
    auto blogs = std::make_shared<Outcome>();
    auto signIn = std::make_shared<Outcome>();
    auto blogsAgain = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithCompletionBlock(record(blogs));
    service->authenticateWithCompletionBlock(record(signIn));
    service->retrieveUserBlogsWithCompletionBlock(record(blogsAgain));
    EXPECT_TRUE(answeredOnce({blogs, signIn, blogsAgain}, true));
    EXPECT_EQ(google->requestsTo(kTokenPath).size(), 1);
    EXPECT_EQ(google->requestsTo(kBlogsPath).size(), 2);
    ASSERT_TRUE(keychainRecord());
    EXPECT_EQ(keychainRecord()->accessToken, QStringLiteral("acc-2"));

    // A refused refresh reaches every caller too, as the refusal.
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(-60));
    google->reply(kTokenPath, json(R"({"error":"invalid_grant"})", 400));
    auto refused = storedAccount();
    QList<std::shared_ptr<Outcome>> callers;
    for (int i = 0; i < 3; ++i) {
        callers.append(std::make_shared<Outcome>());
        if (i == 1)
            refused->authenticateWithCompletionBlock(record(callers.last()));
        else
            refused->retrieveUserBlogsWithCompletionBlock(record(callers.last()));
    }
    EXPECT_TRUE(answeredOnce(callers, false));
    EXPECT_EQ(google->requestsTo(kTokenPath).size(), 2);
    EXPECT_FALSE(keychainRecord());

    // Two callers while the browser page is open: one page, one exchange, both signed in.
    needs.clear();
    google->reply(kTokenPath, json(R"({"access_token":"acc-3","expires_in":3600,"refresh_token":"ref-3"})"));
    google->reply(kUserPath, json(R"({"id":"g-1","displayName":"Ada"})"));
    auto fresh = std::make_shared<QPBlogger>();
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    fresh->authenticateWithCompletionBlock(record(first));
    fresh->authenticateWithCompletionBlock(record(second));
    ASSERT_EQ(needs.size(), 1);
    EXPECT_EQ(browserGet(redirectFor(needs.first(), {{QStringLiteral("code"), QStringLiteral("c-3")}})), 200);
    EXPECT_TRUE(answeredOnce({first, second}, true));
    EXPECT_EQ(google->requestsTo(kTokenPath).size(), 3);
}

TEST_F(Blogger, ARefreshThatCannotConnectKeepsTheStoredRecord)
{
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(-60));
    quint16 deadPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        deadPort = closed.serverPort();
    }
    ScopedSetting dead(QPServiceSettings::BloggerAccountsHostKey, QStringLiteral("127.0.0.1:%1").arg(deadPort));
    auto service = storedAccount();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
    EXPECT_TRUE(keychainRecord());

    // A refused refresh forgets it.
    google->reply(kTokenPath, json(R"({"error":"invalid_grant"})", 400));
    ScopedSetting alive(QPServiceSettings::BloggerAccountsHostKey, hostOf(google->peer));
    outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->error.domain, QStringLiteral("QuilloNetworkingErrorDomain"));
    EXPECT_FALSE(keychainRecord());
}

// Only the provider's refusal of the refresh token forgets it. Whatever fails on the way keeps the
// tokens and the account: the failure is no refused sign-in, and Retry publishes with them.
// Each failure comes from a provider of its own, and Retry reaches the working one: a request
// that the client gave up on before the failing provider read it (a time-out in the handshake)
// can never take the reply meant for Retry, nor leave its own reply for Retry to find.
TEST_F(Blogger, ARefreshThatFailsOnTheWayKeepsTheTokensForRetry)
{
    quint16 deadPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        deadPort = closed.serverPort();
    }
    // Takes connections and never says a word, not even its side of the handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    enum class Provider { Answers, Closed, Silent };
    struct Case {
        const char* name;
        Provider provider;
        std::optional<Reply> reply;   // what an answering provider sends
        bool timesOut;
        bool forgotten;
    };
    const Case cases[] = {
        {"503", Provider::Answers, json(R"({"error":"backend_error"})", 503), false, false},
        {"plain 500", Provider::Answers, Reply::http(500, {{"Content-Type", "text/html"}}, "<h1>Oops</h1>"), false, false},
        {"no connection", Provider::Closed, std::nullopt, false, false},
        {"time-out", Provider::Answers, Reply().stall(), true, false},
        {"time-out before the request is read", Provider::Silent, std::nullopt, true, false},
        {"400 of another kind", Provider::Answers, json(R"({"error":"invalid_request"})", 400), false, false},
        {"invalid grant, 400", Provider::Answers,
         json(R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", 400), false, true},
        {"invalid grant, 401", Provider::Answers, json(R"({"error":"invalid_grant"})", 401), false, true},
    };
    const auto pointAccountsAt = [this](const QString& host) {
        accountsHost.reset();
        accountsHost = std::make_unique<ScopedSetting>(QPServiceSettings::BloggerAccountsHostKey, host);
    };
    const QString postsPath = QStringLiteral("/blogger/v3/blogs/42/posts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeRecord(QDateTime::currentDateTimeUtc().addSecs(-60));
        std::unique_ptr<Google> failing;
        switch (c.provider) {
        case Provider::Answers:
            failing = std::make_unique<Google>(tlsServerConfiguration());
            ASSERT_TRUE(failing->peer.isListening());
            failing->reply(kTokenPath, *c.reply);
            pointAccountsAt(hostOf(failing->peer));
            break;
        case Provider::Closed:
            pointAccountsAt(QStringLiteral("127.0.0.1:%1").arg(deadPort));
            break;
        case Provider::Silent:
            pointAccountsAt(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
            break;
        }
        // Only the time-outs wait briefly; every other request has the whole default, however
        // slowly a loaded machine makes its handshake.
        std::optional<ScopedSetting> quickTimeOut;
        if (c.timesOut)
            quickTimeOut.emplace(QPServiceSettings::BloggerTokenRequestTimeoutKey, QStringLiteral("1"));
        auto service = storedAccount();
        service->setBlogid(QStringLiteral("42"));
        auto outcome = std::make_shared<Outcome>();
        service->publishEntry(service->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(outcome));
        ASSERT_TRUE(wait(outcome));
        EXPECT_FALSE(outcome->success);
        EXPECT_EQ(bool(keychainRecord()), !c.forgotten);
        if (failing && !c.timesOut) {
            // The failure is the provider's answer, not a time-out of its own.
            EXPECT_EQ(failing->requestsTo(kTokenPath).size(), 1);
        }
        if (c.timesOut) {
            EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
            EXPECT_EQ(outcome->error.code, platform::URLErrorTimedOut);
        }
        if (c.forgotten)
            continue;
        EXPECT_FALSE(outcome->error.domain == QPBlogger::ErrorDomain && outcome->error.code == -1001)
            << "a refused sign-in would cost the account";
        const auto kept = keychainRecord();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->refreshToken, QStringLiteral("refresh-1"));

        // Retry, with the provider back.
        quickTimeOut.reset();
        pointAccountsAt(hostOf(google->peer));
        google->reply(kTokenPath, json(R"({"access_token":"acc-3","expires_in":3600})"));
        google->reply(postsPath, json(R"({"kind":"blogger#post","url":"http://one.blogspot.example/p.html"})"));
        outcome = std::make_shared<Outcome>();
        service->publishEntry(service->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(outcome));
        ASSERT_TRUE(wait(outcome));
        EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
        const auto tokenRequests = google->requestsTo(kTokenPath);
        const auto posts = google->requestsTo(postsPath);
        ASSERT_FALSE(tokenRequests.isEmpty());
        ASSERT_FALSE(posts.isEmpty());
        EXPECT_EQ(decodeForm(tokenRequests.last().body).value(QStringLiteral("refresh_token")),
                  QStringLiteral("refresh-1"));
        EXPECT_EQ(posts.last().header("Authorization"), "Bearer acc-3");
    }
}

TEST_F(Blogger, UserInfoFailureIsReportedWithAHint)
{
    answerCode = QStringLiteral("code-1");
    google->reply(kTokenPath, json(R"({"access_token":"acc-1","expires_in":3600,"refresh_token":"ref-1"})"));
    google->reply(kUserPath, json(kUnauthorized, 401));
    auto service = std::make_shared<QPBlogger>();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, QStringLiteral("QPBloggerErrorDomain"));
    EXPECT_EQ(outcome->error.code, -1005);
    EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("Unable to retrieve your user info"));
    EXPECT_TRUE(outcome->error.userInfo.value(platform::LocalizedRecoverySuggestionKey)
                    .toString()
                    .startsWith(QStringLiteral("Make sure you have an active Blogger account.")));
    EXPECT_EQ(outcome->error.underlyingError().code, -1011);
    EXPECT_FALSE(service->bloggerClient()->credentials());
}

TEST_F(Blogger, BlogsSelectTheLastListedBlogOnlyWhenNoneIsChosen)
{
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(600));
    const QByteArray three = R"({"kind":"blogger#blogList","items":[
        {"id":"1","name":"One","url":"http://one.blogspot.example/"},
        {"id":"2","name":"Two","url":"http://two.blogspot.example/"},
        {"id":"3","name":"Three","url":"http://three.blogspot.example/"}]})";
    google->reply(kBlogsPath, json(three));
    google->reply(kBlogsPath, json(three));
    google->reply(kBlogsPath, json(R"({"kind":"blogger#blogList"})"));
    auto service = storedAccount();
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome->success);
    EXPECT_EQ(service->blogs().size(), 3);
    EXPECT_EQ(service->blogid(), QStringLiteral("3"));
    EXPECT_EQ(service->serviceTitle(), QStringLiteral("three.blogspot.example"));
    EXPECT_EQ(google->requestsTo(kBlogsPath).first().header("Authorization"), "Bearer old-access");

    service->setBlogid(QStringLiteral("gone"));
    outcome = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(service->blogid(), QStringLiteral("gone"));
    EXPECT_FALSE(service->hasValidConfig());
    EXPECT_EQ(service->serviceTitle(), QStringLiteral("No blog configured."));

    outcome = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(service->blogs().isEmpty());
}

TEST_F(Blogger, PublishPostsJSONAndKeepsThePostsAddress)
{
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(600));
    auto service = storedAccount();
    service->setBlogid(QStringLiteral("42"));
    for (bool withLabels : {true, false}) {
        google->reply(QStringLiteral("/blogger/v3/blogs/42/posts"),
                      json(R"({"kind":"blogger#post","id":"7","url":"http://one.blogspot.example/2024/01/hello.html"})"));
        auto entry = std::static_pointer_cast<QPBloggerEntry>(
            service->entryWithText(QStringLiteral("<p>Hi</p>"), QStringLiteral("Hello")));
        if (withLabels)
            entry->labels = blogger_labels_from_string(QStringLiteral("travel, food"));
        auto outcome = std::make_shared<Outcome>();
        service->publishEntry(entry, record(outcome));
        ASSERT_TRUE(wait(outcome));
        EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
        const auto request = google->requestsTo(QStringLiteral("/blogger/v3/blogs/42/posts")).last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Authorization"), "Bearer old-access");
        EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
        QJsonObject expected{{QStringLiteral("kind"), QStringLiteral("blogger#post")},
                             {QStringLiteral("blog"), QJsonObject{{QStringLiteral("id"), QStringLiteral("42")}}},
                             {QStringLiteral("title"), QStringLiteral("Hello")},
                             {QStringLiteral("content"), QStringLiteral("<p>Hi</p>")}};
        if (withLabels)
            expected.insert(QStringLiteral("labels"), QJsonArray{QStringLiteral("travel"), QStringLiteral(" food")});
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), expected) << request.body.toStdString();
        EXPECT_EQ(service->blogURLForEntry(entry), QUrl(QStringLiteral("http://one.blogspot.example/2024/01/hello.html")));
    }
    EXPECT_TRUE(service->blogURLForEntry(std::make_shared<QPMediumEntry>()).isEmpty());
}

TEST_F(Blogger, RefusedTokensAreForgottenOtherFailuresKeepThem)
{
    struct Case {
        const char* name;
        Reply reply;
        qint64 code;
        bool recordKept;
    };
    const Case cases[] = {
        {"JSON 401", json(kUnauthorized, 401), -1001, false},
        {"plain 401", Reply::http(401, {{"Content-Type", "text/plain"}}, "Unauthorized"), -1003, true},
        {"server error", json(R"({"error":{"code":500,"message":"Backend Error"}})", 500), -1003, true},
    };
    for (const Case& c : cases) {
        storeRecord(QDateTime::currentDateTimeUtc().addSecs(600));
        auto service = storedAccount();
        service->setBlogid(QStringLiteral("42"));
        google->reply(QStringLiteral("/blogger/v3/blogs/42/posts"), c.reply);
        auto outcome = std::make_shared<Outcome>();
        service->publishEntry(service->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_EQ(outcome->error.domain, QStringLiteral("QPBloggerErrorDomain")) << c.name;
        EXPECT_EQ(outcome->error.code, c.code) << c.name;
        EXPECT_EQ(outcome->error.underlyingError().code, -1011) << c.name;
        EXPECT_EQ(bool(keychainRecord()), c.recordKept) << c.name;
    }

    storeRecord(QDateTime::currentDateTimeUtc().addSecs(600));
    auto service = storedAccount();
    google->reply(kBlogsPath, json(kUnauthorized, 401));
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.code, -1001);
    EXPECT_FALSE(keychainRecord());
    EXPECT_FALSE(service->bloggerClient()->credentials());
}

TEST_F(Blogger, WithoutTokensNothingIsSentAndNobodyWaitsForASheet)
{
    auto service = storedAccount();
    service->setBlogid(QStringLiteral("42"));
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(outcome));
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->error.code, -1001);
    EXPECT_TRUE(needs.isEmpty());

    auto noBlog = std::make_shared<Outcome>();
    storeRecord(QDateTime::currentDateTimeUtc().addSecs(600));
    auto unconfigured = storedAccount();
    unconfigured->publishEntry(unconfigured->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(noBlog));
    ASSERT_TRUE(noBlog->done());
    EXPECT_EQ(noBlog->error.code, -1004);
    EXPECT_EQ(noBlog->error.localizedDescription(), QStringLiteral("No blog configured."));

    auto wrongEntry = std::make_shared<Outcome>();
    unconfigured->publishEntry(std::make_shared<QPMediumEntry>(), record(wrongEntry));
    ASSERT_TRUE(wrongEntry->done());
    EXPECT_FALSE(wrongEntry->error.isValid());
    EXPECT_EQ(google->peer.requestCount(), 0);

    // Without a record the client sends no bearer header.
    auto client = unconfigured->bloggerClient();
    client->setCredentials(nullptr);
    google->reply(kBlogsPath, json("{}"));
    bool done = false;
    client->getPath(kBlogsPath, {}, [&](auto&, auto&) { done = true; }, [&](auto&, auto&) { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, timeout));
    EXPECT_FALSE(google->requestsTo(kBlogsPath).first().hasHeader("Authorization"));
}

TEST(BloggerLabels, SplitAtEveryCommaAsTyped)
{
    EXPECT_FALSE(blogger_labels_from_string(QString()));
    EXPECT_FALSE(blogger_labels_from_string(QStringLiteral("")));
    EXPECT_EQ(blogger_labels_from_string(QStringLiteral("a,b")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(blogger_labels_from_string(QStringLiteral("a, b,,c")),
              (QStringList{QStringLiteral("a"), QStringLiteral(" b"), QString(), QStringLiteral("c")}));
}

} // namespace
