// The XML-RPC client against loopback peers: an XML-RPC service on a route peer that reads calls
// with its own parser, and raw peers for faults, HTTP failures, odd bodies and queue limits.

#include "NetTestSupport.h"

#include "net/NetworkingErrors.h"
#include "net/xmlrpc/QNXMLRPCClient.h"
#include "net/xmlrpc/XMLRPCDefaultEncoder.h"
#include "net/xmlrpc/XMLRPCEventBasedParser.h"
#include "peers/RawPeer.h"
#include "peers/RoutePeer.h"
#include "support/ProcessMemory.h"

#include "platform/URLError.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace nettest;
using peers::RawPeer;
using peers::Reply;

namespace {

// ---- The peer's side: its own reading of calls and writing of replies --------------------------

QVariant readPeerValue(QXmlStreamReader& xml);

// Reads up to the end of the current element, collecting its text.
QString readPeerText(QXmlStreamReader& xml)
{
    // IncludeChildElements joins the text of nested elements instead of stopping with an error, so
    // a typed value wrapped in extra markup still reads as text.
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

// Positioned on a <value> start; reads the value and its end tag.
QVariant readPeerValue(QXmlStreamReader& xml)
{
    // This default is returned only when some start element was seen but no branch assigned a
    // value, for example an unknown type name.
    QVariant value = QStringLiteral("");
    bool typed = false;
    QString untyped;
    // The loop ends at this value's own end tag. Nested values are consumed by recursive calls, so
    // their end tags never reach this loop.
    while (xml.readNext() != QXmlStreamReader::EndElement || xml.name() != u"value") {
        if (xml.hasError())
            return {};
        // Text directly inside the value is collected, including any whitespace around a typed
        // element. It is used only when no type element appears.
        if (xml.tokenType() == QXmlStreamReader::Characters)
            untyped += xml.text();
        if (xml.tokenType() != QXmlStreamReader::StartElement)
            continue;
        typed = true;
        const QString type = xml.name().toString();
        if (type == u"string") {
            value = readPeerText(xml);
        } else if (type == u"i4" || type == u"int") {
            value = readPeerText(xml).toLongLong();
        } else if (type == u"boolean") {
            // Only the exact text "1" reads as true; "true" or "0" read as false.
            value = readPeerText(xml) == u"1";
        } else if (type == u"double") {
            value = readPeerText(xml).toDouble();
        } else if (type == u"base64") {
            value = QByteArray::fromBase64(readPeerText(xml).toLatin1());
        } else if (type == u"dateTime.iso8601") {
            // The format has no time zone. A date written any other way yields an invalid
            // QDateTime, and the comparison with the echoed value then fails.
            value = QDateTime::fromString(readPeerText(xml), QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
        } else if (type == u"nil") {
            // nil has no content, so skipCurrentElement consumes its end tag before the loop looks
            // for </value>.
            value = QVariant::fromValue(nullptr);
            xml.skipCurrentElement();
        } else if (type == u"array") {
            QVariantList list;
            // The outer loop enters <data> and the inner loop reads each <value>.
            // readNextStartElement returns false at an end tag, so each loop stops at its parent's
            // end.
            while (xml.readNextStartElement()) {   // <data>
                while (xml.readNextStartElement())   // <value>
                    list.append(readPeerValue(xml));
            }
            value = list;
        } else if (type == u"struct") {
            QVariantMap map;
            while (xml.readNextStartElement()) {   // <member>
                QString name;
                QVariant member;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"name")
                        name = readPeerText(xml);
                    else
                        member = readPeerValue(xml);
                }
                // A repeated member name replaces the earlier entry, and a member with no name is
                // stored under the empty key.
                map.insert(name, member);
            }
            value = map;
        }
    }
    // Bare text in a value with no type element is a string, so "<value>x</value>" reads as "x".
    return typed ? value : QVariant(untyped);
}

struct PeerCall {
    QString method;
    QVariantList parameters;
    // This stays false unless the whole body parsed without error, and serviceReply answers an
    // unreadable call with 400.
    bool readable = false;
};

PeerCall readPeerCall(const QByteArray& body)
{
    PeerCall call;
    QXmlStreamReader xml(body);
    // A body whose root is not methodCall is returned with readable still false.
    if (!xml.readNextStartElement() || xml.name() != u"methodCall")
        return call;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"methodName") {
            call.method = xml.readElementText();
        } else if (xml.name() == u"params") {
            while (xml.readNextStartElement()) {   // <param>
                while (xml.readNextStartElement())   // <value>
                    call.parameters.append(readPeerValue(xml));
            }
        } else {
            // Unknown elements are skipped whole, so their contents are never taken for a method
            // name or parameters.
            xml.skipCurrentElement();
        }
    }
    // A truncated body also leaves the reader with an error, so a cut-off call is unreadable too.
    call.readable = !xml.hasError();
    return call;
}

QByteArray peerValue(const QVariant& value)
{
    // Int and LongLong are both written as <int>, even beyond 32 bits; the sum 3000000003 is one
    // such value.
    switch (value.typeId()) {
    case QMetaType::Bool: return "<value><boolean>" + QByteArray(value.toBool() ? "1" : "0") + "</boolean></value>";
    case QMetaType::Int:
    case QMetaType::LongLong: return "<value><int>" + QByteArray::number(value.toLongLong()) + "</int></value>";
    case QMetaType::Double: return "<value><double>" + QByteArray::number(value.toDouble()) + "</double></value>";
    // Binary data goes out as base64 on one line, with no line breaks.
    case QMetaType::QByteArray: return "<value><base64>" + value.toByteArray().toBase64() + "</base64></value>";
    case QMetaType::QVariantList: {
        QByteArray text = "<value><array><data>\n";
        for (const QVariant& element : value.toList())
            text += peerValue(element) + "\n";
        return text + "</data></array></value>";
    }
    case QMetaType::QVariantMap: {
        QByteArray text = "<value><struct>\n";
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += "<member><name>" + it.key().toHtmlEscaped().toUtf8() + "</name>" + peerValue(it.value()) + "</member>\n";
        return text + "</struct></value>";
    }
    // Strings, invalid variants and any other type are written as escaped strings, so an echo with
    // no parameter returns an empty string.
    default: return "<value><string>" + value.toString().toHtmlEscaped().toUtf8() + "</string></value>";
    }
}

QByteArray peerResponse(const QVariant& value)
{
    // Whitespace and newlines between the elements require the client's parser to skip text
    // between tags.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <params>\n    <param>\n      " +
           peerValue(value) + "\n    </param>\n  </params>\n</methodResponse>\n";
}

QByteArray peerFault(const QByteArray& codeValue, const QByteArray& stringValue)
{
    // Both pieces are inserted as raw XML inside <value>, so tests can choose the type element, or
    // give none at all.
    return "<?xml version=\"1.0\"?>\n<methodResponse><fault><value><struct>"
           "<member><name>faultCode</name><value>" + codeValue + "</value></member>"
           "<member><name>faultString</name><value>" + stringValue + "</value></member>"
           "</struct></value></fault></methodResponse>";
}

// A small XML-RPC service: echo, add, listMethods, and a refused method.
peers::RoutePeer::Response serviceReply(const peers::RecordedRequest& request)
{
    const PeerCall call = readPeerCall(request.body);
    const peers::Headers xml{{"Content-Type", "text/xml; charset=UTF-8"}};
    if (!call.readable)
        return {400, {}, "unreadable call"};
    if (call.method == u"system.listMethods")
        return {200, xml, peerResponse(QVariantList{QStringLiteral("demo.echo"), QStringLiteral("demo.add")})};
    if (call.method == u"demo.echo")
        return {200, xml, peerResponse(call.parameters.value(0))};
    if (call.method == u"demo.add") {
        // The sum is a qlonglong, so 1 + 2 + 3000000000 does not overflow.
        qlonglong sum = 0;
        for (const QVariant& p : call.parameters)
            sum += p.toLongLong();
        return {200, xml, peerResponse(sum)};
    }
    if (call.method == u"demo.private")
        return {200, xml, peerFault("<int>403</int>", "<string>Forbidden</string>")};
    // The fault string names the requested method; FaultsReachTheFailureBlockAsXmlRpcErrors
    // expects this exact text back.
    return {200, xml, peerFault("<int>-32601</int>", "<string>server error. requested method " +
                                                          call.method.toUtf8() + " does not exist.</string>")};
}

// ---- The caller's side ---------------------------------------------------------------------------

struct CallOutcome : Outcome {
    QVariant value;
};

std::shared_ptr<CallOutcome> call(QNXMLRPCClient& client, const QString& method, const QVariantList& parameters)
{
    auto outcome = std::make_shared<CallOutcome>();
    client.callMethod(
        method, parameters,
        [outcome](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& value) {
            // The flag is ANDed with its current value, so a single callback off the main thread
            // makes it false for good.
            outcome->onMainThread = outcome->onMainThread && platform::Dispatch::isMainThread();
            outcome->value = value;
            ++outcome->successCalls;
        },
        [outcome](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            outcome->onMainThread = outcome->onMainThread && platform::Dispatch::isMainThread();
            outcome->error = error;
            ++outcome->failureCalls;
        });
    return outcome;
}

std::shared_ptr<CallOutcome> callAndWait(QNXMLRPCClient& client, const QString& method, const QVariantList& parameters)
{
    auto outcome = call(client, method, parameters);
    testsupport::waitUntil([&] { return outcome->done(); }, timeout);
    return outcome;
}

// Each call gets a fresh peer that answers once with the given reply, so no state carries over
// between calls.
std::shared_ptr<CallOutcome> callRawPeer(const Reply& reply, const QString& method = QStringLiteral("demo.any"))
{
    RawPeer peer;
    peer.enqueue(reply);
    QNXMLRPCClient client(peer.url("/xmlrpc.php"));
    auto outcome = callAndWait(client, method, {});
    // The remaining events run before the peer and client go out of scope, so late deliveries
    // still reach the outcome.
    drainEvents(50);
    return outcome;
}

} // namespace

TEST(XmlRpcClient, RequestsArePostsOfTheEncodedCall)
{
    QNXMLRPCClient client(QUrl(QStringLiteral("http://blog.test/xmlrpc.php")));
    // A new client runs up to four operations at once and sends only Accept-Encoding: gzip by
    // default.
    EXPECT_EQ(client.operationQueue().maxConcurrentOperationCount(), 4);
    EXPECT_EQ(client.defaultHeaders().size(), 1);
    EXPECT_EQ(client.defaultValueForHeader(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip"));

    const QVariantList parameters{QStringLiteral("1"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Hi")}}};
    const net::URLRequest request = client.requestWithMethod(QStringLiteral("metaWeblog.newPost"), parameters);
    EXPECT_EQ(request.url(), QUrl(QStringLiteral("http://blog.test/xmlrpc.php")));
    EXPECT_EQ(request.httpMethod(), QStringLiteral("POST"));
    EXPECT_EQ(request.allHTTPHeaderFields(),
              net::HTTPHeaderFields({{QStringLiteral("Accept-Encoding"), QStringLiteral("gzip")},
                                     {QStringLiteral("Content-Type"), QStringLiteral("text/xml")}}));
    XMLRPCDefaultEncoder encoder;
    encoder.setMethod(QStringLiteral("metaWeblog.newPost"), parameters);
    // The body is exactly the encoder's output for the same method and parameters, as UTF-8.
    EXPECT_EQ(request.httpBody(), encoder.encode().toUtf8());

    client.setAuthorizationHeaderWithToken(QStringLiteral("abc"));
    // The token form quotes the token inside Token token="...".
    EXPECT_EQ(client.requestWithMethod(QStringLiteral("m"), {}).valueForHTTPHeaderField(QStringLiteral("Authorization")),
              QStringLiteral("Token token=\"abc\""));
    client.setAuthorizationHeaderWithUsername(QStringLiteral("user"), QStringLiteral("pass"));
    // Setting a username and password replaces the token header with the Basic form.
    EXPECT_EQ(client.requestWithMethod(QStringLiteral("m"), {}).valueForHTTPHeaderField(QStringLiteral("Authorization")),
              QStringLiteral("Basic dXNlcjpwYXNz"));
    client.clearAuthorizationHeader();
    EXPECT_FALSE(client.requestWithMethod(QStringLiteral("m"), {}).allHTTPHeaderFields().contains(QStringLiteral("Authorization")));
    // A content type among the defaults is kept.
    client.setDefaultHeader(QStringLiteral("Content-Type"), QStringLiteral("application/xml"));
    // The default replaces text/xml instead of being added alongside it.
    EXPECT_EQ(client.requestWithMethod(QStringLiteral("m"), {}).valueForHTTPHeaderField(QStringLiteral("Content-Type")),
              QStringLiteral("application/xml"));
}

TEST(XmlRpcClient, CallsReachAnXmlRpcServiceAndReturnItsValues)
{
    peers::RoutePeer peer;
    peer.route("POST", QStringLiteral("/xmlrpc.php"), serviceReply);
    ASSERT_TRUE(peer.start());
    auto client = QNXMLRPCClient::clientWithXMLRPCEndpoint(peer.url("/xmlrpc.php"));

    auto methods = callAndWait(*client, QStringLiteral("system.listMethods"), {});
    ASSERT_TRUE(methods->succeeded()) << qPrintable(methods->error.localizedDescription());
    EXPECT_TRUE(methods->onMainThread);
    EXPECT_EQ(methods->value, QVariant(QVariantList{QStringLiteral("demo.echo"), QStringLiteral("demo.add")}));

    // 3000000000 does not fit in 32 bits. The peer returns 3000000003 in <int>, and the client
    // must give it back as a qlonglong rather than narrow it.
    auto sum = callAndWait(*client, QStringLiteral("demo.add"), {1, 2, qlonglong(3000000000LL)});
    ASSERT_TRUE(sum->succeeded()) << qPrintable(sum->error.localizedDescription());
    EXPECT_EQ(sum->value, QVariant(qlonglong(3000000003LL)));

    // The post covers characters to escape, a bool, a double, binary with CR LF and bytes above
    // 0x7F, and non-ASCII text. The echoed map must equal it field for field.
    const QVariantMap post{{QStringLiteral("title"), QStringLiteral("Fish & <Chips>")},
                           {QStringLiteral("published"), true},
                           {QStringLiteral("rating"), 4.5},
                           {QStringLiteral("image"), QByteArray("\x89PNG\r\n\x1a\n", 8).repeated(20)},
                           {QStringLiteral("categories"), QVariantList{QStringLiteral("food"), QStringLiteral("ünïcode")}}};
    auto echo = callAndWait(*client, QStringLiteral("demo.echo"), {post});
    ASSERT_TRUE(echo->succeeded()) << qPrintable(echo->error.localizedDescription());
    EXPECT_EQ(echo->value, QVariant(post));

    const QList<peers::RecordedRequest> requests = peer.requests();
    ASSERT_EQ(requests.size(), 3);
    const peers::RecordedRequest& last = requests.last();
    EXPECT_EQ(last.method, QByteArray("POST"));
    EXPECT_EQ(last.path(), QByteArray("/xmlrpc.php"));
    EXPECT_EQ(last.header("Content-Type"), QByteArray("text/xml"));
    EXPECT_EQ(last.header("Accept-Encoding"), QByteArray("gzip"));
    // The body the peer received equals what requestWithMethod builds for the same call, so
    // callMethod sends that encoding unchanged.
    EXPECT_EQ(last.body, client->requestWithMethod(QStringLiteral("demo.echo"), {post}).httpBody());
}

TEST(XmlRpcClient, FaultsReachTheFailureBlockAsXmlRpcErrors)
{
    peers::RoutePeer peer;
    peer.route("POST", QStringLiteral("/xmlrpc.php"), serviceReply);
    ASSERT_TRUE(peer.start());
    QNXMLRPCClient client(peer.url("/xmlrpc.php"));
    auto refused = callAndWait(client, QStringLiteral("demo.private"), {});
    ASSERT_TRUE(refused->failed());
    EXPECT_TRUE(refused->onMainThread);
    // The domain is "XMLRPC", the code comes from faultCode and the description from faultString.
    EXPECT_EQ(refused->error.domain, QStringLiteral("XMLRPC"));
    EXPECT_EQ(refused->error.code, 403);
    EXPECT_EQ(refused->error.localizedDescription(), QStringLiteral("Forbidden"));

    auto unknown = callAndWait(client, QStringLiteral("demo.nothing"), {});
    ASSERT_TRUE(unknown->failed());
    EXPECT_EQ(unknown->error.code, -32601);
    EXPECT_EQ(unknown->error.localizedDescription(),
              QStringLiteral("server error. requested method demo.nothing does not exist."));
}

TEST(XmlRpcClient, FaultCodesAreReadAs32BitIntegers)
{
    struct Case {
        QByteArray codeValue;
        QByteArray stringValue;
        qint64 code;
        QString description;   // null: no description in the user info
    };
    // Traced by case: "12abc" gives its leading digits, 12; "none" gives 0; 4294967295 wraps to -1
    // in 32 bits; an <int> faultString still becomes the text "77".
    const QList<Case> cases{
        {"<string>12abc</string>", "<string>text code</string>", 12, QStringLiteral("text code")},
        {"<string>none</string>", "<string>x</string>", 0, QStringLiteral("x")},
        {"<int>4294967295</int>", "<string>wraps</string>", -1, QStringLiteral("wraps")},
        {"<int>-5</int>", "<int>77</int>", -5, QStringLiteral("77")},
    };
    for (const Case& c : cases) {
        auto outcome = callRawPeer(Reply::http(200, {{"Content-Type", "text/xml"}}, peerFault(c.codeValue, c.stringValue)));
        ASSERT_TRUE(outcome->failed()) << c.codeValue.constData();
        EXPECT_EQ(outcome->error.domain, QStringLiteral("XMLRPC"));
        EXPECT_EQ(outcome->error.code, c.code) << c.codeValue.constData();
        EXPECT_EQ(outcome->error.userInfo.value(platform::LocalizedDescriptionKey).toString(), c.description);
    }
    // A fault without code or text: code 0 and an empty user info.
    auto bare = callRawPeer(Reply::http(200, {}, "<methodResponse><fault><value><struct></struct></value></fault></methodResponse>"));
    ASSERT_TRUE(bare->failed());
    EXPECT_EQ(bare->error.domain, QStringLiteral("XMLRPC"));
    EXPECT_EQ(bare->error.code, 0);
    EXPECT_TRUE(bare->error.userInfo.isEmpty());
}

TEST(XmlRpcClient, HttpFailuresPassThroughUnchanged)
{
    // A 500 reply fails with the networking error even when its body is a fault document.
    auto serverError = callRawPeer(Reply::http(500, {{"Content-Type", "text/xml"}}, peerFault("<int>403</int>", "<string>no</string>")));
    ASSERT_TRUE(serverError->failed());
    EXPECT_EQ(serverError->error.domain, QuilloNetworkingErrorDomain);
    EXPECT_EQ(serverError->error.code, platform::URLErrorBadServerResponse);

    // Nothing listening.
    quint16 closedPort = 0;
    {
        // The peer is destroyed at the end of the block, leaving its port with nothing listening.
        RawPeer gone;
        closedPort = gone.port();
    }
    QNXMLRPCClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/xmlrpc.php").arg(closedPort)));
    auto refused = callAndWait(client, QStringLiteral("m"), {});
    ASSERT_TRUE(refused->failed());
    // Only the domain is checked, since the exact code for an unreachable port is left to the URL
    // layer.
    EXPECT_EQ(refused->error.domain, platform::URLErrorDomain);
}

TEST(XmlRpcClient, ACallAnsweredWithARedirectIsNotRepeatedAsAGet)
{
    // Followed as a GET, the page at the new address would pass for the call's reply.
    for (const int status : {301, 302, 303, 307}) {
        SCOPED_TRACE(status);
        RawPeer peer;
        // The endpoint path answers with the redirect. Any other path answers with a document that
        // echoes the method and the start of the body, so the outcome shows how a redirect was
        // followed.
        peer.setHandler([status](const peers::RecordedRequest& request, int) {
            if (request.path() == "/xmlrpc.php")
                return Reply::http(status, {{"Location", "/moved.php"}, {"Content-Type", "text/plain"}}, "moved");
            return Reply::http(200, {{"Content-Type", "text/xml"}},
                               peerResponse(QString::fromLatin1(request.method + ' ' + request.body.left(30))));
        });
        QNXMLRPCClient client(peer.url("/xmlrpc.php"));
        auto outcome = callAndWait(client, QStringLiteral("demo.echo"), {QStringLiteral("x")});
        // 307 keeps the method and body, so the value starts with "POST <?xml".
        if (status == 307) {
            // The call itself goes on, body and all, to the same site.
            ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
            EXPECT_TRUE(outcome->value.toString().startsWith(QStringLiteral("POST <?xml"))) << qPrintable(outcome->value.toString());
            continue;
        }
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, QuilloNetworkingErrorDomain);
        EXPECT_EQ(outcome->error.code, platform::URLErrorBadServerResponse);
        // For 301, 302 and 303, exactly one request reached the peer, so the redirect was not
        // followed at all.
        EXPECT_EQ(peer.requestCount(), 1);
    }
}

TEST(XmlRpcClient, EmptyAndUnreadableRepliesFailAndValuelessDocumentsSucceedWithoutValue)
{
    // A body of nothing is no answer to a call: with a length of 0, or blanks only.
    const Reply emptyReplies[] = {
        Reply::http(200, {{"Content-Type", "text/xml"}}, ""),
        Reply::http(200, {{"Content-Type", "text/xml"}}, " \r\n\t "),
    };
    for (const Reply& reply : emptyReplies) {
        auto empty = callRawPeer(reply);
        // The trace shows the tail of the bytes the peer sends, to tell the two empty replies
        // apart.
        SCOPED_TRACE(reply.actions.first().bytes.right(60).constData());
        ASSERT_TRUE(empty->failed());
        EXPECT_EQ(empty->error.domain, QuilloNetworkingErrorDomain);
        EXPECT_EQ(empty->error.code, platform::URLErrorZeroByteResource);
        EXPECT_EQ(empty->error.localizedFailureReason(), QStringLiteral("The reply is empty."));
    }
    // A chunk size that cannot be read fails the transfer itself, first chunk or later: the call
    // never sees an empty or a shortened document.
    const QByteArray chunkedHead = Reply::head(200, {{"Content-Type", "text/xml"}, {"Transfer-Encoding", "chunked"}});
    const QByteArray document = peerResponse(QVariantList{QStringLiteral("a")});
    // The first chunk's size is 20 written in hex, followed by the first 20 bytes of the document.
    // The bad size then arrives as the second chunk.
    const QByteArray firstChunk = QByteArray::number(20, 16) + "\r\n" + document.left(20) + "\r\n";
    // The framings give a non-hex size, a negative size, sixteen f digits, a forty-digit size, and
    // a bad size after a valid first chunk.
    for (const QByteArray& framing : {chunkedHead + "zz\r\n" + document + "\r\n0\r\n\r\n",
                                      chunkedHead + "-1\r\n" + document + "\r\n0\r\n\r\n",
                                      chunkedHead + "ffffffffffffffff\r\n" + document + "\r\n0\r\n\r\n",
                                      chunkedHead + QByteArray(40, '1') + "\r\n" + document + "\r\n0\r\n\r\n",
                                      chunkedHead + firstChunk + "zz\r\n" + document.mid(20) + "\r\n0\r\n\r\n"}) {
        auto outcome = callRawPeer(Reply().send(framing));
        SCOPED_TRACE(framing.right(60).constData());
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, platform::URLErrorCannotParseResponse);
        EXPECT_EQ(outcome->error.localizedFailureReason(), QStringLiteral("The server’s reply has a chunk size that cannot be read."));
    }

    // A methodResponse without a param succeeds, and its value is an invalid QVariant.
    auto valueless = callRawPeer(Reply::http(200, {}, "<methodResponse><params></params></methodResponse>"));
    ASSERT_TRUE(valueless->succeeded());
    EXPECT_FALSE(valueless->value.isValid());

    // An HTML page, a truncated document, and a document declaring an external entity all fail to
    // parse instead of returning a value.
    for (const QByteArray& body :
         {QByteArray("<html><body>Database error<br></body></html>"),
          QByteArray("<methodResponse><params><param><value><string>cut"),
          QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                     "<methodResponse><params><param><value>&x;</value></param></params></methodResponse>")}) {
        auto outcome = callRawPeer(Reply::http(200, {{"Content-Type", "text/xml"}}, body));
        ASSERT_TRUE(outcome->failed()) << body.constData();
        EXPECT_EQ(outcome->error.domain, QuilloNetworkingErrorDomain);
        EXPECT_EQ(outcome->error.code, platform::URLErrorCannotParseResponse);
        EXPECT_FALSE(outcome->error.localizedFailureReason().isEmpty());
    }
}

TEST(XmlRpcClient, CompressedRepliesAreInflated)
{
    const QByteArray body = peerResponse(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    auto outcome = callRawPeer(Reply::http(200, {{"Content-Type", "text/xml"}, {"Content-Encoding", "gzip"}},
                                           peers::gzipCompress(body)));
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    EXPECT_EQ(outcome->value, QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(XmlRpcClient, AGzipBombFailsWithoutFillingMemory)
{
    // One GiB of zeros compresses to under 4 MiB, and the ASSERT checks this so that the reply
    // itself stays small.
    const QByteArray bomb = peers::gzipOfZeros(1024LL * 1024 * 1024);
    ASSERT_LT(bomb.size(), 4 * 1024 * 1024);
    RawPeer peer;
    peer.enqueue(Reply::http(200, {{"Content-Type", "text/xml"}, {"Content-Encoding", "gzip"}}, bomb));
    QNXMLRPCClient client(peer.url("/xmlrpc.php"));
    testsupport::resetPeakResident();
    // The baseline is read after the peak is reset, so the high-water mark measures only this
    // call.
    const qint64 baseline = testsupport::processMemoryKB("VmRSS");
    auto outcome = callAndWait(client, QStringLiteral("demo.any"), {});
    const qint64 peak = testsupport::processMemoryKB("VmHWM");
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
    EXPECT_EQ(outcome->error.code, platform::URLErrorCannotDecodeContentData);
    // Where either field cannot be read the memory check is skipped. Otherwise the peak may rise
    // by less than 100 MiB, which is 100*1024 kB.
    if (baseline > 0 && peak > 0)
        EXPECT_LT(peak - baseline, 100 * 1024) << "peak " << peak << " kB, baseline " << baseline << " kB";
}

TEST(XmlRpcClient, RepliesLargerThanTheClientTakesFailAsTheyArrive)
{
    // Blanks alone would read as an empty reply, and so as a call that returned nothing.
    const QByteArray blanks(1024 * 1024, ' ');
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "until the close");
        // The integer division plus 8 gives enough 1 MiB blocks for the total to exceed
        // maximumSize by more than seven blocks.
        const qint64 blocks = XMLRPCEventBasedParser::maximumSize / blanks.size() + 8;
        peers::Headers headers{{"Content-Type", "text/xml"}, {"Connection", "close"}};
        // In the announced case the Content-Length already exceeds the limit. Otherwise the body
        // simply runs until the peer closes the connection.
        if (announced)
            headers.append({"Content-Length", QByteArray::number(blocks * blanks.size())});
        auto outcome = callRawPeer(Reply().send(Reply::head(200, headers)).stream(blanks, blocks).close());
        ASSERT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcome->error.code, platform::URLErrorDataLengthExceedsMaximum);
    }
}

TEST(XmlRpcClient, RepliesDescribingMoreValuesThanTheirSizeAllowsFail)
{
    // Half a million empty values in four megabytes: each costs far more in memory than on the wire.
    const QByteArray emptyValues = "<methodResponse><params><param><value><array><data>" +
                                   QByteArray("<value/>").repeated(500000) +
                                   "</data></array></value></param></params></methodResponse>";
    auto bloated = callRawPeer(Reply::http(200, {{"Content-Type", "text/xml"}}, emptyValues));
    ASSERT_TRUE(bloated->failed());
    EXPECT_EQ(bloated->error.code, platform::URLErrorCannotParseResponse);

    // The same number of ordinary values is read.
    const QByteArray ordinary = "<methodResponse><params><param><value><array><data>" +
                                QByteArray("<value><int>7</int></value>").repeated(200000) +
                                "</data></array></value></param></params></methodResponse>";
    auto read = callRawPeer(Reply::http(200, {{"Content-Type", "text/xml"}}, ordinary));
    ASSERT_TRUE(read->succeeded()) << qPrintable(read->error.localizedDescription());
    EXPECT_EQ(read->value.toList().size(), 200000);
}

TEST(XmlRpcClient, AtMostFourCallsRunAtOnceAndCancellingReportsFailures)
{
    RawPeer peer;
    // index counts requests in arrival order. Stalled replies keep the first four operations
    // running without ever finishing.
    peer.setHandler([](const peers::RecordedRequest&, int index) {
        // The first four never answer; the later ones do.
        if (index < 4)
            return Reply().stall();
        return Reply::http(200, {{"Content-Type", "text/xml"}}, peerResponse(index));
    });
    QNXMLRPCClient client(peer.url("/xmlrpc.php"));
    QList<std::shared_ptr<CallOutcome>> outcomes;
    for (int i = 0; i < 5; ++i)
        outcomes.append(call(client, QStringLiteral("demo.slow"), {i}));
    ASSERT_TRUE(peer.waitForRequests(4, timeout));
    // After 300 ms there are still only four requests, while the queue holds all five operations.
    drainEvents(300);
    EXPECT_EQ(peer.requestCount(), 4) << "the fifth call waits for a free slot";
    EXPECT_EQ(client.operationQueue().operationCount(), 5);

    // Freeing one slot lets the fifth call through.
    client.operationQueue().operations().first()->cancel();
    ASSERT_TRUE(peer.waitForRequests(5, timeout));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes[4]->done() && outcomes[0]->done(); }, timeout));
    ASSERT_TRUE(outcomes[4]->succeeded()) << qPrintable(outcomes[4]->error.localizedDescription());
    // The peer answered request index 4 with the value 4, which the client returns as a qlonglong.
    EXPECT_EQ(outcomes[4]->value, QVariant(qlonglong(4)));
    ASSERT_TRUE(outcomes[0]->failed());
    EXPECT_EQ(outcomes[0]->error.code, platform::URLErrorCancelled);

    // cancelAllHTTPOperations ends the three stalled calls, and each reports a cancelled failure.
    client.cancelAllHTTPOperations();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes[1]->done() && outcomes[2]->done() && outcomes[3]->done(); },
                                       timeout));
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(outcomes[i]->failed()) << i;
        EXPECT_EQ(outcomes[i]->error.domain, platform::URLErrorDomain);
        EXPECT_EQ(outcomes[i]->error.code, platform::URLErrorCancelled);
    }
}
