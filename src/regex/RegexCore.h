#pragma once
// The core of the facade's operations without a block: one routine that finds the compiled
// pattern, sets it to the subject and range, performs the operation under the cache lock, and
// raises or reports what failed once the lock is released.

#include "platform/Error.h"
#include "platform/Range.h"
#include "regex/RegexTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// Operation codes: the low four bits are the operation.
enum RXRegexOp : int {
    RXRegexOpSplit = 1,
    RXRegexOpReplace = 2,
    RXRegexOpRangeOfCapture = 3,
    RXRegexOpCaptureOfEveryMatch = 4,
    RXRegexOpCapturesOfEveryMatch = 5,
    RXRegexOpCapturesOfFirstMatch = 6,
    RXRegexOpDictionaryOfFirstMatch = 7,
    RXRegexOpDictionaryOfEveryMatch = 8,
    RXRegexOpInPlace = 16,        // with Replace: replace in the receiver
    RXRegexOpArrayPerMatch = 32,  // with CapturesOfEveryMatch: one array per match
};

struct RXRegexOpRequest {
    int op = 0;
    const char* selector = nullptr;     // the facade operation, for exception reasons
    const QString* regex = nullptr;
    RXRegexOptions options = 0;
    const QString* subject = nullptr;
    QString* mutableSubject = nullptr;  // in place only
    platform::Range range = RXWholeRange;
    qint64 capture = 0;
    const QString* replacement = nullptr;
    const QString* keys = nullptr;      // dictionaries: key i takes capture captures[i]
    const qint64* captures = nullptr;
    qsizetype count = 0;
    platform::Error* error = nullptr;
};

struct RXRegexOpResult {
    bool ok = false;                    // the operation ran (a compile failure leaves it false)
    platform::Range range;              // range of a capture
    QStringList strings;                // split, captures
    QList<QStringList> arrays;          // one array per match
    RXCaptureDictionary dictionary;
    QList<RXCaptureDictionary> dictionaries;
    QString replaced;                   // replace: the new text (not in place)
    qint64 replacedCount = -1;
};

// Performs one operation. Argument faults, length limits and ICU failures while matching raise
// RXException after the lock is released; a pattern that does not compile fills *error when
// given and leaves the result's nothing values.
RXRegexOpResult rx_performRegexOp(const RXRegexOpRequest& request);

// Compiles (or finds) the pattern only: its capture count, or -1 when it does not compile.
qint64 rx_captureCountForRegex(const QString& regex, RXRegexOptions options, platform::Error* error,
                               const char* selector, bool classReceiver);

// The text of a range of the subject, owning its characters; the empty string for an empty
// range or a capture that took no part.
QString rx_textOfRange(const QString& subject, platform::Range range);
