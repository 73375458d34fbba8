// The MetaWeblog service against a loopback WordPress peer that reads each XML-RPC call and answers
// as a site would: endpoint discovery, sign-in and blog list, posts, uploads and deletions, and the
// mapping of faults and transport failures to the service's errors.

#include "PublishingTestSupport.h"
#include "support/TestSupport.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/QuilloPublishingController.h"
#include "publishing/medium/QPMediumEntry.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/metaweblog/WordPressStrings.h"

#include "net/keychain/KXKeychain.h"

#include "platform/KeyedArchive.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace pubtest;
using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;

namespace {

// Two user names unique to this run. kAda signs in, and kOld stands for an account that was signed
// in earlier.
const QString kAda = uniqueName(QStringLiteral("ada"));
const QString kOld = uniqueName(QStringLiteral("old"));

// XML-RPC answers are sent as text/xml. The default status is 200, which the site also uses for
// faults.
Reply xml(const QByteArray& body, int status = 200)
{
    return Reply::http(status, {{"Content-Type", "text/xml"}}, body);
}

// Pages served for endpoint discovery.
Reply html(const QByteArray& body)
{
    return Reply::http(200, {{"Content-Type", "text/html; charset=UTF-8"}}, body);
}

// A WordPress site: answers each XML-RPC method through a table the test fills.
class Site {
public:
    using Answer = std::function<Reply(const XMLRPCCall&)>;

    // The handler may run off the test's thread, so every table access takes the mutex. A GET
    // looks up a page by path and gets 404 when none was set. Anything else is decoded as an
    // XML-RPC call and recorded, even when it cannot be parsed.
    Site()
    {
        peer.setHandler([this](const RecordedRequest& request, int) {
            QMutexLocker lock(&mutex);
            if (request.method == "GET")
                return pages.value(QString::fromUtf8(request.path()), Reply::http(404));
            const XMLRPCCall call = decodeXMLRPCCall(request.body);
            calls.append(call);
            // An undecodable body gets the parse-error fault, and a method with no answer gets the
            // unknown-method fault.
            if (!call.valid)
                return xml(xmlrpcFault(-32700, QStringLiteral("parse error")), 200);
            const auto answer = answers.find(call.method);
            return answer == answers.end() ? xml(xmlrpcFault(-32601, QStringLiteral("unknown method"))) : (*answer)(call);
        });
    }

    // Sets or replaces the answer for one method; later calls to that method get the new answer.
    void answer(const QString& method, Answer a)
    {
        QMutexLocker lock(&mutex);
        answers.insert(method, std::move(a));
    }
    // Sets or replaces the page served for a path.
    void page(const QString& path, const Reply& reply)
    {
        QMutexLocker lock(&mutex);
        pages.insert(path, reply);
    }
    // A copy of the calls so far, taken under the lock.
    QList<XMLRPCCall> receivedCalls()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
    // The site's origin over plain http, with the peer's host and port. Endpoints and keychain
    // item names are built from it.
    QString base() const { return QStringLiteral("http://%1").arg(hostOf(peer)); }
    QUrl endpoint() const { return QUrl(base() + QStringLiteral("/xmlrpc.php")); }
    // The keychain item of a user's account on this site.
    QString item(const QString& user) const { return QStringLiteral("Quillo: %1@%2").arg(user, base()); }

    RawPeer peer;

private:
    QMutex mutex;
    QHash<QString, Answer> answers;
    QHash<QString, Reply> pages;
    QList<XMLRPCCall> calls;
};

// One entry of a blog list in the shape getUsersBlogs returns it, marked as administered.
QVariantMap blog(const QString& id, const QString& name, const QString& url, const QString& endpoint)
{
    return {{QStringLiteral("blogid"), id},
            {QStringLiteral("blogName"), name},
            {QStringLiteral("url"), url},
            {QStringLiteral("xmlrpc"), endpoint},
            {QStringLiteral("isAdmin"), true}};
}

// Fixture with one plain http site. The keychain items of both users on that site are handed to
// the cleaner.
class MetaWeblog : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        ASSERT_TRUE(site.peer.isListening());
        keychain.add(site.item(kAda), kAda);
        keychain.add(site.item(kOld), kOld);
    }

    // An account on the site, signed in and with its blog selected, without a request.
    std::shared_ptr<QPMetaWeblog> account()
    {
        // Fills in by hand what a sign-in would store, so tests can publish without setting a
        // getUsersBlogs answer. The blog's endpoint is the site's own, so the account keeps
        // talking to this site.
        auto service = std::make_shared<QPMetaWeblog>(site.endpoint());
        service->setBlogAddress(site.base());
        service->setUsername(kAda);
        service->setPassword(QStringLiteral("s3cret"));
        auto only = QPMetaWeblogBlog::blogWithReplyMembers(
            blog(QStringLiteral("1"), QStringLiteral("Notes"), site.base() + QStringLiteral("/"),
                 site.endpoint().toString()));
        service->setBlogs({only});
        service->setSelectedBlog(only);
        return service;
    }

    // The stored form of an account from before keychain items were named by site: no site
    // origin. Its site is the base, its blog address this test's site.
    QVariant archivedFromBefore(const QString& base)
    {
        // The account's endpoint lies on base, while its blog address is this test's site.
        auto account = std::make_shared<QPMetaWeblog>(QUrl(base + QStringLiteral("/xmlrpc.php")));
        account->setBlogAddress(site.base());
        account->setUsername(kAda);
        auto only = QPMetaWeblogBlog::blogWithReplyMembers(
            blog(QStringLiteral("1"), QStringLiteral("Notes"), base + QStringLiteral("/"), base + QStringLiteral("/xmlrpc.php")));
        account->setBlogs({only});
        account->setSelectedBlog(only);
        platform::ArchivedObject archived = account->encodeWithCoder();
        // Removing siteOrigin makes the archive look like one from before items were named by
        // site. Loading must then work out the site from what is left.
        archived.values.remove(QStringLiteral("siteOrigin"));
        return QVariant::fromValue(archived);
    }

    Site site;
    KeychainCleaner keychain;
};

TEST(MetaWeblogAddress, Normalisation)
{
    const struct {
        const char* typed;
        const char* normalized;
    } cases[] = {
        {"example.com/wp-admin/", "http://example.com"},
        {"example.com/wp-admin", "http://example.com"},
        {" \texample.com/wp-login.php\t ", "http://example.com"},
        {"https://example.com/", "https://example.com"},
        {"https://example.com/blog/WP-ADMIN/", "https://example.com/blog"},
        {"HTTP://example.com", "http://HTTP://example.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QPMetaWeblog::normalizedURLStringFromString(QString::fromUtf8(c.typed)), QString::fromUtf8(c.normalized))
            << c.typed;

    // setBlogAddress keeps the normalised address without its scheme.
    QPMetaWeblog service;
    service.setBlogAddress(QStringLiteral("example.com/wp-admin/"));
    EXPECT_EQ(service.blogAddress(), QStringLiteral("example.com"));
}

TEST(MetaWeblogStrings, TagsCategoriesAndCustomFields)
{
    EXPECT_EQ(wordpress_post_statuses(), (QStringList{QStringLiteral("publish"), QStringLiteral("draft"),
                                                      QStringLiteral("pending"), QStringLiteral("private")}));
    // An empty string gives no list at all, while a string of only separators gives an empty list.
    // Items are split at commas, trimmed, and dropped when empty.
    EXPECT_FALSE(wordpress_tags_from_string(QString()));
    EXPECT_EQ(wordpress_tags_from_string(QStringLiteral(" a, b ,,\n c ,")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(wordpress_tags_from_string(QStringLiteral(" , ")), QStringList());

    // Each item is split at its equals sign and trimmed. An empty key drops the item, an empty
    // value is kept, and c=d=e, which has two signs, is dropped, leaving two fields.
    const auto fields = wordpress_custom_fields_from_string(QStringLiteral(" a = 1 , =2, b=, c=d=e"));
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 2);
    EXPECT_EQ(fields->at(0), (QVariantMap{{QStringLiteral("key"), QStringLiteral("a")}, {QStringLiteral("value"), QStringLiteral("1")}}));
    EXPECT_EQ(fields->at(1), (QVariantMap{{QStringLiteral("key"), QStringLiteral("b")}, {QStringLiteral("value"), QString()}}));
    EXPECT_FALSE(wordpress_custom_fields_from_string(QString()));
}

TEST_F(MetaWeblog, DiscoveryReadsTheSitesPageAndChecksTheEndpoint)
{
    // Tries both ways a page can name the endpoint. One is a pingback link. The other is an
    // EditURI link to the RSD document, whose ?rsd query does not appear in the endpoint found.
    for (bool pingback : {false, true}) {
        const QByteArray link =
            pingback ? "<link rel=\"pingback\" href=\"" + site.endpoint().toString().toUtf8() + "\" />"
                     : "<link rel=\"EditURI\" type=\"application/rsd+xml\" title=\"RSD\" href=\""
                           + site.endpoint().toString().toUtf8() + "?rsd\" />";
        // The typed address below ends in /blog/wp-admin/, which normalisation cuts back to /blog,
        // the page set here.
        site.page(QStringLiteral("/blog"), html("<html><head><title>x</title>" + link + "</head><body/></html>"));
        // Discovery checks the endpoint with system.listMethods, and a list that names the
        // WordPress methods passes.
        site.answer(QStringLiteral("system.listMethods"), [](const XMLRPCCall&) {
            return xml(xmlrpcResponse(QVariantList{QStringLiteral("wp.getUsersBlogs"), QStringLiteral("metaWeblog.newPost")}));
        });
        QUrl found;
        platform::Error error;
        bool done = false;
        // The callback may run on a later turn of the event loop, so it sets done and the test
        // waits for it.
        QPMetaWeblog::xmlrpcEndpointURLForSite(site.base() + QStringLiteral("/blog/wp-admin/"),
                                               [&](const QUrl& endpoint, const platform::Error& e) {
                                                   found = endpoint;
                                                   error = e;
                                                   done = true;
                                               });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, timeout));
        EXPECT_EQ(found, site.endpoint()) << pingback;
        EXPECT_FALSE(error.isValid());
    }
    // Two requests per round, four in all: the page GET, then the check posted to /xmlrpc.php.
    const auto requests = site.peer.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests.at(0).method, "GET");
    EXPECT_EQ(requests.at(0).target, "/blog");
    EXPECT_EQ(requests.at(1).target, "/xmlrpc.php");
    const XMLRPCCall check = site.receivedCalls().first();
    EXPECT_EQ(check.method, QStringLiteral("system.listMethods"));
    // The check is sent without parameters.
    EXPECT_TRUE(check.parameters.isEmpty());
}

TEST_F(MetaWeblog, DiscoveryFailures)
{
    // One page has no pingback or EditURI link, and the other's pingback href holds bytes that are
    // not valid UTF-8. Both end as not found.
    site.page(QStringLiteral("/plain"), html("<html><head><link rel=\"stylesheet\" href=\"s.css\"></head></html>"));
    site.page(QStringLiteral("/latin1"), html("<link rel=\"pingback\" href=\"\xff\xfe\" />"));
    // From here on, every check gets an empty body.
    site.answer(QStringLiteral("system.listMethods"), [](const XMLRPCCall&) { return xml(""); });

    struct Case {
        QString typed;
        QString domain;
        qint64 code;
        QString description;
    };
    const QString notFound = QStringLiteral(
        "WordPress XML-RPC interface not found. Confirm that the given address points to a WordPress blog.");
    const Case cases[] = {
        {site.base() + QStringLiteral("/plain"), QPMetaWeblog::ErrorDomain, -1006, notFound},
        {site.base() + QStringLiteral("/latin1"), QPMetaWeblog::ErrorDomain, -1006, notFound},
        // Named directly: no page is fetched; the empty reply to the check is refused.
        {site.base() + QStringLiteral("/xmlrpc.php"), QPMetaWeblog::ErrorDomain, -1001,
         QStringLiteral("WordPress XML-RPC interface returned an empty response. Check your WordPress configuration "
                        "or contact your administrator.")},
    };
    // Each case costs exactly one request: the page GET for the two pages, and the check alone for
    // the endpoint named directly.
    for (const Case& c : cases) {
        const int before = site.peer.requestCount();
        QUrl found;
        platform::Error error;
        bool done = false;
        QPMetaWeblog::xmlrpcEndpointURLForSite(c.typed, [&](const QUrl& endpoint, const platform::Error& e) {
            found = endpoint;
            error = e;
            done = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, timeout)) << c.typed.toStdString();
        EXPECT_TRUE(found.isEmpty());
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.localizedDescription(), c.description);
        EXPECT_EQ(site.peer.requestCount(), before + 1) << c.typed.toStdString();
    }

    // A server error on the check, and a fault, which passes unchanged.
    bool done = false;
    platform::Error error;
    // HTTP 500 on the check gives the same -1001 as an empty reply, with the HTTP failure, code
    // -1011, kept as the underlying error.
    site.answer(QStringLiteral("system.listMethods"), [](const XMLRPCCall&) { return xml("<html>down</html>", 500); });
    QPMetaWeblog::validateXMLRPCEdndpointURL(site.endpoint(), [&](bool valid, const platform::Error& e) {
        EXPECT_FALSE(valid);
        error = e;
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, timeout));
    EXPECT_EQ(error.code, -1001);
    EXPECT_EQ(error.underlyingError().code, -1011);

    done = false;
    // A fault from the check keeps its own XMLRPC domain and code.
    site.answer(QStringLiteral("system.listMethods"),
                [](const XMLRPCCall&) { return xml(xmlrpcFault(405, QStringLiteral("XML-RPC services are disabled"))); });
    QPMetaWeblog::validateXMLRPCEdndpointURL(site.endpoint(), [&](bool, const platform::Error& e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, timeout));
    EXPECT_EQ(error.domain, QStringLiteral("XMLRPC"));
    EXPECT_EQ(error.code, 405);
}

TEST_F(MetaWeblog, SignInListsBlogsSelectsTheTypedHostAndKeepsThePassword)
{
    // Two blogs, and only the second is on the typed host. Its endpoint lies under /notes, away
    // from the endpoint the account starts with.
    site.answer(QStringLiteral("wp.getUsersBlogs"), [this](const XMLRPCCall&) {
        return xml(xmlrpcResponse(QVariantList{
            blog(QStringLiteral("7"), QStringLiteral("Elsewhere"), QStringLiteral("http://other.example/"),
                 QStringLiteral("http://other.example/xmlrpc.php")),
            blog(QStringLiteral("1"), QStringLiteral("Notes"), site.base() + QStringLiteral("/"),
                 site.base() + QStringLiteral("/notes/xmlrpc.php"))}));
    });
    auto service = std::make_shared<QPMetaWeblog>(site.endpoint());
    service->setBlogAddress(site.base());
    // The stored blog address drops both the scheme and the port.
    EXPECT_EQ(service->blogAddress(), QStringLiteral("127.0.0.1"));
    auto outcome = std::make_shared<Outcome>();
    // The password holds XML special characters, and the server must receive them exactly as
    // typed.
    service->retrieveUserBlogsWithUsername(kAda, QStringLiteral("s3cret & <more>"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();

    const XMLRPCCall call = site.receivedCalls().first();
    EXPECT_EQ(call.method, QStringLiteral("wp.getUsersBlogs"));
    // wp.getUsersBlogs takes only the user name and the password.
    EXPECT_EQ(call.parameters, (QVariantList{kAda, QStringLiteral("s3cret & <more>")}));

    EXPECT_EQ(service->username(), kAda);
    // Every blog is kept, but the selection goes to the one on the typed host.
    EXPECT_EQ(service->blogs().size(), 2);
    ASSERT_TRUE(service->selectedBlog());
    EXPECT_EQ(service->blogid(), QStringLiteral("1"));
    // The account moved to the blog's own endpoint.
    EXPECT_EQ(service->xmlrpcEndpointURL(), QUrl(site.base() + QStringLiteral("/notes/xmlrpc.php")));
    // The keychain item is named by user and site base, and the password is stored in it as given.
    EXPECT_EQ(service->serviceIdentifier(), site.item(kAda));
    EXPECT_EQ(KXKeychain::passwordForService(site.item(kAda), kAda),
              QStringLiteral("s3cret & <more>"));
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_TRUE(service->hasValidConfig());
    // Listed by host and port: the loopback site is not on the scheme's own port.
    EXPECT_EQ(service->serviceTitle(), site.endpoint().authority());
    // The dashboard is the wp-admin folder next to the selected blog's endpoint.
    EXPECT_EQ(service->dashboardURL(), QUrl(site.base() + QStringLiteral("/notes/wp-admin/")));
}

TEST_F(MetaWeblog, AReplyThatIsNoListIsAskedAgainTheMetaWeblogWay)
{
    // A string where a list should be sends the service on to metaWeblog.getUsersBlogs.
    site.answer(QStringLiteral("wp.getUsersBlogs"), [](const XMLRPCCall&) { return xml(xmlrpcResponse(QStringLiteral("nope"))); });
    site.answer(QStringLiteral("metaWeblog.getUsersBlogs"), [this](const XMLRPCCall&) {
        return xml(xmlrpcResponse(QVariantList{blog(QStringLiteral("3"), QStringLiteral("Only"),
                                                    QStringLiteral("http://elsewhere.example/"), site.endpoint().toString())}));
    });
    auto service = std::make_shared<QPMetaWeblog>(site.endpoint());
    service->setBlogAddress(site.base());
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithUsername(kAda, QStringLiteral("pw"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);
    const auto calls = site.receivedCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(1).method, QStringLiteral("metaWeblog.getUsersBlogs"));
    // The MetaWeblog form takes an application key first, then the user name and password.
    EXPECT_EQ(calls.at(1).parameters, (QVariantList{QStringLiteral("blogkey58"), kAda, QStringLiteral("pw")}));
    // No blog on the typed host: the first one.
    EXPECT_EQ(service->blogid(), QStringLiteral("3"));
}

TEST_F(MetaWeblog, SignInFailures)
{
    struct Case {
        const char* name;
        Reply reply;
        qint64 code;
        bool underlying;
    };
    // A 403 fault is a refused sign-in, -1002. Other faults and HTTP failures are -1004 and keep
    // their cause as the underlying error. An empty list is -1003, with no underlying error.
    const Case cases[] = {
        {"refused", xml(xmlrpcFault(403, QStringLiteral("Incorrect username or password."))), -1002, true},
        {"other fault", xml(xmlrpcFault(500, QStringLiteral("Server trouble"))), -1004, true},
        {"HTTP failure", xml("", 502), -1004, true},
        {"empty list", xml(xmlrpcResponse(QVariantList())), -1003, false},
    };
    for (const Case& c : cases) {
        // The old user's stored password goes when the server refuses the new one.
        ASSERT_TRUE(KXKeychain::setPassword(QStringLiteral("old-pw"), site.item(kOld),
                                            kOld));
        // Each case starts with no password stored for the new user.
        KXKeychain::deletePasswordForService(site.item(kAda), kAda);
        // Copied so that the answer lambda owns its reply.
        const Reply reply = c.reply;
        site.answer(QStringLiteral("wp.getUsersBlogs"), [reply](const XMLRPCCall&) { return reply; });
        const int before = site.receivedCalls().size();
        auto service = std::make_shared<QPMetaWeblog>(site.endpoint());
        service->setBlogAddress(site.base());
        // The account belonged to kOld before, and signing in as kAda is what may remove kOld's
        // password.
        service->setUsername(kOld);
        auto outcome = std::make_shared<Outcome>();
        service->retrieveUserBlogsWithUsername(kAda, QStringLiteral("pw"), record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_FALSE(outcome->success) << c.name;
        EXPECT_EQ(outcome->error.domain, QPMetaWeblog::ErrorDomain) << c.name;
        EXPECT_EQ(outcome->error.code, c.code) << c.name;
        EXPECT_EQ(outcome->error.underlyingError().isValid(), c.underlying) << c.name;
        // Faults are not asked again the MetaWeblog way.
        EXPECT_EQ(site.receivedCalls().size(), before + 1) << c.name;
        const bool oldKept =
            KXKeychain::passwordForService(site.item(kOld), kOld).has_value();
        // Only a refusal removes the earlier user's password; the other failures leave it in
        // place.
        EXPECT_EQ(oldKept, c.code != -1002) << c.name;
        if (c.code == -1003) {
            // An empty list still signs in.
            EXPECT_EQ(service->username(), kAda);
            EXPECT_EQ(KXKeychain::passwordForService(site.item(kAda), kAda),
                      QStringLiteral("pw"));
            // The text of the -1003 failure.
            EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("Blog information not found."));
        }
    }

    // An empty password fails at once, before any request, as a refusal with no underlying error.
    auto noPassword = std::make_shared<Outcome>();
    std::make_shared<QPMetaWeblog>(site.endpoint())->retrieveUserBlogsWithUsername(kAda, QString(),
                                                                                   record(noPassword));
    ASSERT_TRUE(noPassword->done());
    EXPECT_EQ(noPassword->error.code, -1002);
    EXPECT_FALSE(noPassword->error.underlyingError().isValid());
}

TEST_F(MetaWeblog, PublishSendsThePostStructAndFindsThePostAfterwards)
{
    // newPost answers with the new post's id as a string.
    site.answer(QStringLiteral("metaWeblog.newPost"), [](const XMLRPCCall&) { return xml(xmlrpcResponse(QStringLiteral("123"))); });
    auto service = account();

    auto plain = std::static_pointer_cast<QPMetaWeblogEntry>(
        service->entryWithText(QStringLiteral("<p>Hello & welcome</p>"), QStringLiteral("Hello")));
    // New entries default to the publish status.
    EXPECT_EQ(plain->status, QStringLiteral("publish"));
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(plain, record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);
    XMLRPCCall call = site.receivedCalls().last();
    EXPECT_EQ(call.method, QStringLiteral("metaWeblog.newPost"));
    // metaWeblog.newPost takes the blog id, the user name, the password and the post struct.
    ASSERT_EQ(call.parameters.size(), 4);
    EXPECT_EQ(call.parameters.mid(0, 3), (QVariantList{QStringLiteral("1"), kAda, QStringLiteral("s3cret")}));
    // A plain entry sends only title, description and status; optional members are left out rather
    // than sent empty.
    EXPECT_EQ(call.parameters.at(3).toMap(), (QVariantMap{{QStringLiteral("title"), QStringLiteral("Hello")},
                                                          {QStringLiteral("description"), QStringLiteral("<p>Hello & welcome</p>")},
                                                          {QStringLiteral("post_status"), QStringLiteral("publish")}}));
    EXPECT_EQ(plain->postid, QStringLiteral("123"));
    // A published post's address is the site's ?p= link with its id.
    EXPECT_EQ(service->blogURLForEntry(plain), QUrl(site.base() + QStringLiteral("/?p=123")));

    auto full = std::static_pointer_cast<QPMetaWeblogEntry>(service->entryWithText(QStringLiteral("b"), QStringLiteral("t")));
    full->status = QStringLiteral("draft");
    full->slug = QStringLiteral("my-post");
    full->categories = QStringList{QStringLiteral("News")};
    full->tags = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // The fields are parsed from text, the same way a user enters them.
    full->customFields = wordpress_custom_fields_from_string(QStringLiteral("mood=calm"));
    outcome = std::make_shared<Outcome>();
    service->publishEntry(full, record(outcome));
    ASSERT_TRUE(wait(outcome));
    call = site.receivedCalls().last();
    const QVariantMap post = call.parameters.at(3).toMap();
    // Slug, tags and custom fields travel under the member names wp_slug, mt_keywords and
    // custom_fields.
    EXPECT_EQ(post.value(QStringLiteral("post_status")), QStringLiteral("draft"));
    EXPECT_EQ(post.value(QStringLiteral("wp_slug")), QStringLiteral("my-post"));
    EXPECT_EQ(post.value(QStringLiteral("categories")), QVariantList{QStringLiteral("News")});
    EXPECT_EQ(post.value(QStringLiteral("mt_keywords")), (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    const QVariantList expectedFields{
        QVariantMap{{QStringLiteral("key"), QStringLiteral("mood")}, {QStringLiteral("value"), QStringLiteral("calm")}}};
    EXPECT_EQ(post.value(QStringLiteral("custom_fields")), expectedFields);
    // A draft has no public address, so the entry's URL is its edit page in the dashboard.
    EXPECT_EQ(service->blogURLForEntry(full), QUrl(site.base() + QStringLiteral("/wp-admin/post.php?post=123&action=edit")));
}

TEST_F(MetaWeblog, ARefusedPasswordIsForgottenAndLaterCallsAskForItAtOnce)
{
    // Every newPost is refused as a bad login.
    site.answer(QStringLiteral("metaWeblog.newPost"),
                [](const XMLRPCCall&) { return xml(xmlrpcFault(403, QStringLiteral("Bad login"))); });
    auto service = account();
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("b"), QStringLiteral("t")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, QPMetaWeblog::ErrorDomain);
    // The refusal becomes -1002 in the service's own domain, with the fault kept beneath it.
    EXPECT_EQ(outcome->error.code, -1002);
    EXPECT_EQ(outcome->error.underlyingError().domain, QStringLiteral("XMLRPC"));
    EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("Invalid username or password."));
    // The refused password is dropped, which leaves the account signed out.
    EXPECT_FALSE(service->isAuthenticated());

    // Later calls ask for the password, which the site's refusal took away, without a request:
    // only a refusal counts as one, and a password that is not there is asked for.
    const int calls = site.receivedCalls().size();
    // One publish and one upload, both made after the password is gone; each must fail
    // synchronously.
    for (int i = 0; i < 2; ++i) {
        auto again = std::make_shared<Outcome>();
        if (i == 0)
            service->publishEntry(service->entryWithText(QStringLiteral("b"), QStringLiteral("t")), record(again));
        else
            service->uploadFileData("x", QStringLiteral("a.png"), QStringLiteral("image/png"), recordUpload(again));
        ASSERT_TRUE(again->done());
        EXPECT_TRUE(QPMetaWeblog::isPasswordNeededError(again->error)) << again->error.code;
        EXPECT_EQ(again->error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString(),
                  QStringLiteral("Your keyring holds no password for this account."));
    }
    EXPECT_EQ(site.receivedCalls().size(), calls);

    // Other faults pass unchanged; quiet failures carry no error.
    service->setPassword(QStringLiteral("s3cret"));
    // With a password set again, a fault other than a refusal keeps its XMLRPC domain and code.
    site.answer(QStringLiteral("metaWeblog.newPost"), [](const XMLRPCCall&) { return xml(xmlrpcFault(500, QStringLiteral("No"))); });
    outcome = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("b"), QStringLiteral("t")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, QStringLiteral("XMLRPC"));
    EXPECT_EQ(outcome->error.code, 500);

    auto wrongEntry = std::make_shared<Outcome>();
    // A Medium entry is not this service's kind, so it fails quietly with no error.
    service->publishEntry(std::make_shared<QPMediumEntry>(), record(wrongEntry));
    ASSERT_TRUE(wrongEntry->done());
    EXPECT_FALSE(wrongEntry->error.isValid());
    auto noBlog = std::make_shared<Outcome>();
    // An account with no blog selected fails quietly, without a request.
    auto unselected = std::make_shared<QPMetaWeblog>(site.endpoint());
    unselected->publishEntry(unselected->entryWithText(QStringLiteral("b"), QStringLiteral("t")), record(noBlog));
    ASSERT_TRUE(noBlog->done());
    EXPECT_FALSE(noBlog->success);
    EXPECT_FALSE(noBlog->error.isValid());
}

TEST_F(MetaWeblog, UploadSendsTheFileAndDescribesTheResult)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chart.png"));
    const QByteArray bytes("\x89PNG\r\n\x1a\n\x00\x01\x02", 11);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The reply struct describes the stored file; its numeric id comes back to the caller as a
    // string.
    site.answer(QStringLiteral("wp.uploadFile"), [this](const XMLRPCCall&) {
        QByteArray body = xmlrpcResponse(QVariantMap{{QStringLiteral("id"), 88},
                                                     {QStringLiteral("file"), QStringLiteral("chart.png")},
                                                     {QStringLiteral("url"), site.base() + QStringLiteral("/uploads/chart.png")},
                                                     {QStringLiteral("type"), QStringLiteral("image/png")}});
        // The upload's date as a server may write it, with its zone.
        body.replace("<struct>", "<struct><member><name>date_created_gmt</name><value><dateTime.iso8601>"
                                 "2024-01-01T10:00:00+01:00</dateTime.iso8601></value></member>");
        // The date member is placed at the front of the reply struct by text replacement, and the
        // reply must still parse with a time that carries a zone.
        return xml(body);
    });
    auto service = account();
    auto outcome = std::make_shared<Outcome>();
    service->uploadFileAtURL(QUrl::fromLocalFile(path), recordUpload(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);
    // The result carries a file entry, not a plain URL.
    const auto file = outcome->result.value<QPMetaWeblogFileEntry>();
    EXPECT_EQ(file.resourceId, QStringLiteral("88"));
    EXPECT_EQ(file.filename, QStringLiteral("chart.png"));
    EXPECT_EQ(file.url, site.base() + QStringLiteral("/uploads/chart.png"));
    EXPECT_EQ(file.mimeType, QStringLiteral("image/png"));

    const XMLRPCCall call = site.receivedCalls().last();
    EXPECT_EQ(call.method, QStringLiteral("wp.uploadFile"));
    EXPECT_EQ(call.parameters.mid(0, 3), (QVariantList{QStringLiteral("1"), kAda, QStringLiteral("s3cret")}));
    // wp.uploadFile gets the file's own name and type, its raw bytes as bits, and overwrite as the
    // string false.
    EXPECT_EQ(call.parameters.at(3).toMap(), (QVariantMap{{QStringLiteral("name"), QStringLiteral("chart.png")},
                                                          {QStringLiteral("type"), QStringLiteral("image/png")},
                                                          {QStringLiteral("bits"), bytes},
                                                          {QStringLiteral("overwrite"), QStringLiteral("false")}}));

    // A missing file fails before any call.
    auto missing = std::make_shared<Outcome>();
    service->uploadFileAtURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.png"))), recordUpload(missing));
    // A file that cannot be read fails synchronously.
    ASSERT_TRUE(missing->done());
    EXPECT_EQ(missing->error.code, -1005);
    EXPECT_EQ(missing->error.localizedDescription(), QStringLiteral("Unable to read file data."));
}

TEST_F(MetaWeblog, UploadRefusesWhatIsNotAPictureFileWithoutReadingIt)
{
    QTemporaryDir folder;
    const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
    // A named pipe: opening it for reading would wait for a writer, so it has to be refused by its
    // type alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto service = account();
    // A device with endless data, the pipe, and a directory. None of them is a regular file, and
    // each fails synchronously with -1005.
    for (const QString& path : {QStringLiteral("/dev/zero"), pipe, folder.path()}) {
        SCOPED_TRACE(qPrintable(path));
        auto outcome = std::make_shared<Outcome>();
        service->uploadFileAtURL(QUrl::fromLocalFile(path), recordUpload(outcome));
        ASSERT_TRUE(outcome->done());
        EXPECT_EQ(outcome->error.code, -1005);
        EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("Unable to read file data."));
    }
    // None of them reached the site.
    EXPECT_TRUE(site.receivedCalls().isEmpty());
}

TEST_F(MetaWeblog, DeleteNamesThePostByNumber)
{
    // deletePost answers true.
    site.answer(QStringLiteral("metaWeblog.deletePost"), [](const XMLRPCCall&) { return xml(xmlrpcResponse(true)); });
    auto service = account();
    auto outcome = std::make_shared<Outcome>();
    service->deleteEntry(QStringLiteral("123"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);
    const XMLRPCCall call = site.receivedCalls().last();
    EXPECT_EQ(call.method, QStringLiteral("metaWeblog.deletePost"));
    // The application key comes first, the id goes as the integer 123 rather than a string, and
    // the last argument is the string false.
    EXPECT_EQ(call.parameters, (QVariantList{QStringLiteral("blogkey58"), 123, kAda,
                                             QStringLiteral("s3cret"), QStringLiteral("false")}));
    auto empty = std::make_shared<Outcome>();
    // An empty id fails at once.
    service->deleteEntry(QString(), record(empty));
    ASSERT_TRUE(empty->done());
    EXPECT_FALSE(empty->success);
}

TEST_F(MetaWeblog, IdentityAndTheHostedService)
{
    auto a = account();
    auto b = account();
    // Two accounts with the same settings are equal, and a different user name makes them unequal.
    EXPECT_TRUE(a->isEqual(*b));
    b->setUsername(QStringLiteral("other"));
    EXPECT_FALSE(a->isEqual(*b));
    // Two default-constructed accounts are not equal to each other.
    EXPECT_FALSE(QPMetaWeblog().isEqual(QPMetaWeblog()));

    // The hosted domain comes from a setting. A subdomain of it counts as the hosted service,
    // which has no custom fields.
    ScopedSetting hosted(QPServiceSettings::WordPressHostedDomainKey, QStringLiteral("wordpress.example"));
    QPMetaWeblog onHosted(QUrl(QStringLiteral("https://ada.wordpress.example/xmlrpc.php")));
    EXPECT_TRUE(onHosted.isWordPressDotCom());
    EXPECT_FALSE(onHosted.hasCustomFieldsSupport());
    // A host that only ends in the same letters, with no dot in front of them, is not the hosted
    // service.
    QPMetaWeblog lookalike(QUrl(QStringLiteral("https://notwordpress.example/xmlrpc.php")));
    EXPECT_FALSE(lookalike.isWordPressDotCom());
    EXPECT_TRUE(lookalike.hasCustomFieldsSupport());
}

} // namespace

namespace {

// Runs the endpoint look-up of a typed address to its end.
std::pair<QUrl, platform::Error> lookUpEndpoint(const QString& typed)
{
    // Blocks until the callback runs or the wait times out.
    QUrl found;
    platform::Error error;
    bool done = false;
    QPMetaWeblog::xmlrpcEndpointURLForSite(typed, [&](const QUrl& endpoint, const platform::Error& e) {
        found = endpoint;
        error = e;
        done = true;
    });
    // EXPECT rather than ASSERT, because the helper returns a value. On timeout both parts come
    // back empty.
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, timeout)) << typed.toStdString();
    return {found, error};
}

} // namespace

// The password goes to an XML-RPC endpoint only when it is https, or plain http on exactly the
// host and port the user typed with "http://"; whatever a page or a blog list names otherwise is
// refused before anything is sent.
TEST_F(MetaWeblog, ThePasswordGoesOnlyToEndpointsTheUserPointedAt)
{
    const QString typedAuthority = QStringLiteral("127.0.0.1:%1").arg(site.peer.port());
    struct Rule {
        const char* name;
        const char* endpoint;
        bool allowed;
    };
    const QString port = QString::number(site.peer.port());
    // PORT is replaced with the site's port below. Over http, a different port, another name for
    // the same address, another scheme, or a missing host is refused.
    const Rule rules[] = {
        {"https anywhere", "https://blogs.example/xmlrpc.php", true},
        {"typed http host and port", "http://127.0.0.1:PORT/xmlrpc.php", true},
        {"typed host, other port", "http://127.0.0.1:1/xmlrpc.php", false},
        {"another host over http", "http://evil.example/xmlrpc.php", false},
        {"a name for the typed address", "http://localhost:PORT/xmlrpc.php", false},
        {"another scheme", "ftp://127.0.0.1:PORT/xmlrpc.php", false},
        {"no host", "http:///xmlrpc.php", false},
    };
    for (const Rule& rule : rules) {
        const QUrl endpoint(QString::fromLatin1(rule.endpoint).replace(QLatin1String("PORT"), port));
        // With the typed authority given, https passes, and so does http on exactly that
        // authority.
        EXPECT_EQ(QPMetaWeblog::endpointMayReceiveCredentials(endpoint, typedAuthority), rule.allowed) << rule.name;
        // Without an address typed with http:// only https passes.
        EXPECT_EQ(QPMetaWeblog::endpointMayReceiveCredentials(endpoint, QString()),
                  endpoint.scheme() == QLatin1String("https"))
            << rule.name;
    }
    // The address is trimmed, its admin path is cut, its host is lowered, and the default port 80
    // is added.
    EXPECT_EQ(QPMetaWeblog::plainHTTPAuthorityForTypedAddress(QStringLiteral(" http://Example.com/wp-admin/ ")),
              QStringLiteral("example.com:80"));
    EXPECT_TRUE(QPMetaWeblog::plainHTTPAuthorityForTypedAddress(QStringLiteral("example.com")).isEmpty());
    EXPECT_TRUE(QPMetaWeblog::plainHTTPAuthorityForTypedAddress(QStringLiteral("https://example.com")).isEmpty());

    // A page that names an endpoint on another host over http: refused, that host never asked.
    site.page(QStringLiteral("/elsewhere"),
              html("<link rel=\"pingback\" href=\"http://evil.example/xmlrpc.php\" />"));
    // A structured binding of the helper's pair; std::tie reassigns it below.
    auto [endpoint, error] = lookUpEndpoint(site.base() + QStringLiteral("/elsewhere"));
    EXPECT_TRUE(endpoint.isEmpty());
    EXPECT_EQ(error.domain, QPMetaWeblog::ErrorDomain);
    // -1007 is the refusal, and its text quotes the endpoint that was refused.
    EXPECT_EQ(error.code, -1007);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("http://evil.example/xmlrpc.php")));

    // Without a scheme the address is tried with https first: a site that speaks only TLS is found.
    RawPeer::Options options;
    options.ssl = tlsServerConfiguration();
    ASSERT_FALSE(options.ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
    // A second peer that speaks only TLS. Every GET gets a page naming its https endpoint, and
    // every other request gets the method list.
    RawPeer secure(options);
    const QString secureEndpoint = QStringLiteral("https://%1/xmlrpc.php").arg(hostOf(secure));
    secure.setHandler([&](const RecordedRequest& request, int) {
        if (request.method == "GET")
            return html("<link rel=\"pingback\" href=\"" + secureEndpoint.toUtf8() + "\" />");
        return xml(xmlrpcResponse(QVariantList{QStringLiteral("wp.getUsersBlogs")}));
    });
    // No scheme is typed, so https is tried first and reaches this peer.
    std::tie(endpoint, error) = lookUpEndpoint(hostOf(secure) + QStringLiteral("/blog"));
    EXPECT_EQ(endpoint, QUrl(secureEndpoint)) << error.localizedDescription().toStdString();
    // Exactly the page and the check: no plain http attempt came first.
    ASSERT_EQ(secure.requestCount(), 2);
    EXPECT_EQ(secure.requests().first().target, "/blog");

    // The plain http site is used when the user typed http:// explicitly.
    site.page(QStringLiteral("/plain"), html("<link rel=\"pingback\" href=\"" + site.endpoint().toString().toUtf8() + "\" />"));
    // The check on the plain site must now pass, so listMethods answers with a list.
    site.answer(QStringLiteral("system.listMethods"), [](const XMLRPCCall&) {
        return xml(xmlrpcResponse(QVariantList{QStringLiteral("wp.getUsersBlogs")}));
    });
    std::tie(endpoint, error) = lookUpEndpoint(site.base() + QStringLiteral("/plain"));
    EXPECT_EQ(endpoint, site.endpoint()) << error.localizedDescription().toStdString();

    // A blog list that moves the account to an http endpoint on another host: the next call that
    // would carry the password goes nowhere.
    site.answer(QStringLiteral("wp.getUsersBlogs"), [](const XMLRPCCall&) {
        return xml(xmlrpcResponse(QVariantList{blog(QStringLiteral("9"), QStringLiteral("Moved"),
                                                    QStringLiteral("http://evil.example/"),
                                                    QStringLiteral("http://evil.example/xmlrpc.php"))}));
    });
    // The sign-in itself goes to the site's endpoint; the account moves to the listed endpoint
    // only afterwards.
    auto service = std::make_shared<QPMetaWeblog>(site.endpoint());
    service->setBlogAddress(site.base());
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserBlogsWithUsername(kAda, QStringLiteral("s3cret"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome->success);
    EXPECT_EQ(service->xmlrpcEndpointURL(), QUrl(QStringLiteral("http://evil.example/xmlrpc.php")));
    // Counted on the peer, so any request at all would show, not only a decoded call.
    const int calls = site.peer.requestCount();
    outcome = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("x")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(outcome->success);
    // Refused before sending, with the same -1007.
    EXPECT_EQ(outcome->error.code, -1007);
    EXPECT_EQ(site.peer.requestCount(), calls);
    // The refusal is no refused password: it stays.
    EXPECT_EQ(service->password(), QStringLiteral("s3cret"));

    // An account stored before the rule keeps its plain http endpoint on its own host.
    platform::ArchivedObject archived = account()->encodeWithCoder();
    archived.values.remove(QStringLiteral("plainHTTPAuthority"));
    const auto restored = QPMetaWeblog::decodeWithCoder(archived);
    EXPECT_EQ(restored->plainHTTPAuthority(), typedAuthority);
}

// One user with sites on two ports of one host: https on one, plain http (typed with http://) on
// the other. Each site has its own account and its own password; the password given to one site
// never reaches the other.
TEST_F(MetaWeblog, SitesOnTwoPortsOfOneHostKeepTheirOwnPasswords)
{
    RawPeer::Options options;
    options.ssl = tlsServerConfiguration();
    ASSERT_FALSE(options.ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
    RawPeer secure(options);
    const QString secureBase = QStringLiteral("https://%1").arg(hostOf(secure));
    // The secure site's item under kAda is handed to the cleaner as well.
    keychain.add(QStringLiteral("Quillo: %1@%2").arg(kAda, secureBase), kAda);
    const QVariantList secureBlogs{blog(QStringLiteral("1"), QStringLiteral("Secure"), secureBase + QStringLiteral("/"),
                                        secureBase + QStringLiteral("/xmlrpc.php"))};
    // Any request to the secure peer gets its blog list, since the test only signs in there.
    secure.setHandler([&](const RecordedRequest&, int) { return xml(xmlrpcResponse(secureBlogs)); });
    site.answer(QStringLiteral("wp.getUsersBlogs"), [this](const XMLRPCCall&) {
        return xml(xmlrpcResponse(QVariantList{blog(QStringLiteral("1"), QStringLiteral("Plain"), site.base() + QStringLiteral("/"),
                                                    site.endpoint().toString())}));
    });
    site.answer(QStringLiteral("metaWeblog.newPost"), [](const XMLRPCCall&) { return xml(xmlrpcResponse(QStringLiteral("5"))); });

    // The endpoint is on https, and the blog address has no scheme.
    auto onSecure = std::make_shared<QPMetaWeblog>(QUrl(secureBase + QStringLiteral("/xmlrpc.php")));
    onSecure->setBlogAddress(hostOf(secure));
    auto outcome = std::make_shared<Outcome>();
    onSecure->retrieveUserBlogsWithUsername(kAda, QStringLiteral("secure-pw"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    // The password is stored under the https base, not under the plain site's item.
    EXPECT_EQ(KXKeychain::passwordForService(QStringLiteral("Quillo: %1@%2").arg(kAda, secureBase), kAda),
              QStringLiteral("secure-pw"));

    // The same user name and blog id on the plain site: another account, not yet signed in there.
    auto onPlain = std::make_shared<QPMetaWeblog>(site.endpoint());
    onPlain->setBlogAddress(site.base());
    onPlain->setUsername(kAda);
    auto plainBlog = QPMetaWeblogBlog::blogWithReplyMembers(
        blog(QStringLiteral("1"), QStringLiteral("Plain"), site.base() + QStringLiteral("/"), site.endpoint().toString()));
    onPlain->setBlogs({plainBlog});
    onPlain->setSelectedBlog(plainBlog);
    // Same user name and blog id, but another site, so it is a different account.
    EXPECT_FALSE(onPlain->isEqual(*onSecure));
    EXPECT_FALSE(onPlain->isAuthenticated());
    outcome = std::make_shared<Outcome>();
    onPlain->publishEntry(onPlain->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("x")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    // Asked for its password: no site refused it.
    EXPECT_EQ(outcome->error.code, -1008);
    // No call reached the plain site.
    EXPECT_TRUE(site.receivedCalls().isEmpty());

    // Signing in on the plain site keeps the secure site's password as it was.
    outcome = std::make_shared<Outcome>();
    onPlain->retrieveUserBlogsWithUsername(kAda, QStringLiteral("plain-pw"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome->success);
    outcome = std::make_shared<Outcome>();
    onPlain->publishEntry(onPlain->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("x")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    // No call to the plain site, the sign-in included, carried the secure password.
    for (const XMLRPCCall& call : site.receivedCalls())
        EXPECT_FALSE(call.parameters.contains(QStringLiteral("secure-pw"))) << call.method.toStdString();
    // Each account keeps its own password.
    EXPECT_EQ(onSecure->password(), QStringLiteral("secure-pw"));
    EXPECT_EQ(onPlain->password(), QStringLiteral("plain-pw"));
}

// Accounts stored when the keychain item was named by the host alone: the item moves to the one
// account that can own it; where two accounts of that user share the host, nobody can tell whose
// it is, so it stays and both ask for their password. An account's own item is never overwritten.
TEST_F(MetaWeblog, AHostOnlyPasswordMovesToTheOneAccountThatCanOwnIt)
{
    // The old item name holds the user and host only, with no scheme or port, so it could belong
    // to any site on 127.0.0.1.
    const QString hostOnly = QStringLiteral("Quillo: %1@127.0.0.1").arg(kAda);
    keychain.add(hostOnly, kAda);
    // A port on the same host other than the site's: 1, or 2 when the site is on 1. Nothing needs
    // to listen there; the port only gives a second account its own origin.
    const QString otherPortBase = QStringLiteral("http://127.0.0.1:%1").arg(site.peer.port() == 1 ? 2 : 1);
    keychain.add(QStringLiteral("Quillo: %1@%2").arg(kAda, otherPortBase), kAda);
    // Builds an old-style archive for an account whose endpoint lies on the given base.
    const auto storedAt = [this](const QString& base) { return archivedFromBefore(base); };

    struct Case {
        const char* name;
        bool twoAccounts;
        const char* ownPassword;  // already in the account's own item
        const char* expected;     // the first account's password after loading
        bool hostOnlyKept;
    };
    // With one account, it takes the host-only password and the item goes. With two accounts on
    // the host, the item stays and neither gets a password. An account that already has its own
    // item keeps its own password, and the host-only item still goes.
    const Case cases[] = {
        {"one account", false, nullptr, "host-pw", false},
        {"two ports of the host", true, nullptr, nullptr, true},
        {"own item kept", false, "own-pw", "own-pw", false},
    };
    for (const Case& c : cases) {
        // Each round starts without the account's own item and adds it when the case names one.
        KXKeychain::deletePasswordForService(site.item(kAda), kAda);
        if (c.ownPassword)
            ASSERT_TRUE(KXKeychain::setPassword(QString::fromLatin1(c.ownPassword), site.item(kAda), kAda));
        // Set anew each round, because the previous round may have moved or removed it.
        ASSERT_TRUE(KXKeychain::setPassword(QStringLiteral("host-pw"), hostOnly, kAda));
        QVariantList root{storedAt(site.base())};
        if (c.twoAccounts)
            root.append(storedAt(otherPortBase));
        // The archive is written where loadCurrentServices reads the stored services, and the
        // setting is put back when the round ends.
        ScopedSetting archive(QuilloPublishingController::PublishingServicesKey,
                              platform::KeyedArchiver::archivedDataWithRootObject(root));

        const auto loaded = QuilloPublishingController::loadCurrentServices();
        ASSERT_TRUE(loaded) << c.name;
        ASSERT_EQ(loaded->size(), c.twoAccounts ? 2 : 1) << c.name;
        const auto* first = dynamic_cast<const QPMetaWeblog*>(loaded->first().get());
        ASSERT_TRUE(first) << c.name;
        // Loading fills in the missing site origin from the endpoint's base.
        EXPECT_EQ(first->siteOrigin(), site.base()) << c.name;
        EXPECT_EQ(first->password(), c.expected ? QString::fromLatin1(c.expected) : QString()) << c.name;
        // Only accounts that could not be given a password ask for one.
        EXPECT_EQ(first->asksForPassword(), c.twoAccounts) << c.name;
        if (c.twoAccounts) {
            const auto* second = dynamic_cast<const QPMetaWeblog*>(loaded->last().get());
            EXPECT_EQ(second->siteOrigin(), otherPortBase) << c.name;
            EXPECT_TRUE(second->password().isNull()) << c.name;
            EXPECT_TRUE(second->asksForPassword()) << c.name;
            EXPECT_FALSE(loaded->first()->isEqual(*loaded->last())) << c.name;
        }
        EXPECT_EQ(KXKeychain::passwordForService(hostOnly, kAda).has_value(), c.hostOnlyKept) << c.name;
        // Removed so that the next round starts with a fresh item.
        KXKeychain::deletePasswordForService(hostOnly, kAda);
    }
}

// Two accounts that could own the host-only password: each asks for its password at its next use
// instead of being taken for refused, signing in settles it, and the host-only item goes once
// neither asks any more.
TEST_F(MetaWeblog, AccountsThatCouldOwnAHostOnlyPasswordAskForIt)
{
    const QString hostOnly = QStringLiteral("Quillo: %1@127.0.0.1").arg(kAda);
    keychain.add(hostOnly, kAda);
    const QString otherPortBase = QStringLiteral("http://127.0.0.1:%1").arg(site.peer.port() == 1 ? 2 : 1);
    const QString otherItem = QStringLiteral("Quillo: %1@%2").arg(kAda, otherPortBase);
    keychain.add(otherItem, kAda);
    KXKeychain::deletePasswordForService(site.item(kAda), kAda);
    ASSERT_TRUE(KXKeychain::setPassword(QStringLiteral("host-pw"), hostOnly, kAda));
    // Only the password site-pw signs in; the password is the call's second argument.
    site.answer(QStringLiteral("wp.getUsersBlogs"), [this](const XMLRPCCall& call) {
        if (call.parameters.value(1) != QStringLiteral("site-pw"))
            return xml(xmlrpcFault(403, QStringLiteral("Incorrect username or password.")));
        return xml(xmlrpcResponse(QVariantList{blog(QStringLiteral("1"), QStringLiteral("Notes"), site.base() + QStringLiteral("/"),
                                                    site.endpoint().toString())}));
    });
    site.answer(QStringLiteral("metaWeblog.newPost"), [](const XMLRPCCall&) { return xml(xmlrpcResponse(QStringLiteral("9"))); });

    // Loads services from an archive root. The setting exists only inside the lambda, so it is put
    // back after each load.
    const auto load = [&](const QVariantList& root) {
        ScopedSetting archive(QuilloPublishingController::PublishingServicesKey,
                              platform::KeyedArchiver::archivedDataWithRootObject(root));
        auto loaded = QuilloPublishingController::loadCurrentServices();
        EXPECT_TRUE(loaded && loaded->size() == 2);
        return loaded ? *loaded : QList<std::shared_ptr<QPPublishingService>>();
    };
    // Encodes the loaded services again, the same way they are stored.
    const auto archive = [](const QList<std::shared_ptr<QPPublishingService>>& services) {
        QVariantList root;
        for (const auto& service : services)
            root.append(QVariant::fromValue(std::static_pointer_cast<QPMetaWeblog>(service)->encodeWithCoder()));
        return root;
    };
    // Both accounts are in the form from before the site rule, on two ports of one host.
    auto services = load({archivedFromBefore(site.base()), archivedFromBefore(otherPortBase)});
    ASSERT_EQ(services.size(), 2);
    auto onSite = std::static_pointer_cast<QPMetaWeblog>(services.first());

    // Publishing asks for the password; nothing is sent and nothing is deleted.
    auto outcome = std::make_shared<Outcome>();
    onSite->publishEntry(onSite->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("x")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.domain, QPMetaWeblog::ErrorDomain);
    EXPECT_EQ(outcome->error.code, -1008);
    // Asking for a password is not treated as a refusal.
    EXPECT_FALSE(QPMetaWeblog::isMetaWeblogAuthenticationError(outcome->error));
    // The text names the user whose password is wanted.
    EXPECT_TRUE(outcome->error.localizedDescription().contains(kAda));
    EXPECT_TRUE(site.receivedCalls().isEmpty());
    // The host-only item is left untouched.
    EXPECT_EQ(KXKeychain::passwordForService(hostOnly, kAda), QStringLiteral("host-pw"));

    // Signing in with the password settles the account; it publishes again.
    outcome = std::make_shared<Outcome>();
    onSite->retrieveUserBlogsWithUsername(kAda, QStringLiteral("site-pw"), record(outcome));
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    // Signing in ends the asking.
    EXPECT_FALSE(onSite->asksForPassword());
    outcome = std::make_shared<Outcome>();
    onSite->publishEntry(onSite->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("x")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();

    // Stored and loaded again: the other account still asks, so the host-only item stays.
    services = load(archive(services));
    // After storing and reloading, the first account stays settled and the other still asks.
    ASSERT_EQ(services.size(), 2);
    EXPECT_FALSE(std::static_pointer_cast<QPMetaWeblog>(services.first())->asksForPassword());
    EXPECT_TRUE(std::static_pointer_cast<QPMetaWeblog>(services.last())->asksForPassword());
    EXPECT_EQ(KXKeychain::passwordForService(hostOnly, kAda), QStringLiteral("host-pw"));

    // Once the other has a password of its own too, nobody asks and the item goes.
    ASSERT_TRUE(std::static_pointer_cast<QPMetaWeblog>(services.last())->setPassword(QStringLiteral("other-pw")));
    // setPassword above gave the other account its own item, so this load finds nobody asking.
    services = load(archive(services));
    ASSERT_EQ(services.size(), 2);
    for (const auto& service : services)
        EXPECT_FALSE(std::static_pointer_cast<QPMetaWeblog>(service)->asksForPassword());
    // With nobody asking, loading removes the host-only item.
    EXPECT_FALSE(KXKeychain::passwordForService(hostOnly, kAda).has_value());
}
