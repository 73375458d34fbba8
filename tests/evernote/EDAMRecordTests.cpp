// The EDAM records: their field tables, exact encodings, decoding of what the service may send,
// and round trips through the codec, copying and archiving.

#include "support/MemoryTransport.h"

#include "evernote/EDAMConstants.h"
#include "evernote/EDAMExceptions.h"
#include "evernote/EDAMNoteStoreTypes.h"
#include "evernote/EDAMNoteTypes.h"
#include "evernote/EDAMUserStoreTypes.h"
#include "evernote/EDAMUserTypes.h"
#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ThriftProtocolUtil.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Serializes a record with the binary protocol into a fresh in-memory transport and returns
// exactly the bytes written, so tests can compare encodings byte for byte.
QByteArray encode(const TSRecord& record)
{
    auto transport = std::make_shared<MemoryTransport>();
    ThriftBinaryProtocol protocol(transport);
    ThriftProtocolUtil::writeObject(record, protocol);
    return transport->written();
}

template <typename T>
std::shared_ptr<T> decode(const QByteArray& bytes, qint64* consumed = nullptr)
{
    auto transport = std::make_shared<MemoryTransport>(bytes);
    ThriftBinaryProtocol protocol(transport);
    auto record = std::make_shared<T>();
    ThriftProtocolUtil::readFromProtocol(protocol, *record);
    if (consumed)
        *consumed = transport->offset();
    return record;
}

// Collects a table's field ids in table order, so a test can check both which ids exist and in
// what order they appear.
QList<quint32> ids(const QList<TSField>& fields)
{
    QList<quint32> result;
    for (const TSField& f : fields)
        result << f.index;
    return result;
}

// The classes walked by the codec and archive round-trip tests; a class not listed here is not
// covered by them.
const TSClass* const allClasses[] = {
    &EDAMNote::staticClass(), &EDAMNotebook::staticClass(), &EDAMNoteAttributes::staticClass(),
    &EDAMResource::staticClass(), &EDAMResourceAttributes::staticClass(), &EDAMData::staticClass(),
    &EDAMLazyMap::staticClass(), &EDAMPublishing::staticClass(), &EDAMBusinessNotebook::staticClass(),
    &EDAMSharedNotebook::staticClass(), &EDAMSharedNotebookRecipientSettings::staticClass(),
    &EDAMNotebookRestrictions::staticClass(), &EDAMUser::staticClass(), &EDAMUserAttributes::staticClass(),
    &EDAMAccounting::staticClass(), &EDAMBusinessUserInfo::staticClass(), &EDAMPremiumInfo::staticClass(),
    &EDAMBusinessUserAttributes::staticClass(), &EDAMUserProfile::staticClass(), &EDAMTag::staticClass(),
    &EDAMSavedSearch::staticClass(), &EDAMSavedSearchScope::staticClass(), &EDAMLinkedNotebook::staticClass(),
    &EDAMNotebookDescriptor::staticClass(), &EDAMUserException::staticClass(),
    &EDAMSystemException::staticClass(), &EDAMNotFoundException::staticClass(),
    &EDAMPublicUserInfo::staticClass(), &EDAMAuthenticationResult::staticClass(),
    &EDAMBootstrapInfo::staticClass(), &EDAMBootstrapProfile::staticClass(),
    &EDAMBootstrapSettings::staticClass(), &EDAMSyncState::staticClass(), &EDAMSyncChunk::staticClass(),
    &EDAMSyncChunkFilter::staticClass(), &EDAMNoteFilter::staticClass(), &EDAMNoteList::staticClass(),
    &EDAMNoteMetadata::staticClass(), &EDAMNotesMetadataList::staticClass(),
    &EDAMNotesMetadataResultSpec::staticClass(), &EDAMNoteCollectionCounts::staticClass(),
    &EDAMNoteEmailParameters::staticClass(), &EDAMNoteVersionId::staticClass(),
    &EDAMClientUsageMetrics::staticClass(), &EDAMRelatedQuery::staticClass(), &EDAMRelatedResult::staticClass(),
    &EDAMRelatedResultSpec::staticClass(), &EDAMBusinessQuery::staticClass(),
    &EDAMBusinessQueryResult::staticClass(),
};

// Declared ahead because sample and filled call each other when a field holds a struct.
std::shared_ptr<TSRecord> filled(const TSClass& cls, int depth, int seed);

// Builds a value of the given wire type that depends only on seed, so equal seeds give equal
// records. keyType and valueType describe container contents, and depth limits how far structs
// nest.
ThriftValue sample(quint32 type, const TSClass* cls, quint32 keyType, quint32 valueType, int depth, int seed)
{
    switch (type) {
    // The flag alternates with the seed: seed 1 gives true, seed 2 gives false.
    case TSFieldTypeBoolean: return ThriftValue::fromBool(seed % 2);
    case TSFieldTypeByte: return ThriftValue::fromByte(200);
    case TSFieldTypeDouble: return ThriftValue::fromDouble(seed + 0.25);
    case TSFieldTypeInt16: return ThriftValue::fromInt16(qint16(-seed));
    // Multiplying by 100003 pushes values past 16 bits: seed 5 gives 500015.
    case TSFieldTypeInt32: return ThriftValue::fromInt32(seed * 100003);
    // Shifting by 40 puts the value above 32 bits, so losing the high half would show: seed 1
    // gives 2^40 = 1099511627776.
    case TSFieldTypeInt64: return ThriftValue::fromInt64(qint64(seed) << 40);
    // The accented character needs more than one byte in UTF-8, so string encoding is exercised
    // beyond ASCII.
    case TSFieldTypeString: return ThriftValue::fromString(QStringLiteral("v\u00e9%1").arg(seed));
    // The prefix holds a zero byte and a byte above 0x7f, and the seed digits make the values of
    // different fields differ.
    case TSFieldTypeBinary: return ThriftValue::fromBinary(QByteArray("\x00\x01\xfe", 3) + QByteArray::number(seed));
    // Past depth 2 a struct field is left null, which stops the recursion. Traced from a root at
    // depth 0, filled runs at depths 1, 2 and 3, and a struct asked for at depth 3 is null.
    case TSFieldTypeStruct: return depth > 2 ? ThriftValue() : ThriftValue::fromStruct(filled(*cls, depth + 1, seed));
    case TSFieldTypeList:
    case TSFieldTypeSet: {
        ThriftValue::Items items;
        // Two elements per list or set, with consecutive seeds so they differ (for flags, one true
        // and one false). An element that comes back null, such as a struct past the depth limit,
        // is dropped, so the container may be shorter or empty.
        for (int i = 0; i < 2; ++i) {
            ThriftValue v = sample(valueType, cls, 0, 0, depth + 1, seed + i);
            if (!v.isNull())
                items.push_back(v);
        }
        return type == TSFieldTypeSet ? ThriftValue::fromSet(items) : ThriftValue::fromList(items);
    }
    case TSFieldTypeMap:
        // Keys and values get no class and keep the current depth; seeds seed through seed+3 are
        // used, one for each key and each value.
        return ThriftValue::fromMap({{sample(keyType, nullptr, 0, 0, depth, seed), sample(valueType, nullptr, 0, 0, depth, seed + 1)},
                                     {sample(keyType, nullptr, 0, 0, depth, seed + 2), sample(valueType, nullptr, 0, 0, depth, seed + 3)}});
    }
    // A type code not handled above yields a null value, which the list and set case drops.
    return {};
}

// Creates an instance of cls and sets every field in its table. Each field's seed is the given
// seed plus its id, so fields of the same type differ. For example, with seed 1, an Int32 field
// with id 3 gets 4 * 100003 = 400012.
std::shared_ptr<TSRecord> filled(const TSClass& cls, int depth, int seed)
{
    std::shared_ptr<TSRecord> record = cls.create();
    for (const TSField& f : cls.structFields())
        record->setValueForKey(f.name, sample(f.type, f.valueClass, f.keyType, f.valueType, depth, seed + int(f.index)));
    return record;
}

// Field tables must carry the service's ids, names, types and optional flags, and the table's
// order.
TEST(EDAMRecords, FieldTablesHaveTheServiceIds)
{
    const QList<TSField> note = EDAMNote::structFields();
    // The note table has 15 entries, the last being tagNames with id 15, a list whose elements are
    // strings.
    ASSERT_EQ(note.size(), 15);
    EXPECT_EQ(note.first().name, QStringLiteral("guid"));
    EXPECT_EQ(note.first().type, quint32(TSFieldTypeString));
    EXPECT_EQ(note.last().name, QStringLiteral("tagNames"));
    EXPECT_EQ(note.last().index, 15u);
    EXPECT_EQ(note.last().type, quint32(TSFieldTypeList));
    EXPECT_EQ(note.last().valueType, quint32(TSFieldTypeString));

    const QList<TSField> notebook = EDAMNotebook::structFields();
    // Fourteen entries but a last id of 17, so ids in a table have gaps.
    ASSERT_EQ(notebook.size(), 14);
    EXPECT_EQ(notebook.first().index, 1u);
    EXPECT_EQ(notebook.last().name, QStringLiteral("restrictions"));
    EXPECT_EQ(notebook.last().index, 17u);

    const QList<quint32> attributes = ids(EDAMUserAttributes::structFields());
    EXPECT_EQ(attributes.size(), 31);
    // A table need not be dense: the user attributes table has 31 entries and skips ids 8, 10 and
    // 27.
    for (quint32 absent : {8u, 10u, 27u})
        EXPECT_FALSE(attributes.contains(absent)) << absent;
    for (quint32 absent : {5u, 8u, 12u})
        EXPECT_FALSE(ids(EDAMUser::structFields()).contains(absent));
    EXPECT_FALSE(ids(EDAMAccounting::structFields()).contains(15u));
    EXPECT_EQ(ids(EDAMLinkedNotebook::structFields()).first(), 2u);

    EXPECT_EQ(ids(EDAMSyncChunk::structFields()), (QList<quint32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(EDAMSyncChunk::structFields(), EDAMSyncChunk::structFields()) << "built anew, equal contents";
    // Ids 14 and 15 sit after 4, so table order is not id order; the encoding tests below show
    // that output follows table order.
    EXPECT_EQ(ids(EDAMBootstrapSettings::structFields()),
              (QList<quint32>{1, 2, 3, 4, 14, 15, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // Positions 6 to 8 of the shared notebook table hold ids 7, 10 and 8, the order that the
    // encoding in FieldOrderFollowsTheTable must show.
    EXPECT_EQ(ids(EDAMSharedNotebook::structFields()).mid(6, 3), (QList<quint32>{7, 10, 8}));

    // Required fields are those whose optional flag is false, gathered in table order.
    QStringList required;
    for (const TSField& f : EDAMPremiumInfo::structFields())
        if (!f.optional)
            required << f.name;
    EXPECT_EQ(required, (QStringList{"currentTime", "premium", "premiumRecurring", "premiumExtendable", "premiumPending",
                                     "premiumCancellationPending", "canPurchaseUploadAllowance"}));
    // The struct name can differ from the class name: the note drops its prefix, the user
    // exception keeps it.
    EXPECT_EQ(EDAMNote::structName(), QStringLiteral("Note"));
    EXPECT_EQ(EDAMUserException::structName(), QStringLiteral("EDAMUserException"));
}

// In the Thrift binary protocol, each field is a type byte, a 16-bit id and the value. A string is
// a 32-bit length and its bytes, an i64 is eight big-endian bytes, a list is the element type and
// a 32-bit count, and 00 ends the struct. Unset fields write nothing, and 1000 appears as 0x3e8.
TEST(EDAMRecords, PublishedNoteEncodesExactly)
{
    EDAMNote note;
    note.setTitle(QStringLiteral("T"));
    note.setContent(QStringLiteral("C"));
    note.setCreated(qint64(1000));
    note.setNotebookGuid(QStringLiteral("g"));
    note.setTagNames(QStringList{"a", "b"});
    EXPECT_EQ(encode(note).toHex(' '), hex("0b 0002 00000001 54"
                                          "0b 0003 00000001 43"
                                          "0a 0006 00000000000003e8"
                                          "0b 000b 00000001 67"
                                          "0f 000f 0b 00000002 00000001 61 00000001 62"
                                          "00")
                                          .toHex(' '));
}

// A record with nothing set writes only the stop byte; an exception record behaves the same.
TEST(EDAMRecords, EmptyRecordIsTheStopAlone)
{
    EXPECT_EQ(encode(EDAMNote()), hex("00"));
    EXPECT_EQ(encode(EDAMUserException()), hex("00"));
}

TEST(EDAMRecords, FieldOrderFollowsTheTable)
{
    // The setters run in the order globalId, serviceUpdated, serviceCreated, yet the bytes carry
    // ids 7, 10, 8, the table positions checked above. Output order therefore follows neither the
    // order of the calls nor the ids.
    EDAMSharedNotebook shared;
    shared.setGlobalId(QStringLiteral("G"));
    shared.setServiceUpdated(qint64(2));
    shared.setServiceCreated(qint64(1));
    EXPECT_EQ(encode(shared), hex("0a 0007 0000000000000001 0a 000a 0000000000000002 0b 0008 00000001 47 00"));

    EDAMSyncChunkFilter filter;
    // Set in reverse, but includeNotes (id 1) is written before the content class (id 11), again
    // following the table.
    filter.setRequireNoteContentClass(QStringLiteral("c"));
    filter.setIncludeNotes(true);
    EXPECT_EQ(encode(filter), hex("02 0001 01 0b 000b 00000001 63 00"));

    EDAMNoteFilter words;
    words.setWords(QStringLiteral("w"));
    EXPECT_EQ(encode(words), hex("0b 0003 00000001 77 00"));

    EDAMLazyMap lazy;
    lazy.setKeysOnly(QSet<QString>{"k"});
    EXPECT_EQ(encode(lazy), hex("0e 0001 0b 00000001 00000001 6b 00")) << "a set is written like a list";

    EDAMData data;
    data.setBody(QByteArray("\x01\x02", 2));
    EXPECT_EQ(encode(data), hex("0b 0003 00000002 0102 00")) << "binary goes out as a string";
}

// Each class is filled, encoded, read back into a fresh instance and encoded again. An offset
// equal to the size shows that reading took every byte. Equality shows no field was lost, and
// identical re-encoding shows the read-back record writes the same bytes.
TEST(EDAMRecords, EveryRecordSurvivesTheCodec)
{
    for (const TSClass* cls : allClasses) {
        SCOPED_TRACE(cls->className.toStdString());
        // Seed 1 here; the archive test uses seed 3, so the two tests see different values.
        const auto original = filled(*cls, 0, 1);
        const QByteArray bytes = encode(*original);
        auto transport = std::make_shared<MemoryTransport>(bytes);
        ThriftBinaryProtocol protocol(transport);
        auto back = cls->create();
        ThriftProtocolUtil::readFromProtocol(protocol, *back);
        EXPECT_EQ(transport->offset(), bytes.size());
        EXPECT_TRUE(back->isEqualToRecord(*original)) << back->recordDescription().toStdString() << "\n"
                                                      << original->recordDescription().toStdString();
        EXPECT_EQ(encode(*back), bytes);
    }
}

// Each filled record goes through the platform keyed archiver as an archived object and comes back
// through initWithCoder. The unarchiver is limited to the class names that archiveClassNames gives
// for cls.
TEST(EDAMRecords, EveryRecordSurvivesTheArchive)
{
    for (const TSClass* cls : allClasses) {
        SCOPED_TRACE(cls->className.toStdString());
        const auto original = filled(*cls, 0, 3);
        const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(
            QVariant::fromValue(original->encodeWithCoder()));
        platform::Error error;
        const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, TSRecord::archiveClassNames(*cls), &error);
        // An ASSERT failing inside the loop ends the whole test, so later classes are not checked
        // after one fails.
        ASSERT_TRUE(root.has_value()) << error.localizedDescription().toStdString();
        const auto back = TSRecord::initWithCoder(*cls, root->value<platform::ArchivedObject>());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqualToRecord(*original)) << back->recordDescription().toStdString();
    }
}

// encodeWithCoder stores only the fields that are set, keyed by field name, under the record's
// class name.
TEST(EDAMRecords, ArchiveKeepsOnlyPresentFields)
{
    EDAMNote note;
    note.setTitle(QStringLiteral("Title"));
    const platform::ArchivedObject archive = note.encodeWithCoder();
    EXPECT_EQ(archive.className, QStringLiteral("EDAMNote"));
    EXPECT_EQ(archive.values.keys(), QStringList{"title"});

    // An archive holding only some fields decodes with the rest left unset.
    platform::ArchivedObject partial{QStringLiteral("EDAMNote"), {{"content", QStringLiteral("x")}, {"created", 12}}};
    auto back = std::static_pointer_cast<EDAMNote>(TSRecord::initWithCoder(EDAMNote::staticClass(), partial));
    EXPECT_FALSE(back->title());
    EXPECT_EQ(back->content(), QStringLiteral("x"));
    EXPECT_EQ(back->created(), qint64(12));
    // initWithCoder returns null when the archive's class name is not the class asked for.
    EXPECT_EQ(TSRecord::initWithCoder(EDAMNotebook::staticClass(), partial), nullptr) << "another class";
}

// A stored number that its field cannot hold, or that is not a whole number, leaves the field
// out: it is never narrowed or converted.
TEST(EDAMRecords, ArchivedNumbersThatDoNotFitTheirFieldAreLeftOut)
{
    // Each case pairs a stored value for contentLength, a 32-bit field, with one for the active
    // flag, and gives the expected results, where nullopt means the field stays unset. 2^31 is one
    // past the largest 32-bit value, so it is left out while the flag beside it is kept. The real
    // 5.0 and 1.0 are refused even though they are whole, and text is never parsed.
    struct Case {
        const char* name;
        QVariant length;  // a 32-bit field
        QVariant active;  // a flag
        std::optional<qint32> expectedLength;
        std::optional<bool> expectedActive;
    } cases[] = {
        {"numbers that fit", 5, true, 5, true},
        {"a whole number as a flag", -7, 1, -7, true},
        {"the edges of 32 bits", qint64(std::numeric_limits<qint32>::min()), 0,
         std::numeric_limits<qint32>::min(), false},
        {"2^31", qint64(1) << 31, true, std::nullopt, true},
        {"2^40", qint64(1) << 40, true, std::nullopt, true},
        {"2^63 unsigned", quint64(1) << 63, true, std::nullopt, true},
        {"reals", 5.0, 1.0, std::nullopt, std::nullopt},
        {"1e300", 1e300, 1e300, std::nullopt, std::nullopt},
        {"text", QStringLiteral("5"), QStringLiteral("yes"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The archive holds only these two keys, so each case tests the two fields on their own.
        const platform::ArchivedObject archive{QStringLiteral("EDAMNote"), {{"contentLength", c.length}, {"active", c.active}}};
        auto note = std::static_pointer_cast<EDAMNote>(TSRecord::initWithCoder(EDAMNote::staticClass(), archive));
        ASSERT_TRUE(note) << c.name;
        EXPECT_EQ(note->contentLength(), c.expectedLength) << c.name;
        EXPECT_EQ(note->active(), c.expectedActive) << c.name;
    }
}

// The known fields arrive out of id order, with guid (1) first, then defaultNotebook (6), then
// name (2), and they still land in their fields. Unknown ids are skipped using the type on the
// wire, including nested maps, lists and structs.
TEST(EDAMRecords, NotebookSkipsFieldsItDoesNotKnow)
{
    // Ids 3 (a struct holding a map and a list), 4 (a list of structs) and 9 (a string) are not in
    // the table; everything after them still decodes.
    const QByteArray bytes = hex("0b 0001 00000002 6e62"
                                 "0c 0003 0d 0004 0b08 00000001 00000001 6b 00000007 0f 0002 0a 00000001 0000000000000001 00"
                                 "0f 0004 0c 00000002 08 0001 00000005 00 00"
                                 "0b 0009 00000003 787878"
                                 "02 0006 01"
                                 "0b 0002 00000004 4e616d65"
                                 "00");
    qint64 consumed = 0;
    auto notebook = decode<EDAMNotebook>(bytes, &consumed);
    // A consumed count equal to the input size shows that skipping unknown fields read exactly
    // their bytes and no more.
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(notebook->guid(), QStringLiteral("nb"));
    EXPECT_EQ(notebook->name(), QStringLiteral("Name"));
    EXPECT_EQ(notebook->defaultNotebook(), true);
    // The decoded flag is held as a Bool value, not as the raw byte.
    EXPECT_EQ(notebook->valueForKey(QStringLiteral("defaultNotebook")).kind(), ThriftValue::Kind::Bool);
}

// A known id with the wrong wire type is skipped by that wire type, and reading carries on with
// the next field.
TEST(EDAMRecords, TypeMismatchIsSkippedNotFatal)
{
    // title (id 2) arrives as an i32: skipped; content still read.
    auto note = decode<EDAMNote>(hex("08 0002 00000001 0b 0003 00000001 43 00"));
    EXPECT_FALSE(note->title());
    EXPECT_EQ(note->content(), QStringLiteral("C"));
    // A binary field that arrives with the string type is taken.
    auto data = decode<EDAMData>(hex("0b 0001 00000002 abcd 00"));
    EXPECT_EQ(data->bodyHash(), QByteArray("\xab\xcd", 2));
}

TEST(EDAMRecords, RepliesDescribingMoreRecordsThanTheirSizeAllowFail)
{
    // A reply whose result lists the given notebooks, each written as the record's fields.
    const auto replyListing = [](int count, const std::function<void(ThriftBinaryProtocol&, int)>& writeNotebook) {
        auto out = std::make_shared<MemoryTransport>();
        ThriftBinaryProtocol writer(out);
        writer.writeMessageBeginWithName(QStringLiteral("listNotebooks"), 2, 0);
        writer.writeStructBeginWithName(QString());
        writer.writeFieldBeginWithName(QString(), TSFieldTypeList, 0);
        writer.writeListBeginWithElementType(TSFieldTypeStruct, count);
        for (int i = 0; i < count; ++i)
            writeNotebook(writer, i);
        writer.writeListEnd();
        writer.writeFieldEnd();
        writer.writeFieldStop();
        return out->written();
    };
    // Describes the reply's result: field 0, required, named success, a list of notebooks.
    const QList<TSField> result = {
        TSField::fieldWithIndex(0, TSFieldTypeList, false, QStringLiteral("success"), TSFieldTypeStruct, &EDAMNotebook::staticClass())};
    const auto read = [&](const QByteArray& reply) {
        ThriftBinaryProtocol reader(std::make_shared<MemoryTransport>(reply));
        return ThriftProtocolUtil::readMessage(QStringLiteral("listNotebooks"), reader, result);
    };

    // Five million empty records in five megabytes.
    const QByteArray empties = replyListing(5000000, [](ThriftBinaryProtocol& w, int) { w.writeFieldStop(); });
    // Keeps the reply under 6 MiB, so it is small in bytes while large in record count.
    ASSERT_LT(empties.size(), 6 * 1024 * 1024);
    EXPECT_THROW(read(empties), ThriftProtocolException);

    // Ordinary notebooks, with their few short fields, are read.
    const QByteArray notebooks = replyListing(20000, [](ThriftBinaryProtocol& w, int i) {
        EDAMNotebook notebook;
        notebook.setGuid(QStringLiteral("guid-%1").arg(i));
        notebook.setName(QStringLiteral("Notebook %1").arg(i));
        ThriftProtocolUtil::writeObject(notebook, w);
    });
    EXPECT_EQ(read(notebooks).items().size(), 20000u);
}

TEST(EDAMRecords, MapsAndSetsTakeTheirTypesFromTheWire)
{
    // A map header gives the key and value types and a 32-bit count, so a string-to-i32 map is
    // read with those types. trashCount is id 3, an i32 of value 7.
    auto counts = decode<EDAMNoteCollectionCounts>(hex("0d 0001 0b 08 00000001 00000002 6e31 00000005 08 0003 00000007 00"));
    const ThriftValue map = counts->valueForKey(QStringLiteral("notebookCounts"));
    ASSERT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(map.entries()[0].first.string(), QStringLiteral("n1"));
    EXPECT_EQ(map.entries()[0].second.kind(), ThriftValue::Kind::Int32) << "counts arrive as numbers";
    EXPECT_EQ(counts->trashCount(), 7);

    // Id 0x1a is classifications, a map from string to string with one entry.
    auto attributes = decode<EDAMNoteAttributes>(hex("0d 001a 0b 0b 00000001 00000001 61 00000001 62 00"));
    const ThriftMap classifications = *attributes->classifications();
    ASSERT_EQ(classifications.size(), 1u);
    EXPECT_EQ(classifications[0].second.string(), QStringLiteral("b"));

    // Three elements on the wire, with "a" twice, decode to a two-member set.
    auto lazy = decode<EDAMLazyMap>(hex("0e 0001 0b 00000003 00000001 61 00000001 62 00000001 61 00"));
    EXPECT_EQ(lazy->keysOnly(), (QSet<QString>{"a", "b"})) << "a set holds each key once";
}

// Four nested records are set on a user, encoded and decoded, and each must come back present with
// its value. The upload limit of 2^33 checks that 64-bit values survive inside a nested record.
TEST(EDAMRecords, UserDecodesWithItsNestedRecords)
{
    EDAMUser user;
    user.setId(7);
    auto attributes = std::make_shared<EDAMUserAttributes>();
    attributes->setViewedPromotions(QStringList{"p1", "p2"});
    auto accounting = std::make_shared<EDAMAccounting>();
    accounting->setUploadLimit(qint64(1) << 33);
    auto premium = std::make_shared<EDAMPremiumInfo>();
    premium->setPremium(true);
    auto business = std::make_shared<EDAMBusinessUserInfo>();
    business->setBusinessName(QStringLiteral("B"));
    user.setAttributes(attributes);
    user.setAccounting(accounting);
    user.setPremiumInfo(premium);
    user.setBusinessUserInfo(business);

    auto back = decode<EDAMUser>(encode(user));
    ASSERT_TRUE(back->attributes() && back->accounting() && back->premiumInfo() && back->businessUserInfo());
    EXPECT_EQ(back->attributes()->viewedPromotions(), (QStringList{"p1", "p2"}));
    EXPECT_EQ(back->accounting()->uploadLimit(), qint64(1) << 33);
    EXPECT_EQ(back->premiumInfo()->premium(), true);
    EXPECT_EQ(back->businessUserInfo()->businessName(), QStringLiteral("B"));
}

// copy gives a new record equal to the original, but nested records, list containers and list
// elements are shared with it, not duplicated. Only the copy's own fields are separate, so
// clearing its title leaves the original's title in place.
TEST(EDAMRecords, CopyIsShallow)
{
    auto note = std::make_shared<EDAMNote>();
    note->setResources(QList<std::shared_ptr<EDAMResource>>{std::make_shared<EDAMResource>()});
    note->setAttributes(std::make_shared<EDAMNoteAttributes>());
    note->setTitle(QStringLiteral("t"));
    const auto copy = note->copy();
    EXPECT_NE(copy.get(), note.get());
    EXPECT_TRUE(copy->isEqualToRecord(*note));
    EXPECT_EQ(copy->attributes().get(), note->attributes().get());
    EXPECT_EQ(copy->valueForKey(QStringLiteral("resources")).containerIdentity(),
              note->valueForKey(QStringLiteral("resources")).containerIdentity());
    EXPECT_EQ(copy->resources()->first().get(), note->resources()->first().get());
    copy->setTitle(std::nullopt);
    EXPECT_EQ(note->title(), QStringLiteral("t"));
}

TEST(EDAMRecords, Descriptions)
{
    EDAMClientUsageMetrics metrics;
    metrics.setSessions(3);
    // Only sessions appears because it is the only field set; the address is the record's own,
    // written in hex.
    EXPECT_EQ(metrics.recordDescription(),
              QStringLiteral("<EDAMClientUsageMetrics: 0x%1; sessions = 3;>").arg(quintptr(&metrics), 0, 16));

    // Type 15 is a list and 12 a struct, as the description prints them.
    const TSField f = TSField::fieldWithIndex(13, TSFieldTypeList, true, QStringLiteral("resources"), TSFieldTypeStruct,
                                              &EDAMResource::staticClass());
    EXPECT_EQ(f.description(),
              QStringLiteral("<TSField: 0x%1; index = 13;  type = 15;  optional = YES;  name = resources;  valueType = 12; "
                             " valueClass = EDAMResource; >")
                  .arg(quintptr(&f), 0, 16));
    // Type 16 is named Binary; a code without a name, such as 5, gives "unknown!".
    EXPECT_EQ(TSField::nameForFatFieldType(16), QStringLiteral("Binary"));
    EXPECT_EQ(TSField::nameForFatFieldType(5), QStringLiteral("unknown!"));
}

// A description ends up in logs and reports: the token that signs the user in is masked, while
// everything else about the sign-in is told as before.
TEST(EDAMRecords, TheAuthenticationResultsDescriptionMasksItsToken)
{
    // The token must not appear, in whole or in part, while the store URL, the expiration and the
    // nested user's username are still printed in full.
    EDAMAuthenticationResult result;
    result.setAuthenticationToken(QStringLiteral("S=s1:U=31:E=1:C=2:P=3:A=quillo:V=2:H=deadbeefcafe"));
    result.setNoteStoreUrl(QStringLiteral("https://note.example/shard/s1/notestore"));
    result.setExpiration(Q_INT64_C(1700000000000));
    auto user = std::make_shared<EDAMUser>();
    user->setUsername(QStringLiteral("ada"));
    result.setUser(user);
    const QString description = result.recordDescription();
    EXPECT_FALSE(description.contains(QStringLiteral("deadbeefcafe"))) << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("S=s1"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("authenticationToken = <redacted>;"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("noteStoreUrl = https://note.example/shard/s1/notestore;")));
    EXPECT_TRUE(description.contains(QStringLiteral("expiration = 1700000000000;")));
    EXPECT_TRUE(description.contains(QStringLiteral("username = ada;")));
    // An absent token is told as absent.
    EDAMAuthenticationResult empty;
    // An unset token prints as "(null)", not as the redacted marker.
    EXPECT_TRUE(empty.recordDescription().contains(QStringLiteral("authenticationToken = (null);")));
}

TEST(EDAMRecords, AbstractBasesRaise)
{
    // Calling structFields on the abstract base must throw ENException with this name and reason;
    // FAIL runs only if nothing is thrown.
    try {
        TSObject::structFields();
        FAIL();
    } catch (const ENException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSInvalidArgumentException"));
        EXPECT_EQ(e.reason(), QStringLiteral("-structFields only defined for abstract class. Define -[TSObject structFields]!"));
    }
    EXPECT_THROW(TSException::structName(), ENException);
}

TEST(EDAMRecords, ExceptionsCarryTheirFields)
{
    // errorCode is id 1, an i32 of 3, and parameter is id 2, a string.
    auto transport = std::make_shared<MemoryTransport>(hex("08 0001 00000003 0b 0002 00000005 746f6b656e 00"));
    ThriftBinaryProtocol protocol(transport);
    EDAMUserException exception;
    ThriftProtocolUtil::readFromProtocol(protocol, exception);
    // The name is the class name, and the reason reads "unknown" even though the input has no
    // field for it.
    EXPECT_EQ(exception.name(), QStringLiteral("EDAMUserException"));
    EXPECT_EQ(exception.reason(), QStringLiteral("unknown"));
    EXPECT_EQ(exception.errorCode(), 3);
    EXPECT_EQ(exception.parameter(), QStringLiteral("token"));
    // raise throws the record as its own exception type, keeping the decoded parameter.
    try {
        exception.raise();
    } catch (const EDAMUserException& raised) {
        EXPECT_EQ(raised.parameter(), QStringLiteral("token"));
    }
    // A fresh system exception has its optional fields unset.
    EDAMSystemException system;
    EXPECT_FALSE(system.message());
    EXPECT_FALSE(system.rateLimitDuration());
}

TEST(EDAMRecords, Constants)
{
    EXPECT_EQ(EDAMUserStoreConstants::EDAM_VERSION_MAJOR(), 1);
    EXPECT_EQ(EDAMUserStoreConstants::EDAM_VERSION_MINOR(), qint16(27));
    EXPECT_EQ(EDAMTypesConstants::EDAM_NOTE_SOURCE_MAIL_SMTP_GATEWAY(), QStringLiteral("mail.smtp"));
}

TEST(EDAMRecords, HostileRecordsRaise)
{
    // Each repetition opens a list under the unknown id 99 that holds one struct, which opens the
    // next list. Two hundred repetitions nest four hundred levels deep with nothing closed, and
    // skipping them must raise.
    QByteArray deep;
    for (int i = 0; i < 200; ++i)
        deep += hex("0f 0063 0c 00000001");   // unknown id 99: a list holding a struct holding ...
    // Each input must raise ENException when decoded as a note. This includes empty input, which
    // has no stop byte.
    const QByteArray cases[] = {
        hex("0b 0002 0000"),                  // truncated string length
        hex("0b 0002 00000010 41"),           // string longer than the reply
        hex("0f 000f 0b 7fffffff"),           // list count far beyond the reply
        hex("05 0063 00"),                    // unknown field with an invalid type code
        hex("0c 000e 0b 0001"),               // nested struct cut short
        hex("0f 000d 0c 00000002 00"),        // list of two structs, one present
        deep,
        hex(""),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_THROW(decode<EDAMNote>(bytes), ENException);
    }
}

// Fills a note, then changes every byte to each of four values and also cuts the encoding at every
// length. Among the values, 0x00 is the stop code and 0x0c the struct type code.
TEST(EDAMRecords, MangledEncodingsDecodeOrRaise)
{
    // Every byte of a full note's encoding changed, and every prefix of it: decoding either works
    // or raises; it never reads outside the reply.
    const QByteArray valid = encode(*filled(EDAMNote::staticClass(), 0, 5));
    int raised = 0;
    for (qsizetype i = 0; i < valid.size(); ++i) {
        for (char replacement : {char(0x00), char(0x7f), char(0xff), char(0x0c)}) {
            QByteArray mangled = valid;
            mangled[i] = replacement;
            try {
                decode<EDAMNote>(mangled);
            } catch (const ENException&) {
                ++raised;
            }
        }
        // valid.left(i) with i below the size always drops at least the final stop byte, so every
        // prefix is incomplete and must raise.
        try {
            decode<EDAMNote>(valid.left(i));
            ADD_FAILURE() << "a prefix of " << i << " bytes decoded";
        } catch (const ENException&) {
        }
    }
    // At least one changed byte must be refused, so a decoder that accepted everything would fail
    // here.
    EXPECT_GT(raised, 0);
}

TEST(EDAMRecords, UnfitValuesAreRefusedBeforeWriting)
{
    EDAMNote note;
    // setValueForKey accepts an i32 for the string field title; the mismatch is found only when
    // writing.
    note.setValueForKey(QStringLiteral("title"), ThriftValue::fromInt32(5));
    auto transport = std::make_shared<MemoryTransport>();
    ThriftBinaryProtocol protocol(transport);
    EXPECT_THROW(ThriftProtocolUtil::writeObject(note, protocol), ThriftProtocolException);
    // Nothing reaches the transport, so the check happens before any byte is written and a refused
    // record leaves no partial output.
    EXPECT_TRUE(transport->written().isEmpty());
}

} // namespace
