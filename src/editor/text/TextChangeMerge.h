#pragma once
// Two texts made from one (what the writer typed on a version another program wrote, and that
// program's next version of it): the edits that carry the changes of one of them onto the other,
// so that the text they make holds both sides' changes. Each side is known by what changed
// between the text both came from and it (TextChangeMap::pieces()).

#include "editor/text/AttributedString.h"
#include "editor/text/TextChangeMap.h"
#include "platform/Range.h"

#include <QList>
#include <QStringList>

#include <vector>

struct TextChangeMerge {
    using Piece = TextChangeMap::Piece;

    // The stretches of the text the changes are carried onto (in order, apart) and what replaces
    // each. Stretches that only one side changed take that side's characters; text both sides
    // inserted at one place stands with the carried side's first.
    QList<platform::Range> ranges;
    QStringList replacements;
    // Whether the two sides changed some of the same characters. Such a stretch takes the carried
    // side's text of it, followed by what the other side had put in it, so that neither side's
    // words go; what either side removed from it may come back.
    bool overlaps = false;

    // `carried`: how the first side (`carriedText`) changed the text both came from; `onto`: how
    // the second side (`ontoText`, the text the result edits) did. Costs by the pieces and the
    // characters they replace, not by the length of the texts.
    static TextChangeMerge carry(const std::vector<Piece>& carried, const AttributedString& carriedText,
                                 const std::vector<Piece>& onto, const AttributedString& ontoText);

    // The same changes seen from the other text: what the new text became to make the old.
    static std::vector<Piece> inverted(const std::vector<Piece>& pieces);
    // How the first text came to be the third, from how it became the second (`first`) and how
    // the second became the third (`then`). Changes that meet or touch in the second text are one.
    static std::vector<Piece> composed(const std::vector<Piece>& first, const std::vector<Piece>& then);
};
