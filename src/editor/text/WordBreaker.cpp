/*
 * Finds word boundaries with an ICU word-break iterator and counts words over a range of an
 * AttributedString. Both countWords and wordRange first widen the range outward to safe boundaries
 * found by isSafeBoundary. setWindow then copies that window into m_windowText and points the
 * iterator at the copy. Each method works in window offsets and adds windowStart back to get text
 * offsets. The iterator and its window text are per-object state that every call replaces.
 */
#include "editor/text/WordBreaker.h"

#include "editor/text/AttributedString.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

using platform::Range;

WordBreaker::WordBreaker()
{
    UErrorCode status = U_ZERO_ERROR;
    // On failure the iterator stays null; countWords then returns 0 and wordRange returns its
    // range unchanged.
    m_iterator = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
    if (U_FAILURE(status))
        m_iterator = nullptr;
}

WordBreaker::~WordBreaker()
{
    if (m_iterator)
        ubrk_close(m_iterator);
}

bool WordBreaker::holdsWordCharacter(QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        UChar32 c;
        // U16_NEXT advances i by one or two code units, joining a surrogate pair into one code
        // point; a lone surrogate decodes to itself, which is no letter, mark or digit.
        U16_NEXT(s, i, n, c);
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
            return true;
    }
    return false;
}

bool WordBreaker::isSafeBoundary(const AttributedString& text, qsizetype index)
{
    // Both ends of the text count as safe, so the widening loops in safeBoundaryBefore and
    // safeBoundaryAfter always stop.
    if (index <= 0 || index >= text.length())
        return true;
    const char16_t before = text.characterAt(index - 1).unicode();
    const char16_t after = text.characterAt(index).unicode();
    // A line break always ends a word stretch, except inside "\r\n".
    if (before == u'\n' || before == 0x2029 || before == 0x2028 || before == 0x0085)
        return true;
    // Example: in "a\r\nb", index 2 sits between the carriage return and the line feed and is not
    // safe; index 3, after the line feed, is.
    if (before == u'\r')
        return after != u'\n';
    // A blank followed by a visible ASCII character: no word-break rule joins the two, and
    // none looks further back across the blank.
    if (before == u' ' || before == u'\t')
        return after > 0x20 && after < 0x7F;
    // Any other pair is not safe, since further rules may join or split it: in "a b", index 1
    // (between 'a' and ' ') is not safe, while index 2 (between ' ' and 'b') is.
    return false;
}

qsizetype WordBreaker::safeBoundaryBefore(const AttributedString& text, qsizetype index)
{
    qsizetype i = qBound<qsizetype>(0, index, text.length());
    // Walks back one code unit at a time, so the result lies between 0 and the clamped index.
    while (i > 0 && !isSafeBoundary(text, i))
        --i;
    return i;
}

qsizetype WordBreaker::safeBoundaryAfter(const AttributedString& text, qsizetype index)
{
    qsizetype i = qBound<qsizetype>(0, index, text.length());
    while (i < text.length() && !isSafeBoundary(text, i))
        ++i;
    return i;
}

void WordBreaker::setWindow(const AttributedString& text, Range window)
{
    // The copy is kept in a member because ubrk_setText reads the caller's buffer without copying
    // it, so m_windowText must live until the next setWindow.
    m_windowText = text.substring(window);
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(m_iterator, reinterpret_cast<const UChar*>(m_windowText.utf16()), int32_t(m_windowText.size()),
                 &status);
}

qint64 WordBreaker::countWords(const AttributedString& text, Range range)
{
    if (!m_iterator || range.length <= 0)
        return 0;
    const qsizetype windowStart = safeBoundaryBefore(text, range.location);
    const qsizetype windowEnd = safeBoundaryAfter(text, range.end());
    const Range window(windowStart, windowEnd - windowStart);
    setWindow(text, window);
    const QStringView chars(m_windowText);
    // From here on every offset is relative to the window and is passed to ICU as int32_t.
    const qsizetype end = range.end() - windowStart;
    qint64 count = 0;
    qsizetype i = range.location - windowStart;
    while (i < end) {
        // Example: "hello world" with range (2, 9) gives the whole text as its window; i starts at
        // 2, and the stretches 2–5 "llo", 5–6 " " and 6–11 "world" give a count of 2.
        qsizetype next = ubrk_following(m_iterator, int32_t(i));
        // The last stretch is cut at the range's end even when ICU's next boundary lies beyond it,
        // and UBRK_DONE ends the walk the same way.
        if (next == UBRK_DONE || next > end)
            next = end;
        if (holdsWordCharacter(chars.mid(i, next - i)))
            ++count;
        i = next;
    }
    return count;
}

Range WordBreaker::wordRange(const AttributedString& text, Range range)
{
    if (text.length() == 0 || !m_iterator)
        return range;
    const qsizetype windowStart = safeBoundaryBefore(text, range.location);
    const qsizetype windowEnd = safeBoundaryAfter(text, range.end());
    setWindow(text, Range(windowStart, windowEnd - windowStart));
    const int32_t location = int32_t(range.location - windowStart);
    const int32_t end = int32_t(range.end() - windowStart);
    // Example: "hello world" with range (7, 2): 7 is no boundary, so start becomes 6; 9 is none
    // either, so stop becomes 11, giving (6, 5), the word "world".
    int32_t start = ubrk_isBoundary(m_iterator, location) ? location : ubrk_preceding(m_iterator, location);
    // With no boundary before location, the window's start is used; with none after end, its end.
    if (start == UBRK_DONE)
        start = 0;
    int32_t stop = ubrk_isBoundary(m_iterator, end) ? end : ubrk_following(m_iterator, end);
    if (stop == UBRK_DONE)
        stop = int32_t(m_windowText.size());
    return Range(windowStart + start, stop - start);
}
