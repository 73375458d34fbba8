#pragma once
// One entry of a record's field table: the Thrift field id, its type code, its name (also the key
// of the record's property) and, for structs and containers, the element, key and value types and
// record classes; and the class entry that a record class gives for itself, table included.

#include <QList>
#include <QString>

#include <memory>

struct TSClass;
class TSRecord;

// Thrift type codes; Binary travels with the String wire type.
enum TSFieldType : qint32 {
    TSFieldTypeStop = 0,
    TSFieldTypeVoid = 1,
    TSFieldTypeBoolean = 2,
    TSFieldTypeByte = 3,
    TSFieldTypeDouble = 4,
    TSFieldTypeInt16 = 6,
    TSFieldTypeInt32 = 8,
    TSFieldTypeInt64 = 10,
    TSFieldTypeString = 11,
    TSFieldTypeStruct = 12,
    TSFieldTypeMap = 13,
    TSFieldTypeSet = 14,
    TSFieldTypeList = 15,
    TSFieldTypeBinary = 16,
};

struct TSField {
    quint32 index = 0;
    quint32 type = 0;
    bool optional = false;
    QString name;
    quint32 valueType = 0;
    const TSClass* valueClass = nullptr;
    quint32 keyType = 0;
    const TSClass* keyClass = nullptr;

    static TSField fieldWithIndex(quint32 index, quint32 type, bool optional, const QString& name);
    static TSField fieldWithIndex(quint32 index, quint32 type, bool optional, const QString& name, quint32 valueType,
                                  const TSClass* valueClass);
    static TSField fieldWithIndex(quint32 index, quint32 type, bool optional, const QString& name, quint32 keyType,
                                  const TSClass* keyClass, quint32 valueType, const TSClass* valueClass);

    static QString nameForFatFieldType(quint32 type);

    // The type written in a field header: Binary goes out as String.
    quint32 wireType() const { return type == TSFieldTypeBinary ? quint32(TSFieldTypeString) : type; }
    // Whether a field that arrives with this wire type can be read with this descriptor.
    bool acceptsWireType(qint32 wire) const
    {
        return qint32(type) == wire || (type == TSFieldTypeBinary && wire == TSFieldTypeString);
    }

    QString description() const;

    friend bool operator==(const TSField& a, const TSField& b);
};

// What a record class tells the generic machinery about itself.
struct TSClass {
    QString className;
    QString (*structName)();
    QList<TSField> (*structFields)();
    std::shared_ptr<TSRecord> (*create)();
    bool isException;
};
