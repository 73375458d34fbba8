// Redirects from https to http, taken by both connection operations: the networking layer's and the
// note service's, which runs the same operation on its own thread. The secure peer is a loopback TLS
// peer whose throw-away authority the test build trusts; the plain peer is where the redirect points.

#include "OperationKinds.h"
#include "support/TestTrust.h"

#include "evernote/ENQNURLConnectionOperation.h"
#include "net/QNURLConnectionOperation.h"
#include "peers/RawPeer.h"
#include "peers/TestCertificateAuthority.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;
using peers::TestCertificateAuthority;

TEST(RedirectMatrix, FromHttpsToHttpNeitherCredentialsNorBodiesFollow)
{
    TestCertificateAuthority& authority = TestCertificateAuthority::shared();
    ASSERT_TRUE(authority.isValid()) << qPrintable(authority.errorString());
    const TestCertificateAuthority::Issued server = authority.issueServerCertificate(QStringLiteral("secure.test"));
    ASSERT_TRUE(server.isValid());
    net::installTestTrust();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(net::TestTrustedCertificatesFileKey, authority.authority().certificatePath);

    RawPeer plain;
    plain.setHandler([](const RecordedRequest&, int) { return Reply::http(200, {{"Content-Type", "text/plain"}}, "landed"); });
    for (const OperationKind& kind : operationKinds) {
        for (const int status : {301, 302, 307, 308}) {
            SCOPED_TRACE(testing::Message() << kind.name << ' ' << status);
            RawPeer::Options options;
            options.ssl = TestCertificateAuthority::serverConfiguration(server);
            RawPeer secure(options);
            const QByteArray location = plain.url("/landing").toEncoded();
            secure.setHandler([&](const RecordedRequest&, int) {
                return Reply::http(status, {{"Location", location}, {"Content-Type", "text/plain"}}, "moved");
            });
            const int plainBefore = plain.requestCount();
            net::URLRequest request(secure.url("/start"));
            request.setHTTPMethod(QStringLiteral("POST"));
            request.setHTTPBody("token-in-the-body");
            request.setValueForHTTPHeaderField(QStringLiteral("Bearer secret"), QStringLiteral("Authorization"));
            const auto operation = kind.make(request);
            operation->start();
            ASSERT_TRUE(peers::spinUntil([&] { return operation->isFinished(); }, 20000));
            ASSERT_EQ(secure.requestCount(), 1);
            EXPECT_EQ(secure.requests().first().body, QByteArray("token-in-the-body"));
            const QList<RecordedRequest> landed = plain.requests().mid(plainBefore);
            if (status == 307 || status == 308) {
                // The body would go out again, in the clear: the redirect response is the answer.
                EXPECT_TRUE(landed.isEmpty());
                EXPECT_EQ(operation->response().statusCode(), status);
                EXPECT_EQ(operation->responseData(), QByteArray("moved"));
                continue;
            }
            ASSERT_EQ(landed.size(), 1);
            EXPECT_EQ(landed[0].method, QByteArray("GET"));
            EXPECT_TRUE(landed[0].body.isEmpty());
            EXPECT_FALSE(landed[0].hasHeader("Authorization"));
            EXPECT_EQ(operation->responseData(), QByteArray("landed"));
        }
    }
    defaults.removeObject(net::TestTrustedCertificatesFileKey);
}

} // namespace
