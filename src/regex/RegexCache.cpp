/*
 * Finds or compiles patterns in a set-associative cache, and points each entry at a subject so ICU
 * is not handed the same text twice. A lookup tries the last-used entry first, then a look-aside
 * slot chosen from the pattern's storage address, then the four ways of the set chosen from the
 * pattern's hash and options. A miss evicts that set's least recently used way and compiles the
 * pattern there. setToString validates the range, shares an owned subject or copies a borrowed one
 * into one of eight subject buffers, and resets ICU's text only when the range or the budget mode
 * changes. Apart from the inspection methods, every member expects the caller to hold lock().
 */
#include "regex/RegexCache.h"

#include "regex/PatternShape.h"
#include "regex/RegexMatchLimits.h"
#include "regex/SubjectText.h"

#include <unicode/uregex.h>

#include <climits>
#include <cstring>

using platform::Range;

namespace {

// Lengths are refused before they are narrowed to the int32_t that ICU takes: a pattern longer
// than MaxPatternLength, or a subject whose length reaches MaxSubjectLength.
constexpr qsizetype MaxPatternLength = 2147483646;
constexpr qsizetype MaxSubjectLength = 2147483647;

const UChar* units(const QString& s)
{
    // constData(), not utf16(): utf16() writes to a raw-data string to terminate it.
    return reinterpret_cast<const UChar*>(s.constData());
}

// Keyed by the storage address, not the content: a content-equal pattern held in other storage
// usually lands in another slot and falls through to the set scan. The low four address bits are
// dropped and the options mixed in, modulo 64.
int lookAsideSlot(const QString& regex, RXRegexOptions options)
{
    const quintptr address = reinterpret_cast<quintptr>(regex.constData());
    return int(((address >> 4) + options + (options >> 4)) % RXRegexCache::LookAsideSize);
}

// The same pattern text under different options can land in a different one of the 13 sets,
// because the options are XORed into the content hash.
int setIndex(quint64 hash, RXRegexOptions options)
{
    return int((quint64(options) ^ hash) % RXRegexCache::SetCount);
}

bool samePattern(const RXCachedRegex& e, const QString& regex)
{
    return rx::sameStorage(e.regexString, regex) || e.regexString == regex;
}

} // namespace

// ICU is pointed at an empty text before setToString is released, so it never keeps a pointer into
// characters that may be freed. When setToUniChar is null, no subject was set and ICU has nothing
// to detach.
void RXCachedRegex::clearSubject()
{
    if (icu_regex && setToUniChar) {
        static const UChar emptyText[1] = {0};
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(icu_regex, emptyText, 0, &status);
    }
    setToString = QString();
    setToIdentity = nullptr;
    setToHash = 0;
    setToLength = 0;
    setToIsImmutable = false;
    setToNeedsConversion = false;
    setToUniChar = nullptr;
    setToRange = Range();
    setToGuarded = false;
    lastFindRange = Range();
    lastMatchRange = Range();
    buffer = nullptr;
}

// clearSubject must run before uregex_close because it still calls ICU on icu_regex. A null
// icu_regex is what isCompiled reads as a free entry.
void RXCachedRegex::empty()
{
    clearSubject();
    if (icu_regex)
        uregex_close(icu_regex);
    icu_regex = nullptr;
    regexString = QString();
    regexHash = 0;
    options = 0;
    captureCount = -1;
    outrunsICULimits = false;
}

RXRegexCache& RXRegexCache::shared()
{
    // Kept for the life of the process: threads may still use it while statics are destroyed.
    static RXRegexCache* cache = new RXRegexCache;
    return *cache;
}

// The word is a 4x4 bit matrix with one 4-bit row per way. Using a way sets its whole row, then
// clears that way's column bit (bit 3 - way) in every row. Example: touched(0, 3) sets 0xF000,
// then clears bit 12, giving 0xE000.
quint16 RXRegexCache::touched(quint16 word, int way)
{
    word |= quint16(0xF << (4 * way));
    for (int row = 0; row < Ways; ++row)
        word &= quint16(~(1u << (4 * row + 3 - way)));
    return word;
}

// The least recently used way is the one whose row is all zero. When several rows are zero, the
// highest way wins, so victim(0) is 3 and victim(0xE000) is 2.
int RXRegexCache::victim(quint16 word)
{
    for (int way = Ways - 1; way >= 0; --way) {
        if (((word >> (4 * way)) & 0xF) == 0)
            return way;
    }
    return Ways - 1;   // cannot happen: one row is always clear
}

// A hit or a fresh compile is recorded in all three lookup paths: the last-used pointer, the
// look-aside slot for this caller's storage, and the set's recency word.
void RXRegexCache::touchEntry(int index, RXRegexOptions options, const QString& regex)
{
    m_lastUsed = &m_entries[index];
    m_lookAside[lookAsideSlot(regex, options)] = quint8(index);
    const int set = index / Ways;
    m_recency[set] = touched(m_recency[set], index % Ways);
}

RXCachedRegex* RXRegexCache::cachedRegex(const QString& regex, RXRegexOptions options, RXPendingFailure& failure)
{
    if (m_lastUsed && m_lastUsed->isCompiled() && m_lastUsed->options == options
        && rx::sameStorage(m_lastUsed->regexString, regex))
        return m_lastUsed;
    // Only touchEntry sets this pointer again, so a failed compile below leaves no last-used
    // entry.
    m_lastUsed = nullptr;

    const int slot = lookAsideSlot(regex, options);
    // The look-aside table starts all zero, so an unused slot names entry 0; the isCompiled,
    // options and pattern checks reject it when it holds something else.
    const int aside = m_lookAside[slot];
    if (RXCachedRegex& e = m_entries[aside]; e.isCompiled() && e.options == options && samePattern(e, regex)) {
        touchEntry(aside, options, regex);
        return &e;
    }

    const quint64 hash = rx::stableHash(regex);
    const int set = setIndex(hash, options);
    for (int way = Ways - 1; way >= 0; --way) {
        const int index = set * Ways + way;
        RXCachedRegex& e = m_entries[index];
        if (e.isCompiled() && e.regexHash == hash && e.options == options && samePattern(e, regex)) {
            touchEntry(index, options, regex);
            return &e;
        }
    }

    // Checked only on a miss, so an over-long pattern is refused before it is copied or compiled.
    if (regex.size() > MaxPatternLength) {
        failure.setException(RXRangeException, QStringLiteral("Regex string length exceeds INT_MAX"));
        return nullptr;
    }
    const int way = victim(m_recency[set]);
    const int index = set * Ways + way;
    RXCachedRegex& e = m_entries[index];
    e.empty();
    // The entry keeps its own copy, so it stays valid after the caller's string changes or is
    // freed.
    e.regexString = rx::ownedCopy(regex);
    e.regexHash = hash;
    e.options = options;

    UParseError parseError{};
    parseError.line = -1;     // ICU leaves the position alone when the fault has none
    parseError.offset = -1;
    UErrorCode status = U_ZERO_ERROR;
    e.icu_regex = uregex_open(units(e.regexString), int32_t(e.regexString.size()), options, &parseError, &status);
    ++m_compileCount;
    if (U_SUCCESS(status)) {
        e.captureCount = uregex_groupCount(e.icu_regex, &status);
        e.outrunsICULimits = rx::outrunsICULimits(e.regexString, options);
    }
    // A failure in either the compile or the group count empties the entry again. Recency is left
    // untouched, so the same way is the victim next time. A parse position is reported only when
    // ICU set an offset.
    if (U_FAILURE(status)) {
        e.empty();
        m_lastUsed = nullptr;
        failure.kind = RXPendingFailure::CompileError;
        failure.details.regex = regex;
        failure.details.options = options;
        failure.details.icuStatus = status;
        if (parseError.offset >= 0) {
            rx::ParsePosition position;
            position.line = parseError.line;
            position.offset = parseError.offset;
            position.preContext = QString::fromUtf16(parseError.preContext);
            position.postContext = QString::fromUtf16(parseError.postContext);
            failure.details.position = position;
        }
        return nullptr;
    }
    touchEntry(index, options, regex);
    return &e;
}

RXSubjectBuffer* RXRegexCache::bufferFor(const QString& subject, quint64 hash, RXPendingFailure& failure)
{
    const qsizetype length = subject.size();
    // Subjects shorter than 2048 units use the first group of four copies, and longer ones use the
    // second. Example: a 100-unit subject goes to group 0.
    const int group = length < FixedBufferUnits ? 0 : 1;
    RXSubjectBuffer* records = &m_buffers[group * BufferGroupSize];
    for (int i = 0; i < BufferGroupSize; ++i) {
        RXSubjectBuffer& b = records[i];
        if (b.string == subject.constData() && b.length == length && b.hash == hash && b.uniChar.size() == length) {
            m_bufferRecency[group] = touched(m_bufferRecency[group], i);
            return &b;
        }
    }

    const int way = victim(m_bufferRecency[group]);
    RXSubjectBuffer& b = records[way];
    // The copy is refilled in place only when it is detached and already large enough, so resizing
    // and writing cannot disturb a string an entry still holds.
    if (group == 0 && b.uniChar.isDetached() && b.uniChar.capacity() >= FixedBufferUnits) {
        // Nobody shares the fixed buffer any more: fill it in place.
        b.uniChar.resize(length);
        std::memcpy(b.uniChar.data(), subject.constData(), size_t(length) * sizeof(QChar));
    } else {
        QString copy;
        // Group-0 copies reserve 2048 units so that the in-place branch can later refill them for
        // any short subject. Group-1 copies are sized exactly.
        copy.reserve(group == 0 ? FixedBufferUnits : length);
        copy.append(subject.constData(), length);
        b.uniChar = copy;
    }
    // If the copy did not reach the subject's length, the slot is wiped so no later lookup matches
    // it.
    if (b.uniChar.size() != length) {
        b = RXSubjectBuffer();
        failure.setException(RXInternalInconsistencyException, QStringLiteral("Failed to set up UTF16 buffer."));
        return nullptr;
    }
    b.string = subject.constData();
    b.hash = hash;
    b.length = length;
    m_bufferRecency[group] = touched(m_bufferRecency[group], way);
    return &b;
}

bool RXRegexCache::setToString(RXCachedRegex& e, const QString& subject, Range& range, RXPendingFailure& failure)
{
    const qsizetype length = subject.size();
    // A length of -1 means up to the end: for a 10-unit subject and location 3 it becomes 7. It is
    // resolved in the caller's range, which the caller reads back.
    if (range.length == -1 && range.location >= 0 && range.location <= length)
        range.length = length - range.location;
    // The end is tested as length - location so that location + length cannot overflow.
    if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location) {
        failure.setException(RXRangeException, QStringLiteral("Range or index out of bounds."));
        return false;
    }
    if (length >= MaxSubjectLength) {
        failure.setException(RXRangeException, QStringLiteral("String length exceeds INT_MAX."));
        return false;
    }

    // A subject is the same when its address and length match. Owned storage (setToIsImmutable)
    // needs nothing more, while borrowed characters are hashed again, because their content can
    // change at the same address.
    const bool same = e.setToIdentity == subject.constData() && e.setToLength == length && e.setToUniChar;
    std::optional<quint64> hash;
    bool valid = same && e.setToIsImmutable;
    if (same && !valid) {
        hash = rx::stableHash(subject);
        valid = *hash == e.setToHash;
    }

    if (!valid) {
        e.clearSubject();
        // Owned storage is shared directly, while borrowed characters are copied through
        // bufferFor. Only a copy records setToHash, since only a copy needs it.
        if (rx::ownsStorage(subject)) {
            e.setToString = subject;
            e.setToIsImmutable = true;
        } else {
            if (!hash)
                hash = rx::stableHash(subject);
            RXSubjectBuffer* buffer = bufferFor(subject, *hash, failure);
            if (!buffer)
                return false;
            e.buffer = buffer;
            e.setToString = buffer->uniChar;
            e.setToNeedsConversion = true;
            e.setToHash = *hash;
        }
        // setToUniChar points into setToString, which keeps those characters alive. setToIdentity
        // keeps the caller's address so the subject can be recognised next time.
        e.setToUniChar = reinterpret_cast<const char16_t*>(e.setToString.constData());
        e.setToIdentity = subject.constData();
        e.setToLength = length;
    }

    // A search under a time budget of a pattern that outruns ICU's count reads the subject
    // through a text that checks the budget.
    const bool guarded = RXMatchLimits::readsGuarded(e.outrunsICULimits);
    // ICU gets the text again only when the range or the guard mode changes. It receives the
    // characters from range.location on, so its indices count from the range start. The remembered
    // find and match ranges are cleared because they described the old position.
    if (range != e.setToRange || guarded != e.setToGuarded) {
        e.setToRange = range;
        e.setToGuarded = guarded;
        e.lastFindRange = Range();
        e.lastMatchRange = Range();
        const auto status = UErrorCode(RXMatchLimits::setText(e.icu_regex, e.setToUniChar + range.location,
                                                              int32_t(range.length), e.outrunsICULimits));
        if (U_FAILURE(status)) {
            // The range is forgotten so that the next call retries setText.
            e.setToRange = Range();
            failure.kind = RXPendingFailure::ICUStatus;
            failure.details.icuStatus = status;
            return false;
        }
    }
    return true;
}

void RXRegexCache::clear()
{
    m_lastUsed = nullptr;
    for (RXCachedRegex& e : m_entries)
        e.empty();
    for (RXSubjectBuffer& b : m_buffers)
        b = RXSubjectBuffer();
    // With every recency word zero, each set and buffer group evicts its highest way first.
    m_recency.fill(0);
    m_bufferRecency.fill(0);
    m_lookAside.fill(0);
}

// Matches by identity or by content. The subject's hash is computed at most once, and only when an
// identity check fails. Copied subjects compare their stored hash, and shared ones are hashed on
// the spot. Only subjects of equal length are considered.
void RXRegexCache::flush(const QString& subject)
{
    const qsizetype length = subject.size();
    std::optional<quint64> hash;
    auto subjectHash = [&] {
        if (!hash)
            hash = rx::stableHash(subject);
        return *hash;
    };
    for (RXCachedRegex& e : m_entries) {
        if (!e.setToUniChar || e.setToLength != length)
            continue;
        if (e.setToIdentity == subject.constData()
            || (e.setToNeedsConversion ? e.setToHash : rx::stableHash(e.setToString)) == subjectHash())
            e.clearSubject();
    }
    for (RXSubjectBuffer& b : m_buffers) {
        if (b.string && b.length == length && (b.string == subject.constData() || b.hash == subjectHash()))
            b = RXSubjectBuffer();
    }
}

// Matches on address and length only, with no hashing. The in-place replace calls it before the
// receiver is changed.
void RXRegexCache::releaseSubject(const QString& subject)
{
    for (RXCachedRegex& e : m_entries) {
        if (e.setToUniChar && e.setToIdentity == subject.constData() && e.setToLength == subject.size())
            e.clearSubject();
    }
    for (RXSubjectBuffer& b : m_buffers) {
        if (b.string == subject.constData() && b.length == subject.size())
            b = RXSubjectBuffer();
    }
}

qsizetype RXRegexCache::cachedEntryCount()
{
    std::lock_guard guard(m_lock);
    qsizetype n = 0;
    for (const RXCachedRegex& e : m_entries)
        n += e.isCompiled() ? 1 : 0;
    return n;
}

// Looks only in the set the pattern hashes to, comparing characters, and changes neither the
// last-used pointer nor recency.
bool RXRegexCache::isCached(const QString& regex, RXRegexOptions options)
{
    std::lock_guard guard(m_lock);
    const quint64 hash = rx::stableHash(regex);
    const int set = setIndex(hash, options);
    for (int way = 0; way < Ways; ++way) {
        const RXCachedRegex& e = m_entries[set * Ways + way];
        if (e.isCompiled() && e.regexHash == hash && e.options == options && e.regexString == regex)
            return true;
    }
    return false;
}

int RXRegexCache::setIndexForRegex(const QString& regex, RXRegexOptions options)
{
    return setIndex(rx::stableHash(regex), options);
}

int RXRegexCache::bufferGroupHolding(const QString& subject)
{
    std::lock_guard guard(m_lock);
    // Copies 0 to 3 form group 0 and copies 4 to 7 form group 1, hence the division by four.
    for (int i = 0; i < int(m_buffers.size()); ++i) {
        const RXSubjectBuffer& b = m_buffers[i];
        if (b.string == subject.constData() && b.length == subject.size())
            return i / BufferGroupSize;
    }
    return -1;
}

quint64 RXRegexCache::compileCount()
{
    std::lock_guard guard(m_lock);
    return m_compileCount;
}
