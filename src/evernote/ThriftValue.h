#pragma once
// One value of a Thrift record field, the object that stands for it in the record: a number of one
// of the Thrift widths, a string, raw bytes, a record, or an immutable list, set or map of values.
// Containers and records are shared, not copied, when a value is copied.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What a value needs of the record a struct value holds: its description and a deep comparison.
// The records' own machinery implements it, one level up.
class ThriftStruct {
public:
    virtual ~ThriftStruct() = default;
    virtual QString recordDescription() const = 0;
    virtual bool isEqualToStruct(const ThriftStruct& other) const = 0;
    // Equal records give equal hashes (see ThriftValue::hash).
    virtual size_t structHash() const = 0;
};

class ThriftValue {
public:
    enum class Kind { Null, Bool, Byte, Double, Int16, Int32, Int64, String, Binary, Struct, List, Set, Map };
    using Items = std::vector<ThriftValue>;
    using Entries = std::vector<std::pair<ThriftValue, ThriftValue>>;

    ThriftValue() = default;

    static ThriftValue fromBool(bool value);
    static ThriftValue fromByte(qint64 value);
    static ThriftValue fromDouble(double value);
    static ThriftValue fromInt16(qint16 value);
    static ThriftValue fromInt32(qint32 value);
    static ThriftValue fromInt64(qint64 value);
    // A null string gives the null value.
    static ThriftValue fromString(const QString& value);
    static ThriftValue fromBinary(const QByteArray& value);
    // A null record gives the null value.
    static ThriftValue fromStruct(std::shared_ptr<ThriftStruct> record);
    static ThriftValue fromList(Items items);
    // Equal elements are kept once.
    static ThriftValue fromSet(Items items);
    // A key that comes again replaces the value of its first entry.
    static ThriftValue fromMap(Entries entries);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isNumber() const;

    // Numeric readings, converting between the widths as a number object would.
    bool boolValue() const;
    qint8 charValue() const { return qint8(longLongValue()); }
    qint16 shortValue() const { return qint16(longLongValue()); }
    qint32 intValue() const { return qint32(longLongValue()); }
    qint64 longLongValue() const;
    double doubleValue() const;

    QString string() const { return m_string; }
    QByteArray binary() const { return m_bytes; }
    std::shared_ptr<ThriftStruct> record() const { return m_record; }
    const Items& items() const;
    const Entries& entries() const;
    // The shared container itself, so that callers can see that a copy shares it.
    const void* containerIdentity() const;

    QString description() const;
    // Equal values give equal hashes; sets and maps hash the same whatever their order. The cost
    // is that of reading the whole value once.
    size_t hash() const;

    // Deep comparison: numbers by kind and value, records field by field.
    friend bool operator==(const ThriftValue& a, const ThriftValue& b);
    friend bool operator!=(const ThriftValue& a, const ThriftValue& b) { return !(a == b); }

private:
    // A value of one of the integer kinds (Bool, Byte, Int16, Int32, Int64).
    static ThriftValue integer(Kind kind, qint64 value);

    Kind m_kind = Kind::Null;
    qint64 m_int = 0;
    double m_double = 0;
    QString m_string;
    QByteArray m_bytes;
    std::shared_ptr<ThriftStruct> m_record;
    std::shared_ptr<const Items> m_items;
    std::shared_ptr<const Entries> m_entries;
};

using ThriftMap = ThriftValue::Entries;

// Typed views of values, used by the records' accessors. A value of another kind reads as absent.
template <typename T>
struct ThriftValueTraits;

template <>
struct ThriftValueTraits<bool> {
    static std::optional<bool> get(const ThriftValue& v) { return v.isNumber() ? std::optional(v.boolValue()) : std::nullopt; }
    static ThriftValue make(bool v) { return ThriftValue::fromBool(v); }
};
template <>
struct ThriftValueTraits<double> {
    static std::optional<double> get(const ThriftValue& v) { return v.isNumber() ? std::optional(v.doubleValue()) : std::nullopt; }
    static ThriftValue make(double v) { return ThriftValue::fromDouble(v); }
};
template <>
struct ThriftValueTraits<qint16> {
    static std::optional<qint16> get(const ThriftValue& v) { return v.isNumber() ? std::optional(v.shortValue()) : std::nullopt; }
    static ThriftValue make(qint16 v) { return ThriftValue::fromInt16(v); }
};
template <>
struct ThriftValueTraits<qint32> {
    static std::optional<qint32> get(const ThriftValue& v) { return v.isNumber() ? std::optional(v.intValue()) : std::nullopt; }
    static ThriftValue make(qint32 v) { return ThriftValue::fromInt32(v); }
};
template <>
struct ThriftValueTraits<qint64> {
    static std::optional<qint64> get(const ThriftValue& v) { return v.isNumber() ? std::optional(v.longLongValue()) : std::nullopt; }
    static ThriftValue make(qint64 v) { return ThriftValue::fromInt64(v); }
};
template <>
struct ThriftValueTraits<QString> {
    static std::optional<QString> get(const ThriftValue& v)
    {
        return v.kind() == ThriftValue::Kind::String ? std::optional(v.string()) : std::nullopt;
    }
    static ThriftValue make(const QString& v) { return ThriftValue::fromString(v); }
};
template <>
struct ThriftValueTraits<QByteArray> {
    static std::optional<QByteArray> get(const ThriftValue& v)
    {
        return v.kind() == ThriftValue::Kind::Binary ? std::optional(v.binary()) : std::nullopt;
    }
    static ThriftValue make(const QByteArray& v) { return ThriftValue::fromBinary(v); }
};
template <>
struct ThriftValueTraits<ThriftMap> {
    static std::optional<ThriftMap> get(const ThriftValue& v)
    {
        return v.kind() == ThriftValue::Kind::Map ? std::optional(v.entries()) : std::nullopt;
    }
    static ThriftValue make(const ThriftMap& v) { return ThriftValue::fromMap(v); }
};
template <>
struct ThriftValueTraits<QStringList> {
    static std::optional<QStringList> get(const ThriftValue& v)
    {
        if (v.kind() != ThriftValue::Kind::List && v.kind() != ThriftValue::Kind::Set)
            return std::nullopt;
        QStringList list;
        for (const ThriftValue& item : v.items()) {
            if (item.kind() != ThriftValue::Kind::String)
                return std::nullopt;
            list << item.string();
        }
        return list;
    }
    static ThriftValue make(const QStringList& v)
    {
        ThriftValue::Items items;
        for (const QString& s : v)
            items.push_back(ThriftValue::fromString(s));
        return ThriftValue::fromList(std::move(items));
    }
};
template <>
struct ThriftValueTraits<QSet<QString>> {
    static std::optional<QSet<QString>> get(const ThriftValue& v)
    {
        const auto list = ThriftValueTraits<QStringList>::get(v);
        if (!list)
            return std::nullopt;
        return QSet<QString>(list->begin(), list->end());
    }
    static ThriftValue make(const QSet<QString>& v)
    {
        ThriftValue::Items items;
        for (const QString& s : v)
            items.push_back(ThriftValue::fromString(s));
        return ThriftValue::fromSet(std::move(items));
    }
};
template <>
struct ThriftValueTraits<QList<qint64>> {
    static std::optional<QList<qint64>> get(const ThriftValue& v)
    {
        if (v.kind() != ThriftValue::Kind::List && v.kind() != ThriftValue::Kind::Set)
            return std::nullopt;
        QList<qint64> list;
        for (const ThriftValue& item : v.items()) {
            if (!item.isNumber())
                return std::nullopt;
            list << item.longLongValue();
        }
        return list;
    }
    static ThriftValue make(const QList<qint64>& v)
    {
        ThriftValue::Items items;
        for (qint64 n : v)
            items.push_back(ThriftValue::fromInt64(n));
        return ThriftValue::fromList(std::move(items));
    }
};
template <typename R>
struct ThriftValueTraits<QList<std::shared_ptr<R>>> {
    static std::optional<QList<std::shared_ptr<R>>> get(const ThriftValue& v)
    {
        if (v.kind() != ThriftValue::Kind::List && v.kind() != ThriftValue::Kind::Set)
            return std::nullopt;
        QList<std::shared_ptr<R>> list;
        for (const ThriftValue& item : v.items()) {
            auto record = std::dynamic_pointer_cast<R>(item.record());
            if (!record)
                return std::nullopt;
            list << record;
        }
        return list;
    }
    static ThriftValue make(const QList<std::shared_ptr<R>>& v)
    {
        ThriftValue::Items items;
        for (const auto& r : v)
            items.push_back(ThriftValue::fromStruct(r));
        return ThriftValue::fromList(std::move(items));
    }
};
