/*
 * Runs each facade operation in one pass. Arguments are checked first; then, under the cache lock,
 * the pattern is found or compiled, set to the subject and range, and the operation is performed.
 * Each failure found under the lock is stored in an RXPendingFailure and raised or reported only
 * after the lock is released. Result strings and dictionaries are built from the recorded ranges
 * outside the lock. A compile failure fills the caller's error instead of throwing.
 */
#include "regex/RegexCore.h"

#include "regex/RXException.h"
#include "regex/RegexCache.h"
#include "regex/RegexErrors.h"
#include "regex/RegexMatchLimits.h"
#include "regex/RegexMatching.h"
#include "regex/SubjectText.h"

#include <unicode/uregex.h>

#include <climits>

using platform::Range;

namespace {

constexpr qsizetype MaxReplacementLength = 2147483646;
constexpr qint64 MaxReplacedLength = 2147483643;

// Accepts the eight plain codes plus two flagged forms: Replace|InPlace (18) and
// CapturesOfEveryMatch|ArrayPerMatch (37). Any other combination of flags is rejected.
bool knownOp(int op)
{
    switch (op) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case RXRegexOpReplace | RXRegexOpInPlace:
    case RXRegexOpCapturesOfEveryMatch | RXRegexOpArrayPerMatch:
        return true;
    default:
        return false;
    }
}

// Argument exceptions raised from here are always built with classReceiver false.
[[noreturn]] void raiseArgument(const QString& name, const char* selector, const QString& message)
{
    throw rx::argumentException(name, false, selector, message);
}

// Replaces every match of the entry's range by the template. The output is written straight
// into a string sized by a first estimate; when ICU reports that it did not fit, the loop runs
// once more with the length ICU counted.
bool replaceAll(RXCachedRegex& e, const QString& replacement, QString& output, qint64& count,
                RXPendingFailure& failure)
{
    const auto* templateUnits = reinterpret_cast<const UChar*>(replacement.constData());
    const auto templateLength = int32_t(replacement.size());
    const qsizetype rangeLength = e.setToRange.length;
    // The first estimate is twice the template plus one and a half times the range, plus 16.
    // Example: a 3-unit template and a 100-unit range give 6 + 100 + 50 + 16 = 172 units.
    qint64 capacity = 2 * qint64(templateLength) + rangeLength + rangeLength / 2 + 16;

    for (int attempt = 0; attempt < 2; ++attempt) {
        capacity = qMin<qint64>(capacity, INT_MAX);
        QString buffer(qsizetype(capacity), Qt::Uninitialized);
        auto* dest = reinterpret_cast<UChar*>(buffer.data());
        auto destCapacity = int32_t(capacity);

        UErrorCode status = U_ZERO_ERROR;
        // Index 0 is the range's start, because setToString handed ICU the text from there. For an
        // empty range, an index-out-of-bounds status from the reset is ignored, so the search
        // still runs.
        uregex_reset(e.icu_regex, 0, &status);
        if (rangeLength == 0 && status == U_INDEX_OUTOFBOUNDS_ERROR)
            status = U_ZERO_ERROR;
        qint64 total = 0;
        count = 0;
        UErrorCode appendStatus = U_ZERO_ERROR;
        while (U_SUCCESS(status) && uregex_findNext(e.icu_regex, &status)) {
            // See rx_findNext: past a time budget nothing found counts.
            if (RXMatchLimits::isPastBudget()) {
                status = U_REGEX_STOPPED_BY_CALLER;
                break;
            }
            // After a buffer overflow ICU keeps counting the length it would have written, so
            // total reaches the full output length even when dest is full. Any other append
            // failure stops the loop.
            total += uregex_appendReplacement(e.icu_regex, templateUnits, templateLength, &dest, &destCapacity,
                                              &appendStatus);
            ++count;
            if (U_FAILURE(appendStatus) && appendStatus != U_BUFFER_OVERFLOW_ERROR)
                break;
        }
        // The budget is checked again after the loop, since the last search can end the loop
        // without returning a match.
        if (U_SUCCESS(status) && RXMatchLimits::isPastBudget())
            status = U_REGEX_STOPPED_BY_CALLER;
        if (U_SUCCESS(status) && (U_SUCCESS(appendStatus) || appendStatus == U_BUFFER_OVERFLOW_ERROR))
            total += uregex_appendTail(e.icu_regex, &dest, &destCapacity, &appendStatus);
        // ICU's position has moved: the remembered search no longer describes it.
        e.lastFindRange = Range();
        e.lastMatchRange = Range();

        // A real failure reports the status and how many matches were replaced so far; count
        // becomes -1.
        if (U_FAILURE(status) || (U_FAILURE(appendStatus) && appendStatus != U_BUFFER_OVERFLOW_ERROR)) {
            failure.kind = RXPendingFailure::ICUStatus;
            failure.details.icuStatus = U_FAILURE(status) ? status : appendStatus;
            failure.details.replacedCount = count;
            count = -1;
            return false;
        }
        if (total >= MaxReplacedLength) {
            failure.setException(RXInternalInconsistencyException, QStringLiteral("Replaced string length exceeds INT_MAX."));
            count = -1;
            return false;
        }
        // When the output did not fit, the second attempt allocates the counted total plus 8. Only
        // one retry is allowed; if that also fails, the length exception after the loop is raised.
        if (appendStatus == U_BUFFER_OVERFLOW_ERROR || total > capacity) {
            capacity = total + 8;
            continue;
        }
        // The buffer was allocated at full capacity, so it is cut down to the units actually
        // written.
        buffer.truncate(qsizetype(total));
        output = buffer;
        return true;
    }
    failure.setException(RXInternalInconsistencyException, QStringLiteral("Replaced string length exceeds INT_MAX."));
    count = -1;
    return false;
}

// A range that took no part becomes an empty string through rx_textOfRange.
QStringList stringsOf(const QString& subject, const Range* ranges, qsizetype count)
{
    QStringList list;
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        list.append(rx_textOfRange(subject, ranges[i]));
    return list;
}

// group holds one match's ranges indexed by capture number. Key i takes capture captures[i], and a
// capture that took no part leaves its key out.
RXCaptureDictionary dictionaryOf(const QString& subject, const Range* group, const RXRegexOpRequest& q)
{
    RXCaptureDictionary dictionary;
    for (qsizetype i = 0; i < q.count; ++i) {
        const Range r = group[q.captures[i]];
        if (!r.isNotFound())
            dictionary.insert(q.keys[i], rx_textOfRange(subject, r));
    }
    return dictionary;
}

// The details carry owned copies of the subject and replacement, and the range as setToString
// resolved it, with any -1 length already expanded.
rx::FailureDetails detailsOf(const RXRegexOpRequest& q, Range range, rx::FailureDetails details)
{
    details.regex = *q.regex;
    details.options = q.options;
    details.subject = rx::ownedCopy(*q.subject);
    details.subjectRange = range;
    if (q.replacement)
        details.replacement = rx::ownedCopy(*q.replacement);
    return details;
}

} // namespace

QString rx_textOfRange(const QString& subject, Range range)
{
    if (range.isNotFound() || range.length == 0)
        return QStringLiteral("");
    // A range covering the whole of an owned subject returns the subject itself; every other range
    // copies its characters.
    if (range.location == 0 && range.length == subject.size() && rx::ownsStorage(subject))
        return subject;
    return QString(subject.constData() + range.location, range.length);
}

qint64 rx_captureCountForRegex(const QString& regex, RXRegexOptions options, platform::Error* error,
                               const char* selector, bool classReceiver)
{
    if (error)
        *error = platform::Error();
    RXRegexCache& cache = RXRegexCache::shared();
    RXPendingFailure failure;
    qint64 captureCount = -1;
    {
        std::lock_guard guard(cache.lock());
        // The count is read under the lock, and any exception is raised only after the lock is
        // released, with classReceiver passed through. When the pattern does not compile, -1 is
        // returned.
        if (RXCachedRegex* e = cache.cachedRegex(regex, options, failure))
            captureCount = e->captureCount;
    }
    if (failure.kind == RXPendingFailure::Exception)
        throw rx::argumentException(failure.exceptionName, classReceiver, selector, failure.message);
    if (failure.kind == RXPendingFailure::CompileError && error)
        *error = rx::compileError(failure.details);
    return captureCount;
}

RXRegexOpResult rx_performRegexOp(const RXRegexOpRequest& q)
{
    if (q.error)
        *q.error = platform::Error();
    if (!knownOp(q.op))
        throw RXException(RXInternalInconsistencyException, QStringLiteral("Unknown regexOp code."));
    // The base operation is the low four bits: 18 becomes Replace (2) and 37 becomes
    // CapturesOfEveryMatch (5).
    const int op = q.op & 0xF;
    if (op == RXRegexOpDictionaryOfFirstMatch || op == RXRegexOpDictionaryOfEveryMatch) {
        // Null keys or captures are refused only when count is positive.
        if (!q.keys && q.count > 0)
            raiseArgument(RXInvalidArgumentException, q.selector, QStringLiteral("The keys argument is NULL."));
        if (!q.captures && q.count > 0)
            raiseArgument(RXInvalidArgumentException, q.selector, QStringLiteral("The captures argument is NULL."));
    }
    if (op == RXRegexOpReplace) {
        if (!q.replacement)
            raiseArgument(RXInvalidArgumentException, q.selector, QStringLiteral("The replacement string argument is NULL."));
        // Checked before the lock: the template alone, or half the subject plus twice the
        // template, must stay within the limit. Example: a 100-unit subject and a 10-unit template
        // give 50 + 20 = 70.
        if (q.replacement->size() > MaxReplacementLength
            || q.subject->size() / 2 + 2 * q.replacement->size() > MaxReplacementLength)
            raiseArgument(RXRangeException, q.selector, QStringLiteral("Replacement string length exceeds INT_MAX."));
    }

    RXRegexCache& cache = RXRegexCache::shared();
    RXPendingFailure failure;
    RXRegexOpResult result;
    RXFindAll found;
    // This is a local copy because setToString resolves a -1 length in place. The resolved range
    // is used after the lock, for the failure details and the in-place replacement.
    Range range = q.range;
    qint32 status = 0;
    {
        std::lock_guard guard(cache.lock());
        RXCachedRegex* e = cache.cachedRegex(*q.regex, q.options, failure);
        // Capture 0 is the whole match, so valid captures run from 0 to captureCount inclusive.
        if (e && (op == RXRegexOpRangeOfCapture || op == RXRegexOpCaptureOfEveryMatch)
            && (q.capture < 0 || q.capture > e->captureCount)) {
            failure.setException(RXInvalidArgumentException, QStringLiteral("The capture argument is not valid."));
        }
        if (e && !failure.isSet() && (op == RXRegexOpDictionaryOfFirstMatch || op == RXRegexOpDictionaryOfEveryMatch)) {
            for (qsizetype i = 0; i < q.count; ++i) {
                if (q.captures[i] < 0 || q.captures[i] > e->captureCount) {
                    failure.setException(RXInvalidArgumentException,
                                  QStringLiteral("The capture argument %1 (capture %2 of %3) for key '%4' is not valid.")
                                      .arg(q.captures[i]).arg(i + 1).arg(q.count).arg(q.keys[i]));
                    break;
                }
            }
        }
        // The subject is set only when the pattern compiled and no argument failure is pending.
        if (e && !failure.isSet() && cache.setToString(*e, *q.subject, range, failure)) {
            RXMatchLimits::apply(e->icu_regex, e->outrunsICULimits);
            if (op == RXRegexOpRangeOfCapture) {
                Range match;
                if (rx_findNext(*e, e->setToRange, match, status))
                    result.range = rx_captureRange(*e, q.capture, status);
                // Negative ICU statuses are warnings, so only a positive status counts as a
                // failure.
                result.ok = status <= 0;
            } else if (op == RXRegexOpReplace) {
                result.ok = replaceAll(*e, *q.replacement, result.replaced, result.replacedCount, failure);
                // The cache lets go of the receiver's characters before they are changed, and only
                // when something was replaced.
                if (result.ok && (q.op & RXRegexOpInPlace) && result.replacedCount > 0)
                    cache.releaseSubject(*q.subject);   // the receiver is about to change
            } else {
                result.ok = rx_findRanges(*e, op, q.capture, found, status);
            }
            // replaceAll fills in its own failure, so a status is recorded here only when no
            // failure is set yet.
            if (status > 0 && !failure.isSet()) {
                failure.kind = RXPendingFailure::ICUStatus;
                failure.details.icuStatus = status;
            }
        }
    }

    // The lock is released: raise or report.
    switch (failure.kind) {
    case RXPendingFailure::Exception:
        // raiseArgument does not return, so this case never falls into the next one.
        raiseArgument(failure.exceptionName, q.selector, failure.message);
    case RXPendingFailure::ICUStatus:
        throw rx::icuException(detailsOf(q, range, failure.details));
    case RXPendingFailure::CompileError:
        // The result returned here has ok false and replacedCount -1.
        if (q.error)
            *q.error = rx::compileError(failure.details);
        return RXRegexOpResult();
    case RXPendingFailure::None:
        break;
    }
    if (!result.ok)
        return RXRegexOpResult();

    const QString& subject = *q.subject;
    const Range* ranges = found.ranges.constData();
    const qsizetype rangeCount = found.ranges.size();
    // The switch is on the full code, not the low four bits, so the flagged variants take their
    // own cases.
    switch (q.op) {
    case RXRegexOpSplit:
    case RXRegexOpCaptureOfEveryMatch:
    case RXRegexOpCapturesOfEveryMatch:
    case RXRegexOpCapturesOfFirstMatch:
        result.strings = stringsOf(subject, ranges, rangeCount);
        break;
    case RXRegexOpCapturesOfEveryMatch | RXRegexOpArrayPerMatch:
        // Each match holds found.groupSize ranges; a trailing partial group is skipped.
        for (qsizetype i = 0; i + found.groupSize <= rangeCount; i += found.groupSize)
            result.arrays.append(stringsOf(subject, ranges + i, found.groupSize));
        break;
    case RXRegexOpDictionaryOfFirstMatch:
        // The dictionary is built only when at least one full match group was found.
        if (rangeCount >= found.groupSize)
            result.dictionary = dictionaryOf(subject, ranges, q);
        break;
    case RXRegexOpDictionaryOfEveryMatch:
        for (qsizetype i = 0; i + found.groupSize <= rangeCount; i += found.groupSize)
            result.dictionaries.append(dictionaryOf(subject, ranges + i, q));
        break;
    case RXRegexOpReplace:
        // With no match, the output is the text of the range itself.
        if (result.replacedCount == 0)
            result.replaced = rx_textOfRange(subject, range);
        break;
    case RXRegexOpReplace | RXRegexOpInPlace:
        // The replaced text is written into the receiver over the resolved range and is not
        // returned.
        if (result.replacedCount > 0)
            q.mutableSubject->replace(range.location, range.length, result.replaced);
        result.replaced = QString();
        break;
    // RangeOfCapture has already set result.range under the lock.
    default:
        break;
    }
    return result;
}
