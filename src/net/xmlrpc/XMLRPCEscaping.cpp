/*
 * Converts text to and from the entity-escaped form used for XML-RPC element content. Both
 * directions work by whole-text replacements done one after another, so the order of the replace
 * calls decides what a text turns into.
 */
#include "net/xmlrpc/XMLRPCEscaping.h"

QString xml_escaped_string(const QString& string)
{
    // Works on a copy, so the caller's string is left unchanged.
    QString escaped = string;
    // "&" first, so that the references written afterwards are not escaped again.
    escaped.replace(QLatin1String("&"), QLatin1String("&#38;"));
    escaped.replace(QLatin1String(">"), QLatin1String("&#62;"));
    escaped.replace(QLatin1String("<"), QLatin1String("&#60;"));
    return escaped;
}

QString xml_unescaped_string(const QString& string)
{
    QString text = string;
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    for (const char* apostrophe : {"&#x27;", "&#x39;", "&#x92;", "&#x96;"})
        text.replace(QLatin1String(apostrophe), QLatin1String("'"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    return text;
}
