#pragma once
// The calling pattern shared by the note-store and user-store clients: argument descriptors with
// their values, response descriptors for the result and the declared exceptions, one exchange, and
// the typed reading of the result. A result whose decoded value is not of the declared type (the
// wire carried other element types) raises ThriftProtocolException rather than passing on a value
// of the wrong kind.

#include "evernote/TSRecord.h"
#include "evernote/ThriftException.h"
#include "evernote/ThriftProtocolUtil.h"

#include <optional>

namespace EDAMCall {

TSArgPair argString(quint32 index, const char* name, const std::optional<QString>& value);
TSArgPair argBinary(quint32 index, const char* name, const std::optional<QByteArray>& value);
TSArgPair argInt16(quint32 index, const char* name, qint16 value);
TSArgPair argInt32(quint32 index, const char* name, qint32 value);
TSArgPair argInt64(quint32 index, const char* name, qint64 value);
TSArgPair argBool(quint32 index, const char* name, bool value);
TSArgPair argStringList(quint32 index, const char* name, const std::optional<QStringList>& value);
TSArgPair argInt64List(quint32 index, const char* name, const std::optional<QList<qint64>>& value);
template <typename R>
TSArgPair argStruct(quint32 index, const char* name, const std::shared_ptr<R>& value)
{
    return {TSField::fieldWithIndex(index, TSFieldTypeStruct, false, QString::fromLatin1(name), TSFieldTypeStruct,
                                    &R::staticClass()),
            ThriftValue::fromStruct(value)};
}

// Field 0, "success".
TSField resultField(quint32 type, quint32 valueType = 0, const TSClass* valueClass = nullptr);
TSField exceptionField(quint32 index, const char* name, const TSClass& exceptionClass);

// Sends the call on the output protocol (which flushes its transport) and reads the reply.
ThriftValue call(ThriftProtocol& in, ThriftProtocol& out, const QString& name, const QList<TSArgPair>& args,
                 const QList<TSField>& responses);

[[noreturn]] void raiseUnexpectedResult(const QString& name);

qint32 intResult(const QString& name, const ThriftValue& value);
bool boolResult(const QString& name, const ThriftValue& value);
QString stringResult(const QString& name, const ThriftValue& value);
QByteArray binaryResult(const QString& name, const ThriftValue& value);
QStringList stringListResult(const QString& name, const ThriftValue& value);

template <typename R>
std::shared_ptr<R> recordResult(const QString& name, const ThriftValue& value)
{
    auto record = std::dynamic_pointer_cast<R>(value.record());
    if (!record)
        raiseUnexpectedResult(name);
    return record;
}

template <typename R>
QList<std::shared_ptr<R>> recordListResult(const QString& name, const ThriftValue& value)
{
    const auto list = ThriftValueTraits<QList<std::shared_ptr<R>>>::get(value);
    if (!list)
        raiseUnexpectedResult(name);
    return *list;
}

} // namespace EDAMCall
