#include "net/oauth/OAuth1SignerAdditions.h"

#include <QByteArray>

QString pcen(const QString& string)
{
    // QByteArray::toPercentEncoding keeps exactly the unreserved set of RFC 3986 and writes
    // upper-case hexadecimal digits.
    return QString::fromLatin1(string.toUtf8().toPercentEncoding());
}
