#pragma once
// Moving the selected lines up and down, and indenting and outdenting them, for every input
// processor. Each step is one of the view's own editing actions (select paragraph, mark, cut to
// the mark into the kill buffer, caret moves, typing, paste back from the kill buffer), so the
// whole command passes through the view's change bracket and undoes as one step.

#include <QString>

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

    TextHost* m_textView;
    Traits m_traits;
};
