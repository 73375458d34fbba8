#include "evernote/ThriftValue.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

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

// Sets and maps hold each element or key once; their order carries no meaning.
template <class Collection>
bool sameElements(const Collection& a, const Collection& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& element : a) {
        if (std::find(b.begin(), b.end(), element) == b.end())
            return false;
    }
    return true;
}

} // namespace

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

ThriftValue ThriftValue::fromSet(Items items)
{
    Items unique;
    unique.reserve(items.size());
    for (ThriftValue& item : items) {
        if (std::find(unique.begin(), unique.end(), item) == unique.end())
            unique.push_back(std::move(item));
    }
    ThriftValue v = fromList(std::move(unique));
    v.m_kind = Kind::Set;
    return v;
}

ThriftValue ThriftValue::fromMap(Entries entries)
{
    Entries unique;
    unique.reserve(entries.size());
    for (auto& entry : entries) {
        const auto kept = std::find_if(unique.begin(), unique.end(),
                                       [&entry](const auto& other) { return other.first == entry.first; });
        if (kept != unique.end())
            kept->second = std::move(entry.second);
        else
            unique.push_back(std::move(entry));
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

bool operator==(const ThriftValue& a, const ThriftValue& b)
{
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
        return a.m_record == b.m_record || a.m_record->isEqualToStruct(*b.m_record);
    case ThriftValue::Kind::List:
        return a.items() == b.items();
    case ThriftValue::Kind::Set:
        return sameElements(a.items(), b.items());
    case ThriftValue::Kind::Map:
        return sameElements(a.entries(), b.entries());
    default:
        return a.m_int == b.m_int;
    }
}
