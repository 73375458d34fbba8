/*
 * Reads one fuzz input as a server's reply and sorts the result into Read, Refused or Fault.
 * readXMLRPC parses the bytes as an XML-RPC response. When they give a value, it encodes that
 * value into a new response, parses it again, and requires the second encoding to match the first.
 * readThrift picks a client call from the calls() table with the first byte and sets up the
 * transport and protocol with the second. It feeds the remaining bytes to that call as its reply
 * and passes the call's result through the writesBackAsRead overloads. In readThrift an
 * ENException counts as a refusal, while in readXMLRPC every exception is a fault.
 */
#include "ReplyFuzzInput.h"

#include "support/MemoryTransport.h"

#include "evernote/EDAMNoteStoreClient.h"
#include "evernote/EDAMUserStoreClient.h"
#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ThriftProtocolUtil.h"
#include "net/xmlrpc/QNXMLRPCClient.h"
#include "net/xmlrpc/XMLRPCDefaultEncoder.h"
#include "net/xmlrpc/XMLRPCResponse.h"

#include <functional>
#include <vector>

namespace replyfuzz {

namespace {

// Both encodings go through this same wrapping, so comparing the two texts compares only the
// encoded values.
QString methodResponse(const QVariant& value)
{
    return QStringLiteral("<?xml version=\"1.0\"?><methodResponse><params><param>%1</param></params></methodResponse>")
        .arg(XMLRPCDefaultEncoder().encodeObject(value));
}

// A value of none (a date that names no day) is written as nil, which reads back as empty text:
// the value as it reads back once written.
QVariant withNoneAsEmptyText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("");
    // Lists and maps are copied and rebuilt element by element, so a null at any depth is
    // replaced.
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = withNoneAsEmptyText(element);
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (QVariant& member : map)
            member = withNoneAsEmptyText(member);
        return map;
    }
    return value;
}

// The record written on a fresh transport.
QByteArray written(const TSRecord& record)
{
    auto transport = std::make_shared<MemoryTransport>();
    ThriftBinaryProtocol protocol(transport);
    ThriftProtocolUtil::writeObject(record, protocol);
    return transport->written();
}

// The record, written, read back into a new record of its class and written again: the same bytes.
// A record the writer refuses passes: maps are read with the types on the wire and written with
// the declared ones, so a count read as a number is no string to write.
bool writesBackAsRead(const TSRecord& record)
{
    QByteArray first;
    try {
        first = written(record);
    } catch (const ThriftProtocolException&) {
        return true;
    }
    // The reader gets exactly the first write's bytes. An offset equal to the size shows that the
    // read took all of them, neither stopping short nor asking for more.
    auto transport = std::make_shared<MemoryTransport>(first);
    ThriftBinaryProtocol protocol(transport);
    // The new record comes empty from the original's class, so the read uses that class's fields.
    const std::shared_ptr<TSRecord> again = record.tsClass().create();
    ThriftProtocolUtil::readFromProtocol(protocol, *again);
    return transport->offset() == first.size() && written(*again) == first;
}

// A null result passes; otherwise the record itself is checked.
template <typename R>
bool writesBackAsRead(const std::shared_ptr<R>& record)
{
    return !record || writesBackAsRead(static_cast<const TSRecord&>(*record));
}

// Every record in the list must pass; an empty list passes.
template <typename R>
bool writesBackAsRead(const QList<std::shared_ptr<R>>& records)
{
    for (const auto& record : records)
        if (!writesBackAsRead(record))
            return false;
    return true;
}

// Any other result, such as a bool, number or string, has no record to write and passes.
template <typename T>
bool writesBackAsRead(const T&)
{
    return true;
}

struct Stores {
    EDAMNoteStoreClient noteStore;
    EDAMUserStoreClient userStore;
};

using Call = std::function<bool(Stores&)>;

// Each call's result must write back as it was read.
template <typename F>
Call call(F f)
{
    // Wrapping gives every table entry one signature. The type f returns picks which
    // writesBackAsRead overload checks it.
    return [f](Stores& stores) { return writesBackAsRead(f(stores)); };
}

const QString token = QStringLiteral("S=s1:U=1:E=1");

const std::vector<Call>& calls()
{
    // Built once. readThrift picks an entry by the first byte modulo the table's 19 entries, so
    // the order decides what a stored input exercises: a first byte of 20 gives 20 % 19 = 1,
    // createNote. Inserting or reordering entries changes that.
    static const std::vector<Call> table{
        call([](Stores& s) { return s.noteStore.listNotebooks(token); }),
        call([](Stores& s) { return s.noteStore.createNote(token, std::make_shared<EDAMNote>()); }),
        call([](Stores& s) { return s.noteStore.getSyncChunk(token, 0, 100, false); }),
        call([](Stores& s) { return s.noteStore.findNotesMetadata(token, std::make_shared<EDAMNoteFilter>(), 0, 10,
                                                                   std::make_shared<EDAMNotesMetadataResultSpec>()); }),
        call([](Stores& s) { return s.noteStore.findNoteCounts(token, std::make_shared<EDAMNoteFilter>(), false); }),
        call([](Stores& s) { return s.noteStore.getNote(token, QStringLiteral("g"), true, true, true, true); }),
        call([](Stores& s) { return s.noteStore.getNoteApplicationData(token, QStringLiteral("g")); }),
        call([](Stores& s) { return s.noteStore.getNoteTagNames(token, QStringLiteral("g")); }),
        call([](Stores& s) { return s.noteStore.getResourceData(token, QStringLiteral("g")); }),
        call([](Stores& s) { return s.noteStore.expungeNote(token, QStringLiteral("g")); }),
        call([](Stores& s) {
            // untagAll returns nothing, so only an exception while reading its reply can decide
            // the outcome.
            s.noteStore.untagAll(token, QStringLiteral("g"));
            return true;
        }),
        call([](Stores& s) { return s.noteStore.findRelated(token, std::make_shared<EDAMRelatedQuery>(),
                                                             std::make_shared<EDAMRelatedResultSpec>()); }),
        call([](Stores& s) { return s.noteStore.listSharedNotebooks(token); }),
        call([](Stores& s) { return s.noteStore.findInBusiness(token, std::make_shared<EDAMBusinessQuery>()); }),
        call([](Stores& s) { return s.userStore.getUser(token); }),
        call([](Stores& s) { return s.userStore.checkVersion(QStringLiteral("Quillo"), 1, 25); }),
        call([](Stores& s) { return s.userStore.getBootstrapInfo(QStringLiteral("en_US")); }),
        call([](Stores& s) { return s.userStore.authenticateLongSession(QStringLiteral("u"), QStringLiteral("p"),
                                                                         QStringLiteral("k"), QStringLiteral("s"),
                                                                         QStringLiteral("d"), QStringLiteral("n"), false); }),
        call([](Stores& s) { return s.userStore.getPremiumInfo(token); }),
    };
    return table;
}

} // namespace

std::size_t thriftCallCount()
{
    return calls().size();
}

Outcome readXMLRPC(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        // description() is called only so that its code runs on every input; its text is
        // discarded.
        const XMLRPCResponse response(bytes);
        (void)response.description();
        if (!response.isWellFormed())
            return response.parseError().isEmpty() || response.object().isValid() ? Outcome::Fault : Outcome::Refused;
        if (response.isFault()) {
            // A fault reply counts as read only when faultError keeps it in XMLRPCErrorDomain.
            const platform::Error error = QNXMLRPCClient::faultError(response.faultCode(), response.faultString());
            return error.domain == XMLRPCErrorDomain ? Outcome::Read : Outcome::Fault;
        }
        if (!response.object().isValid())
            return Outcome::Read;
        // Written again, the value reads back and writes the same the second time.
        const QString first = methodResponse(withNoneAsEmptyText(response.object()));
        const XMLRPCResponse again(first.toUtf8());
        if (!again.isWellFormed() || again.isFault())
            return Outcome::Fault;
        // The re-read value, encoded again, must give the first encoding's text exactly.
        return methodResponse(again.object()) == first ? Outcome::Read : Outcome::Fault;
    } catch (...) {
        // Unlike readThrift, even an ENException is a fault here.
        return Outcome::Fault;
    }
}

Outcome readThrift(const std::uint8_t* data, std::size_t size)
{
    // Fewer than two bytes cannot name both the call and the reading mode.
    if (size < 2)
        return Outcome::Refused;
    const Call& chosen = calls()[data[0] % calls().size()];
    const std::uint8_t how = data[1];
    auto transport = std::make_shared<MemoryTransport>(QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
    // Example: a second byte of 5 sets bits 0 and 2, so the transport reports its size and
    // messages are limited to 4096 bytes, but the header is not read strictly.
    transport->setReportsAvailable(how & 1);
    auto protocol = std::make_shared<ThriftBinaryProtocol>(transport, (how & 2) != 0, true);
    if (how & 4)
        protocol->setMessageSizeLimit(4096);
    // Both clients share the one protocol, so whichever store the chosen call uses reads the reply
    // bytes.
    Stores stores{EDAMNoteStoreClient(protocol), EDAMUserStoreClient(protocol)};
    try {
        // The call gives false only when its result fails writesBackAsRead.
        return chosen(stores) ? Outcome::Read : Outcome::Fault;
    } catch (const ENException&) {
        // An ENException is the readers' own refusal of the bytes.
        return Outcome::Refused;
    } catch (...) {
        return Outcome::Fault;
    }
}

} // namespace replyfuzz
