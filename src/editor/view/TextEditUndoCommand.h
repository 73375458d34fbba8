#pragma once
// One undo step of the editor view: the text changes made during one key event or command,
// each with the text it replaced, undone in reverse order. Consecutive typing merges into one
// step while it goes on at the same place.

#include "editor/text/AttributedString.h"
#include "editor/text/TextBlocks.h"

#include <QUndoCommand>

#include <memory>
#include <optional>
#include <vector>

// What a change replaced or put in: characters and their attributes, kept without a text
// buffer's room for edits and its caches, as a step of a Replace All keeps hundreds of thousands.
struct TextEditUndoText {
    QString characters;
    // The attributes of every character, or, when they differ, the runs of them.
    TextAttributes attributes;
    std::shared_ptr<const AttributeRuns> runs;
    // A long text replaced whole (another program's version taken in) is kept as the text itself,
    // its characters neither copied nor shared with the document's: `whole` holds it while the
    // other side of the change stands in the document (empty while this side does), and the two
    // change places at every undo and redo. Its word count comes along, when there was one.
    bool isWhole = false;
    std::shared_ptr<AttributedString> whole;
    std::optional<qint64> wordCount;
    // The blocks it was laid out in, so that it is laid out again without being read.
    std::shared_ptr<TextBlockSplit> blocks;
};

// The many changes of one editing pass, kept by what they changed (the pieces of a Replace All,
// the stretches in which a whole text put in place differs from the one it replaced): where each
// piece stands and how long it is on either side, and the side that does not stand in the text,
// its pieces' characters with their attributes one after another in one text. Putting one side in
// takes the other out into its place. A piece costs its characters and three 32-bit numbers, not a
// record and a string of its own.
struct TextEditUndoPieces {
    struct Piece {
        quint32 gap = 0;  // the characters both sides keep since the end of the piece before
        quint32 oldLength = 0;
        quint32 newLength = 0;
    };
    // Adds a piece, as more than one where a number would not fit.
    void add(qsizetype gap, qsizetype oldLength, qsizetype newLength);
    struct Side {
        QString characters;
        AttributeRuns runs;
        // The characters of a range of a text, with their attributes, after those held.
        void append(const AttributedString& text, platform::Range range);
    };
    std::vector<Piece> pieces;
    // The old side while the change stands in the text, the new one while it is undone.
    Side away;
    // The words of the whole text before and after the change, when the counters had them: put
    // back or in again, the counters take the count rather than count the words around each piece.
    std::optional<qint64> oldWordCount;
    std::optional<qint64> newWordCount;
};

// What an undo step changes back and forth: the text and selection of the view that recorded it.
class TextEditUndoTarget {
public:
    virtual ~TextEditUndoTarget() = default;
    // Puts each text in place of its range, in order, without recording a step of its own: the
    // changes of one step are one editing pass.
    struct Replacement {
        platform::Range range;
        TextEditUndoText* text = nullptr;
        // The change's other side, which stood in the range: a whole text is handed to it.
        TextEditUndoText* displaced = nullptr;
        // A change of many pieces, the range from the start of its first to the end of its last:
        // their old sides put back (`back`), or their new sides put in again.
        TextEditUndoPieces* pieces = nullptr;
        bool back = false;
    };
    virtual void applyUndoChanges(const QList<Replacement>& replacements) = 0;
    virtual void setSelectedRange(platform::Range range) = 0;
};

class TextEditUndoCommand : public QUndoCommand {
public:
    struct Change {
        platform::Range before;       // the range replaced, in the text before the change
        TextEditUndoText oldText;
        platform::Range after;        // the range of the new text, in the text after it
        TextEditUndoText newText;
        // A change of many pieces, from the start of the first to the end of the last: its texts
        // are kept here, not in oldText and newText.
        std::shared_ptr<TextEditUndoPieces> pieces;
    };

    TextEditUndoCommand(TextEditUndoTarget* view, bool typing, platform::Range selectionBefore);

    void addChange(Change change) { m_changes.append(std::move(change)); }
    QList<Change>& changes() { return m_changes; }
    bool isEmpty() const { return m_changes.isEmpty(); }
    void setSelectionAfter(platform::Range range) { m_selectionAfter = range; }

    int id() const override { return m_typing ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;

private:
    TextEditUndoTarget* m_view;
    bool m_typing;
    bool m_applied = true;  // the changes were made before the command was pushed
    platform::Range m_selectionBefore;
    platform::Range m_selectionAfter;
    QList<Change> m_changes;
};
