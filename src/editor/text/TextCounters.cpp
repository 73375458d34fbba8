#include "editor/text/TextCounters.h"

#include "editor/text/AttributedString.h"
#include "platform/NotificationCenter.h"
#include "platform/Progress.h"

#include <algorithm>

using platform::Range;

TextCounters::TextCounters() : m_breaker(std::make_unique<WordBreaker>()) {}
TextCounters::~TextCounters() = default;

void TextCounters::updateCounters()
{
    m_wordCount = m_text ? m_breaker->countWords(*m_text, Range(0, m_text->length())) : 0;
    m_characterCount = m_text ? m_text->length() : 0;
    m_ready = true;
    notifyCountersUpdate();
}

std::optional<qint64> TextCounters::countWords(const AttributedString& text, platform::Progress* progress)
{
    // Stretches end where the text itself fixes a word boundary, so their counts add up to the
    // count of the whole; a text without such places is one stretch.
    constexpr qsizetype stretch = 256 * 1024;
    WordBreaker breaker;
    qint64 words = 0;
    const qsizetype total = text.length();
    for (qsizetype start = 0; start < total;) {
        if (progress && progress->isCancelled())
            return std::nullopt;
        const qsizetype end = WordBreaker::safeBoundaryAfter(text, std::min(total, start + stretch));
        words += breaker.countWords(text, Range(start, end - start));
        if (progress)
            progress->addCompletedUnitCount(end - start);
        start = end;
    }
    return words;
}

void TextCounters::takeWordCount(qint64 words)
{
    m_wordCount = words;
    m_characterCount = m_text ? m_text->length() : 0;
    m_ready = true;
    notifyCountersUpdate();
}

void TextCounters::willReplaceTextInRange(Range range, qsizetype replacementLength)
{
    if (!m_text)
        return;
    // The stretch is widened beyond the words that touch the edit, to positions where the
    // text itself fixes a word boundary on both sides: words that the edit joins or splits
    // ("a. b" losing its blank becomes the one word "a.b") are then counted again in full.
    const qsizetype total = m_text->length();
    const qsizetype start = range.location > 0 ? WordBreaker::safeBoundaryBefore(*m_text, range.location - 1) : 0;
    const qsizetype end = range.end() < total ? WordBreaker::safeBoundaryAfter(*m_text, range.end() + 1) : total;
    const Range widened(start, end - start);
    m_wordCount -= m_breaker->countWords(*m_text, widened);
    m_changedRange = Range(widened.location, widened.length + replacementLength - range.length);
}

void TextCounters::didReplaceTextInRange(Range, bool notify)
{
    if (!m_text)
        return;
    if (!m_changedRange.isNotFound())
        m_wordCount += m_breaker->countWords(*m_text, m_changedRange);
    m_changedRange = Range(Range::notFound, 0);
    m_characterCount = m_text->length();
    if (notify)
        notifyCountersUpdate();
}

void TextCounters::notifyCountersUpdate()
{
    platform::NotificationCenter::defaultCenter().post(QuilloTextCountersDidUpdateNotification,
                                                       notificationObject(m_text));
}
