#pragma once
// The edits made to a text since it stood at one moment, composed from its storage's reports:
// every stretch whose characters changed, where it stood then and how long it is now, and the
// stretches whose attributes alone changed. A command given for the text as it stood then (a
// Replace All the writer pressed) carries its pieces through them: a piece that no edit reached
// moves with the text, and one that an edit reached holds what the writer made of it since, so
// the command leaves it alone.

#include "editor/text/TextStorage.h"
#include "platform/Range.h"

#include <QList>

#include <vector>

class TextEditTrail {
public:
    // Starts from the storage's text as it stands.
    explicit TextEditTrail(const TextStorage& storage);

    // A pass of the storage's edits as it reports them to its observers, in the coordinates after
    // the pass: the mask, the changes of the characters one by one (editedCharacterRanges()), and
    // every stretch the pass edited (editedRanges(); where attributes changed among them).
    void follow(const TextStorage& storage, int editMask, const std::vector<TextStorageEditedRange>& characters,
                const std::vector<TextStorageEditedRange>& edited);
    // Every change of the storage's characters since the start was followed: the trail describes
    // the text as it stands.
    bool follows(const TextStorage& storage) const;
    // Nothing changed since, neither characters nor attributes.
    bool isEmpty() const { return m_changes.empty() && m_attributes.empty(); }

    struct Change {
        platform::Range then;     // the characters replaced, in the text as it stood then
        qsizetype nowLength = 0;  // how many stand in their place now
        friend bool operator==(const Change&, const Change&) = default;
    };
    // In text order; no two touch.
    const std::vector<Change>& changes() const { return m_changes; }
    // Where the characters stayed but their attributes changed, in the text as it stood then; in
    // text order, apart. They may reach into changes of the characters.
    const std::vector<platform::Range>& attributeChanges() const { return m_attributes; }

    // Which of the pieces of the text as it stands now (in order, apart) the edits reached: one
    // that holds characters changed since, or from inside which characters went; an empty one
    // also when an edit only touches it.
    QList<bool> reachedNow(const QList<platform::Range>& pieces) const;

    // The pieces of the text as it stood then (in order, apart, each to be replaced by so many
    // characters), carried to the text as it stands now.
    struct Carried {
        QList<qsizetype> kept;           // the pieces no edit reached, by index
        QList<platform::Range> keptNow;  // where they stand now
        // The stretches of the text as it stood then with every piece replaced that are to hold
        // what stands now, with the kept pieces among it replaced again: each change with the
        // pieces it reached, and each stretch whose attributes changed.
        struct Patch {
            platform::Range replaced;
            platform::Range now;
            QList<qsizetype> kept;  // the kept pieces within, by their place in `kept`
        };
        std::vector<Patch> patches;
    };
    Carried carry(const QList<platform::Range>& pieces, const QList<qsizetype>& replacementLengths) const;

private:
    void followCharacters(const std::vector<TextStorageEditedRange>& edits);
    void followAttributes(const std::vector<TextStorageEditedRange>& edits);

    const TextStorage* m_storage = nullptr;
    quint64 m_generation = 0;
    qsizetype m_length = 0;  // of the text now, as the edits followed make it
    bool m_lost = false;     // a pass came that could not be followed
    std::vector<Change> m_changes;
    std::vector<platform::Range> m_attributes;
};
