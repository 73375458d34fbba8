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
    if (declineEmptyText())
        return false;
    TextHost& view = *m_textView;
    const TextStorage& text = *view.textStorage();
    const Range original = view.selectedRange();
    const bool whole = selectParagraphsIfWhole();
    const Range moved = view.selectedRange();
    if (moved.length == 0) {
        view.setSelectedRange(original);  // an empty last line: nothing to move
        return true;
    }
    const bool endsInLineFeed = text.characterAt(moved.end() - 1) == u'\n';
    // Taken before the cut, which may take the line that shows the document's line ending.
    const QString ending = lineEnding();

    view.deleteToMark();
    if (whole)
        view.moveLeft();
    else
        view.moveUp();
    view.moveToBeginningOfParagraph();
    if (whole && !endsInLineFeed) {
        // The last paragraph had no line ending: it gets its own line above.
        view.insertText(ending);
        view.moveUp();
    }
    view.setMark();
    view.yank();
    view.swapWithMark();
    const qsizetype target = view.selectedRange().location;
    view.setSelectedRange(Range(original.location - moved.location + target, original.length));
    return true;
}

bool LineMover::moveSelectionDown()
{
    if (declineEmptyText())
        return false;
    TextHost& view = *m_textView;
    const TextStorage& text = *view.textStorage();
    const Range original = view.selectedRange();
    selectParagraphsIfWhole();
    const Range moved = view.selectedRange();
    if (moved.length == 0) {
        view.setSelectedRange(original);
        return true;
    }
    const QString ending = lineEnding();

    view.deleteToMark();
    view.moveToEndOfParagraph();
    if (view.selectedRange().location == text.length())
        view.insertText(ending);
    view.moveRight();
    view.setMark();
    view.yank();
    view.moveLeft();
    view.swapWithMark();
    const qsizetype target = view.selectedRange().location;
    view.setSelectedRange(Range(original.location - moved.location + target, original.length));
    return true;
}

bool LineMover::indentSelection()
{
    if (declineEmptyText())
        return false;
    TextHost& view = *m_textView;
    const TextStorage& text = *view.textStorage();
    const Range original = view.selectedRange();
    view.moveToBeginningOfParagraphAndModifySelection();
    view.setMark();
    view.moveToEndOfParagraphAndModifySelection();
    const QList<qsizetype> starts = lineStartsInRange(text, view.selectedRange());

    // The selection follows its characters: a tab at or before an end pushes it on.
    qsizetype start = original.location;
    qsizetype end = original.end();
    qsizetype inserted = 0;
    for (const qsizetype lineStart : starts) {
        const qsizetype at = lineStart + inserted;
        view.setSelectedRange(Range(at, 0));
        if (m_traits.indentsWithTabAction)
            view.insertTab();
        else
            view.insertText(QStringLiteral("\t"));
        ++inserted;
        if (at <= start)
            ++start;
        if (at <= end)
            ++end;
    }
    if (inserted > 0) {
        view.swapWithMark();
        view.setSelectedRange(Range(start, end - start));
    } else {
        view.setSelectedRange(original);
    }
    return true;
}

bool LineMover::outdentSelection()
{
    if (declineEmptyText())
        return false;
    TextHost& view = *m_textView;
    const TextStorage& text = *view.textStorage();
    const Range original = view.selectedRange();
    view.moveToBeginningOfParagraphAndModifySelection();
    view.setMark();
    view.moveToEndOfParagraphAndModifySelection();
    const QList<qsizetype> starts = lineStartsInRange(text, view.selectedRange());

    qsizetype start = original.location;
    qsizetype end = original.end();
    qsizetype removed = 0;
    for (const qsizetype lineStart : starts) {
        const qsizetype at = lineStart - removed;
        const bool tab = at < text.length() && text.characterAt(at) == u'\t';
        const bool spaces = text.view(Range(at, std::min<qsizetype>(4, text.length() - at))) == QLatin1String("    ");
        if (!tab && !spaces)
            continue;
        view.setSelectedRange(Range(at, 0));
        view.moveRight();
        view.deleteBackward();
        ++removed;
        if (at < start)
            --start;
        if (at < end)
            --end;
    }
    if (removed > 0) {
        view.swapWithMark();
        view.setSelectedRange(Range(start, end - start));
    } else {
        view.setSelectedRange(original);
    }
    return true;
}
