#pragma once
// The per-format editing interface that the text view drives: the view hands every edit,
// formatting command, paste, copy and drop to its processor first. Every operation is
// optional. The view asks implements() before each call, because some behaviours depend on
// whether an operation exists, not on its answer; a missing operation, and a flag answer of
// false, both leave the view to do its ordinary work.

#include "editor/text/TextAttributes.h"
#include "platform/Range.h"

#include <QPointF>
#include <QStringList>
#include <QVariantList>

#include <bitset>
#include <initializer_list>

class FontManager;
class QAction;
class QFont;
class QMimeData;
class QObject;

// What a drop carries: the dragged data, where it is over the view (view coordinates), and
// whether the drag started in the same view.
struct DraggingInfo {
    const QMimeData* pasteboard = nullptr;
    QPointF location;
    bool sourceIsThisView = false;
};

class TextInputProcessor {
public:
    enum class Operation : int {
        HandleInsertText,
        HandleDidChangeSelectionRange,
        HandleInsertBulletedList,
        HandleInsertNumberedList,
        HandleToggleListType,
        HandleInsertHighlight,
        HandleIncreaseQuoteLevel,
        HandleDecreaseQuoteLevel,
        HandleInsertLinkPlaceholder,
        HandleInsertImagePlaceholder,
        HandleInsertHardLineBreak,
        HandleChangeFont,
        HandleDidChangeFont,
        HandleModifyFont,
        HandleReadSelectionFromPasteboard,
        HandleDidReadSelectionFromPasteboard,
        HandleWriteSelectionToPasteboard,
        HandlePrepareForDragOperation,
        HandleDraggingOperation,
        HandleConcludeDragOperation,
        HandleAlignLeft,
        HandleAlignCenter,
        HandleAlignRight,
        HandleAlignJustified,
        HandleInsertTab,
        HandleInsertBacktab,
        HandleInsertNewline,
        HandleInsertTabIgnoringFieldEditor,
        HandleInsertNewlineIgnoringFieldEditor,
        HandleDeleteForward,
        HandleDeleteBackwards,
        HandleDidDeleteBackwards,
        HandleApplyNewFont,
        HandleThemeChange,
        HandleDidChangeText,
        HandleDidFinishFirstLayout,
        HandleTemporaryAttributesAtCharacterIndex,
        HandleTypingAttributesWithBaseAttributes,
        WritablePasteboardTypes,
        HandleMoveSelectionUp,
        HandleMoveSelectionDown,
        HandleIndentSelection,
        HandleOutdentSelection,
        HandleIncreaseFirstLineIndent,
        HandleDecreaseFirstLineIndent,
        SetSmartPairs,
        HandleConvertLineEndings,
        HandleTypographyChanges,
        HandleToggleLigatures,
        HandleValidateMenuItem,
        Count
    };

    virtual ~TextInputProcessor() = default;

    // Whether the processor has the operation at all.
    bool implements(Operation operation) const { return m_implemented.test(std::size_t(operation)); }

    virtual bool handleInsertText(const QString& text) { return false; }
    virtual void handleDidChangeSelectionRange(platform::Range range) {}
    virtual bool handleInsertBulletedList() { return false; }
    virtual bool handleInsertNumberedList() { return false; }
    virtual bool handleToggleListType() { return false; }
    virtual bool handleInsertHighlight() { return false; }
    virtual bool handleIncreaseQuoteLevel() { return false; }
    virtual bool handleDecreaseQuoteLevel() { return false; }
    virtual bool handleInsertLinkPlaceholder() { return false; }
    virtual bool handleInsertImagePlaceholder() { return false; }
    virtual bool handleInsertHardLineBreak() { return false; }
    // The font manager carries the trait command in progress in its tag.
    virtual bool handleChangeFont(FontManager& fontManager) { return false; }
    virtual void handleDidChangeFont() {}
    virtual bool handleModifyFont(QObject* sender) { return false; }
    virtual bool handleReadSelectionFromPasteboard(const QMimeData* pasteboard, const QString& type) { return false; }
    virtual void handleDidReadSelectionFromPasteboard() {}
    virtual bool handleWriteSelectionToPasteboard(QMimeData* pasteboard, const QString& type) { return false; }
    virtual void handlePrepareForDragOperation() {}
    virtual bool handleDraggingOperation(const DraggingInfo& info) { return false; }
    virtual void handleConcludeDragOperation() {}
    virtual bool handleAlignLeft() { return false; }
    virtual bool handleAlignCenter() { return false; }
    virtual bool handleAlignRight() { return false; }
    virtual bool handleAlignJustified() { return false; }
    virtual bool handleInsertTab() { return false; }
    virtual bool handleInsertBacktab() { return false; }
    virtual bool handleInsertNewline() { return false; }
    // When implemented it alone handles Option-Tab; its answer is not consulted.
    virtual bool handleInsertTabIgnoringFieldEditor() { return false; }
    virtual bool handleInsertNewlineIgnoringFieldEditor() { return false; }
    virtual bool handleDeleteForward() { return false; }
    virtual bool handleDeleteBackwards() { return false; }
    virtual void handleDidDeleteBackwards() {}
    virtual void handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes) {}
    virtual void handleThemeChange() {}
    virtual void handleDidChangeText() {}
    virtual void handleDidFinishFirstLayout() {}
    virtual TextAttributes handleTemporaryAttributesAtCharacterIndex(qsizetype characterIndex, const TextAttributes& base)
    {
        return base;
    }
    virtual TextAttributes handleTypingAttributesWithBaseAttributes(const TextAttributes& base) { return base; }
    virtual QStringList writablePasteboardTypes() { return {}; }
    virtual bool handleMoveSelectionUp() { return false; }
    virtual bool handleMoveSelectionDown() { return false; }
    virtual bool handleIndentSelection() { return false; }
    virtual bool handleOutdentSelection() { return false; }
    virtual bool handleIncreaseFirstLineIndent() { return false; }
    virtual bool handleDecreaseFirstLineIndent() { return false; }
    virtual void setSmartPairs(bool enabled) {}
    virtual bool handleConvertLineEndings() { return false; }
    virtual void handleTypographyChanges(QObject* sender) {}
    // Declared only; the view never sends these two.
    virtual void handleToggleLigatures() {}
    virtual bool handleValidateMenuItem(QAction* item) { return false; }

protected:
    // A processor names, in its constructor, the operations it implements.
    void setImplemented(std::initializer_list<Operation> operations)
    {
        for (Operation operation : operations)
            m_implemented.set(std::size_t(operation));
    }

private:
    std::bitset<std::size_t(Operation::Count)> m_implemented;
};
