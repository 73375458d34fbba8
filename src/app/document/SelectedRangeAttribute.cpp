/*
 * Stores and recovers a document's selected range as an extended attribute on its file. The range
 * is written as "{location, length}" text under a name built from the bundle identifier, and
 * parsed back on read. A missing, oversized or negative value gives a not-found range.
 */
#include "app/document/SelectedRangeAttribute.h"

#include "platform/Bundle.h"

#include <QFile>

#include <sys/xattr.h>

namespace SelectedRangeAttribute {

QString attributeName()
{
    return QStringLiteral("user.") + platform::Bundle::bundleIdentifier() + QStringLiteral(".selectedRange");
}

QString stringFromRange(platform::Range range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

platform::Range rangeFromString(const QString& text)
{
    // Slots that no number fills stay 0: "{7}" gives location 7 and length 0, and text with no
    // digits at all gives 0, 0.
    qint64 values[2] = {0, 0};
    int found = 0;
    for (qsizetype i = 0; i < text.size() && found < 2;) {
        if (!text.at(i).isDigit()) {
            ++i;
            continue;
        }
        // A minus sign just before a run of digits marks it negative, so "{-3, 5}" returns not
        // found at once.
        const bool negative = i > 0 && text.at(i - 1) == QLatin1Char('-');
        qint64 value = 0;
        while (i < text.size() && text.at(i).isDigit()) {
            // Once the value reaches 2^50, further digits are still consumed but no longer added,
            // so a long run of digits cannot overflow qint64.
            if (value < (qint64(1) << 50))
                value = value * 10 + text.at(i).digitValue();
            ++i;
        }
        // A negative location or length names no range of any text.
        if (negative)
            return platform::Range(platform::Range::notFound, 0);
        values[found++] = value;
    }
    return platform::Range(qsizetype(values[0]), qsizetype(values[1]));
}

bool write(const QString& path, platform::Range range)
{
    const QByteArray value = stringFromRange(range).toUtf8();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray name = attributeName().toUtf8();
    return ::setxattr(file.constData(), name.constData(), value.constData(), size_t(value.size()), 0) == 0;
}

platform::Range read(const QString& path)
{
    const platform::Range none(platform::Range::notFound, 0);
    char buffer[128] = {};
    const QByteArray file = QFile::encodeName(path);
    const QByteArray name = attributeName().toUtf8();
    const ssize_t length = ::getxattr(file.constData(), name.constData(), buffer, sizeof buffer);
    // A value that fills the buffer may have been cut short: it is not trusted.
    if (length <= 0 || length >= ssize_t(sizeof buffer))
        return none;
    // qstrnlen stops at an embedded zero byte, so only the text before it is parsed.
    const QString text = QString::fromUtf8(buffer, qstrnlen(buffer, size_t(length)));
    if (text.isEmpty())
        return none;
    return rangeFromString(text);
}

} // namespace SelectedRangeAttribute
