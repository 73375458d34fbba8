/*
 * Turns a tree of variants into CBOR and back. The writer puts the encoded root under
 * "$top"/"root", next to an archiver name and a format version, and each ArchivedObject becomes
 * tag 27 holding a class name and a map of values. Reading takes two passes. A streaming scan
 * first refuses integers outside the signed 64-bit range, nesting past the limit and malformed
 * data. The parsed tree is then checked for the header and decoded, accepting only objects whose
 * class is in the caller's set. The class registry records each class's superclass under one
 * process-wide read-write lock.
 */
#include "platform/KeyedArchive.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDateTime>
#include <QReadWriteLock>

#include <limits>

namespace platform {
namespace {

const QString kArchiverKey = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("QuilloKeyedArchiver");
const QString kVersionKey = QStringLiteral("$version");
const QString kTopKey = QStringLiteral("$top");
constexpr qint64 kVersion = 1;
// CBOR tag 27: an object with a type name and its construction data.
constexpr QCborTag kObjectTag = QCborTag(27);
constexpr int kMaxDepth = 256;

QReadWriteLock& registryLock()
{
    static QReadWriteLock l;
    return l;
}

// Walks the encoded data for integers that a signed 64-bit number cannot hold. The value tree
// would quietly make a real of one from 2^63 up, and wrap one below -2^63, so they are refused
// before it is built.
enum class Scan { Fits, OutOfRange, TooDeep, Malformed };

Scan scanIntegers(QCborStreamReader& reader, int depth)
{
    // The scan also counts the archive's two outer maps and each tag as levels, which the decoder
    // does not, so it allows a few more before refusing.
    if (depth > kMaxDepth + 4)
        return Scan::TooDeep;
    switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger:
        if (reader.toUnsignedInteger() > quint64(std::numeric_limits<qint64>::max()))
            return Scan::OutOfRange;
        reader.next();
        break;
    case QCborStreamReader::NegativeInteger:
        // Its absolute value, which fits up to 2^63.
        if (quint64(reader.toNegativeInteger()) > quint64(std::numeric_limits<qint64>::max()) + 1)
            return Scan::OutOfRange;
        reader.next();
        break;
    case QCborStreamReader::Array:
    case QCborStreamReader::Map:
        if (!reader.enterContainer())
            return Scan::Malformed;
        // Each element is scanned in turn, stopping at the first problem; the reader visits a
        // map's keys and values as separate items.
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            if (const Scan inner = scanIntegers(reader, depth + 1); inner != Scan::Fits)
                return inner;
        }
        if (reader.lastError() != QCborError::NoError || !reader.leaveContainer())
            return Scan::Malformed;
        break;
    case QCborStreamReader::Tag:
        reader.next();  // to the tagged value
        return scanIntegers(reader, depth + 1);
    // The reader reports Invalid at the end of the data or on an error, so empty input counts as
    // malformed.
    case QCborStreamReader::Invalid:
        return Scan::Malformed;
    default:
        // Strings, byte arrays, reals and simple values cannot hold an out-of-range integer and
        // are skipped whole.
        reader.next();
        break;
    }
    return reader.lastError() == QCborError::NoError ? Scan::Fits : Scan::Malformed;
}

QCborValue encode(const QVariant& v)
{
    // Checked before the switch, because this type's id is not a constant the switch could name.
    if (v.metaType() == QMetaType::fromType<ArchivedObject>()) {
        const ArchivedObject o = v.value<ArchivedObject>();
        QCborMap values;
        for (auto it = o.values.begin(); it != o.values.end(); ++it)
            values.insert(it.key(), encode(it.value()));
        return QCborValue(kObjectTag, QCborArray{o.className, values});
    }
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
        return QCborValue(QCborValue::Null);
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer type is written as a signed 64-bit integer, so it reads back as qlonglong
        // whatever type it was written from.
        return v.toLongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QDateTime:
        return QCborValue(v.toDateTime());
    case QMetaType::QUrl:
        return QCborValue(v.toUrl());
    case QMetaType::QStringList:
    // A string list becomes an array of strings and reads back as a QVariantList, not a
    // QStringList.
    case QMetaType::QVariantList: {
        QCborArray a;
        for (const QVariant& e : v.toList())
            a.append(encode(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        QCborMap m;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            m.insert(it.key(), encode(it.value()));
        return m;
    }
    default:
        // Strings, and every type not listed above, are stored as their toString() text and read
        // back as QString.
        return v.toString();
    }
}

struct Decoder {
    const QSet<QString>& allowed;
    Error error;

    // Only the first failure is kept, so an error found deep in the tree is not replaced as the
    // calls unwind. Every message uses code 1.
    std::optional<QVariant> fail(const QString& why)
    {
        if (!error.isValid())
            error = Error::withDescription(KeyedArchiveErrorDomain, 1, why);
        return std::nullopt;
    }

    std::optional<QVariant> decode(const QCborValue& c, int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("The archive is nested too deeply."));
        // An object is tag 27 over exactly a class name and a map. Its class must be in the
        // caller's allowed set, checked by name alone, not through the registry.
        if (c.isTag() && c.tag() == kObjectTag) {
            const QCborArray parts = c.taggedValue().toArray();
            if (parts.size() != 2 || !parts.at(0).isString() || !parts.at(1).isMap())
                return fail(QStringLiteral("The archive holds a malformed object."));
            const QString cls = parts.at(0).toString();
            if (!allowed.contains(cls))
                return fail(QStringLiteral("The archive holds an object of the class “%1”, which is not allowed here.")
                                .arg(cls));
            ArchivedObject o{cls, {}};
            const QCborMap m = parts.at(1).toMap();
            for (auto it = m.begin(); it != m.end(); ++it) {
                // A failure in any value abandons the whole object; the error is already recorded.
                auto v = decode(it.value(), depth + 1);
                if (!v)
                    return std::nullopt;
                o.values.insert(it.key().toString(), *v);
            }
            return QVariant::fromValue(o);
        }
        // Dates and URLs are tagged CBOR values, so they must be recognized before the refusal of
        // other tags below.
        if (c.isDateTime())
            return QVariant(c.toDateTime());
        if (c.isUrl())
            return QVariant(c.toUrl());
        if (c.isTag())
            return fail(QStringLiteral("The archive holds an unknown tagged value."));
        if (c.isArray()) {
            QVariantList list;
            for (const QCborValue& e : c.toArray()) {
                auto v = decode(e, depth + 1);
                if (!v)
                    return std::nullopt;
                list.append(*v);
            }
            return QVariant(list);
        }
        if (c.isMap()) {
            QVariantMap map;
            const QCborMap m = c.toMap();
            for (auto it = m.begin(); it != m.end(); ++it) {
                auto v = decode(it.value(), depth + 1);
                if (!v)
                    return std::nullopt;
                map.insert(it.key().toString(), *v);
            }
            return QVariant(map);
        }
        if (c.isBool())
            return QVariant(c.toBool());
        if (c.isInteger())
            return QVariant(c.toInteger());
        if (c.isDouble())
            return QVariant(c.toDouble());
        if (c.isString())
            return QVariant(c.toString());
        if (c.isByteArray())
            return QVariant(c.toByteArray());
        // Null, as written for an invalid variant, decodes back to an invalid variant, which still
        // counts as a successful result.
        if (c.isNull() || c.isUndefined())
            return QVariant();
        return fail(QStringLiteral("The archive holds a value of an unknown kind."));
    }
};

} // namespace

ArchiveClassRegistry& ArchiveClassRegistry::shared()
{
    static ArchiveClassRegistry r;
    return r;
}

void ArchiveClassRegistry::registerClass(const QString& className, const QString& superclassName)
{
    QWriteLocker lock(&registryLock());
    // Registering a class again replaces its superclass; an empty superclass ends the chain.
    m_superclass.insert(className, superclassName);
}

bool ArchiveClassRegistry::isRegistered(const QString& className) const
{
    QReadLocker lock(&registryLock());
    return m_superclass.contains(className);
}

bool ArchiveClassRegistry::isKindOf(const QString& className, const QString& ancestor) const
{
    QReadLocker lock(&registryLock());
    QString cls = className;
    // The chain is followed for at most 64 steps, so a cycle among registered superclasses still
    // ends. A class counts as a kind of itself, registered or not. For example, after
    // registerClass("B", "A"), isKindOf("B", "A") steps from B to A and returns true.
    for (int guard = 0; !cls.isEmpty() && guard < 64; ++guard) {
        if (cls == ancestor)
            return true;
        cls = m_superclass.value(cls);
    }
    return false;
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant& root)
{
    QCborMap top;
    top.insert(QStringLiteral("root"), encode(root));
    QCborMap archive;
    archive.insert(kArchiverKey, kArchiverName);
    archive.insert(kVersionKey, kVersion);
    archive.insert(kTopKey, top);
    // The header is not checked here; KeyedUnarchiver refuses data whose archiver name or version
    // does not match.
    return archive.toCborValue().toCbor();
}

std::optional<QVariant> KeyedUnarchiver::unarchivedRootObject(const QByteArray& data, const QSet<QString>& allowedClasses,
                                                              Error* error)
{
    Decoder decoder{allowedClasses, {}};
    QCborStreamReader scanner(data);
    // Only the first encoded item, the archive map, is scanned.
    switch (scanIntegers(scanner, 0)) {
    case Scan::Fits:
        break;
    case Scan::OutOfRange:
        decoder.fail(QStringLiteral("The archive holds a number out of range."));
        break;
    case Scan::TooDeep:
        decoder.fail(QStringLiteral("The archive is nested too deeply."));
        break;
    case Scan::Malformed:
        decoder.fail(QStringLiteral("The data is not a keyed archive."));
        break;
    }
    // A failed scan returns before the data is parsed into a value tree.
    if (decoder.error.isValid()) {
        if (error)
            *error = decoder.error;
        return std::nullopt;
    }
    QCborParserError parseError;
    const QCborValue value = QCborValue::fromCbor(data, &parseError);
    std::optional<QVariant> result;
    const QCborMap archive = value.toMap();
    // The version is a whole number that this writer has written: a real, text or a number
    // outside the versions known is refused, never converted.
    const QCborValue version = archive.value(kVersionKey);
    if (parseError.error != QCborError::NoError || !value.isMap()
        || archive.value(kArchiverKey).toString() != kArchiverName) {
        decoder.fail(QStringLiteral("The data is not a keyed archive."));
    } else if (!version.isInteger() || version.toInteger() < 1) {
        decoder.fail(QStringLiteral("The archive has no valid version."));
    } else if (version.toInteger() > kVersion) {
        decoder.fail(QStringLiteral("The archive was written by a newer version."));
    } else {
        const QCborMap top = archive.value(kTopKey).toMap();
        if (!top.contains(QStringLiteral("root")))
            decoder.fail(QStringLiteral("The archive has no root object."));
        else
            result = decoder.decode(top.value(QStringLiteral("root")), 0);
    }
    // *error is written only on failure; a success leaves it as the caller set it.
    if (!result && error)
        *error = decoder.error;
    return result;
}

} // namespace platform
