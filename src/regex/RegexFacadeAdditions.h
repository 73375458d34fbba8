#pragma once
// String operations by ICU regular expression: test, find, capture, split, enumerate and replace,
// each in a short form (no options, the whole string, capture 0, no error) and a full form.
// Any thread may call them; compiled patterns are cached for the whole process.
//
// Arguments: `options` are ICU's compile flags (RXCaseless, RXMultiline, ...); `range` is the part
// of the subject searched, in UTF-16 units, where a length of -1 means "to the end" (RXWholeRange);
// `capture` is a group number, 0 for the whole match. `error`, when given, is cleared on entry and
// filled when the pattern does not compile (domain RXICURegexErrorDomain).
//
// Faults raise RXException: an invalid capture or enumeration option (NSInvalidArgumentException),
// a range beyond the subject (NSRangeException), an ICU failure while matching or replacing
// (RXICURegexException). A pattern that does not compile raises nothing: the operation returns
// its nothing value (false, -1, the not-found range, no string, an empty list, 0 replacements).
//
// A compiled pattern keeps a reference to the last string it searched. Before editing a large
// string in place, flushCachedRegexData() spares the copy that the edit would otherwise make.

#include "platform/Error.h"
#include "platform/Range.h"
#include "regex/RXException.h"
#include "regex/RegexErrors.h"
#include "regex/RegexTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class RegexFacadeAdditions {
public:
    using Range = platform::Range;
    using Error = platform::Error;

    // Patterns: the number of capture groups, -1 when the pattern does not compile.
    static qint64 captureCountForRegex(const QString& regex);
    static qint64 captureCountForRegex(const QString& regex, RXRegexOptions options, Error* error);
    static qint64 captureCount(const QString& regex);
    static qint64 captureCountWithOptions(const QString& regex, RXRegexOptions options, Error* error);
    static bool isRegexValid(const QString& regex);
    static bool isRegexValidWithOptions(const QString& regex, RXRegexOptions options, Error* error);

    // Whether the range holds a match.
    static bool isMatchedByRegex(const QString& subject, const QString& regex);
    static bool isMatchedByRegex(const QString& subject, const QString& regex, Range range);
    static bool isMatchedByRegex(const QString& subject, const QString& regex, RXRegexOptions options, Range range,
                                 Error* error);

    // The range of the capture in the first match; not-found when there is no match.
    static Range rangeOfRegex(const QString& subject, const QString& regex);
    static Range rangeOfRegex(const QString& subject, const QString& regex, qint64 capture);
    static Range rangeOfRegex(const QString& subject, const QString& regex, Range range);
    static Range rangeOfRegex(const QString& subject, const QString& regex, RXRegexOptions options, Range range,
                              qint64 capture, Error* error);

    // The text of the capture in the first match; nothing when there is no match.
    static std::optional<QString> stringByMatching(const QString& subject, const QString& regex);
    static std::optional<QString> stringByMatching(const QString& subject, const QString& regex, qint64 capture);
    static std::optional<QString> stringByMatching(const QString& subject, const QString& regex, Range range);
    static std::optional<QString> stringByMatching(const QString& subject, const QString& regex,
                                                   RXRegexOptions options, Range range, qint64 capture,
                                                   Error* error);

    // The pieces of the range between matches, each piece a match ends followed by the texts of
    // that match's captures; no trailing empty pieces.
    static QStringList componentsSeparatedByRegex(const QString& subject, const QString& regex);
    static QStringList componentsSeparatedByRegex(const QString& subject, const QString& regex, Range range);
    static QStringList componentsSeparatedByRegex(const QString& subject, const QString& regex,
                                                  RXRegexOptions options, Range range, Error* error);

    // The text of the capture in every match.
    static QStringList componentsMatchedByRegex(const QString& subject, const QString& regex);
    static QStringList componentsMatchedByRegex(const QString& subject, const QString& regex, qint64 capture);
    static QStringList componentsMatchedByRegex(const QString& subject, const QString& regex, Range range);
    static QStringList componentsMatchedByRegex(const QString& subject, const QString& regex,
                                                RXRegexOptions options, Range range, qint64 capture, Error* error);

    // The first match, then each of its captures (empty for a capture that took no part).
    static QStringList captureComponentsMatchedByRegex(const QString& subject, const QString& regex);
    static QStringList captureComponentsMatchedByRegex(const QString& subject, const QString& regex, Range range);
    static QStringList captureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                                       RXRegexOptions options, Range range, Error* error);

    // One such list per match.
    static QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& subject, const QString& regex);
    static QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                                                     Range range);
    static QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                                                     RXRegexOptions options, Range range,
                                                                     Error* error);

    // Each key with the text of its capture in the first match; a capture that took no part
    // leaves its key out. Empty when nothing matches.
    static RXCaptureDictionary dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                                         const RXKeysAndCaptures& keysAndCaptures);
    static RXCaptureDictionary dictionaryByMatchingRegex(const QString& subject, const QString& regex, Range range,
                                                         const RXKeysAndCaptures& keysAndCaptures);
    static RXCaptureDictionary dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                                         RXRegexOptions options, Range range, Error* error,
                                                         const RXKeysAndCaptures& keysAndCaptures);
    // Keys and captures as two arrays of `count` entries.
    static RXCaptureDictionary dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                                         RXRegexOptions options, Range range, Error* error,
                                                         const QString* keys, const qint64* captures,
                                                         qsizetype count);

    // One such dictionary per match.
    static QList<RXCaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                                         const RXKeysAndCaptures& keysAndCaptures);
    static QList<RXCaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                                         Range range,
                                                                         const RXKeysAndCaptures& keysAndCaptures);
    static QList<RXCaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                                         RXRegexOptions options, Range range,
                                                                         Error* error,
                                                                         const RXKeysAndCaptures& keysAndCaptures);
    static QList<RXCaptureDictionary> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                                         RXRegexOptions options, Range range,
                                                                         Error* error, const QString* keys,
                                                                         const qint64* captures, qsizetype count);

    // The text of the range with every match replaced by the template ("$1" stands for capture 1,
    // "\$" for a dollar sign). Nothing when the pattern does not compile.
    static std::optional<QString> stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex,
                                                                      const QString& replacement);
    static std::optional<QString> stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex,
                                                                      const QString& replacement, Range range);
    static std::optional<QString> stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex,
                                                                      const QString& replacement,
                                                                      RXRegexOptions options, Range range,
                                                                      Error* error);
    // The same, each match replaced by what the block returns for it.
    static std::optional<QString> stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex,
                                                                      const RXReplacementBlock& block);
    static std::optional<QString> stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex,
                                                                      RXRegexOptions options, Range range,
                                                                      Error* error,
                                                                      RXRegexEnumerationOptions enumerationOptions,
                                                                      const RXReplacementBlock& block);

    // Replacement in the string itself: the number of replacements; the string's range changes
    // only when there was at least one.
    static qint64 replaceOccurrencesOfRegex(QString& subject, const QString& regex, const QString& replacement);
    static qint64 replaceOccurrencesOfRegex(QString& subject, const QString& regex, const QString& replacement,
                                            Range range);
    static qint64 replaceOccurrencesOfRegex(QString& subject, const QString& regex, const QString& replacement,
                                            RXRegexOptions options, Range range, Error* error);
    static qint64 replaceOccurrencesOfRegex(QString& subject, const QString& regex, const RXReplacementBlock& block);
    static qint64 replaceOccurrencesOfRegex(QString& subject, const QString& regex, RXRegexOptions options,
                                            Range range, Error* error, RXRegexEnumerationOptions enumerationOptions,
                                            const RXReplacementBlock& block);

    // Calls the block for every match (or every piece between matches); true when the
    // enumeration completed. The block may call the facade; it runs without the cache lock.
    static bool enumerateStringsMatchedByRegex(const QString& subject, const QString& regex,
                                               const RXEnumerationBlock& block);
    static bool enumerateStringsMatchedByRegex(const QString& subject, const QString& regex, RXRegexOptions options,
                                               Range range, Error* error,
                                               RXRegexEnumerationOptions enumerationOptions,
                                               const RXEnumerationBlock& block);
    static bool enumerateStringsSeparatedByRegex(const QString& subject, const QString& regex,
                                                 const RXEnumerationBlock& block);
    static bool enumerateStringsSeparatedByRegex(const QString& subject, const QString& regex,
                                                 RXRegexOptions options, Range range, Error* error,
                                                 RXRegexEnumerationOptions enumerationOptions,
                                                 const RXEnumerationBlock& block);

    // Empties every cache: the next operation compiles its pattern again.
    static void clearStringCache();
    // Drops what the caches hold for this text (the compiled patterns' subject, copies of it).
    static void flushCachedRegexData(const QString& subject);
};
