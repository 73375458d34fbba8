/*
 * Carries out the record operations that work from a class's field table: archiving to and from
 * platform::ArchivedObject, copying, description, equality and hashing, plus the class entries of
 * the two abstract bases. Values live in a hash keyed by field name. setValueForKey drops the key
 * whenever it is given the null value, so an absent field and a null field are the same state
 * everywhere. encodeWithCoder turns each present value into QVariant form through toArchiveValue.
 * initWithCoder converts back through fromArchiveValue, which checks each value against the
 * field's declared type and leaves the field absent when it does not fit.
 */
#include "evernote/TSRecord.h"

#include "platform/StoredNumber.h"

#include <QVariantList>

#include <limits>
#include <optional>

namespace {

// Byte, Int16 and Int32 all become plain int and Int64 becomes qlonglong. A nested record becomes
// its own ArchivedObject, and a struct value that holds no TSRecord becomes an invalid QVariant.
QVariant toArchiveValue(const ThriftValue& value)
{
    switch (value.kind()) {
    case ThriftValue::Kind::Null:
        return {};
    case ThriftValue::Kind::Bool:
        return value.boolValue();
    case ThriftValue::Kind::Byte:
    case ThriftValue::Kind::Int16:
    case ThriftValue::Kind::Int32:
        return value.intValue();
    case ThriftValue::Kind::Int64:
        return qlonglong(value.longLongValue());
    case ThriftValue::Kind::Double:
        return value.doubleValue();
    case ThriftValue::Kind::String:
        return value.string();
    case ThriftValue::Kind::Binary:
        return value.binary();
    case ThriftValue::Kind::Struct:
        if (const TSRecord* record = recordOf(value))
            return QVariant::fromValue(record->encodeWithCoder());
        return {};
    case ThriftValue::Kind::List:
    case ThriftValue::Kind::Set: {
        QVariantList list;
        for (const ThriftValue& item : value.items())
            list << toArchiveValue(item);
        return list;
    }
    case ThriftValue::Kind::Map: {
        // Keys need not be strings, so a map is kept as a list of [key, value] pairs.
        QVariantList list;
        for (const auto& [k, v] : value.entries())
            list << QVariant(QVariantList{toArchiveValue(k), toArchiveValue(v)});
        return list;
    }
    }
    return {};
}

// Bool counts as an integer here, so a Boolean archived as true also reads back into an Int32
// field, as 1.
bool isIntegerVariant(const QVariant& v)
{
    const int type = v.metaType().id();
    return type == QMetaType::Bool || platform::integerType(type) != platform::IntegerType::None;
}

ThriftValue fromArchiveValue(const QVariant& v, quint32 type, quint32 keyType, const TSClass* keyClass,
                             quint32 valueType, const TSClass* valueClass);

ThriftValue fromArchiveElement(const QVariant& v, quint32 type, const TSClass* cls)
{
    return fromArchiveValue(v, type, 0, nullptr, 0, cls);
}

ThriftValue fromArchiveValue(const QVariant& v, quint32 type, quint32 keyType, const TSClass* keyClass,
                             quint32 valueType, const TSClass* valueClass)
{
    // Doubles are singled out because the Double field takes them directly, while every integer
    // field refuses them through isIntegerVariant.
    const bool isDouble = v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
    // A whole number of the field's width, or no value: stored numbers are never narrowed.
    auto integer = [&v](qint64 minimum, qint64 maximum) -> std::optional<qint64> {
        if (!isIntegerVariant(v))
            return std::nullopt;
        if (v.metaType().id() == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        return platform::storedInteger(v, minimum, maximum);
    };
    switch (type) {
    case TSFieldTypeBoolean: {
        // Any stored integer is accepted for a Boolean field, and any non-zero value is true, so 2
        // reads as true.
        const auto flag = integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        return flag ? ThriftValue::fromBool(*flag != 0) : ThriftValue();
    }
    case TSFieldTypeByte: {
        const auto byte = integer(std::numeric_limits<qint8>::min(), std::numeric_limits<qint8>::max());
        return byte ? ThriftValue::fromByte(qint8(*byte)) : ThriftValue();
    }
    case TSFieldTypeInt16: {
        const auto number = integer(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
        return number ? ThriftValue::fromInt16(qint16(*number)) : ThriftValue();
    }
    case TSFieldTypeInt32: {
        const auto number = integer(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        return number ? ThriftValue::fromInt32(qint32(*number)) : ThriftValue();
    }
    case TSFieldTypeInt64: {
        const auto number = integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        return number ? ThriftValue::fromInt64(*number) : ThriftValue();
    }
    case TSFieldTypeDouble:
        if (isDouble)
            return ThriftValue::fromDouble(v.toDouble());
        // An integer archived for a Double field is widened, so 3 becomes 3.0.
        if (const auto number = integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()))
            return ThriftValue::fromDouble(double(*number));
        return {};
    case TSFieldTypeString:
        return v.metaType().id() == QMetaType::QString ? ThriftValue::fromString(v.toString()) : ThriftValue();
    case TSFieldTypeBinary:
        return v.metaType().id() == QMetaType::QByteArray ? ThriftValue::fromBinary(v.toByteArray()) : ThriftValue();
    case TSFieldTypeStruct:
        if (valueClass && v.metaType() == QMetaType::fromType<platform::ArchivedObject>())
            return ThriftValue::fromStruct(TSRecord::initWithCoder(*valueClass, v.value<platform::ArchivedObject>()));
        return {};
    case TSFieldTypeList:
    case TSFieldTypeSet: {
        // A string value is refused even when canConvert reports that it could become a list.
        if (!v.canConvert<QVariantList>() || v.metaType().id() == QMetaType::QString)
            return {};
        ThriftValue::Items items;
        for (const QVariant& element : v.toList()) {
            ThriftValue item = fromArchiveElement(element, valueType, valueClass);
            // A single element that does not fit the element type makes the whole container null,
            // so the field stays absent rather than holding a partial list.
            if (item.isNull())
                return {};
            items.push_back(std::move(item));
        }
        return type == TSFieldTypeSet ? ThriftValue::fromSet(std::move(items)) : ThriftValue::fromList(std::move(items));
    }
    case TSFieldTypeMap: {
        // toArchiveValue stores a map as a QVariantList of two-item [key, value] lists, so exactly
        // that shape is required; a pair with one or three items rejects the whole map.
        if (v.metaType().id() != QMetaType::QVariantList)
            return {};
        ThriftValue::Entries entries;
        for (const QVariant& pair : v.toList()) {
            const QVariantList kv = pair.toList();
            if (kv.size() != 2)
                return {};
            ThriftValue key = fromArchiveElement(kv[0], keyType, keyClass);
            ThriftValue value = fromArchiveElement(kv[1], valueType, valueClass);
            if (key.isNull() || value.isNull())
                return {};
            entries.emplace_back(std::move(key), std::move(value));
        }
        return ThriftValue::fromMap(std::move(entries));
    }
    default:
        return {};
    }
}

// Walks value and key classes depth-first. The name is inserted before recursing, so a class that
// holds itself, directly or through another class, is visited only once and the walk ends.
void collectClassNames(const TSClass& cls, QSet<QString>& names)
{
    if (names.contains(cls.className))
        return;
    names.insert(cls.className);
    for (const TSField& field : cls.structFields()) {
        if (field.valueClass)
            collectClassNames(*field.valueClass, names);
        if (field.keyClass)
            collectClassNames(*field.keyClass, names);
    }
}

} // namespace

void TSRaiseAbstractMethodException(const QString& selector, const QString& className)
{
    throw ENException(QStringLiteral("NSInvalidArgumentException"),
                      QStringLiteral("-%1 only defined for abstract class. Define -[%2 %3]!")
                          .arg(selector, className, selector));
}

TSRecord::~TSRecord() = default;

void TSRecord::setValueForKey(const QString& name, const ThriftValue& value)
{
    // Keeping nulls out of m_values lets equality and hashing treat an absent field and a null
    // field alike.
    if (value.isNull())
        m_values.remove(name);
    else
        m_values.insert(name, value);
}

platform::ArchivedObject TSRecord::encodeWithCoder() const
{
    platform::ArchivedObject archive;
    // The class name is stored so that initWithCoder can refuse an archive of another class.
    archive.className = tsClass().className;
    for (const TSField& field : tsClass().structFields()) {
        const ThriftValue value = valueForKey(field.name);
        if (!value.isNull())
            archive.values.insert(field.name, toArchiveValue(value));
    }
    return archive;
}

std::shared_ptr<TSRecord> TSRecord::initWithCoder(const TSClass& cls, const platform::ArchivedObject& archive)
{
    // On a class mismatch, null is returned before any record is created.
    if (archive.className != cls.className)
        return nullptr;
    std::shared_ptr<TSRecord> record = cls.create();
    for (const TSField& field : cls.structFields()) {
        // A field missing from the archive is skipped. A present value that fails conversion
        // becomes null, which setValueForKey also stores as absent.
        if (!archive.values.contains(field.name))
            continue;
        record->setValueForKey(field.name, fromArchiveValue(archive.values.value(field.name), field.type,
                                                            field.keyType, field.keyClass, field.valueType,
                                                            field.valueClass));
    }
    return record;
}

QSet<QString> TSRecord::archiveClassNames(const TSClass& cls)
{
    QSet<QString> names;
    collectClassNames(cls, names);
    return names;
}

std::shared_ptr<TSRecord> TSRecord::copyRecord() const
{
    // Only values under the class's field names carry over, because the loop walks the table and
    // not m_values.
    std::shared_ptr<TSRecord> copy = tsClass().create();
    for (const TSField& field : tsClass().structFields())
        copy->setValueForKey(field.name, valueForKey(field.name));
    return copy;
}

bool TSRecord::fieldCarriesCredential(const QString& name)
{
    // Matching is by name only and ignores case. "authenticationToken" ends with token and
    // "clientSecretHash" contains secret, but "tokenCount" matches neither rule and is shown in
    // full.
    return name.endsWith(QLatin1String("token"), Qt::CaseInsensitive)
           || name.contains(QLatin1String("password"), Qt::CaseInsensitive)
           || name.contains(QLatin1String("secret"), Qt::CaseInsensitive);
}

QString TSRecord::recordDescription() const
{
    QString text = QStringLiteral("<%1: 0x%2;").arg(tsClass().className).arg(quintptr(this), 0, 16);
    for (const TSField& field : tsClass().structFields()) {
        const ThriftValue value = valueForKey(field.name);
        // Descriptions end up in logs and reports; a token there would sign anyone in.
        const QString shown = fieldCarriesCredential(field.name) && !value.isNull() ? QStringLiteral("<redacted>")
                                                                                   : value.description();
        text += QStringLiteral(" %1 = %2;").arg(field.name, shown);
    }
    return text + QStringLiteral(">");
}

bool TSRecord::isEqualToRecord(const TSRecord& other) const
{
    // Classes are compared by the address of their static TSClass, so a subclass and its base are
    // never equal, even with identical values.
    if (&tsClass() != &other.tsClass())
        return false;
    return m_values == other.m_values;
}

bool TSRecord::isEqualToStruct(const ThriftStruct& other) const
{
    // dynamic_cast yields null for a struct that is not a TSRecord, and the result is then false.
    const auto* record = dynamic_cast<const TSRecord*>(&other);
    return record && isEqualToRecord(*record);
}

size_t TSRecord::structHash() const
{
    // The fields' order in the table carries no meaning: each field's hash is added.
    size_t hash = qHash(&tsClass());
    // Summing gives the same result in any order, and QHash iteration order is unspecified.
    // Records that isEqualToRecord finds equal therefore hash alike.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        hash += qHashMulti(0, it.key(), it.value().hash());
    return hash;
}

// The table functions of this entry raise, so any operation that walks the fields of a bare
// TSObject throws.
const TSClass& TSObject::staticClass()
{
    static const TSClass cls{QStringLiteral("TSObject"), &TSObject::structName, &TSObject::structFields,
                             []() -> std::shared_ptr<TSRecord> { return std::make_shared<TSObject>(); }, false};
    return cls;
}

QString TSObject::structName()
{
    TSRaiseAbstractMethodException(QStringLiteral("structName"), QStringLiteral("TSObject"));
}

QList<TSField> TSObject::structFields()
{
    TSRaiseAbstractMethodException(QStringLiteral("structFields"), QStringLiteral("TSObject"));
}

// The name stays "TSException" until a subclass calls adoptClassName.
TSException::TSException() : ENException(QStringLiteral("TSException"), QStringLiteral("unknown"))
{
}

const TSClass& TSException::staticClass()
{
    // The last member marks this as an exception class, where TSObject's entry has false.
    static const TSClass cls{QStringLiteral("TSException"), &TSException::structName, &TSException::structFields,
                             []() -> std::shared_ptr<TSRecord> { return std::make_shared<TSException>(); }, true};
    return cls;
}

QString TSException::structName()
{
    TSRaiseAbstractMethodException(QStringLiteral("structName"), QStringLiteral("TSException"));
}

QList<TSField> TSException::structFields()
{
    TSRaiseAbstractMethodException(QStringLiteral("structFields"), QStringLiteral("TSException"));
}
