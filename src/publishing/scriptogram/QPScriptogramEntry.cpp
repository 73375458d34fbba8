#include "publishing/scriptogram/QPScriptogramEntry.h"

#include <QUrl>

QString QPScriptogramEntry::formEncoded(const QString& string)
{
    // toPercentEncoding leaves "~" alone unless told otherwise; the form escapes it too.
    return QString::fromLatin1(QUrl::toPercentEncoding(string, QByteArray(), QByteArrayLiteral("~")));
}
