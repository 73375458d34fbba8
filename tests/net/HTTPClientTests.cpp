// The HTTP client: base URL, default headers, query strings of nested parameters, form, JSON and
// property-list bodies, operation classes, cancelling, batches and archiving.

#include "NetTestSupport.h"

#include "net/NetworkingErrors.h"
#include "net/QNHTTPClient.h"
#include "net/QNJSONRequestOperation.h"
#include "net/QNQueryString.h"
#include "peers/RawPeer.h"
#ifdef QUILLO_HAVE_ROUTE_PEER
#include "peers/RoutePeer.h"
#endif

#include "platform/KeyedArchive.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace nettest;
using net::URLRequest;
using peers::RawPeer;
using peers::Reply;

TEST(QueryString, NestedParametersFlattenInKeyOrder)
{
    const QVariantMap parameters{{QStringLiteral("b"), QStringLiteral("x y")},
                                 {QStringLiteral("A"), QVariantList{QStringLiteral("1"), QStringLiteral("2")}},
                                 {QStringLiteral("c"), QVariantMap{{QStringLiteral("d"), QStringLiteral("e")}}}};
    EXPECT_EQ(QNURLEncodedQueryString(parameters, StringEncodings::UTF8), QStringLiteral("A[]=1&A[]=2&b=x%20y&c[d]=e"));
}

TEST(QueryString, EscapingNullValuesAndSets)
{
    struct Case {
        QVariantMap parameters;
        QString query;
    };
    const QList<Case> cases{
        {{{QStringLiteral("q"), QStringLiteral("a&b=c?d/e:f;g+h!i@j#k$l(m)n'o,p*q")}},
         QStringLiteral("q=a%26b%3Dc%3Fd%2Fe%3Af%3Bg%2Bh%21i%40j%23k%24l%28m%29n%27o%2Cp%2Aq")},
        {{{QStringLiteral("name"), QStringLiteral("Grüße ✓")}}, QStringLiteral("name=Gr%C3%BC%C3%9Fe%20%E2%9C%93")},
        {{{QStringLiteral("flag"), QVariant::fromValue(nullptr)}}, QStringLiteral("flag")},
        {{{QStringLiteral("n"), 3}, {QStringLiteral("r"), 2.5}, {QStringLiteral("t"), true}},
         QStringLiteral("n=3&r=2.5&t=1")},
        {{{QStringLiteral("s"), QVariant::fromValue(QNQueryStringSet{{QStringLiteral("1"), QStringLiteral("2")}})}},
         QStringLiteral("s=1&s=2")},
        {{{QStringLiteral("a.b[c]"), QStringLiteral("v.w[x]")}}, QStringLiteral("a.b[c]=v.w%5Bx%5D")},
        {{{QStringLiteral("B"), 1}, {QStringLiteral("a"), 2}, {QStringLiteral("C"), 3}}, QStringLiteral("a=2&B=1&C=3")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QNURLEncodedQueryString(c.parameters, StringEncodings::UTF8), c.query);
    EXPECT_EQ(QNURLEncodedQueryString({{QStringLiteral("k"), QStringLiteral("é")}}, StringEncodings::ISOLatin1),
              QStringLiteral("k=%E9"));
}

TEST(HTTPClient, BaseURLsGetAFinalSlashAndPathsResolveBelowThem)
{
    QNHTTPClient api(QUrl(QStringLiteral("http://example.test/api")));
    EXPECT_EQ(api.baseURL().toString(), QStringLiteral("http://example.test/api/"));
    EXPECT_EQ(api.requestWithMethod(QStringLiteral("GET"), QStringLiteral("posts")).url().toString(),
              QStringLiteral("http://example.test/api/posts"));
    QNHTTPClient bare(QUrl(QStringLiteral("http://example.test")));
    EXPECT_EQ(bare.baseURL().toString(), QStringLiteral("http://example.test"));
}

TEST(HTTPClient, GETParametersGoIntoTheQueryString)
{
    QNHTTPClient client(QUrl(QStringLiteral("http://example.test/")));
    const URLRequest withQuery =
        client.requestWithMethod(QStringLiteral("GET"), QStringLiteral("search?x=1"), {{QStringLiteral("q"), QStringLiteral("a&b")}});
    EXPECT_EQ(withQuery.url().toString(QUrl::FullyEncoded), QStringLiteral("http://example.test/search?x=1&q=a%26b"));
    const URLRequest plain =
        client.requestWithMethod(QStringLiteral("DELETE"), QStringLiteral("items"), {{QStringLiteral("id"), 7}});
    EXPECT_EQ(plain.url().toString(QUrl::FullyEncoded), QStringLiteral("http://example.test/items?id=7"));
    EXPECT_TRUE(plain.httpBody().isEmpty());
}

TEST(HTTPClient, QueryStringsReachTheServerAsWritten)
{
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Type", "text/plain"}}, "ok"));
    QNHTTPClient client(peer.url("/"));
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    client.getPath(QStringLiteral("find"),
                   {{QStringLiteral("b"), QStringLiteral("x y")},
                    {QStringLiteral("A"), QVariantList{QStringLiteral("1"), QStringLiteral("2")}},
                    {QStringLiteral("c"), QVariantMap{{QStringLiteral("d"), QStringLiteral("e")}}}},
                   [outcome](const auto&, const QVariant& object) {
                       outcome->responseObject = object;
                       ++outcome->successCalls;
                   },
                   [outcome](const auto&, const platform::Error& e) {
                       outcome->error = e;
                       ++outcome->failureCalls;
                   });
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, timeout));
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_EQ(outcome->responseObject.toByteArray(), QByteArray("ok"));
    ASSERT_EQ(peer.requestCount(), 1);
    EXPECT_EQ(peer.requests().first().target, QByteArray("/find?A[]=1&A[]=2&b=x%20y&c[d]=e"));
    EXPECT_EQ(peer.requests().first().method, QByteArray("GET"));
}

TEST(HTTPClient, BodiesForEachParameterEncoding)
{
    QNHTTPClient client(QUrl(QStringLiteral("http://example.test/")));
    const QVariantMap parameters{{QStringLiteral("a"), 1}};

    URLRequest form = client.requestWithMethod(QStringLiteral("POST"), QStringLiteral("p"), parameters);
    EXPECT_EQ(form.valueForHTTPHeaderField(QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    EXPECT_EQ(form.httpBody(), QByteArray("a=1"));
    EXPECT_EQ(form.url().toString(), QStringLiteral("http://example.test/p"));

    client.setParameterEncoding(QNJSONParameterEncoding);
    URLRequest json = client.requestWithMethod(QStringLiteral("PUT"), QStringLiteral("p"),
                                               {{QStringLiteral("a"), 1}, {QStringLiteral("list"), QVariantList{true, QStringLiteral("x")}}});
    EXPECT_EQ(json.valueForHTTPHeaderField(QStringLiteral("Content-Type")), QStringLiteral("application/json; charset=utf-8"));
    EXPECT_EQ(QJsonDocument::fromJson(json.httpBody()).toVariant().toMap(),
              (QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("list"), QVariantList{true, QStringLiteral("x")}}}));

    client.setParameterEncoding(QNPropertyListParameterEncoding);
    URLRequest plist = client.requestWithMethod(QStringLiteral("POST"), QStringLiteral("p"),
                                                {{QStringLiteral("name"), QStringLiteral("a<b")}, {QStringLiteral("n"), 2}});
    EXPECT_EQ(plist.valueForHTTPHeaderField(QStringLiteral("Content-Type")), QStringLiteral("application/x-plist; charset=utf-8"));
    EXPECT_EQ(plist.httpBody(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                           "\t<key>n</key>\n\t<integer>2</integer>\n"
                                           "\t<key>name</key>\n\t<string>a&lt;b</string>\n</dict>\n</plist>\n"));

    client.setStringEncoding(StringEncodings::ISOLatin1);
    client.setParameterEncoding(QNFormURLParameterEncoding);
    URLRequest latin = client.requestWithMethod(QStringLiteral("POST"), QStringLiteral("p"), {{QStringLiteral("k"), QStringLiteral("é")}});
    EXPECT_EQ(latin.valueForHTTPHeaderField(QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded; charset=iso-8859-1"));
    EXPECT_EQ(latin.httpBody(), QByteArray("k=%E9"));
}

TEST(HTTPClient, DefaultHeadersGoWithEveryRequest)
{
    QNHTTPClient client(QUrl(QStringLiteral("http://example.test/")));
    EXPECT_TRUE(client.defaultValueForHeader(QStringLiteral("User-Agent")).startsWith(QStringLiteral("Quillo/")));
    EXPECT_FALSE(client.defaultValueForHeader(QStringLiteral("Accept-Language")).isEmpty());
    client.setAuthorizationHeaderWithUsername(QStringLiteral("ann"), QStringLiteral("pässword"));
    EXPECT_EQ(client.defaultValueForHeader(QStringLiteral("Authorization")),
              QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("ann:pässword").toBase64()));
    client.setAuthorizationHeaderWithToken(QStringLiteral("abc"));
    EXPECT_EQ(client.defaultValueForHeader(QStringLiteral("Authorization")), QStringLiteral("Token token=\"abc\""));
    client.setDefaultHeader(QStringLiteral("X-Trace"), QStringLiteral("1"));
    const URLRequest request = client.requestWithMethod(QStringLiteral("GET"), QStringLiteral("r"));
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("x-trace")), QStringLiteral("1"));
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("Authorization")), QStringLiteral("Token token=\"abc\""));
    client.clearAuthorizationHeader();
    client.setDefaultHeader(QStringLiteral("X-Trace"), QString());
    EXPECT_TRUE(client.defaultValueForHeader(QStringLiteral("Authorization")).isNull());
    EXPECT_TRUE(client.defaultValueForHeader(QStringLiteral("X-Trace")).isNull());
}

TEST(HTTPClient, AcceptLanguageWeighsAtMostSixLanguages)
{
    EXPECT_EQ(QNHTTPClient::acceptLanguageHeader({QStringLiteral("de-DE"), QStringLiteral("en")}),
              QStringLiteral("de-DE;q=1, en;q=0.9"));
    const QString many = QNHTTPClient::acceptLanguageHeader(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
         QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")});
    EXPECT_EQ(many, QStringLiteral("a;q=1, b;q=0.9, c;q=0.8, d;q=0.7, e;q=0.6, f;q=0.5"));
}

TEST(HTTPClient, RegisteringOperationClasses)
{
    QNHTTPClient client(QUrl(QStringLiteral("http://example.test/")));
    EXPECT_FALSE(client.registerHTTPOperationClass(QNURLConnectionOperation::operationClass()));
    EXPECT_TRUE(client.registeredHTTPOperationClassNames().isEmpty());
    EXPECT_TRUE(client.registerHTTPOperationClass(QNHTTPRequestOperation::operationClass()));
    EXPECT_TRUE(client.registerHTTPOperationClass(QNJSONRequestOperation::operationClass()));
    EXPECT_TRUE(client.registerHTTPOperationClass(QNHTTPRequestOperation::operationClass()));
    EXPECT_EQ(client.registeredHTTPOperationClassNames(),
              (QStringList{QStringLiteral("QNHTTPRequestOperation"), QStringLiteral("QNJSONRequestOperation")}));
    client.unregisterHTTPOperationClass(QNHTTPRequestOperation::operationClass());
    EXPECT_EQ(client.registeredHTTPOperationClassNames(), QStringList{QStringLiteral("QNJSONRequestOperation")});
}

TEST(HTTPClient, OperationsTakeTheClientsCredentialAndTrustSettings)
{
    QNHTTPClient client(QUrl(QStringLiteral("http://example.test/")));
    client.setDefaultCredential({QStringLiteral("u"), QStringLiteral("p")});
    client.setDefaultSSLPinningMode(QNSSLPinningModeCertificate);
    client.setAllowsInvalidSSLCertificate(true);
    auto operation = client.HTTPRequestOperationWithRequest(client.requestWithMethod(QStringLiteral("GET"), QStringLiteral("x")),
                                                            nullptr, nullptr);
    EXPECT_EQ(operation->credential().user, QStringLiteral("u"));
    EXPECT_EQ(operation->SSLPinningMode(), QNSSLPinningModeCertificate);
    EXPECT_TRUE(operation->allowsInvalidSSLCertificate());
}

TEST(HTTPClient, CancellingByMethodAndPath)
{
    RawPeer peer;
    peer.setHandler([](const peers::RecordedRequest&, int) { return Reply().stall(); });
    QNHTTPClient client(peer.url("/api"));
    QList<std::shared_ptr<Outcome>> outcomes;
    QList<std::shared_ptr<QNHTTPRequestOperation>> operations;
    for (const auto& [method, path] : QList<QPair<QString, QString>>{{QStringLiteral("GET"), QStringLiteral("a")},
                                                                     {QStringLiteral("POST"), QStringLiteral("a")},
                                                                     {QStringLiteral("GET"), QStringLiteral("b")}}) {
        auto op = client.HTTPRequestOperationWithRequest(client.requestWithMethod(method, path), nullptr, nullptr);
        outcomes.append(observe(op));
        operations.append(op);
        client.enqueueHTTPRequestOperation(op);
    }
    ASSERT_TRUE(peer.waitForRequests(3, timeout));

    client.cancelAllHTTPOperationsWithMethod(QString(), QStringLiteral("a"));

    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes[0]->done() && outcomes[1]->done(); }, timeout));
    EXPECT_EQ(outcomes[0]->error.code, -999);
    EXPECT_EQ(outcomes[1]->error.code, -999);
    EXPECT_FALSE(operations[2]->isCancelled());
    client.operationQueue().cancelAllOperations();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes[2]->done(); }, timeout));
    EXPECT_TRUE(client.operationQueue().waitUntilAllOperationsAreFinished(timeout));
}

TEST(HTTPClient, BatchesReportProgressThenCompleteOnTheMainThread)
{
    RawPeer peer;
    peer.setHandler([](const peers::RecordedRequest& request, int) {
        return Reply::http(200, {{"Content-Type", "text/plain"}}, request.path());
    });
    QNHTTPClient client(peer.url("/"));
    QList<URLRequest> requests;
    for (int i = 0; i < 4; ++i)
        requests.append(client.requestWithMethod(QStringLiteral("GET"), QStringLiteral("item%1").arg(i)));
    QList<QPair<qint64, qint64>> progress;
    QList<std::shared_ptr<QNHTTPRequestOperation>> finished;
    bool completionOnMain = false;
    int completions = 0;
    client.enqueueBatchOfHTTPRequestOperationsWithRequests(
        requests, [&](qint64 done, qint64 total) { progress.append({done, total}); },
        [&](const QList<std::shared_ptr<QNHTTPRequestOperation>>& operations) {
            ++completions;
            completionOnMain = platform::Dispatch::isMainThread();
            finished = operations;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions == 1; }, timeout));
    EXPECT_TRUE(completionOnMain);
    ASSERT_EQ(progress.size(), 4);
    EXPECT_EQ(progress.last(), qMakePair(qint64(4), qint64(4)));
    ASSERT_EQ(finished.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(finished[i]->responseData(), QStringLiteral("/item%1").arg(i).toUtf8());
}

TEST(HTTPClient, JSONPostsReachARoutePeer)
{
#ifndef QUILLO_HAVE_ROUTE_PEER
    GTEST_SKIP() << "Qt HttpServer is not available";
#else
    peers::RoutePeer peer;
    peer.route("POST", QStringLiteral("/v1/posts"), [](const peers::RecordedRequest& request) {
        const QVariantMap sent = QJsonDocument::fromJson(request.body).toVariant().toMap();
        return peers::RoutePeer::Response{
            201, {{"Content-Type", "application/json"}},
            QJsonDocument::fromVariant(QVariantMap{{QStringLiteral("echo"), sent.value(QStringLiteral("title"))}}).toJson()};
    });
    ASSERT_TRUE(peer.start());
    QNHTTPClient client(peer.url("/v1"));
    client.registerHTTPOperationClass(QNJSONRequestOperation::operationClass());
    client.setParameterEncoding(QNJSONParameterEncoding);
    client.setDefaultHeader(QStringLiteral("Accept"), QStringLiteral("application/json"));
    client.setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer t0ken"));
    auto outcome = std::make_shared<Outcome>();
    client.postPath(QStringLiteral("posts"), {{QStringLiteral("title"), QStringLiteral("Hello")}},
                    [outcome](const auto&, const QVariant& json) {
                        outcome->responseObject = json;
                        ++outcome->successCalls;
                    },
                    [outcome](const auto&, const platform::Error& e) {
                        outcome->error = e;
                        ++outcome->failureCalls;
                    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, timeout));
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_EQ(outcome->responseObject.toMap().value(QStringLiteral("echo")).toString(), QStringLiteral("Hello"));
    ASSERT_EQ(peer.requestCount(), 1);
    EXPECT_EQ(peer.requests().first().header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(peer.requests().first().header("Authorization"), QByteArray("Bearer t0ken"));
#endif
}

TEST(HTTPClient, CredentialHeadersStayOutOfArchivesAndDescriptions)
{
    QNHTTPClient client(QUrl(QStringLiteral("https://api.example.test/v2")));
    client.setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer very-secret"));
    client.setDefaultHeader(QStringLiteral("X-Client"), QStringLiteral("quillo"));
    client.setParameterEncoding(QNJSONParameterEncoding);
    client.registerHTTPOperationClass(QNJSONRequestOperation::operationClass());

    const QByteArray archived = platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(client.encodeWithCoder()));
    EXPECT_FALSE(archived.contains("very-secret"));
    EXPECT_FALSE(client.description().contains(QStringLiteral("very-secret")));
    EXPECT_TRUE(client.description().contains(QStringLiteral("<redacted>")));

    auto unarchived = platform::KeyedUnarchiver::unarchivedRootObject(archived, {QStringLiteral("QNHTTPClient")});
    ASSERT_TRUE(unarchived.has_value());
    auto decoded = QNHTTPClient::decodeWithCoder(unarchived->value<platform::ArchivedObject>());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->baseURL(), client.baseURL());
    EXPECT_EQ(decoded->parameterEncoding(), QNJSONParameterEncoding);
    EXPECT_EQ(decoded->registeredHTTPOperationClassNames(), QStringList{QStringLiteral("QNJSONRequestOperation")});
    EXPECT_EQ(decoded->defaultValueForHeader(QStringLiteral("X-Client")), QStringLiteral("quillo"));
    EXPECT_TRUE(decoded->defaultValueForHeader(QStringLiteral("Authorization")).isNull());

    // A copy in memory keeps everything.
    auto copy = client.copy();
    EXPECT_EQ(copy->defaultValueForHeader(QStringLiteral("Authorization")), QStringLiteral("Bearer very-secret"));

    // The user information of a base address stays out as well.
    QNHTTPClient withUser(QUrl(QStringLiteral("https://annabel-user:pw-secret-42@api.example.test/v2/")));
    const QByteArray userArchive =
        platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(withUser.encodeWithCoder()));
    EXPECT_FALSE(userArchive.contains("pw-secret-42"));
    EXPECT_FALSE(userArchive.contains("annabel-user"));
    EXPECT_FALSE(withUser.description().contains(QStringLiteral("pw-secret-42")));
    auto back = QNHTTPClient::decodeWithCoder(
        platform::KeyedUnarchiver::unarchivedRootObject(userArchive, {QStringLiteral("QNHTTPClient")})->value<platform::ArchivedObject>());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->baseURL(), QUrl(QStringLiteral("https://api.example.test/v2/")));
}

// The last owner of a client may let go of it on a network thread while the main thread waits
// for that thread, as it does when the application ends: the client goes without the main
// thread's help, and a report that comes afterwards reaches nobody.
TEST(HTTPClient, AClientLetGoOfOnAnotherThreadWhileTheMainThreadWaitsGoesAtOnce)
{
    auto client = std::make_unique<QNHTTPClient>(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    client->setReachabilityStatusChangeBlock([](QNNetworkReachabilityStatus) {});
    std::promise<void> gone;
    std::future<void> done = gone.get_future();
    std::thread other([&client, &gone] {
        client.reset();
        gone.set_value();
    });
    const bool wentAtOnce = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A client that waited for the main thread is let go of now, so that the test can end.
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    other.join();
    EXPECT_TRUE(wentAtOnce);
    drainEvents();
}

TEST(HTTPClient, ReachabilityStartsUnknownAndOnlyEverReportsKnownStates)
{
    QNHTTPClient client(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    QList<QNNetworkReachabilityStatus> statuses;
    client.setReachabilityStatusChangeBlock([&](QNNetworkReachabilityStatus s) { statuses.append(s); });
    EXPECT_EQ(client.networkReachabilityStatus(), QNNetworkReachabilityStatusUnknown);
    drainEvents();
    for (QNNetworkReachabilityStatus s : statuses)
        EXPECT_TRUE(s == QNNetworkReachabilityStatusNotReachable || s == QNNetworkReachabilityStatusReachable);
    client.stopMonitoringNetworkReachability();
}
