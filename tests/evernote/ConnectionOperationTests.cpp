// The Evernote client's connection operation against a loopback HTTP server: states and notices,
// cancellation, responses and their text, authentication, redirects, archiving and copying.

#include "LoopbackHTTPServer.h"
#include "support/TestSupport.h"

#include "evernote/ENNetworkThread.h"
#include "evernote/ENQNURLConnectionOperation.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>
#include <QThread>

namespace {

using Operation = ENQNURLConnectionOperation;

LoopbackResponse textReply(const QByteArray& body, const QByteArray& contentType = "text/plain")
{
    LoopbackResponse r;
    r.contentType = contentType;
    r.body = body;
    return r;
}

struct NoticeRecorder {
    explicit NoticeRecorder(const void* object)
    {
        auto& center = platform::NotificationCenter::defaultCenter();
        tokens << center.addObserver(Operation::DidStartNotification, object,
                                     [this](const platform::Notification&) { record(QStringLiteral("start")); });
        tokens << center.addObserver(Operation::DidFinishNotification, object,
                                     [this](const platform::Notification&) { record(QStringLiteral("finish")); });
    }
    ~NoticeRecorder()
    {
        for (auto token : tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    void record(const QString& what)
    {
        QMutexLocker lock(&mutex);
        notices << what;
    }
    QStringList seen()
    {
        QMutexLocker lock(&mutex);
        return notices;
    }
    QMutex mutex;
    QStringList notices;
    QList<platform::NotificationCenter::Token> tokens;
};

TEST(ConnectionOperation, RunsOnItsOwnNamedThread)
{
    QThread* thread = Operation::networkRequestThread();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->objectName(), QStringLiteral("QuilloEvernoteNetworking"));
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(ENNetworkThread::context()->thread(), thread);
}

TEST(ConnectionOperation, CancelledBeforeStartFinishesWithoutConnecting)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) { return textReply("x"); });
    auto operation = Operation::operationWithRequest(ENURLRequest(server.url()));
    NoticeRecorder notices(operation.get());
    EXPECT_TRUE(operation->isReady());
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    operation->start();
    ASSERT_TRUE(operation->waitUntilFinished(5000));
    EXPECT_FALSE(operation->error().isValid());
    EXPECT_FALSE(operation->responseData().has_value());
    EXPECT_EQ(notices.seen(), (QStringList{"start", "finish"}));
    EXPECT_TRUE(server.requests().isEmpty());
    operation->cancel();   // nothing more happens
    EXPECT_EQ(notices.seen().size(), 2);
}

TEST(ConnectionOperation, CollectsTheReplyAndDecodesItsText)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) { return textReply("caf\xe9", "text/plain; charset=ISO-8859-1"); });
    auto operation = Operation::operationWithRequest(ENURLRequest(server.url(QStringLiteral("/text"))));
    int completions = 0;
    operation->setCompletionBlock([&completions]() { ++completions; });
    operation->start();
    operation->waitUntilFinished();
    ASSERT_TRUE(operation->response());
    EXPECT_TRUE(operation->response()->isHTTP);
    EXPECT_EQ(operation->response()->statusCode, 200);
    EXPECT_EQ(operation->response()->mimeType, QStringLiteral("text/plain"));
    EXPECT_EQ(operation->response()->textEncodingName, QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(operation->response()->expectedContentLength, 4);
    EXPECT_EQ(operation->responseData(), QByteArray("caf\xe9"));
    EXPECT_EQ(operation->responseString(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(operation->totalBytesRead(), 4);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.requests().first().method, "GET");
    EXPECT_TRUE(operation->description().contains(QStringLiteral("state: isFinished, cancelled: NO")));
}

TEST(ConnectionOperation, UnknownCharsetReadsAsUTF8)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) { return textReply("caf\xc3\xa9", "text/plain; charset=x-nonsense"); });
    auto operation = Operation::operationWithRequest(ENURLRequest(server.url()));
    operation->start();
    operation->waitUntilFinished();
    EXPECT_EQ(operation->responseString(), QStringLiteral("caf\u00e9"));
}

LoopbackResponse basicProtected(const LoopbackRequest& request)
{
    if (request.header("Authorization") == "Basic " + QByteArray("user:secret").toBase64())
        return textReply("welcome");
    LoopbackResponse r = textReply("who are you");
    r.status = 401;
    r.extraHeaders.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"notes\"")));
    return r;
}

TEST(ConnectionOperation, AnswersBasicChallengeWithTheAddressCredentials)
{
    LoopbackHTTPServer server(basicProtected);
    QUrl url = server.url(QStringLiteral("/private"));
    url.setUserName(QStringLiteral("user"));
    url.setPassword(QStringLiteral("secret"));
    auto operation = Operation::operationWithRequest(ENURLRequest(url));
    operation->start();
    operation->waitUntilFinished();
    EXPECT_EQ(operation->response()->statusCode, 200);
    EXPECT_EQ(operation->responseData(), QByteArray("welcome"));
    EXPECT_TRUE(server.requests().first().header("Authorization").isEmpty()) << "credentials go only where asked";
}

TEST(ConnectionOperation, SecondChallengeGoesUnanswered)
{
    LoopbackHTTPServer server(basicProtected);
    QUrl url = server.url(QStringLiteral("/private"));
    url.setUserName(QStringLiteral("user"));
    url.setPassword(QStringLiteral("wrong"));
    auto operation = Operation::operationWithRequest(ENURLRequest(url));
    operation->start();
    operation->waitUntilFinished();
    ASSERT_TRUE(operation->response());
    EXPECT_EQ(operation->response()->statusCode, 401);
    EXPECT_EQ(operation->responseData(), QByteArray("who are you")) << "the refusal is an answer, not a failure";
    EXPECT_LE(server.requests().size(), 2);
}

TEST(ConnectionOperation, ChallengeBlockDecides)
{
    LoopbackHTTPServer server(basicProtected);
    auto operation = Operation::operationWithRequest(ENURLRequest(server.url(QStringLiteral("/private"))));
    QString realm;
    QString method;
    operation->setAuthenticationChallengeBlock([&](ENURLAuthenticationChallenge& challenge) {
        realm = challenge.protectionSpace.realm;
        method = challenge.protectionSpace.authenticationMethod;
        challenge.useCredential(QStringLiteral("user"), QStringLiteral("secret"));
    });
    operation->start();
    operation->waitUntilFinished();
    EXPECT_EQ(operation->responseData(), QByteArray("welcome"));
    EXPECT_EQ(realm, QStringLiteral("notes"));
    EXPECT_EQ(method, ENURLProtectionSpace::Default);

    auto declined = Operation::operationWithRequest(ENURLRequest(server.url(QStringLiteral("/private"))));
    declined->setAuthenticationAgainstProtectionSpaceBlock([](const ENURLProtectionSpace&) { return false; });
    declined->setAuthenticationChallengeBlock([](ENURLAuthenticationChallenge& c) { c.useCredential("user", "secret"); });
    declined->start();
    declined->waitUntilFinished();
    EXPECT_EQ(declined->response()->statusCode, 401);
}

LoopbackResponse redirecting(const LoopbackRequest& request)
{
    if (request.path == "/start" || request.path == "/post") {
        LoopbackResponse r = textReply("moved");
        r.status = request.path == "/post" ? 303 : 302;
        r.extraHeaders.append(qMakePair(QByteArray("Location"), QByteArray("/final")));
        return r;
    }
    return textReply("done " + request.method);
}

TEST(ConnectionOperation, FollowsRedirectsUnlessTold)
{
    LoopbackHTTPServer server(redirecting);
    auto followed = Operation::operationWithRequest(ENURLRequest(server.url(QStringLiteral("/start"))));
    followed->start();
    followed->waitUntilFinished();
    EXPECT_EQ(followed->responseData(), QByteArray("done GET"));
    EXPECT_TRUE(followed->response()->url.path().endsWith(QStringLiteral("/final")));

    ENURLRequest post(server.url(QStringLiteral("/post")));
    post.httpMethod = "POST";
    post.httpBody = "body";
    auto seeOther = Operation::operationWithRequest(post);
    seeOther->start();
    seeOther->waitUntilFinished();
    EXPECT_EQ(seeOther->responseData(), QByteArray("done GET"));

    auto stopped = Operation::operationWithRequest(ENURLRequest(server.url(QStringLiteral("/start"))));
    stopped->setRedirectResponseBlock([](const ENURLRequest&, const ENURLResponse& redirect) -> std::optional<ENURLRequest> {
        EXPECT_EQ(redirect.statusCode, 302);
        return std::nullopt;
    });
    stopped->start();
    stopped->waitUntilFinished();
    EXPECT_EQ(stopped->response()->statusCode, 302);
    EXPECT_EQ(stopped->responseData(), QByteArray("moved"));
}

TEST(ConnectionOperation, RedirectsCarryCredentialsAndBodiesOnlyToTheSameServer)
{
    LoopbackHTTPServer other([](const LoopbackRequest&) { return LoopbackResponse{200, "text/plain", "landed"}; });
    for (const int status : {301, 302, 307, 308}) {
        for (const bool sameServer : {true, false}) {
            SCOPED_TRACE(testing::Message() << status << (sameServer ? " same server" : " other server"));
            QUrl target;
            LoopbackHTTPServer origin([&](const LoopbackRequest& request) {
                if (request.path.endsWith("/start"))
                    return LoopbackResponse{status, "text/plain", "moved", {{"Location", target.toEncoded()}}};
                return LoopbackResponse{200, "text/plain", "landed"};
            });
            target = sameServer ? origin.url(QStringLiteral("/landing")) : other.url(QStringLiteral("/landing"));
            const int otherBefore = int(other.requests().size());
            ENURLRequest post(origin.url(QStringLiteral("/start")));
            post.httpMethod = "POST";
            post.httpBody = "token-in-the-body";
            post.setValueForHTTPHeaderField("Bearer secret", "Authorization");
            auto operation = Operation::operationWithRequest(post);
            operation->start();
            ASSERT_TRUE(operation->waitUntilFinished(20000));
            const bool keepsBody = status == 307 || status == 308;
            const QList<LoopbackRequest> landed =
                sameServer ? origin.requests().mid(1) : other.requests().mid(otherBefore);
            if (!sameServer && keepsBody) {
                EXPECT_TRUE(landed.isEmpty()) << "the body is not sent to another server";
                ASSERT_TRUE(operation->response());
                EXPECT_EQ(operation->response()->statusCode, status);
                continue;
            }
            ASSERT_EQ(landed.size(), 1);
            EXPECT_EQ(operation->responseData(), QByteArray("landed"));
            EXPECT_EQ(landed[0].method, keepsBody ? QByteArray("POST") : QByteArray("GET"));
            EXPECT_EQ(landed[0].body, keepsBody ? QByteArray("token-in-the-body") : QByteArray());
            EXPECT_EQ(landed[0].header("Authorization"), sameServer ? QByteArray("Bearer secret") : QByteArray());
        }
    }
}

TEST(ConnectionOperation, AChallengeOverPlainHttpToAnotherMachineGetsNoCredentials)
{
    LoopbackHTTPServer proxy([](const LoopbackRequest&) {
        return LoopbackResponse{401, "text/plain", "who are you", {{"WWW-Authenticate", "Basic realm=\"notes\""}}};
    });
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    auto operation = Operation::operationWithRequest(ENURLRequest(QUrl(QStringLiteral("http://notes.quillo.test/shard/s1/notestore"))));
    int challenges = 0;
    operation->setAuthenticationChallengeBlock([&](ENURLAuthenticationChallenge& challenge) {
        ++challenges;
        challenge.useCredential(QStringLiteral("ann"), QStringLiteral("pw"));
    });
    operation->start();
    const bool finished = operation->waitUntilFinished(20000);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ASSERT_TRUE(finished);
    EXPECT_EQ(challenges, 0);
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_TRUE(proxy.requests()[0].header("Authorization").isEmpty());
    ASSERT_TRUE(operation->response());
    EXPECT_EQ(operation->response()->statusCode, 401);
}

TEST(ConnectionOperation, EndlessRedirectsFail)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) {
        LoopbackResponse r = textReply("again");
        r.status = 302;
        r.extraHeaders.append(qMakePair(QByteArray("Location"), QByteArray("/loop")));
        return r;
    });
    auto operation = Operation::operationWithRequest(ENURLRequest(server.url(QStringLiteral("/loop"))));
    operation->start();
    ASSERT_TRUE(operation->waitUntilFinished(10000));
    EXPECT_EQ(operation->error().code, -1007);
    EXPECT_FALSE(operation->responseData());
}

TEST(ConnectionOperation, PauseAndResumeOfAReadyOperation)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) { return textReply("body"); });
    auto operation = Operation::operationWithRequest(ENURLRequest(server.url()));
    NoticeRecorder notices(operation.get());
    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_TRUE(notices.seen().isEmpty()) << "pausing a ready operation posts nothing";
    operation->resume();
    operation->waitUntilFinished();
    EXPECT_EQ(operation->responseData(), QByteArray("body"));
    operation->resume();   // not paused: nothing
    EXPECT_TRUE(operation->isFinished());
}

TEST(ConnectionOperation, PausingAnExecutingOperationReportsItFinished)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) {
        LoopbackResponse r;
        r.delayMilliseconds = -1;
        return r;
    });
    auto operation = Operation::operationWithRequest(ENURLRequest(server.url()));
    NoticeRecorder notices(operation.get());
    operation->start();
    ASSERT_TRUE(testsupport::waitUntil([&]() { return !server.requests().isEmpty(); }));
    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_EQ(notices.seen(), (QStringList{"start", "finish"}));
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
}

TEST(ConnectionOperation, ArchivesAndCopies)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) { return textReply("archived"); });
    ENURLRequest request(server.url());
    request.setValueForHTTPHeaderField("v", "X-Test");
    auto operation = Operation::operationWithRequest(request);
    operation->start();
    operation->waitUntilFinished();

    const platform::ArchivedObject archive = operation->encodeWithCoder();
    EXPECT_FALSE(archive.values.contains(QStringLiteral("allowsInvalidSSLCertificate")));
    EXPECT_EQ(archive.values.value(QStringLiteral("state")).toInt(), 3);
    const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(archive));
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, Operation::archiveClassNames());
    ASSERT_TRUE(root);
    auto back = Operation::initWithCoder(root->value<platform::ArchivedObject>());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isReady()) << "a stored finished operation comes back ready";
    EXPECT_EQ(back->request().url, request.url);
    EXPECT_EQ(back->request().valueForHTTPHeaderField("x-test"), "v");
    EXPECT_EQ(back->responseData(), QByteArray("archived"));
    EXPECT_EQ(back->response()->statusCode, 200);
    EXPECT_EQ(back->totalBytesRead(), 8);

    bool progressed = false;
    operation->setDownloadProgressBlock([&](qint64, qint64, qint64) { progressed = true; });
    auto copy = operation->copy();
    EXPECT_TRUE(copy->isReady());
    EXPECT_FALSE(copy->response());
    copy->start();
    copy->waitUntilFinished();
    EXPECT_EQ(copy->responseData(), QByteArray("archived"));
    EXPECT_TRUE(testsupport::waitUntil([&]() { return progressed; })) << "the copy keeps the blocks";
}

TEST(ConnectionOperation, ArchivesAndDescriptionsKeepNoSecrets)
{
    ENURLRequest request(QUrl(QStringLiteral("http://user:secret@127.0.0.1:9/x")));
    request.setValueForHTTPHeaderField("OAuth token", "Authorization");
    auto operation = Operation::operationWithRequest(request);
    EXPECT_FALSE(operation->description().contains(QStringLiteral("secret")));
    const QByteArray data =
        platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(operation->encodeWithCoder()));
    EXPECT_FALSE(data.contains("secret"));
    EXPECT_FALSE(data.contains("OAuth token"));
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, Operation::archiveClassNames());
    ASSERT_TRUE(root);
    auto back = Operation::initWithCoder(root->value<platform::ArchivedObject>());
    // Neither half of the user information goes into the archive.
    EXPECT_TRUE(back->request().url.userName().isEmpty());
    EXPECT_TRUE(back->request().url.password().isEmpty());
}

// A self-signed certificate for 127.0.0.1, made for this run only.
std::optional<QSslConfiguration> selfSignedServer(const QTemporaryDir& dir)
{
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile certFile(cert), keyFile(key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

TEST(ConnectionOperation, UntrustedServerIsRefusedUnlessExplicitlyAccepted)
{
    QTemporaryDir dir;
    const auto tls = selfSignedServer(dir);
    if (!tls)
        GTEST_SKIP() << "openssl could not make a test certificate";
    LoopbackHTTPServer server([](const LoopbackRequest&) { return textReply("secure"); }, tls);

    auto refused = Operation::operationWithRequest(ENURLRequest(server.url()));
    refused->start();
    ASSERT_TRUE(refused->waitUntilFinished(10000));
    EXPECT_EQ(refused->error().code, -1202);
    EXPECT_FALSE(refused->responseData());

    // Saying yes to the protection space alone is not enough: the challenge must be answered.
    auto unanswered = Operation::operationWithRequest(ENURLRequest(server.url()));
    unanswered->setAuthenticationAgainstProtectionSpaceBlock([](const ENURLProtectionSpace&) { return true; });
    unanswered->start();
    ASSERT_TRUE(unanswered->waitUntilFinished(10000));
    EXPECT_EQ(unanswered->error().code, -1202);

    auto accepted = Operation::operationWithRequest(ENURLRequest(server.url()));
    QString method;
    accepted->setAuthenticationAgainstProtectionSpaceBlock([](const ENURLProtectionSpace& space) {
        return space.authenticationMethod == ENURLProtectionSpace::ServerTrust;
    });
    accepted->setAuthenticationChallengeBlock([&](ENURLAuthenticationChallenge& challenge) {
        method = challenge.protectionSpace.authenticationMethod;
        EXPECT_FALSE(challenge.sslErrors.isEmpty());
        challenge.useCredential();
    });
    accepted->start();
    ASSERT_TRUE(accepted->waitUntilFinished(10000));
    EXPECT_EQ(accepted->responseData(), QByteArray("secure"));
    EXPECT_EQ(method, ENURLProtectionSpace::ServerTrust);
}

} // namespace
