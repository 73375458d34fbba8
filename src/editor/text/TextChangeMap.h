#pragma once
// Where the characters of a text stand in another version of it (the one another program wrote,
// say), so that a position follows its characters: the two are compared as one sequence of words
// and signs, case-folded, and a word that became another character by character; a line end is a
// blank, which only settles ties. Built once, off the main thread for a long text; then each
// position is looked up in what changed.

#include "platform/Range.h"

#include <QStringView>

#include <vector>

class TextChangeMap {
public:
    // Which side of text inserted exactly at a position the position takes.
    enum class Edge {
        Caret,  // after it: the caret stays before the character that followed it
        Start,  // after it: a selection stays on its own first character
        End,    // before it: a selection never takes in text the writer did not select
    };
    // The stretch [oldStart, oldEnd) of the old text became [newStart, newEnd) of the new one.
    // Either may be empty (an insertion, a deletion), not both. A piece mapped by column (a word
    // in another case, or past the budget) is as long on both sides, and a position inside it keeps
    // its column.
    struct Piece {
        qsizetype oldStart = 0;
        qsizetype oldEnd = 0;
        qsizetype newStart = 0;
        qsizetype newEnd = 0;
        bool byColumn = false;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    // Two empty texts.
    TextChangeMap() = default;
    // Costs at most stepBound() steps, whatever the texts' shape: where the searches would cost
    // more, the stretch they could not pay for maps by proportion, each of its lines to the line
    // as far into the other side's stretch, and column by column.
    TextChangeMap(QStringView before, QStringView after);
    // The same with at most `searchSteps` steps for the searches, for those who need to see what
    // lies past the budget at any size.
    TextChangeMap(QStringView before, QStringView after, qint64 searchSteps);

    qsizetype lengthBefore() const { return m_lengthBefore; }
    qsizetype lengthAfter() const { return m_lengthAfter; }

    // The position of the new text that stands where `before` stood in the old one. One inside
    // replaced text goes to the end of what replaced it. Pieces begin and end between characters
    // as the user sees them in both texts (never between a CR and its LF, in a surrogate pair,
    // before a combining mark or a joiner, or inside a flag), so a position between two
    // characters of the old text lands between two characters of the new one.
    qsizetype position(qsizetype before, Edge edge = Edge::Caret) const;
    // A selection (or caret) of the old text on the same characters of the new one. One whose
    // every character was removed or replaced becomes a caret where it was; characters mapped by
    // column stay.
    platform::Range selection(platform::Range before) const;

    // What changed, in order; stretches between pieces are the same in both texts.
    const std::vector<Piece>& pieces() const { return m_pieces; }

    // The work the comparison did (characters read, hash slots looked at, paths followed, tokens
    // slid), and the most it may do for texts of these lengths.
    qint64 steps() const { return m_steps; }
    static qint64 stepBound(qsizetype lengthBefore, qsizetype lengthAfter);

private:
    qsizetype m_lengthBefore = 0;
    qsizetype m_lengthAfter = 0;
    qint64 m_steps = 0;
    std::vector<Piece> m_pieces;
};
