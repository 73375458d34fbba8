/*
 * Builds the exception fields a store call declares and runs the call's one exchange. Each named
 * exception set becomes a list of struct fields whose ids follow list order. call writes the
 * request and then reads the reply against the expected fields. A reply whose result is of another
 * type ends in a ThriftProtocolException.
 */
#include "evernote/EDAMCall.h"

namespace EDAMCall {

namespace {

// One declared exception: its field name and its record class.
struct Declared {
    const char* name;
    const TSClass& (*exceptionClass)();
};
constexpr Declared user{"userException", &EDAMUserException::staticClass};
constexpr Declared system{"systemException", &EDAMSystemException::staticClass};
constexpr Declared notFound{"notFoundException", &EDAMNotFoundException::staticClass};

// Ids come from position: {notFound, system, user} gives notFound id 1, system id 2 and user id 3.
QList<TSField> exceptionList(std::initializer_list<Declared> declared)
{
    QList<TSField> fields;
    for (const Declared& d : declared)
        fields << TSField::fieldWithIndex(quint32(fields.size() + 1), TSFieldTypeStruct, false,
                                          QString::fromLatin1(d.name), TSFieldTypeStruct, &d.exceptionClass());
    return fields;
}

} // namespace

QList<TSField> exceptionFields(Raises raises)
{
    switch (raises) {
    case Raises::Nothing: return {};
    case Raises::UserSystem: return exceptionList({user, system});
    case Raises::UserSystemNotFound: return exceptionList({user, system, notFound});
    case Raises::UserNotFoundSystem: return exceptionList({user, notFound, system});
    case Raises::SystemNotFound: return exceptionList({system, notFound});
    case Raises::NotFoundSystemUser: return exceptionList({notFound, system, user});
    }
    // Reached only by a value outside the named enumerators: no exceptions are declared.
    return {};
}

ThriftValue call(ThriftProtocol& in, ThriftProtocol& out, const QString& name, const QList<TSArgPair>& args,
                 const QList<TSField>& responses)
{
    // The request is sent in full before the reply is read; the same name is passed to both.
    ThriftProtocolUtil::sendMessage(name, out, args);
    return ThriftProtocolUtil::readMessage(name, in, responses);
}

void raiseUnexpectedResult(const QString& name)
{
    throw ThriftProtocolException(QStringLiteral("The reply to %1 holds a result of another type").arg(name));
}

} // namespace EDAMCall
