#pragma once
// The characters of a text as UTF-16 code units in a gap buffer: an edit next to the previous
// one costs what it inserts, not the length of the text, so typing stays as fast in a 5 MB
// document as in a short note. The whole string is handed out on request (moving the gap to
// the end once); ranges are read without joining the whole text. A snapshot of the text, to be
// read on another thread while this one goes on editing, is made without copying it.

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(const QString& text);
    // A copy shares the characters until either side is edited.
    TextBuffer(const TextBuffer& other);
    TextBuffer& operator=(const TextBuffer& other);
    TextBuffer(TextBuffer&& other) noexcept = default;
    TextBuffer& operator=(TextBuffer&& other) noexcept = default;

    // The text as it stood when the snapshot was made, unchanged by later edits, read on any
    // thread. It shares the buffer's characters and copies only a stretch on each side of the
    // gap: while it lives, edits that write within that stretch (typing and deleting where the
    // last edits were) write in place, and the first edit that would write elsewhere gives the
    // buffer characters of its own, a copy of the whole text. Making one costs the same at any
    // length of text; whoever holds one lets it go as soon as it can.
    // A snapshot that may be taken back (one whose reader can do its work again on the text as it
    // then stands, as a search can) is taken back by such an edit instead: the edit writes in
    // place, and the snapshot, read after that or while it happens, gives nothing.
    class Snapshot {
    public:
        Snapshot() = default;
        qsizetype length() const;
        // The whole text, copied; the one operation meant for another thread. Empty, with
        // *takenBack set, when the snapshot was taken back before the copy was done; a snapshot
        // that may be taken back lets go of the text's characters once it has them.
        QString toString(bool* takenBack = nullptr) const;

    private:
        friend class TextBuffer;
        struct Parts;
        static QString takeBack(bool* takenBack);
        std::shared_ptr<const Parts> m_parts;
    };
    enum class SnapshotUse { Kept, MayBeTakenBack };
    Snapshot snapshot(SnapshotUse use = SnapshotUse::Kept) const;

    qsizetype length() const { return m_buffer.size() - m_gapLength; }
    bool isEmpty() const { return length() == 0; }

    QChar at(qsizetype index) const
    {
        return index < m_gapStart ? m_buffer.at(index) : m_buffer.at(index + m_gapLength);
    }

    // The first index in [from, to) whose character ends a line ("\n", "\r", U+0085, U+2029 and,
    // unless paragraphsOnly, U+2028), or `to`; and the last such index in [from, to), or -1.
    // They read the characters in place, many at a time: a line can be millions long.
    qsizetype indexOfLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const;
    qsizetype lastIndexOfLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const;
    // indexOfLineTerminator(0, length(), false), kept through edits after it: what the
    // document's line ending is read from at every Return.
    qsizetype firstLineTerminator() const;

    // A class of characters: 0xFFFF for the class's characters, 0 for others, computed without
    // branches so that many characters are tested in one vector instruction.
    using CharacterClass = quint16 (*)(char16_t);
    // The end of the run of the class's characters that starts at `from`: the first index from
    // there on whose character is not of the class, or length(). The answers for the last two
    // classes asked about are kept through the edits that leave them true (edits after the run;
    // edits before it, which move it; insertions and removals of the class's own characters
    // within it), so that a run of millions of characters (a line of words) is read once, not
    // at every keystroke in it.
    qsizetype endOfRun(qsizetype from, CharacterClass inRun) const;

    // A copy of the characters of [position, position + count).
    QString mid(qsizetype position, qsizetype count) const;
    // The characters of [position, position + count) without a copy. The view stays valid
    // until the buffer is next edited or asked for another view or for the whole string.
    QStringView view(qsizetype position, qsizetype count) const;
    // The whole text. A copy made at the first call after an edit and kept until the next one,
    // so that repeated calls cost nothing; the gap stays where the edits are, and the next
    // keystroke does not copy the whole text to make room again.
    QString toString() const;

    void replace(qsizetype position, qsizetype count, QStringView replacement);
    // Makes room for edits now (a copy of a text shared with the string it was made from), so
    // that the first edit does not pay for it.
    void reserveGap();
    // A copy to be kept once this text has moved on (an undo step keeps a text that went): it
    // holds the characters once, where a plain copy holds the buffer and, when one was handed
    // out since the last edit, the whole string besides.
    TextBuffer keptCopy() const;

    friend bool operator==(const TextBuffer& a, const TextBuffer& b);

private:
    qsizetype searchLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const;
    qsizetype searchLastLineTerminator(qsizetype from, qsizetype to, bool paragraphsOnly) const;
    void moveGapTo(qsizetype position) const;
    void ensureGap(qsizetype needed);
    // The buffer's characters, for writing the buffer indexes [from, to). While the buffer is
    // shared with snapshots that do not read them, they are written in place; snapshots that read
    // them and may be taken back are taken back; while the buffer is shared otherwise, it is
    // copied first.
    QChar* writableData(qsizetype from, qsizetype to) const;
    // Whether [from, to) may be written in place, once the snapshots that would read it and may
    // be taken back are taken back.
    bool writableInPlace(qsizetype from, qsizetype to) const;

    // The gap is [m_gapStart, m_gapStart + m_gapLength) of m_buffer; it is moved by const
    // readers too, which never changes the text itself.
    mutable QString m_buffer;
    mutable qsizetype m_gapStart = 0;
    mutable qsizetype m_gapLength = 0;
    // The whole text as toString() last gave it, while no edit came since.
    mutable QString m_whole;
    mutable bool m_wholeIsCurrent = false;
    // The last search for a line ending each way and its answer, while no edit came since. The
    // questions one keystroke asks about its line (where it starts and ends, what lies before
    // it) then read a line of millions of characters once instead of once each.
    struct LineSearch {
        qsizetype from = -1;
        qsizetype to = -1;
        qsizetype found = -1;
        bool paragraphsOnly = false;
    };
    mutable LineSearch m_forward;
    mutable LineSearch m_backward;
    // firstLineTerminator()'s answer, or -1 when not known.
    mutable qsizetype m_firstTerminator = -1;
    // endOfRun()'s last answers, one for each of two classes; none where inRun is null.
    struct Run {
        CharacterClass inRun = nullptr;
        qsizetype from = 0;
        qsizetype end = 0;
    };
    mutable Run m_runs[2];
    void keepRunsThrough(qsizetype position, qsizetype count, QStringView replacement);
    // The snapshots that share m_buffer, each with the buffer indexes [from, to) it copied rather
    // than shared, while no one else shares it (m_sharedOtherwise: a copy of the text, the whole
    // string handed out).
    struct SnapshotWindow {
        std::weak_ptr<const Snapshot::Parts> snapshot;
        const QChar* data = nullptr;
        qsizetype from = 0;
        qsizetype to = 0;
    };
    mutable std::vector<SnapshotWindow> m_snapshotWindows;
    mutable bool m_sharedOtherwise = false;
    void shareOtherwise() const
    {
        m_snapshotWindows.clear();
        m_sharedOtherwise = true;
    }
};
