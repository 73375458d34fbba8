#pragma once
// The selection kept with each document file: an extended attribute in the user namespace,
// "user." + the bundle identifier + ".selectedRange", holding the range as text ("{12, 5}").

#include "platform/Range.h"

#include <QString>

namespace SelectedRangeAttribute {

QString attributeName();  // "user.org.quillo.Quillo.selectedRange"

// "{location, length}" in decimal.
QString stringFromRange(platform::Range range);
// The first two integers of the text as location and length (one: the location; none: 0, 0;
// a negative one: not found).
platform::Range rangeFromString(const QString& text);

// Writes the attribute; false when the file system refuses it.
bool write(const QString& path, platform::Range range);
// The stored range; not found (location at its maximum, length 0) when there is no attribute,
// it is empty, or it holds 128 bytes or more.
platform::Range read(const QString& path);

} // namespace SelectedRangeAttribute
