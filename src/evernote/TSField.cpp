/*
 * Builds field-table entries and prints them for debugging. The three fieldWithIndex overloads
 * build on each other: the struct or container form calls the plain one and adds the value parts,
 * and the map form calls that one and adds the key parts. Members that a form does not set keep
 * their zero or null defaults. description prints only the parts that matter for the field's type,
 * and equality compares every member.
 */
#include "evernote/TSField.h"

TSField TSField::fieldWithIndex(quint32 index, quint32 type, bool optional, const QString& name)
{
    TSField f;
    f.index = index;
    f.type = type;
    f.optional = optional;
    f.name = name;
    return f;
}

TSField TSField::fieldWithIndex(quint32 index, quint32 type, bool optional, const QString& name, quint32 valueType,
                                const TSClass* valueClass)
{
    TSField f = fieldWithIndex(index, type, optional, name);
    f.valueType = valueType;
    f.valueClass = valueClass;
    return f;
}

TSField TSField::fieldWithIndex(quint32 index, quint32 type, bool optional, const QString& name, quint32 keyType,
                                const TSClass* keyClass, quint32 valueType, const TSClass* valueClass)
{
    TSField f = fieldWithIndex(index, type, optional, name, valueType, valueClass);
    f.keyType = keyType;
    f.keyClass = keyClass;
    return f;
}

// Stop (0) has no case, so it falls to "unknown!", as does any code outside the enum, such as 7.
// Binary (16) gets its own name even though it goes on the wire as String.
QString TSField::nameForFatFieldType(quint32 type)
{
    switch (type) {
    case TSFieldTypeVoid: return QStringLiteral("Void");
    case TSFieldTypeBoolean: return QStringLiteral("Boolean");
    case TSFieldTypeByte: return QStringLiteral("Byte");
    case TSFieldTypeDouble: return QStringLiteral("Double");
    case TSFieldTypeInt16: return QStringLiteral("Int16");
    case TSFieldTypeInt32: return QStringLiteral("Int32");
    case TSFieldTypeInt64: return QStringLiteral("Int64");
    case TSFieldTypeString: return QStringLiteral("String");
    case TSFieldTypeStruct: return QStringLiteral("Struct");
    case TSFieldTypeMap: return QStringLiteral("Map");
    case TSFieldTypeSet: return QStringLiteral("Set");
    case TSFieldTypeList: return QStringLiteral("List");
    case TSFieldTypeBinary: return QStringLiteral("Binary");
    default: return QStringLiteral("unknown!");
    }
}

static QString className(const TSClass* c)
{
    return c ? c->className : QStringLiteral("(null)");
}

QString TSField::description() const
{
    QString text = QStringLiteral("<TSField: 0x%1;").arg(quintptr(this), 0, 16);
    text += QStringLiteral(" index = %1; ").arg(index);
    text += QStringLiteral(" type = %1; ").arg(type);
    text += QStringLiteral(" optional = %1; ").arg(optional ? QStringLiteral("YES") : QStringLiteral("NO"));
    text += QStringLiteral(" name = %1; ").arg(name);
    // Only Set, List and Map show valueType. Struct adds valueClass, and only Map shows the key
    // parts, so an Int32 field prints just index, type, optional and name.
    const bool container = type == TSFieldTypeSet || type == TSFieldTypeList || type == TSFieldTypeMap;
    if (container)
        text += QStringLiteral(" valueType = %1; ").arg(valueType);
    if (container || type == TSFieldTypeStruct)
        text += QStringLiteral(" valueClass = %1; ").arg(className(valueClass));
    if (type == TSFieldTypeMap) {
        text += QStringLiteral(" keyType = %1; ").arg(keyType);
        text += QStringLiteral(" keyClass = %1; ").arg(className(keyClass));
    }
    return text + QStringLiteral(">");
}

bool operator==(const TSField& a, const TSField& b)
{
    // Class pointers are compared by address, so two fields match only when they point at the same
    // TSClass object, which each staticClass keeps as one static.
    return a.index == b.index && a.type == b.type && a.optional == b.optional && a.name == b.name &&
           a.valueType == b.valueType && a.valueClass == b.valueClass && a.keyType == b.keyType &&
           a.keyClass == b.keyClass;
}
