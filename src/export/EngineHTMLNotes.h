#pragma once
// The notes of the engine's HTML pages: marks in the text link to "#fn:<id>", and the notes
// stand at the end in one list ('<div class="footnotes">', an item '<li id="fn:<id>">' each,
// ending with a link back to the mark). Formats that have notes of their own take them out.

#include <QString>

#include <vector>

namespace EngineHTMLNotes {

struct Note {
    QString id;    // "1" for the note linked as "#fn:1"
    QString body;  // the item's markup, without the link back to the mark
};

// Takes the list of notes out of the page and answers its notes in their order.
std::vector<Note> takeNotes(QString& html);

// Where the element that opens at `from` (a tag named `name`) closes, the same tags nested
// inside counted; the end of the markup when it never does.
qsizetype elementEnd(const QString& html, qsizetype from, const QString& name);

} // namespace EngineHTMLNotes
