#pragma once
// Writing and reading the keyed fields of archived publishing objects: an absent value is not
// written, and a missing or mistyped key reads as absent, so that older or damaged archives decode
// to empty fields instead of wrong ones.

#include "platform/KeyedArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <memory>
#include <optional>

namespace QPArchiveCoding {

void encodeString(QVariantMap& values, const QString& key, const QString& value);
void encodeURL(QVariantMap& values, const QString& key, const QUrl& url);
void encodeDate(QVariantMap& values, const QString& key, const QDateTime& date);
void encodeBool(QVariantMap& values, const QString& key, bool value);

// A null string when the key is missing or holds no text.
QString decodeString(const QVariantMap& values, const QString& key);
// An empty URL when missing; a text value is read as a URL too.
QUrl decodeURL(const QVariantMap& values, const QString& key);
QDateTime decodeDate(const QVariantMap& values, const QString& key);
bool decodeBool(const QVariantMap& values, const QString& key);

// A list of nested archived objects.
template <typename T>
void encodeObjects(QVariantMap& values, const QString& key, const QList<std::shared_ptr<T>>& objects)
{
    QVariantList list;
    for (const auto& object : objects) {
        if (object)
            list.append(QVariant::fromValue(object->encodeWithCoder()));
    }
    values.insert(key, list);
}

// The archived object under the key, or nothing when it is missing or of another class.
std::optional<platform::ArchivedObject> decodeObject(const QVariantMap& values, const QString& key,
                                                     const QString& className);

// The nested objects of the class under the key, decoded in order; elements of other kinds are skipped.
template <typename T>
QList<std::shared_ptr<T>> decodeObjects(const QVariantMap& values, const QString& key, const QString& className,
                                        const std::function<std::shared_ptr<T>(const platform::ArchivedObject&)>& decode)
{
    QList<std::shared_ptr<T>> objects;
    const QVariant list = values.value(key);
    if (list.metaType().id() != QMetaType::QVariantList)
        return objects;
    for (const QVariant& element : list.toList()) {
        if (element.metaType() != QMetaType::fromType<platform::ArchivedObject>())
            continue;
        const auto archived = element.value<platform::ArchivedObject>();
        if (archived.className != className)
            continue;
        if (auto object = decode(archived))
            objects.append(object);
    }
    return objects;
}

// One field of a record by its archive key: text, an address, a date or a flag.
template <typename Record>
struct Field {
    const char* key;
    std::variant<QString Record::*, QUrl Record::*, QDateTime Record::*, bool Record::*> member;
};

// The writer and the reader of a field's kind of value, chosen by its member's type.
template <typename Value>
constexpr auto coders()
{
    if constexpr (std::is_same_v<Value, QString>)
        return std::pair{&encodeString, &decodeString};
    else if constexpr (std::is_same_v<Value, QUrl>)
        return std::pair{&encodeURL, &decodeURL};
    else if constexpr (std::is_same_v<Value, QDateTime>)
        return std::pair{&encodeDate, &decodeDate};
    else
        return std::pair{&encodeBool, &decodeBool};
}

// Runs the step on every field: its key, the record's value and the coders of its kind.
template <typename Object, typename Record, typename Step>
void forEachField(Object& record, std::span<const Field<Record>> fields, Step step)
{
    for (const Field<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                step(QString::fromLatin1(field.key), value, coders<std::remove_cvref_t<decltype(value)>>());
            },
            field.member);
    }
}

template <typename Record>
void encodeFields(QVariantMap& values, const Record& record, std::span<const Field<Record>> fields)
{
    forEachField(record, fields,
                 [&](const QString& key, const auto& value, auto coding) { coding.first(values, key, value); });
}

template <typename Record>
void decodeFields(const QVariantMap& values, Record& record, std::span<const Field<Record>> fields)
{
    forEachField(record, fields, [&](const QString& key, auto& value, auto coding) { value = coding.second(values, key); });
}

// A record whose archive holds exactly these fields, under its class name.
template <typename Record>
platform::ArchivedObject encodeRecord(const Record& record, std::span<const Field<Record>> fields)
{
    platform::ArchivedObject archived{Record::ClassName, {}};
    encodeFields(archived.values, record, fields);
    return archived;
}

template <typename Record>
std::shared_ptr<Record> decodeRecord(const platform::ArchivedObject& archived, std::span<const Field<Record>> fields)
{
    auto record = std::make_shared<Record>();
    decodeFields(archived.values, *record, fields);
    return record;
}

// A record as the keyring keeps it: a keyed archive whose root is the record.
QByteArray archivedData(const platform::ArchivableObject& record);

// The record of the class from such an archive, or null when the data holds none.
template <typename Record>
std::shared_ptr<Record> unarchive(const QByteArray& data)
{
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, {Record::ClassName});
    if (!root || root->metaType() != QMetaType::fromType<platform::ArchivedObject>())
        return nullptr;
    return Record::decodeWithCoder(root->template value<platform::ArchivedObject>());
}

// A record whose archive is exactly its fields, under its class name. Derived derives from
// ArchivedRecord<Derived> (or from ArchivedRecord<Derived, Base> when it is a kind of Base, such as a
// publishing service) and names its fields in a static archiveFields().
template <typename Derived, typename Base = platform::ArchivableObject>
class ArchivedRecord : public Base {
public:
    platform::ArchivedObject encodeWithCoder() const override
    {
        return encodeRecord(static_cast<const Derived&>(*this), Derived::archiveFields());
    }
    static std::shared_ptr<Derived> decodeWithCoder(const platform::ArchivedObject& archived)
    {
        return decodeRecord(archived, Derived::archiveFields());
    }
    // The keyed archive of the record, as the keyring keeps it, and the record from one (null for
    // data that holds none).
    QByteArray archivedData() const { return QPArchiveCoding::archivedData(*this); }
    static std::shared_ptr<Derived> unarchive(const QByteArray& data) { return QPArchiveCoding::unarchive<Derived>(data); }
};

} // namespace QPArchiveCoding
