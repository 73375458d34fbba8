/*
 * Turns stored values into bounded numbers. integerType sorts a variant's type id into signed,
 * unsigned or neither, and storedInteger uses that to pick a conversion before applying the range.
 * storedReal converts reals and text itself and hands every other type to storedInteger with its
 * full default range; only then do its own bounds apply.
 */
#include "platform/StoredNumber.h"

#include <cmath>

namespace platform {

IntegerType integerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return IntegerType::Signed;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return IntegerType::Unsigned;
    default:
        return IntegerType::None;
    }
}

std::optional<qint64> storedInteger(const QVariant& value, qint64 minimum, qint64 maximum)
{
    std::optional<qint64> number;
    const int type = value.metaType().id();
    const IntegerType integer = integerType(type);
    if (integer == IntegerType::Signed) {
        number = value.toLongLong();
    } else if (integer == IntegerType::Unsigned) {
        const qulonglong unsignedNumber = value.toULongLong();
        // An unsigned value above the qint64 maximum, such as 2^63, leaves number unset and is
        // rejected rather than wrapping to a negative.
        if (unsignedNumber <= qulonglong(std::numeric_limits<qint64>::max()))
            number = qint64(unsignedNumber);
    } else if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        // Text as the settings file keeps numbers; out of range fails to parse.
        bool ok = false;
        // Trimming lets surrounding whitespace through, so " 42 " parses as 42.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            number = parsed;
    }
    if (!number || *number < minimum || *number > maximum)
        return std::nullopt;
    return number;
}

std::optional<double> storedReal(const QVariant& value, double minimum, double maximum)
{
    std::optional<double> number;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        number = value.toDouble();
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            number = parsed;
        break;
    }
    default:
        // A bool or any other non-integer, non-text type yields nothing from storedInteger, so it
        // is rejected here too.
        if (const std::optional<qint64> integer = storedInteger(value))
            number = double(*integer);
        break;
    }
    // NaN compares false against both bounds, so without the isfinite test it would pass the range
    // check.
    if (!number || !std::isfinite(*number) || *number < minimum || *number > maximum)
        return std::nullopt;
    return number;
}

} // namespace platform
