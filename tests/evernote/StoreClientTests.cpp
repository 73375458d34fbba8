// The note-store and user-store clients over an in-memory transport: exact call encodings, result
// reading, and how declared exceptions, exception replies and missing results reach the caller.

#include "ThriftReplies.h"

#include "evernote/EDAMConstants.h"
#include "evernote/EDAMNoteStoreClient.h"
#include "evernote/EDAMUserStoreClient.h"

#include <gtest/gtest.h>

namespace {

// Both clients share one protocol over one in-memory transport, so a test sets a single canned
// reply and whichever client it calls writes into and reads from the same buffers. A fresh Fixture
// per test keeps written bytes and replies apart.
struct Fixture {
    // The transport is declared before the protocol because members initialise in declaration
    // order; swapped, the protocol would be built from a still-empty pointer.
    std::shared_ptr<MemoryTransport> transport = std::make_shared<MemoryTransport>();
    std::shared_ptr<ThriftBinaryProtocol> protocol = std::make_shared<ThriftBinaryProtocol>(transport);
    EDAMNoteStoreClient noteStore{protocol};
    EDAMUserStoreClient userStore{protocol};
};

// Builds the expected bytes of an outgoing call in the unversioned header form: the name length as
// eight hex digits, the name, message type 01 and sequence id 0, then the argument fields and a
// closing stop byte. For "getUser" the length 7 becomes "00000007"; for
// "setSharedNotebookRecipientSettings" 34 becomes "00000022".
QByteArray call(const char* name, const char* fields)
{
    const QByteArray n(name);
    return hex(QByteArray::number(n.size(), 16).rightJustified(8, '0')) + n + hex("01 00000000") + hex(fields) + hex("00");
}

// One parameter row: name labels the generated test, invoke makes exactly one client call on the
// fixture, and bytes is everything that call must write.
struct EncodingCase {
    const char* name;
    std::function<void(Fixture&)> invoke;
    QByteArray bytes;
};

class StoreClientEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(StoreClientEncoding, WritesTheCall)
{
    Fixture f;
    // Any reply will do: the encoding is what is checked.
    f.transport->setReply(exceptionMessage(QStringLiteral("x"), 1, QStringLiteral("ignored")));
    // The canned reply is an application exception, so every call throws after writing, whatever
    // its result type; this lets void, list and struct calls share one test body.
    EXPECT_THROW(GetParam().invoke(f), ThriftApplicationException);
    // The whole call must reach the transport in a single flush, before the reply is read.
    EXPECT_EQ(f.transport->flushes(), 1);
    // Comparing spaced hex strings rather than raw arrays makes a failure print the differing
    // bytes readably.
    EXPECT_EQ(f.transport->written().toHex(' '), GetParam().bytes.toHex(' '));
}

// A note with only its title set; in the createNote row it encodes as a struct holding one string
// field with id 2 and a stop, so unset note fields stay off the wire.
std::shared_ptr<EDAMNote> sampleNote()
{
    auto note = std::make_shared<EDAMNote>();
    note->setTitle(QStringLiteral("T"));
    return note;
}

// Type bytes are the Thrift binary codes: 02 bool, 06 i16, 08 i32, 0a i64, 0b string or binary, 0c
// struct, 0f list. Each argument takes the field id of its position, and a nullopt or nullptr
// argument is left out entirely, as the nil-token rows show with no field rather than an empty
// one.
const EncodingCase encodingCases[] = {
    {"listNotebooks", [](Fixture& f) { f.noteStore.listNotebooks(QStringLiteral("tok")); },
     call("listNotebooks", "0b 0001 00000003 746f6b")},
    {"listNotebooks_nil_token", [](Fixture& f) { f.noteStore.listNotebooks(std::nullopt); }, call("listNotebooks", "")},
    {"createNote", [](Fixture& f) { f.noteStore.createNote(QStringLiteral("t"), sampleNote()); },
     call("createNote", "0b 0001 00000001 74 0c 0002 0b 0002 00000001 54 00")},
    {"getNote_booleans",
     [](Fixture& f) { f.noteStore.getNote(QStringLiteral("t"), QStringLiteral("g"), true, false, true, false); },
     call("getNote", "0b 0001 00000001 74 0b 0002 00000001 67 02 0003 01 02 0004 00 02 0005 01 02 0006 00")},
    {"getResourceByHash_binary",
     [](Fixture& f) {
         // The explicit length 2 is needed because the data starts with a zero byte; without it
         // the QByteArray constructor would stop there and send an empty hash.
         f.noteStore.getResourceByHash(QStringLiteral("t"), QStringLiteral("n"), QByteArray("\x00\xff", 2), true, false, false);
     },
     call("getResourceByHash", "0b 0001 00000001 74 0b 0002 00000001 6e 0b 0003 00000002 00ff 02 0004 01 02 0005 00 02 0006 00")},
    {"setSharedNotebookRecipientSettings_int64",
     [](Fixture& f) {
         // 0x123456789a does not fit in 32 bits, so the expected 000000123456789a shows the upper
         // bytes are kept; the null third argument adds no field.
         f.noteStore.setSharedNotebookRecipientSettings(QStringLiteral("t"), 0x123456789all, nullptr);
     },
     call("setSharedNotebookRecipientSettings", "0b 0001 00000001 74 0a 0002 000000123456789a")},
    {"expungeSharedNotebooks_int64_list",
     [](Fixture& f) { f.noteStore.expungeSharedNotebooks(QStringLiteral("t"), QList<qint64>{1, -1}); },
     call("expungeSharedNotebooks", "0b 0001 00000001 74 0f 0002 0a 00000002 0000000000000001 ffffffffffffffff")},
    {"getPublicNotebook_userId_first",
     [](Fixture& f) { f.noteStore.getPublicNotebook(7, QStringLiteral("u")); },
     call("getPublicNotebook", "08 0001 00000007 0b 0002 00000001 75")},
    {"findNotes_struct_and_ints",
     [](Fixture& f) {
         // Only the filter's words field is set, so the nested struct carries field 3 alone; the
         // two ints follow as call fields 3 and 4, 10 as 0000000a and 50 as 00000032.
         auto filter = std::make_shared<EDAMNoteFilter>();
         filter->setWords(QStringLiteral("w"));
         f.noteStore.findNotes(QStringLiteral("t"), filter, 10, 50);
     },
     call("findNotes", "0b 0001 00000001 74 0c 0002 0b 0003 00000001 77 00 08 0003 0000000a 08 0004 00000032")},
    {"expungeNotes_string_list",
     [](Fixture& f) { f.noteStore.expungeNotes(QStringLiteral("t"), QStringList{"a"}); },
     call("expungeNotes", "0b 0001 00000001 74 0f 0002 0b 00000001 00000001 61")},
    {"checkVersion",
     [](Fixture& f) {
         // The expected bytes fix the two version constants at 0001 and 001b, that is 1 and 27,
         // written as i16 fields.
         f.userStore.checkVersion(QStringLiteral("c"), EDAMUserStoreConstants::EDAM_VERSION_MAJOR(),
                                  EDAMUserStoreConstants::EDAM_VERSION_MINOR());
     },
     call("checkVersion", "0b 0001 00000001 63 06 0002 0001 06 0003 001b")},
    {"getUser_nil_token", [](Fixture& f) { f.userStore.getUser(std::nullopt); }, call("getUser", "")},
    {"authenticateLongSession",
     [](Fixture& f) {
         f.userStore.authenticateLongSession(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("k"),
                                             QStringLiteral("s"), QStringLiteral("d"), QStringLiteral("D"), true);
     },
     call("authenticateLongSession", "0b 0001 00000001 75 0b 0002 00000001 70 0b 0003 00000001 6b 0b 0004 00000001 73"
                                     "0b 0005 00000001 64 0b 0006 00000001 44 02 0007 01")},
};

// The name generator turns each row's name into the test suffix, so names must stay unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StoreClientEncoding, ::testing::ValuesIn(encodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reply carries the result as a list in field 0; a has three fields set and b only its guid,
// and both come back as separate records in wire order.
TEST(StoreClients, ListNotebooksReturnsTheRecordsInOrder)
{
    Fixture f;
    EDAMNotebook a, b;
    a.setGuid(QStringLiteral("g1"));
    a.setName(QStringLiteral("One"));
    a.setDefaultNotebook(true);
    b.setGuid(QStringLiteral("g2"));
    f.transport->setReply(replyMessage(QStringLiteral("listNotebooks"), [&](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
        p.writeListBeginWithElementType(TSFieldTypeStruct, 2);
        ThriftProtocolUtil::writeObject(a, p);
        ThriftProtocolUtil::writeObject(b, p);
    }));
    const auto notebooks = f.noteStore.listNotebooks(QStringLiteral("t"));
    ASSERT_EQ(notebooks.size(), 2);
    EXPECT_EQ(notebooks[0]->name(), QStringLiteral("One"));
    EXPECT_EQ(notebooks[0]->defaultNotebook(), true);
    EXPECT_EQ(notebooks[1]->guid(), QStringLiteral("g2"));

    // The header name differs from the called method, and a list whose count is 0 needs nothing
    // after its header.
    f.transport->setReply(replyMessage(QStringLiteral("other name"), [](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
        p.writeListBeginWithElementType(TSFieldTypeStruct, 0);
    }));
    EXPECT_TRUE(f.noteStore.listNotebooks(QStringLiteral("t")).isEmpty()) << "an empty list, whatever the reply's name";
}

TEST(StoreClients, ScalarAndBinaryResults)
{
    Fixture f;
    // Binary results travel with the string wire type; the three bytes, including a leading zero,
    // must come back unchanged.
    f.transport->setReply(replyMessage(QStringLiteral("getResourceData"), [](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeString, 0);
        p.writeBinary(QByteArray("\x00\x01\x02", 3));
    }));
    EXPECT_EQ(f.noteStore.getResourceData(QStringLiteral("t"), QStringLiteral("g")), QByteArray("\x00\x01\x02", 3));

    f.transport->setReply(replyMessage(QStringLiteral("updateNotebook"), [](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeInt32, 0);
        p.writeI32(1234);
    }));
    EXPECT_EQ(f.noteStore.updateNotebook(QStringLiteral("t"), std::make_shared<EDAMNotebook>()), 1234);

    f.transport->setReply(replyMessage(QStringLiteral("checkVersion"), [](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeBoolean, 0);
        p.writeBool(true);
    }));
    EXPECT_TRUE(f.userStore.checkVersion(QStringLiteral("c"), 1, 27));

    f.transport->setReply(replyMessage(QStringLiteral("getNoteTagNames"), [](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
        p.writeListBeginWithElementType(TSFieldTypeString, 1);
        p.writeString(QStringLiteral("tag"));
    }));
    EXPECT_EQ(f.noteStore.getNoteTagNames(QStringLiteral("t"), QStringLiteral("g")), QStringList{"tag"});

    // The reply body writes no fields; unlike createNote below, a call with no result accepts
    // that.
    f.transport->setReply(replyMessage(QStringLiteral("emailNote"), [](ThriftBinaryProtocol&) {}));
    EXPECT_NO_THROW(f.noteStore.emailNote(QStringLiteral("t"), nullptr)) << "a call without result succeeds";
}

TEST(StoreClients, DeclaredExceptionsAreRaisedAsThemselves)
{
    Fixture f;
    EDAMUserException user;
    user.setErrorCode(3);
    user.setParameter(QStringLiteral("Note.title"));
    // Field 1 of the createNote reply is read as EDAMUserException.
    f.transport->setReply(replyMessage(QStringLiteral("createNote"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 1, user); }));
    try {
        f.noteStore.createNote(QStringLiteral("t"), sampleNote());
        FAIL();
    } catch (const EDAMUserException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("EDAMUserException"));
        // EDAMUserException carries no reason of its own, so reason() falls back to "unknown", the
        // same default exceptionWithName gives at the end of this file.
        EXPECT_EQ(e.reason(), QStringLiteral("unknown"));
        EXPECT_EQ(e.errorCode(), 3);
        EXPECT_EQ(e.parameter(), QStringLiteral("Note.title"));
    }

    // The same reply with a result as well: the result wins.
    f.transport->setReply(replyMessage(QStringLiteral("createNote"), [&](ThriftBinaryProtocol& p) {
        // Field 1 comes before field 0, so the exception has already been read when the result
        // arrives, and the call still returns the note.
        writeStructField(p, 1, user);
        writeStructField(p, 0, *sampleNote());
    }));
    EXPECT_EQ(f.noteStore.createNote(QStringLiteral("t"), sampleNote())->title(), QStringLiteral("T"));

    EDAMNotFoundException notFound;
    notFound.setIdentifier(QStringLiteral("Notebook.guid"));
    EDAMSystemException system;
    system.setErrorCode(4);
    system.setMessage(QStringLiteral("busy"));

    // For updateNotebook field 3 is the not-found exception; ids are per method, as the calls
    // below show with different numbering.
    f.transport->setReply(replyMessage(QStringLiteral("updateNotebook"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 3, notFound); }));
    EXPECT_THROW(f.noteStore.updateNotebook(QStringLiteral("t"), nullptr), EDAMNotFoundException);

    // Set UNS: field 2 is the not-found exception, field 3 the system exception.
    f.transport->setReply(replyMessage(QStringLiteral("createSharedNotebook"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 2, notFound); }));
    EXPECT_THROW(f.noteStore.createSharedNotebook(QStringLiteral("t"), nullptr), EDAMNotFoundException);
    f.transport->setReply(replyMessage(QStringLiteral("createSharedNotebook"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 3, system); }));
    try {
        f.noteStore.createSharedNotebook(QStringLiteral("t"), nullptr);
        FAIL();
    } catch (const EDAMSystemException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("busy"));
    }

    // getPublicUserInfo: field 1 is the not-found exception, field 3 the user exception.
    f.transport->setReply(replyMessage(QStringLiteral("getPublicUserInfo"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 1, notFound); }));
    EXPECT_THROW(f.userStore.getPublicUserInfo(QStringLiteral("u")), EDAMNotFoundException);
    f.transport->setReply(replyMessage(QStringLiteral("getPublicUserInfo"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 3, user); }));
    EXPECT_THROW(f.userStore.getPublicUserInfo(QStringLiteral("u")), EDAMUserException);

    // listNotebooks declares no not-found exception: such a field is skipped, and the result is missing.
    f.transport->setReply(replyMessage(QStringLiteral("listNotebooks"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 3, notFound); }));
    // Once the field is skipped no result remains, so the call fails as a missing result rather
    // than as not-found.
    EXPECT_THROW(f.noteStore.listNotebooks(QStringLiteral("t")), ThriftApplicationException);

    f.transport->setReply(replyMessage(QStringLiteral("revokeLongSession"), [](ThriftBinaryProtocol&) {}));
    // A call without a result accepts an empty reply, yet still raises a declared exception when
    // one is present.
    EXPECT_NO_THROW(f.userStore.revokeLongSession(QStringLiteral("t")));
    f.transport->setReply(replyMessage(QStringLiteral("revokeLongSession"), [&](ThriftBinaryProtocol& p) { writeStructField(p, 1, user); }));
    EXPECT_THROW(f.userStore.revokeLongSession(QStringLiteral("t")), EDAMUserException);
}

TEST(StoreClients, MissingResultAndExceptionReplies)
{
    Fixture f;
    f.transport->setReply(replyMessage(QStringLiteral("createNote"), [](ThriftBinaryProtocol&) {}));
    try {
        f.noteStore.createNote(QStringLiteral("t"), sampleNote());
        FAIL();
    } catch (const ThriftApplicationException& e) {
        // The missing-result kind carries a fixed name and a reason of the form "<method> failed:
        // unknown result".
        EXPECT_EQ(e.type(), ThriftApplicationException::MissingResult);
        EXPECT_EQ(e.name(), QStringLiteral("Missing result"));
        EXPECT_EQ(e.reason(), QStringLiteral("createNote failed: unknown result"));
    }

    // A result of the wrong wire type is skipped and counts as missing.
    f.transport->setReply(replyMessage(QStringLiteral("getNoteStoreUrl"), [](ThriftBinaryProtocol& p) {
        // getNoteStoreUrl's result is a string, so an i32 in field 0 does not match.
        p.writeFieldBeginWithName(QString(), TSFieldTypeInt32, 0);
        p.writeI32(5);
    }));
    try {
        f.userStore.getNoteStoreUrl(QStringLiteral("t"));
        FAIL();
    } catch (const ThriftApplicationException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("getNoteStoreUrl failed: unknown result"));
    }

    // The exception reply names createNote although listNotebooks is called; it is raised anyway,
    // with its name taken from type 1 and its reason from the message text.
    f.transport->setReply(exceptionMessage(QStringLiteral("createNote"), 1, QStringLiteral("no such call")));
    try {
        f.noteStore.listNotebooks(QStringLiteral("t"));
        FAIL();
    } catch (const ThriftApplicationException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("Unknown method"));
        EXPECT_EQ(e.reason(), QStringLiteral("no such call"));
        EXPECT_EQ(e.type(), 1);
    }

    // A list whose elements are not notebooks is refused, not handed on.
    f.transport->setReply(replyMessage(QStringLiteral("listNotebooks"), [](ThriftBinaryProtocol& p) {
        p.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
        p.writeListBeginWithElementType(TSFieldTypeInt32, 1);
        p.writeI32(1);
    }));
    // A wrong element type inside a matching list field is a protocol error, whereas a whole field
    // of the wrong type is skipped.
    EXPECT_THROW(f.noteStore.listNotebooks(QStringLiteral("t")), ThriftProtocolException);
}

TEST(StoreClients, HostileRepliesRaise)
{
    // After the empty reply, each entry begins with the same unversioned header, a 13-byte name
    // and type 02 or 03, and breaks off where its comment marks. The fourth claims 0x7fffffff
    // structs with none present, the sixth is an exception whose string length has its top bit
    // set, and the last is an HTML page.
    const QByteArray replies[] = {
        hex(""),
        hex("0000000d 6c6973744e6f7465626f6f6b73 02"),                         // header cut short
        hex("0000000d 6c6973744e6f7465626f6f6b73 02 00000000 0f 0000 0c"),     // list header cut short
        hex("0000000d 6c6973744e6f7465626f6f6b73 02 00000000 0f 0000 0c 7fffffff"),
        hex("0000000d 6c6973744e6f7465626f6f6b73 02 00000000 09 0005 00"),     // invalid field type
        hex("0000000d 6c6973744e6f7465626f6f6b73 03 00000000 0b 0001 ffffff00 00"),
        QByteArray("<html><body>Service unavailable</body></html>"),
    };
    for (const QByteArray& reply : replies) {
        SCOPED_TRACE(reply.toHex().toStdString());
        // A new fixture per reply keeps a failed read from affecting the next; SCOPED_TRACE prints
        // the reply's hex when an expectation fails.
        Fixture f;
        f.transport->setReply(reply);
        EXPECT_THROW(f.noteStore.listNotebooks(QStringLiteral("t")), ENException);
    }
}

TEST(ThriftApplicationExceptions, NamesAndWireForm)
{
    // Type 7 has no name of its own and reads as "Unknown", yet the numeric type is kept.
    EXPECT_EQ(ThriftApplicationException::exceptionWithType(7, QStringLiteral("r")).name(), QStringLiteral("Unknown"));
    EXPECT_EQ(ThriftApplicationException::exceptionWithType(7, QStringLiteral("r")).type(), 7);
    EXPECT_EQ(ThriftApplicationException::exceptionWithType(4, QString()).name(), QStringLiteral("Bad sequence ID"));

    const ThriftException plain = ThriftException::exceptionWithName(QStringLiteral("N"), QStringLiteral("R"));
    // With no error attached there is no userInfo, and the description is just "name: reason".
    EXPECT_FALSE(plain.userInfo().has_value());
    EXPECT_EQ(plain.description(), QStringLiteral("N: R"));
    EXPECT_EQ(ThriftException::exceptionWithName(QStringLiteral("N")).reason(), QStringLiteral("unknown"));
    // Attaching a platform error fills userInfo with one "error" key, exposes the error through
    // error(), and appends userInfo on a new indented line of the description.
    const ThriftTransportException withError = ThriftTransportException::exceptionWithReason(
        QStringLiteral("Could not make HTTP request"), platform::Error(platform::URLErrorDomain, -1004));
    ASSERT_TRUE(withError.userInfo().has_value());
    EXPECT_EQ(withError.userInfo()->keys(), QStringList{"error"});
    EXPECT_EQ(withError.error().code, -1004);
    EXPECT_TRUE(withError.description().startsWith(QStringLiteral("TTransportException: Could not make HTTP request\n  userInfo = ")));

    // Without a reason only field 2 is written; it reads back the same.
    const QByteArray bytes = thriftBytes([](ThriftBinaryProtocol& p) { ThriftApplicationException(5, QString()).write(p); });
    // The field 2 header, type 5 as an i32, then a stop; nothing is written for a null reason.
    EXPECT_EQ(bytes, hex("08 0002 00000005 00"));
    auto transport = std::make_shared<MemoryTransport>(bytes);
    ThriftBinaryProtocol protocol(transport);
    const auto back = ThriftApplicationException::read(protocol);
    EXPECT_EQ(back.type(), 5);
    EXPECT_TRUE(back.reason().isNull());

    // Field 1 with the wrong type is skipped; a stop alone gives code 0, "Unknown".
    transport->setReply(hex("08 0001 00000009 00"));
    EXPECT_TRUE(ThriftApplicationException::read(protocol).reason().isNull());
    transport->setReply(hex("00"));
    EXPECT_EQ(ThriftApplicationException::read(protocol).name(), QStringLiteral("Unknown"));
    // With a reason, the string field 1 comes first, length 1 and one byte, then the i32 field 2
    // and the stop.
    EXPECT_EQ(thriftBytes([](ThriftBinaryProtocol& p) { ThriftApplicationException(1, QStringLiteral("m")).write(p); }),
              hex("0b 0001 00000001 6d 08 0002 00000001 00"));
}

} // namespace
