#pragma once
// The process-wide cache of compiled patterns: 52 entries in 13 sets of 4 ways with a recency
// word per set, a last-used entry and a look-aside table keyed by the pattern's storage. Each
// entry remembers the subject it was last set to, so repeated operations on one string neither
// hand ICU the text again nor search again. All of it is guarded by one lock.

#include "platform/Range.h"
#include "regex/RegexErrors.h"
#include "regex/RegexTypes.h"

#include <QString>

#include <array>
#include <mutex>
#include <optional>

struct URegularExpression;

// A copy of a subject whose characters the caller does not own (raw data, literals): ICU reads
// this copy, and every entry set to the subject shares it.
struct RXSubjectBuffer {
    const QChar* string = nullptr;   // the subject's characters, as its identity
    quint64 hash = 0;
    qsizetype length = 0;
    QString uniChar;                 // the copy
};

// One compiled pattern and the subject it is set to.
struct RXCachedRegex {
    QString regexString;             // a copy that owns its characters
    quint64 regexHash = 0;
    RXRegexOptions options = 0;
    URegularExpression* icu_regex = nullptr;
    qint64 captureCount = -1;
    bool outrunsICULimits = false;   // its shape escapes ICU's count (PatternShape.h)

    QString setToString;             // keeps the characters ICU reads alive (the subject or its copy)
    const QChar* setToIdentity = nullptr;   // the caller's characters, to recognise the subject
    quint64 setToHash = 0;           // for copied subjects only (their content can change under us)
    qsizetype setToLength = 0;
    bool setToIsImmutable = false;
    bool setToNeedsConversion = false;
    const char16_t* setToUniChar = nullptr;
    platform::Range setToRange;
    bool setToGuarded = false;       // ICU reads the subject through a text that checks a time budget
    platform::Range lastFindRange;
    platform::Range lastMatchRange;
    RXSubjectBuffer* buffer = nullptr;

    bool isCompiled() const { return icu_regex != nullptr; }
    // Drops the subject: ICU gets an empty text first, then the characters are released.
    void clearSubject();
    // Drops the subject and the compiled pattern.
    void empty();
};

// A failure found while the lock was held; raised or reported once it is released.
struct RXPendingFailure {
    enum Kind { None, Exception, CompileError, ICUStatus } kind = None;
    QString exceptionName;           // for Exception: the name and the message
    QString message;
    rx::FailureDetails details;      // for CompileError and ICUStatus

    void setException(const QString& name, const QString& text)
    {
        kind = Exception;
        exceptionName = name;
        message = text;
    }

    bool isSet() const { return kind != None; }
};

class RXRegexCache {
public:
    static constexpr int SetCount = 13;
    static constexpr int Ways = 4;
    static constexpr int EntryCount = SetCount * Ways;
    static constexpr int LookAsideSize = 64;
    static constexpr int BufferGroupSize = 4;
    static constexpr qsizetype FixedBufferUnits = 2048;

    static RXRegexCache& shared();

    // The one lock over everything below. Hold it for every call that follows.
    std::mutex& lock() { return m_lock; }

    // The compiled entry for the pattern and options, compiling it on a miss; null when the
    // pattern does not compile (the failure says why).
    RXCachedRegex* cachedRegex(const QString& regex, RXRegexOptions options, RXPendingFailure& failure);

    // Sets the entry to the subject and range (length -1: to the end), validating the range.
    // Returns false with the failure filled in when the range or the subject is unusable.
    bool setToString(RXCachedRegex& entry, const QString& subject, platform::Range& range,
                     RXPendingFailure& failure);

    // Empties every entry and every subject copy.
    void clear();
    // Forgets everything held for this text: entries set to it and copies of it.
    void flush(const QString& subject);
    // Entries and copies that hold exactly this string let go of it, so that a write to the
    // string neither copies it nor leaves a stale subject behind.
    void releaseSubject(const QString& subject);

    // Inspection, for tests and diagnostics. These take the lock themselves and change no recency.
    qsizetype cachedEntryCount();
    bool isCached(const QString& regex, RXRegexOptions options);
    static int setIndexForRegex(const QString& regex, RXRegexOptions options);
    // 0 when a fixed-size copy holds the subject, 1 for a growable one, -1 for none.
    int bufferGroupHolding(const QString& subject);
    quint64 compileCount();

    // The recency word: using a way and choosing the least recently used one.
    static quint16 touched(quint16 word, int way);
    static int victim(quint16 word);

private:
    RXRegexCache() = default;

    void touchEntry(int index, RXRegexOptions options, const QString& regex);
    RXSubjectBuffer* bufferFor(const QString& subject, quint64 hash, RXPendingFailure& failure);

    std::mutex m_lock;
    std::array<RXCachedRegex, EntryCount> m_entries;
    std::array<quint16, SetCount> m_recency{};
    RXCachedRegex* m_lastUsed = nullptr;
    std::array<quint8, LookAsideSize> m_lookAside{};
    std::array<RXSubjectBuffer, 2 * BufferGroupSize> m_buffers;   // fixed-size group, then growable
    std::array<quint16, 2> m_bufferRecency{};
    quint64 m_compileCount = 0;
};
