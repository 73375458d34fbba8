// Replies written to do harm, against both connection operations (the networking layer's HTTP
// operation and the note service's, which shares its connection) over plain and TLS loopback
// peers: redirects to what is no web address, bodies that do not inflate, statuses that are
// answers, not failures, bodies larger than the operation takes, and peers that trickle.

#include "OperationKinds.h"
#include "support/TestTrust.h"

#include "evernote/ENQNURLConnectionOperation.h"
#include "net/QNHTTPRequestOperation.h"
#include "net/ReplyLimits.h"
#include "peers/RawPeer.h"
#include "peers/TestCertificateAuthority.h"
#include "platform/URLError.h"
#include "platform/UserDefaults.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;
using peers::TestCertificateAuthority;

constexpr int timeout = 30000;

class HostileReplies : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process's authority, and one server certificate for every run of the suite.
        authority = &TestCertificateAuthority::shared();
        static const TestCertificateAuthority::Issued issued =
            authority->isValid() ? authority->issueServerCertificate(QStringLiteral("peer.test"))
                                 : TestCertificateAuthority::Issued();
        server = &issued;
        net::installTestTrust();
        if (authority->isValid())
            platform::UserDefaults::standard().setObject(net::TestTrustedCertificatesFileKey,
                                                         authority->authority().certificatePath);
    }
    static void TearDownTestSuite()
    {
        platform::UserDefaults::standard().removeObject(net::TestTrustedCertificatesFileKey);
        server = nullptr;
        authority = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(authority->isValid()) << qPrintable(authority->errorString());
        ASSERT_TRUE(server && server->isValid());
    }

    // Plain, then TLS.
    static QList<RawPeer::Options> transports()
    {
        RawPeer::Options tls;
        tls.ssl = TestCertificateAuthority::serverConfiguration(*server);
        return {RawPeer::Options{}, tls};
    }
    static const char* transportName(const RawPeer::Options& options)
    {
        return options.ssl.localCertificate().isNull() ? "plain" : "TLS";
    }

    static std::shared_ptr<QNURLConnectionOperation> runToEnd(const OperationKind& kind, const net::URLRequest& request,
                                                              const std::function<void(QNURLConnectionOperation&)>& setUp = {})
    {
        auto operation = kind.make(request);
        if (setUp)
            setUp(*operation);
        operation->start();
        EXPECT_TRUE(peers::spinUntil([&] { return operation->isFinished(); }, timeout));
        return operation;
    }

    static TestCertificateAuthority* authority;
    static const TestCertificateAuthority::Issued* server;
};

TestCertificateAuthority* HostileReplies::authority = nullptr;
const TestCertificateAuthority::Issued* HostileReplies::server = nullptr;

// Everything an error tells, as text.
QString textOf(const platform::Error& error)
{
    QString text = error.domain;
    for (auto it = error.userInfo.cbegin(); it != error.userInfo.cend(); ++it)
        text += QLatin1Char(' ') + it.value().toString();
    return text;
}

TEST_F(HostileReplies, RedirectsToWhatIsNoWebAddressFailAndReadNothing)
{
    QTemporaryFile local;
    ASSERT_TRUE(local.open());
    local.write("local-secret-3f9a");
    local.flush();
    const QByteArray fileTarget = QUrl::fromLocalFile(local.fileName()).toEncoded();

    struct Target {
        const char* what;
        QByteArray location;   // sent by the peer
        QByteArray chosen;     // or the redirect block's own answer
    };
    const Target targets[] = {
        {"a local file", fileTarget, {}},
        {"inline data", "data:text/plain;base64,ZGF0YS1zZWNyZXQ=", {}},
        {"an unknown scheme", "quillo-nowhere://127.0.0.1/secret", {}},
        {"a web address without a host", "http:///secret", {}},
        {"a local file the redirect block chose", "/landing", fileTarget},
    };
    for (const OperationKind& kind : operationKinds) {
        for (const RawPeer::Options& options : transports()) {
            for (const Target& target : targets) {
                SCOPED_TRACE(testing::Message() << kind.name << ", " << transportName(options) << ", " << target.what);
                RawPeer peer(options);
                peer.setHandler([&](const RecordedRequest&, int) {
                    return Reply::http(302, {{"Location", target.location}, {"Content-Type", "text/plain"}}, "moved");
                });
                const auto operation = runToEnd(kind, net::URLRequest(peer.url("/start")), [&](QNURLConnectionOperation& op) {
                    if (target.chosen.isEmpty())
                        return;
                    const QUrl chosen = QUrl::fromEncoded(target.chosen);
                    op.setRedirectResponseBlock([chosen](net::Connection*, const net::URLRequest& proposed,
                                                         const net::URLResponse&) -> std::optional<net::URLRequest> {
                        net::URLRequest next = proposed;
                        next.setURL(chosen);
                        return next;
                    });
                });
                const platform::Error error = operation->error();
                EXPECT_EQ(error.domain, platform::URLErrorDomain);
                EXPECT_EQ(error.code, platform::URLErrorUnsupportedURL);
                EXPECT_TRUE(operation->responseData().isNull());
                EXPECT_EQ(operation->totalBytesRead(), 0);
                EXPECT_FALSE(textOf(error).contains(QStringLiteral("secret"))) << qPrintable(textOf(error));
                EXPECT_EQ(peer.requestCount(), 1);
            }
        }
    }
}

TEST_F(HostileReplies, BodiesThatDoNotInflateFail)
{
    const QByteArray text = QByteArray("a body worth reading, ").repeated(2000);
    const QByteArray gzip = peers::gzipCompress(text);
    ASSERT_GT(gzip.size(), 100);
    const QByteArray bomb = peers::gzipOfZeros(1024LL * 1024 * 1024);

    struct Body {
        const char* what;
        QByteArray bytes;
        qint64 code;
    };
    const Body bodies[] = {
        {"corrupt", gzip.left(10) + QByteArray("garbage, not deflate data").repeated(8), platform::URLErrorCannotDecodeRawData},
        {"truncated", gzip.left(gzip.size() / 2), platform::URLErrorCannotDecodeRawData},
        {"a bomb", bomb, platform::URLErrorCannotDecodeContentData},
    };
    for (const OperationKind& kind : operationKinds) {
        for (const RawPeer::Options& options : transports()) {
            for (const Body& body : bodies) {
                for (const bool handSet : {false, true}) {
                    SCOPED_TRACE(testing::Message() << kind.name << ", " << transportName(options) << ", " << body.what
                                                    << (handSet ? ", Accept-Encoding set by hand" : ""));
                    RawPeer peer(options);
                    peer.enqueue(Reply::http(200, {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}}, body.bytes));
                    net::URLRequest request(peer.url("/gz"));
                    if (handSet)
                        request.setValueForHTTPHeaderField(QStringLiteral("gzip"), QStringLiteral("Accept-Encoding"));
                    const auto operation = runToEnd(kind, request);
                    EXPECT_EQ(operation->error().domain, platform::URLErrorDomain);
                    EXPECT_EQ(operation->error().code, body.code);
                    EXPECT_TRUE(operation->responseData().isNull());
                }
            }
        }
    }
    // The whole body inflates, whoever asked for the coding.
    for (const OperationKind& kind : operationKinds) {
        RawPeer peer;
        peer.enqueue(Reply::http(200, {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}}, gzip));
        const auto operation = runToEnd(kind, net::URLRequest(peer.url("/gz")));
        EXPECT_FALSE(operation->error().isValid()) << kind.name;
        EXPECT_EQ(operation->responseData(), text) << kind.name;
        EXPECT_EQ(peer.requests().first().header("Accept-Encoding"), QByteArray("gzip, deflate")) << kind.name;
    }
}

TEST_F(HostileReplies, StatusesFromFourHundredUpAreAnswersWithTheirBodies)
{
    for (const OperationKind& kind : operationKinds) {
        for (const int status : {400, 401, 403, 404, 422, 429, 500, 502, 503}) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << status);
            RawPeer peer;
            const QByteArray body = R"({"error":"status )" + QByteArray::number(status) + "\"}";
            peer.enqueue(Reply::http(status, {{"Content-Type", "application/json"}}, body));
            const auto operation = runToEnd(kind, net::URLRequest(peer.url("/status")));
            // The connection's own error, not the one the HTTP operation makes of the status.
            EXPECT_FALSE(operation->QNURLConnectionOperation::error().isValid());
            EXPECT_EQ(operation->response().statusCode(), status);
            EXPECT_EQ(operation->responseData(), body);
        }
    }
}

TEST_F(HostileReplies, BodiesLargerThanTheOperationTakesFail)
{
    constexpr qint64 limit = 64 * 1024;
    const QByteArray exact = QByteArray("0123456789abcdef").repeated(limit / 16);
    const QByteArray over = exact + 'x';
    struct Body {
        const char* what;
        Reply reply;
        qint64 code;   // 0: read whole
    };
    const auto chunked = [](const QByteArray& body) {
        return Reply::chunked(200, {{"Content-Type", "text/plain"}}, {body.left(1000), body.mid(1000)});
    };
    const auto closeDelimited = [](const QByteArray& body) {
        return Reply().send(Reply::head(200, {{"Content-Type", "text/plain"}, {"Connection", "close"}}) + body).close();
    };
    const Body bodies[] = {
        {"exactly the limit", Reply::http(200, {{"Content-Type", "text/plain"}}, exact), 0},
        {"exactly the limit, gzip", Reply::http(200, {{"Content-Encoding", "gzip"}}, peers::gzipCompress(exact)), 0},
        {"one byte over, announced", Reply::http(200, {{"Content-Type", "text/plain"}}, over),
         platform::URLErrorDataLengthExceedsMaximum},
        {"one byte over, chunked", chunked(over), platform::URLErrorDataLengthExceedsMaximum},
        {"one byte over, until the close", closeDelimited(over), platform::URLErrorDataLengthExceedsMaximum},
        {"inflating one byte over", Reply::http(200, {{"Content-Encoding", "gzip"}}, peers::gzipCompress(over)),
         platform::URLErrorDataLengthExceedsMaximum},
    };
    for (const OperationKind& kind : operationKinds) {
        for (const RawPeer::Options& options : transports()) {
            for (const Body& body : bodies) {
                SCOPED_TRACE(testing::Message() << kind.name << ", " << transportName(options) << ", " << body.what);
                RawPeer peer(options);
                peer.enqueue(body.reply);
                const auto operation = runToEnd(kind, net::URLRequest(peer.url("/big")),
                                                [](QNURLConnectionOperation& op) { op.setMaximumResponseSize(limit); });
                EXPECT_EQ(operation->QNURLConnectionOperation::error().code, body.code)
                    << qPrintable(textOf(operation->QNURLConnectionOperation::error()));
                if (body.code == 0) {
                    EXPECT_EQ(operation->responseData(), exact);
                } else {
                    EXPECT_EQ(operation->QNURLConnectionOperation::error().domain, platform::URLErrorDomain);
                    EXPECT_TRUE(operation->responseData().isNull());
                }
            }
        }
    }
}

TEST_F(HostileReplies, ABodyAnnouncedLargerThanTheLimitIsRefusedBeforeItArrives)
{
    const QByteArray block(1024 * 1024, 'z');
    for (const OperationKind& kind : operationKinds) {
        for (const RawPeer::Options& options : transports()) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << transportName(options));
            RawPeer peer(options);
            // Five gigabytes announced, and sent for as long as the client reads.
            peer.enqueue(Reply()
                             .send(Reply::head(200, {{"Content-Type", "application/json"}, {"Content-Length", "5368709120"}}))
                             .stream(block, 5 * 1024));
            const auto operation = runToEnd(kind, net::URLRequest(peer.url("/huge")));
            EXPECT_EQ(operation->maximumResponseSize(), net::defaultMaximumReplySize);
            EXPECT_EQ(operation->error().domain, platform::URLErrorDomain);
            EXPECT_EQ(operation->error().code, platform::URLErrorDataLengthExceedsMaximum);
            EXPECT_EQ(operation->totalBytesRead(), 0);
            EXPECT_TRUE(operation->responseData().isNull());
        }
    }
}

// The probe's environment. Built with AddressSanitizer, the probe keeps no freed memory in
// quarantine: the quarantine holds every freed block of the reply for a while, and the figure
// would be the sanitizer's, not the connection's.
QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#if defined(__SANITIZE_ADDRESS__)
    QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!options.isEmpty())
        options += QLatin1Char(':');
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options + QStringLiteral("quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
#endif
    return environment;
}

// The memory is measured in a process of its own, which does nothing else meanwhile. Every
// reply is bounded as it arrives, whatever the method (the XML-RPC and note-store calls are
// POSTs), and whether the peer answers once the probe says that the connection has been made
// (see the probe) or at once, without waiting to be asked.
TEST_F(HostileReplies, ABodyGrowingPastTheLimitCostsLittleMoreMemoryThanTheLimit)
{
    const QByteArray block(1024 * 1024, 'm');
    const QByteArray chunk = QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n";
    constexpr qint64 blocks = 200;   // far past the limit
    for (const char* method : {"GET", "POST"}) {
        for (const bool atOnce : {false, true}) {
            for (const bool isChunked : {false, true}) {
                for (const char* kind : {"networking", "note"}) {
                    for (const RawPeer::Options& options : transports()) {
                        SCOPED_TRACE(testing::Message() << method << ", " << kind << ", " << transportName(options)
                                                        << (isChunked ? ", chunked" : ", until the close")
                                                        << (atOnce ? ", answered at once" : ", answered when asked"));
                        QSemaphore started;
                        RawPeer peer(options);
                        peer.setHandler([&](const RecordedRequest& request, int) {
                            if (request.query() == "warm-up")
                                return Reply::http(200, {{"Content-Type", "text/plain"}}, "warm");
                            if (!atOnce)
                                started.tryAcquire(1, timeout);
                            if (isChunked)
                                return Reply()
                                    .send(Reply::head(200, {{"Content-Type", "text/plain"}, {"Transfer-Encoding", "chunked"}}))
                                    .stream(chunk, blocks)
                                    .send("0\r\n\r\n");
                            return Reply()
                                .send(Reply::head(200, {{"Content-Type", "text/plain"}, {"Connection", "close"}}))
                                .stream(block, blocks)
                                .close();
                        });
                        QProcess probe;
                        probe.setProcessEnvironment(probeEnvironment());
                        probe.start(QStringLiteral(QUILLO_REPLY_MEMORY_PROBE),
                                    {QString::fromLatin1(kind), peer.url("/flood").toString(),
                                     options.ssl.localCertificate().isNull() ? QStringLiteral("-")
                                                                             : authority->authority().certificatePath,
                                     QString::fromLatin1(method)});
                        QByteArray printed;
                        QDeadlineTimer deadline(timeout);
                        while (!printed.contains("started\n") && !deadline.hasExpired() &&
                               probe.state() != QProcess::NotRunning) {
                            probe.waitForReadyRead(100);
                            printed += probe.readAllStandardOutput();
                        }
                        started.release();
                        ASSERT_TRUE(probe.waitForFinished(120000));
                        const QString output = QString::fromLatin1(printed + probe.readAllStandardOutput());
                        ASSERT_EQ(probe.exitCode(), 0) << qPrintable(output + QString::fromLatin1(probe.readAllStandardError()));
                        const QRegularExpressionMatch report =
                            QRegularExpression(QStringLiteral("code=(-?\\d+) grew=(-?\\d+)")).match(output);
                        ASSERT_TRUE(report.hasMatch()) << qPrintable(output);
                        EXPECT_EQ(report.captured(1).toLongLong(), platform::URLErrorDataLengthExceedsMaximum);
                        const qint64 grewKB = report.captured(2).toLongLong();
                        EXPECT_LT(grewKB, (net::defaultMaximumReplySize + 8 * 1024 * 1024) / 1024);
                        std::printf("  peak growth for a refused reply (%s, %s, %s, %s, %s): %lld kB\n", method, kind,
                                    transportName(options), isChunked ? "chunked" : "until the close",
                                    atOnce ? "at once" : "when asked", static_cast<long long>(grewKB));
                    }
                }
            }
        }
    }
}

TEST_F(HostileReplies, APeerThatTricklesTimesOutWithinTheBound)
{
    // A byte a second never lets the three-second silence pass; the wait for the head and the
    // whole request are bounded all the same. All the requests run at once.
    constexpr double timeoutInterval = 3;
    constexpr double wholeRequest = 5;
    struct Run {
        std::string name;
        bool head;
        std::unique_ptr<RawPeer> peer;
        std::shared_ptr<QNURLConnectionOperation> operation;
        qint64 endedAfter = -1;
    };
    std::vector<Run> runs;
    const QByteArray body = QByteArray("0123456789").repeated(10);
    for (const OperationKind& kind : operationKinds) {
        for (const RawPeer::Options& options : transports()) {
            for (const bool head : {true, false}) {
                Run run{(testing::Message() << kind.name << ", " << transportName(options)
                                                         << (head ? ", head" : ", body")).GetString(),
                        head, std::make_unique<RawPeer>(options), nullptr};
                const QByteArray start = Reply::head(200, {{"Content-Type", "text/plain"},
                                                           {"Content-Length", QByteArray::number(body.size())}});
                run.peer->enqueue(head ? Reply().trickle(start + body, 1000) : Reply().send(start).trickle(body, 1000));
                net::URLRequest request(run.peer->url("/slow"));
                request.setTimeoutInterval(timeoutInterval);
                run.operation = kind.make(request);
                if (!head)
                    run.operation->setWholeRequestTimeout(wholeRequest);
                runs.push_back(std::move(run));
            }
        }
    }
    QElapsedTimer clock;
    clock.start();
    for (Run& run : runs)
        run.operation->start();
    peers::spinUntil([&] {
        bool all = true;
        for (Run& run : runs) {
            if (run.endedAfter < 0 && run.operation->isFinished())
                run.endedAfter = clock.elapsed();
            all = all && run.endedAfter >= 0;
        }
        return all;
    }, 60000);
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const platform::Error error = run.operation->error();
        EXPECT_EQ(error.domain, platform::URLErrorDomain);
        EXPECT_EQ(error.code, platform::URLErrorTimedOut);
        EXPECT_TRUE(error.localizedFailureReason().startsWith(run.head ? QStringLiteral("The server sent no reply within 3 seconds")
                                                                       : QStringLiteral("The request did not end within 5 seconds")))
            << qPrintable(error.localizedFailureReason());
        EXPECT_TRUE(run.operation->responseData().isNull());
        // Generous: the machine may be busy; without the bounds the peer would go on for minutes.
        EXPECT_GE(run.endedAfter, 0);
        EXPECT_LT(run.endedAfter, qint64(((run.head ? timeoutInterval : wholeRequest) + 10) * 1000));
    }

    // Unless set, the bound of the whole request comes from the time-out and the bytes sent.
    net::URLRequest plain(QUrl(QStringLiteral("https://127.0.0.1/")));
    plain.setTimeoutInterval(60);
    net::URLRequest upload = plain;
    upload.setHTTPBody(QByteArray(160 * 1024, 'u'));
    for (const OperationKind& kind : operationKinds) {
        EXPECT_EQ(kind.make(plain)->wholeRequestTimeout(), 600.0) << kind.name;
        EXPECT_EQ(kind.make(upload)->wholeRequestTimeout(), 610.0) << kind.name;
    }
}

} // namespace
