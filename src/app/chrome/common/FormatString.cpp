/*
 * Walks the format once, copying plain characters and replacing each recognised placeholder with
 * the next argument in order.
 */
#include "app/chrome/common/FormatString.h"

QString formatString(const QString& format, const QVariantList& arguments)
{
    QString result;
    result.reserve(format.size() + 16);
    qsizetype next = 0;
    // Placeholders beyond the list take an empty QVariant: "%@" then gives empty text and "%d"
    // gives 0.
    auto argument = [&]() -> QVariant { return next < arguments.size() ? arguments.at(next++) : QVariant(); };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A "%" as the last character is copied as is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        const QChar kind = format.at(i + 1);
        if (kind == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
        } else if (kind == QLatin1Char('@')) {
            result += argument().toString();
            ++i;
        } else if (kind == QLatin1Char('d')) {
            result += QString::number(argument().toLongLong());
            ++i;
        } else if (format.mid(i + 1, 2) == QLatin1String("ld")) {
            result += QString::number(argument().toLongLong());
            i += 2;
        } else if (kind == QLatin1Char('.') && i + 3 < format.size() && format.at(i + 2).isDigit()
                   && format.at(i + 3) == QLatin1Char('f')) {
            result += QString::number(argument().toDouble(), 'f', format.at(i + 2).digitValue());
            i += 3;
        } else {
            // Any other "%" is copied literally, its next character follows as plain text, and no
            // argument is used.
            result += c;
        }
    }
    return result;
}
