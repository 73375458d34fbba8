#pragma once
// Two texts made from one (what the writer typed on a version another program wrote, and that
// program's next version of it): the edits that carry the changes of one of them onto the other,
// so that the text they make holds both sides' changes. Each side is known by what changed
// between the text both came from and it (TextChangeMap::pieces()), however those pieces are cut.
//
// A three-way merge in diff3's form. Each side's changes become hunks: pieces that meet or touch
// are one, and a hunk reaches out to the ends of the words and characters it cuts into in its
// side's text, so that what a side wrote is never taken apart. A hunk of one side that neither
// overlaps nor touches a hunk of the other takes its side's text as it is. Hunks of both sides
// that overlap or touch (an insertion at the other's edge too) are a conflict, unless both sides
// made the same text of them.

#include "editor/text/AttributedString.h"
#include "editor/text/TextChangeMap.h"
#include "platform/Range.h"

#include <QList>
#include <QStringList>

#include <vector>

struct TextChangeMerge {
    using Piece = TextChangeMap::Piece;

    // The stretches of the text the changes are carried onto (in order, apart) and what replaces
    // each.
    QList<platform::Range> ranges;
    QStringList replacements;
    // Whether the sides' changes met. The stretch where they met takes every hunk's text of both
    // sides, each once and whole, in the order they stand in the common text (at one place the
    // carried side's first, unless it starts a new line and the other does not); where two of
    // them would join into one word, a space stands between. What either side removed from it may
    // come back, and the writer is to be asked before this is taken.
    bool conflicts = false;

    // Where a position of the text the result edits stands once the ranges are replaced: one
    // inside a replaced range goes to the start of its replacement, one where text is only
    // inserted stays before the character it was before.
    qsizetype position(qsizetype index) const;

    // `carried`: how the first side (`carriedText`) changed the text both came from; `onto`: how
    // the second side (`ontoText`, the text the result edits) did. Costs by the pieces and the
    // characters of the hunks, not by the length of the texts.
    static TextChangeMerge carry(const std::vector<Piece>& carried, const AttributedString& carriedText,
                                 const std::vector<Piece>& onto, const AttributedString& ontoText);

    // The same changes seen from the other text: what the new text became to make the old.
    static std::vector<Piece> inverted(const std::vector<Piece>& pieces);
    // How the first text came to be the third, from how it became the second (`first`) and how
    // the second became the third (`then`). Changes that meet or touch in the second text are one.
    static std::vector<Piece> composed(const std::vector<Piece>& first, const std::vector<Piece>& then);
};
