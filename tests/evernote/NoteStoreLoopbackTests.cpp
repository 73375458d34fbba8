// The note-store client over the real HTTP transport against a loopback server that decodes the
// Thrift call it receives and answers with a reply, a declared exception, an exception reply or an
// HTTP failure.

#include "LoopbackHTTPServer.h"
#include "ThriftReplies.h"
#include "support/TestSupport.h"

#include "evernote/EDAMNoteStoreClient.h"
#include "evernote/ENQNURLConnectionOperation.h"
#include "evernote/ThriftHTTPClient.h"
#include "peers/RawPeer.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <atomic>
#include <thread>

namespace {

struct DecodedCall {
    QString name;
    qint32 type = 0;
    QString token;
    std::shared_ptr<EDAMNote> note;
};

DecodedCall decodeCall(const QByteArray& body)
{
    DecodedCall call;
    auto transport = std::make_shared<MemoryTransport>(body);
    ThriftBinaryProtocol p(transport);
    p.readMessageBeginReturningName(&call.name, &call.type, nullptr);
    p.readStructBeginReturningName(nullptr);
    for (;;) {
        qint32 type = 0, id = 0;
        p.readFieldBeginReturningName(nullptr, &type, &id);
        if (type == TSFieldTypeStop)
            break;
        if (id == 1 && type == TSFieldTypeString) {
            call.token = p.readString();
        } else if (id == 2 && type == TSFieldTypeStruct) {
            call.note = std::make_shared<EDAMNote>();
            ThriftProtocolUtil::readFromProtocol(p, *call.note);
        } else {
            ThriftProtocolUtil::skipType(type, p);
        }
    }
    return call;
}

// Keys in the large set and map a note store may send (each sent twice).
constexpr qint32 largeCollection = 40000;

// The note store of the tests: the token chooses the answer.
LoopbackResponse noteStore(const LoopbackRequest& request)
{
    const DecodedCall call = decodeCall(request.body);
    LoopbackResponse response;
    if (call.token == QLatin1String("expired")) {
        EDAMUserException e;
        e.setErrorCode(9);
        e.setParameter(QStringLiteral("authenticationToken"));
        response.body = replyMessage(call.name, [&](ThriftBinaryProtocol& p) { writeStructField(p, 1, e); });
    } else if (call.token == QLatin1String("system")) {
        EDAMSystemException e;
        e.setErrorCode(4);
        e.setMessage(QStringLiteral("Internal error"));
        response.body = replyMessage(call.name, [&](ThriftBinaryProtocol& p) { writeStructField(p, 2, e); });
    } else if (call.token == QLatin1String("crash")) {
        response.body = exceptionMessage(call.name, 6, QStringLiteral("boom"));
    } else if (call.token == QLatin1String("http401")) {
        response.status = 401;
        response.body = "Unauthorized";
    } else if (call.token == QLatin1String("html")) {
        response.contentType = "text/html";
        response.body = "<!DOCTYPE html><html><body>Maintenance</body></html>";
    } else if (call.token == QLatin1String("silent")) {
        response.delayMilliseconds = -1;
    } else if (call.name == QLatin1String("listNotebooks")) {
        EDAMNotebook first, second;
        first.setGuid(QStringLiteral("nb-1"));
        first.setName(QStringLiteral("Inbox"));
        first.setDefaultNotebook(true);
        second.setGuid(QStringLiteral("nb-2"));
        second.setName(QStringLiteral("Drafts \u00e9"));
        second.setDefaultNotebook(false);
        response.body = replyMessage(call.name, [&](ThriftBinaryProtocol& p) {
            p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
            p.writeListBeginWithElementType(TSFieldTypeStruct, 2);
            ThriftProtocolUtil::writeObject(first, p);
            ThriftProtocolUtil::writeObject(second, p);
        });
    } else if (call.name == QLatin1String("getNoteApplicationData")) {
        // Every key twice, the second time with another value: the set keeps one of each, the
        // map the later value.
        constexpr qint32 keys = largeCollection;
        response.body = replyMessage(call.name, [&](ThriftBinaryProtocol& p) {
            p.writeFieldBeginWithName(QString(), TSFieldTypeStruct, 0);
            p.writeFieldBeginWithName(QString(), TSFieldTypeSet, 1);
            p.writeSetBeginWithElementType(TSFieldTypeString, 2 * keys);
            for (qint32 round = 0; round < 2; ++round) {
                for (qint32 k = 0; k < keys; ++k)
                    p.writeString(QStringLiteral("key-%1").arg(k));
            }
            p.writeFieldBeginWithName(QString(), TSFieldTypeMap, 2);
            p.writeMapBeginWithKeyType(TSFieldTypeString, TSFieldTypeString, 2 * keys);
            for (qint32 round = 0; round < 2; ++round) {
                for (qint32 k = 0; k < keys; ++k) {
                    p.writeString(QStringLiteral("key-%1").arg(k));
                    p.writeString(QStringLiteral("value-%1-%2").arg(k).arg(round));
                }
            }
            p.writeFieldStop();
        });
    } else if (call.name == QLatin1String("createNote") && call.note) {
        auto created = call.note->copy();
        created->setGuid(QStringLiteral("note-guid"));
        created->setUpdateSequenceNum(42);
        response.body = replyMessage(call.name, [&](ThriftBinaryProtocol& p) { writeStructField(p, 0, *created); });
    } else {
        response.body = exceptionMessage(call.name, 1, QStringLiteral("Unknown method ") + call.name);
    }
    return response;
}

struct Client {
    explicit Client(const QUrl& url, int timeout = 0)
        : transport(std::make_shared<ThriftHTTPClient>(url, QString(), timeout)),
          protocol(std::make_shared<ThriftBinaryProtocol>(transport)), noteStore(protocol)
    {
    }
    std::shared_ptr<ThriftHTTPClient> transport;
    std::shared_ptr<ThriftBinaryProtocol> protocol;
    EDAMNoteStoreClient noteStore;
};

TEST(NoteStoreOverHTTP, ListsNotebooks)
{
    LoopbackHTTPServer server(noteStore);
    Client client(server.url());
    const auto notebooks = client.noteStore.listNotebooks(QStringLiteral("good"));
    ASSERT_EQ(notebooks.size(), 2);
    EXPECT_EQ(notebooks[0]->guid(), QStringLiteral("nb-1"));
    EXPECT_EQ(notebooks[0]->name(), QStringLiteral("Inbox"));
    EXPECT_EQ(notebooks[0]->defaultNotebook(), true);
    EXPECT_EQ(notebooks[1]->name(), QStringLiteral("Drafts \u00e9"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const LoopbackRequest& r = requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/shard/s1/notestore");
    EXPECT_EQ(r.header("Content-Type"), "application/x-thrift");
    EXPECT_EQ(r.header("Accept"), "application/x-thrift");
    EXPECT_EQ(r.header("User-Agent"), ThriftHTTPClient::createClientVersionString().toUtf8());
    EXPECT_TRUE(r.header("User-Agent").endsWith(';'));
    EXPECT_TRUE(r.header("User-Agent").contains(" iOS/"));
    EXPECT_EQ(r.body, hex("0000000d") + "listNotebooks" + hex("01 00000000 0b 0001 00000004") + "good" + hex("00"));
    EXPECT_TRUE(client.transport->requestData().isEmpty()) << "the buffer is emptied by the flush";
}

// A reply of some megabytes with a set and a map of tens of thousands of keys, each sent twice:
// each key is looked up once, not compared with every other (which took seconds for a few
// hundred kilobytes).
TEST(NoteStoreOverHTTP, ReadsLargeSetsAndMapsKeepingEachKeyOnce)
{
    LoopbackHTTPServer server(noteStore);
    Client client(server.url());
    const auto data = client.noteStore.getNoteApplicationData(QStringLiteral("good"), QStringLiteral("note"));
    ASSERT_TRUE(data);
    const auto keys = data->keysOnly();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->size(), largeCollection);
    EXPECT_TRUE(keys->contains(QStringLiteral("key-0")));
    EXPECT_TRUE(keys->contains(QStringLiteral("key-%1").arg(largeCollection - 1)));
    const auto map = data->fullMap();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), size_t(largeCollection));
    // In the order the keys first came, each with the value that came last.
    for (const qint32 k : {0, 1, largeCollection / 2, largeCollection - 1}) {
        EXPECT_EQ((*map)[size_t(k)].first.string(), QStringLiteral("key-%1").arg(k));
        EXPECT_EQ((*map)[size_t(k)].second.string(), QStringLiteral("value-%1-1").arg(k));
    }
    // Sets and maps compare by their contents, whatever the order.
    auto reversed = std::make_shared<EDAMLazyMap>();
    ThriftMap backwards(map->rbegin(), map->rend());
    reversed->setFullMap(backwards);
    reversed->setKeysOnly(*keys);
    EXPECT_TRUE(reversed->isEqualToRecord(*data));
    backwards.front().second = ThriftValue::fromString(QStringLiteral("other"));
    reversed->setFullMap(backwards);
    EXPECT_FALSE(reversed->isEqualToRecord(*data));
}

TEST(NoteStoreOverHTTP, CreatesANote)
{
    LoopbackHTTPServer server(noteStore);
    Client client(server.url());
    auto note = std::make_shared<EDAMNote>();
    note->setTitle(QStringLiteral("Title"));
    note->setContent(QStringLiteral("<en-note>x</en-note>"));
    note->setCreated(qint64(1700000000) * 1000);
    note->setNotebookGuid(QStringLiteral("nb-1"));
    note->setTagNames(QStringList{"a", "b"});
    const auto created = client.noteStore.createNote(QStringLiteral("good"), note);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->guid(), QStringLiteral("note-guid"));
    EXPECT_EQ(created->updateSequenceNum(), 42);
    EXPECT_EQ(created->title(), QStringLiteral("Title"));
    EXPECT_EQ(created->created(), qint64(1700000000) * 1000);
    EXPECT_EQ(created->tagNames(), (QStringList{"a", "b"}));

    const DecodedCall received = decodeCall(server.requests().first().body);
    EXPECT_EQ(received.name, QStringLiteral("createNote"));
    EXPECT_EQ(received.type, 1);
    ASSERT_TRUE(received.note);
    EXPECT_TRUE(received.note->isEqualToRecord(*note));
}

TEST(NoteStoreOverHTTP, MapsEveryKindOfFailure)
{
    LoopbackHTTPServer server(noteStore);

    try {
        Client(server.url()).noteStore.listNotebooks(QStringLiteral("expired"));
        FAIL();
    } catch (const EDAMUserException& e) {
        EXPECT_EQ(e.errorCode(), 9);
        EXPECT_EQ(e.parameter(), QStringLiteral("authenticationToken"));
    }
    try {
        Client(server.url()).noteStore.createNote(QStringLiteral("system"), std::make_shared<EDAMNote>());
        FAIL();
    } catch (const EDAMSystemException& e) {
        EXPECT_EQ(e.errorCode(), 4);
        EXPECT_EQ(e.message(), QStringLiteral("Internal error"));
    }
    try {
        Client(server.url()).noteStore.listNotebooks(QStringLiteral("crash"));
        FAIL();
    } catch (const ThriftApplicationException& e) {
        EXPECT_EQ(e.type(), 6);
        EXPECT_EQ(e.name(), QStringLiteral("Unknown"));
        EXPECT_EQ(e.reason(), QStringLiteral("boom"));
    }
    try {
        Client(server.url()).noteStore.listNotebooks(QStringLiteral("http401"));
        FAIL();
    } catch (const ThriftTransportException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("TTransportException"));
        EXPECT_EQ(e.reason(), QStringLiteral("Bad response from HTTP server: 401"));
    }
    EXPECT_THROW(Client(server.url()).noteStore.listNotebooks(QStringLiteral("html")), ThriftProtocolException);
    try {
        Client client(server.url());
        client.protocol->setMessageSizeLimit(4096);
        client.noteStore.listNotebooks(QStringLiteral("html"));
        FAIL();
    } catch (const ThriftProtocolException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Service did not return a Thrift structure"));
    }
    try {
        Client(server.url()).noteStore.getNoteContent(QStringLiteral("good"), QStringLiteral("g"));
        FAIL();
    } catch (const ThriftApplicationException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("Unknown method"));
    }
}

// A chunked reply whose chunk size cannot be read ends there, as far as the transfer tells: the
// call fails on what it then lacks (reading past the reply raises), never returns as if the store
// had answered.
TEST(NoteStoreOverHTTP, AReplyCutShortByAnUnreadableChunkSizeFails)
{
    EDAMNotebook notebook;
    notebook.setGuid(QStringLiteral("nb-1"));
    const QByteArray reply = replyMessage(QStringLiteral("listNotebooks"), [&](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
        p.writeListBeginWithElementType(TSFieldTypeStruct, 1);
        ThriftProtocolUtil::writeObject(notebook, p);
    });
    const QByteArray head = peers::Reply::head(200, {{"Content-Type", "application/x-thrift"},
                                                      {"Transfer-Encoding", "chunked"}});
    const QByteArray rest = "\r\n" + reply + "\r\n0\r\n\r\n";
    const QByteArray bodies[] = {
        "zz" + rest,
        "-1" + rest,
        "ffffffffffffffff" + rest,
        QByteArray(40, '1') + rest,
        QByteArray::number(8, 16) + "\r\n" + reply.left(8) + "\r\nzz\r\n" + reply.mid(8) + "\r\n0\r\n\r\n",
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.left(20).toHex().constData());
        peers::RawPeer peer;
        peer.enqueue(peers::Reply().send(head + body));
        EXPECT_THROW(Client(peer.url(QStringLiteral("/shard/s1/notestore"))).noteStore.listNotebooks(QStringLiteral("good")),
                     ENException);
    }
}

TEST(NoteStoreOverHTTP, ACallAnsweredWithARedirectIsNotRepeatedAsAGet)
{
    // Followed as a GET, the page at the new address would pass for the call's reply.
    for (const int status : {301, 302, 303}) {
        SCOPED_TRACE(status);
        LoopbackHTTPServer server([status](const LoopbackRequest& request) {
            if (request.method == "POST") {
                LoopbackResponse moved;
                moved.status = status;
                moved.extraHeaders = {{"Location", "/elsewhere"}};
                return moved;
            }
            LoopbackResponse page;
            page.body = replyMessage(QStringLiteral("listNotebooks"), [](ThriftBinaryProtocol& p) {
                p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
                p.writeListBeginWithElementType(TSFieldTypeStruct, 0);
            });
            return page;
        });
        try {
            Client(server.url()).noteStore.listNotebooks(QStringLiteral("good"));
            FAIL();
        } catch (const ThriftTransportException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("Bad response from HTTP server: %1").arg(status));
        }
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST(NoteStoreOverHTTP, SecondCallSendsOnlyItsOwnBytes)
{
    LoopbackHTTPServer server(noteStore);
    Client client(server.url());
    client.noteStore.listNotebooks(QStringLiteral("good"));
    client.noteStore.listNotebooks(QStringLiteral("good"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST(NoteStoreOverHTTP, UnreachableServer)
{
    QUrl url;
    {
        LoopbackHTTPServer server(noteStore);
        url = server.url();
    }
    try {
        Client(url).noteStore.listNotebooks(QStringLiteral("good"));
        FAIL();
    } catch (const ThriftTransportException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Could not make HTTP request"));
        EXPECT_EQ(e.error().domain, platform::URLErrorDomain);
        EXPECT_EQ(e.error().code, -1004);
    }
}

TEST(NoteStoreOverHTTP, CancelEndsAWaitingCall)
{
    LoopbackHTTPServer server(noteStore);
    Client client(server.url());
    std::atomic<bool> stop{false};
    std::thread canceller([&]() {
        QDeadlineTimer deadline(10000);
        while (!stop && server.requests().isEmpty() && !deadline.hasExpired())
            QThread::msleep(5);
        client.transport->cancel();
    });
    try {
        client.noteStore.listNotebooks(QStringLiteral("silent"));
        ADD_FAILURE() << "no exception";
    } catch (const ThriftTransportException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Could not make HTTP request"));
        EXPECT_EQ(e.error().code, -999);
    }
    stop = true;
    canceller.join();
    EXPECT_FALSE(client.transport->httpOperation());
}

TEST(NoteStoreOverHTTP, TimeOut)
{
    LoopbackHTTPServer server(noteStore);
    Client client(server.url(), 1);
    EXPECT_EQ(client.transport->newRequest().timeoutInterval, 1.0);
    EXPECT_EQ(Client(server.url()).transport->newRequest().timeoutInterval, ENURLRequest::DefaultTimeoutInterval);
    try {
        client.noteStore.listNotebooks(QStringLiteral("silent"));
        FAIL();
    } catch (const ThriftTransportException& e) {
        EXPECT_EQ(e.error().code, -1001);
    }
}

TEST(NoteStoreOverHTTP, ProgressArrivesOnTheMainThread)
{
    LoopbackHTTPServer server(noteStore);
    Client client(server.url());
    std::atomic<int> uploads{0}, downloads{0}, offMain{0};
    qint64 lastTotal = 0;
    client.transport->setUploadProgressBlock([&](qint64, qint64, qint64) {
        ++uploads;
        if (!platform::Dispatch::isMainThread())
            ++offMain;
    });
    client.transport->setDownloadProgressBlock([&](qint64 bytes, qint64 total, qint64 expected) {
        ++downloads;
        lastTotal = total;
        EXPECT_GT(bytes, 0);
        EXPECT_EQ(expected, client.transport->responseData().size());
        if (!platform::Dispatch::isMainThread())
            ++offMain;
    });
    client.noteStore.listNotebooks(QStringLiteral("good"));
    EXPECT_TRUE(testsupport::waitUntil([&]() { return downloads > 0 && uploads > 0; }));
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(lastTotal, client.transport->responseData().size());
}

TEST(HTTPTransport, ReadsPastTheReplyRaise)
{
    LoopbackHTTPServer server([](const LoopbackRequest&) {
        LoopbackResponse r;
        r.body = "";
        return r;
    });
    ThriftHTTPClient transport(server.url());
    transport.write("x", 0, 1);
    transport.flush();
    EXPECT_TRUE(transport.responseData().isEmpty());
    char byte;
    EXPECT_THROW(transport.readAll(&byte, 0, 1), ENException) << "an empty 200 reply is accepted; reading it is not";
    EXPECT_EQ(transport.responseDataOffset(), 0);
}

} // namespace
