/*
 * Pairs TS_DEFINE_EXCEPTION with a structFields list for each of the three exception types. Each
 * list gives every field an index, a type, a flag and the property name the header declares.
 */
#include "evernote/EDAMExceptions.h"

TS_DEFINE_EXCEPTION(EDAMUserException)

QList<TSField> EDAMUserException::structFields()
{
    // In all three lists only errorCode is built with false as the third argument; every other
    // field gets true.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, false, QStringLiteral("errorCode")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("parameter")),
    };
}

TS_DEFINE_EXCEPTION(EDAMSystemException)

QList<TSField> EDAMSystemException::structFields()
{
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, false, QStringLiteral("errorCode")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("message")),
        TSField::fieldWithIndex(3, TSFieldTypeInt32, true, QStringLiteral("rateLimitDuration")),
    };
}

TS_DEFINE_EXCEPTION(EDAMNotFoundException)

QList<TSField> EDAMNotFoundException::structFields()
{
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("identifier")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("key")),
    };
}
