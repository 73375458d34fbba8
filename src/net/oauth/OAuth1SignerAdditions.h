#pragma once
// The percent-encoding of OAuth 1.0: every UTF-8 byte except the unreserved characters A-Z, a-z,
// 0-9, "-", ".", "_" and "~" is written as "%" and two upper-case hexadecimal digits.

#include <QString>

QString pcen(const QString& string);
