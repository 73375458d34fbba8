#pragma once
// The document's text: an attributed string that brackets its edits, reports what changed
// (characters or attributes, the range, the change in length) to its delegate and to the
// layout managers that show it, and tells its counters before and after every replacement
// of characters.

#include "editor/text/AttributedString.h"
#include "editor/text/TextBlocks.h"
#include "editor/text/TextChangeMap.h"

#include <QList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TextCounters;
class TextStorage;

// What was edited in a pass.
enum TextStorageEditMask : int {
    TextStorageEditedAttributes = 1,
    TextStorageEditedCharacters = 2,
};

// One edit of a pass as the storage reports it: the range it covers in the coordinates after
// the pass, and how much it changed the length by.
struct TextStorageEditedRange {
    platform::Range range;
    qsizetype changeInLength = 0;
    friend bool operator==(const TextStorageEditedRange&, const TextStorageEditedRange&) = default;
};

// Told at the end of every editing pass, before the layout is brought up to date.
class TextStorageDelegate {
public:
    virtual ~TextStorageDelegate() = default;
    virtual void textStorageWillProcessEditing(TextStorage& storage) {}
    virtual void textStorageDidProcessEditing(TextStorage& storage) {}
};

// Told after the delegate, with the whole pass: the layout managers, and through them the views.
class TextStorageObserver {
public:
    virtual ~TextStorageObserver() = default;
    virtual void textStorageEdited(TextStorage& storage, int editMask, platform::Range newRange,
                                   qsizetype changeInLength, platform::Range invalidatedRange) = 0;
};

class TextStorage : public AttributedString {
public:
    TextStorage() = default;
    explicit TextStorage(const QString& string, const TextAttributes& attributes = {});
    explicit TextStorage(const AttributedString& string);
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;
    ~TextStorage() override;

    // The inner text. The storage is its own text; replacing it reports nothing.
    const AttributedString& text() const { return *this; }
    void setText(const AttributedString& text)
    {
        ++m_changeGeneration;
        assignWithoutReporting(text);
        reserveEditingRoom();
    }

    // Replaces the whole text. When that is the first change of characters of its pass, the
    // pass keeps the text that went, for whoever holds a place in it (wholeTextChanges).
    void setAttributedString(const AttributedString& string);
    // The same with a text read elsewhere and the blocks it was split into there. The storage
    // keeps them for a layout to take while its text is that very text: its next edit of
    // characters drops them.
    void setAttributedString(const AttributedString& string, std::shared_ptr<TextBlockSplit> blocks);
    // The same with a text no one else holds on to (an undo step's): its characters are taken over.
    void setAttributedString(AttributedString&& string, std::shared_ptr<TextBlockSplit> blocks);
    // While the observers (the layouts, and through them the views) are told of a pass that put
    // a whole text in place of another (a reading taken in, a revert, another program's version
    // taken, a Replace All made aside, the undo of one): where the characters of the text that
    // went stand now. The two texts are compared when this is first asked for, unless whoever
    // put the text in place offered a comparison made elsewhere. Null for every other pass.
    const TextChangeMap* wholeTextChanges();
    // A comparison of the text as it stands with a text that may be put in its place whole next
    // (made on the thread that read it), taken by that pass when no change of the characters came
    // between and the lengths agree; dropped at the next change otherwise.
    void offerWholeTextChanges(std::shared_ptr<const TextChangeMap> changes);
    // The comparison offered, while it is one of the text as it stands with a text of that length.
    const TextChangeMap* offeredWholeTextChanges(qsizetype lengthAfter) const;
    // The blocks of the whole text for blocks of at most maximumBlockLength characters, when they
    // came with it; handed out once (the first layout takes them), empty otherwise.
    std::vector<TextBlock> takeTextBlocks(qsizetype maximumBlockLength);
    // While asked for, a pass that replaces the whole text leaves the blocks the text that went
    // was laid out in here, handed over by its layout: whoever keeps that text (an undo step) has
    // it laid out again without reading it. Taken once.
    void setKeepsDisplacedBlocks(bool keeps) { m_keepsDisplacedBlocks = keeps; }
    bool keepsDisplacedBlocks() const { return m_keepsDisplacedBlocks; }
    void setDisplacedBlocks(std::shared_ptr<TextBlockSplit> blocks) { m_displacedBlocks = std::move(blocks); }
    std::shared_ptr<TextBlockSplit> takeDisplacedBlocks() { return std::exchange(m_displacedBlocks, {}); }

    // Moves with every change of the characters, whatever makes it (typing, undo, a file read
    // in its place, a conversion): whatever was computed from the text holds only while it
    // stands where it stood then.
    quint64 changeGeneration() const { return m_changeGeneration; }

    TextCounters* textCounters() const { return m_counters; }
    void setTextCounters(TextCounters* counters) { m_counters = counters; }
    // The attached counters' counts; 0 without counters.
    qint64 wordCount() const;
    qint64 characterCount() const;

    TextStorageDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextStorageDelegate* delegate) { m_delegate = delegate; }
    void addObserver(TextStorageObserver* observer);
    void removeObserver(TextStorageObserver* observer);

    void beginEditing() override;
    void endEditing() override;
    bool isEditing() const { return m_editingDepth > 0; }

    // Records an edit of the pass (the range in the coordinates before it); processed at once
    // outside an editing pass.
    void edited(int editMask, platform::Range range, qsizetype changeInLength);
    // During processing: what the pass changed, in the coordinates after it.
    int editedMask() const { return m_editedMask; }
    platform::Range editedRange() const { return m_editedRange; }
    qsizetype changeInLength() const { return m_changeInLength; }
    // During processing and while the observers are told: the pass's edits one by one, in text
    // order and apart, in the coordinates after the pass; editedRange() is their union. A pass
    // that replaces thousands of pieces far apart is told as those pieces, not as the stretch
    // between the first and the last. Edits that touch or overlap are joined; so are the ones
    // after an edit that comes back before many, when the pass has moved many already.
    const std::vector<TextStorageEditedRange>& editedRanges() const
    {
        return m_reportedRanges ? *m_reportedRanges : m_editedRanges;
    }
    // The same for the changes of the characters alone, each as it was made: nothing is joined
    // but what touches or overlaps, so the characters between two of them stood side by side
    // before the pass too. What holds places in the text for longer than a pass (a Replace All on
    // its way) follows these. editedRanges() itself where it says as much; otherwise made from
    // the pass's edits when first asked for, at a cost of about n log n for n edits.
    const std::vector<TextStorageEditedRange>& editedCharacterRanges() const;

protected:
    void willReplaceCharacters(platform::Range range, qsizetype replacementLength) override;
    void didReplaceCharacters(platform::Range range, qsizetype replacementLength, bool withAttributes) override;
    void didChangeAttributes(platform::Range range) override;

private:
    // Keeps the text about to go for the pass that replaces it whole (wholeTextChanges).
    void willReplaceWholeText();
    void processEditing();
    void noteEditedRange(platform::Range range, qsizetype changeInLength);

    // A pass that put a whole text in place of another: the text that went, the generation the
    // pass ended at, and the comparison once made or offered.
    struct WholeTextChange {
        AttributedString::Snapshot before;
        quint64 generationAfter = 0;
        std::shared_ptr<const TextChangeMap> changes;
    };

    std::shared_ptr<TextBlockSplit> m_blocks;
    bool m_keepsDisplacedBlocks = false;
    std::shared_ptr<TextBlockSplit> m_displacedBlocks;
    quint64 m_changeGeneration = 0;
    TextCounters* m_counters = nullptr;
    TextStorageDelegate* m_delegate = nullptr;
    QList<TextStorageObserver*> m_observers;
    int m_editingDepth = 0;
    bool m_processing = false;
    int m_editedMask = 0;
    platform::Range m_editedRange;
    qsizetype m_changeInLength = 0;
    std::vector<TextStorageEditedRange> m_editedRanges;
    // How many ranges the pass's edits have moved so far.
    qsizetype m_movedRanges = 0;
    // The pass's changes of the characters as they came, each in the text as it stood then, and
    // whether its ranges join more than these (attributes set, or edits joined to bound the
    // cost of moving them).
    struct CharacterEdit {
        qsizetype location = 0;
        qsizetype length = 0;
        qsizetype newLength = 0;
    };
    struct CharacterEdits {
        std::vector<CharacterEdit> edits;
        bool rangesJoinMore = false;
        mutable std::optional<std::vector<TextStorageEditedRange>> exact;  // once made
    };
    CharacterEdits m_characterEdits;
    // Every edit of the pass so far changed characters after all the ones before it, apart from
    // them: the edited ranges are those edits as they were made, and the edits are not kept twice
    // (a pass of hundreds of thousands of pieces would write megabytes more). They are made from
    // the ranges when the first edit that is not such an edit comes.
    bool m_characterEditsAreRanges = true;
    const CharacterEdits* m_reportedCharacterEdits = nullptr;
    // The counters changed within the pass and have not posted it yet.
    bool m_countersToPost = false;
    // The ranges of the pass whose observers are being told.
    const std::vector<TextStorageEditedRange>* m_reportedRanges = nullptr;
    // The pass has changed characters already.
    bool m_passChangedCharacters = false;
    std::optional<WholeTextChange> m_wholeTextChange;
    // The same for the pass whose observers are being told.
    WholeTextChange* m_reportedWholeTextChange = nullptr;
    std::shared_ptr<const TextChangeMap> m_offeredChanges;
    quint64 m_offeredGeneration = 0;
};
