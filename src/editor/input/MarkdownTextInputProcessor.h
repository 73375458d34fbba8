#pragma once
// The input processor of Markdown documents: turns editing commands into Markdown source. It
// continues lists and block quotes, pairs brackets and quotes, writes emphasis and heading
// markup, inserts link and image placeholders, moves and indents lines, converts line endings,
// and turns pasted or dropped files and URLs into Markdown links.

#include "editor/input/LineMover.h"
#include "editor/input/MarkdownListHelper.h"
#include "editor/input/TextCompletion.h"
#include "editor/view/TextInputProcessor.h"

#include <QUrl>

#include <memory>
#include <optional>

class MarkdownTextAttributesProcessor;
class TextHost;
class TextStorage;

class MarkdownTextInputProcessor : public TextInputProcessor {
public:
    // Neither the view nor the storage is owned; both outlive the processor.
    MarkdownTextInputProcessor(TextHost& textView, TextStorage& textStorage);
    ~MarkdownTextInputProcessor() override;

    TextHost& textView() const { return *m_textView; }
    TextStorage& textStorage() const { return *m_textStorage; }
    TextCompletion& textCompletion() { return m_textCompletion; }
    MarkdownTextAttributesProcessor* attributesProcessor() const { return m_attributesProcessor.get(); }
    MarkdownListHelper& listHelper() { return m_listHelper; }

    // --- The editing interface -------------------------------------------------------------
    bool handleInsertText(const QString& text) override;
    void handleDidChangeSelectionRange(platform::Range range) override;
    bool handleInsertBulletedList() override;
    bool handleInsertNumberedList() override;
    bool handleToggleListType() override;
    bool handleIncreaseQuoteLevel() override;
    bool handleDecreaseQuoteLevel() override;
    bool handleInsertLinkPlaceholder() override;
    bool handleInsertImagePlaceholder() override;
    bool handleInsertHardLineBreak() override;
    bool handleChangeFont(FontManager& fontManager) override;
    bool handleModifyFont(QObject* sender) override;
    bool handleReadSelectionFromPasteboard(const QMimeData* pasteboard, const QString& type) override;
    void handleDidReadSelectionFromPasteboard() override;
    bool handleDraggingOperation(const DraggingInfo& info) override;
    void handleConcludeDragOperation() override;
    bool handleInsertTab() override;
    bool handleInsertBacktab() override;
    bool handleInsertNewline() override;
    bool handleInsertTabIgnoringFieldEditor() override;
    bool handleInsertNewlineIgnoringFieldEditor() override;
    bool handleDeleteForward() override { return false; }
    bool handleDeleteBackwards() override;
    void handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes) override;
    void handleThemeChange() override;
    void handleDidChangeText() override;
    void handleDidFinishFirstLayout() override;
    TextAttributes handleTemporaryAttributesAtCharacterIndex(qsizetype characterIndex,
                                                             const TextAttributes& base) override;
    QStringList writablePasteboardTypes() override;
    bool handleMoveSelectionUp() override;
    bool handleMoveSelectionDown() override;
    bool handleIndentSelection() override;
    bool handleOutdentSelection() override;
    void setSmartPairs(bool enabled) override;
    bool handleConvertLineEndings() override;
    void handleTypographyChanges(QObject* sender) override;

    // --- Lists at the caret (outcome codes of the list helper) ------------------------------
    static bool handleOutcome(quint64 outcome);
    quint64 toggleListTypeAtCurrentLine();
    quint64 moveListItemAtCurrentLineUp();
    quint64 moveListItemAtCurrentLineDown();
    quint64 increaseListLevelAtCurrentLineWithInput(quint64 input, bool force);
    quint64 decreaseListLevelAtCurrentLineWithInput(quint64 input, bool force);
    // The line holding the range; an empty range at its end, before its line ending.
    platform::Range rangeBeginningAtLineWrappingRange(platform::Range range) const;
    platform::Range rangeAtEndOfLineWrappingRange(platform::Range range) const;
    // The first character that is neither a space nor a tab; the length when there is none.
    static qsizetype locationOfFirstValidCharacterInString(const QString& string);

    // --- Links, paste and drop ---------------------------------------------------------------
    // Link formats: title slot first, target second.
    static QString linkFormat() { return QStringLiteral("[%@](%@)"); }
    static QString imageFormat() { return QStringLiteral("![%@](%@)"); }
    // The range to select after inserting an empty or built link, or not found when the
    // selection spans lines.
    platform::Range insertPlaceholder(const QString& format, qsizetype startLocation);
    // Inserts it and selects that range, or beeps when the selection spans lines.
    bool placePlaceholder(const QString& format, qsizetype startLocation);
    // A link with the text as target when it is a URL (isURL set), else as title.
    QString linkWithPlaceholder(const QString& format, const std::optional<QString>& text, bool* isURL) const;
    bool processPasteboard(const QMimeData* pasteboard, const QString& type, bool extractURL);
    std::optional<QString> stringFromPasteboardWithFilenames(const QMimeData* pasteboard,
                                                             platform::Range* insertionRange) const;
    std::optional<QString> stringFromPasteboardWithURL(const QMimeData* pasteboard,
                                                       platform::Range* insertionRange) const;
    std::optional<QString> stringFromPasteboardWithString(const QMimeData* pasteboard, const QString& type,
                                                          platform::Range* insertionRange, bool extractURL) const;
    QString stringFromPastedURLs(const QList<QUrl>& urls, const QString& titlePlaceholder,
                                 platform::Range* insertionRange) const;

private:
    QString lineEnding() const;
    // Moves a caret that stands in or next to a run of emphasis marks to the side of the run
    // where a line break leaves every mark on its line.
    void keepEmphasisMarksOnTheirLine();
    static bool isPlainStringType(const QString& type);

    TextHost* m_textView;
    TextStorage* m_textStorage;
    TextCompletion m_textCompletion;
    std::unique_ptr<MarkdownTextAttributesProcessor> m_attributesProcessor;
    MarkdownListHelper m_listHelper;
    LineMover m_lineMover;
};
