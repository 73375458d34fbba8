#pragma once
// Numbers read back from stored state (settings, keyed archives), or taken from a server's
// reply: a file someone copied in can hold any value of any kind, so each is checked against the
// range it is to be used in before it is converted. A value that does not fit reads as nothing, and the caller falls back to its
// default; no conversion is ever made out of range.

#include <QVariant>

#include <cstdint>
#include <limits>
#include <optional>

namespace platform {

// The kind of integer a variant's type holds: one of Qt's signed integer types (char counted in),
// one of its unsigned ones, or none (flags and real numbers are none).
enum class IntegerType { None, Signed, Unsigned };
IntegerType integerType(int typeId);

// A whole number in [minimum, maximum]: an integer of any width, or decimal text of one. A real
// number, a flag or anything else is not one.
std::optional<qint64> storedInteger(const QVariant& value, qint64 minimum = std::numeric_limits<qint64>::min(),
                                    qint64 maximum = std::numeric_limits<qint64>::max());

// A finite real number in [minimum, maximum]: a real of either width, an integer, or decimal text.
std::optional<double> storedReal(const QVariant& value, double minimum = std::numeric_limits<double>::lowest(),
                                 double maximum = std::numeric_limits<double>::max());

} // namespace platform
