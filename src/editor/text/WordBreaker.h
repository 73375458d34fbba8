#pragma once
// Word boundaries of a text by the Unicode word-break rules (ICU), and the word count built on
// them: a word is a stretch between two successive boundaries that holds at least one letter,
// mark or digit.

#include "platform/Range.h"

#include <QString>
#include <QStringView>

struct UBreakIterator;
class AttributedString;

class WordBreaker {
public:
    WordBreaker();
    ~WordBreaker();
    WordBreaker(const WordBreaker&) = delete;
    WordBreaker& operator=(const WordBreaker&) = delete;

    // Words in [range) of the text, with boundaries as in the whole text: the first stretch
    // starts at range.location even inside a word; the last is cut at the range's end.
    qint64 countWords(const AttributedString& text, platform::Range range);
    // From the boundary at or before the range's start to the boundary at or after its end.
    platform::Range wordRange(const AttributedString& text, platform::Range range);

    // The nearest position at or before `index` (at or after, for safeBoundaryAfter) where the
    // text around it fixes a word boundary whatever lies beyond: after a line break, or
    // between a blank and a visible ASCII character. Segmenting from such a position gives
    // the same boundaries as segmenting the whole text.
    static qsizetype safeBoundaryBefore(const AttributedString& text, qsizetype index);
    static qsizetype safeBoundaryAfter(const AttributedString& text, qsizetype index);
    static bool isSafeBoundary(const AttributedString& text, qsizetype index);

    // Whether a stretch holds a letter, mark or digit.
    static bool holdsWordCharacter(QStringView text);

private:
    // Points the iterator at the window [window) of the text.
    void setWindow(const AttributedString& text, platform::Range window);

    UBreakIterator* m_iterator = nullptr;
    QString m_windowText;
};
