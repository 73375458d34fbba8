/*
 * Makes random UUIDs as upper-case text without braces.
 */
#include "net/text/UUIDString.h"

#include <QUuid>

QString new_uuid_string()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
