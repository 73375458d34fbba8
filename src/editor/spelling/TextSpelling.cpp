/*
 * Keeps misspelling marks (the SpellingState temporary attribute on the layout manager) current
 * for the part of one view's text that is on screen. Edits, bounds or frame changes of the view,
 * and changes of the shared spell checker, all lead to checkVisibleText. It widens the visible
 * range by checkMargin and hands it to check. check splits that stretch into words with an ICU
 * word break iterator, skips those that are not prose, and marks the ones the spell checker
 * rejects. A word whose end the caret sits on is held in m_pendingWord until selectionDidChange
 * sees the caret move away.
 */
#include "editor/spelling/TextSpelling.h"

#include "editor/layout/QuilloLayoutManager.h"
#include "editor/spelling/SpellChecker.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"
#include "platform/NotificationCenter.h"

#include <unicode/ubrk.h>

#include <algorithm>

using platform::Range;

namespace {

// How far past the visible part words are checked, so that a short scroll shows marks at once.
constexpr qsizetype checkMargin = 2000;

// Words inside an address or a path are not prose.
bool insideAddress(QStringView text, qsizetype start, qsizetype end)
{
    // Walks out from the word to the nearest white space on each side. In "see a/b now" the word
    // "b" gets the token "a/b", which holds a slash, so it is skipped.
    qsizetype from = start;
    while (from > 0 && !text.at(from - 1).isSpace())
        --from;
    qsizetype to = end;
    while (to < text.size() && !text.at(to).isSpace())
        ++to;
    const QStringView token = text.mid(from, to - from);
    return token.contains(u"://") || token.contains(u"www.") || token.contains(u'@') || token.contains(u'/')
           || token.contains(u'\\');
}

bool hasDigit(QStringView word)
{
    // A word holding any digit is never checked.
    return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

TextSpelling::TextSpelling(TextHost& view, QObject* parent) : QObject(parent), m_view(view)
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Scrolling or resizing this view (the object these observers are registered for) brings new
    // text into view.
    for (const QString& name : {TextViewBoundsDidChangeNotification, TextViewFrameDidChangeNotification})
        center.addObserver(name, &m_view, [this](const platform::Notification&) {
            // Observers stay registered while checking is off; the flag makes them do nothing.
            if (m_enabled)
                checkVisibleText();
        }, this);
    // No object is named, because the checker posts this notification with none.
    center.addObserver(SpellCheckerDidChangeNotification, nullptr, [this](const platform::Notification&) {
        if (m_enabled)
            checkVisibleText();
    }, this);
}

TextSpelling::~TextSpelling()
{
    // Every observer was registered with this as owner, so one call removes all three and none can
    // call into a destroyed object.
    platform::NotificationCenter::defaultCenter().removeObservers(this);
}

void TextSpelling::textDidChange()
{
    if (m_enabled)
        checkVisibleText();
}

void TextSpelling::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        checkVisibleText();
    else
        clearMarks();
}

void TextSpelling::clearMarks()
{
    QuilloLayoutManager* layout = m_view.layoutManager();
    const qsizetype length = m_view.textStorage()->length();
    // With an empty text or no layout manager there are no marks to remove. The checked range and
    // pending word are reset either way.
    if (layout && length > 0)
        layout->removeTemporaryAttribute(TextAttribute::SpellingState, Range(0, length));
    m_checked = Range(0, 0);
    m_pendingWord = Range(Range::notFound, 0);
    m_view.setNeedsDisplay();
}

void TextSpelling::checkVisibleText()
{
    const qsizetype length = m_view.textStorage()->length();
    const Range visible = m_view.visibleTextRange();
    // Example: visible 5000..6000 in a text of 7000 gives from 3000 and to min(7000, 8000) = 7000,
    // so Range(3000, 4000) is checked.
    const qsizetype from = std::max<qsizetype>(0, visible.location - checkMargin);
    const qsizetype to = std::min(length, visible.end() + checkMargin);
    check(Range(from, to - from));
}

void TextSpelling::check(Range range)
{
    QuilloLayoutManager* layout = m_view.layoutManager();
    TextStorage* storage = m_view.textStorage();
    if (!layout || !storage)
        return;
    SpellChecker& checker = SpellChecker::sharedSpellChecker();
    // Widen to white space, so that no word is cut at the edges; a stretch without white space
    // longer than any word is not widened further (a long line without blanks is then cut).
    constexpr qsizetype longestWord = 256;
    const qsizetype length = storage->length();
    qsizetype from = range.location;
    // Each side moves at most longestWord characters. A range starting at 1000 inside a run of 300
    // letters stops widening at 744.
    while (from > 0 && from > range.location - longestWord && !storage->characterAt(from - 1).isSpace())
        --from;
    qsizetype to = range.end();
    while (to < length && to < range.end() + longestWord && !storage->characterAt(to).isSpace())
        ++to;
    range = Range(from, to - from);
    // Old marks over the whole widened range are removed before the words are checked again, so a
    // word now spelt right loses its mark. Marks outside this range stay.
    if (range.length > 0)
        layout->removeTemporaryAttribute(TextAttribute::SpellingState, range);
    m_checked = range;
    m_pendingWord = Range(Range::notFound, 0);
    // With no dictionary the range ends unmarked but still counts as checked.
    if (range.length == 0 || !checker.isAvailable()) {
        m_view.setNeedsDisplay();
        return;
    }
    const QString text = storage->substring(range);
    const Range selection = m_view.selectedRange();
    UErrorCode status = U_ZERO_ERROR;
    // The dictionary's language tag serves as the ICU locale for word boundaries. ICU offsets are
    // UTF-16 code units, the same units QString and Range use, so start and end map straight onto
    // text offsets.
    UBreakIterator* words = ubrk_open(UBRK_WORD, checker.language().toUtf8().constData(),
                                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return;
    int32_t start = ubrk_first(words);
    for (int32_t end = ubrk_next(words); end != UBRK_DONE; start = end, end = ubrk_next(words)) {
        const int32_t kind = ubrk_getRuleStatus(words);
        // Only letter, kana and ideographic words pass; spaces, punctuation and numbers carry
        // lower rule statuses.
        if (kind < UBRK_WORD_LETTER || kind >= UBRK_WORD_IDEO_LIMIT)
            continue;
        const QStringView word = QStringView(text).mid(start, end - start);
        // Single characters are skipped too.
        if (word.size() < 2 || hasDigit(word) || insideAddress(text, start, end))
            continue;
        const Range at(range.location + start, end - start);
        // The word being typed is marked once the caret leaves it.
        if (selection.length == 0 && selection.location == at.end()) {
            // Left unmarked whatever its spelling; selectionDidChange checks it later. Only one
            // word can end at a collapsed caret, so a single pending word is enough.
            m_pendingWord = at;
            continue;
        }
        if (!checker.isCorrect(word.toString()))
            layout->addTemporaryAttribute(TextAttribute::SpellingState, 1, at);
    }
    ubrk_close(words);
    m_view.setNeedsDisplay();
}

void TextSpelling::selectionDidChange()
{
    if (!m_enabled || m_pendingWord.isNotFound())
        return;
    const Range selection = m_view.selectedRange();
    const Range word = m_pendingWord;
    // The caret is still at the word's end, so the word keeps waiting.
    if (selection.length == 0 && selection.location == word.end())
        return;
    // The caret left the word it was typing: that word alone is checked now.
    m_pendingWord = Range(Range::notFound, 0);
    TextStorage* storage = m_view.textStorage();
    QuilloLayoutManager* layout = m_view.layoutManager();
    // The text may have shrunk since the word was set aside; a range past its end is dropped.
    if (!storage || !layout || word.end() > storage->length())
        return;
    // Only a mark is added here: check left this word unmarked, so there is nothing to remove.
    if (!SpellChecker::sharedSpellChecker().isCorrect(storage->substring(word))) {
        layout->addTemporaryAttribute(TextAttribute::SpellingState, 1, word);
        m_view.setNeedsDisplay();
    }
}

Range TextSpelling::misspelledWordAtIndex(qsizetype index) const
{
    QuilloLayoutManager* layout = m_view.layoutManager();
    TextStorage* storage = m_view.textStorage();
    if (!m_enabled || !layout || !storage || index < 0 || index >= storage->length())
        return Range(Range::notFound, 0);
    if (layout->temporaryAttributesAtCharacterIndex(index).value(TextAttribute::SpellingState).toInt() == 0)
        return Range(Range::notFound, 0);
    // The marked run may be split by other drawing attributes: the word is found again.
    qsizetype start = index;
    // Example: a mark over 10..15 and index 12 give start 10 and end 15, so Range(10, 5). Both
    // walks stop at the first unmarked character, and check never marks the spaces or punctuation
    // between words, so neighbouring words stay apart.
    while (start > 0
           && layout->temporaryAttributesAtCharacterIndex(start - 1).value(TextAttribute::SpellingState).toInt() != 0)
        --start;
    qsizetype end = index + 1;
    while (end < storage->length()
           && layout->temporaryAttributesAtCharacterIndex(end).value(TextAttribute::SpellingState).toInt() != 0)
        ++end;
    return Range(start, end - start);
}
