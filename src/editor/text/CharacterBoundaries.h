#pragma once
// Where the characters of a text begin and end as the writer sees them: Unicode's extended
// grapheme clusters, as ICU finds them. A letter with its marks, an emoji with its skin tone or
// its joined people, a flag, a keycap and an Indic conjunct are each one character; the caret
// stands between characters, never inside one.

#include <QString>
#include <QStringView>

#include <optional>

struct UBreakIterator;
class AttributedString;

// The boundaries of a text held in one piece. The iterator decides from the characters around a
// position, backing up only to where a character surely begins; asked in order, it goes on from
// where it was.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(QStringView text = {});
    ~CharacterBoundaries();
    CharacterBoundaries(const CharacterBoundaries&) = delete;
    CharacterBoundaries& operator=(const CharacterBoundaries&) = delete;

    // Points the same iterator at another text (which must outlive its use here).
    void setText(QStringView text);
    QStringView text() const { return m_text; }

    // Whether a character begins or ends at the position; the text's two ends are boundaries.
    bool isBoundary(qsizetype position) const;
    // The last boundary before the position (0 at the start), and the first one after it (the
    // text's length at its end). A position inside a character gives that character's ends.
    qsizetype preceding(qsizetype position) const;
    qsizetype following(qsizetype position) const;

private:
    QStringView m_text;
    UBreakIterator* m_iterator = nullptr;
};

// The same for a text of any length, such as a document, read only in a stretch of a few
// hundred characters around the position asked about, so that what one key costs does not grow
// with the text. A stretch ends where the text around it fixes a boundary whatever lies beyond
// (a line break, two plain letters or ideographs); within it the answers are those of the whole
// text. Valid until the text is next edited.
class TextCharacterBoundaries {
public:
    explicit TextCharacterBoundaries(const AttributedString& text);
    ~TextCharacterBoundaries();

    bool isBoundary(qsizetype position);
    qsizetype preceding(qsizetype position);
    qsizetype following(qsizetype position);
    // The position itself when it is a boundary, else the nearer end of the character it falls
    // in (the start on a tie).
    qsizetype nearest(qsizetype position);

    // Whether the characters on either side of the position alone make it a boundary, and one
    // that no rule looks back across: reading from there gives the same boundaries after it as
    // reading the whole text.
    static bool isSafeBoundary(const AttributedString& text, qsizetype position);

private:
    // Whether the stretch read holds the position far enough from its ends to answer for it.
    bool holds(qsizetype position) const;
    // Reads the stretch around the position.
    void read(qsizetype position);

    const AttributedString& m_text;
    qsizetype m_start = 0;
    qsizetype m_end = -1;  // none read yet
    // An end where the search for a safe boundary gave up.
    bool m_startCut = false;
    bool m_endCut = false;
    QString m_stretch;
    std::optional<CharacterBoundaries> m_boundaries;
};
