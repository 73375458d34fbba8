// Every call of the note-store and user-store call tables: its wire name, its argument fields in
// order with their wire types, and whether it declares a result.

#include "ThriftReplies.h"

#include "evernote/EDAMNoteStoreClient.h"
#include "evernote/EDAMUserStoreClient.h"

#include <gtest/gtest.h>

namespace {

// Each case builds its own Fixture, so the reply queued on the transport and the bytes written to
// it never carry over from one call to the next. Both clients share one protocol over one
// in-memory transport, so whichever client a case calls writes to and reads from the same place.
struct Fixture {
    // Serves the queued reply to the clients and keeps everything they write, which the test reads
    // back afterwards through written().
    std::shared_ptr<MemoryTransport> transport = std::make_shared<MemoryTransport>();
    std::shared_ptr<ThriftBinaryProtocol> protocol = std::make_shared<ThriftBinaryProtocol>(transport);
    // Constructed with the shared protocol, so its calls go through the same transport as the user
    // store's.
    EDAMNoteStoreClient noteStore{protocol};
    EDAMUserStoreClient userStore{protocol};
};

// One row of the table: the message name the call must send, a lambda that makes the call, the
// expected wire types of its argument fields in field-id order, and whether the call is void.
struct CallCase {
    const char* wireName;
    // Takes the Fixture by reference so the lambda can reach whichever client its call belongs to;
    // its return value, if any, is dropped.
    std::function<void(Fixture&)> invoke;
    // Thrift binary type codes: 2 bool, 6 i16, 8 i32, 10 i64, 11 string or binary, 12 struct, 15
    // list. Entry n is the type expected for field id n + 1.
    std::vector<qint32> argumentTypes;
    // True for the six void calls (untagAll, emailNote, stopSharingNote, revokeLongSession,
    // inviteToBusiness, removeFromBusiness); these must accept a reply with no result field.
    bool returnsNothing;
};

// The argument values ("s", 1, true, default-constructed structs, one-element lists) are
// arbitrary, because only their wire types and order are checked. For example, getSyncChunk passes
// a string, two qint32 and a bool, so its row expects {11, 8, 8, 2}; getResourceByHash passes a
// QByteArray, which is also sent as type 11.
const CallCase callCases[] = {
    {"getSyncState", [](Fixture& f) { f.noteStore.getSyncState(QStringLiteral("s")); }, {11}, false},
    {"getSyncStateWithMetrics", [](Fixture& f) { f.noteStore.getSyncStateWithMetrics(QStringLiteral("s"), std::make_shared<EDAMClientUsageMetrics>()); }, {11, 12}, false},
    {"getSyncChunk", [](Fixture& f) { f.noteStore.getSyncChunk(QStringLiteral("s"), qint32(1), qint32(1), true); }, {11, 8, 8, 2}, false},
    {"getFilteredSyncChunk", [](Fixture& f) { f.noteStore.getFilteredSyncChunk(QStringLiteral("s"), qint32(1), qint32(1), std::make_shared<EDAMSyncChunkFilter>()); }, {11, 8, 8, 12}, false},
    {"getLinkedNotebookSyncState", [](Fixture& f) { f.noteStore.getLinkedNotebookSyncState(QStringLiteral("s"), std::make_shared<EDAMLinkedNotebook>()); }, {11, 12}, false},
    {"getLinkedNotebookSyncChunk", [](Fixture& f) { f.noteStore.getLinkedNotebookSyncChunk(QStringLiteral("s"), std::make_shared<EDAMLinkedNotebook>(), qint32(1), qint32(1), true); }, {11, 12, 8, 8, 2}, false},
    {"listNotebooks", [](Fixture& f) { f.noteStore.listNotebooks(QStringLiteral("s")); }, {11}, false},
    {"listPublishedBusinessNotebooks", [](Fixture& f) { f.noteStore.listPublishedBusinessNotebooks(QStringLiteral("s")); }, {11}, false},
    {"getNotebook", [](Fixture& f) { f.noteStore.getNotebook(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getDefaultNotebook", [](Fixture& f) { f.noteStore.getDefaultNotebook(QStringLiteral("s")); }, {11}, false},
    {"createNotebook", [](Fixture& f) { f.noteStore.createNotebook(QStringLiteral("s"), std::make_shared<EDAMNotebook>()); }, {11, 12}, false},
    {"updateNotebook", [](Fixture& f) { f.noteStore.updateNotebook(QStringLiteral("s"), std::make_shared<EDAMNotebook>()); }, {11, 12}, false},
    {"expungeNotebook", [](Fixture& f) { f.noteStore.expungeNotebook(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"listTags", [](Fixture& f) { f.noteStore.listTags(QStringLiteral("s")); }, {11}, false},
    {"listTagsByNotebook", [](Fixture& f) { f.noteStore.listTagsByNotebook(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getTag", [](Fixture& f) { f.noteStore.getTag(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"createTag", [](Fixture& f) { f.noteStore.createTag(QStringLiteral("s"), std::make_shared<EDAMTag>()); }, {11, 12}, false},
    {"updateTag", [](Fixture& f) { f.noteStore.updateTag(QStringLiteral("s"), std::make_shared<EDAMTag>()); }, {11, 12}, false},
    {"untagAll", [](Fixture& f) { f.noteStore.untagAll(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, true},
    {"expungeTag", [](Fixture& f) { f.noteStore.expungeTag(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"listSearches", [](Fixture& f) { f.noteStore.listSearches(QStringLiteral("s")); }, {11}, false},
    {"getSearch", [](Fixture& f) { f.noteStore.getSearch(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"createSearch", [](Fixture& f) { f.noteStore.createSearch(QStringLiteral("s"), std::make_shared<EDAMSavedSearch>()); }, {11, 12}, false},
    {"updateSearch", [](Fixture& f) { f.noteStore.updateSearch(QStringLiteral("s"), std::make_shared<EDAMSavedSearch>()); }, {11, 12}, false},
    {"expungeSearch", [](Fixture& f) { f.noteStore.expungeSearch(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"findNotes", [](Fixture& f) { f.noteStore.findNotes(QStringLiteral("s"), std::make_shared<EDAMNoteFilter>(), qint32(1), qint32(1)); }, {11, 12, 8, 8}, false},
    {"findNoteOffset", [](Fixture& f) { f.noteStore.findNoteOffset(QStringLiteral("s"), std::make_shared<EDAMNoteFilter>(), QStringLiteral("s")); }, {11, 12, 11}, false},
    {"findNotesMetadata", [](Fixture& f) { f.noteStore.findNotesMetadata(QStringLiteral("s"), std::make_shared<EDAMNoteFilter>(), qint32(1), qint32(1), std::make_shared<EDAMNotesMetadataResultSpec>()); }, {11, 12, 8, 8, 12}, false},
    {"findNoteCounts", [](Fixture& f) { f.noteStore.findNoteCounts(QStringLiteral("s"), std::make_shared<EDAMNoteFilter>(), true); }, {11, 12, 2}, false},
    {"getNote", [](Fixture& f) { f.noteStore.getNote(QStringLiteral("s"), QStringLiteral("s"), true, true, true, true); }, {11, 11, 2, 2, 2, 2}, false},
    {"getNoteApplicationData", [](Fixture& f) { f.noteStore.getNoteApplicationData(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getNoteApplicationDataEntry", [](Fixture& f) { f.noteStore.getNoteApplicationDataEntry(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11}, false},
    {"setNoteApplicationDataEntry", [](Fixture& f) { f.noteStore.setNoteApplicationDataEntry(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11, 11}, false},
    {"unsetNoteApplicationDataEntry", [](Fixture& f) { f.noteStore.unsetNoteApplicationDataEntry(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11}, false},
    {"getNoteContent", [](Fixture& f) { f.noteStore.getNoteContent(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getNoteSearchText", [](Fixture& f) { f.noteStore.getNoteSearchText(QStringLiteral("s"), QStringLiteral("s"), true, true); }, {11, 11, 2, 2}, false},
    {"getResourceSearchText", [](Fixture& f) { f.noteStore.getResourceSearchText(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getNoteTagNames", [](Fixture& f) { f.noteStore.getNoteTagNames(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"createNote", [](Fixture& f) { f.noteStore.createNote(QStringLiteral("s"), std::make_shared<EDAMNote>()); }, {11, 12}, false},
    {"updateNote", [](Fixture& f) { f.noteStore.updateNote(QStringLiteral("s"), std::make_shared<EDAMNote>()); }, {11, 12}, false},
    {"deleteNote", [](Fixture& f) { f.noteStore.deleteNote(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"expungeNote", [](Fixture& f) { f.noteStore.expungeNote(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"expungeNotes", [](Fixture& f) { f.noteStore.expungeNotes(QStringLiteral("s"), QStringList{"a"}); }, {11, 15}, false},
    {"expungeInactiveNotes", [](Fixture& f) { f.noteStore.expungeInactiveNotes(QStringLiteral("s")); }, {11}, false},
    {"copyNote", [](Fixture& f) { f.noteStore.copyNote(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11}, false},
    {"listNoteVersions", [](Fixture& f) { f.noteStore.listNoteVersions(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getNoteVersion", [](Fixture& f) { f.noteStore.getNoteVersion(QStringLiteral("s"), QStringLiteral("s"), qint32(1), true, true, true); }, {11, 11, 8, 2, 2, 2}, false},
    {"getResource", [](Fixture& f) { f.noteStore.getResource(QStringLiteral("s"), QStringLiteral("s"), true, true, true, true); }, {11, 11, 2, 2, 2, 2}, false},
    {"getResourceApplicationData", [](Fixture& f) { f.noteStore.getResourceApplicationData(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getResourceApplicationDataEntry", [](Fixture& f) { f.noteStore.getResourceApplicationDataEntry(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11}, false},
    {"setResourceApplicationDataEntry", [](Fixture& f) { f.noteStore.setResourceApplicationDataEntry(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11, 11}, false},
    {"unsetResourceApplicationDataEntry", [](Fixture& f) { f.noteStore.unsetResourceApplicationDataEntry(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11}, false},
    {"updateResource", [](Fixture& f) { f.noteStore.updateResource(QStringLiteral("s"), std::make_shared<EDAMResource>()); }, {11, 12}, false},
    {"getResourceData", [](Fixture& f) { f.noteStore.getResourceData(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getResourceByHash", [](Fixture& f) { f.noteStore.getResourceByHash(QStringLiteral("s"), QStringLiteral("s"), QByteArray("b"), true, true, true); }, {11, 11, 11, 2, 2, 2}, false},
    {"getResourceRecognition", [](Fixture& f) { f.noteStore.getResourceRecognition(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getResourceAlternateData", [](Fixture& f) { f.noteStore.getResourceAlternateData(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getResourceAttributes", [](Fixture& f) { f.noteStore.getResourceAttributes(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getPublicNotebook", [](Fixture& f) { f.noteStore.getPublicNotebook(qint32(1), QStringLiteral("s")); }, {8, 11}, false},
    {"createSharedNotebook", [](Fixture& f) { f.noteStore.createSharedNotebook(QStringLiteral("s"), std::make_shared<EDAMSharedNotebook>()); }, {11, 12}, false},
    {"shareNotebook", [](Fixture& f) { f.noteStore.shareNotebook(QStringLiteral("s"), std::make_shared<EDAMSharedNotebook>(), QStringLiteral("s")); }, {11, 12, 11}, false},
    {"updateSharedNotebook", [](Fixture& f) { f.noteStore.updateSharedNotebook(QStringLiteral("s"), std::make_shared<EDAMSharedNotebook>()); }, {11, 12}, false},
    {"setSharedNotebookRecipientSettings", [](Fixture& f) { f.noteStore.setSharedNotebookRecipientSettings(QStringLiteral("s"), qint64(1), std::make_shared<EDAMSharedNotebookRecipientSettings>()); }, {11, 10, 12}, false},
    {"sendMessageToSharedNotebookMembers", [](Fixture& f) { f.noteStore.sendMessageToSharedNotebookMembers(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringList{"a"}); }, {11, 11, 11, 15}, false},
    {"listSharedNotebooks", [](Fixture& f) { f.noteStore.listSharedNotebooks(QStringLiteral("s")); }, {11}, false},
    {"expungeSharedNotebooks", [](Fixture& f) { f.noteStore.expungeSharedNotebooks(QStringLiteral("s"), QList<qint64>{1}); }, {11, 15}, false},
    {"createLinkedNotebook", [](Fixture& f) { f.noteStore.createLinkedNotebook(QStringLiteral("s"), std::make_shared<EDAMLinkedNotebook>()); }, {11, 12}, false},
    {"updateLinkedNotebook", [](Fixture& f) { f.noteStore.updateLinkedNotebook(QStringLiteral("s"), std::make_shared<EDAMLinkedNotebook>()); }, {11, 12}, false},
    {"listLinkedNotebooks", [](Fixture& f) { f.noteStore.listLinkedNotebooks(QStringLiteral("s")); }, {11}, false},
    {"expungeLinkedNotebook", [](Fixture& f) { f.noteStore.expungeLinkedNotebook(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"authenticateToSharedNotebook", [](Fixture& f) { f.noteStore.authenticateToSharedNotebook(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"getSharedNotebookByAuth", [](Fixture& f) { f.noteStore.getSharedNotebookByAuth(QStringLiteral("s")); }, {11}, false},
    {"emailNote", [](Fixture& f) { f.noteStore.emailNote(QStringLiteral("s"), std::make_shared<EDAMNoteEmailParameters>()); }, {11, 12}, true},
    {"shareNote", [](Fixture& f) { f.noteStore.shareNote(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, false},
    {"stopSharingNote", [](Fixture& f) { f.noteStore.stopSharingNote(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, true},
    {"authenticateToSharedNote", [](Fixture& f) { f.noteStore.authenticateToSharedNote(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11}, false},
    {"findRelated", [](Fixture& f) { f.noteStore.findRelated(QStringLiteral("s"), std::make_shared<EDAMRelatedQuery>(), std::make_shared<EDAMRelatedResultSpec>()); }, {11, 12, 12}, false},
    {"findInBusiness", [](Fixture& f) { f.noteStore.findInBusiness(QStringLiteral("s"), std::make_shared<EDAMBusinessQuery>()); }, {11, 12}, false},
    {"checkVersion", [](Fixture& f) { f.userStore.checkVersion(QStringLiteral("s"), qint16(1), qint16(1)); }, {11, 6, 6}, false},
    {"getBootstrapInfo", [](Fixture& f) { f.userStore.getBootstrapInfo(QStringLiteral("s")); }, {11}, false},
    {"authenticate", [](Fixture& f) { f.userStore.authenticate(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), true); }, {11, 11, 11, 11, 2}, false},
    {"authenticateLongSession", [](Fixture& f) { f.userStore.authenticateLongSession(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), true); }, {11, 11, 11, 11, 11, 11, 2}, false},
    {"completeTwoFactorAuthentication", [](Fixture& f) { f.userStore.completeTwoFactorAuthentication(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")); }, {11, 11, 11, 11}, false},
    {"revokeLongSession", [](Fixture& f) { f.userStore.revokeLongSession(QStringLiteral("s")); }, {11}, true},
    {"authenticateToBusiness", [](Fixture& f) { f.userStore.authenticateToBusiness(QStringLiteral("s")); }, {11}, false},
    {"refreshAuthentication", [](Fixture& f) { f.userStore.refreshAuthentication(QStringLiteral("s")); }, {11}, false},
    {"getUser", [](Fixture& f) { f.userStore.getUser(QStringLiteral("s")); }, {11}, false},
    {"getPublicUserInfo", [](Fixture& f) { f.userStore.getPublicUserInfo(QStringLiteral("s")); }, {11}, false},
    {"getPremiumInfo", [](Fixture& f) { f.userStore.getPremiumInfo(QStringLiteral("s")); }, {11}, false},
    {"getNoteStoreUrl", [](Fixture& f) { f.userStore.getNoteStoreUrl(QStringLiteral("s")); }, {11}, false},
    {"inviteToBusiness", [](Fixture& f) { f.userStore.inviteToBusiness(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, true},
    {"removeFromBusiness", [](Fixture& f) { f.userStore.removeFromBusiness(QStringLiteral("s"), QStringLiteral("s")); }, {11, 11}, true},
};

// For each row, the test checks two things: how the client treats an empty reply, and what it
// wrote, parsed back field by field as a Thrift call message.
TEST(StoreCallTable, EveryCallIsWiredAsItsTableSays)
{
    // Pins the table's size at 78 note-store rows plus 14 user-store rows, so adding or dropping a
    // row without changing this count fails here.
    EXPECT_EQ(std::size(callCases), 78u + 14u);
    for (const CallCase& c : callCases) {
        // Tags every failure inside this iteration with the call's wire name, since one test
        // covers all 92 calls.
        SCOPED_TRACE(c.wireName);
        // A new Fixture for each row means written() holds only this call's request.
        Fixture f;
        // A reply that holds nothing: calls with a result must report it missing.
        f.transport->setReply(replyMessage(QString::fromLatin1(c.wireName), [](ThriftBinaryProtocol&) {}));
        if (c.returnsNothing) {
            // A void call has no result that could be missing, so an empty reply must complete
            // without any exception.
            EXPECT_NO_THROW(c.invoke(f));
        } else {
            // A missing-result error must surface as a ThriftApplicationException. Any other
            // exception type is not caught here and escapes to gtest, which reports the test as
            // failed.
            try {
                c.invoke(f);
                // Reached only if invoke returned normally, which for a call with a result means
                // it accepted the empty reply.
                ADD_FAILURE() << "no missing-result exception";
            } catch (const ThriftApplicationException& e) {
                // The reason is the wire name followed by a fixed suffix, for example
                // "getSyncState failed: unknown result", so a call that reports under another
                // call's name fails here too.
                EXPECT_EQ(e.reason(), QString::fromLatin1(c.wireName) + QStringLiteral(" failed: unknown result"));
            }
        }
        // The bytes the client wrote are copied into a separate transport, so the request can be
        // parsed from its start apart from the reply queued on the fixture's transport.
        auto sent = std::make_shared<MemoryTransport>(f.transport->written());
        ThriftBinaryProtocol p(sent);
        QString name;
        qint32 type = 0;
        // The sequence id is not checked here, so nullptr is passed for it.
        p.readMessageBeginReturningName(&name, &type, nullptr);
        EXPECT_EQ(name, QString::fromLatin1(c.wireName));
        // Message type 1 is the Thrift CALL type. A oneway or reply type written by mistake would
        // show up here.
        EXPECT_EQ(type, 1);
        std::vector<qint32> types;
        // The loop has no upper bound. It stops only at a stop field, and expectedID counts up
        // from 1 alongside it.
        for (qint32 expectedID = 1;; ++expectedID) {
            qint32 fieldType = 0, id = 0;
            // The field name is not needed, so nullptr is passed; the binary protocol does not
            // carry field names.
            p.readFieldBeginReturningName(nullptr, &fieldType, &id);
            // Field type 0 is the Thrift stop marker that ends the argument struct.
            if (fieldType == 0)
                break;
            // Argument field ids must run 1, 2, 3 and so on without gaps, so an argument written
            // under the wrong id fails even if its type is right.
            EXPECT_EQ(id, expectedID);
            types.push_back(fieldType);
            // Consumes the field's value so the next read lands on the next field header. Without
            // it, the value bytes would be misread as the next header.
            ThriftProtocolUtil::skipType(fieldType, p);
        }
        // Compares both count and order. A missing, extra or reordered argument, or one with the
        // wrong type, fails this comparison.
        EXPECT_EQ(types, c.argumentTypes);
        // The parse must consume exactly the bytes written. Bytes left after the stop field mean
        // the call wrote more than one argument struct.
        EXPECT_EQ(sent->offset(), f.transport->written().size());
    }
}

} // namespace
