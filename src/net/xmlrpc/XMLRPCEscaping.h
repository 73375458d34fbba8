#pragma once
// The entity escaping of XML-RPC texts: what the request writer applies to every string, method
// name and member name, and its inverse.

#include <QString>

// "&" as "&#38;", then ">" as "&#62;", then "<" as "&#60;"; quotes and apostrophes stay.
QString xml_escaped_string(const QString& string);
// "&amp;", "&quot;", the apostrophe references "&#x27;", "&#x39;", "&#x92;" and "&#x96;", "&gt;"
// and "&lt;" replaced in that order, each over the whole text.
QString xml_unescaped_string(const QString& string);
