/*
 * Moves, indents and outdents the lines of a view's selection by driving the view's own editing
 * commands (mark, yank, paragraph moves, insertText) rather than the storage. moveLines cuts the
 * selected lines, moves past the neighbouring line, yanks them back and restores the selection at
 * the same offset. editLineStarts lets a callback insert or remove one character at each line
 * start and keeps the selection ends in step. m_traits chooses beeping on empty text, the line
 * ending and how a tab goes in.
 */
#include "editor/input/LineMover.h"

#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"

#include <QList>

using platform::Range;

namespace {

// The end of the last paragraph of the range without its line ending.
qsizetype contentsEndOfParagraphs(const TextStorage& text, Range paragraphs)
{
    // Drops one trailing terminator, both characters of a CR LF: for "ab\r\n" over (0, 4) the end
    // goes from 4 to 2.
    qsizetype end = paragraphs.end();
    if (end > paragraphs.location && isLineTerminator(text.characterAt(end - 1), true)) {
        --end;
        if (end > paragraphs.location && text.characterAt(end) == u'\n' && text.characterAt(end - 1) == u'\r')
            --end;
    }
    return end;
}

// The starts of the lines within the range; none for an empty range.
QList<qsizetype> lineStartsInRange(const TextStorage& text, Range range)
{
    QList<qsizetype> starts;
    qsizetype start = range.location;
    while (start < range.end()) {
        starts.append(start);
        // Each start is the end of the line holding the previous one, so a range ending mid-line
        // still lists that line's start.
        start = text.lineRangeForRange(Range(start, 0)).end();
    }
    return starts;
}

} // namespace

QString LineMover::lineEnding() const
{
    return m_traits.usesDocumentLineEnding ? lineEndingString(*m_textView->textStorage()) : QStringLiteral("\n");
}

bool LineMover::declineEmptyText()
{
    if (!m_traits.beepsOnEmptyText || m_textView->textStorage()->length() > 0)
        return false;
    m_textView->beep();
    return true;
}


// A caret, or a selection running exactly from a paragraph start to the end of its contents,
// becomes whole paragraphs; any other selection is left and answers false. In "ab\ncd" the
// selection (0, 2) is whole.
bool LineMover::selectParagraphsIfWhole()
{
    const TextStorage& text = *m_textView->textStorage();
    const Range selection = m_textView->selectedRange();
    if (selection.length > 0) {
        const Range paragraphs = text.paragraphRangeForRange(selection);
        if (selection.location != paragraphs.location || selection.end() != contentsEndOfParagraphs(text, paragraphs))
            return false;
    }
    m_textView->selectParagraph();
    return true;
}

bool LineMover::moveSelectionUp()
{
    return moveLines(true);
}

bool LineMover::moveSelectionDown()
{
    return moveLines(false);
}

bool LineMover::moveLines(bool up)
{
    if (declineEmptyText())
        return false;
    TextHost& view = *m_textView;
    const TextStorage& text = *view.textStorage();
    const Range original = view.selectedRange();
    const bool whole = selectParagraphsIfWhole();
    const Range moved = view.selectedRange();
    if (moved.length == 0) {
        view.setSelectedRange(original); // an empty last line: nothing to move
        return true;
    }
    // Read before the cut, while the moved text is still there.
    const bool endsInLineEnding = isLineTerminator(text.characterAt(moved.end() - 1), true);
    // Taken before the cut, which may take the line that shows the document's line ending.
    const QString ending = lineEnding();

    view.deleteToMark();
    if (up && whole && !endsInLineEnding) {
        // The last paragraph had no line ending. The one that ended the paragraph before it
        // moves up with it, so the text keeps its line endings, and ends as it did, without one.
        const qsizetype end = text.length();
        const qsizetype separatorStart = contentsEndOfParagraphs(text, Range(0, end));
        const QString separator = text.substring(Range(separatorStart, end - separatorStart));
        if (!separator.isEmpty()) {
            view.setSelectedRange(Range(separatorStart, separator.size()));
            view.deleteBackward();
            view.moveToBeginningOfParagraph();
            view.insertText(separator);
            view.moveUp();
        }
        view.setMark();
        view.yank();
    } else if (up) {
        if (whole)
            view.moveLeft();
        else
            view.moveUp();
        view.moveToBeginningOfParagraph();
        view.setMark();
        view.yank();
    } else {
        view.moveToEndOfParagraph();
        // At the very end of the text there is no line ending to step over, so one is inserted to
        // give the moved lines a line of their own.
        if (view.selectedRange().location == text.length())
            view.insertText(ending);
        view.moveRight();
        view.setMark();
        view.yank();
        view.moveLeft();
    }
    view.swapWithMark();
    const qsizetype target = view.selectedRange().location;
    // Keeps the caret's offset within the moved lines: a caret at 13 in lines moved from 10 to 4
    // ends at 7.
    view.setSelectedRange(Range(original.location - moved.location + target, original.length));
    return true;
}

bool LineMover::editLineStarts(const std::function<int(qsizetype at)>& edit)
{
    if (declineEmptyText())
        return false;
    TextHost& view = *m_textView;
    const Range original = view.selectedRange();
    view.moveToBeginningOfParagraphAndModifySelection();
    view.setMark();
    view.moveToEndOfParagraphAndModifySelection();
    const QList<qsizetype> starts = lineStartsInRange(*view.textStorage(), view.selectedRange());

    // A character inserted at or before an end pushes it on; one removed before it pulls it back.
    qsizetype start = original.location;
    qsizetype end = original.end();
    qsizetype shift = 0;
    for (const qsizetype lineStart : starts) {
        // Starts were collected before any edit, so each is shifted by the net change made above
        // it.
        const qsizetype at = lineStart + shift;
        const int change = edit(at);
        if (change == 0)
            continue;
        shift += change;
        // With selection (0, 5), a tab inserted at 0 gives (1, 5); a character removed at 0 leaves
        // the start at 0 and gives (0, 4).
        if (change > 0 ? at <= start : at < start)
            start += change;
        if (change > 0 ? at <= end : at < end)
            end += change;
    }
    if (shift != 0) {
        view.swapWithMark();
        view.setSelectedRange(Range(start, end - start));
    } else {
        view.setSelectedRange(original);
    }
    return true;
}

bool LineMover::indentSelection()
{
    return editLineStarts([this](qsizetype at) {
        m_textView->setSelectedRange(Range(at, 0));
        if (m_traits.indentsWithTabAction)
            m_textView->insertTab();
        else
            m_textView->insertText(QStringLiteral("\t"));
        // Counts one character per line, which the selection arithmetic relies on.
        return 1;
    });
}

bool LineMover::outdentSelection()
{
    return editLineStarts([this](qsizetype at) {
        const TextStorage& text = *m_textView->textStorage();
        const bool tab = at < text.length() && text.characterAt(at) == u'\t';
        // A leading tab or four spaces allow outdenting, and either way the single character at
        // the line start is deleted, matching the -1 returned.
        const bool spaces = text.view(Range(at, std::min<qsizetype>(4, text.length() - at))) == QLatin1String("    ");
        if (!tab && !spaces)
            return 0;
        m_textView->setSelectedRange(Range(at, 0));
        m_textView->moveRight();
        m_textView->deleteBackward();
        return -1;
    });
}
