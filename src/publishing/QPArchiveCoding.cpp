/*
 * Implements the non-template coders declared in the header. Encoders skip absent values, and
 * decoders accept only the expected stored type, returning a default otherwise. Dates are stored
 * in UTC. decodeObject checks both the stored type and the class name, and archivedData makes a
 * record's encoding the root of a keyed archive.
 */
#include "publishing/QPArchiveCoding.h"

#include "platform/StoredNumber.h"

namespace QPArchiveCoding {

void encodeString(QVariantMap& values, const QString& key, const QString& value)
{
    // A null string is left out, but an empty non-null string is still written.
    if (!value.isNull())
        values.insert(key, value);
}

void encodeURL(QVariantMap& values, const QString& key, const QUrl& url)
{
    if (!url.isEmpty())
        values.insert(key, url);
}

void encodeDate(QVariantMap& values, const QString& key, const QDateTime& date)
{
    if (date.isValid())
        values.insert(key, date.toUTC());
}

void encodeBool(QVariantMap& values, const QString& key, bool value)
{
    // Flags are always written, including false, unlike the other kinds.
    values.insert(key, value);
}

namespace {

// The value under the key when it is of exactly that type; anything else reads as absent.
template <class T>
T decodeExactly(const QVariantMap& values, const QString& key)
{
    const QVariant v = values.value(key);
    // The stored type must match exactly, so a number or byte array under a string key decodes as
    // a null QString rather than a converted one.
    return v.metaType() == QMetaType::fromType<T>() ? v.value<T>() : T();
}

} // namespace

QString decodeString(const QVariantMap& values, const QString& key)
{
    return decodeExactly<QString>(values, key);
}

QUrl decodeURL(const QVariantMap& values, const QString& key)
{
    const QVariant v = values.value(key);
    // A URL stored as text is accepted too and parsed by QUrl's string constructor.
    if (v.metaType().id() == QMetaType::QUrl)
        return v.toUrl();
    if (v.metaType().id() == QMetaType::QString)
        return QUrl(v.toString());
    return {};
}

QDateTime decodeDate(const QVariantMap& values, const QString& key)
{
    return decodeExactly<QDateTime>(values, key);
}

bool decodeBool(const QVariantMap& values, const QString& key)
{
    const QVariant v = values.value(key);
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    // A whole number stands for a flag too; text, reals and anything else do not.
    if (v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray)
        return false;
    // Any other value goes through platform::storedInteger, and one it cannot read counts as 0. So
    // a stored 2 reads true and 0 reads false.
    return platform::storedInteger(v).value_or(0) != 0;
}

std::optional<platform::ArchivedObject> decodeObject(const QVariantMap& values, const QString& key,
                                                     const QString& className)
{
    const QVariant v = values.value(key);
    if (v.metaType() != QMetaType::fromType<platform::ArchivedObject>())
        return std::nullopt;
    auto archived = v.value<platform::ArchivedObject>();
    // A value of the right type but a different class name is rejected just like a missing key.
    if (archived.className != className)
        return std::nullopt;
    return archived;
}

QByteArray archivedData(const platform::ArchivableObject& record)
{
    // The record's encoded ArchivedObject, wrapped in a QVariant, becomes the archive's root
    // object.
    return platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(record.encodeWithCoder()));
}

} // namespace QPArchiveCoding
