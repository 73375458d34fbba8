#pragma once
// Error values and exceptions of the regular-expression facade: the error domain, the keys of
// their user information, and how they are built from what an operation knows about a failure.

#include "platform/Error.h"
#include "platform/Range.h"
#include "regex/RXException.h"
#include "regex/RegexTypes.h"

#include <QString>
#include <QVariantMap>

#include <optional>

inline const QString RXICURegexErrorDomain = QStringLiteral("RXICURegexErrorDomain");

inline const QString RXICURegexRegexErrorKey = QStringLiteral("RXICURegexRegex");
inline const QString RXICURegexRegexOptionsErrorKey = QStringLiteral("RXICURegexRegexOptions");
inline const QString RXICURegexErrorCodeErrorKey = QStringLiteral("RXICURegexErrorCode");
inline const QString RXICURegexErrorNameErrorKey = QStringLiteral("RXICURegexErrorName");
inline const QString RXICURegexSubjectStringErrorKey = QStringLiteral("RXICURegexSubjectString");
inline const QString RXICURegexSubjectRangeErrorKey = QStringLiteral("RXICURegexSubjectRange");
inline const QString RXICURegexReplacementStringErrorKey = QStringLiteral("RXICURegexReplacementString");
inline const QString RXICURegexReplacedStringErrorKey = QStringLiteral("RXICURegexReplacedString");
inline const QString RXICURegexReplacedCountErrorKey = QStringLiteral("RXICURegexReplacedCount");
inline const QString RXICURegexEnumerationOptionsErrorKey = QStringLiteral("RXICURegexEnumerationOptions");
inline const QString RXICURegexLineErrorKey = QStringLiteral("RXICURegexLine");
inline const QString RXICURegexOffsetErrorKey = QStringLiteral("RXICURegexOffset");
inline const QString RXICURegexPreContextErrorKey = QStringLiteral("RXICURegexPreContext");
inline const QString RXICURegexPostContextErrorKey = QStringLiteral("RXICURegexPostContext");

namespace rx {

// Where a pattern failed to compile, as ICU's parser reports it.
struct ParsePosition {
    qint32 line = -1;
    qint32 offset = -1;
    QString preContext;
    QString postContext;
};

// Everything known about a failure; absent parts are left out of the user information.
struct FailureDetails {
    std::optional<QString> regex;             // null pattern: "<NULL regex>"
    std::optional<RXRegexOptions> options;
    qint32 icuStatus = 0;
    std::optional<QString> subject;
    std::optional<platform::Range> subjectRange;
    std::optional<QString> replacement;
    std::optional<QString> replaced;
    std::optional<qint64> replacedCount;
    std::optional<RXRegexEnumerationOptions> enumerationOptions;
    std::optional<ParsePosition> position;
};

QVariantMap userInfo(const FailureDetails& details);

// "There was an error compiling the regular expression."
platform::Error compileError(const FailureDetails& details);
// "An unexpected error occurred."
platform::Error enumerationError(const FailureDetails& details);

// "ICU regular expression error #%d, %s."
RXException icuException(const FailureDetails& details);

// An argument fault: the reason names the receiver ("+" for the class, "-" for a string), the
// operation and the message.
RXException argumentException(const QString& name, bool classReceiver, const char* selector,
                              const QString& message);

} // namespace rx
