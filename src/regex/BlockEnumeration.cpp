/*
 * Checks a block-enumeration request, then runs the caller's block over each match, or over each
 * piece between matches. The work uses the helper's private pattern clone and subject copy.
 * Argument faults and ICU failures throw RXException. A pattern that does not compile makes the
 * function return false and fill the error. In replacement, the text between matches is copied
 * through and each match gives way to the block's answer, which builds the new string and a count.
 */
#include "regex/BlockEnumeration.h"

#include "regex/RXException.h"
#include "regex/RegexErrors.h"
#include "regex/RegexMatchLimits.h"
#include "regex/RegexMatching.h"
#include "regex/SubjectText.h"

#include <unicode/uregex.h>

#include <QStringView>
#include <QVarLengthArray>

#include <mutex>

using platform::Range;

namespace {

// A subject this long or longer is refused, since ICU is handed lengths as int32_t.
constexpr qsizetype MaxSubjectLength = 2147483647;

[[noreturn]] void raiseArgument(const QString& name, const char* selector, const QString& message)
{
    throw rx::argumentException(name, false, selector, message);
}

// Only the two captured-string flags are allowed, plus RXEnumerationReleasesReturnedString when
// replacing, and the two captured-string flags may not be set together.
bool validEnumerationOptions(RXRegexEnumerationOptions options, int blockOp)
{
    RXRegexEnumerationOptions allowed = RXEnumerationNoCapturedStrings | RXEnumerationTemporaryCapturedStrings;
    if (blockOp == RXBlockEnumerationOpReplace)
        allowed |= RXEnumerationReleasesReturnedString;
    if (options & ~allowed)
        return false;
    return !((options & RXEnumerationNoCapturedStrings) && (options & RXEnumerationTemporaryCapturedStrings));
}

} // namespace

RXBlockEnumerationHelper::RXBlockEnumerationHelper(const QString& regex, RXRegexOptions options,
                                                   const QString& subject, Range range, RXPendingFailure& failure)
{
    RXRegexCache& cache = RXRegexCache::shared();
    {
        // The cache lock covers only the lookup and the clone; it is released before any block
        // runs.
        std::lock_guard guard(cache.lock());
        RXCachedRegex* shared = cache.cachedRegex(regex, options, failure);
        if (!shared)
            return;
        UErrorCode status = U_ZERO_ERROR;
        m_entry.icu_regex = uregex_clone(shared->icu_regex, &status);
        if (U_FAILURE(status)) {
            // A failed clone may still have returned a handle, so it is closed here.
            if (m_entry.icu_regex)
                uregex_close(m_entry.icu_regex);
            m_entry.icu_regex = nullptr;
            failure.kind = RXPendingFailure::ICUStatus;
            failure.details.icuStatus = status;
            return;
        }
        m_entry.regexString = shared->regexString;
        m_entry.regexHash = shared->regexHash;
        m_entry.options = shared->options;
        m_entry.captureCount = shared->captureCount;
        m_entry.outrunsICULimits = shared->outrunsICULimits;
    }
    // A clone starts with no time limit of its own.
    RXMatchLimits::apply(m_entry.icu_regex, m_entry.outrunsICULimits);

    // Our own copy of the subject: ICU reads it while the blocks run, whatever the caller does.
    m_subject = rx::ownedCopy(subject);
    m_entry.setToString = m_subject;
    // Keeps the caller's buffer address, while the other fields describe the private copy.
    m_entry.setToIdentity = subject.constData();
    m_entry.setToLength = m_subject.size();
    m_entry.setToIsImmutable = true;
    m_entry.setToRange = range;
    // ICU is given only the searched part of the copy: range.length units starting at
    // range.location.
    const auto* units = reinterpret_cast<const UChar*>(m_subject.constData());
    const auto status = UErrorCode(RXMatchLimits::setText(m_entry.icu_regex, reinterpret_cast<const char16_t*>(units) + range.location,
                                                          int32_t(range.length), m_entry.outrunsICULimits));
    m_entry.setToGuarded = RXMatchLimits::readsGuarded(m_entry.outrunsICULimits);
    if (U_FAILURE(status)) {
        failure.kind = RXPendingFailure::ICUStatus;
        failure.details.icuStatus = status;
        return;
    }
    // Set last and only on success, because isReady() tests this pointer.
    m_entry.setToUniChar = reinterpret_cast<const char16_t*>(units);
}

RXBlockEnumerationHelper::~RXBlockEnumerationHelper()
{
    m_entry.empty();
}

bool rx_performEnumerationUsingBlock(const RXEnumerationRequest& q)
{
    // Outputs are reset first, so a throw or a false return leaves no stale values; the count
    // reads -1 until a replacement finishes.
    if (q.error)
        *q.error = platform::Error();
    if (q.replacedCount)
        *q.replacedCount = -1;
    if (q.blockOp != RXBlockEnumerationOpEnumerate && q.blockOp != RXBlockEnumerationOpReplace)
        throw RXException(RXInternalInconsistencyException, QStringLiteral("Unknown blockEnumerationOp code."));
    // regexOp 6 is accepted in both modes; regexOp 1 (pieces) is accepted only when enumerating.
    if (q.regexOp != 6 && !(q.regexOp == 1 && q.blockOp == RXBlockEnumerationOpEnumerate))
        throw RXException(RXInternalInconsistencyException, QStringLiteral("Unknown regexOp code."));
    if (!validEnumerationOptions(q.enumerationOptions, q.blockOp))
        raiseArgument(RXInvalidArgumentException, q.selector,
                      QStringLiteral("The RXRegexEnumerationOptions argument is not valid."));
    const bool haveBlock = q.blockOp == RXBlockEnumerationOpEnumerate
        ? (q.enumerationBlock && *q.enumerationBlock)
        : (q.replacementBlock && *q.replacementBlock);
    if (!haveBlock)
        raiseArgument(RXInvalidArgumentException, q.selector, QStringLiteral("The block argument is NULL."));

    const QString& subject = *q.subject;
    const qsizetype length = subject.size();
    Range range = q.range;
    // A length of -1 means "to the end": location 4 in a 10-unit subject gives length 6.
    if (range.length == -1 && range.location >= 0 && range.location <= length)
        range.length = length - range.location;
    // Comparing against length - location keeps location plus length from overflowing.
    if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
        raiseArgument(RXRangeException, q.selector, QStringLiteral("Range or index out of bounds."));
    if (length >= MaxSubjectLength)
        raiseArgument(RXRangeException, q.selector, QStringLiteral("String length exceeds INT_MAX."));
    if (q.searchedRange)
        *q.searchedRange = range;

    // Builds a failure report from the caller's fields and a copy of the subject; it is only
    // called when a failure is raised.
    auto details = [&](rx::FailureDetails d) {
        d.regex = *q.regex;
        d.options = q.options;
        d.subject = rx::ownedCopy(subject);
        d.subjectRange = range;
        d.enumerationOptions = q.enumerationOptions;
        return d;
    };

    RXPendingFailure failure;
    RXBlockEnumerationHelper helper(*q.regex, q.options, subject, range, failure);
    // Faults found in setup raise at once; a pattern that does not compile returns false instead.
    if (failure.kind == RXPendingFailure::Exception)
        raiseArgument(failure.exceptionName, q.selector, failure.message);
    if (failure.kind == RXPendingFailure::ICUStatus)
        throw rx::icuException(details(failure.details));
    // Any other reason for not being ready falls back to a generic enumeration error.
    if (!helper.isReady()) {
        if (q.error && failure.kind == RXPendingFailure::CompileError)
            *q.error = rx::compileError(failure.details);
        else if (q.error)
            *q.error = rx::enumerationError(details({}));
        return false;
    }

    RXCachedRegex& entry = helper.entry();
    const QString& text = helper.subject();
    // Group 0 is the whole match, so a pattern with 2 groups gives 3 ranges per call.
    const qsizetype rangeCount = entry.captureCount + 1;
    const bool noStrings = q.enumerationOptions & RXEnumerationNoCapturedStrings;
    const bool temporaryStrings = q.enumerationOptions & RXEnumerationTemporaryCapturedStrings;
    const bool replacing = q.blockOp == RXBlockEnumerationOpReplace;

    QVarLengthArray<Range, 16> ranges(rangeCount);
    // With no captured strings, no buffer is kept and the block gets a null strings pointer.
    QVarLengthArray<QString, 16> strings(noStrings ? 0 : rangeCount);
    QList<QVarLengthArray<Range, 16>> pendingEmpty;   // pieces: trailing empty ones are never shown
    QString result;
    // Replacement copies the subject from here up to each match, and finally from the last match
    // to the range's end.
    qsizetype copiedUpTo = range.location;
    qint64 count = 0;
    bool stop = false;

    auto callBlock = [&](const Range* group) {
        if (!noStrings) {
            for (qsizetype i = 0; i < rangeCount; ++i) {
                const Range r = group[i];
                // A group that took no part or matched nothing is passed as an empty string, never
                // a null one.
                if (r.isNotFound() || r.length == 0)
                    strings[i] = QStringLiteral("");
                else if (temporaryStrings)
                    strings[i] = QString::fromRawData(text.constData() + r.location, r.length);
                else
                    strings[i] = QString(text.constData() + r.location, r.length);
            }
        }
        const QString* stringArgument = noStrings ? nullptr : strings.constData();
        if (!replacing) {
            (*q.enumerationBlock)(rangeCount, stringArgument, group, &stop);
        } else {
            const QString replacement = (*q.replacementBlock)(rangeCount, stringArgument, group, &stop);
            // The text since the previous match, then the block's answer. For the subject "a1b2",
            // with digits replaced by "#", the first call appends "a#" and moves copiedUpTo to 2;
            // the second appends "b#" and moves it to 4.
            result.append(QStringView(text).mid(copiedUpTo, group[0].location - copiedUpTo));
            result.append(replacement);
            // A match whose block sets stop is still replaced and counted.
            copiedUpTo = group[0].end();
            ++count;
        }
        if (temporaryStrings) {
            // The views die with the call; drop them before the characters can go.
            for (QString& s : strings)
                s = QString();
        }
    };

    // regexOp 1 asks the cursor for the pieces between matches.
    RXMatchCursor cursor(entry, q.regexOp == 1);
    qint32 status = 0;
    // stop is tested before each step, so nothing is found after the call that set it; when next
    // returns false, status tells whether an error ended the loop.
    while (!stop && cursor.next(ranges.data(), status)) {
        // Empty groups are held in order and passed to the block ahead of the next non-empty
        // group.
        if (q.regexOp == 1 && rx_isEmptyGroup(ranges.constData(), rangeCount)) {
            pendingEmpty.append(ranges);
            continue;
        }
        for (const auto& group : std::as_const(pendingEmpty)) {
            callBlock(group.constData());
            if (stop)
                break;
        }
        pendingEmpty.clear();
        if (!stop)
            callBlock(ranges.constData());
    }
    // A positive status is an ICU error; when replacing, the report carries the partial result and
    // the count so far.
    if (status > 0)
        throw rx::icuException(details([&] {
            rx::FailureDetails d;
            d.icuStatus = status;
            if (replacing) {
                d.replaced = result;
                d.replacedCount = count;
            }
            return d;
        }()));

    if (replacing) {
        // Appends the tail after the last match, up to the range's end; text outside the range is
        // never part of the result.
        result.append(QStringView(text).mid(copiedUpTo, range.end() - copiedUpTo));
        if (q.replaced)
            *q.replaced = result;
        if (q.replacedCount)
            *q.replacedCount = count;
    }
    return true;
}
