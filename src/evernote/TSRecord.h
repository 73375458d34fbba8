#pragma once
// Records described by field tables. A record class names its Thrift struct and lists its fields;
// its values live under the field names, and everything else (Thrift encoding and decoding through
// ThriftProtocolUtil, archiving, copying, description, comparison) works generically from the table.
// TSObject is the base of plain records, TSException the base of records that are also exceptions.

#include "evernote/ENException.h"
#include "evernote/TSField.h"
#include "evernote/ThriftValue.h"
#include "platform/KeyedArchive.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

// Raises NSInvalidArgumentException: "-<selector> only defined for abstract class. Define -[<class> <selector>]!"
[[noreturn]] void TSRaiseAbstractMethodException(const QString& selector, const QString& className);

class TSRecord : public ThriftStruct {
public:
    ~TSRecord() override;

    virtual const TSClass& tsClass() const = 0;

    // Key-value access by field name; the null value means absent.
    ThriftValue valueForKey(const QString& name) const { return m_values.value(name); }
    void setValueForKey(const QString& name, const ThriftValue& value);

    // The field-table archive: the class name and every non-null field under its name.
    platform::ArchivedObject encodeWithCoder() const;
    // A new record of the class filled from the archive; fields whose archived value does not fit
    // their type stay absent. Null when the archive holds another class.
    static std::shared_ptr<TSRecord> initWithCoder(const TSClass& cls, const platform::ArchivedObject& archive);
    // Every record class an archive of this class may hold, for the unarchiver's allow-list.
    static QSet<QString> archiveClassNames(const TSClass& cls);

    // A shallow copy: a new record of the same class whose values are the same objects.
    std::shared_ptr<TSRecord> copyRecord() const;
    // "<Class: 0x...; field = value; ...>", with "<redacted>" for the value of a field that
    // carries a credential (a token, a password, a secret).
    QString recordDescription() const override;
    static bool fieldCarriesCredential(const QString& name);
    bool isEqualToRecord(const TSRecord& other) const;
    // Another struct is equal only when it is a record of this class with equal values.
    bool isEqualToStruct(const ThriftStruct& other) const override;
    size_t structHash() const override;

protected:
    TSRecord() = default;
    TSRecord(const TSRecord&) = default;
    TSRecord& operator=(const TSRecord&) = default;

    template <typename T>
    std::optional<T> property(const QString& name) const
    {
        return ThriftValueTraits<T>::get(valueForKey(name));
    }
    template <typename T>
    void setProperty(const QString& name, const std::optional<T>& value)
    {
        setValueForKey(name, value ? ThriftValueTraits<T>::make(*value) : ThriftValue());
    }
    template <typename R>
    std::shared_ptr<R> structProperty(const QString& name) const
    {
        return std::dynamic_pointer_cast<R>(valueForKey(name).record());
    }
    void setStructProperty(const QString& name, std::shared_ptr<TSRecord> value)
    {
        setValueForKey(name, ThriftValue::fromStruct(std::move(value)));
    }

private:
    QHash<QString, ThriftValue> m_values;
};

// The record a struct value holds; null for any other value.
inline const TSRecord* recordOf(const ThriftValue& value)
{
    return dynamic_cast<const TSRecord*>(value.record().get());
}

class TSObject : public TSRecord {
public:
    static const TSClass& staticClass();
    // Abstract: a class that does not define them raises.
    static QString structName();
    static QList<TSField> structFields();
    const TSClass& tsClass() const override { return staticClass(); }
};

class TSException : public ENException, public TSRecord {
public:
    // The exception's name is its class name and its reason "unknown".
    TSException();

    static const TSClass& staticClass();
    static QString structName();
    static QList<TSField> structFields();
    const TSClass& tsClass() const override { return staticClass(); }

    QString description() const override { return recordDescription(); }
    [[noreturn]] void raise() const override { throw *this; }
    std::shared_ptr<ENException> clone() const override { return std::make_shared<TSException>(*this); }

protected:
    // Subclasses name themselves once their class is known.
    void adoptClassName() { setNameAndReason(tsClass().className, QStringLiteral("unknown")); }
};

// Declares the class-level parts of a record class; TS_DEFINE_RECORD defines them.
#define TS_RECORD(ClassName)                                                      \
public:                                                                           \
    static const TSClass& staticClass();                                          \
    static QString structName();                                                  \
    static QList<TSField> structFields();                                         \
    const TSClass& tsClass() const override { return staticClass(); }             \
    std::shared_ptr<ClassName> copy() const                                       \
    {                                                                             \
        return std::static_pointer_cast<ClassName>(copyRecord());                 \
    }

#define TS_DEFINE_RECORD(ClassName, StructName)                                                    \
    QString ClassName::structName() { return QStringLiteral(StructName); }                          \
    const TSClass& ClassName::staticClass()                                                         \
    {                                                                                               \
        static const TSClass cls{QStringLiteral(#ClassName), &ClassName::structName,                \
                                 &ClassName::structFields,                                          \
                                 []() -> std::shared_ptr<TSRecord> { return std::make_shared<ClassName>(); }, \
                                 false};                                                            \
        return cls;                                                                                 \
    }

// An exception record: also raisable with its own dynamic type.
#define TS_EXCEPTION(ClassName)                                                                    \
    TS_RECORD(ClassName)                                                                           \
    ClassName() { adoptClassName(); }                                                              \
    [[noreturn]] void raise() const override { throw *this; }                                      \
    std::shared_ptr<ENException> clone() const override { return std::make_shared<ClassName>(*this); }

#define TS_DEFINE_EXCEPTION(ClassName)                                                             \
    QString ClassName::structName() { return QStringLiteral(#ClassName); }                         \
    const TSClass& ClassName::staticClass()                                                         \
    {                                                                                               \
        static const TSClass cls{QStringLiteral(#ClassName), &ClassName::structName,                \
                                 &ClassName::structFields,                                          \
                                 []() -> std::shared_ptr<TSRecord> { return std::make_shared<ClassName>(); }, \
                                 true};                                                             \
        return cls;                                                                                 \
    }

// One property of a record, named like its field.
#define TS_PROPERTY(Type, getter, setter)                                                          \
public:                                                                                             \
    std::optional<Type> getter() const { return property<Type>(QStringLiteral(#getter)); }         \
    void setter(const std::optional<Type>& value) { setProperty<Type>(QStringLiteral(#getter), value); }

#define TS_STRUCT_PROPERTY(Class, getter, setter)                                                  \
public:                                                                                             \
    std::shared_ptr<Class> getter() const { return structProperty<Class>(QStringLiteral(#getter)); } \
    void setter(const std::shared_ptr<Class>& value) { setStructProperty(QStringLiteral(#getter), value); }
