// The Medium service against a loopback TLS peer that speaks its JSON API: sign-in with a token,
// posts and image uploads as they go on the wire, and the reply body deciding success or failure.

#include "PublishingTestSupport.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/scriptogram/QPScriptogramEntry.h"

#include "net/keychain/KXKeychain.h"
#include "peers/RawPeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pubtest;
using peers::RawPeer;
using peers::Reply;

namespace {

const QString kToken = QStringLiteral("2f5a9c-integration-token");
const QString kAda = uniqueName(kAda);

// Wraps a body as an HTTP reply labelled as UTF-8 JSON. The status defaults to 200; callers pass
// 201 for created posts and images, or an error status for the failure cases.
Reply json(const QByteArray& body, int status = 200)
{
    return Reply::http(status, {{"Content-Type", "application/json; charset=utf-8"}}, body);
}

// Fixture for every Medium test. One TLS loopback peer stands in for both the web host and the API
// host, and a reply must be queued on it before each request the service makes.
class Medium : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        // When no keychain can be used, the test stops here and reports the reason, instead of
        // failing later on a store.
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        RawPeer::Options options;
        options.ssl = tlsServerConfiguration();
        ASSERT_FALSE(options.ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
        // The peer is made only after its TLS configuration is known to carry a certificate,
        // because the service reaches it over https.
        peer = std::make_unique<RawPeer>(options);
        ASSERT_TRUE(peer->isListening());
        // Both settings point at the same peer and are put back when the fixture is torn down.
        // They are fixture members so that they outlive every request a test makes.
        webHost = std::make_unique<ScopedSetting>(QPServiceSettings::MediumWebHostKey, hostOf(*peer));
        apiHost = std::make_unique<ScopedSetting>(QPServiceSettings::MediumAPIHostKey, hostOf(*peer));
        // The token item a test may write under kAda is handed to the cleaner, so it does not
        // linger into later tests.
        keychain.add(QPMedium::serviceIdentifier(), kAda);
    }

    // A signed-in account without a request.
    std::shared_ptr<QPMedium> signedIn()
    {
        // Sets the identity fields a sign-in would fill and stores the token in the keychain
        // directly. A test can then go straight to publishing without queuing a /v1/me exchange on
        // the peer.
        auto service = std::make_shared<QPMedium>();
        service->setUserId(QStringLiteral("u-42"));
        service->setUsername(kAda);
        service->setFullName(QStringLiteral("Ada L."));
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(QPMedium::saveAccessToken(kToken, kAda));
        return service;
    }

    std::unique_ptr<RawPeer> peer;
    std::unique_ptr<ScopedSetting> webHost;
    std::unique_ptr<ScopedSetting> apiHost;
    KeychainCleaner keychain;
};

TEST_F(Medium, SignInChecksTheTokenAndKeepsItInTheKeychain)
{
    // The /v1/me reply nests the account under data. The username is spliced in so that it matches
    // the fixture's unique name.
    peer->enqueue(json(R"({"data":{"id":"u-42","username":")" + kAda.toUtf8()
                       + R"(","name":"Ada L.","url":"https://medium.example/@ada"}})"));
    auto service = std::make_shared<QPMedium>();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithAccessToken(kToken, record(outcome));
    // wait returns false on timeout. The ASSERT keeps the checks below from reading an outcome
    // that never arrived.
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    // The completion must be delivered on the main thread.
    EXPECT_TRUE(outcome->onMainThread);

    // Exactly one request: the token is checked with a single GET.
    ASSERT_EQ(peer->requestCount(), 1);
    const auto request = peer->requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/me");
    // The token travels as a bearer header, byte for byte.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken.toUtf8());

    EXPECT_EQ(service->userId(), QStringLiteral("u-42"));
    EXPECT_EQ(service->username(), kAda);
    // The full name, not the username, becomes the service's title.
    EXPECT_EQ(service->serviceTitle(), QStringLiteral("Ada L."));
    EXPECT_EQ(service->userURL(), QStringLiteral("https://medium.example/@ada"));
    // After a successful sign-in the account counts as configured.
    EXPECT_TRUE(service->hasValidConfig());
    // The token is stored in the keychain under the service's item for this user, and the account
    // reads it back from there.
    EXPECT_EQ(KXKeychain::passwordForService(QStringLiteral("Quillo: Medium"), kAda), kToken);
    EXPECT_EQ(service->accessToken(), kToken);
    // The token is in neither the archive nor the description.
    EXPECT_FALSE(service->debugDescription().contains(kToken));
    EXPECT_FALSE(QVariant::fromValue(service->encodeWithCoder()).value<platform::ArchivedObject>().values.values().contains(kToken));
}

TEST_F(Medium, RepliesThatAreNotASuccessObjectFail)
{
    // Each case pairs one reply to the sign-in call with the error it must turn into.
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        qint64 code;
        QString description;
    };
    // Code 1021 covers an object with an errors array and takes that error's message when it has
    // one. Code 1020 covers everything else: an array, plain text, or an object without errors
    // sent under a failing status. The last case shows that data which looks valid still fails
    // because of the 503.
    const Case cases[] = {
        {"errors", R"({"errors":[{"message":"Token was invalid.","code":6003}]})", 401, 1021,
         QStringLiteral("Token was invalid.")},
        {"errors without message", R"({"errors":[{}]})", 200, 1021, QStringLiteral("Medium returned an unexpected response")},
        {"array", R"([{"data":{}}])", 200, 1020, QStringLiteral("Medium returned an unexpected response")},
        {"text", "Service Unavailable", 503, 1020, QStringLiteral("Medium returned an unexpected response")},
        {"an object without errors, 503", R"({"data":{"id":"u-9","username":"someone"}})", 503, 1020,
         QStringLiteral("Medium returned an unexpected response")},
    };
    // A fresh service for each case, so no identity left behind by one case can pass for the next.
    for (const Case& c : cases) {
        peer->enqueue(json(c.body, c.status));
        auto service = std::make_shared<QPMedium>();
        auto outcome = std::make_shared<Outcome>();
        service->authenticateWithAccessToken(kToken, record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        // Waits a little after the first callback so that a second call of the completion would be
        // counted.
        settle(100);
        EXPECT_EQ(outcome->calls, 1) << c.name;
        EXPECT_FALSE(outcome->success) << c.name;
        // Every case reports in the Medium error domain, whatever the HTTP status.
        EXPECT_EQ(outcome->error.domain, QStringLiteral("QPMediumErrorDomain")) << c.name;
        EXPECT_EQ(outcome->error.code, c.code) << c.name;
        EXPECT_EQ(outcome->error.localizedDescription(), c.description) << c.name;
        // A failed sign-in leaves no user id and stores no token.
        EXPECT_TRUE(service->userId().isNull()) << c.name;
        EXPECT_FALSE(KXKeychain::passwordForService(QStringLiteral("Quillo: Medium"), kAda)) << c.name;
    }
}

// The user id comes from a reply: whatever it holds, it stays one segment of the post's path.
TEST_F(Medium, TheUserIdFromAReplyStaysOnePathSegment)
{
    struct Case {
        const char* userId;
        const char* target;
    };
    // Each id is percent-encoded as a single segment. Slash, question mark and hash are escaped,
    // and a percent sign that is already there is escaped again, so x%2Fy becomes x%252Fy and
    // never decodes into a slash.
    const Case cases[] = {
        {"u-42", "/v1/users/u-42/posts"},
        {"../../v1/me", "/v1/users/..%2F..%2Fv1%2Fme/posts"},
        {"a?b#c", "/v1/users/a%3Fb%23c/posts"},
        {"x%2Fy", "/v1/users/x%252Fy/posts"},
        // Dot segments would climb the path: nothing is sent.
        {"..", nullptr},
        {".", nullptr},
    };
    // One signed-in account is reused across cases; only its user id changes.
    auto service = signedIn();
    for (const Case& c : cases) {
        // The count taken before the call lets the dot cases show that no request went out.
        const int before = peer->requestCount();
        // A reply is queued only for the cases that must reach the peer.
        if (c.target)
            peer->enqueue(json(R"({"data":{"id":"p-1","url":"https://medium.example/p/p-1"}})", 201));
        service->setUserId(QString::fromUtf8(c.userId));
        auto outcome = std::make_shared<Outcome>();
        // The entry's text does not matter here, only the path it is posted to.
        service->publishEntry(service->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("x")), record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.userId;
        // Success follows exactly the cases that have a target; the dot cases fail without a
        // request.
        EXPECT_EQ(outcome->success, c.target != nullptr) << c.userId;
        if (c.target)
            EXPECT_EQ(peer->requests().last().target, QByteArray(c.target)) << c.userId;
        else
            EXPECT_EQ(peer->requestCount(), before) << c.userId;
    }
}

TEST_F(Medium, PublishSendsTheEntryAsJSONAndKeepsWhatTheReplyTells)
{
    auto service = signedIn();
    // Runs twice so the body is compared both with and without tags. Without tags the tags key
    // must be absent, since the object comparison below is exact.
    for (bool withTags : {true, false}) {
        peer->enqueue(json(R"({"data":{"id":"p-1","authorId":"u-42","url":"https://medium.example/p/p-1","publishStatus":"public"}})",
                           201));
        // entryWithText returns the generic entry type, and the cast reaches the Medium fields. A
        // new entry defaults to HTML content saved as a draft.
        auto entry = std::static_pointer_cast<QPMediumEntry>(
            service->entryWithText(QStringLiteral("<p>Body</p>"), QStringLiteral("Title")));
        EXPECT_EQ(entry->contentFormat, QStringLiteral("html"));
        EXPECT_EQ(entry->publishStatus, QStringLiteral("draft"));
        // Switched to public so the test shows that the entry's own status reaches the body, not
        // the default.
        entry->publishStatus = QStringLiteral("public");
        if (withTags)
            entry->tags = QStringList{QStringLiteral("one"), QStringLiteral("two")};
        auto outcome = std::make_shared<Outcome>();
        service->publishEntry(entry, record(outcome));
        ASSERT_TRUE(wait(outcome));
        EXPECT_TRUE(outcome->success);

        const auto request = peer->requests().last();
        EXPECT_EQ(request.method, "POST");
        // The post goes under the signed-in user's id.
        EXPECT_EQ(request.target, "/v1/users/u-42/posts");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken.toUtf8());
        // The post is sent as JSON and asks for a JSON reply in UTF-8.
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Accept-Charset"), "utf-8");
        QJsonObject expected{{QStringLiteral("title"), QStringLiteral("Title")},
                             {QStringLiteral("content"), QStringLiteral("<p>Body</p>")},
                             {QStringLiteral("contentFormat"), QStringLiteral("html")},
                             {QStringLiteral("publishStatus"), QStringLiteral("public")}};
        if (withTags)
            expected.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("one"), QStringLiteral("two")});
        // The body is parsed before the comparison, so key order and whitespace do not matter. On
        // failure the raw body is printed.
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), expected) << request.body.toStdString();

        // The reply's id, author and url are copied back onto the entry. The url then serves as
        // the entry's public address.
        EXPECT_EQ(entry->postid, QStringLiteral("p-1"));
        EXPECT_EQ(entry->authorId, QStringLiteral("u-42"));
        EXPECT_EQ(service->blogURLForEntry(entry), QUrl(QStringLiteral("https://medium.example/p/p-1")));
    }
}

TEST_F(Medium, FailuresFoundBeforeAnyRequest)
{
    // Built by hand rather than with signedIn, so the keychain holds no token.
    auto service = std::make_shared<QPMedium>();
    service->setUserId(QStringLiteral("u-42"));
    service->setUsername(kAda);   // no token stored

    auto noToken = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(noToken));
    // done() is already true when the call returns, which means the completion ran synchronously,
    // before any network step.
    ASSERT_TRUE(noToken->done());   // before the call returned
    EXPECT_EQ(noToken->error.code, 1002);
    EXPECT_EQ(noToken->error.localizedDescription(), QStringLiteral("Unauthorized: Missing access token."));

    auto otherEntry = std::make_shared<Outcome>();
    // An entry of another service's type fails quietly, with no error object.
    service->publishEntry(std::make_shared<QPScriptogramEntry>(), record(otherEntry));
    ASSERT_TRUE(otherEntry->done());
    EXPECT_FALSE(otherEntry->success);
    EXPECT_FALSE(otherEntry->error.isValid());

    auto emptyFile = std::make_shared<Outcome>();
    // Empty data also fails quietly. This check comes before the token check: the token is still
    // missing, yet no 1002 is reported.
    service->uploadFileData({}, QStringLiteral("a.png"), QStringLiteral("image/png"), recordUpload(emptyFile));
    ASSERT_TRUE(emptyFile->done());
    EXPECT_FALSE(emptyFile->success);
    EXPECT_FALSE(emptyFile->error.isValid());

    auto uploadWithoutToken = std::make_shared<Outcome>();
    // Data that is present reaches the token check and fails with the same code as publishing.
    service->uploadFileData("bytes", QStringLiteral("a.png"), QStringLiteral("image/png"), recordUpload(uploadWithoutToken));
    ASSERT_TRUE(uploadWithoutToken->done());
    EXPECT_EQ(uploadWithoutToken->error.code, 1002);
    // Settling first ensures that no late request reaches the peer before the count is read.
    settle(100);
    EXPECT_EQ(peer->requestCount(), 0);
}

TEST_F(Medium, ImageUploadIsOneFormPartWithTheFilesNameAndType)
{
    // The file name contains a space, to show that the form part sends the name as it is, inside
    // quotes.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo one.png"));
    // The explicit length keeps the embedded NUL and the bytes after it, which would be lost if
    // the literal were read as a C string.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\0binary", 16);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    auto service = signedIn();
    // The image reply gives its url under data; the md5 member is present but none of the checks
    // use it.
    peer->enqueue(json(R"({"data":{"url":"https://cdn.medium.example/img/1.png","md5":"x"}})", 201));
    auto outcome = std::make_shared<Outcome>();
    // The service must declare the operation before it is called.
    ASSERT_TRUE(service->implements(QPPublishingService::Operation::UploadFileAtURL));
    service->uploadFileAtURL(QUrl::fromLocalFile(path), recordUpload(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);
    // The upload's result is the reply's url, as a string.
    EXPECT_EQ(outcome->result.toString(), QStringLiteral("https://cdn.medium.example/img/1.png"));

    const auto request = peer->requests().last();
    EXPECT_EQ(request.target, "/v1/images");
    // The boundary is a fixed string, so the whole body can be compared byte for byte.
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=QPMediumFormBoundary");
    // A single form part named image: its headers, a blank line, the raw bytes, then the closing
    // boundary.
    const QByteArray expected = "--QPMediumFormBoundary\r\n"
                                "Content-Disposition: form-data; name=\"image\"; filename=\"photo one.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n"
                                + bytes + "\r\n--QPMediumFormBoundary--\r\n";
    EXPECT_EQ(request.body, expected);
}

TEST_F(Medium, TransportFailuresPassUnchanged)
{
    auto service = signedIn();
    // Every attempt is cut off (the HTTP layer may try a POST once more on a fresh connection).
    peer->setHandler([](const peers::RecordedRequest&, int) { return Reply().abort(); });
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(outcome->success);
    // The transport error keeps its URL error domain instead of being wrapped in the Medium
    // domain. If it does not, its code and text are printed.
    EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain)
        << outcome->error.code << " " << outcome->error.localizedDescription().toStdString();
}

} // namespace
