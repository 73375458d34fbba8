// Replies written to do harm, against both connection operations (the networking layer's HTTP
// operation and the note service's, which shares its connection) over plain and TLS loopback
// peers: redirects to what is no web address, bodies that do not inflate, and statuses that are
// answers, not failures.

#include "support/TestTrust.h"

#include "evernote/ENQNURLConnectionOperation.h"
#include "net/QNHTTPRequestOperation.h"
#include "peers/RawPeer.h"
#include "peers/TestCertificateAuthority.h"
#include "platform/URLError.h"
#include "platform/UserDefaults.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;
using peers::TestCertificateAuthority;

constexpr int timeout = 30000;

struct OperationKind {
    const char* name;
    std::function<std::shared_ptr<QNURLConnectionOperation>(const net::URLRequest&)> make;
};

const OperationKind operationKinds[] = {
    {"networking", [](const net::URLRequest& r) { return std::make_shared<QNHTTPRequestOperation>(r); }},
    {"note service", [](const net::URLRequest& r) { return std::make_shared<ENQNURLConnectionOperation>(r); }},
};

class HostileReplies : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        authority = new TestCertificateAuthority;
        if (authority->isValid())
            server = new TestCertificateAuthority::Issued(authority->issueServerCertificate(QStringLiteral("peer.test")));
        net::installTestTrust();
        if (authority->isValid())
            platform::UserDefaults::standard().setObject(net::TestTrustedCertificatesFileKey,
                                                         authority->authority().certificatePath);
    }
    static void TearDownTestSuite()
    {
        platform::UserDefaults::standard().removeObject(net::TestTrustedCertificatesFileKey);
        delete server;
        delete authority;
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
    static TestCertificateAuthority::Issued* server;
};

TestCertificateAuthority* HostileReplies::authority = nullptr;
TestCertificateAuthority::Issued* HostileReplies::server = nullptr;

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

} // namespace
