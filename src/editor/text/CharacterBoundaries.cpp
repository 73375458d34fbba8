#include "editor/text/CharacterBoundaries.h"

#include "editor/text/AttributedString.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

using platform::Range;

namespace {

bool isSurrogatePair(char16_t high, char16_t low) { return QChar::isHighSurrogate(high) && QChar::isLowSurrogate(low); }

// Whether the two code units around a position make it a boundary by themselves, one that no
// rule looks back across. No code unit below the combining marks joins another character; a
// line break or another control ends one (CR LF is one); and between two characters that no rule
// joins to anything (neither a mark, a joiner, a regional indicator, a Hangul jamo nor a prefix:
// ideographs, most letters, signs) the rules that look back (a run of flags, an emoji sequence, a
// conjunct) at most start with the second.
bool surelyBoundary(char16_t before, char16_t after)
{
    if (before < 0x300 && after < 0x300)
        return before != u'\r' || after != u'\n';
    if (QChar::isSurrogate(before) || QChar::isSurrogate(after))
        return false;
    const int kindBefore = u_getIntPropertyValue(before, UCHAR_GRAPHEME_CLUSTER_BREAK);
    const int kindAfter = u_getIntPropertyValue(after, UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (kindBefore == U_GCB_CONTROL || kindBefore == U_GCB_LF || kindBefore == U_GCB_CR || kindAfter == U_GCB_CONTROL
        || kindAfter == U_GCB_LF || kindAfter == U_GCB_CR)
        return true;
    return kindBefore == U_GCB_OTHER && kindAfter == U_GCB_OTHER;
}

} // namespace

// --- A text in one piece -------------------------------------------------------------------------

CharacterBoundaries::CharacterBoundaries(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    m_iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status))
        m_iterator = nullptr;
    setText(text);
}

CharacterBoundaries::~CharacterBoundaries()
{
    if (m_iterator)
        ubrk_close(m_iterator);
}

void CharacterBoundaries::setText(QStringView text)
{
    m_text = text;
    if (!m_iterator)
        return;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(m_iterator, reinterpret_cast<const UChar*>(text.utf16()),
                 int32_t(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max())), &status);
    if (U_FAILURE(status)) {
        ubrk_close(m_iterator);
        m_iterator = nullptr;
    }
}

bool CharacterBoundaries::isBoundary(qsizetype position) const
{
    if (position <= 0 || position >= m_text.size())
        return true;
    const char16_t before = m_text[position - 1].unicode();
    const char16_t after = m_text[position].unicode();
    if (surelyBoundary(before, after))
        return true;
    if (isSurrogatePair(before, after))
        return false;
    if (!m_iterator)
        return true;
    return ubrk_isBoundary(m_iterator, int32_t(position));
}

qsizetype CharacterBoundaries::preceding(qsizetype position) const
{
    if (position <= 0)
        return 0;
    position = std::min(position, m_text.size());
    if (position == 1 || surelyBoundary(m_text[position - 2].unicode(), m_text[position - 1].unicode()))
        return position - 1;
    if (!m_iterator)
        return position - (isSurrogatePair(m_text[position - 2].unicode(), m_text[position - 1].unicode()) ? 2 : 1);
    // ICU takes a position inside a surrogate pair for the pair's start, and answers the
    // boundary before that.
    if (position < m_text.size() && isSurrogatePair(m_text[position - 1].unicode(), m_text[position].unicode())) {
        --position;
        if (isBoundary(position))
            return position;
    }
    const int32_t at = ubrk_preceding(m_iterator, int32_t(position));
    return at == UBRK_DONE ? 0 : at;
}

qsizetype CharacterBoundaries::following(qsizetype position) const
{
    const qsizetype length = m_text.size();
    if (position >= length - 1)
        return length;
    position = std::max<qsizetype>(position, 0);
    if (surelyBoundary(m_text[position].unicode(), m_text[position + 1].unicode()))
        return position + 1;
    if (!m_iterator)
        return position + (isSurrogatePair(m_text[position].unicode(), m_text[position + 1].unicode()) ? 2 : 1);
    const int32_t at = ubrk_following(m_iterator, int32_t(position));
    return at == UBRK_DONE ? length : at;
}

// --- A long text, read around the position -------------------------------------------------------

namespace {
// How far the stretch read reaches on each side of the position asked about, and how much
// farther each end may move to find a safe boundary. A text with no such boundary over thousands
// of characters (a run of flags, a letter with thousands of marks, a line of emoji) is cut where
// the search gives up, and only there may an answer differ from the whole text's.
constexpr qsizetype kReach = 256;
constexpr qsizetype kMostWidening = 4096;
} // namespace

TextCharacterBoundaries::TextCharacterBoundaries(const AttributedString& text) : m_text(text) {}

TextCharacterBoundaries::~TextCharacterBoundaries() = default;

bool TextCharacterBoundaries::isSafeBoundary(const AttributedString& text, qsizetype position)
{
    if (position <= 0 || position >= text.length())
        return true;
    return surelyBoundary(text.characterAt(position - 1).unicode(), text.characterAt(position).unicode());
}

bool TextCharacterBoundaries::holds(qsizetype position) const
{
    if (m_end < 0)
        return false;
    // Away from an end cut where the text fixes no boundary by the distance the stretch reaches.
    const bool afterStart = m_start == 0 || (position > m_start && (!m_startCut || position - m_start >= kReach));
    const bool beforeEnd = m_end == m_text.length() || (position < m_end && (!m_endCut || m_end - position >= kReach));
    return afterStart && beforeEnd;
}

void TextCharacterBoundaries::read(qsizetype position)
{
    const qsizetype length = m_text.length();
    qsizetype start = std::max<qsizetype>(0, position - kReach);
    const qsizetype startLimit = std::max<qsizetype>(0, start - kMostWidening);
    while (start > startLimit && !isSafeBoundary(m_text, start))
        --start;
    m_startCut = !isSafeBoundary(m_text, start);
    if (m_startCut && isSurrogatePair(m_text.characterAt(start - 1).unicode(), m_text.characterAt(start).unicode()))
        --start;
    qsizetype end = std::min(length, position + kReach + 1);
    const qsizetype endLimit = std::min(length, end + kMostWidening);
    while (end < endLimit && !isSafeBoundary(m_text, end))
        ++end;
    m_endCut = !isSafeBoundary(m_text, end);
    if (m_endCut && isSurrogatePair(m_text.characterAt(end - 1).unicode(), m_text.characterAt(end).unicode()))
        ++end;
    m_start = start;
    m_end = end;
    m_stretch = m_text.substring(Range(start, end - start));
    if (m_boundaries)
        m_boundaries->setText(m_stretch);
    else
        m_boundaries.emplace(m_stretch);
}

bool TextCharacterBoundaries::isBoundary(qsizetype position)
{
    if (isSafeBoundary(m_text, position))
        return true;
    if (!holds(position))
        read(position);
    return m_boundaries->isBoundary(position - m_start);
}

qsizetype TextCharacterBoundaries::preceding(qsizetype position)
{
    position = std::min(position, m_text.length());
    if (position <= 0)
        return 0;
    if (isSafeBoundary(m_text, position - 1))
        return position - 1;
    if (!holds(position))
        read(position);
    qsizetype at = m_start + m_boundaries->preceding(position - m_start);
    // A character longer than the distance to a cut: read again around this position.
    if (at == m_start && m_startCut && position - m_start < kReach + kMostWidening) {
        read(position);
        at = m_start + m_boundaries->preceding(position - m_start);
    }
    return at;
}

qsizetype TextCharacterBoundaries::following(qsizetype position)
{
    const qsizetype length = m_text.length();
    position = std::max<qsizetype>(position, 0);
    if (position >= length)
        return length;
    if (isSafeBoundary(m_text, position + 1))
        return position + 1;
    if (!holds(position))
        read(position);
    qsizetype at = m_start + m_boundaries->following(position - m_start);
    if (at == m_end && m_endCut && m_end - position < kReach + kMostWidening) {
        read(position);
        at = m_start + m_boundaries->following(position - m_start);
    }
    return at;
}

qsizetype TextCharacterBoundaries::nearest(qsizetype position)
{
    position = qBound<qsizetype>(0, position, m_text.length());
    if (isBoundary(position))
        return position;
    const qsizetype before = preceding(position);
    const qsizetype after = following(position);
    return position - before <= after - position ? before : after;
}
