#pragma once
// The one shape of every note-store and user-store call: the arguments written as fields 1, 2, …
// with the wire type their C++ type gives, one exchange, the result read as the declared C++ type,
// and the declared exceptions mapped by their field ids. A null argument (std::nullopt or nullptr)
// is left out of the call. A result whose decoded value is not of the declared type (the wire
// carried other element types) raises ThriftProtocolException rather than passing on a value of
// the wrong kind.

#include "evernote/EDAMExceptions.h"
#include "evernote/TSRecord.h"
#include "evernote/ThriftException.h"
#include "evernote/ThriftProtocolUtil.h"

#include <memory>
#include <optional>
#include <utility>

namespace EDAMCall {

// The exceptions a call declares, named in field order: the order gives the field ids 1, 2, 3
// that the reply uses.
enum class Raises {
    Nothing,
    UserSystem,
    UserSystemNotFound,
    UserNotFoundSystem,
    SystemNotFound,
    NotFoundSystemUser,
};
QList<TSField> exceptionFields(Raises raises);

// The wire type of a C++ type, with the element type (and record class) of lists and structs.
template <typename T>
struct Wire;
template <quint32 Type, quint32 ValueType = 0>
struct PlainWire {
    static TSField field(quint32 index, const QString& name)
    {
        return TSField::fieldWithIndex(index, Type, false, name, ValueType, nullptr);
    }
};
template <> struct Wire<bool> : PlainWire<TSFieldTypeBoolean> {};
template <> struct Wire<qint16> : PlainWire<TSFieldTypeInt16> {};
template <> struct Wire<qint32> : PlainWire<TSFieldTypeInt32> {};
template <> struct Wire<qint64> : PlainWire<TSFieldTypeInt64> {};
template <> struct Wire<QString> : PlainWire<TSFieldTypeString> {};
template <> struct Wire<QByteArray> : PlainWire<TSFieldTypeBinary> {};
template <> struct Wire<QStringList> : PlainWire<TSFieldTypeList, TSFieldTypeString> {};
template <> struct Wire<QList<qint64>> : PlainWire<TSFieldTypeList, TSFieldTypeInt64> {};
template <typename R>
struct Wire<std::shared_ptr<R>> {
    static TSField field(quint32 index, const QString& name)
    {
        return TSField::fieldWithIndex(index, TSFieldTypeStruct, false, name, TSFieldTypeStruct, &R::staticClass());
    }
};
template <typename R>
struct Wire<QList<std::shared_ptr<R>>> {
    static TSField field(quint32 index, const QString& name)
    {
        return TSField::fieldWithIndex(index, TSFieldTypeList, false, name, TSFieldTypeStruct, &R::staticClass());
    }
};

template <typename T>
TSArgPair argument(quint32 index, const char* name, const T& value)
{
    return {Wire<T>::field(index, QString::fromLatin1(name)), ThriftValueTraits<T>::make(value)};
}
template <typename T>
TSArgPair argument(quint32 index, const char* name, const std::optional<T>& value)
{
    return {Wire<T>::field(index, QString::fromLatin1(name)), value ? ThriftValueTraits<T>::make(*value) : ThriftValue()};
}
template <typename R>
TSArgPair argument(quint32 index, const char* name, const std::shared_ptr<R>& value)
{
    return {Wire<std::shared_ptr<R>>::field(index, QString::fromLatin1(name)), ThriftValue::fromStruct(value)};
}

[[noreturn]] void raiseUnexpectedResult(const QString& name);

template <typename T>
inline constexpr bool isRecord = false;
template <typename R>
inline constexpr bool isRecord<std::shared_ptr<R>> = true;

// The value of the result field ("success", field 0) as the declared type.
template <typename R>
R result(const QString& name, const ThriftValue& value)
{
    if constexpr (isRecord<R>) {
        auto record = std::dynamic_pointer_cast<typename R::element_type>(value.record());
        if (!record)
            raiseUnexpectedResult(name);
        return record;
    } else {
        const std::optional<R> typed = ThriftValueTraits<R>::get(value);
        if (!typed)
            raiseUnexpectedResult(name);
        return *typed;
    }
}

// Sends the call on the output protocol (which flushes its transport) and reads the reply.
ThriftValue call(ThriftProtocol& in, ThriftProtocol& out, const QString& name, const QList<TSArgPair>& args,
                 const QList<TSField>& responses);

// The protocols of a store client and the one way it makes a call.
class Caller {
public:
    // One protocol serves as both the input and the output protocol.
    explicit Caller(std::shared_ptr<ThriftProtocol> protocol) : Caller(protocol, protocol) {}
    Caller(std::shared_ptr<ThriftProtocol> inProtocol, std::shared_ptr<ThriftProtocol> outProtocol)
        : m_inProtocol(std::move(inProtocol)), m_outProtocol(std::move(outProtocol))
    {
    }

    std::shared_ptr<ThriftProtocol> inProtocol() const { return m_inProtocol; }
    std::shared_ptr<ThriftProtocol> outProtocol() const { return m_outProtocol; }

protected:
    // One call: its wire name, its declared exceptions, the names of its arguments and their values,
    // in field order; R is the result's type, void for a call without one.
    template <typename R, std::size_t N, typename... A>
    R invoke(const char* name, Raises raises, const char* const (&names)[N], const A&... values) const
    {
        static_assert(N == sizeof...(A), "one name for each argument");
        return invokeFields<R>(QString::fromLatin1(name), raises, names, std::index_sequence_for<A...>(), values...);
    }

private:
    template <typename R, std::size_t... I, typename... A>
    R invokeFields(const QString& name, Raises raises, const char* const* names, std::index_sequence<I...>,
                   const A&... values) const
    {
        const QList<TSArgPair> args{argument(quint32(I + 1), names[I], values)...};
        QList<TSField> responses = exceptionFields(raises);
        if constexpr (std::is_void_v<R>) {
            call(*m_inProtocol, *m_outProtocol, name, args, responses);
        } else {
            responses.prepend(Wire<R>::field(0, QStringLiteral("success")));
            return result<R>(name, call(*m_inProtocol, *m_outProtocol, name, args, responses));
        }
    }

    std::shared_ptr<ThriftProtocol> m_inProtocol;
    std::shared_ptr<ThriftProtocol> m_outProtocol;
};

} // namespace EDAMCall
