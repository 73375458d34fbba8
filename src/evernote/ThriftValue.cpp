/*
 * Implements the value type: factories set one kind and its payload, and containers sit behind
 * shared immutable pointers, so copies share them. Sets and maps are de-duplicated at construction
 * through hash tables that compare each element's hash() first and then its full equality. hash()
 * and operator== agree: equal values hash equal, sets and maps hash by an order-free sum, and
 * equality starts with the kind, so an Int32 1 and an Int64 1 differ.
 */
#include "evernote/ThriftValue.h"

#include <QHash>
#include <QHashFunctions>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

// Function-local statics, so items() and entries() can return a reference that stays valid for
// values holding no container.
const ThriftValue::Items& emptyItems()
{
    static const ThriftValue::Items empty;
    return empty;
}

const ThriftValue::Entries& emptyEntries()
{
    static const ThriftValue::Entries empty;
    return empty;
}

// Spreads a value's bits over the whole word, so that sums of hashes stay apart.
size_t mix(size_t x)
{
    quint64 z = quint64(x) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return size_t(z ^ (z >> 31));
}

// A value looked up by its hash, worked out once, then compared in full. A server's reply may
// hold hundreds of thousands of elements in one set: each is hashed once, not compared with all
// the others.
struct Hashed {
    size_t hash;
    // Not owned: it points into the container being built or compared, which must outlive the
    // table.
    const ThriftValue* value;
};
struct HashedHash {
    size_t operator()(const Hashed& h) const { return h.hash; }
};
struct HashedEqual {
    // The stored hash is a cheap filter before the deep comparison.
    bool operator()(const Hashed& a, const Hashed& b) const { return a.hash == b.hash && *a.value == *b.value; }
};
using HashedSet = std::unordered_set<Hashed, HashedHash, HashedEqual>;
template <class T>
using HashedMap = std::unordered_map<Hashed, T, HashedHash, HashedEqual>;

// Sets and maps hold each element or key once; their order carries no meaning.
bool sameElements(const ThriftValue::Items& a, const ThriftValue::Items& b)
{
    // Equal sizes plus every element of a found in b mean equality only because fromSet keeps each
    // element once in both.
    if (a.size() != b.size())
        return false;
    HashedSet elements(b.size());
    for (const ThriftValue& element : b)
        elements.insert({element.hash(), &element});
    for (const ThriftValue& element : a) {
        if (!elements.count({element.hash(), &element}))
            return false;
    }
    return true;
}

// The map version also compares the value stored under each key.
bool sameElements(const ThriftValue::Entries& a, const ThriftValue::Entries& b)
{
    if (a.size() != b.size())
        return false;
    HashedMap<const ThriftValue*> entries(b.size());
    for (const auto& [key, value] : b)
        entries.emplace(Hashed{key.hash(), &key}, &value);
    for (const auto& [key, value] : a) {
        const auto found = entries.find({key.hash(), &key});
        if (found == entries.end() || !(*found->second == value))
            return false;
    }
    return true;
}

} // namespace

// All integer kinds share m_int, Bool as 0 or 1.
ThriftValue ThriftValue::integer(Kind kind, qint64 value)
{
    ThriftValue v;
    v.m_kind = kind;
    v.m_int = value;
    return v;
}

ThriftValue ThriftValue::fromBool(bool value)
{
    return integer(Kind::Bool, value ? 1 : 0);
}

// The value is kept whole, not narrowed: 300 stays 300 until charValue reads it as 44.
ThriftValue ThriftValue::fromByte(qint64 value)
{
    return integer(Kind::Byte, value);
}

ThriftValue ThriftValue::fromDouble(double value)
{
    ThriftValue v;
    v.m_kind = Kind::Double;
    v.m_double = value;
    return v;
}

ThriftValue ThriftValue::fromInt16(qint16 value)
{
    return integer(Kind::Int16, value);
}

ThriftValue ThriftValue::fromInt32(qint32 value)
{
    return integer(Kind::Int32, value);
}

ThriftValue ThriftValue::fromInt64(qint64 value)
{
    return integer(Kind::Int64, value);
}

// A null QString gives the null value, while an empty non-null one is a String value.
ThriftValue ThriftValue::fromString(const QString& value)
{
    ThriftValue v;
    if (value.isNull())
        return v;
    v.m_kind = Kind::String;
    v.m_string = value;
    return v;
}

ThriftValue ThriftValue::fromBinary(const QByteArray& value)
{
    ThriftValue v;
    v.m_kind = Kind::Binary;
    // A null array is stored as an empty one, so a binary value is never the null value.
    v.m_bytes = value.isNull() ? QByteArray("") : value;
    return v;
}

ThriftValue ThriftValue::fromStruct(std::shared_ptr<ThriftStruct> record)
{
    ThriftValue v;
    if (!record)
        return v;
    v.m_kind = Kind::Struct;
    v.m_record = std::move(record);
    return v;
}

ThriftValue ThriftValue::fromList(Items items)
{
    ThriftValue v;
    v.m_kind = Kind::List;
    v.m_items = std::make_shared<const Items>(std::move(items));
    return v;
}

// For example [1, 2, 1] gives [1, 2]. The table holds pointers into items, which lives until the
// end of the function.
ThriftValue ThriftValue::fromSet(Items items)
{
    // The first of equal elements is kept, in the order they came.
    Items unique;
    unique.reserve(items.size());
    {
        HashedSet seen(items.size());
        for (const ThriftValue& item : items) {
            if (seen.insert({item.hash(), &item}).second)
                unique.push_back(item);
        }
    }
    // Built as a list, then relabelled, sharing fromList's storage.
    ThriftValue v = fromList(std::move(unique));
    v.m_kind = Kind::Set;
    return v;
}

// For example [(a, 1), (b, 2), (a, 3)] gives [(a, 3), (b, 2)]: a key keeps its first position and
// takes the last value.
ThriftValue ThriftValue::fromMap(Entries entries)
{
    Entries unique;
    unique.reserve(entries.size());
    {
        // Where each key's first entry went in unique.
        HashedMap<size_t> kept(entries.size());
        for (const auto& entry : entries) {
            const auto [at, added] = kept.emplace(Hashed{entry.first.hash(), &entry.first}, unique.size());
            if (added)
                unique.push_back(entry);
            else
                unique[at->second].second = entry.second;
        }
    }
    ThriftValue v;
    v.m_kind = Kind::Map;
    v.m_entries = std::make_shared<const Entries>(std::move(unique));
    return v;
}

bool ThriftValue::isNumber() const
{
    switch (m_kind) {
    case Kind::Bool:
    case Kind::Byte:
    case Kind::Double:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64:
        return true;
    default:
        return false;
    }
}

bool ThriftValue::boolValue() const
{
    // Any nonzero number reads as true, 0.5 included.
    return m_kind == Kind::Double ? m_double != 0 : m_int != 0;
}

qint64 ThriftValue::longLongValue() const
{
    if (m_kind == Kind::Double)
        return std::isfinite(m_double) ? qint64(m_double) : 0;
    return m_int;
}

double ThriftValue::doubleValue() const
{
    return m_kind == Kind::Double ? m_double : double(m_int);
}

const ThriftValue::Items& ThriftValue::items() const
{
    return m_items ? *m_items : emptyItems();
}

const ThriftValue::Entries& ThriftValue::entries() const
{
    return m_entries ? *m_entries : emptyEntries();
}

// The first of items, entries and record that is set; a scalar value gives null.
const void* ThriftValue::containerIdentity() const
{
    if (m_items)
        return m_items.get();
    if (m_entries)
        return m_entries.get();
    return m_record.get();
}

QString ThriftValue::description() const
{
    switch (m_kind) {
    case Kind::Null:
        return QStringLiteral("(null)");
    case Kind::Bool:
    case Kind::Byte:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64:
        return QString::number(m_int);
    case Kind::Double:
        return QString::number(m_double, 'g', 17);
    case Kind::String:
        return m_string;
    case Kind::Binary: {
        // Hex digits grouped by eight, four bytes a group: bytes 01 02 03 04 05 read as <01020304
        // 05>.
        QString hex = QString::fromLatin1(m_bytes.toHex());
        QString grouped;
        for (qsizetype i = 0; i < hex.size(); i += 8) {
            if (i)
                grouped += QLatin1Char(' ');
            grouped += hex.mid(i, 8);
        }
        return QStringLiteral("<") + grouped + QStringLiteral(">");
    }
    case Kind::Struct:
        // A Struct value always holds a record, since fromStruct returns the null value for a null
        // one.
        return m_record->recordDescription();
    case Kind::List:
    case Kind::Set: {
        QStringList parts;
        for (const ThriftValue& item : items())
            parts << item.description();
        const QString open = m_kind == Kind::Set ? QStringLiteral("{(") : QStringLiteral("(");
        const QString close = m_kind == Kind::Set ? QStringLiteral(")}") : QStringLiteral(")");
        return open + parts.join(QStringLiteral(", ")) + close;
    }
    case Kind::Map: {
        QString text = QStringLiteral("{");
        for (const auto& [key, value] : entries())
            text += QStringLiteral(" %1 = %2;").arg(key.description(), value.description());
        return text + QStringLiteral(" }");
    }
    }
    return {};
}

size_t ThriftValue::hash() const
{
    // The kind is mixed into every case, so equal payloads of different kinds hash apart, as ==
    // keeps them apart.
    const size_t kind = size_t(m_kind);
    switch (m_kind) {
    case Kind::Null:
        return mix(kind);
    case Kind::Double: {
        quint64 bits = 0;
        // Hashing the bits keeps 0.0 and -0.0 apart, matching the bit equality of ==.
        std::memcpy(&bits, &m_double, sizeof bits);
        return mix(kind ^ mix(size_t(bits)));
    }
    case Kind::String:
        // The global seed can differ between runs, so hashes should not be stored.
        return mix(kind ^ qHash(m_string, QHashSeed::globalSeed()));
    case Kind::Binary:
        return mix(kind ^ qHash(m_bytes, QHashSeed::globalSeed()));
    case Kind::Struct:
        return mix(kind ^ m_record->structHash());
    case Kind::List: {
        size_t hash = mix(kind);
        // Lists chain hashes in order, so [1, 2] and [2, 1] hash differently.
        for (const ThriftValue& item : items())
            hash = mix(hash ^ item.hash());
        return hash;
    }
    case Kind::Set: {
        // A sum with wraparound does not depend on order.
        size_t sum = 0;
        for (const ThriftValue& item : items())
            sum += mix(item.hash());
        return mix(kind ^ sum);
    }
    case Kind::Map: {
        size_t sum = 0;
        for (const auto& [key, value] : entries())
            sum += mix(key.hash() ^ mix(value.hash()));
        return mix(kind ^ sum);
    }
    default:
        return mix(kind ^ mix(size_t(m_int)));
    }
}

bool operator==(const ThriftValue& a, const ThriftValue& b)
{
    // Kinds must match first, so Bool true and Byte 1 are not equal.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case ThriftValue::Kind::Null:
        return true;
    case ThriftValue::Kind::Double: {
        // Bit equality keeps NaN payloads and the sign of zero apart, as a round trip must.
        return std::memcmp(&a.m_double, &b.m_double, sizeof(double)) == 0;
    }
    case ThriftValue::Kind::String:
        return a.m_string == b.m_string;
    case ThriftValue::Kind::Binary:
        return a.m_bytes == b.m_bytes;
    case ThriftValue::Kind::Struct:
        // The same record pointer answers at once, skipping the field-by-field comparison.
        return a.m_record == b.m_record || a.m_record->isEqualToStruct(*b.m_record);
    case ThriftValue::Kind::List:
        // Lists compare element by element, in order.
        return a.items() == b.items();
    case ThriftValue::Kind::Set:
        return sameElements(a.items(), b.items());
    case ThriftValue::Kind::Map:
        return sameElements(a.entries(), b.entries());
    default:
        return a.m_int == b.m_int;
    }
}
