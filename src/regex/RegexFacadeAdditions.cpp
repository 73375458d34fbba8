/*
 * Exposes regex operations on QString through RegexFacadeAdditions. Each public overload packs its
 * arguments into an RXRegexOpRequest or an RXEnumerationRequest and hands it to rx_performRegexOp
 * or rx_performEnumerationUsingBlock, along with a selector string that names the call. Overloads
 * without options, range, capture or error pass RXNoOptions, RXWholeRange, capture 0 and a null
 * error pointer. Each wrapper reads back only the result field that matches its operation.
 * In-place replacement by block first computes the new text, then releases the subject from the
 * shared RXRegexCache under its lock, and only after that writes into the subject.
 */
#include "regex/RegexFacadeAdditions.h"

#include "regex/BlockEnumeration.h"
#include "regex/RegexCache.h"
#include "regex/RegexCore.h"

#include <mutex>

using platform::Error;
using platform::Range;

namespace {

RXRegexOpRequest request(int op, const char* selector, const QString& subject, const QString& regex,
                         RXRegexOptions options, Range range, Error* error)
{
    // The request keeps pointers to subject, regex and error, not copies. Every caller here
    // finishes rx_performRegexOp before its arguments go out of scope, so the pointers stay valid
    // for the whole operation.
    RXRegexOpRequest q;
    q.op = op;
    q.selector = selector;
    q.subject = &subject;
    q.regex = &regex;
    q.options = options;
    q.range = range;
    q.error = error;
    return q;
}

Range rangeOf(const char* selector, const QString& subject, const QString& regex, RXRegexOptions options,
              Range range, qint64 capture, Error* error)
{
    // Overloads without a capture argument pass 0 here. A failed or unmatched search comes back as
    // the not-found range that callers test with isNotFound.
    RXRegexOpRequest q = request(RXRegexOpRangeOfCapture, selector, subject, regex, options, range, error);
    q.capture = capture;
    return rx_performRegexOp(q).range;
}

std::optional<QString> stringOf(const char* selector, const QString& subject, const QString& regex,
                                RXRegexOptions options, Range range, qint64 capture, Error* error)
{
    const Range r = rangeOf(selector, subject, regex, options, range, capture, error);
    // Returning nullopt keeps "no match" apart from a match of length zero. A found range of
    // length 0 still goes on to rx_textOfRange.
    if (r.isNotFound())
        return std::nullopt;
    return rx_textOfRange(subject, r);
}

QStringList stringsOf(int op, const char* selector, const QString& subject, const QString& regex,
                      RXRegexOptions options, Range range, qint64 capture, Error* error)
{
    // One helper serves split, every-match and first-match-captures lookups. The op value alone
    // decides which, and the answer is always read from the strings field.
    RXRegexOpRequest q = request(op, selector, subject, regex, options, range, error);
    q.capture = capture;
    return rx_performRegexOp(q).strings;
}

QList<QStringList> arraysOf(const char* selector, const QString& subject, const QString& regex,
                            RXRegexOptions options, Range range, Error* error)
{
    // Two op flags are combined with bitwise OR, and the answer is read from the arrays field
    // rather than strings.
    return rx_performRegexOp(request(RXRegexOpCapturesOfEveryMatch | RXRegexOpArrayPerMatch, selector, subject,
                                     regex, options, range, error))
        .arrays;
}

RXRegexOpResult dictionaries(int op, const char* selector, const QString& subject, const QString& regex,
                             RXRegexOptions options, Range range, Error* error, const QString* keys,
                             const qint64* captures, qsizetype count)
{
    // keys and captures are parallel arrays of count entries. Only the pointers are stored, so
    // they must stay alive until rx_performRegexOp returns.
    RXRegexOpRequest q = request(op, selector, subject, regex, options, range, error);
    q.keys = keys;
    q.captures = captures;
    q.count = count;
    return rx_performRegexOp(q);
}

RXRegexOpResult dictionaries(int op, const char* selector, const QString& subject, const QString& regex,
                             RXRegexOptions options, Range range, Error* error, const RXKeysAndCaptures& pairs)
{
    // The pairs are split into two parallel lists. For example, {("year",1),("month",2)} becomes
    // keys ["year","month"], captures [1,2] and count 2. The lists outlive the inner call, so
    // their constData pointers stay valid for the operation.
    QStringList keys;
    QList<qint64> captures;
    keys.reserve(pairs.size());
    captures.reserve(pairs.size());
    for (const RXKeyCapture& pair : pairs) {
        keys.append(pair.key);
        captures.append(pair.capture);
    }
    return dictionaries(op, selector, subject, regex, options, range, error, keys.constData(), captures.constData(),
                        pairs.size());
}

std::optional<QString> replacedWithTemplate(const char* selector, const QString& subject, const QString& regex,
                                            const QString& replacement, RXRegexOptions options, Range range,
                                            Error* error)
{
    RXRegexOpRequest q = request(RXRegexOpReplace, selector, subject, regex, options, range, error);
    q.replacement = &replacement;
    RXRegexOpResult result = rx_performRegexOp(q);
    // On failure, nullopt is returned instead of whatever partial text the result might hold.
    if (!result.ok)
        return std::nullopt;
    return result.replaced;
}

qint64 replacedInPlace(const char* selector, QString& subject, const QString& regex, const QString& replacement,
                       RXRegexOptions options, Range range, Error* error)
{
    // The InPlace flag together with mutableSubject lets the core write into the caller's string.
    // The const subject pointer set by request refers to the same string.
    RXRegexOpRequest q =
        request(RXRegexOpReplace | RXRegexOpInPlace, selector, subject, regex, options, range, error);
    q.mutableSubject = &subject;
    q.replacement = &replacement;
    const RXRegexOpResult result = rx_performRegexOp(q);
    // Both a failure and zero replacements yield 0. Only the error pointer, when given, tells the
    // two apart.
    return result.ok ? result.replacedCount : 0;
}

// Collects the outputs that the enumeration writes through pointers. ok starts false, so a struct
// that was never filled reads as a failure.
struct BlockReplacement {
    bool ok = false;
    QString text;
    qint64 count = 0;
    Range range;
};

// A request for the call's pattern, subject, range and options; the caller adds its block and
// where the results go.
RXEnumerationRequest requestFor(int regexOp, int blockOp, const char* selector, const QString& subject,
                                const QString& regex, RXRegexOptions options, Range range, Error* error,
                                RXRegexEnumerationOptions enumerationOptions)
{
    // Only the fields shared by every enumeration are set here. The block pointer and the output
    // pointers are left at their defaults for the caller to fill.
    RXEnumerationRequest q;
    q.regexOp = regexOp;
    q.blockOp = blockOp;
    q.selector = selector;
    q.regex = &regex;
    q.options = options;
    q.subject = &subject;
    q.range = range;
    q.error = error;
    q.enumerationOptions = enumerationOptions;
    return q;
}

BlockReplacement replacedByBlock(const char* selector, const QString& subject, const QString& regex,
                                 RXRegexOptions options, Range range, Error* error,
                                 RXRegexEnumerationOptions enumerationOptions, const RXReplacementBlock& block)
{
    BlockReplacement out;
    // Each match is handed to the block with its captures of that match.
    // RXBlockEnumerationOpReplace makes the enumeration build new text from what the block
    // returns.
    RXEnumerationRequest q = requestFor(RXRegexOpCapturesOfFirstMatch, RXBlockEnumerationOpReplace, selector, subject,
                                        regex, options, range, error, enumerationOptions);
    q.replacementBlock = &block;
    // These output pointers target fields of the local out. They are filled during
    // rx_performEnumerationUsingBlock, which returns before out is copied back to the caller.
    q.replaced = &out.text;
    q.replacedCount = &out.count;
    // searchedRange records which part of the subject was searched. replacedInPlaceByBlock later
    // uses it as the span to overwrite.
    q.searchedRange = &out.range;
    out.ok = rx_performEnumerationUsingBlock(q);
    return out;
}

bool enumerated(int regexOp, const char* selector, const QString& subject, const QString& regex,
                RXRegexOptions options, Range range, Error* error, RXRegexEnumerationOptions enumerationOptions,
                const RXEnumerationBlock& block)
{
    // Unlike replacement, no outputs are gathered. The block sees each piece, and the call returns
    // only whether the enumeration succeeded.
    RXEnumerationRequest q = requestFor(regexOp, RXBlockEnumerationOpEnumerate, selector, subject, regex, options,
                                        range, error, enumerationOptions);
    q.enumerationBlock = &block;
    return rx_performEnumerationUsingBlock(q);
}

} // namespace

// --- Patterns

qint64 RegexFacadeAdditions::captureCountForRegex(const QString& regex)
{
    // Only the two captureCountForRegex overloads pass true as the last argument. The four other
    // pattern queries pass false.
    return rx_captureCountForRegex(regex, RXNoOptions, nullptr, "captureCountForRegex:", true);
}

qint64 RegexFacadeAdditions::captureCountForRegex(const QString& regex, RXRegexOptions options, Error* error)
{
    return rx_captureCountForRegex(regex, options, error, "captureCountForRegex:options:error:", true);
}

qint64 RegexFacadeAdditions::captureCount(const QString& regex)
{
    return rx_captureCountForRegex(regex, RXNoOptions, nullptr, "captureCount", false);
}

qint64 RegexFacadeAdditions::captureCountWithOptions(const QString& regex, RXRegexOptions options, Error* error)
{
    return rx_captureCountForRegex(regex, options, error, "captureCountWithOptions:error:", false);
}

bool RegexFacadeAdditions::isRegexValid(const QString& regex)
{
    // Validity is read from the count alone: any count of zero or more counts as valid, and a
    // negative count does not.
    return rx_captureCountForRegex(regex, RXNoOptions, nullptr, "isRegexValid", false) >= 0;
}

bool RegexFacadeAdditions::isRegexValidWithOptions(const QString& regex, RXRegexOptions options, Error* error)
{
    return rx_captureCountForRegex(regex, options, error, "isRegexValidWithOptions:error:", false) >= 0;
}

// --- Test

bool RegexFacadeAdditions::isMatchedByRegex(const QString& subject, const QString& regex)
{
    // Capture 0 is passed, and any found range, even an empty one, counts as a match.
    return !rangeOf("isMatchedByRegex:", subject, regex, RXNoOptions, RXWholeRange, 0, nullptr).isNotFound();
}

bool RegexFacadeAdditions::isMatchedByRegex(const QString& subject, const QString& regex, Range range)
{
    return !rangeOf("isMatchedByRegex:inRange:", subject, regex, RXNoOptions, range, 0, nullptr).isNotFound();
}

bool RegexFacadeAdditions::isMatchedByRegex(const QString& subject, const QString& regex, RXRegexOptions options,
                                            Range range, Error* error)
{
    return !rangeOf("isMatchedByRegex:options:inRange:error:", subject, regex, options, range, 0, error).isNotFound();
}

// --- Range

platform::Range RegexFacadeAdditions::rangeOfRegex(const QString& subject, const QString& regex)
{
    // No match, or a failure with no error pointer to report it, gives the not-found range.
    return rangeOf("rangeOfRegex:", subject, regex, RXNoOptions, RXWholeRange, 0, nullptr);
}

platform::Range RegexFacadeAdditions::rangeOfRegex(const QString& subject, const QString& regex, qint64 capture)
{
    return rangeOf("rangeOfRegex:capture:", subject, regex, RXNoOptions, RXWholeRange, capture, nullptr);
}

platform::Range RegexFacadeAdditions::rangeOfRegex(const QString& subject, const QString& regex, Range range)
{
    return rangeOf("rangeOfRegex:inRange:", subject, regex, RXNoOptions, range, 0, nullptr);
}

platform::Range RegexFacadeAdditions::rangeOfRegex(const QString& subject, const QString& regex,
                                                   RXRegexOptions options, Range range, qint64 capture, Error* error)
{
    // The full overload forwards every argument unchanged. Any failure is reported through error
    // only when the caller supplies one.
    return rangeOf("rangeOfRegex:options:inRange:capture:error:", subject, regex, options, range, capture, error);
}

// --- Matched string

std::optional<QString> RegexFacadeAdditions::stringByMatching(const QString& subject, const QString& regex)
{
    // The result is absent when rangeOf finds nothing.
    return stringOf("stringByMatching:", subject, regex, RXNoOptions, RXWholeRange, 0, nullptr);
}

std::optional<QString> RegexFacadeAdditions::stringByMatching(const QString& subject, const QString& regex,
                                                              qint64 capture)
{
    return stringOf("stringByMatching:capture:", subject, regex, RXNoOptions, RXWholeRange, capture, nullptr);
}

std::optional<QString> RegexFacadeAdditions::stringByMatching(const QString& subject, const QString& regex,
                                                              Range range)
{
    return stringOf("stringByMatching:inRange:", subject, regex, RXNoOptions, range, 0, nullptr);
}

std::optional<QString> RegexFacadeAdditions::stringByMatching(const QString& subject, const QString& regex,
                                                              RXRegexOptions options, Range range, qint64 capture,
                                                              Error* error)
{
    // The capture chooses which group's text is returned. A group that did not take part in the
    // match yields a not-found range and so nullopt.
    return stringOf("stringByMatching:options:inRange:capture:error:", subject, regex, options, range, capture, error);
}

// --- Split

QStringList RegexFacadeAdditions::componentsSeparatedByRegex(const QString& subject, const QString& regex)
{
    // The separator pattern splits the subject, and the pieces come from the strings field.
    return stringsOf(RXRegexOpSplit, "componentsSeparatedByRegex:", subject, regex, RXNoOptions, RXWholeRange, 0,
                     nullptr);
}

QStringList RegexFacadeAdditions::componentsSeparatedByRegex(const QString& subject, const QString& regex,
                                                             Range range)
{
    return stringsOf(RXRegexOpSplit, "componentsSeparatedByRegex:range:", subject, regex, RXNoOptions, range, 0,
                     nullptr);
}

QStringList RegexFacadeAdditions::componentsSeparatedByRegex(const QString& subject, const QString& regex,
                                                             RXRegexOptions options, Range range, Error* error)
{
    return stringsOf(RXRegexOpSplit, "componentsSeparatedByRegex:options:range:error:", subject, regex, options,
                     range, 0, error);
}

// --- All matches

QStringList RegexFacadeAdditions::componentsMatchedByRegex(const QString& subject, const QString& regex)
{
    // Gathers the text of one capture from every match, capture 0 here.
    return stringsOf(RXRegexOpCaptureOfEveryMatch, "componentsMatchedByRegex:", subject, regex, RXNoOptions,
                     RXWholeRange, 0, nullptr);
}

QStringList RegexFacadeAdditions::componentsMatchedByRegex(const QString& subject, const QString& regex,
                                                           qint64 capture)
{
    return stringsOf(RXRegexOpCaptureOfEveryMatch, "componentsMatchedByRegex:capture:", subject, regex, RXNoOptions,
                     RXWholeRange, capture, nullptr);
}

QStringList RegexFacadeAdditions::componentsMatchedByRegex(const QString& subject, const QString& regex, Range range)
{
    return stringsOf(RXRegexOpCaptureOfEveryMatch, "componentsMatchedByRegex:range:", subject, regex, RXNoOptions,
                     range, 0, nullptr);
}

QStringList RegexFacadeAdditions::componentsMatchedByRegex(const QString& subject, const QString& regex,
                                                           RXRegexOptions options, Range range, qint64 capture,
                                                           Error* error)
{
    return stringsOf(RXRegexOpCaptureOfEveryMatch, "componentsMatchedByRegex:options:range:capture:error:", subject,
                     regex, options, range, capture, error);
}

// --- Captures of the first match

QStringList RegexFacadeAdditions::captureComponentsMatchedByRegex(const QString& subject, const QString& regex)
{
    // Capture 0 is passed, but with this op the core returns the captures of the first match
    // instead of a single capture.
    return stringsOf(RXRegexOpCapturesOfFirstMatch, "captureComponentsMatchedByRegex:", subject, regex, RXNoOptions,
                     RXWholeRange, 0, nullptr);
}

QStringList RegexFacadeAdditions::captureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                                                  Range range)
{
    return stringsOf(RXRegexOpCapturesOfFirstMatch, "captureComponentsMatchedByRegex:range:", subject, regex,
                     RXNoOptions, range, 0, nullptr);
}

QStringList RegexFacadeAdditions::captureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                                                  RXRegexOptions options, Range range, Error* error)
{
    return stringsOf(RXRegexOpCapturesOfFirstMatch, "captureComponentsMatchedByRegex:options:range:error:", subject,
                     regex, options, range, 0, error);
}

// --- Captures of every match

QList<QStringList> RegexFacadeAdditions::arrayOfCaptureComponentsMatchedByRegex(const QString& subject,
                                                                                const QString& regex)
{
    // The result has one inner list per match, each holding that match's captures.
    return arraysOf("arrayOfCaptureComponentsMatchedByRegex:", subject, regex, RXNoOptions, RXWholeRange, nullptr);
}

QList<QStringList> RegexFacadeAdditions::arrayOfCaptureComponentsMatchedByRegex(const QString& subject,
                                                                                const QString& regex, Range range)
{
    return arraysOf("arrayOfCaptureComponentsMatchedByRegex:range:", subject, regex, RXNoOptions, range, nullptr);
}

QList<QStringList> RegexFacadeAdditions::arrayOfCaptureComponentsMatchedByRegex(const QString& subject,
                                                                                const QString& regex,
                                                                                RXRegexOptions options, Range range,
                                                                                Error* error)
{
    return arraysOf("arrayOfCaptureComponentsMatchedByRegex:options:range:error:", subject, regex, options, range,
                    error);
}

// --- Dictionary of the first match

RXCaptureDictionary RegexFacadeAdditions::dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                                                    const RXKeysAndCaptures& keysAndCaptures)
{
    // The pairs overload converts to parallel arrays before the core call. Only the dictionary
    // field is read.
    return dictionaries(RXRegexOpDictionaryOfFirstMatch, "dictionaryByMatchingRegex:withKeysAndCaptures:", subject,
                        regex, RXNoOptions, RXWholeRange, nullptr, keysAndCaptures)
        .dictionary;
}

RXCaptureDictionary RegexFacadeAdditions::dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                                                    Range range,
                                                                    const RXKeysAndCaptures& keysAndCaptures)
{
    return dictionaries(RXRegexOpDictionaryOfFirstMatch, "dictionaryByMatchingRegex:range:withKeysAndCaptures:",
                        subject, regex, RXNoOptions, range, nullptr, keysAndCaptures)
        .dictionary;
}

RXCaptureDictionary RegexFacadeAdditions::dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                                                    RXRegexOptions options, Range range,
                                                                    Error* error,
                                                                    const RXKeysAndCaptures& keysAndCaptures)
{
    return dictionaries(RXRegexOpDictionaryOfFirstMatch,
                        "dictionaryByMatchingRegex:options:range:error:withKeysAndCaptures:", subject, regex, options,
                        range, error, keysAndCaptures)
        .dictionary;
}

RXCaptureDictionary RegexFacadeAdditions::dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                                                    RXRegexOptions options, Range range,
                                                                    Error* error, const QString* keys,
                                                                    const qint64* captures, qsizetype count)
{
    // The caller's keys and captures arrays must each hold count entries. They are passed through
    // without copying.
    return dictionaries(RXRegexOpDictionaryOfFirstMatch,
                        "dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:", subject, regex,
                        options, range, error, keys, captures, count)
        .dictionary;
}

// --- Dictionaries of every match

QList<RXCaptureDictionary>
RegexFacadeAdditions::arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                         const RXKeysAndCaptures& keysAndCaptures)
{
    // Reads the dictionaries field, which holds one dictionary per match.
    return dictionaries(RXRegexOpDictionaryOfEveryMatch, "arrayOfDictionariesByMatchingRegex:withKeysAndCaptures:",
                        subject, regex, RXNoOptions, RXWholeRange, nullptr, keysAndCaptures)
        .dictionaries;
}

QList<RXCaptureDictionary>
RegexFacadeAdditions::arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex, Range range,
                                                         const RXKeysAndCaptures& keysAndCaptures)
{
    return dictionaries(RXRegexOpDictionaryOfEveryMatch,
                        "arrayOfDictionariesByMatchingRegex:range:withKeysAndCaptures:", subject, regex, RXNoOptions,
                        range, nullptr, keysAndCaptures)
        .dictionaries;
}

QList<RXCaptureDictionary>
RegexFacadeAdditions::arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                         RXRegexOptions options, Range range, Error* error,
                                                         const RXKeysAndCaptures& keysAndCaptures)
{
    return dictionaries(RXRegexOpDictionaryOfEveryMatch,
                        "arrayOfDictionariesByMatchingRegex:options:range:error:withKeysAndCaptures:", subject, regex,
                        options, range, error, keysAndCaptures)
        .dictionaries;
}

QList<RXCaptureDictionary>
RegexFacadeAdditions::arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                         RXRegexOptions options, Range range, Error* error,
                                                         const QString* keys, const qint64* captures, qsizetype count)
{
    return dictionaries(RXRegexOpDictionaryOfEveryMatch,
                        "arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:", subject,
                        regex, options, range, error, keys, captures, count)
        .dictionaries;
}

// --- Replace

std::optional<QString> RegexFacadeAdditions::stringByReplacingOccurrencesOfRegex(const QString& subject,
                                                                                 const QString& regex,
                                                                                 const QString& replacement)
{
    // replacement is a template string passed to the core with RXRegexOpReplace. The subject
    // itself is never modified.
    return replacedWithTemplate("stringByReplacingOccurrencesOfRegex:withString:", subject, regex, replacement,
                                RXNoOptions, RXWholeRange, nullptr);
}

std::optional<QString> RegexFacadeAdditions::stringByReplacingOccurrencesOfRegex(const QString& subject,
                                                                                 const QString& regex,
                                                                                 const QString& replacement,
                                                                                 Range range)
{
    return replacedWithTemplate("stringByReplacingOccurrencesOfRegex:withString:range:", subject, regex, replacement,
                                RXNoOptions, range, nullptr);
}

std::optional<QString> RegexFacadeAdditions::stringByReplacingOccurrencesOfRegex(const QString& subject,
                                                                                 const QString& regex,
                                                                                 const QString& replacement,
                                                                                 RXRegexOptions options, Range range,
                                                                                 Error* error)
{
    return replacedWithTemplate("stringByReplacingOccurrencesOfRegex:withString:options:range:error:", subject, regex,
                                replacement, options, range, error);
}

std::optional<QString> RegexFacadeAdditions::stringByReplacingOccurrencesOfRegex(const QString& subject,
                                                                                 const QString& regex,
                                                                                 const RXReplacementBlock& block)
{
    // The block decides each replacement. The plain overload uses no regex options, the whole
    // range, no error pointer and no enumeration options.
    BlockReplacement r = replacedByBlock("stringByReplacingOccurrencesOfRegex:usingBlock:", subject, regex,
                                         RXNoOptions, RXWholeRange, nullptr, RXEnumerationNoOptions, block);
    // r.text is returned whenever the enumeration succeeded, even when no match was replaced.
    return r.ok ? std::optional<QString>(r.text) : std::nullopt;
}

std::optional<QString> RegexFacadeAdditions::stringByReplacingOccurrencesOfRegex(
    const QString& subject, const QString& regex, RXRegexOptions options, Range range, Error* error,
    RXRegexEnumerationOptions enumerationOptions, const RXReplacementBlock& block)
{
    BlockReplacement r =
        replacedByBlock("stringByReplacingOccurrencesOfRegex:options:inRange:error:enumerationOptions:usingBlock:",
                        subject, regex, options, range, error, enumerationOptions, block);
    return r.ok ? std::optional<QString>(r.text) : std::nullopt;
}

// --- Replace in place

qint64 RegexFacadeAdditions::replaceOccurrencesOfRegex(QString& subject, const QString& regex,
                                                       const QString& replacement)
{
    // Returns the number of replacements made in subject, or 0 on failure.
    return replacedInPlace("replaceOccurrencesOfRegex:withString:", subject, regex, replacement, RXNoOptions,
                           RXWholeRange, nullptr);
}

qint64 RegexFacadeAdditions::replaceOccurrencesOfRegex(QString& subject, const QString& regex,
                                                       const QString& replacement, Range range)
{
    return replacedInPlace("replaceOccurrencesOfRegex:withString:range:", subject, regex, replacement, RXNoOptions,
                           range, nullptr);
}

qint64 RegexFacadeAdditions::replaceOccurrencesOfRegex(QString& subject, const QString& regex,
                                                       const QString& replacement, RXRegexOptions options,
                                                       Range range, Error* error)
{
    return replacedInPlace("replaceOccurrencesOfRegex:withString:options:range:error:", subject, regex, replacement,
                           options, range, error);
}

namespace {

qint64 replacedInPlaceByBlock(const char* selector, QString& subject, const QString& regex, RXRegexOptions options,
                              Range range, Error* error, RXRegexEnumerationOptions enumerationOptions,
                              const RXReplacementBlock& block)
{
    const BlockReplacement r =
        replacedByBlock(selector, subject, regex, options, range, error, enumerationOptions, block);
    // On failure or with nothing replaced, the function returns early, so neither the cache nor
    // the subject is touched.
    if (!r.ok || r.count <= 0)
        return 0;
    {
        // Let go of the string before writing to it, so the write neither copies it nor leaves
        // an entry set to text that is gone.
        RXRegexCache& cache = RXRegexCache::shared();
        // The lock is held only inside this inner block. It is released before subject.replace
        // runs.
        std::lock_guard guard(cache.lock());
        cache.releaseSubject(subject);
    }
    // Only the searched span is overwritten. For example, a range at location 4 with length 6
    // replaced by "xyz" removes six characters and inserts three, so the string shrinks by 3.
    subject.replace(r.range.location, r.range.length, r.text);
    // The count comes from the enumeration, not from comparing lengths before and after.
    return r.count;
}

} // namespace

qint64 RegexFacadeAdditions::replaceOccurrencesOfRegex(QString& subject, const QString& regex,
                                                       const RXReplacementBlock& block)
{
    // Uses no regex options, the whole range and no enumeration options. A failure returns 0 and
    // leaves subject as it was.
    return replacedInPlaceByBlock("replaceOccurrencesOfRegex:usingBlock:", subject, regex, RXNoOptions, RXWholeRange,
                                  nullptr, RXEnumerationNoOptions, block);
}

qint64 RegexFacadeAdditions::replaceOccurrencesOfRegex(QString& subject, const QString& regex,
                                                       RXRegexOptions options, Range range, Error* error,
                                                       RXRegexEnumerationOptions enumerationOptions,
                                                       const RXReplacementBlock& block)
{
    return replacedInPlaceByBlock("replaceOccurrencesOfRegex:options:inRange:error:enumerationOptions:usingBlock:",
                                  subject, regex, options, range, error, enumerationOptions, block);
}

// --- Enumeration

bool RegexFacadeAdditions::enumerateStringsMatchedByRegex(const QString& subject, const QString& regex,
                                                          const RXEnumerationBlock& block)
{
    // Each match is passed to the block with its captures. The result reports only whether the
    // enumeration succeeded.
    return enumerated(RXRegexOpCapturesOfFirstMatch, "enumerateStringsMatchedByRegex:usingBlock:", subject, regex,
                      RXNoOptions, RXWholeRange, nullptr, RXEnumerationNoOptions, block);
}

bool RegexFacadeAdditions::enumerateStringsMatchedByRegex(const QString& subject, const QString& regex,
                                                          RXRegexOptions options, Range range, Error* error,
                                                          RXRegexEnumerationOptions enumerationOptions,
                                                          const RXEnumerationBlock& block)
{
    return enumerated(RXRegexOpCapturesOfFirstMatch,
                      "enumerateStringsMatchedByRegex:options:inRange:error:enumerationOptions:usingBlock:", subject,
                      regex, options, range, error, enumerationOptions, block);
}

bool RegexFacadeAdditions::enumerateStringsSeparatedByRegex(const QString& subject, const QString& regex,
                                                            const RXEnumerationBlock& block)
{
    // The block receives the pieces between separator matches instead of the matches themselves.
    return enumerated(RXRegexOpSplit, "enumerateStringsSeparatedByRegex:usingBlock:", subject, regex, RXNoOptions,
                      RXWholeRange, nullptr, RXEnumerationNoOptions, block);
}

bool RegexFacadeAdditions::enumerateStringsSeparatedByRegex(const QString& subject, const QString& regex,
                                                            RXRegexOptions options, Range range, Error* error,
                                                            RXRegexEnumerationOptions enumerationOptions,
                                                            const RXEnumerationBlock& block)
{
    return enumerated(RXRegexOpSplit,
                      "enumerateStringsSeparatedByRegex:options:inRange:error:enumerationOptions:usingBlock:", subject,
                      regex, options, range, error, enumerationOptions, block);
}

// --- Caches

void RegexFacadeAdditions::clearStringCache()
{
    // Empties the whole shared cache under its own lock, so no other cache user runs during the
    // clear.
    RXRegexCache& cache = RXRegexCache::shared();
    std::lock_guard guard(cache.lock());
    cache.clear();
}

void RegexFacadeAdditions::flushCachedRegexData(const QString& subject)
{
    // Drops only the entries tied to this subject, under the same lock as every other cache access
    // in this file.
    RXRegexCache& cache = RXRegexCache::shared();
    std::lock_guard guard(cache.lock());
    cache.flush(subject);
}
