// The Scriptogram service against a loopback peer of its HTTP API: the user look-up by id, the
// form post of a Markdown article with the application key, and how each reply is reported.

#include "PublishingTestSupport.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/medium/QPMediumEntry.h"
#include "publishing/scriptogram/QPScriptogram.h"

#include "net/keychain/KXKeychain.h"

#include <gtest/gtest.h>

using namespace pubtest;
using peers::RawPeer;
using peers::Reply;

namespace {

// Wraps a body in an HTTP reply labelled as JSON; the status defaults to 200, so only the error
// cases need to give one.
Reply json(const QByteArray& body, int status = 200)
{
    return Reply::http(status, {{"Content-Type", "application/json"}}, body);
}

// Each test gets a fresh loopback peer, a setting that points the service's host at it, and
// keychain entries for "writer" and "other" handed to the KeychainCleaner member.
class Scriptogram : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        // Stops the test and reports why when no keychain can be reached, since both the look-up
        // and the sign-in helper read and write the stored id there.
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        peer = std::make_unique<RawPeer>();
        ASSERT_TRUE(peer->isListening());
        // Kept in a member so that the host override lasts for the whole test, until the fixture
        // is destroyed.
        host = std::make_unique<ScopedSetting>(QPServiceSettings::ScriptogramHostKey, hostOf(*peer));
        for (const char* user : {"writer", "other"})
            keychain.add(QPScriptogram::serviceIdentifier(), QString::fromLatin1(user));
    }

    // Signs in as "writer" without any request: it stores "id-77" in the keychain for that name,
    // and the post tests expect to see it sent back as user_id.
    std::shared_ptr<QPScriptogram> signedIn()
    {
        auto service = std::make_shared<QPScriptogram>();
        service->setUsername(QStringLiteral("writer"));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_TRUE(QPScriptogram::saveScriptogramId(QStringLiteral("id-77"), QStringLiteral("writer")));
        return service;
    }

    std::unique_ptr<RawPeer> peer;
    std::unique_ptr<ScopedSetting> host;
    KeychainCleaner keychain;
};

TEST_F(Scriptogram, LookUpFillsTheAccountAndStoresTheId)
{
    // The null full name and custom domain show that JSON nulls come back as null strings, not as
    // empty ones.
    peer->enqueue(json(R"({"username":"writer","full_name":null,"custom_domain":null})"));
    auto service = std::make_shared<QPScriptogram>();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithScriptogramId(QStringLiteral("id-77"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);
    // The completion has to run on the main thread even though the reply arrives over the network.
    EXPECT_TRUE(outcome->onMainThread);

    const auto request = peer->requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/user/id-77");
    EXPECT_TRUE(request.body.isEmpty());

    EXPECT_EQ(service->username(), QStringLiteral("writer"));
    EXPECT_TRUE(service->fullName().isNull());
    EXPECT_TRUE(service->customDomain().isNull());
    // With no custom domain, the domain is the API host followed by "/" and the user name.
    EXPECT_EQ(service->domain(), hostOf(*peer) + QStringLiteral("/writer"));
    EXPECT_EQ(service->serviceTitle(), service->domain());
    // A successful look-up stores the id as the keychain password under the user name from the
    // reply.
    EXPECT_EQ(KXKeychain::passwordForService(QPScriptogram::serviceIdentifier(), QStringLiteral("writer")),
              QStringLiteral("id-77"));
    EXPECT_TRUE(service->hasValidConfig());

    // Signing out clears the configuration but leaves the user name in place.
    service->signOut();
    EXPECT_FALSE(service->hasValidConfig());
    EXPECT_EQ(service->username(), QStringLiteral("writer"));
}

TEST_F(Scriptogram, LookUpFailures)
{
    struct Case {
        const char* name;
        Reply reply;
        qint64 code;
        bool underlying;
    };
    // -1001 covers a body that is not a JSON object, -1002 an empty user name and -1003 an HTTP
    // failure, which is the only case that wraps an underlying error.
    const Case cases[] = {
        {"array", json(R"([{"username":"writer"}])"), -1001, false},
        {"not JSON", json("<html>oops</html>"), -1001, false},
        {"empty user name", json(R"({"username":"","full_name":"W"})"), -1002, false},
        {"server error", json(R"({"error":"down"})", 500), -1003, true},
    };
    for (const Case& c : cases) {
        peer->enqueue(c.reply);
        auto service = std::make_shared<QPScriptogram>();
        service->setUsername(QStringLiteral("other"));
        auto outcome = std::make_shared<Outcome>();
        service->authenticateWithScriptogramId(QStringLiteral("id-1"), record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_FALSE(outcome->success) << c.name;
        EXPECT_EQ(outcome->error.domain, QStringLiteral("QPScriptogramErrorDomain")) << c.name;
        EXPECT_EQ(outcome->error.code, c.code) << c.name;
        EXPECT_EQ(outcome->error.underlyingError().isValid(), c.underlying) << c.name;
        // The user name is checked as unchanged only for the parse failures; the test makes no
        // claim about it in the other cases.
        if (c.code == -1001) {
            EXPECT_EQ(service->username(), QStringLiteral("other")) << c.name;   // untouched
        }
        EXPECT_FALSE(KXKeychain::passwordForService(QPScriptogram::serviceIdentifier(), QStringLiteral("writer")));
    }
    // Each case made exactly one request, so nothing is retried.
    EXPECT_EQ(peer->requestCount(), 4);

    auto none = std::make_shared<Outcome>();
    // An empty id is refused before any request is made: the completion has already run when the
    // call returns, and it reports failure without an error.
    std::make_shared<QPScriptogram>()->authenticateWithScriptogramId(QString(), record(none));
    ASSERT_TRUE(none->done());
    EXPECT_FALSE(none->success);
    EXPECT_FALSE(none->error.isValid());
}

TEST_F(Scriptogram, AnIdCannotChangeTheRequestPath)
{
    peer->enqueue(json(R"({"username":"writer"})"));
    auto outcome = std::make_shared<Outcome>();
    std::make_shared<QPScriptogram>()->authenticateWithScriptogramId(QStringLiteral("../admin?x=1#y"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    // The id is escaped as a single path segment, so "/", "?", "=" and "#" become %2F, %3F, %3D
    // and %23, and the request stays under /api/user/.
    EXPECT_EQ(peer->requests().first().target, "/api/user/..%2Fadmin%3Fx%3D1%23y");
}

TEST_F(Scriptogram, PostSendsTheMarkdownFormWithTheApplicationKey)
{
    auto service = signedIn();
    peer->enqueue(json(R"({"status":"success"})"));
    // The title and text hold spaces, "&", "*", "#", "~" and newlines, so the expected body below
    // shows how each one is escaped.
    auto entry = service->entryWithText(QStringLiteral("# Title\n\n*Hi* & bye ~"), QStringLiteral("Fish & Chips"));
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(entry, record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);

    const auto request = peer->requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/article/post/");
    // The fields go in the order app_key, user_id, name, text. A space becomes %20 rather than
    // "+", and "*" and "~" are escaped too, so "Fish & Chips" becomes Fish%20%26%20Chips.
    EXPECT_EQ(request.body, "app_key=" + QPServiceSettings::scriptogramAppKey().toUtf8()
                                + "&user_id=id-77&name=Fish%20%26%20Chips&text=%23%20Title%0A%0A%2AHi%2A%20%26%20bye%20%7E");
    // Pins the application key the settings return, so any change to it shows up here.
    EXPECT_EQ(QPServiceSettings::scriptogramAppKey(), QStringLiteral("qTmx7DmUe8w34t2t5a0g9d2k8k9c2w7f1n7t8l0e4s"));
    EXPECT_EQ(service->blogURLForEntry(entry), QUrl(QStringLiteral("http://") + service->domain()));
}

TEST_F(Scriptogram, PostFailures)
{
    auto service = signedIn();
    struct Case {
        const char* name;
        Reply reply;
        QString description;
        bool underlying;
    };
    const Case cases[] = {
        {"reason", json(R"({"status":"failed","reason":"Article exists"})"), QStringLiteral("Article exists"), false},
        {"no reason", json(R"({"status":"failed"})"), QStringLiteral("Unexpected Scriptogram error."), false},
        {"null reason", json(R"({"status":"failed","reason":null})"), QStringLiteral("Unexpected Scriptogram error."), false},
        {"not JSON", json("ok"), QStringLiteral("Unexpected Scriptogram error."), false},
        {"server error", json("{}", 502), QStringLiteral("Unexpected Scriptogram error."), true},
    };
    for (const Case& c : cases) {
        peer->enqueue(c.reply);
        auto outcome = std::make_shared<Outcome>();
        service->publishEntry(service->entryWithText(QStringLiteral("t"), QStringLiteral("n")), record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_FALSE(outcome->success) << c.name;
        // Post failures use the domain "QPScriptogram" with code 0, not the look-up's error
        // domain. A string "reason" becomes the description; a missing, null or unparseable reason
        // gives the fixed message.
        EXPECT_EQ(outcome->error.domain, QStringLiteral("QPScriptogram")) << c.name;
        EXPECT_EQ(outcome->error.code, 0) << c.name;
        EXPECT_EQ(outcome->error.localizedDescription(), c.description) << c.name;
        EXPECT_EQ(outcome->error.underlyingError().isValid(), c.underlying) << c.name;
    }

    auto wrongEntry = std::make_shared<Outcome>();
    // An entry of another type is refused before any request is made: the completion has already
    // run, and it carries no error.
    service->publishEntry(std::make_shared<QPMediumEntry>(), record(wrongEntry));
    ASSERT_TRUE(wrongEntry->done());
    EXPECT_FALSE(wrongEntry->success);
    EXPECT_FALSE(wrongEntry->error.isValid());
    // Five cases made five requests; the wrong entry added none.
    EXPECT_EQ(peer->requestCount(), 5);
}

TEST_F(Scriptogram, CustomDomainAndEquality)
{
    auto service = std::make_shared<QPScriptogram>();
    service->setUsername(QStringLiteral("writer"));
    // A custom domain replaces the host-and-user-name form, both in the domain and in the blog
    // address.
    service->setCustomDomain(QStringLiteral("notes.example.net"));
    EXPECT_EQ(service->domain(), QStringLiteral("notes.example.net"));
    EXPECT_EQ(service->blogURL(), QUrl(QStringLiteral("http://notes.example.net")));

    auto same = std::make_shared<QPScriptogram>();
    same->setUsername(QStringLiteral("writer"));
    // Equality follows the user name: these two are equal although only one of them has a custom
    // domain.
    EXPECT_TRUE(service->isEqual(*same));
    auto nameless = std::make_shared<QPScriptogram>();
    // Two services without a user name are not equal, so a null name never matches another.
    EXPECT_FALSE(nameless->isEqual(*std::make_shared<QPScriptogram>()));
}

} // namespace
