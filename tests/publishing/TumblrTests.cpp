// The Tumblr service and its xAuth sign-in against a loopback TLS peer that checks every OAuth 1.0
// signature it receives: sign-in, blog list, text posts, the addresses of published posts, and
// the handling of refused tokens.

#include "PublishingTestSupport.h"
#include "support/TestSupport.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/medium/QPMediumEntry.h"
#include "publishing/tumblr/QPTumblr.h"

#include "net/keychain/KXKeychain.h"

#include <QMutex>

#include <gtest/gtest.h>

using namespace pubtest;
using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;

namespace {

// Wraps a body in an HTTP reply labelled as JSON; the status defaults to 200.
Reply json(const QByteArray& body, int status = 200)
{
    return Reply::http(status, {{"Content-Type", "application/json"}}, body);
}

// A refusal body in Tumblr's meta/response shape, sent with status 401 in the refused-token test.
const QByteArray kUnauthorized = R"({"meta":{"status":401,"msg":"Not Authorized"},"response":[]})";

class Tumblr : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        RawPeer::Options options;
        // A null local certificate means no TLS identity could be made, and the peer cannot serve
        // HTTPS without one.
        options.ssl = tlsServerConfiguration();
        ASSERT_FALSE(options.ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
        peer = std::make_unique<RawPeer>(options);
        ASSERT_TRUE(peer->isListening());
        // The peer answers in order and checks each signature with the secrets it expects.
        peer->setHandler([this](const RecordedRequest& request, int) {
            // The handler runs on the peer's thread, so the queued replies, the expected secret
            // and the recorded results are guarded by the mutex that the test thread also takes.
            QMutexLocker lock(&mutex);
            QString why;
            // The base string is rebuilt from the https scheme and the peer's host, and the check
            // uses the consumer secret and whatever token secret the test set last.
            const bool valid = verifyOAuthSignature(request, QStringLiteral("https"), hostOf(*peer),
                                                    QPServiceSettings::tumblrConsumerSecret(), expectedTokenSecret, &why);
            // An empty entry means the signature checked out; otherwise the reason is kept, so
            // that expectSignaturesValid can print it.
            signatures.append(valid ? QString() : why);
            // Replies are served in the order they were queued, and any request beyond them gets a
            // 404.
            return replies.isEmpty() ? json("{}", 404) : replies.takeFirst();
        });
        // The API host and the sign-in host both point at the same peer.
        apiHost = std::make_unique<ScopedSetting>(QPServiceSettings::TumblrAPIHostKey, hostOf(*peer));
        signInHost = std::make_unique<ScopedSetting>(QPServiceSettings::TumblrSignInHostKey, hostOf(*peer));
        keychain.add(QPTumblr::serviceIdentifier(), QStringLiteral("ada"));
    }

    // Queues one reply and replaces the token secret used for every check that follows. The
    // default is empty, which fits the sign-in request: it has no token yet.
    void reply(const Reply& r, const QString& tokenSecret = {})
    {
        QMutexLocker lock(&mutex);
        replies.append(r);
        expectedTokenSecret = tokenSecret;
    }
    // Every request so far carried a valid signature.
    void expectSignaturesValid()
    {
        QMutexLocker lock(&mutex);
        for (const QString& why : signatures)
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Signs in without any request: it stores a credentials archive for "ada" (token "tok-1",
    // secret "sec-1") and sets one blog, so there is somewhere to publish.
    std::shared_ptr<QPTumblr> signedIn()
    {
        auto record = std::make_shared<QPTumblrCredentials>();
        record->authenticationToken = QStringLiteral("tok-1");
        record->tokenSecret = QStringLiteral("sec-1");
        record->username = QStringLiteral("ada");
        // EXPECT rather than ASSERT, since this function returns a value.
        EXPECT_TRUE(KXKeychain::setPasswordData(record->archivedData(), QPTumblr::serviceIdentifier(), QStringLiteral("ada")));
        auto service = std::make_shared<QPTumblr>();
        service->setUsername(QStringLiteral("ada"));
        service->setBlogs({std::make_shared<QPTumblrBlog>(QStringLiteral("https://ada.tumblr.example/"), QStringLiteral("ada"))});
        return service;
    }

    std::unique_ptr<RawPeer> peer;
    std::unique_ptr<ScopedSetting> apiHost;
    std::unique_ptr<ScopedSetting> signInHost;
    KeychainCleaner keychain;
    QMutex mutex;
    QList<Reply> replies;
    QString expectedTokenSecret;
    QStringList signatures;
};

TEST_F(Tumblr, SignInTradesNameAndPasswordForATokenPair)
{
    // "%2B" in the token should decode to "+", while the "+" in the secret should stay a "+" and
    // not turn into a space, as the stored values below show.
    reply(Reply::http(200, {{"Content-Type", "text/plain"}}, "oauth_token=t%2B1&oauth_token_secret=s+2"));
    auto service = std::make_shared<QPTumblr>();
    auto outcome = std::make_shared<Outcome>();
    // The password holds "&" and a space, to show that it is form-encoded in the body.
    service->authenticateWithUsername(QStringLiteral("ada"), QStringLiteral("p&ss word"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    expectSignaturesValid();

    const auto request = peer->requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/oauth/access_token");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // decodeForm compares the decoded fields as a map, so neither field order nor the escaping
    // style matters here.
    EXPECT_EQ(decodeForm(request.body), (QMap<QString, QString>{{QStringLiteral("x_auth_username"), QStringLiteral("ada")},
                                                                 {QStringLiteral("x_auth_password"), QStringLiteral("p&ss word")},
                                                                 {QStringLiteral("x_auth_mode"), QStringLiteral("client_auth")}}));
    const auto oauth = oauthHeaderParameters(request.header("Authorization"));
    EXPECT_EQ(oauth.value(QStringLiteral("oauth_consumer_key")), QPServiceSettings::tumblrConsumerKey());
    EXPECT_EQ(oauth.value(QStringLiteral("oauth_signature_method")), QStringLiteral("HMAC-SHA1"));
    // No oauth_token is sent, because the sign-in request is the one that obtains it.
    EXPECT_FALSE(oauth.contains(QStringLiteral("oauth_token")));
    // The password never travels in the header, in any of its encodings (the random signature
    // and nonce may well hold a short piece of it, such as "ss", by chance).
    for (const char* form : {"p&ss word", "p%26ss%20word", "p%2526ss%2520word", "p%26ss+word", "ss word", "ss%20word"})
        EXPECT_FALSE(request.header("Authorization").contains(form)) << form;

    EXPECT_EQ(service->username(), QStringLiteral("ada"));
    const auto data = KXKeychain::passwordDataForService(QPTumblr::serviceIdentifier(), QStringLiteral("ada"));
    ASSERT_TRUE(data);
    const auto stored = QPTumblrCredentials::unarchive(*data);
    ASSERT_TRUE(stored);
    // The token decoded as "t+1" and the secret kept as "s+2".
    EXPECT_EQ(stored->authenticationToken, QStringLiteral("t+1"));
    EXPECT_EQ(stored->tokenSecret, QStringLiteral("s+2"));
    EXPECT_EQ(stored->username, QStringLiteral("ada"));
    // The credentials' description leaves out the token.
    EXPECT_FALSE(stored->description().contains(QStringLiteral("t+1")));
    EXPECT_TRUE(service->isAuthenticated());
    // Signed in, but no blog known yet.
    EXPECT_FALSE(service->hasValidConfig());
}

TEST_F(Tumblr, SignInFailures)
{
    // A 401 with oauth_problem becomes -1001 with a fixed message and no underlying error, and no
    // user name is set.
    reply(Reply::http(401, {{"Content-Type", "text/plain"}}, "oauth_problem=invalid_credentials"));
    auto service = std::make_shared<QPTumblr>();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithUsername(QStringLiteral("ada"), QStringLiteral("wrong"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, QStringLiteral("QPTumblrErrorDomain"));
    EXPECT_EQ(outcome->error.code, -1001);
    EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("Invalid username or password"));
    EXPECT_FALSE(outcome->error.underlyingError().isValid());
    EXPECT_TRUE(service->username().isNull());

    // From here on every connection is aborted, and that transport failure is passed on in the
    // platform's URL error domain. This handler no longer records signatures.
    peer->setHandler([](const RecordedRequest&, int) { return Reply().abort(); });
    outcome = std::make_shared<Outcome>();
    service->authenticateWithUsername(QStringLiteral("ada"), QStringLiteral("pw"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
}

TEST_F(Tumblr, TheSignInClientParsesOnlyWhatItIsGiven)
{
    struct Case {
        const char* name;
        QByteArray body;
        QString token;
        QString secret;
    };
    // A reply without both tokens signed nobody in: a failure, never an empty pair.
    const Case cases[] = {
        {"value with =", "oauth_token=a=b&oauth_token_secret=s", QString(), QStringLiteral("s")},
        {"empty body", "", QString(), QString()},
        {"empty secret", "x=1&oauth_token=t&oauth_token_secret=", QStringLiteral("t"), QStringLiteral("")},
        {"empty token", "oauth_token=&oauth_token_secret=s", QString(), QStringLiteral("s")},
        {"both", "x=1&oauth_token=t%2B1&oauth_token_secret=s+2", QStringLiteral("t+1"), QStringLiteral("s+2")},
    };
    for (const Case& c : cases) {
        reply(Reply::http(200, {}, c.body));
        // Drives the xAuth client on its own, without the service, so no keychain entry or user
        // name is involved.
        auto client = std::make_shared<QPTumblrXAuth>();
        client->setConsumerKey(QPServiceSettings::tumblrConsumerKey());
        client->setConsumerSecret(QPServiceSettings::tumblrConsumerSecret());
        std::shared_ptr<QPTumblrCredentials> got;
        platform::Error error;
        bool done = false;
        client->authenticateWithUsername(QStringLiteral("u"), QStringLiteral("p"),
                                         [&](const std::shared_ptr<QPTumblrCredentials>& r, const platform::Error& e) {
                                             got = r;
                                             error = e;
                                             done = true;
                                         });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, timeout)) << c.name;
        // Both values must be non-empty. "empty secret" yields "t" and "" and therefore fails;
        // "value with =" fails because the token "a=b" is not taken.
        const bool complete = !c.token.isEmpty() && !c.secret.isEmpty();
        EXPECT_EQ(bool(got), complete) << c.name;
        EXPECT_EQ(error.isValid(), !complete) << c.name;
        if (!got)
            continue;
        EXPECT_EQ(got->authenticationToken, c.token) << c.name;
        EXPECT_EQ(got->tokenSecret, c.secret) << c.name;
        // The client leaves the user name unset.
        EXPECT_TRUE(got->username.isNull()) << c.name;
    }

    // Cancelled: neither outcome reaches anybody.
    reply(Reply::http(200, {}, "oauth_token=t&oauth_token_secret=s"));
    auto client = std::make_shared<QPTumblrXAuth>();
    client->setConsumerKey(QPServiceSettings::tumblrConsumerKey());
    client->setConsumerSecret(QPServiceSettings::tumblrConsumerSecret());
    int calls = 0;
    client->authenticateWithUsername(QStringLiteral("u"), QStringLiteral("p"), [&](const auto&, const auto&) { ++calls; });
    // Cancels straight after the start; the request still reaches the peer, and settle(300) gives
    // its reply time to arrive before the test checks that no callback ran.
    client->cancelAuthenticate();
    ASSERT_TRUE(peer->waitForRequests(4));
    settle(300);
    EXPECT_EQ(calls, 0);
}

TEST_F(Tumblr, UserInfoListsTheBlogsAndKeepsTheSelectionByAddress)
{
    auto service = signedIn();
    // One address has no scheme, one uses https, and the third entry has no url and should be
    // dropped.
    const QByteArray blogs = R"({"meta":{"status":200,"msg":"OK"},"response":{"user":{"name":"ada","blogs":[
        {"name":"ada","url":"ada.tumblr.example/","title":"Ada"},
        {"name":"notes","url":"https://notes.example/","title":"Notes"},
        {"title":"no address"}]}}})";
    reply(json(blogs), QStringLiteral("sec-1"));
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserInfoWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    expectSignaturesValid();
    const auto request = peer->requests().last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v2/user/info");
    // The request is signed with the stored token "tok-1".
    EXPECT_EQ(oauthHeaderParameters(request.header("Authorization")).value(QStringLiteral("oauth_token")), QStringLiteral("tok-1"));

    ASSERT_EQ(service->blogs().size(), 2);
    EXPECT_EQ(service->blogs().at(0)->url(), QUrl(QStringLiteral("http://ada.tumblr.example/")));
    EXPECT_EQ(service->blogs().at(0)->domain(), QStringLiteral("ada.tumblr.example"));
    EXPECT_EQ(service->blogs().at(1)->url(), QUrl(QStringLiteral("https://notes.example/")));
    ASSERT_TRUE(service->selectedBlog());
    // With nothing chosen yet, the first blog becomes the selection.
    EXPECT_EQ(service->selectedBlog(), service->blogs().first());
    EXPECT_TRUE(service->hasValidConfig());

    // New objects after a reload: the choice is found again by its address.
    service->setSelectedBlog(service->blogs().at(1));
    reply(json(blogs), QStringLiteral("sec-1"));
    outcome = std::make_shared<Outcome>();
    service->retrieveUserInfoWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    // The reload makes new blog objects; the earlier choice is found again by its URL, so the
    // pointer matches the new second entry.
    EXPECT_EQ(service->selectedBlog(), service->blogs().at(1));
    // The service title is the domain of the selected blog.
    EXPECT_EQ(service->serviceTitle(), QStringLiteral("notes.example"));

    // A reply without a list empties the blogs; the stored choice stays.
    const auto chosen = service->selectedBlog();
    reply(json(R"({"meta":{"status":200},"response":{"user":{"name":"ada"}}})"), QStringLiteral("sec-1"));
    outcome = std::make_shared<Outcome>();
    service->retrieveUserInfoWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(service->blogs().isEmpty());
    EXPECT_EQ(service->selectedBlog(), chosen);
}

TEST_F(Tumblr, PublishSendsASignedTextPostAndFindsItsAddress)
{
    auto service = signedIn();
    // The id 1234567890123456789 is larger than 2^53, so it only survives exactly if it is never
    // read as a double.
    reply(json(R"({"meta":{"status":201,"msg":"Created"},"response":{"id":1234567890123456789}})", 201),
          QStringLiteral("sec-1"));
    // entryWithText returns the base type; a Tumblr entry starts in the "published" state.
    auto entry = std::static_pointer_cast<QPTumblrEntry>(service->entryWithText(QStringLiteral("<p>Hi & bye</p>"), QString()));
    EXPECT_EQ(entry->state, QStringLiteral("published"));
    // An empty title is still sent as a field, as the expected form below shows.
    entry->title = QStringLiteral("");
    entry->tags = QStringLiteral("one, two");
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(entry, record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    expectSignaturesValid();

    const auto request = peer->requests().last();
    EXPECT_EQ(request.method, "POST");
    // The blog's domain goes into the post path.
    EXPECT_EQ(request.target, "/v2/blog/ada.tumblr.example/post");
    EXPECT_EQ(decodeForm(request.body), (QMap<QString, QString>{{QStringLiteral("type"), QStringLiteral("text")},
                                                                 {QStringLiteral("body"), QStringLiteral("<p>Hi & bye</p>")},
                                                                 {QStringLiteral("state"), QStringLiteral("published")},
                                                                 {QStringLiteral("tags"), QStringLiteral("one, two")},
                                                                 {QStringLiteral("title"), QStringLiteral("")}}));
    // The peer's check is a real one: another token secret does not verify.
    EXPECT_FALSE(verifyOAuthSignature(request, QStringLiteral("https"), hostOf(*peer),
                                      QPServiceSettings::tumblrConsumerSecret(), QStringLiteral("sec-2")));
    EXPECT_EQ(entry->postid, QStringLiteral("1234567890123456789"));
    // A published entry's address is the blog URL with "post/" and the id added.
    EXPECT_EQ(service->blogURLForEntry(entry), QUrl(QStringLiteral("https://ada.tumblr.example/post/1234567890123456789")));

    auto wrong = std::make_shared<Outcome>();
    // An entry of another type completes before the call returns, with no error.
    service->publishEntry(std::make_shared<QPMediumEntry>(), record(wrong));
    ASSERT_TRUE(wrong->done());
    EXPECT_FALSE(wrong->error.isValid());
}

TEST_F(Tumblr, AddressesOfEntries)
{
    // The site host is used for the dashboard, draft and queue addresses.
    ScopedSetting site(QPServiceSettings::TumblrSiteHostKey, QStringLiteral("tumblr.example"));
    auto service = signedIn();
    auto entry = std::make_shared<QPTumblrEntry>();
    // Without a post id the address is just the blog URL.
    EXPECT_EQ(service->blogURLForEntry(entry), QUrl(QStringLiteral("https://ada.tumblr.example/")));
    entry->postid = QStringLiteral("9");
    // draft, queue and private lead to the site's /blog/<name> pages, published leads to the post
    // itself, and any other state falls back to the dashboard.
    const struct {
        const char* state;
        const char* address;
    } cases[] = {
        {"draft", "http://tumblr.example/blog/ada/drafts"},
        {"private", "http://tumblr.example/blog/ada"},
        {"queue", "http://tumblr.example/blog/ada/queue"},
        {"published", "https://ada.tumblr.example/post/9"},
        {"odd", "http://tumblr.example/dashboard"},
    };
    for (const auto& c : cases) {
        entry->state = QString::fromLatin1(c.state);
        EXPECT_EQ(service->blogURLForEntry(entry), QUrl(QString::fromLatin1(c.address))) << c.state;
    }
    // A blog address without a path still gets "/post/<id>".
    service->setBlogs({std::make_shared<QPTumblrBlog>(QStringLiteral("bare.example"), QStringLiteral("bare"))});
    entry->state = QStringLiteral("published");
    EXPECT_EQ(service->blogURLForEntry(entry), QUrl(QStringLiteral("http://bare.example/post/9")));
}

TEST_F(Tumblr, RefusedTokensAreForgottenOtherFailuresPassUnchanged)
{
    auto service = signedIn();
    reply(json(kUnauthorized, 401), QStringLiteral("sec-1"));
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("x"), QStringLiteral("y")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, QStringLiteral("QPTumblrErrorDomain"));
    // A refused token gives -1001 with "password." ending in a full stop, unlike the sign-in
    // message, and the HTTP failure is wrapped as underlying code -1011.
    EXPECT_EQ(outcome->error.code, -1001);
    EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("Invalid username or password."));
    EXPECT_EQ(outcome->error.underlyingError().code, -1011);
    // The refused credentials are removed from both the keychain and the service.
    EXPECT_FALSE(KXKeychain::passwordDataForService(QPTumblr::serviceIdentifier(), QStringLiteral("ada")));
    EXPECT_FALSE(service->credentials());

    service = signedIn();
    // A 400 is passed on as a networking-domain error, and the stored credentials stay.
    reply(json(R"({"meta":{"status":400,"msg":"Bad Request"}})", 400), QStringLiteral("sec-1"));
    outcome = std::make_shared<Outcome>();
    service->retrieveUserInfoWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, QStringLiteral("QuilloNetworkingErrorDomain"));
    EXPECT_TRUE(KXKeychain::passwordDataForService(QPTumblr::serviceIdentifier(), QStringLiteral("ada")));

    // Keychain data that is no record is deleted on reading.
    ASSERT_TRUE(KXKeychain::setPasswordData(QByteArray("not an archive"), QPTumblr::serviceIdentifier(), QStringLiteral("ada")));
    auto damaged = std::make_shared<QPTumblr>();
    damaged->setUsername(QStringLiteral("ada"));
    // Reading keychain data that cannot be unarchived yields no credentials and deletes the entry.
    EXPECT_FALSE(damaged->credentials());
    EXPECT_FALSE(KXKeychain::passwordDataForService(QPTumblr::serviceIdentifier(), QStringLiteral("ada")));
}

TEST(TumblrValues, StatesAndIdentity)
{
    // The states are listed in this fixed order.
    EXPECT_EQ(tumblr_post_states(), (QStringList{QStringLiteral("published"), QStringLiteral("draft"),
                                                 QStringLiteral("queue"), QStringLiteral("private")}));
    QPTumblr a;
    a.setUsername(QStringLiteral("ada"));
    QPTumblr b;
    b.setUsername(QStringLiteral("ada"));
    QPTumblr c;
    c.setUsername(QStringLiteral("bea"));
    // Equality follows the user name alone.
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(c));
}

} // namespace
