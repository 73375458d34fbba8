#pragma once
// Keyed archives: a tree of property-list values and archived objects (a class name with keyed
// values), written as versioned CBOR. Decoding accepts only classes on an allow-list, so stored
// data cannot make the application build objects of any other kind.

#include "platform/Error.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

// One archived object: its class name and its keyed values (property-list values, nested
// ArchivedObjects, lists and maps of them).
struct ArchivedObject {
    QString className;
    QVariantMap values;

    friend bool operator==(const ArchivedObject& a, const ArchivedObject& b)
    {
        return a.className == b.className && a.values == b.values;
    }
};

// The classes that can stand in an archive, with their superclass, so that decoders can ask
// whether an object is an instance of a class or of one of its subclasses.
class ArchiveClassRegistry {
public:
    static ArchiveClassRegistry& shared();
    void registerClass(const QString& className, const QString& superclassName = {});
    bool isRegistered(const QString& className) const;
    bool isKindOf(const QString& className, const QString& ancestor) const;

private:
    QHash<QString, QString> m_superclass;
};

// Something that can be written into an archive.
class ArchivableObject {
public:
    virtual ~ArchivableObject() = default;
    virtual ArchivedObject encodeWithCoder() const = 0;
};

class KeyedArchiver {
public:
    // Archives a root value: a property-list value, an ArchivedObject, or lists/maps of them.
    static QByteArray archivedDataWithRootObject(const QVariant& root);
};

class KeyedUnarchiver {
public:
    // Decodes the root value. Every archived object must be of a class in allowedClasses;
    // otherwise, and for data that is not an archive, the result is empty and *error is set.
    static std::optional<QVariant> unarchivedRootObject(const QByteArray& data, const QSet<QString>& allowedClasses,
                                                        Error* error = nullptr);
};

inline const QString KeyedArchiveErrorDomain = QStringLiteral("QuilloKeyedArchiveErrorDomain");

} // namespace platform

Q_DECLARE_METATYPE(platform::ArchivedObject)
