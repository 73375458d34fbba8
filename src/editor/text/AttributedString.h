#pragma once
// Text with attributes: UTF-16 characters (line endings kept exactly as given) and attribute
// runs over them. Ranges are platform::Range in UTF-16 code units. TextStorage derives from it
// and reports every change; the hooks below are where it does so.

#include "editor/text/AttributeRuns.h"
#include "editor/text/TextAttributes.h"
#include "editor/text/TextBuffer.h"
#include "platform/Range.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const QString& string, const TextAttributes& attributes = {});
    AttributedString(const AttributedString& other) = default;
    AttributedString& operator=(const AttributedString& other) = default;
    AttributedString(AttributedString&& other) noexcept = default;
    AttributedString& operator=(AttributedString&& other) noexcept = default;
    virtual ~AttributedString() = default;

    qsizetype length() const { return m_text.length(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    // The whole text. Cheap to call repeatedly; edits after the call do not change the copy.
    QString string() const { return m_text.toString(); }
    QChar characterAt(qsizetype index) const { return m_text.at(index); }
    QString substring(platform::Range range) const { return m_text.mid(range.location, range.length); }
    // The characters of the range without a copy; valid until the next call on this text.
    QStringView view(platform::Range range) const { return m_text.view(range.location, range.length); }

    TextAttributes attributesAtIndex(qsizetype index, platform::Range* effectiveRange = nullptr) const;
    TextAttributes attributesAtIndex(qsizetype index, platform::Range* longestEffectiveRange,
                                     platform::Range rangeLimit) const;
    QVariant attributeAtIndex(const QString& name, qsizetype index, platform::Range* effectiveRange = nullptr) const;
    // The attribute's value and the longest range within the limit over which it is the same.
    QVariant attributeAtIndex(const QString& name, qsizetype index, platform::Range* longestEffectiveRange,
                              platform::Range rangeLimit) const;

    using AttributesBlock = std::function<void(const TextAttributes&, platform::Range, bool& stop)>;
    using AttributeBlock = std::function<void(const QVariant&, platform::Range, bool& stop)>;
    void enumerateAttributes(platform::Range range, const AttributesBlock& block) const;
    // Runs of one attribute: neighbouring runs with the same value (or both without it) are one.
    void enumerateAttribute(const QString& name, platform::Range range, const AttributeBlock& block) const;

    AttributedString attributedSubstring(platform::Range range) const;

    // The text as it stands, unchanged by later edits, to be read on another thread while this
    // one goes on editing. Its characters are not copied (see TextBuffer::Snapshot); its
    // attribute runs are, when asked for, and without them it has none.
    class Snapshot {
    public:
        qsizetype length() const { return m_text.length(); }
        // The whole text as an attributed string of its own; may be called on any thread. Empty,
        // with *takenBack set, when the snapshot was taken back (see TextBuffer::Snapshot).
        AttributedString attributedString(bool* takenBack = nullptr) const;
        // Its characters alone, copied; may be called on any thread. Empty, with *takenBack set,
        // when the snapshot was taken back (see TextBuffer::Snapshot).
        QString string(bool* takenBack = nullptr) const { return m_text.toString(takenBack); }

    private:
        friend class AttributedString;
        TextBuffer::Snapshot m_text;
        std::optional<AttributeRuns> m_runs;
    };
    Snapshot snapshot(bool withAttributes, TextBuffer::SnapshotUse use = TextBuffer::SnapshotUse::Kept) const;
    // A copy to be kept once this text has moved on: its characters held once (TextBuffer::keptCopy).
    AttributedString keptCopy() const;
    qsizetype attributeRunCount() const { return m_runs.runCount(); }

    // Editing primitives. New characters from a plain string take the attributes of the first
    // replaced character, or, for an insertion, of the character before it (after it at 0).
    void replaceCharacters(platform::Range range, const QString& string);
    void replaceCharacters(platform::Range range, const AttributedString& string);
    // The range replaced by characters with attributes of their own: runs as long as they are,
    // or one set for all of them. A piece of text kept without a buffer of its own (an undo
    // step's) is put back so.
    void replaceCharacters(platform::Range range, QStringView characters, const AttributeRuns& runs);
    void replaceCharacters(platform::Range range, QStringView characters, const TextAttributes& attributes);
    // The attribute runs of a range, on their own.
    AttributeRuns attributeRuns(platform::Range range) const { return m_runs.slice(range); }
    void setAttributes(const TextAttributes& attributes, platform::Range range);
    void addAttribute(const QString& name, const QVariant& value, platform::Range range);
    void addAttributes(const TextAttributes& attributes, platform::Range range);
    void removeAttribute(const QString& name, platform::Range range);

    void insert(const AttributedString& string, qsizetype location);
    void append(const AttributedString& string);
    void deleteCharacters(platform::Range range);
    // Replaces the whole text. The string's characters are shared rather than copied until one
    // side is edited: a text read on another thread, with its room for edits made there, is
    // taken as it is.
    void setAttributedString(const AttributedString& string);
    // The same with a text no one else holds on to: its characters are taken over, not shared, so
    // that making room for edits in them copies nothing.
    void setAttributedString(AttributedString&& string);
    // Makes the room edits need now rather than at the first edit: where a text is read, so
    // that neither taking it nor the first keystroke copies it.
    void reserveEditingRoom() { m_text.reserveGap(); }

    // Editing passes; the base does nothing with them (TextStorage processes its edits at the
    // end of the outermost pass).
    virtual void beginEditing() {}
    virtual void endEditing() {}

    // Line and paragraph ranges as the text system knows them: a line ends after "\n", "\r",
    // "\r\n", U+0085, U+2028 or U+2029; a paragraph ends at the same, except U+2028.
    platform::Range lineRangeForRange(platform::Range range) const;
    platform::Range paragraphRangeForRange(platform::Range range) const;
    // The paragraph (line-ending characters excluded) and the length of its line ending.
    qsizetype paragraphContentsEnd(qsizetype paragraphStart) const;
    // The first paragraph-ending character in [from, to), or `to`; read many at a time.
    qsizetype indexOfParagraphEnd(qsizetype from, qsizetype to) const { return m_text.indexOfLineTerminator(from, to, true); }
    // Where the first line ends (its first line-ending character), or the length.
    qsizetype firstLineEnd() const { return m_text.firstLineTerminator(); }
    // The end of the run of a class's characters that starts at `from` (see TextBuffer).
    qsizetype endOfRun(qsizetype from, TextBuffer::CharacterClass inRun) const { return m_text.endOfRun(from, inRun); }

    friend bool operator==(const AttributedString& a, const AttributedString& b);

protected:
    // Hooks for the text storage: characters are about to be replaced / were replaced (with
    // attributes of their own when withAttributes), and attributes of a range changed.
    virtual void willReplaceCharacters(platform::Range range, qsizetype replacementLength) {}
    virtual void didReplaceCharacters(platform::Range range, qsizetype replacementLength, bool withAttributes) {}
    virtual void didChangeAttributes(platform::Range range) {}
    // Replaces everything without calling the hooks.
    void assignWithoutReporting(const AttributedString& other)
    {
        m_text = other.m_text;
        m_runs = other.m_runs;
    }

private:
    platform::Range textRange(bool paragraphsOnly, platform::Range range) const;
    void modifyAttributes(platform::Range range, const std::function<void(TextAttributes&)>& change);

    TextBuffer m_text;
    AttributeRuns m_runs;
};

// Whether a character ends a line (paragraphsOnly: U+2028 does not end a paragraph).
inline bool isLineTerminator(QChar c, bool paragraphsOnly = false)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0x0085 || (!paragraphsOnly && u == 0x2028);
}
