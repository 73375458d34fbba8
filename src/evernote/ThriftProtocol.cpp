/*
 * Skips one value of any type by dispatching on its type code to the codec's own read methods, so
 * the bytes are consumed exactly as a real reader would consume them. Struct fields, map keys and
 * values, and set or list elements recurse with the depth one higher, and each call first checks
 * that depth, which bounds the recursion.
 */
#include "evernote/ThriftProtocol.h"

#include "evernote/TSField.h"
#include "evernote/ThriftException.h"

void ThriftProtocol::checkNestingDepth(int depth)
{
    // Depth 0 is the outermost value, so depths 0 through 64 pass and 65 raises.
    if (depth > MaximumNestingDepth)
        throw ThriftProtocolException(QStringLiteral("Nesting deeper than %1 levels").arg(MaximumNestingDepth));
}

void ThriftProtocol::skip(qint32 type, int depth)
{
    checkNestingDepth(depth);
    switch (type) {
    case TSFieldTypeBoolean:
        readBool();
        return;
    case TSFieldTypeByte:
        readByte();
        return;
    case TSFieldTypeDouble:
        readDouble();
        return;
    case TSFieldTypeInt16:
        readI16();
        return;
    case TSFieldTypeInt32:
        readI32();
        return;
    case TSFieldTypeInt64:
        readI64();
        return;
    case TSFieldTypeString:
        // Read as bytes: a value that is skipped need not be text.
        readBinary();
        return;
    case TSFieldTypeStruct:
        // readStructFields stops at the field stop; each field's value is skipped one level
        // deeper.
        readStructFields([this, depth](qint32 fieldType, qint32) { skip(fieldType, depth + 1); });
        return;
    case TSFieldTypeMap: {
        qint32 keyType = 0, valueType = 0, size = 0;
        readMapBeginReturningKeyType(&keyType, &valueType, &size);
        // A size of 0 or less runs no iteration.
        for (qint32 i = 0; i < size; ++i) {
            skip(keyType, depth + 1);
            skip(valueType, depth + 1);
        }
        readMapEnd();
        return;
    }
    case TSFieldTypeSet:
    case TSFieldTypeList: {
        qint32 elementType = 0, size = 0;
        // Sets and lists share one wire path; the type picks the begin and end calls.
        readCollectionBegin(type, &elementType, &size);
        for (qint32 i = 0; i < size; ++i)
            skip(elementType, depth + 1);
        readCollectionEnd(type);
        return;
    }
    default:
        // Consuming nothing here would misread every byte after it.
        throw ThriftProtocolException(QStringLiteral("Invalid type code %1 in the message").arg(type));
    }
}
