#pragma once
// The generic Thrift codec over field tables: writes and reads records, skips values that a table
// does not know, sends a call message and reads its reply.

#include "evernote/TSField.h"
#include "evernote/ThriftProtocol.h"
#include "evernote/ThriftValue.h"

#include <QList>

class TSRecord;

// One argument of a call: its descriptor and its value; a null value is left out of the message.
struct TSArgPair {
    TSField field;
    ThriftValue value;
};

class ThriftProtocolUtil {
public:
    // Structs and containers nested deeper than this are refused as malformed.
    static constexpr int MaximumNestingDepth = ThriftProtocol::MaximumNestingDepth;
    // Bytes of memory a reply may make its values take per byte it holds: dense replies of small
    // fields stay well below it, lists of empty records far above.
    static constexpr qint64 ReplyBudgetPerByte = 32;

    // Consumes one value of the type; an unknown type code raises ThriftProtocolException.
    static void skipType(qint32 type, ThriftProtocol& protocol);
    static void readFromProtocol(ThriftProtocol& protocol, TSRecord& object);
    // A value that does not fit its field's type raises ThriftProtocolException before anything is written.
    static void writeObject(const TSRecord& object, ThriftProtocol& protocol);
    // Writes the call (message type 1, sequence id 0) and flushes the protocol's transport.
    static void sendMessage(const QString& name, ThriftProtocol& protocol, const QList<TSArgPair>& argPairs);
    // The call's result, the null value for a call without result, or raises.
    static ThriftValue readMessage(const QString& name, ThriftProtocol& protocol, const QList<TSField>& responseTypes);

    static ThriftValue readValueForField(const TSField& field, ThriftProtocol& protocol);
    static void writeValue(const ThriftValue& value, const TSField& field, ThriftProtocol& protocol);
};
