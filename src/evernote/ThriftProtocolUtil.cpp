/*
 * Encodes and decodes Thrift records and call messages by walking each record class's field table,
 * turning wire values into ThriftValue objects and back. Reading runs readRecord, readValue and
 * readStruct in mutual recursion through structs, maps, sets and lists, checking a depth counter
 * at each level. Along the way, charge takes an estimated memory cost for each decoded piece from
 * a per-reply budget that readMessage opens from the transport's byte count. writeObject and
 * sendMessage first check the whole value with fits and recordFits, so a mismatch raises before
 * any byte is written, then walk it with writeRecord and writeValue.
 */
#include "evernote/ThriftProtocolUtil.h"

#include "evernote/TSRecord.h"
#include "evernote/ThriftApplicationException.h"
#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ThriftException.h"
#include "evernote/ThriftProtocol.h"
#include "evernote/ThriftTransport.h"

#include <QLoggingCategory>

#include <algorithm>

// Warnings about fields skipped or map entries dropped while decoding go to this category.
Q_LOGGING_CATEGORY(lcThrift, "quillo.evernote.thrift")

namespace {

// Message type codes of the message header: sendMessage writes Call, and readMessage tests only
// for Exception, reading any other type as a reply.
enum MessageType : qint32 { Call = 1, Reply = 2, Exception = 3 };

// Declared ahead because readRecord and readStruct call it and it calls readStruct back.
ThriftValue readValue(const TSField& field, ThriftProtocol& protocol, int depth);

// Takes the memory a decoded piece costs from the reply's budget.
void charge(ThriftProtocol& protocol, qint64 bytes)
{
    // A false return means the reply's budget is spent; the exception stops decoding, so values
    // that the reply's size cannot account for are refused instead of built.
    if (!protocol.chargeReply(bytes))
        throw ThriftProtocolException(QStringLiteral("The reply describes more values than its size allows"));
}

// What one decoded value, one record and one record field cost in memory, roughly.
constexpr qint64 valueCost = 48;
// A struct read through readValue pays valueCost and then recordCost, and each decoded field adds
// recordFieldCost plus its own value's cost: a record with two int32 fields costs 48 + 256 + 2 ×
// (48 + 48) = 496.
constexpr qint64 recordCost = 256;
constexpr qint64 recordFieldCost = 48;

// Fills an existing record from one struct on the wire, matching each incoming field to the
// class's table by id. A match whose declared type accepts the wire type is decoded and stored
// under the field's name; every other field is skipped so the next field header is read at the
// right position. Fields absent from the wire leave the record's values as they were.
void readRecord(ThriftProtocol& protocol, TSRecord& object, int depth)
{
    ThriftProtocol::checkNestingDepth(depth);
    const QList<TSField> fields = object.tsClass().structFields();
    protocol.readStructFields([&](qint32 fieldType, qint32 fieldID) {
        const auto match =
            std::find_if(fields.begin(), fields.end(), [fieldID](const TSField& f) { return qint32(f.index) == fieldID; });
        if (match != fields.end() && match->acceptsWireType(fieldType)) {
            charge(protocol, recordFieldCost);
            // The field's value sits one level below the record, hence depth + 1.
            object.setValueForKey(match->name, readValue(*match, protocol, depth + 1));
            return;
        }
        // An id the table does not know is skipped silently; only a known id with the wrong wire
        // type is logged.
        if (match != fields.end())
            qCWarning(lcThrift, "Skipping field:%s due to type mismatch (received:%i)",
                      qPrintable(match->description()), fieldType);
        protocol.skip(fieldType, depth + 1);
    });
}

// Makes a new record of cls and fills it. A null cls consumes the struct and returns null, which
// fromStruct turns into the null value, so a map entry or list item holding it is dropped by
// readValue.
std::shared_ptr<TSRecord> readStruct(const TSClass* cls, ThriftProtocol& protocol, int depth)
{
    if (!cls) {
        // Without a record class there is nothing to fill: the struct is consumed and dropped.
        protocol.skip(TSFieldTypeStruct, depth);
        return nullptr;
    }
    // Charged before create, so a spent budget raises before the record is allocated.
    charge(protocol, recordCost);
    std::shared_ptr<TSRecord> record = cls->create();
    readRecord(protocol, *record, depth);
    return record;
}

// Decodes one value of the field's declared type. It charges valueCost first, plus the payload
// size for strings and binaries, then recurses one level deeper for struct fields and container
// elements. A type code not listed returns the null value.
ThriftValue readValue(const TSField& field, ThriftProtocol& protocol, int depth)
{
    ThriftProtocol::checkNestingDepth(depth);
    charge(protocol, valueCost);
    switch (field.type) {
    case TSFieldTypeBoolean:
        return ThriftValue::fromBool(protocol.readBool());
    case TSFieldTypeByte:
        return ThriftValue::fromByte(protocol.readByte());
    case TSFieldTypeDouble:
        return ThriftValue::fromDouble(protocol.readDouble());
    case TSFieldTypeInt16:
        return ThriftValue::fromInt16(protocol.readI16());
    case TSFieldTypeInt32:
        return ThriftValue::fromInt32(protocol.readI32());
    case TSFieldTypeInt64:
        return ThriftValue::fromInt64(protocol.readI64());
    case TSFieldTypeString: {
        QString text = protocol.readString();
        // Charged at two bytes per character, the size of QString's UTF-16 storage: a 10-character
        // string costs 48 + 20 = 68.
        charge(protocol, 2 * text.size());
        return ThriftValue::fromString(std::move(text));
    }
    case TSFieldTypeBinary: {
        QByteArray bytes = protocol.readBinary();
        charge(protocol, bytes.size());
        return ThriftValue::fromBinary(std::move(bytes));
    }
    case TSFieldTypeStruct:
        return ThriftValue::fromStruct(readStruct(field.valueClass, protocol, depth));
    case TSFieldTypeMap: {
        qint32 keyType = 0, valueType = 0, size = 0;
        protocol.readMapBeginReturningKeyType(&keyType, &valueType, &size);
        // Element descriptors take their types from the wire's key and value type codes, so
        // readValue decodes what was sent; the record classes for struct keys or values come from
        // the declared field.
        const TSField keyField = TSField::fieldWithIndex(0, quint32(keyType), false, QString(), 0, field.keyClass);
        const TSField valueField = TSField::fieldWithIndex(0, quint32(valueType), false, QString(), 0, field.valueClass);
        ThriftValue::Entries entries;
        // Capped so that a count the reply merely claims cannot reserve a huge buffer before any
        // element is read: a claimed size of 1,000,000 reserves 4096 slots, and further growth is
        // bounded by the budget.
        entries.reserve(std::min<qint32>(size, 4096));
        for (qint32 i = 0; i < size; ++i) {
            ThriftValue key = readValue(keyField, protocol, depth + 1);
            ThriftValue value = readValue(valueField, protocol, depth + 1);
            // A struct key or value with no record class decodes to null; its bytes were still
            // consumed, so only the entry is lost.
            if (key.isNull() || value.isNull()) {
                qCWarning(lcThrift, "Dropping a map entry of field %s whose key or value could not be decoded",
                          qPrintable(field.name));
                continue;
            }
            entries.emplace_back(std::move(key), std::move(value));
        }
        protocol.readMapEnd();
        // fromMap keeps each key once, the value of a repeated key replacing the earlier one.
        return ThriftValue::fromMap(std::move(entries));
    }
    case TSFieldTypeSet:
    case TSFieldTypeList: {
        qint32 elementType = 0, size = 0;
        // The container type is passed so the protocol reads a set or a list header.
        protocol.readCollectionBegin(qint32(field.type), &elementType, &size);
        const TSField elementField =
            TSField::fieldWithIndex(0, quint32(elementType), false, QString(), 0, field.valueClass);
        ThriftValue::Items items;
        items.reserve(std::min<qint32>(size, 4096));
        for (qint32 i = 0; i < size; ++i) {
            ThriftValue item = readValue(elementField, protocol, depth + 1);
            // Null items are dropped as map entries are, so the result can hold fewer items than
            // size.
            if (!item.isNull())
                items.push_back(std::move(item));
        }
        protocol.readCollectionEnd(qint32(field.type));
        // fromSet also removes equal elements, so a decoded set can come out shorter than the wire
        // count.
        return field.type == TSFieldTypeSet ? ThriftValue::fromSet(std::move(items)) : ThriftValue::fromList(std::move(items));
    }
    default:
        return {};
    }
}

// Whether the value can be written with the type; records are checked field by field.
bool fits(const ThriftValue& value, quint32 type, quint32 keyType, quint32 valueType, int depth);

// Checks each field holding a value against its declared type, skipping null fields as writeRecord
// does. Going past MaximumNestingDepth returns false, so a record that contains itself is refused
// instead of recursing without end.
bool recordFits(const TSRecord& record, int depth)
{
    if (depth > ThriftProtocolUtil::MaximumNestingDepth)
        return false;
    for (const TSField& f : record.tsClass().structFields()) {
        const ThriftValue v = record.valueForKey(f.name);
        if (!v.isNull() && !fits(v, f.type, f.keyType, f.valueType, depth + 1))
            return false;
    }
    return true;
}

// Any numeric kind passes for any numeric type, because writeValue converts through the value's
// number readings. Containers are checked element by element, each level adding one to depth.
bool fits(const ThriftValue& value, quint32 type, quint32 keyType, quint32 valueType, int depth)
{
    if (depth > ThriftProtocolUtil::MaximumNestingDepth)
        return false;
    switch (type) {
    case TSFieldTypeBoolean:
    case TSFieldTypeByte:
    case TSFieldTypeDouble:
    case TSFieldTypeInt16:
    case TSFieldTypeInt32:
    case TSFieldTypeInt64:
        return value.isNumber();
    case TSFieldTypeString:
        return value.kind() == ThriftValue::Kind::String;
    case TSFieldTypeBinary:
        return value.kind() == ThriftValue::Kind::Binary;
    case TSFieldTypeStruct:
        return recordOf(value) && recordFits(*recordOf(value), depth + 1);
    case TSFieldTypeMap:
        if (value.kind() != ThriftValue::Kind::Map)
            return false;
        for (const auto& [k, v] : value.entries()) {
            if (!fits(k, keyType, 0, 0, depth + 1) || !fits(v, valueType, 0, 0, depth + 1))
                return false;
        }
        return true;
    case TSFieldTypeSet:
    case TSFieldTypeList:
        if (value.kind() != ThriftValue::Kind::List && value.kind() != ThriftValue::Kind::Set)
            return false;
        for (const ThriftValue& item : value.items()) {
            if (!fits(item, valueType, 0, 0, depth + 1))
                return false;
        }
        return true;
    default:
        return false;
    }
}

// The message names the field or class and the declared type that the value does not fit.
[[noreturn]] void raiseUnfit(const QString& name, quint32 type)
{
    throw ThriftProtocolException(QStringLiteral("The value of %1 cannot be written as %2")
                                      .arg(name, TSField::nameForFatFieldType(type)));
}

// Writes a record's non-null fields in table order and ends with a stop field. No type check is
// made here; writeObject runs recordFits first.
void writeRecord(const TSRecord& object, ThriftProtocol& protocol)
{
    const TSClass& cls = object.tsClass();
    protocol.writeStructBeginWithName(cls.structName());
    for (const TSField& field : cls.structFields()) {
        const ThriftValue value = object.valueForKey(field.name);
        if (value.isNull())
            continue;
        // The header carries the field's wire type and id; writeValue then writes the payload by
        // the declared type.
        protocol.writeFieldBeginWithName(field.name, qint32(field.wireType()), qint32(field.index));
        ThriftProtocolUtil::writeValue(value, field, protocol);
        protocol.writeFieldEnd();
    }
    protocol.writeFieldStop();
    protocol.writeStructEnd();
}

} // namespace

void ThriftProtocolUtil::skipType(qint32 type, ThriftProtocol& protocol)
{
    protocol.skip(type);
}

// Fills the caller's record in place, starting the depth count at 0.
void ThriftProtocolUtil::readFromProtocol(ThriftProtocol& protocol, TSRecord& object)
{
    readRecord(protocol, object, 0);
}

ThriftValue ThriftProtocolUtil::readValueForField(const TSField& field, ThriftProtocol& protocol)
{
    return readValue(field, protocol, 0);
}

void ThriftProtocolUtil::writeObject(const TSRecord& object, ThriftProtocol& protocol)
{
    // The whole record tree is checked first, so a bad value deep inside raises before the
    // protocol sees any byte.
    if (!recordFits(object, 0))
        raiseUnfit(object.tsClass().className, TSFieldTypeStruct);
    writeRecord(object, protocol);
}

// Writes only the payload of one value, by the field's declared type, converting numbers through
// the value's readings. It makes no type check; writeObject and sendMessage run fits first. A type
// code not listed writes nothing.
void ThriftProtocolUtil::writeValue(const ThriftValue& value, const TSField& field, ThriftProtocol& protocol)
{
    switch (field.type) {
    case TSFieldTypeBoolean:
        protocol.writeBool(value.boolValue());
        return;
    case TSFieldTypeByte:
        // charValue keeps the low 8 bits: an Int64 value of 300 is written as 44.
        protocol.writeByte(quint8(value.charValue()));
        return;
    case TSFieldTypeDouble:
        protocol.writeDouble(value.doubleValue());
        return;
    case TSFieldTypeInt16:
        protocol.writeI16(value.shortValue());
        return;
    case TSFieldTypeInt32:
        protocol.writeI32(value.intValue());
        return;
    case TSFieldTypeInt64:
        protocol.writeI64(value.longLongValue());
        return;
    case TSFieldTypeString:
        protocol.writeString(value.string());
        return;
    case TSFieldTypeBinary:
        protocol.writeBinary(value.binary());
        return;
    case TSFieldTypeStruct:
        // A struct value holding no record writes nothing.
        if (const TSRecord* record = recordOf(value))
            writeRecord(*record, protocol);
        return;
    case TSFieldTypeMap: {
        const auto& entries = value.entries();
        // The header declares the field's key and value types and the entry count before the
        // entries.
        protocol.writeMapBeginWithKeyType(qint32(field.keyType), qint32(field.valueType), qint32(entries.size()));
        // Element descriptors need only the type to write; struct payloads come from the values
        // themselves.
        const TSField keyField = TSField::fieldWithIndex(0, field.keyType, false, QString());
        const TSField valueField = TSField::fieldWithIndex(0, field.valueType, false, QString());
        for (const auto& [k, v] : entries) {
            writeValue(k, keyField, protocol);
            writeValue(v, valueField, protocol);
        }
        protocol.writeMapEnd();
        return;
    }
    case TSFieldTypeSet:
    case TSFieldTypeList: {
        const auto& items = value.items();
        const TSField elementField = TSField::fieldWithIndex(0, field.valueType, false, QString());
        protocol.writeCollectionBegin(qint32(field.type), qint32(field.valueType), qint32(items.size()));
        for (const ThriftValue& item : items)
            writeValue(item, elementField, protocol);
        protocol.writeCollectionEnd(qint32(field.type));
        return;
    }
    default:
        return;
    }
}

// Checks every non-null argument first, so a bad one raises before the message begins. The
// arguments are then written, in list order, as fields of a struct named after the call plus
// "_args": a call "ping" sends "ping_args". The message is ended and the transport is flushed.
void ThriftProtocolUtil::sendMessage(const QString& name, ThriftProtocol& protocol, const QList<TSArgPair>& argPairs)
{
    for (const TSArgPair& pair : argPairs) {
        if (!pair.value.isNull() && !fits(pair.value, pair.field.type, pair.field.keyType, pair.field.valueType, 0))
            raiseUnfit(pair.field.name, pair.field.type);
    }
    protocol.writeMessageBeginWithName(name, Call, 0);
    protocol.writeStructBeginWithName(name + QStringLiteral("_args"));
    for (const TSArgPair& pair : argPairs) {
        if (pair.value.isNull())
            continue;
        protocol.writeFieldBeginWithName(pair.field.name, qint32(pair.field.wireType()), qint32(pair.field.index));
        writeValue(pair.value, pair.field, protocol);
        protocol.writeFieldEnd();
    }
    protocol.writeFieldStop();
    protocol.writeStructEnd();
    protocol.writeMessageEnd();
    // Flush sends the collected bytes; with an HTTP transport it also receives the reply that
    // readMessage reads.
    protocol.transport()->flush();
}

// Reads one reply. An Exception message raises ThriftApplicationException; otherwise the result
// struct's fields are matched to responseTypes by id. The first decoded non-exception value is
// returned, else the first declared exception is raised. Else, if any descriptor is not an
// exception class, the call raises MissingResult, and only when every descriptor is an exception
// does it return the null value.
ThriftValue ThriftProtocolUtil::readMessage(const QString& name, ThriftProtocol& protocol,
                                            const QList<TSField>& responseTypes)
{
    // Each reply gets a budget of its own, in proportion to its size.
    const qint64 replyBytes = protocol.transport() ? protocol.transport()->bytesAvailable() : -1;
    // With 1,000 bytes available and 32 per byte, the reply's values may be charged about 32,000
    // bytes; when the transport cannot tell, the binary protocol's default maximum read length is
    // used as the size.
    protocol.beginReplyBudget(replyBytes >= 0 ? replyBytes : ThriftBinaryProtocol::DefaultMaxReadLength, ReplyBudgetPerByte);
    qint32 messageType = 0;
    // Neither the name nor the sequence id is checked.
    protocol.readMessageBeginReturningName(nullptr, &messageType, nullptr);
    if (messageType == Exception) {
        // The exception is read and the message ended before throwing, so its bytes are fully
        // consumed.
        const ThriftApplicationException exception = ThriftApplicationException::read(protocol);
        protocol.readMessageEnd();
        throw exception;
    }

    std::vector<ThriftValue> results;
    protocol.readStructFields([&](qint32 fieldType, qint32 fieldID) {
        for (const TSField& descriptor : responseTypes) {
            if (qint32(descriptor.index) != fieldID)
                continue;
            if (descriptor.acceptsWireType(fieldType)) {
                // Depth 1, as the values sit inside the result struct.
                ThriftValue value = readValue(descriptor, protocol, 1);
                if (!value.isNull())
                    results.push_back(std::move(value));
                // The bytes are consumed; later descriptors with this id cannot read them again.
                return;
            }
            // The loop goes on, so another descriptor with the same id may still accept the wire
            // type.
            qCWarning(lcThrift, "Skipping field:%s due to type mismatch (received:%i)",
                      qPrintable(descriptor.description()), fieldType);
        }
        // No descriptor took the field, so its bytes are consumed to keep the stream aligned.
        protocol.skip(fieldType, 1);
    });
    protocol.readMessageEnd();

    // A declared exception arrives as a struct field whose record is a TSException.
    auto isException = [](const ThriftValue& v) {
        return v.kind() == ThriftValue::Kind::Struct && dynamic_cast<const TSException*>(v.record().get());
    };
    // An ordinary result wins over any exception decoded in the same reply.
    for (const ThriftValue& v : results) {
        if (!isException(v))
            return v;
    }
    for (const ThriftValue& v : results) {
        if (isException(v))
            dynamic_cast<const TSException&>(*v.record()).raise();
    }
    for (const TSField& descriptor : responseTypes) {
        if (!descriptor.valueClass || !descriptor.valueClass->isException)
            throw ThriftApplicationException(ThriftApplicationException::MissingResult,
                                             name + QStringLiteral(" failed: unknown result"));
    }
    return {};
}
