#pragma once
// The input processor of rich-text documents. Formatting stays with the text system: lists are
// text lists in paragraph styles with their markers ("\t<marker>\t") in the text, highlight and
// indents are attributes of the rich-text attributes processor. It shares smart pairs and the
// line moves with the Markdown processor, copies RTF, and pastes RTF and, through the reader the
// application gives it, HTML.

#include "editor/attributes/RTFAttributesProcessor.h"
#include "editor/input/LineMover.h"
#include "editor/input/TextCompletion.h"
#include "editor/text/AttributedString.h"
#include "editor/view/TextInputProcessor.h"

#include <functional>
#include <memory>
#include <optional>

class TextHost;
class TextStorage;

class RTFTextInputProcessor : public TextInputProcessor {
public:
    // Neither the view nor the storage is owned; both outlive the processor.
    RTFTextInputProcessor(TextHost& textView, TextStorage& textStorage);
    ~RTFTextInputProcessor() override;

    // Reads pasted HTML into rich text. The reader lives with the exports, above the editor, so
    // the application hands it in; without one, pasted HTML is read as its plain text.
    using HTMLReader = std::function<std::optional<AttributedString>(const QString& html)>;
    void setHTMLReader(HTMLReader reader) { m_htmlReader = std::move(reader); }

    TextHost& textView() const { return *m_textView; }
    TextStorage& textStorage() const { return *m_textStorage; }
    RTFAttributesProcessor* attributesProcessor() const { return m_attributesProcessor.get(); }
    TextCompletion& textCompletion() { return m_textCompletion; }

    // --- The editing interface -------------------------------------------------------------
    bool handleInsertText(const QString& text) override;
    void handleDidChangeSelectionRange(platform::Range range) override;
    bool handleDeleteBackwards() override;
    void setSmartPairs(bool enabled) override;
    bool handleInsertHighlight() override;
    bool handleInsertLinkPlaceholder() override;
    bool handleReadSelectionFromPasteboard(const QMimeData* pasteboard, const QString& type) override;
    bool handleWriteSelectionToPasteboard(QMimeData* pasteboard, const QString& type) override;
    bool handleInsertTabIgnoringFieldEditor() override;
    void handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes) override;
    void handleThemeChange() override;
    TextAttributes handleTypingAttributesWithBaseAttributes(const TextAttributes& base) override;
    void handleDidDeleteBackwards() override;
    TextAttributes handleTemporaryAttributesAtCharacterIndex(qsizetype characterIndex,
                                                             const TextAttributes& base) override;
    bool handleInsertNewline() override;
    bool handleInsertBulletedList() override;
    bool handleInsertNumberedList() override;
    bool handleToggleListType() override;
    bool handleMoveSelectionUp() override;
    bool handleMoveSelectionDown() override;
    bool handleIndentSelection() override;
    bool handleOutdentSelection() override;
    bool handleIncreaseFirstLineIndent() override;
    bool handleDecreaseFirstLineIndent() override;

    // --- Lists ---------------------------------------------------------------------------------
    // Makes the selected paragraphs a list, or takes them out of theirs when every line already
    // carries a marker; the caret goes where the answer of the insert or remove says.
    bool insertOrRemoveListWithMarker(const QString& markerFormat);
    // Both answer the caret position.
    qsizetype insertListForRange(platform::Range range, const QString& markerFormat);
    qsizetype removeListForRange(platform::Range range);
    AttributedString addTextListToAttributedString(const AttributedString& text, platform::Range range,
                                                   const QString& markerFormat) const;
    std::optional<AttributedString> createTextListItemWithContent(const std::optional<AttributedString>& line,
                                                                  const QString& marker) const;
    AttributedString removeTextListFromAttributedString(const AttributedString& text, platform::Range range) const;

    // --- Indents ------------------------------------------------------------------------------
    // 1 indents, 0 outdents: list items nest and un-nest; other paragraphs change their
    // first-line indent, and their head indent too when the selection spans visual lines.
    void shiftSelectionToDirection(int direction);

    // What the platform's text view does with lists on its own: Return in a list item starts
    // the next item with its marker (or ends the list on an empty item), and a backward delete
    // right after a marker takes the item out of its list. Both renumber the items after it.
    bool continueListOnNewline();
    bool leaveListOnDeleteBackward();

private:
    using ListChange = std::function<QList<TextList>(const QList<TextList>& lists, platform::Range paragraph)>;
    // Gives each paragraph of the range the lists the change answers and writes the markers of
    // its list lines again for their new lists and numbers: one edit, one undo step.
    void relistParagraphs(platform::Range range, const ListChange& change);
    void nestListItems(bool deeper);
    // Writes the markers of the list around the index again (its numbers follow the items).
    void renumberListAt(qsizetype index);
    bool beepOnEmptyText();

    TextHost* m_textView;
    TextStorage* m_textStorage;
    std::unique_ptr<RTFAttributesProcessor> m_attributesProcessor;
    TextCompletion m_textCompletion;
    LineMover m_lineMover;
    HTMLReader m_htmlReader;
};
