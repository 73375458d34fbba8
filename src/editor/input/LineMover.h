#pragma once
// Moving the selected lines up and down, and indenting and outdenting them, for every input
// processor. Each step is one of the view's own editing actions (select paragraph, mark, cut to
// the mark into the kill buffer, caret moves, typing, paste back from the kill buffer), so the
// whole command passes through the view's change bracket and undoes as one step.

#include "platform/Range.h"

#include <QString>

#include <functional>

class TextHost;

class LineMover {
public:
    // What differs between the processors.
    struct Traits {
        bool beepsOnEmptyText = true;      // an empty text: beep and decline
        bool usesDocumentLineEnding = true; // the document's line ending, else "\n"
        bool indentsWithTabAction = false;  // the view's Tab action, else a typed tab
    };

    LineMover(TextHost& textView, Traits traits) : m_textView(&textView), m_traits(traits) {}

    bool moveSelectionUp();
    bool moveSelectionDown();
    bool indentSelection();
    bool outdentSelection();

private:
    QString lineEnding() const;
    bool declineEmptyText();
    // Whether the move takes whole paragraphs (an empty selection, or one that covers whole
    // paragraphs without the last line ending); if so, selects them with their line endings.
    bool selectParagraphsIfWhole();

    // Cuts the lines, puts the caret where they go (the line above or below), pastes them back
    // there and selects what was selected in them.
    bool moveLines(bool up);
    // Edits the start of each line the selection touches, first to last: edit(at) inserts or
    // removes one character at the line's start and says so (+1, -1), or leaves it (0). The
    // selection follows its characters. False when the text is empty and the move declined.
    bool editLineStarts(const std::function<int(qsizetype at)>& edit);

    TextHost* m_textView;
    Traits m_traits;
};
