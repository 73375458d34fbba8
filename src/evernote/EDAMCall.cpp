#include "evernote/EDAMCall.h"

namespace EDAMCall {

namespace {

TSField plainField(quint32 index, quint32 type, const char* name)
{
    return TSField::fieldWithIndex(index, type, false, QString::fromLatin1(name));
}

} // namespace

TSArgPair argString(quint32 index, const char* name, const std::optional<QString>& value)
{
    return {plainField(index, TSFieldTypeString, name), value ? ThriftValue::fromString(*value) : ThriftValue()};
}

TSArgPair argBinary(quint32 index, const char* name, const std::optional<QByteArray>& value)
{
    return {plainField(index, TSFieldTypeBinary, name), value ? ThriftValue::fromBinary(*value) : ThriftValue()};
}

TSArgPair argInt16(quint32 index, const char* name, qint16 value)
{
    return {plainField(index, TSFieldTypeInt16, name), ThriftValue::fromInt16(value)};
}

TSArgPair argInt32(quint32 index, const char* name, qint32 value)
{
    return {plainField(index, TSFieldTypeInt32, name), ThriftValue::fromInt32(value)};
}

TSArgPair argInt64(quint32 index, const char* name, qint64 value)
{
    return {plainField(index, TSFieldTypeInt64, name), ThriftValue::fromInt64(value)};
}

TSArgPair argBool(quint32 index, const char* name, bool value)
{
    return {plainField(index, TSFieldTypeBoolean, name), ThriftValue::fromBool(value)};
}

TSArgPair argStringList(quint32 index, const char* name, const std::optional<QStringList>& value)
{
    return {TSField::fieldWithIndex(index, TSFieldTypeList, false, QString::fromLatin1(name), TSFieldTypeString, nullptr),
            value ? ThriftValueTraits<QStringList>::make(*value) : ThriftValue()};
}

TSArgPair argInt64List(quint32 index, const char* name, const std::optional<QList<qint64>>& value)
{
    return {TSField::fieldWithIndex(index, TSFieldTypeList, false, QString::fromLatin1(name), TSFieldTypeInt64, nullptr),
            value ? ThriftValueTraits<QList<qint64>>::make(*value) : ThriftValue()};
}

TSField resultField(quint32 type, quint32 valueType, const TSClass* valueClass)
{
    return TSField::fieldWithIndex(0, type, false, QStringLiteral("success"), valueType, valueClass);
}

TSField exceptionField(quint32 index, const char* name, const TSClass& exceptionClass)
{
    return TSField::fieldWithIndex(index, TSFieldTypeStruct, false, QString::fromLatin1(name), TSFieldTypeStruct,
                                   &exceptionClass);
}

ThriftValue call(ThriftProtocol& in, ThriftProtocol& out, const QString& name, const QList<TSArgPair>& args,
                 const QList<TSField>& responses)
{
    ThriftProtocolUtil::sendMessage(name, out, args);
    return ThriftProtocolUtil::readMessage(name, in, responses);
}

void raiseUnexpectedResult(const QString& name)
{
    throw ThriftProtocolException(QStringLiteral("The reply to %1 holds a result of another type").arg(name));
}

qint32 intResult(const QString& name, const ThriftValue& value)
{
    if (!value.isNumber())
        raiseUnexpectedResult(name);
    return value.intValue();
}

bool boolResult(const QString& name, const ThriftValue& value)
{
    if (!value.isNumber())
        raiseUnexpectedResult(name);
    return value.boolValue();
}

QString stringResult(const QString& name, const ThriftValue& value)
{
    if (value.kind() != ThriftValue::Kind::String)
        raiseUnexpectedResult(name);
    return value.string();
}

QByteArray binaryResult(const QString& name, const ThriftValue& value)
{
    if (value.kind() != ThriftValue::Kind::Binary)
        raiseUnexpectedResult(name);
    return value.binary();
}

QStringList stringListResult(const QString& name, const ThriftValue& value)
{
    const auto list = ThriftValueTraits<QStringList>::get(value);
    if (!list)
        raiseUnexpectedResult(name);
    return *list;
}

} // namespace EDAMCall
