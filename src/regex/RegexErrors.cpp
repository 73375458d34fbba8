/*
 * Builds error information from a FailureDetails record and turns it into a user-information map,
 * a platform error in RXICURegexErrorDomain, or an RXException. userInfo is the shared builder.
 * The two error helpers add a localized description on top of it, and icuException attaches it to
 * the exception. argumentException builds only a reason string.
 */
#include "regex/RegexErrors.h"

#include "platform/Localization.h"

#include <unicode/utypes.h>

namespace rx {
namespace {

QString errorName(qint32 status)
{
    // The stored status is converted back to UErrorCode so ICU can give its symbolic name for the
    // code.
    return QString::fromLatin1(u_errorName(UErrorCode(status)));
}

QString failureReason(const FailureDetails& d)
{
    if (d.position && (d.position->line >= 0 || d.position->offset >= 0)) {
        return QStringLiteral("The error %1 occurred at line %2, column %3: %4<<HERE>>%5")
            .arg(errorName(d.icuStatus))
            .arg(d.position->line)
            .arg(d.position->offset)
            .arg(d.position->preContext, d.position->postContext);
    }
    return QStringLiteral("The error %1 occurred.").arg(errorName(d.icuStatus));
}

platform::Error errorWithDescription(const FailureDetails& d, const char* description)
{
    // The platform error's code is the raw ICU status, and its information is the full userInfo
    // map plus the description.
    QVariantMap info = userInfo(d);
    info.insert(platform::LocalizedDescriptionKey, platform::localized(description));
    return platform::Error(RXICURegexErrorDomain, d.icuStatus, info);
}

} // namespace

QVariantMap userInfo(const FailureDetails& d)
{
    QVariantMap info;
    // An absent pattern is still recorded, under a placeholder, so this key is present in every
    // map.
    info.insert(RXICURegexRegexErrorKey, d.regex ? *d.regex : QStringLiteral("<NULL regex>"));
    if (d.options)
        info.insert(RXICURegexRegexOptionsErrorKey, quint32(*d.options));
    // A status of 0 means ICU reported no error, so the code, the name and the failure reason are
    // all left out.
    if (d.icuStatus != 0) {
        info.insert(RXICURegexErrorCodeErrorKey, d.icuStatus);
        info.insert(RXICURegexErrorNameErrorKey, errorName(d.icuStatus));
    }
    if (d.subject)
        info.insert(RXICURegexSubjectStringErrorKey, *d.subject);
    if (d.subjectRange)
        info.insert(RXICURegexSubjectRangeErrorKey, QVariant::fromValue(*d.subjectRange));
    if (d.replacement)
        info.insert(RXICURegexReplacementStringErrorKey, *d.replacement);
    if (d.replaced)
        info.insert(RXICURegexReplacedStringErrorKey, *d.replaced);
    if (d.replacedCount)
        info.insert(RXICURegexReplacedCountErrorKey, *d.replacedCount);
    if (d.enumerationOptions)
        info.insert(RXICURegexEnumerationOptionsErrorKey, quint32(*d.enumerationOptions));
    // All four position keys are written whenever a position is present, even if line and offset
    // are still -1.
    if (d.position) {
        info.insert(RXICURegexLineErrorKey, d.position->line);
        info.insert(RXICURegexOffsetErrorKey, d.position->offset);
        info.insert(RXICURegexPreContextErrorKey, d.position->preContext);
        info.insert(RXICURegexPostContextErrorKey, d.position->postContext);
    }
    if (d.icuStatus != 0)
        info.insert(platform::LocalizedFailureReasonKey, failureReason(d));
    return info;
}

platform::Error compileError(const FailureDetails& d)
{
    return errorWithDescription(d, "There was an error compiling the regular expression.");
}

platform::Error enumerationError(const FailureDetails& d)
{
    return errorWithDescription(d, "An unexpected error occurred.");
}

RXException icuException(const FailureDetails& d)
{
    return RXException(RXICURegexException,
                       QStringLiteral("ICU regular expression error #%1, %2.").arg(d.icuStatus).arg(errorName(d.icuStatus)),
                       userInfo(d));
}

RXException argumentException(const QString& name, bool classReceiver, const char* selector, const QString& message)
{
    // With classReceiver true, selector "foo:" and message "bad", the reason is "*** +[QString
    // foo:]: bad". A null selector prints as ":NULL:".
    const QString reason = QStringLiteral("*** %1[QString %2]: %3")
                               .arg(QLatin1Char(classReceiver ? '+' : '-'))
                               .arg(selector ? QString::fromLatin1(selector) : QStringLiteral(":NULL:"), message);
    return RXException(name, reason);
}

} // namespace rx
