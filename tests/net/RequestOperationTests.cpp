// HTTP and JSON request operations: acceptable status codes and content types, their exact
// error texts and user information, and JSON parsing.

#include "NetTestSupport.h"

#include "net/NetworkingErrors.h"
#include "net/QNHTTPClient.h"
#include "net/QNJSONRequestOperation.h"
#include "peers/RawPeer.h"


#include <gtest/gtest.h>

using namespace nettest;
using net::URLRequest;
using peers::RawPeer;
using peers::Reply;

// A 304 lies outside the default 200-299 set, so the operation fails even though the exchange
// itself completed, and the error's user information carries the failing URL, request and
// response.
TEST(HTTPRequestOperation, A304FailsWithTheStatusErrorAndTheExchangeInItsUserInformation)
{
    RawPeer peer;
    peer.enqueue(Reply::http(304, {{"ETag", "\"x\""}}));
    const URLRequest request(peer.url("/cached"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(request);

    auto outcome = run(operation);

    ASSERT_TRUE(outcome->failed());
    // The failure is expected to be delivered on the main thread, not on the queue's worker.
    EXPECT_TRUE(outcome->onMainThread);
    const platform::Error& e = outcome->error;
    EXPECT_EQ(e.domain, QStringLiteral("QuilloNetworkingErrorDomain"));
    EXPECT_EQ(e.code, -1011);
    EXPECT_EQ(e.localizedDescription(), QStringLiteral("Expected status code in (200-299), got 304"));
    EXPECT_EQ(e.userInfo.value(platform::URLErrorFailingURLErrorKey).toUrl(), peer.url("/cached"));
    const auto failingRequest = e.userInfo.value(QuilloNetworkingOperationFailingURLRequestErrorKey);
    // Convertibility is asserted before `value<URLRequest>()`, because a variant that cannot
    // convert yields a default-constructed request and the URL comparison would fail for the wrong
    // reason.
    ASSERT_TRUE(failingRequest.canConvert<URLRequest>());
    EXPECT_EQ(failingRequest.value<URLRequest>().url(), peer.url("/cached"));
    const auto failingResponse = e.userInfo.value(QuilloNetworkingOperationFailingURLResponseErrorKey);
    ASSERT_TRUE(failingResponse.canConvert<net::URLResponse>());
    EXPECT_EQ(failingResponse.value<net::URLResponse>().statusCode(), 304);
    EXPECT_EQ(failingResponse.value<net::URLResponse>().allHeaderFields().value(QStringLiteral("ETag")),
              QStringLiteral("\"x\""));
}

// The plain-text body of a failing response is copied verbatim into the recovery suggestion, while
// the description still names only the status code.
TEST(HTTPRequestOperation, ErrorBodiesBecomeTheRecoverySuggestion)
{
    RawPeer peer;
    peer.enqueue(Reply::http(500, {{"Content-Type", "text/plain"}}, "database on fire"));
    auto outcome = run(std::make_shared<QNHTTPRequestOperation>(URLRequest(peer.url("/boom"))));
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.localizedDescription(), QStringLiteral("Expected status code in (200-299), got 500"));
    EXPECT_EQ(outcome->error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString(),
              QStringLiteral("database on fire"));
}

TEST(HTTPRequestOperation, StatusCodeSetsAreWrittenAsRanges)
{
    // `withRange(200, 100)` covers 200 through 299 and prints as one run, `{200, 201, 204}` splits
    // into the run 200-201 and the lone 204, and an empty set prints as an empty string.
    EXPECT_EQ(QNIndexSet::withRange(200, 100).rangesDescription(), QStringLiteral("200-299"));
    EXPECT_EQ((QNIndexSet{200, 201, 204}).rangesDescription(), QStringLiteral("200-201,204"));
    EXPECT_EQ((QNIndexSet{7}).rangesDescription(), QStringLiteral("7"));
    EXPECT_EQ(QNIndexSet().rangesDescription(), QString());
}

// The content type is checked before the body is parsed, but only when there is a body: an HTML
// type with an empty body succeeds with no object, and a missing type is reported with nothing
// after "got ".
TEST(JSONRequestOperation, ContentTypeChecksComeBeforeParsing)
{
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        qint64 code;           // 0: success
        QString description;
    };
    const QList<Case> cases{
        {"wrong type with a body", "text/html", "<p>hi</p>", -1016,
         QStringLiteral("Expected content type {(application/json, text/javascript, text/json)}, got text/html")},
        {"wrong type, empty body", "text/html", "", 0, {}},
        {"no type at all", "", "{}", -1016,
         QStringLiteral("Expected content type {(application/json, text/javascript, text/json)}, got ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        peers::Headers headers;
        // The header is added only when the case names a type, so "no type at all" sends no
        // Content-Type line rather than an empty one.
        if (!c.contentType.isEmpty())
            headers.append({"Content-Type", c.contentType});
        peer.enqueue(Reply::http(200, headers, c.body));
        auto operation = std::make_shared<QNJSONRequestOperation>(URLRequest(peer.url("/typed")));
        auto outcome = run(operation);
        // A code of 0 marks a case that must succeed instead of failing with that code.
        if (c.code == 0) {
            ASSERT_TRUE(outcome->succeeded());
            EXPECT_FALSE(outcome->responseObject.isValid());
        } else {
            ASSERT_TRUE(outcome->failed());
            EXPECT_EQ(outcome->error.domain, QuilloNetworkingErrorDomain);
            EXPECT_EQ(outcome->error.code, c.code);
            EXPECT_EQ(outcome->error.localizedDescription(), c.description);
        }
    }
}

TEST(JSONRequestOperation, HandsTheParsedValueToTheSuccessBlockOnTheMainThread)
{
    RawPeer peer;
    // The charset parameter after the media type does not stop the type from matching
    // application/json.
    peer.enqueue(Reply::http(200, {{"Content-Type", "application/json; charset=utf-8"}},
                             R"({"name":"Quillo","tags":["a","b"],"count":3,"nothing":null})"));
    auto operation = std::make_shared<QNJSONRequestOperation>(URLRequest(peer.url("/doc")));
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_TRUE(outcome->onMainThread);
    const QVariantMap json = outcome->responseObject.toMap();
    EXPECT_EQ(json.value(QStringLiteral("name")).toString(), QStringLiteral("Quillo"));
    EXPECT_EQ(json.value(QStringLiteral("tags")).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(json.value(QStringLiteral("count")).toInt(), 3);
    // The getter returns the same parsed value that was handed to the success block.
    EXPECT_EQ(operation->responseJSON(), outcome->responseObject);
}

// A body of only whitespace counts as no content: the operation succeeds with no object and
// records no JSON error.
TEST(JSONRequestOperation, ASingleSpaceSucceedsWithNoObject)
{
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Type", "application/json"}}, " "));
    auto operation = std::make_shared<QNJSONRequestOperation>(URLRequest(peer.url("/space")));
    auto outcome = run(operation);
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_FALSE(outcome->responseObject.isValid());
    EXPECT_FALSE(operation->JSONError().isValid());
}

// Two operations fetch the same broken body: one is run directly, the other is built by the class
// factory with no success block and only a failure block.
TEST(JSONRequestOperation, InvalidJSONFailsWithTheParsersError)
{
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Type", "application/json"}}, "{\"unterminated\": [1, 2"));
    auto operation = std::make_shared<QNJSONRequestOperation>(URLRequest(peer.url("/broken")));
    // The failure JSON starts as a string so the test can see the failure block overwrite it with
    // an invalid variant.
    QVariant failureJSON = QStringLiteral("untouched");
    platform::Error failureError;
    int failures = 0;
    auto request = operation->request();
    auto viaClass = QNJSONRequestOperation::JSONRequestOperationWithRequest(
        request, nullptr,
        [&](const URLRequest&, const net::URLResponse& response, const platform::Error& error, const QVariant& json) {
            ++failures;
            failureError = error;
            failureJSON = json;
            EXPECT_EQ(response.statusCode(), 200);
        });
    // Each operation makes its own request, so the peer needs a second reply for `viaClass`.
    peer.enqueue(Reply::http(200, {{"Content-Type", "application/json"}}, "{\"unterminated\": [1, 2"));

    auto outcome = run(operation);
    // `viaClass` is started directly rather than through `run`, so its failure is observed by
    // polling the counter below.
    viaClass->start();

    ASSERT_TRUE(outcome->failed());
    // A parse failure keeps the parser's domain and code instead of being mapped into the
    // networking domain, and its debug description is exposed under its own key.
    EXPECT_EQ(outcome->error.domain, platform::CocoaErrorDomain);
    EXPECT_EQ(outcome->error.code, 3840);
    EXPECT_FALSE(outcome->error.userInfo.value(QuilloNetworkingJSONDebugDescriptionErrorKey).toString().isEmpty());
    EXPECT_EQ(operation->JSONError(), outcome->error);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failures == 1; }, timeout));
    EXPECT_EQ(failureError.code, 3840);
    EXPECT_FALSE(failureJSON.isValid());
}

// The JSON operation takes a request when its Accept header lists a JSON type, tolerating q
// parameters and surrounding spaces, or when its path ends in ".json" with any query ignored;
// "itemsjson" without the dot does not match, and the plain HTTP operation takes every request.
TEST(JSONRequestOperation, ChoosesRequestsByAcceptHeaderOrJSONPath)
{
    struct Case {
        QString url;
        QString accept;   // null: no header
        bool json;
    };
    const QList<Case> cases{
        {QStringLiteral("http://h/api/items"), QStringLiteral("text/html;q=0.9, application/json"), true},
        {QStringLiteral("http://h/api/items"), QStringLiteral(" text/javascript "), true},
        {QStringLiteral("http://h/api/items"), QStringLiteral("text/html"), false},
        {QStringLiteral("http://h/api/items"), QString(), false},
        {QStringLiteral("http://h/api/items.json"), QString(), true},
        {QStringLiteral("http://h/api/items.json?x=1"), QStringLiteral("text/html"), true},
        {QStringLiteral("http://h/api/itemsjson"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.url + QStringLiteral(" / ") + c.accept));
        URLRequest request{QUrl(c.url)};
        // A null string means no header at all, while any non-null string, even an empty one,
        // would be sent; the value comes before the field name in this setter.
        if (!c.accept.isNull())
            request.setValueForHTTPHeaderField(c.accept, QStringLiteral("Accept"));
        EXPECT_EQ(QNJSONRequestOperation::canProcessRequest(request), c.json);
        EXPECT_TRUE(QNHTTPRequestOperation::canProcessRequest(request));
    }

    // Through a client that registered the JSON operation.
    QNHTTPClient client(QUrl(QStringLiteral("http://127.0.0.1:9/api")));
    // Once the JSON class is registered, the client's factory picks it for requests it can
    // process, so a JSON default Accept header yields a JSON operation.
    ASSERT_TRUE(client.registerHTTPOperationClass(QNJSONRequestOperation::operationClass()));
    client.setDefaultHeader(QStringLiteral("Accept"), QStringLiteral("text/html;q=0.9, application/json"));
    auto operation = client.HTTPRequestOperationWithRequest(client.requestWithMethod(QStringLiteral("GET"), QStringLiteral("x")),
                                                            nullptr, nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<QNJSONRequestOperation>(operation));
    // With the Accept header cleared and a path that does not end in ".json", the registered JSON
    // class no longer matches and the factory falls back to the plain HTTP operation.
    client.setDefaultHeader(QStringLiteral("Accept"), QString());
    operation = client.HTTPRequestOperationWithRequest(client.requestWithMethod(QStringLiteral("GET"), QStringLiteral("x")),
                                                       nullptr, nullptr);
    EXPECT_FALSE(std::dynamic_pointer_cast<QNJSONRequestOperation>(operation));
}

namespace {

// A JSON operation answering for a class of the test's own. Classes live for the whole process,
// so a test that adds codes makes fresh ones and leaves the shipped classes as they were.
class OwnClassJSONOperation : public QNJSONRequestOperation {
public:
    OwnClassJSONOperation(const URLRequest& request, const QNOperationClass& operationClass)
        : QNJSONRequestOperation(request), m_class(operationClass)
    {
    }
    // Returning the test's class makes the operation look up acceptable status codes there instead
    // of on the shipped JSON class.
    const QNOperationClass& instanceClass() const override { return m_class; }

private:
    // The referenced class must outlive the operation; the test's classes are allocated once and
    // never freed, which keeps them valid.
    const QNOperationClass& m_class;
};

} // namespace

TEST(JSONRequestOperation, AddingAcceptableCodesChangesTheClassAndItsSubclassesOnly)
{
    // The counter gives every run fresh class names, so repeating the test in one process makes
    // NotModifiedJSON2 instead of reusing NotModifiedJSON1, whose codes were already changed.
    static int serial = 0;
    ++serial;
    const auto* parent = new QNOperationClass(QStringLiteral("NotModifiedJSON%1").arg(serial),
                                              &QNJSONRequestOperation::operationClass(), nullptr);
    const auto* child = new QNOperationClass(QStringLiteral("NotModifiedJSONChild%1").arg(serial), parent, nullptr);

    // A class answers its parent's codes until it gets its own.
    EXPECT_EQ(QNJSONRequestOperation::acceptableStatusCodes(), QNHTTPRequestOperation::acceptableStatusCodes());
    EXPECT_EQ(parent->acceptableStatusCodes(), QNJSONRequestOperation::acceptableStatusCodes());
    // Only the parent gets 304, yet the child sees it too because it has no codes of its own, and
    // 200 stays because the parent's set grows from the codes it inherited.
    parent->addAcceptableStatusCodes(QNIndexSet{304});
    for (const QNOperationClass* c : {parent, child}) {
        EXPECT_TRUE(c->acceptableStatusCodes().containsIndex(304));
        EXPECT_TRUE(c->acceptableStatusCodes().containsIndex(200));
    }
    // The shipped classes are untouched, so 304 still fails for them.
    EXPECT_FALSE(QNJSONRequestOperation::acceptableStatusCodes().containsIndex(304));
    EXPECT_FALSE(QNHTTPRequestOperation::acceptableStatusCodes().containsIndex(304));

    RawPeer peer;
    // Two replies are queued, one for each run below.
    peer.enqueue(Reply::http(304, {{"Content-Type", "application/json"}}));
    peer.enqueue(Reply::http(304, {{"Content-Type", "application/json"}}));
    auto outcome = run(std::make_shared<OwnClassJSONOperation>(URLRequest(peer.url("/not-modified")), *child));
    EXPECT_TRUE(outcome->succeeded());
    // The same 304 fails through the shipped JSON class, whose acceptable codes still end at 299.
    outcome = run(std::make_shared<QNJSONRequestOperation>(URLRequest(peer.url("/not-modified"))));
    EXPECT_TRUE(outcome->failed());
}
