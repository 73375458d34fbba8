// The connection operation: where it runs, its states and notifications, cancellation, pause and
// resume, transport failures, compressed bodies and redirects, against loopback peers.

#include "NetTestSupport.h"

#include "net/Connection.h"
#include "net/RedirectRule.h"

#include "net/NetworkingErrors.h"
#include "net/QNHTTPRequestOperation.h"
#include "peers/RawPeer.h"

#include "platform/NotificationCenter.h"

#include <QCryptographicHash>
#include <QBuffer>
#include <QThread>
#include <QTcpServer>

#include <QNetworkProxy>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace nettest;
using net::URLRequest;
using peers::RawPeer;
using peers::Reply;

namespace {

// An output stream that notes the thread that writes into it.
class ThreadNotingBuffer : public QBuffer {
public:
    QString writerThreadName;
    bool writtenOnMainThread = false;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        writerThreadName = QThread::currentThread()->objectName();
        writtenOnMainThread = platform::Dispatch::isMainThread();
        return QBuffer::writeData(data, length);
    }
};

QUrl closedPortURL()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/nothing").arg(port));
}

} // namespace

TEST(ConnectionOperation, RunsOnTheNetworkThreadAndCallsBackOnTheMainThread)
{
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Type", "text/plain"}}, "hello"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/hello")));
    auto stream = std::make_shared<ThreadNotingBuffer>();
    operation->setOutputStream(stream);
    QString redirectThread;

    auto outcome = run(operation);

    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_EQ(stream->writerThreadName, QStringLiteral("QuilloNetworking"));
    EXPECT_FALSE(stream->writtenOnMainThread);
    EXPECT_EQ(QNURLConnectionOperation::networkRequestThread()->objectName(), QStringLiteral("QuilloNetworking"));
    EXPECT_EQ(stream->data(), QByteArray("hello"));
    EXPECT_EQ(operation->responseData(), QByteArray("hello"));
    EXPECT_EQ(operation->state(), QNOperationFinishedState);
}

TEST(ConnectionOperation, DeliversTheBodyAndReportsProgressOnTheMainThread)
{
    RawPeer peer;
    const QByteArray body = patternBytes(3000);
    peer.enqueue(Reply::chunked(200, {{"Content-Type", "application/octet-stream"}},
                                {body.left(1000), body.mid(1000, 1000), body.mid(2000)}, 20));
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/data")));
    qint64 progressTotal = 0;
    bool progressOnMain = true;
    operation->setDownloadProgressBlock([&](qint64, qint64 total, qint64) {
        progressOnMain = progressOnMain && platform::Dispatch::isMainThread();
        progressTotal = total;
    });

    auto outcome = run(operation);

    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_EQ(outcome->responseObject.toByteArray(), body);
    EXPECT_TRUE(testsupport::waitUntil([&] { return progressTotal == 3000; }, timeout));
    EXPECT_TRUE(progressOnMain);
    EXPECT_EQ(operation->totalBytesRead(), 3000);
}

TEST(ConnectionOperation, CancelledBeforeStartFailsOnceWithTheFailingURL)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:9/never"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(url));
    QStringList notices;
    auto& center = platform::NotificationCenter::defaultCenter();
    QObject context;
    center.addObserver(QuilloNetworkingOperationDidStartNotification, operation.get(),
                       [&](const platform::Notification&) { notices << QStringLiteral("start"); }, &context);
    center.addObserver(QuilloNetworkingOperationDidFinishNotification, operation.get(),
                       [&](const platform::Notification&) { notices << QStringLiteral("finish"); }, &context);

    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isReady());
    auto outcome = run(operation);

    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
    EXPECT_EQ(outcome->error.code, -999);
    EXPECT_EQ(outcome->error.userInfo.value(platform::URLErrorFailingURLErrorKey).toUrl(), url);
    EXPECT_TRUE(testsupport::waitUntil([&] { return notices.size() == 2; }, timeout));
    drainEvents();
    EXPECT_EQ(outcome->failureCalls, 1);
    EXPECT_EQ(notices, (QStringList{QStringLiteral("start"), QStringLiteral("finish")}));

    // A finished operation ignores a second cancel.
    operation->cancel();
    drainEvents();
    EXPECT_EQ(notices.size(), 2);
}

TEST(ConnectionOperation, CancellingARunningRequestFailsWithCancelled)
{
    RawPeer peer;
    peer.enqueue(Reply().send(Reply::head(200, {{"Content-Length", "100"}}) + "partial").stall());
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/slow")));
    auto outcome = observe(operation);
    operation->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->totalBytesRead() == 7; }, timeout));

    operation->cancel();

    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, timeout));
    EXPECT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.code, -999);
    EXPECT_TRUE(operation->isFinished());
}

TEST(ConnectionOperation, PauseAndResumeAskForTheRestWithRangeAndIfRange)
{
    const QByteArray body = patternBytes(4000);
    RawPeer peer;
    peer.setHandler([&](const peers::RecordedRequest& request, int index) {
        if (index == 0)
            return Reply()
                .send(Reply::head(200, {{"Content-Type", "application/octet-stream"},
                                        {"Content-Length", "4000"},
                                        {"ETag", "\"v1\""}}) +
                      body.left(1000))
                .stall();
        const QByteArray range = request.header("Range");
        if (range != "bytes=1000-" || request.header("If-Range") != "\"v1\"")
            return Reply::http(200, {{"ETag", "\"v1\""}}, body);
        return Reply::http(206, {{"Content-Type", "application/octet-stream"},
                                 {"Content-Range", "bytes 1000-3999/4000"},
                                 {"ETag", "\"v1\""}},
                           body.mid(1000));
    });
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/file")));
    auto outcome = observe(operation);
    operation->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->totalBytesRead() == 1000; }, timeout));

    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_EQ(operation->request().valueForHTTPHeaderField(QStringLiteral("Range")), QStringLiteral("bytes=1000-"));
    EXPECT_EQ(operation->request().valueForHTTPHeaderField(QStringLiteral("If-Range")), QStringLiteral("\"v1\""));
    operation->resume();

    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, timeout));
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    ASSERT_EQ(peer.requestCount(), 2);
    const peers::RecordedRequest second = peer.requests().at(1);
    EXPECT_EQ(second.header("Range"), QByteArray("bytes=1000-"));
    EXPECT_EQ(second.header("If-Range"), QByteArray("\"v1\""));
    EXPECT_EQ(operation->responseData(), body);
    EXPECT_EQ(operation->response().statusCode(), 206);
}

TEST(ConnectionOperation, AResumedTransferAnsweredWithTheWholeBodyStartsOver)
{
    const QByteArray oldBody = patternBytes(2000);
    const QByteArray newBody = QByteArray(2500, 'n');
    RawPeer peer;
    peer.setHandler([&](const peers::RecordedRequest&, int index) {
        if (index == 0)
            return Reply()
                .send(Reply::head(200, {{"Content-Length", "2000"}, {"ETag", "\"old\""}}) + oldBody.left(500))
                .stall();
        // The resource changed: If-Range does not match, so the whole new body comes back.
        return Reply::http(200, {{"ETag", "\"new\""}}, newBody);
    });
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/changed")));
    auto outcome = observe(operation);
    operation->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->totalBytesRead() == 500; }, timeout));
    operation->pause();
    operation->resume();

    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, timeout));
    ASSERT_TRUE(outcome->succeeded());
    EXPECT_EQ(operation->responseData(), newBody);
    EXPECT_TRUE(testsupport::waitUntil([&] { return operation->totalBytesRead() == 2500; }, timeout));
}

TEST(ConnectionOperation, StateTransitionsFollowTheTable)
{
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(QUrl(QStringLiteral("http://127.0.0.1:9/"))));
    QStringList announced;
    operation->addObserver([&](const QString& key, bool didChange) {
        if (didChange)
            announced << key;
    });
    EXPECT_TRUE(operation->isReady());

    // Resuming what is not paused does nothing; pausing a ready operation only pauses it.
    operation->resume();
    EXPECT_TRUE(announced.isEmpty());
    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_EQ(announced, (QStringList{QStringLiteral("isReady"), QStringLiteral("isPaused")}));
    EXPECT_TRUE(operation->request().valueForHTTPHeaderField(QStringLiteral("Range")) == QStringLiteral("bytes=0-"));
    // A paused operation cannot start.
    operation->start();
    EXPECT_TRUE(operation->isPaused());
}

TEST(ConnectionOperation, DescriptionNamesClassStateAndRequestWithoutCredentials)
{
    URLRequest request(QUrl(QStringLiteral("http://127.0.0.1:9/x")));
    request.setValueForHTTPHeaderField(QStringLiteral("Bearer secret-token"), QStringLiteral("Authorization"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    const QString text = operation->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<QNHTTPRequestOperation: 0x")));
    EXPECT_TRUE(text.contains(QStringLiteral("state: isReady, cancelled: NO request: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("http://127.0.0.1:9/x")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret-token")));
}

TEST(ConnectionOperation, TransportFailuresBecomeURLErrors)
{
    struct Case {
        const char* name;
        Reply reply;
        qint64 code;
    };
    const QList<Case> cases{
        {"abrupt close before a response", Reply().abort(), -1005},
        {"partial body then close", Reply().send(Reply::head(200, {{"Content-Length", "1000"}}) + "only this").close(),
         -1005},
        {"garbage instead of HTTP", Reply().send("this is not HTTP\r\n\r\n").close(), -1017},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        const Reply reply = c.reply;
        peer.setHandler([reply](const peers::RecordedRequest&, int) { return reply; });
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/broken")));
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, c.code);
        EXPECT_EQ(outcome->error.userInfo.value(platform::URLErrorFailingURLErrorKey).toUrl(), peer.url("/broken"));
    }

    auto refused = std::make_shared<QNHTTPRequestOperation>(URLRequest(closedPortURL()));
    auto outcome = run(refused);
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.code, -1004);
}

// A reply is read in its framing, and a framing that cannot be read fails the request: a body is
// never cut short, or taken whole, on a guess.
TEST(ConnectionOperation, RepliesAreReadInTheirFramingOrFail)
{
    const QByteArray chunked = Reply::head(200, {{"Content-Type", "text/plain"}, {"Transfer-Encoding", "chunked"}});
    const auto plainHead = [](const QByteArray& fields) { return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + fields + "\r\n"; };
    struct Case {
        const char* name;
        QByteArray bytes;   // sent, then the connection closes
        qint64 code;        // 0: succeeds with "hello"
        const char* reason = nullptr;
    };
    const QList<Case> cases{
        {"chunk extensions, leading zeros, upper-case digits, trailer",
         chunked + "2;name=value\r\nhe\r\n0003\r\nllo\r\n0\r\nExpires: never\r\n\r\n", 0},
        {"a body that runs to the end of the connection", plainHead("") + "hello", 0},
        {"an interim response first", "HTTP/1.1 100 Continue\r\n\r\n" + plainHead("Content-Length: 5\r\n") + "hello", 0},
        {"the same length twice", plainHead("Content-Length: 5\r\nContent-Length: 5\r\n") + "hello", 0},
        {"chunk size zz", chunked + "zz\r\nhello\r\n0\r\n\r\n", -1017,
         "The server’s reply has a chunk size that cannot be read."},
        {"chunk size -1", chunked + "-1\r\nhello\r\n0\r\n\r\n", -1017,
         "The server’s reply has a chunk size that cannot be read."},
        {"chunk size of 16 digits", chunked + "ffffffffffffffff\r\nhello\r\n0\r\n\r\n", -1017,
         "The server’s reply has a chunk size that cannot be read."},
        {"an over-long chunk size", chunked + QByteArray(40, '1') + "\r\nhello\r\n0\r\n\r\n", -1017,
         "The server’s reply has a chunk size that cannot be read."},
        {"an empty chunk size", chunked + "\r\nhello\r\n0\r\n\r\n", -1017,
         "The server’s reply has a chunk size that cannot be read."},
        {"a bad size after a good chunk", chunked + "2\r\nhe\r\nzz\r\nllo\r\n0\r\n\r\n", -1017,
         "The server’s reply has a chunk size that cannot be read."},
        {"a chunk longer than its size", chunked + "2\r\nhello\r\n0\r\n\r\n", -1017,
         "A chunk of the server’s reply is longer than its size says."},
        {"chunks cut off by the close", chunked + "5\r\nhello\r\n", -1005,
         "The connection ended before the server’s reply was complete."},
        {"a length that is not a number", plainHead("Content-Length: five\r\n") + "hello", -1017,
         "The server’s reply has a body length that cannot be read."},
        {"two lengths that differ", plainHead("Content-Length: 5\r\nContent-Length: 50\r\n") + "hello", -1017,
         "The server’s reply has a body length that cannot be read."},
        {"a transfer coding besides chunked", Reply::head(200, {{"Transfer-Encoding", "gzip, chunked"}}) + "5\r\nhello\r\n0\r\n\r\n",
         -1017, "The server’s reply uses a transfer coding that cannot be undone (gzip, chunked)."},
        {"a header line without a colon", plainHead("Content-Length 5\r\n") + "hello", -1017,
         "The server’s reply has a header line that cannot be read."},
        {"a bare CR inside a header line", plainHead("X-Note: a\rX-Injected: 1\r\nContent-Length: 5\r\n") + "hello",
         -1017, "The server’s reply has a header line that cannot be read."},
        {"a header line of 70 KB", plainHead("X-Long: " + QByteArray(70 * 1024, 'x') + "\r\n") + "hello", -1017,
         "A line of the server’s reply is longer than 65536 bytes."},
        {"another protocol's status line", "HTTP/2 200\r\nContent-Length: 5\r\n\r\nhello", -1017,
         "The server’s reply does not begin with an HTTP/1 status line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        const QByteArray bytes = c.bytes;
        peer.setHandler([bytes](const peers::RecordedRequest&, int) { return Reply().send(bytes).close(); });
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/framed")));
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->done());
        if (c.code == 0) {
            ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedFailureReason());
            EXPECT_EQ(operation->responseData(), QByteArray("hello"));
            continue;
        }
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, c.code);
        EXPECT_EQ(outcome->error.localizedFailureReason(), QString::fromUtf8(c.reason));
        EXPECT_TRUE(operation->responseData().isEmpty()) << "nothing of a failed body is kept";
        EXPECT_EQ(peer.requestCount(), 1);
    }

    // A server that trickles its reply a byte at a time is read the same.
    RawPeer peer;
    const QByteArray trickled = chunked + "2;x=y\r\nhe\r\n3\r\nllo\r\n0\r\n\r\n";
    peer.setHandler([trickled](const peers::RecordedRequest&, int) { return Reply().trickle(trickled, 2).close(); });
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/trickled")));
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedFailureReason());
    EXPECT_EQ(operation->responseData(), QByteArray("hello"));
}

// A method or a header field that would not read back as it was meant (a line break or a null
// character in it, a method or name that is not a token) fails the request before a connection
// is opened: the server sees nothing of it.
TEST(ConnectionOperation, RequestsThatCannotBeWrittenFailBeforeAnythingIsSent)
{
    const QString cr = QStringLiteral("\r");
    const QString lf = QStringLiteral("\n");
    const QString nul(QChar(0));
    struct Case {
        QString what;
        QString method;
        QString name;
        QString value;
        bool sent;
    };
    const QList<Case> cases{
        {"CR in the method", "GET" + cr + "X", "X-Fine", "yes", false},
        {"LF in the method", "GET /other HTTP/1.1" + lf + "X", "X-Fine", "yes", false},
        {"NUL in the method", "GET" + nul, "X-Fine", "yes", false},
        {"a space in the method", "GET /other", "X-Fine", "yes", false},
        {"CR in a header name", "GET", "X-A" + cr + "B", "yes", false},
        {"LF in a header name", "GET", "X-A" + lf + "X-Injected", "yes", false},
        {"NUL in a header name", "GET", "X-A" + nul, "yes", false},
        {"a colon in a header name", "GET", "X-A: b", "yes", false},
        {"CR in a header value", "GET", "X-Note", "a" + cr + "X-Injected: yes", false},
        {"LF in a header value", "GET", "X-Note", "a" + lf + "X-Injected: yes", false},
        {"CR LF in a header value", "GET", "X-Note", "a" + cr + lf + "X-Injected: yes", false},
        {"NUL in a header value", "GET", "X-Note", "a" + nul + "b", false},
        // What a request may hold: another method that is a token, a tab, text beyond ASCII.
        {"a method of its own", "PROPFIND", "X-Note", "a\tb", true},
        {"text beyond ASCII in a value", "GET", "X-Note", QStringLiteral("caf\u00e9"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.what));
        RawPeer peer;
        peer.setHandler([](const peers::RecordedRequest&, int) { return Reply::http(200, {{"Content-Type", "text/plain"}}, "ok"); });
        URLRequest request(peer.url("/written"));
        request.setHTTPMethod(c.method);
        request.setValueForHTTPHeaderField(c.value, c.name);
        auto operation = std::make_shared<QNHTTPRequestOperation>(request);
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->done());
        if (c.sent) {
            EXPECT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedFailureReason());
            ASSERT_EQ(peer.requestCount(), 1);
            EXPECT_EQ(peer.requests().first().method, c.method.toLatin1());
            continue;
        }
        EXPECT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, platform::URLErrorUnknown);
        EXPECT_FALSE(outcome->error.localizedFailureReason().isEmpty());
        drainEvents();
        EXPECT_EQ(peer.connectionCount(), 0) << "no connection is even opened";
        EXPECT_EQ(peer.requestCount(), 0);
    }
}

// What a server put in its challenge is never written back as lines of its own: a bare CR fails
// the reply as it is read; a null character leaves the challenge unanswered.
TEST(ConnectionOperation, AChallengeThatCannotBeWrittenBackIsNotAnswered)
{
    struct Case {
        const char* what;
        QByteArray challenge;
        qint64 code;
    } const cases[] = {
        {"a bare CR in the realm", QByteArray("Digest realm=\"a\rX-Injected: 1\", nonce=\"n0nce\""),
         platform::URLErrorCannotParseResponse},
        {"a null character in the nonce", QByteArray("Digest realm=\"quillo\", nonce=\"n0") + '\0' + "X\"",
         platform::URLErrorBadServerResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer peer;
        const QByteArray challenge = c.challenge;
        peer.setHandler([challenge](const peers::RecordedRequest&, int) {
            return Reply::http(401, {{"WWW-Authenticate", challenge}, {"Content-Type", "text/plain"}}, "who are you");
        });
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/private")));
        operation->setCredential({QStringLiteral("ann"), QStringLiteral("pw")});
        auto outcome = run(operation);
        EXPECT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.code, c.code);
        drainEvents();
        EXPECT_EQ(peer.requestCount(), 1) << "no answer was sent";
        for (const peers::RecordedRequest& received : peer.requests())
            EXPECT_FALSE(received.hasHeader("X-Injected"));
    }
}

// The failures that Qt names in more than one way, as every connection operation reports them
// (the note service's included): a reply Qt cancels itself ran out of time, since a connection
// never aborts a reply it still listens to; a handshake that failed over certificate problems is
// an untrusted server, any other is a failed secure connection; a temporary network failure is
// being offline; a proxy that asks who is there wants authentication, as a server would. A
// cancellation by the caller is -999 from the operation itself.
TEST(ConnectionOperation, FailuresQtNamesInSeveralWaysHaveOneCode)
{
    struct Case {
        QNetworkReply::NetworkError error;
        bool hadCertificateErrors;
        qint64 code;
    } cases[] = {
        {QNetworkReply::OperationCanceledError, false, -1001},
        {QNetworkReply::TimeoutError, false, -1001},
        {QNetworkReply::SslHandshakeFailedError, true, -1202},
        {QNetworkReply::SslHandshakeFailedError, false, -1200},
        {QNetworkReply::TemporaryNetworkFailureError, false, -1009},
        {QNetworkReply::NetworkSessionFailedError, false, -1009},
        {QNetworkReply::ProxyAuthenticationRequiredError, false, -1013},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::urlErrorCodeForFailedReply(c.error, false, c.hadCertificateErrors), c.code)
            << c.error << (c.hadCertificateErrors ? " after certificate errors" : "");
    EXPECT_EQ(net::cancelledError(URLRequest(QUrl(QStringLiteral("http://127.0.0.1:9/")))).code, -999);
}

TEST(ConnectionOperation, GzipBodiesArriveInflatedEvenWithAHandSetAcceptEncoding)
{
    const QByteArray text = QByteArray("inflated text, ").repeated(400);
    const QByteArray compressed = peers::gzipCompress(text);
    ASSERT_FALSE(compressed.isEmpty());
    for (bool handSet : {true, false}) {
        SCOPED_TRACE(handSet ? "Accept-Encoding set by hand" : "Qt's own Accept-Encoding");
        RawPeer peer;
        peer.enqueue(Reply::chunked(200, {{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Encoding", "gzip"}},
                                    {compressed.left(10), compressed.mid(10, 300), compressed.mid(310)}, 10));
        URLRequest request(peer.url("/gz"));
        if (handSet)
            request.setValueForHTTPHeaderField(QStringLiteral("gzip"), QStringLiteral("Accept-Encoding"));
        auto operation = std::make_shared<QNHTTPRequestOperation>(request);
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
        EXPECT_EQ(operation->responseData(), text);
        EXPECT_EQ(operation->responseString(), QString::fromUtf8(text));
        if (handSet) {
            EXPECT_EQ(peer.requests().first().header("Accept-Encoding"), QByteArray("gzip"));
        }
    }
}

TEST(ConnectionOperation, CorruptGzipFailsInsteadOfDeliveringGarbage)
{
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Encoding", "gzip"}}, "\x1f\x8b\x08\x00garbage-garbage-garbage"));
    URLRequest request(peer.url("/bad-gz"));
    request.setValueForHTTPHeaderField(QStringLiteral("gzip"), QStringLiteral("Accept-Encoding"));
    auto outcome = run(std::make_shared<QNHTTPRequestOperation>(request));
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.code, -1015);
}

namespace {
// The bytes deflated with the given window bits: 15 for the zlib wrapper, -15 for raw deflate.
QByteArray deflated(const QByteArray& data, int windowBits)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}
} // namespace

TEST(ConnectionOperation, ContentCodingsAreUndoneInTurnOrRefused)
{
    const QByteArray text = QByteArray("coded text, ").repeated(500);
    const QByteArray gzip = peers::gzipCompress(text);
    const QByteArray zlib = deflated(text, 15);
    const QByteArray raw = deflated(text, -15);
    ASSERT_FALSE(gzip.isEmpty() || zlib.isEmpty() || raw.isEmpty());
    struct Case {
        const char* codings;
        QByteArray body;
        qint64 code;   // 0: the text arrives
    } const cases[] = {
        {"deflate", zlib, 0},
        {"deflate", raw, 0},   // without the zlib wrapper, as some servers send it
        {"gzip, gzip", peers::gzipCompress(gzip), 0},
        {"deflate, gzip", peers::gzipCompress(raw), 0},
        {"gzip,deflate", deflated(gzip, -15), 0},
        {"identity, GZIP , x-gzip", peers::gzipCompress(gzip), 0},
        {"gzip, gzip", gzip, platform::URLErrorCannotDecodeRawData},   // one layer only
        {"gzip, br", peers::gzipCompress(gzip), platform::URLErrorCannotDecodeContentData},
        {"br, gzip", gzip, platform::URLErrorCannotDecodeContentData},
        {"gzip, gzip, gzip, gzip, gzip", gzip, platform::URLErrorCannotDecodeContentData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codings);
        RawPeer peer;
        // In pieces, the first a single byte: a raw deflate body is read again from its start.
        peer.enqueue(Reply::chunked(200, {{"Content-Type", "text/plain"}, {"Content-Encoding", c.codings}},
                                    {c.body.left(1), c.body.mid(1, 40), c.body.mid(41)}, 5));
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/coded")));
        auto outcome = run(operation);
        if (c.code == 0) {
            ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
            EXPECT_EQ(operation->responseData(), text);
        } else {
            ASSERT_TRUE(outcome->failed());
            EXPECT_EQ(outcome->error.code, c.code);
            EXPECT_TRUE(operation->responseData().isNull());
        }
    }
    // A single coding of another kind is passed on as it came, for a caller that asked for it.
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Encoding", "br"}}, "as it came"));
    URLRequest request(peer.url("/br"));
    request.setValueForHTTPHeaderField(QStringLiteral("br"), QStringLiteral("Accept-Encoding"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    ASSERT_TRUE(run(operation)->succeeded());
    EXPECT_EQ(operation->responseData(), QByteArray("as it came"));
}

TEST(ConnectionOperation, RedirectsAskTheBlockAndDropCredentialsForOtherServers)
{
    RawPeer target;
    target.enqueue(Reply::http(200, {{"Content-Type", "text/plain"}}, "arrived"));
    RawPeer origin;
    origin.enqueue(Reply::http(302, {{"Location", target.url("/landing").toString().toUtf8()}}));
    URLRequest request(origin.url("/start"));
    request.setValueForHTTPHeaderField(QStringLiteral("Bearer secret"), QStringLiteral("Authorization"));
    request.setValueForHTTPHeaderField(QStringLiteral("yes"), QStringLiteral("X-Kept"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    int asked = 0;
    int redirectStatus = 0;
    bool askedOnNetworkThread = false;
    operation->setRedirectResponseBlock(
        [&](net::Connection*, const URLRequest& proposed, const net::URLResponse& redirect) -> std::optional<URLRequest> {
            ++asked;
            redirectStatus = redirect.statusCode();
            askedOnNetworkThread = QThread::currentThread()->objectName() == QStringLiteral("QuilloNetworking");
            return proposed;
        });

    auto outcome = run(operation);

    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_EQ(outcome->responseObject.toByteArray(), QByteArray("arrived"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(redirectStatus, 302);
    EXPECT_TRUE(askedOnNetworkThread);
    ASSERT_EQ(target.requestCount(), 1);
    EXPECT_FALSE(target.requests().first().hasHeader("Authorization"));
    EXPECT_EQ(target.requests().first().header("X-Kept"), QByteArray("yes"));
    EXPECT_EQ(operation->response().url(), target.url("/landing"));
}

TEST(ConnectionOperation, RedirectsCarryCredentialsAndBodiesOnlyToTheSameOrigin)
{
    RawPeer other;
    other.setHandler([](const peers::RecordedRequest&, int) { return Reply::http(200, {{"Content-Type", "text/plain"}}, "landed"); });
    for (const int status : {301, 302, 307, 308}) {
        for (const bool sameOrigin : {true, false}) {
            SCOPED_TRACE(testing::Message() << status << (sameOrigin ? " same origin" : " other origin"));
            RawPeer origin;
            const QByteArray location = sameOrigin ? QByteArray("/landing") : other.url("/landing").toEncoded();
            origin.setHandler([&](const peers::RecordedRequest&, int index) {
                if (index == 0)
                    return Reply::http(status, {{"Location", location}, {"Content-Type", "text/plain"}}, "moved");
                return Reply::http(200, {{"Content-Type", "text/plain"}}, "landed");
            });
            const int otherBefore = other.requestCount();
            URLRequest request(origin.url("/start"));
            request.setHTTPMethod(QStringLiteral("POST"));
            request.setHTTPBody("password=secret");
            request.setValueForHTTPHeaderField(QStringLiteral("Bearer secret"), QStringLiteral("Authorization"));
            auto operation = std::make_shared<QNHTTPRequestOperation>(request);
            auto outcome = run(operation);
            ASSERT_TRUE(outcome->done());
            const bool keepsBody = status == 307 || status == 308;
            const QList<peers::RecordedRequest> landed =
                sameOrigin ? origin.requests().mid(1) : other.requests().mid(otherBefore);
            if (!sameOrigin && keepsBody) {
                EXPECT_TRUE(landed.isEmpty()) << "the body is not sent to another origin";
                EXPECT_EQ(operation->response().statusCode(), status);
                continue;
            }
            ASSERT_EQ(landed.size(), 1);
            EXPECT_EQ(operation->responseData(), QByteArray("landed"));
            EXPECT_EQ(landed[0].method, keepsBody ? QByteArray("POST") : QByteArray("GET"));
            EXPECT_EQ(landed[0].body, keepsBody ? QByteArray("password=secret") : QByteArray());
            EXPECT_EQ(landed[0].hasHeader("Authorization"), sameOrigin);
        }
    }
    // The rule itself, with the schemes a loopback peer cannot show: https to http is another origin.
    struct Case {
        const char* from;
        const char* to;
        bool sendsBody;
        bool follow;
        bool dropCredentials;
    } cases[] = {
        {"https://blog.test/a", "https://blog.test/b", true, true, false},
        {"https://blog.test/a", "https://blog.test:443/b", true, true, false},
        {"https://blog.test/a", "http://blog.test/b", false, true, true},
        {"https://blog.test/a", "http://blog.test/b", true, false, true},
        {"https://blog.test/a", "https://other.test/b", false, true, true},
        {"https://blog.test/a", "https://blog.test:8443/b", true, false, true},
    };
    // Only web addresses are followed, whatever the body: anything else fails the request.
    for (const char* to : {"file:///etc/passwd", "data:text/plain,x", "ftp://blog.test/b", "quillo-x:b", "https:///b"})
        EXPECT_TRUE(net::planRedirect(QUrl(QStringLiteral("https://blog.test/a")), QUrl(QString::fromLatin1(to)), false).refuses())
            << to;
    for (const Case& c : cases) {
        const net::RedirectPlan plan = net::planRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to)), c.sendsBody);
        EXPECT_EQ(plan.follows(), c.follow) << c.from << " -> " << c.to;
        EXPECT_FALSE(plan.refuses()) << c.from << " -> " << c.to;
        EXPECT_EQ(plan.dropCredentials, c.dropCredentials) << c.from << " -> " << c.to;
    }
}

// A credential, the operation's or the one a challenge block gives, is offered only to the
// origin of the first request: a server that a redirect leads to, on another host or port, asks
// in vain. The same server asked again on another path is answered.
TEST(ConnectionOperation, ACredentialIsOfferedOnlyToTheOriginOfTheFirstRequest)
{
    enum class Offer { OperationCredential, ChallengeBlock };
    struct Case {
        const char* what;
        Offer offer;
        QByteArray challenge;
        bool sameOrigin;
    };
    const QByteArray basic = "Basic realm=\"quillo\"";
    const QByteArray digest = "Digest realm=\"quillo\", nonce=\"n0nce\", qop=\"auth\"";
    const QList<Case> cases{
        {"the operation's credential, Basic, another origin", Offer::OperationCredential, basic, false},
        {"the operation's credential, Digest, another origin", Offer::OperationCredential, digest, false},
        {"a challenge block's credential, another origin", Offer::ChallengeBlock, basic, false},
        {"the operation's credential, the same origin", Offer::OperationCredential, basic, true},
        {"a challenge block's credential, the same origin", Offer::ChallengeBlock, digest, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server that asks: it lets in whoever sends any credential.
        const QByteArray challenge = c.challenge;
        const auto asking = [challenge](const peers::RecordedRequest& request) {
            if (request.hasHeader("Authorization"))
                return Reply::http(200, {{"Content-Type", "text/plain"}}, "welcome");
            return Reply::http(401, {{"WWW-Authenticate", challenge}, {"Content-Type", "text/plain"}}, "who are you");
        };
        RawPeer other;   // B, reached by another name and port
        other.setHandler([asking](const peers::RecordedRequest& request, int) { return asking(request); });
        QUrl elsewhere = other.url("/auth");
        elsewhere.setHost(QStringLiteral("localhost"));
        RawPeer origin;   // A
        const QByteArray location = c.sameOrigin ? QByteArray("/auth") : elsewhere.toEncoded();
        origin.setHandler([asking, location](const peers::RecordedRequest& request, int) {
            if (request.path() == "/redir")
                return Reply::http(302, {{"Location", location}, {"Content-Type", "text/plain"}}, "moved");
            return asking(request);
        });
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(origin.url("/redir")));
        int asked = 0;
        if (c.offer == Offer::OperationCredential) {
            operation->setCredential({QStringLiteral("ann"), QStringLiteral("pw")});
        } else {
            operation->setWillSendRequestForAuthenticationChallengeBlock(
                [&asked](net::Connection*, net::AuthenticationChallenge& challenge) {
                    ++asked;
                    challenge.useCredential({QStringLiteral("ann"), QStringLiteral("pw")});
                });
        }
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->done());
        const RawPeer& asker = c.sameOrigin ? origin : other;
        QList<peers::RecordedRequest> received = asker.requests();
        if (c.sameOrigin)
            received.removeFirst();   // the redirect
        if (!c.sameOrigin) {
            EXPECT_TRUE(outcome->failed());
            EXPECT_EQ(operation->response().statusCode(), 401);
            EXPECT_EQ(operation->response().url(), elsewhere);
            EXPECT_EQ(asked, 0) << "the challenge is not even put to the caller";
            EXPECT_EQ(received.size(), 1);
            for (const peers::RecordedRequest& request : received)
                EXPECT_FALSE(request.hasHeader("Authorization")) << request.raw.constData();
            continue;
        }
        EXPECT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
        ASSERT_EQ(received.size(), 2);
        EXPECT_FALSE(received[0].hasHeader("Authorization"));
        EXPECT_TRUE(received[1].hasHeader("Authorization"));
    }
}

TEST(ConnectionOperation, ARedirectBlockThatDeclinesKeepsTheRedirectResponse)
{
    RawPeer origin;
    origin.enqueue(Reply::http(301, {{"Location", "/elsewhere"}, {"Content-Type", "text/plain"}}, "moved"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(origin.url("/start")));
    operation->setRedirectResponseBlock(
        [](net::Connection*, const URLRequest&, const net::URLResponse&) -> std::optional<URLRequest> { return {}; });
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->failed());   // 301 is outside 200-299
    EXPECT_EQ(operation->response().statusCode(), 301);
    EXPECT_EQ(operation->responseData(), QByteArray("moved"));
    EXPECT_EQ(origin.requestCount(), 1);
}

TEST(ConnectionOperation, CompletionBlockRunsOnceAndIsCleared)
{
    RawPeer peer;
    peer.enqueue(Reply::http(204));
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/empty")));
    std::atomic<int> runs{0};
    operation->setCompletionBlock([&] { ++runs; });
    operation->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs.load() == 1; }, timeout));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !operation->completionBlock(); }, timeout));
    drainEvents();
    EXPECT_EQ(runs.load(), 1);
}

TEST(ConnectionOperation, ResponseTextEncodingFollowsTheCharset)
{
    struct Case {
        QByteArray contentType;
        QByteArray body;
        QString text;
    };
    const QList<Case> cases{
        {"text/plain", "caf\xe9", QStringLiteral("café")},                       // text without charset: Latin-1
        {"application/json", "\"caf\xc3\xa9\"", QStringLiteral("\"café\"")},     // other types: UTF-8
        {"text/plain; charset=no-such-charset", "caf\xc3\xa9", QStringLiteral("café")},   // unknown: UTF-8
        {"text/plain; charset=\"ISO-8859-1\"", "caf\xe9", QStringLiteral("café")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.constData());
        RawPeer peer;
        peer.enqueue(Reply::http(200, {{"Content-Type", c.contentType}}, c.body));
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/text")));
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->succeeded());
        EXPECT_EQ(operation->responseString(), c.text);
    }
}

TEST(ConnectionOperation, ArchivingAnExecutingOperationPausesItAndStoresItReady)
{
    RawPeer peer;
    peer.enqueue(Reply().send(Reply::head(200, {{"Content-Length", "50"}, {"ETag", "\"e\""}}) + "12345").stall());
    URLRequest request(peer.url("/archive"));
    request.setValueForHTTPHeaderField(QStringLiteral("Basic c2VjcmV0"), QStringLiteral("Authorization"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    operation->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->totalBytesRead() == 5; }, timeout));

    const platform::ArchivedObject archive = operation->encodeWithCoder();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_EQ(archive.className, QStringLiteral("QNHTTPRequestOperation"));
    EXPECT_EQ(archive.values.value(QStringLiteral("state")).toLongLong(), 1);
    EXPECT_FALSE(QString::fromUtf8(platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(archive)))
                     .contains(QStringLiteral("c2VjcmV0")));

    auto decoded = QNURLConnectionOperation::decodeWithCoder(archive);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::dynamic_pointer_cast<QNHTTPRequestOperation>(decoded));
    EXPECT_TRUE(decoded->isReady());
    EXPECT_EQ(decoded->request().url(), peer.url("/archive"));
    EXPECT_EQ(decoded->request().valueForHTTPHeaderField(QStringLiteral("Range")), QStringLiteral("bytes=5-"));
    EXPECT_EQ(decoded->totalBytesRead(), 5);

    // A stored finished, uncancelled operation comes back ready: ready to finished is refused.
    platform::ArchivedObject finished = archive;
    finished.values.insert(QStringLiteral("state"), qint64(QNOperationFinishedState));
    EXPECT_TRUE(QNURLConnectionOperation::decodeWithCoder(finished)->isReady());
    operation->cancel();
}

// An archive may be read by anything that finds it: it holds no password, token or user of the
// request (not in its address, its header fields or its body), and no permission to accept any
// certificate, not even when an older archive says so.
TEST(ConnectionOperation, AnArchivedOperationHoldsNoSecret)
{
    URLRequest request(QUrl(QStringLiteral("https://annabel-user:pw-secret-42@127.0.0.1:9/xmlrpc.php")));
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setValueForHTTPHeaderField(QStringLiteral("text/xml"), QStringLiteral("Content-Type"));
    request.setValueForHTTPHeaderField(QStringLiteral("Bearer tok-secret-7"), QStringLiteral("Authorization"));
    const QByteArray body = "<methodCall><methodName>metaWeblog.newPost</methodName><params><param><value>"
                            "<string>blog-password-99</string></value></param></params></methodCall>";
    request.setHTTPBody(body);
    request.setValueForHTTPHeaderField(QString::number(body.size()), QStringLiteral("Content-Length"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);
    operation->setAllowsInvalidSSLCertificate(true);

    platform::ArchivedObject archive = operation->encodeWithCoder();
    EXPECT_FALSE(archive.values.contains(QStringLiteral("allowsInvalidSSLCertificate")));
    const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(archive));
    for (const char* secret : {"annabel-user", "pw-secret-42", "tok-secret-7", "blog-password-99"})
        EXPECT_FALSE(data.contains(secret)) << secret;
    EXPECT_FALSE(operation->description().contains(QStringLiteral("pw-secret-42")));

    auto decoded = QNURLConnectionOperation::decodeWithCoder(archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->request().url(), QUrl(QStringLiteral("https://127.0.0.1:9/xmlrpc.php")));
    EXPECT_EQ(decoded->request().httpMethod(), QStringLiteral("POST"));
    EXPECT_EQ(decoded->request().valueForHTTPHeaderField(QStringLiteral("Content-Type")), QStringLiteral("text/xml"));
    EXPECT_TRUE(decoded->request().httpBody().isEmpty());
    // Without its body the request announces no length.
    EXPECT_TRUE(decoded->request().valueForHTTPHeaderField(QStringLiteral("Content-Length")).isNull());
    EXPECT_FALSE(decoded->allowsInvalidSSLCertificate());

    // An archive written before, with the permission in it, does not hand it on either.
    archive.values.insert(QStringLiteral("allowsInvalidSSLCertificate"), true);
    EXPECT_FALSE(QNURLConnectionOperation::decodeWithCoder(archive)->allowsInvalidSSLCertificate());
    // A copy in memory is the same operation again, permission and all.
    EXPECT_TRUE(operation->copy()->allowsInvalidSSLCertificate());
}

TEST(ConnectionOperation, CredentialsAnswerAServerThatAsksOnce)
{
    auto makePeer = [](RawPeer& peer) {
        peer.setHandler([](const peers::RecordedRequest& request, int) {
            if (request.header("Authorization") == "Basic " + QByteArray("ann:pw").toBase64())
                return Reply::http(200, {{"Content-Type", "text/plain"}}, "welcome");
            return Reply::http(401, {{"WWW-Authenticate", "Basic realm=\"quillo\""}, {"Content-Type", "text/plain"}},
                               "who are you");
        });
    };
    {
        RawPeer peer;
        makePeer(peer);
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/private")));
        operation->setCredential({QStringLiteral("ann"), QStringLiteral("pw")});
        operation->setShouldUseCredentialStorage(false);
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
        EXPECT_EQ(outcome->responseObject.toByteArray(), QByteArray("welcome"));
    }
    {
        // A wrong credential is offered once; the server's refusal is then the response.
        RawPeer peer;
        makePeer(peer);
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/private")));
        operation->setCredential({QStringLiteral("ann"), QStringLiteral("wrong")});
        operation->setShouldUseCredentialStorage(false);
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.code, -1011);
        EXPECT_EQ(operation->response().statusCode(), 401);
        EXPECT_EQ(operation->responseString(), QStringLiteral("who are you"));
        EXPECT_EQ(peer.requestCount(), 2);
    }
}

// A Digest challenge is answered with the hash of the password, never the password; a cookie a
// server sets comes back with the next request to it.
TEST(ConnectionOperation, DigestChallengesAndCookiesAreAnswered)
{
    RawPeer peer;
    peer.setHandler([](const peers::RecordedRequest& request, int) {
        const QByteArray authorization = request.header("Authorization");
        if (!authorization.startsWith("Digest "))
            return Reply::http(401, {{"WWW-Authenticate", "Digest realm=\"quillo\", nonce=\"n0nce\", qop=\"auth,auth-int\", opaque=\"op\""},
                                     {"Set-Cookie", "visit=1; Path=/"}},
                               "who are you");
        QHash<QByteArray, QByteArray> p;
        for (const QByteArray& part : authorization.mid(7).split(',')) {
            const qsizetype eq = part.indexOf('=');
            QByteArray value = part.mid(eq + 1).trimmed();
            if (value.startsWith('"'))
                value = value.mid(1, value.size() - 2);
            p.insert(part.left(eq).trimmed(), value);
        }
        const auto md5 = [](const QByteArray& t) { return QCryptographicHash::hash(t, QCryptographicHash::Md5).toHex(); };
        const QByteArray expected = md5(md5("ann:quillo:pw") + ":n0nce:" + p.value("nc") + ':' + p.value("cnonce") +
                                        ":auth:" + md5("GET:" + request.target));
        if (p.value("response") != expected || p.value("opaque") != "op" || p.value("uri") != request.target ||
            request.header("Cookie") != "visit=1")
            return Reply::http(403, {}, "wrong answer");
        return Reply::http(200, {{"Content-Type", "text/plain"}}, "welcome");
    });
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/private?q=1")));
    operation->setCredential({QStringLiteral("ann"), QStringLiteral("pw")});
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_EQ(outcome->responseObject.toByteArray(), QByteArray("welcome"));
    ASSERT_EQ(peer.requestCount(), 2);
    EXPECT_FALSE(peer.requests().last().header("Authorization").contains("pw"));
    // A request that names no agent or language gets those the platform always sent.
    EXPECT_EQ(peer.requests().first().header("User-Agent"), QByteArray("Mozilla/5.0"));
    EXPECT_TRUE(peer.requests().first().header("Accept-Language").endsWith(",*"));
}

// A cookie a server set that cannot stand in the request's Cookie line (a null character in it)
// is left out alone: the request still carries the others, the session's among them.
TEST(ConnectionOperation, ACookieThatCannotBeWrittenIsLeftOutAlone)
{
    struct Case {
        const char* what;
        QByteArray setCookie;    // besides "session=s3ss"
        QByteArray sent;         // what the Cookie line carries of it; empty for nothing
    };
    const QList<Case> cases{
        {"a null character in the value", QByteArray("bad=a\0b", 7), ""},
        {"a null character in the name", QByteArray("b\0d=1", 5), ""},
        {"a null character at the end of the value", QByteArray("bad=ab\0", 7), ""},
        // What a cookie may hold.
        {"text beyond ASCII in the value", "cafe=caf\xc3\xa9", "cafe=caf\xc3\xa9"},
        {"an equals sign in the value", "eq=a=b", "eq=a=b"},
        {"an empty value", "e=", "e="},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cookies are kept for the host, whatever the port: each row's live under a path of its own.
        const QByteArray path = "/jar" + QByteArray::number(++row);
        RawPeer peer;
        const QByteArray setCookie = c.setCookie;
        peer.setHandler([path, setCookie](const peers::RecordedRequest& request, int) {
            if (request.path() == path + "/set")
                return Reply::http(200, {{"Set-Cookie", "session=s3ss; Path=" + path},
                                         {"Set-Cookie", setCookie + "; Path=" + path},
                                         {"Content-Type", "text/plain"}},
                                   "set");
            return Reply::http(200, {{"Content-Type", "text/plain"}}, "ok");
        });
        for (const char* step : {"/set", "/next"}) {
            auto outcome = run(std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url(QString::fromLatin1(path + step)))));
            ASSERT_TRUE(outcome->succeeded()) << step << " " << qPrintable(outcome->error.localizedDescription());
        }
        ASSERT_EQ(peer.requestCount(), 2);
        // Cookies other tests left for the whole host are not this row's.
        const QByteArray name = c.setCookie.left(c.setCookie.indexOf('=') + 1);
        QByteArrayList pairs;
        for (const QByteArray& pair : peer.requests().last().header("Cookie").split(';')) {
            if (pair.trimmed().startsWith("session=") || pair.trimmed().startsWith(name))
                pairs.append(pair.trimmed());
        }
        QByteArrayList expected{"session=s3ss"};
        if (!c.sent.isEmpty())
            expected.append(c.sent);
        std::sort(pairs.begin(), pairs.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pairs, expected) << peer.requests().last().header("Cookie").toStdString();
    }
}

TEST(ConnectionOperation, AChallengeOverPlainHttpToAnotherMachineGetsNoCredentials)
{
    // The loopback peer stands in for a server elsewhere by serving as the proxy for its name.
    RawPeer peer;
    peer.setHandler([](const peers::RecordedRequest&, int) {
        return Reply::http(401, {{"WWW-Authenticate", "Basic realm=\"quillo\""}, {"Content-Type", "text/plain"}}, "who are you");
    });
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), peer.url().port()));
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(QUrl(QStringLiteral("http://blog.quillo.test/private"))));
    operation->setCredential({QStringLiteral("ann"), QStringLiteral("pw")});
    operation->setShouldUseCredentialStorage(false);
    int challenges = 0;
    operation->setWillSendRequestForAuthenticationChallengeBlock([&](net::Connection*, net::AuthenticationChallenge& challenge) {
        ++challenges;
        challenge.useCredential({QStringLiteral("ann"), QStringLiteral("pw")});
    });
    auto outcome = run(operation);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(operation->response().statusCode(), 401);
    EXPECT_EQ(challenges, 0) << "the challenge is not even put to the caller";
    ASSERT_EQ(peer.requestCount(), 1);
    EXPECT_FALSE(peer.requests().first().hasHeader("Authorization"));
    EXPECT_TRUE(net::mayAnswerCredentialChallenge(QUrl(QStringLiteral("https://blog.quillo.test/"))));
    EXPECT_TRUE(net::mayAnswerCredentialChallenge(QUrl(QStringLiteral("http://[::1]:8080/"))));
    EXPECT_FALSE(net::mayAnswerCredentialChallenge(QUrl(QStringLiteral("http://10.0.0.1/"))));
}

// A proxy that wants to know who asks, for a plain request it would carry or for the tunnel of
// a secure one, fails the request as the proxy's refusal: it is no answer of the server's.
TEST(ConnectionOperation, AProxysRefusalIsAProxyAuthenticationFailure)
{
    for (const char* address : {"http://blog.quillo.test/private", "https://blog.quillo.test/private"}) {
        SCOPED_TRACE(address);
        RawPeer proxy;
        proxy.setHandler([](const peers::RecordedRequest&, int) {
            return Reply::http(407, {{"Proxy-Authenticate", "Basic realm=\"proxy\""}, {"Content-Type", "text/plain"},
                                     {"Set-Cookie", "proxy=1; Path=/"}},
                               "who are you");
        });
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.url().port()));
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(QUrl(QString::fromLatin1(address))));
        operation->setCredential({QStringLiteral("ann"), QStringLiteral("pw")});
        auto outcome = run(operation);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, platform::URLErrorUserAuthenticationRequired);
        EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("The proxy requires authentication."));
        EXPECT_TRUE(operation->response().isNull()) << "the proxy's answer is not the server's response";
        EXPECT_GE(proxy.requestCount(), 1);
        for (const peers::RecordedRequest& request : proxy.requests())
            EXPECT_FALSE(request.hasHeader("Authorization"));
    }
}

TEST(ConnectionOperation, TheUserAndPasswordOfTheAddressFollowTheCredentialRule)
{
    // Sent only when the server asks, and never in the clear to another machine (the loopback
    // peer stands in for one as the proxy for its name).
    struct Case {
        const char* what;
        bool elsewhere;
        int status;
        int requests;
    };
    for (const Case& c : {Case{"loopback", false, 200, 2}, Case{"plain http elsewhere", true, 401, 1}}) {
        SCOPED_TRACE(c.what);
        RawPeer peer;
        peer.setHandler([](const peers::RecordedRequest& request, int) {
            if (request.header("Authorization") == "Basic " + QByteArray("ann:pw").toBase64())
                return Reply::http(200, {{"Content-Type", "text/plain"}}, "welcome");
            return Reply::http(401, {{"WWW-Authenticate", "Basic realm=\"quillo\""}, {"Content-Type", "text/plain"}},
                               "who are you");
        });
        QUrl url = c.elsewhere ? QUrl(QStringLiteral("http://blog.quillo.test/private")) : peer.url("/private");
        url.setUserName(QStringLiteral("ann"));
        url.setPassword(QStringLiteral("pw"));
        if (c.elsewhere)
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), peer.url().port()));
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(url));
        operation->setShouldUseCredentialStorage(false);
        auto outcome = run(operation);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        ASSERT_TRUE(outcome->done());
        EXPECT_EQ(operation->response().statusCode(), c.status);
        ASSERT_EQ(peer.requestCount(), c.requests);
        EXPECT_FALSE(peer.requests().first().hasHeader("Authorization"));
    }
}

TEST(ConnectionOperation, AStalledServerTimesOut)
{
    RawPeer peer;
    peer.setHandler([](const peers::RecordedRequest&, int) { return Reply().stall(); });
    URLRequest request(peer.url("/silent"));
    request.setTimeoutInterval(0.3);
    auto outcome = run(std::make_shared<QNHTTPRequestOperation>(request));
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
    EXPECT_EQ(outcome->error.code, -1001);
}

TEST(ConnectionOperation, CallbackQueuesChooseWhereTheBlocksRun)
{
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Type", "text/plain"}}, "ok"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/q")));
    std::atomic<int> queued{0};
    operation->setSuccessCallbackQueue([&](std::function<void()> block) {
        ++queued;
        platform::Dispatch::globalAsync(std::move(block));
    });
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{true};
    operation->setCompletionBlockWithSuccess(
        [&](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant&) {
            onMain = platform::Dispatch::isMainThread();
            ran = true;
        },
        nullptr);
    operation->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran.load(); }, timeout));
    EXPECT_EQ(queued.load(), 1);
    EXPECT_FALSE(onMain.load());
}

TEST(ConnectionOperation, URLsThatCannotBeLoadedFailAfterTheStartNotice)
{
    struct Case {
        QUrl url;
        qint64 code;
    };
    const QList<Case> cases{{QUrl(), -1000},
                            {QUrl(QStringLiteral("relative/path")), -1002},
                            {QUrl(QStringLiteral("gopher://127.0.0.1/x")), -1002}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.url.toString()));
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(c.url));
        QStringList notices;
        QObject context;
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(QuilloNetworkingOperationDidStartNotification, operation.get(),
                           [&](const platform::Notification&) { notices << QStringLiteral("start"); }, &context);
        center.addObserver(QuilloNetworkingOperationDidFinishNotification, operation.get(),
                           [&](const platform::Notification&) { notices << QStringLiteral("finish"); }, &context);
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, c.code);
        ASSERT_TRUE(testsupport::waitUntil([&] { return notices.size() == 2; }, timeout));
        EXPECT_EQ(notices, (QStringList{QStringLiteral("start"), QStringLiteral("finish")}));
    }
}
