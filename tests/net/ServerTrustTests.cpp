// TLS: trust of a throw-away authority through the test setting, and certificate and public-key
// pinning on the chain that actually certifies the server's certificate.

#include "NetTestSupport.h"

#include "net/NetworkingErrors.h"
#include "net/ServerTrust.h"
#include "support/TestSupport.h"
#include "support/TestTrust.h"
#include "peers/RawPeer.h"
#include "peers/TestCertificateAuthority.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nettest;
using net::URLRequest;
using peers::RawPeer;
using peers::Reply;
using peers::TestCertificateAuthority;

namespace {

// The process's authority and these certificates for the whole process: the pinned data are read
// from the bundle once per process, so every run of the suite must pin the same certificate.
struct TrustWorld {
    // The process-wide authority that issues every certificate below. Its certificate file is what
    // the trust setting points at, so any chain it signs is trusted once the test trust is
    // installed.
    TestCertificateAuthority& authority = TestCertificateAuthority::shared();
    TestCertificateAuthority::Issued pinned;          // the certificate in the bundle
    TestCertificateAuthority::Issued sameKey;         // another certificate with the pinned key
    TestCertificateAuthority::Issued other;           // trusted, not pinned
    TestCertificateAuthority::Issued selfSigned;      // trusted by nobody
    // A temporary directory that stands in for the bundle's resources. SetUpTestSuite points the
    // main bundle's resource path at it, so the pinned certificates are read from the one file
    // written into it.
    QTemporaryDir bundle;

    TrustWorld()
    {
        // If the authority could not be set up, nothing is issued and the members stay
        // default-constructed. ready() then reports false, and SetUp fails each test with the
        // authority's error string rather than letting it use empty certificates.
        if (!authority.isValid())
            return;
        pinned = authority.issueServerCertificate(QStringLiteral("pinned.test"));
        // Passing &pinned issues a certificate for another name that carries pinned's key.
        // PublicKeyPinning relies on this: the certificate is accepted when pinning by key and
        // refused when pinning by certificate.
        sameKey = authority.issueServerCertificate(QStringLiteral("same-key.test"), &pinned);
        other = authority.issueServerCertificate(QStringLiteral("other.test"));
        selfSigned = authority.selfSignedServerCertificate(QStringLiteral("self.test"));
        // Only pinned goes into the bundle, in DER form. CertificatePinning asserts that the
        // pinned list is exactly this one certificate's DER bytes.
        TestCertificateAuthority::writeDER(pinned.certificate, bundle.filePath(QStringLiteral("pinned.cer")));
    }
    bool ready() const
    {
        // All four issued certificates must be valid as well as the authority, because each test
        // may use any of them.
        return authority.isValid() && pinned.isValid() && sameKey.isValid() && other.isValid() && selfSigned.isValid();
    }
};

class ServerTrust : public ::testing::Test {
protected:
    // The bundle and the trust setting point at the world while the suite runs, and go back after.
    static void SetUpTestSuite()
    {
        // The world is built once per process and kept until the application ends. The suite holds
        // only a raw pointer to it, which TearDownTestSuite clears without destroying the world.
        world = &testsupport::untilTheApplicationEnds<TrustWorld>();
        // The resource path is saved so that TearDownTestSuite can restore it and suites that run
        // later read the real bundle again.
        previousBundlePath = platform::Bundle::main().resourcePath();
        platform::Bundle::main().setResourcePath(world->bundle.path());
        // The setting has no effect until installTestTrust has run.
        // TheKeyAloneTrustsNothingWithoutTheTestBuildsProvider shows that the key alone adds no
        // trusted certificate.
        net::installTestTrust();
        // The setting names the authority's certificate file, so servers presenting a chain issued
        // by it pass Qt's trust check without any change to the system's store.
        platform::UserDefaults::standard().setObject(net::TestTrustedCertificatesFileKey,
                                                     world->authority.authority().certificatePath);
    }
    static void TearDownTestSuite()
    {
        // Undoes SetUpTestSuite: the setting is removed and the resource path is put back.
        platform::UserDefaults::standard().removeObject(net::TestTrustedCertificatesFileKey);
        platform::Bundle::main().setResourcePath(previousBundlePath);
        world = nullptr;
    }
    void SetUp() override
    {
        // An ASSERT in SetUp keeps the test body from running, so no test touches certificates
        // that were never issued.
        ASSERT_TRUE(world->ready()) << qPrintable(world->authority.errorString());
    }

    // Runs one GET against a TLS peer that presents the given chain.
    static std::shared_ptr<Outcome> fetch(const TestCertificateAuthority::Issued& server, QNSSLPinningMode mode,
                                          bool allowInvalid = false, const QList<QSslCertificate>& appended = {})
    {
        RawPeer::Options options;
        // The peer presents the server's certificate, followed by any appended certificates in the
        // chain it sends during the handshake.
        options.ssl = TestCertificateAuthority::serverConfiguration(server, appended);
        RawPeer peer(options);
        // Every request gets the same 200 reply. Its distinctive body lets fetch tell whether any
        // of the reply reached the caller.
        peer.setHandler([](const peers::RecordedRequest&, int) {
            return Reply::http(200, {{"Content-Type", "text/plain"}}, "secret payload");
        });
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/secure")));
        // The pinning mode and allowInvalid are the only settings that differ between calls, so
        // each outcome depends on them and on the chain alone.
        operation->setSSLPinningMode(mode);
        operation->setAllowsInvalidSSLCertificate(allowInvalid);
        auto outcome = run(operation);
        // On success the payload must arrive intact. On failure responseObject must be null even
        // when the peer would have answered, so a refused connection leaks none of the reply.
        if (outcome->succeeded()) {
            EXPECT_EQ(outcome->responseObject.toByteArray(), QByteArray("secret payload"));
        } else {
            EXPECT_TRUE(outcome->responseObject.isNull());   // nothing of the reply came through
        }
        return outcome;
    }

    // These are static because gtest's suite hooks are static; every test in the suite shares the
    // one world.
    static TrustWorld* world;
    static QString previousBundlePath;
};

TrustWorld* ServerTrust::world = nullptr;
QString ServerTrust::previousBundlePath;

} // namespace

TEST_F(ServerTrust, AnAuthorityTrustedThroughTheTestSettingIsTrusted)
{
    // other is issued by the authority but not pinned, and pinning is off here. Success therefore
    // depends only on the trust added through the setting.
    auto outcome = fetch(world->other, QNSSLPinningModeNone);
    EXPECT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription() + QLatin1Char(' ') +
                                                    outcome->error.localizedFailureReason());
}

TEST_F(ServerTrust, AnUntrustedChainFailsUnlessInvalidCertificatesAreAllowed)
{
    // The self-signed certificate comes from no trusted authority, so the handshake is refused.
    // The user info carries the list of SSL errors under the networking key.
    auto refused = fetch(world->selfSigned, QNSSLPinningModeNone);
    ASSERT_TRUE(refused->failed());
    EXPECT_EQ(refused->error.domain, platform::URLErrorDomain);
    EXPECT_EQ(refused->error.code, -1202);
    EXPECT_FALSE(refused->error.userInfo.value(QuilloNetworkingSSLErrorsErrorKey).toStringList().isEmpty());

    // The same chain succeeds once invalid certificates are allowed. This shows that the refusal
    // above came only from trust.
    auto allowed = fetch(world->selfSigned, QNSSLPinningModeNone, true);
    EXPECT_TRUE(allowed->succeeded());
}

TEST_F(ServerTrust, CertificatePinning)
{
    // This is a precondition: if the bundle held anything other than pinned's DER bytes, the
    // pinning results below would test the wrong thing.
    ASSERT_EQ(QNURLConnectionOperation::pinnedCertificates(), QList<QByteArray>{world->pinned.certificate.toDer()});

    auto pinned = fetch(world->pinned, QNSSLPinningModeCertificate);
    EXPECT_TRUE(pinned->succeeded()) << qPrintable(pinned->error.localizedDescription());

    // other passes the trust check but is not pinned, so here the failure comes from pinning
    // alone. Its code differs from the one the untrusted chain gives.
    auto other = fetch(world->other, QNSSLPinningModeCertificate);
    ASSERT_TRUE(other->failed());
    EXPECT_EQ(other->error.domain, platform::URLErrorDomain);
    EXPECT_EQ(other->error.code, -1012);

    // The pinned certificate sent along behind an unpinned leaf certifies nothing: it fails.
    auto appended = fetch(world->other, QNSSLPinningModeCertificate, false, {world->pinned.certificate});
    // The appended copy of pinned is not part of the chain that certifies the leaf, so the match
    // is made only against that chain and fails with the same code as an unpinned leaf.
    ASSERT_TRUE(appended->failed());
    EXPECT_EQ(appended->error.code, -1012);

    // Pinning never makes an untrusted chain acceptable.
    auto untrustedButPinned = fetch(world->selfSigned, QNSSLPinningModeCertificate, false, {world->pinned.certificate});
    ASSERT_TRUE(untrustedButPinned->failed());
    // The code is the one from the untrusted case, not the pinning code, even though the pinned
    // certificate was sent along.
    EXPECT_EQ(untrustedButPinned->error.code, -1202);
}

TEST_F(ServerTrust, PublicKeyPinning)
{
    // sameKey is a different certificate with pinned's key. It passes key pinning here, and it
    // fails certificate pinning on the next check.
    auto sameKey = fetch(world->sameKey, QNSSLPinningModePublicKey);
    EXPECT_TRUE(sameKey->succeeded()) << qPrintable(sameKey->error.localizedDescription());
    auto sameKeyByCertificate = fetch(world->sameKey, QNSSLPinningModeCertificate);
    EXPECT_TRUE(sameKeyByCertificate->failed());

    auto other = fetch(world->other, QNSSLPinningModePublicKey);
    ASSERT_TRUE(other->failed());
    EXPECT_EQ(other->error.code, -1012);
    // In key mode too, an appended pinned certificate does not help an unpinned leaf, because the
    // pinned key must appear in the certifying chain.
    auto appended = fetch(world->other, QNSSLPinningModePublicKey, false, {world->pinned.certificate});
    EXPECT_TRUE(appended->failed());
}

TEST_F(ServerTrust, TheCertifyingChainFollowsSignaturesNotOrder)
{
    const QSslCertificate ca = world->authority.authority().certificate;
    // The presented list is [other, pinned, selfSigned] with the anchor ca. The result [other, ca]
    // keeps only the leaf and its issuer, and drops pinned even though it comes right after the
    // leaf.
    const QList<QSslCertificate> chain =
        net::certifyingChain({world->other.certificate, world->pinned.certificate, world->selfSigned.certificate}, {ca});
    EXPECT_EQ(chain, (QList<QSslCertificate>{world->other.certificate, ca}));
    // A self-signed certificate that ca did not issue yields a chain of itself alone.
    EXPECT_EQ(net::certifyingChain({world->selfSigned.certificate}, {ca}), QList<QSslCertificate>{world->selfSigned.certificate});
    // An empty presentation gives an empty chain, not the anchors.
    EXPECT_TRUE(net::certifyingChain({}, {ca}).isEmpty());
}

TEST_F(ServerTrust, AChallengeBlockReplacesTheBuiltInAnswer)
{
    RawPeer::Options options;
    options.ssl = TestCertificateAuthority::serverConfiguration(world->other);
    RawPeer peer(options);
    peer.setHandler([](const peers::RecordedRequest&, int) { return Reply::http(200, {}, "ok"); });
    auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/")));
    int asked = 0;
    // The block replaces the built-in trust decision. It sees the server-trust challenge with the
    // presented certificates and cancels it, even though other is a trusted chain.
    operation->setWillSendRequestForAuthenticationChallengeBlock([&](net::Connection*, net::AuthenticationChallenge& c) {
        ++asked;
        EXPECT_EQ(c.kind, net::AuthenticationChallenge::Kind::ServerTrust);
        EXPECT_FALSE(c.presentedCertificates.isEmpty());
        c.cancel();
    });
    auto outcome = run(operation);
    // The block is asked exactly once. The operation fails with the same code as a pinning
    // mismatch, and requestCount 0 shows the request was never sent.
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.code, -1012);
    EXPECT_EQ(peer.requestCount(), 0);
}

// A challenge block answers both questions: a credential with a user and password answers a
// server that asks for one, and is no answer to whether the server is trusted. Only an answer for
// the trust itself accepts a chain Qt does not trust.
TEST_F(ServerTrust, AUserAndPasswordAreNoAnswerToTheTrustQuestion)
{
    using Issued = TestCertificateAuthority::Issued;
    struct Case {
        const char* what;
        const Issued* server;
        bool answersWithPassword;   // else with the trust itself
        bool trusted;
    };
    // Traced by case: a password answer to selfSigned fails because Qt does not trust the chain; a
    // password answer to other succeeds because Qt trusts it; a trust answer to selfSigned
    // succeeds because the block accepts the chain itself.
    const Case cases[] = {
        {"a user and password, a chain nobody vouches for", &world->selfSigned, true, false},
        {"a user and password, a trusted chain", &world->other, true, true},
        {"the trust itself, a chain nobody vouches for", &world->selfSigned, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer::Options options;
        options.ssl = TestCertificateAuthority::serverConfiguration(*c.server);
        RawPeer peer(options);
        peer.setHandler([](const peers::RecordedRequest&, int) { return Reply::http(200, {}, "ok"); });
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/")));
        // The flag is copied into a local so the lambda can capture it by value and still be valid
        // when it runs inside run().
        const bool password = c.answersWithPassword;
        int trustQuestions = 0;
        operation->setWillSendRequestForAuthenticationChallengeBlock(
            [password, &trustQuestions](net::Connection*, net::AuthenticationChallenge& challenge) {
                if (challenge.kind == net::AuthenticationChallenge::Kind::ServerTrust)
                    ++trustQuestions;
                // Credential challenges always get the user and password. A trust challenge gets
                // them only in the password cases, and otherwise gets the argument-less
                // useCredential(), which answers the trust question itself.
                if (password || challenge.kind == net::AuthenticationChallenge::Kind::Credential)
                    challenge.useCredential({QStringLiteral("ann"), QStringLiteral("pw")});
                else
                    challenge.useCredential();
            });
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->done());
        // At least one trust question is asked in every case, including the trusted chain, so the
        // block is consulted whether or not Qt trusts the chain.
        EXPECT_GE(trustQuestions, 1);
        if (c.trusted) {
            EXPECT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
            // Exactly one request reaches the peer: a trusted connection sends the request once
            // and no more.
            EXPECT_EQ(peer.requestCount(), 1);
            continue;
        }
        EXPECT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.code, platform::URLErrorServerCertificateUntrusted);
        // Pending events are run before counting, so any bytes still queued for the peer would
        // show up in bytesReceived.
        nettest::drainEvents();
        // Zero bytes means the request line, its headers and any credential all stayed on the
        // client.
        EXPECT_EQ(peer.bytesReceived(), 0);
    }
}

// A request that answers a server's challenge opens a connection of its own again: that one is
// judged by the same rules as the first (pinning, the trust of the chain, the challenge block)
// before anything goes out on it. A server that shows the pinned certificate first and then
// another one, even from the same trusted authority, gets neither the request nor the credential.
TEST_F(ServerTrust, EveryConnectionOfARequestIsJudgedBeforeAnythingIsSentOnIt)
{
    using Issued = TestCertificateAuthority::Issued;
    struct Case {
        const char* what;
        const Issued* first;
        const Issued* later;
        QNSSLPinningMode mode;
        bool block;    // a challenge block that trusts the pinned certificate alone
        qint64 code;   // 0: the answer with the credential gets through
    };
    // Traced by case: the first connection shows c.first and is accepted, the peer answers 401,
    // and the retry with the credential sees c.later. Only the first case repeats an accepted
    // certificate, so only it gets through.
    const Case cases[] = {
        {"certificate pinning, the pinned certificate again", &world->pinned, &world->pinned,
         QNSSLPinningModeCertificate, false, 0},
        {"certificate pinning, then another certificate of the same authority", &world->pinned, &world->other,
         QNSSLPinningModeCertificate, false, platform::URLErrorUserCancelledAuthentication},
        {"public-key pinning, then a certificate with another key", &world->sameKey, &world->other,
         QNSSLPinningModePublicKey, false, platform::URLErrorUserCancelledAuthentication},
        {"a challenge block, then a certificate it does not trust", &world->pinned, &world->other,
         QNSSLPinningModeNone, true, platform::URLErrorUserCancelledAuthentication},
        {"no pinning, then a certificate nobody vouches for", &world->other, &world->selfSigned,
         QNSSLPinningModeNone, false, platform::URLErrorServerCertificateUntrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer::Options options;
        options.ssl = TestCertificateAuthority::serverConfiguration(*c.first);
        // The peer presents c.later on every connection after the first, which is where the
        // credential answer is sent.
        options.sslAfterTheFirstConnection = TestCertificateAuthority::serverConfiguration(*c.later);
        RawPeer peer(options);
        peer.setHandler([](const peers::RecordedRequest& request, int) {
            // Only the exact Basic header for the test user and password gets 200. Anything else
            // gets a 401 with a Basic challenge, which makes the operation try again with its
            // credential.
            if (request.header("Authorization") == "Basic " + QByteArray("ann:pw").toBase64())
                return Reply::http(200, {{"Content-Type", "text/plain"}}, "welcome");
            return Reply::http(401, {{"WWW-Authenticate", "Basic realm=\"quillo\""}, {"Content-Type", "text/plain"}},
                               "who are you");
        });
        auto operation = std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/private")));
        operation->setSSLPinningMode(c.mode);
        // This credential is what the operation sends after the 401. The trust of the second
        // connection decides whether the credential leaves the client.
        operation->setCredential({QStringLiteral("ann"), QStringLiteral("pw")});
        int trustQuestions = 0;
        if (c.block) {
            // The certificate is copied so the lambda owns it. The block accepts a connection only
            // when this certificate is the leaf.
            const QSslCertificate trusted = world->pinned.certificate;
            operation->setWillSendRequestForAuthenticationChallengeBlock(
                [&trustQuestions, trusted](net::Connection*, net::AuthenticationChallenge& challenge) {
                    if (challenge.kind == net::AuthenticationChallenge::Kind::Credential) {
                        challenge.useCredential({QStringLiteral("ann"), QStringLiteral("pw")});
                        return;
                    }
                    ++trustQuestions;
                    // presentedCertificates.value(0) is the leaf, and it is a default certificate
                    // when the list is empty, which never equals trusted, so such a challenge is
                    // cancelled.
                    if (challenge.presentedCertificates.value(0) == trusted)
                        challenge.useCredential();
                    else
                        challenge.cancel();
                });
        }
        auto outcome = run(operation);
        ASSERT_TRUE(outcome->done());
        if (c.block) {
            // Two trust questions mean the second connection was judged on its own, not let
            // through because the first was accepted.
            EXPECT_EQ(trustQuestions, 2) << "asked once for each connection";
        }
        if (c.code == 0) {
            EXPECT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
            // Two requests reach the peer: the one answered with 401 and the retry that carries
            // the credential.
            EXPECT_EQ(peer.requestCount(), 2);
            continue;
        }
        EXPECT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, c.code);
        nettest::drainEvents();
        const QList<peers::RecordedRequest> received = peer.requests();
        EXPECT_EQ(received.size(), 1);
        // The byte count equals the raw size of the single recorded request. This proves the
        // second connection received nothing, not even a partial request line.
        EXPECT_EQ(peer.bytesReceived(), received.value(0).raw.size()) << "nothing was sent on the second connection";
    }
}

TEST(ServerTrustSetting, TheKeyAloneTrustsNothingWithoutTheTestBuildsProvider)
{
    // This test has no fixture. Its own authority keeps it independent of the suite's world and of
    // the suite's installed trust.
    TestCertificateAuthority authority;
    ASSERT_TRUE(authority.isValid());
    // The previous value is saved, so the setting is restored or removed at the end and no later
    // test inherits this authority.
    const QString previous = platform::UserDefaults::standard().string(net::TestTrustedCertificatesFileKey);
    platform::UserDefaults::standard().setObject(net::TestTrustedCertificatesFileKey, authority.authority().certificatePath);
    // Clearing the provider leaves only the key in place, so the check below shows that the key
    // alone yields no extra certificates.
    net::setAdditionalTrustProvider({});
    EXPECT_TRUE(net::additionalTrustedCertificates().isEmpty()) << "the shipped library reads no setting";
    // Installing the test provider makes the same key yield exactly the one authority certificate
    // from the named file.
    net::installTestTrust();
    EXPECT_EQ(net::additionalTrustedCertificates().size(), 1);
    if (previous.isEmpty())
        platform::UserDefaults::standard().removeObject(net::TestTrustedCertificatesFileKey);
    else
        platform::UserDefaults::standard().setObject(net::TestTrustedCertificatesFileKey, previous);
}
