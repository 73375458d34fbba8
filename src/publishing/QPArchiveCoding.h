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
#include <initializer_list>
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

// The text fields of a plain record by their archive keys, in the order they are written.
template <typename Record>
using TextFields = std::initializer_list<std::pair<const char*, QString Record::*>>;

template <typename Record>
void encodeStrings(QVariantMap& values, const Record& record, TextFields<Record> fields)
{
    for (const auto& [key, member] : fields)
        encodeString(values, QString::fromLatin1(key), record.*member);
}

template <typename Record>
void decodeStrings(const QVariantMap& values, Record& record, TextFields<Record> fields)
{
    for (const auto& [key, member] : fields)
        record.*member = decodeString(values, QString::fromLatin1(key));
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

} // namespace QPArchiveCoding
