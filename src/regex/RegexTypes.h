#pragma once
// The argument types of the regular-expression facade: compile options, enumeration options,
// the whole-string range, key/capture pairs for dictionaries and the block types.

#include "platform/Range.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Compile options, passed to ICU unchanged (the values are ICU's own flag bits).
using RXRegexOptions = quint32;
inline constexpr RXRegexOptions RXNoOptions = 0;
inline constexpr RXRegexOptions RXUnixLines = 1;
inline constexpr RXRegexOptions RXCaseless = 2;
inline constexpr RXRegexOptions RXComments = 4;
inline constexpr RXRegexOptions RXMultiline = 8;       // ^ and $ match at line ends
inline constexpr RXRegexOptions RXLiteral = 16;
inline constexpr RXRegexOptions RXDotAll = 32;         // . matches line ends
inline constexpr RXRegexOptions RXUnicodeWordBoundaries = 256;
inline constexpr RXRegexOptions RXErrorOnUnknownEscapes = 512;

// Options of the block forms.
using RXRegexEnumerationOptions = quint32;
inline constexpr RXRegexEnumerationOptions RXEnumerationNoOptions = 0;
// The block does not read the captured strings: none are made and the block gets a null array.
inline constexpr RXRegexEnumerationOptions RXEnumerationNoCapturedStrings = 512;
// The enumerator owns the string a replacement block returns (replacement forms only). Strings
// are values here, so the bit only has to be accepted where it is valid.
inline constexpr RXRegexEnumerationOptions RXEnumerationReleasesReturnedString = 1024;
// Captured strings are views over the searched characters, valid only during the block call.
inline constexpr RXRegexEnumerationOptions RXEnumerationTemporaryCapturedStrings = 2048;

// The whole subject: a length of -1 means "up to the end".
inline constexpr platform::Range RXWholeRange{0, -1};

// A dictionary key and the capture group whose text it takes.
struct RXKeyCapture {
    QString key;
    qint64 capture = 0;
};
using RXKeysAndCaptures = QList<RXKeyCapture>;
using RXCaptureDictionary = QMap<QString, QString>;

// A block is called once per match (or per piece) with the number of ranges (captures + 1), the
// captured strings (null under RXEnumerationNoCapturedStrings), their ranges in the subject, and a
// flag that ends the enumeration after this call when the block sets it.
using RXEnumerationBlock =
    std::function<void(qsizetype captureCount, const QString* capturedStrings,
                       const platform::Range* capturedRanges, bool* stop)>;
// The same, returning the text that replaces the match.
using RXReplacementBlock =
    std::function<QString(qsizetype captureCount, const QString* capturedStrings,
                          const platform::Range* capturedRanges, bool* stop)>;
