#pragma once
// The editor view: a scroll area that paints the visible paragraphs of its text storage and
// owns the caret, the selection, marked text from input methods, mouse and keyboard, drag and
// drop and the clipboard. Every insertion, deletion, tab, newline, paste, drop and formatting
// command goes to the installed input processor first; the view does its standard work when
// the processor lacks the operation or answers false. Undo runs through one QUndoStack, one
// step per key event or command, with typing coalesced.

#include "editor/fonts/FontManager.h"
#include "editor/layout/QIClipView.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextEditUndoCommand.h"
#include "editor/view/TextHost.h"
#include "editor/view/TextInputProcessor.h"
#include "editor/view/TextSubstitutions.h"
#include "editor/view/TextViewDelegates.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QKeyEvent;
class QMenu;
class QMimeData;
class QUndoStack;
class TextFinder;
class TextSpelling;

// Posted when an editing switch (smart quotes, dashes, spelling ...) is stored; every open view
// takes the stored switches again, so a change anywhere reaches every window.
inline const QString TextViewSwitchesDidChangeNotification = QStringLiteral("QuilloTextViewSwitchesDidChangeNotification");
class TextFocus;

// One entry of the selection history: the selection and the expansion step before a step.
struct UndoCommand {
    platform::Range range;
    qint64 granularity = 0;
};

class TextView : public QAbstractScrollArea,
                 public TextHost,
                 public LayoutManagerClient,
                 public FontCommandResponder,
                 private TextEditUndoTarget {
    Q_OBJECT

public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // --- Text stack --------------------------------------------------------------------
    TextStorage* textStorage() const override { return m_storage; }
    // Shows another storage (not owned); the view's layout manager follows it.
    void setTextStorage(TextStorage* storage);
    QuilloLayoutManager* layoutManager() const override { return m_layoutManager.get(); }
    QIClipView& clipView() { return m_clipView; }
    // Lays the clip view out again (after its values changed).
    void updateClipViewGeometry();
    // The clip view's frame for a view of this size, as the next layout would make it; a hidden
    // view lays itself out only when it shows again.
    QRectF clipFrameForSize(const QSize& size) const;
    QUndoStack* undoStack() const { return m_undoStack; }
    // The document's undo stack (not owned); the view keeps its own until one is set.
    void setUndoStack(QUndoStack* stack);

    // --- Fields of the view ------------------------------------------------------------
    TextViewFormattingDelegate* formattingDelegate() const { return m_formattingDelegate; }
    void setFormattingDelegate(TextViewFormattingDelegate* delegate) { m_formattingDelegate = delegate; }
    TextInputProcessor* inputProcessor() const { return m_processor.get(); }
    void setInputProcessor(std::unique_ptr<TextInputProcessor> processor);
    // Reads pasted HTML; the plain paste of a clipboard that holds HTML alone takes its text.
    using HTMLReader = std::function<std::optional<AttributedString>(const QString& html)>;
    void setHTMLReader(HTMLReader reader) { m_htmlReader = std::move(reader); }
    const QList<UndoCommand>& undoCommands() const { return m_undoCommands; }
    qint64 selectionGranularity() const { return m_selectionGranularity; }
    qint64 documentFormat() const { return m_documentFormat; }
    void setDocumentFormat(qint64 format) { m_documentFormat = format; }
    bool isInTypewriterMode() const override { return m_typewriterMode; }
    void setIsInTypewriterMode(bool on) { m_typewriterMode = on; }
    TextFocus* textFocus() const { return m_textFocus; }
    // The focus mode this view drives; it is given this view, and a focus left is given none.
    void setTextFocus(TextFocus* focus);

    // --- Settings switches: applied, then stored for every view ----------------------------
    // Grammar, link and data detection, text replacement, spelling correction and smart
    // insert-delete have no engine on this platform; their switches are kept and stored.
    bool smartInsertDeleteEnabled() const { return m_smartInsertDelete; }
    void setSmartInsertDeleteEnabled(bool on);
    bool automaticQuoteSubstitutionEnabled() const { return m_quoteSubstitution; }
    void setAutomaticQuoteSubstitutionEnabled(bool on);
    bool automaticDashSubstitutionEnabled() const { return m_dashSubstitution; }
    void setAutomaticDashSubstitutionEnabled(bool on);
    bool automaticLinkDetectionEnabled() const { return m_linkDetection; }
    void setAutomaticLinkDetectionEnabled(bool on);
    bool automaticTextReplacementEnabled() const { return m_textReplacement; }
    void setAutomaticTextReplacementEnabled(bool on);
    bool continuousSpellCheckingEnabled() const { return m_spellChecking; }
    void setContinuousSpellCheckingEnabled(bool on);
    bool grammarCheckingEnabled() const { return m_grammarChecking; }
    void setGrammarCheckingEnabled(bool on);
    bool automaticDataDetectionEnabled() const { return m_dataDetection; }
    void setAutomaticDataDetectionEnabled(bool on);
    bool automaticSpellingCorrectionEnabled() const { return m_spellingCorrection; }
    void setAutomaticSpellingCorrectionEnabled(bool on);
    void setSmartPairsEnabled(QObject* sender);
    // Takes every switch from the settings store again.
    void reloadSwitches();
    // A dictionary is there for continuous spell checking.
    static bool spellCheckingAvailable();
    TextSpelling* spelling() const { return m_spelling; }

    // --- Theme and fonts ------------------------------------------------------------------
    void updateResourcesAndApplyChanges(bool apply);
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor insertionPointColor() const { return m_insertionPointColor; }
    QColor selectedTextBackgroundColor() const { return m_selectionColor; }
    QColor linkColor() const { return m_linkColor; }
    void fontScaleFactorDidChange();
    void applyNewFont(const QFont& font, const QVariantList& oldSizes);
    void didFinishFirstLayout();
    void changeFont(FontManager& manager) override;
    bool handlesModifyFont(QObject* sender) override;
    std::optional<QFont> selectedFont() const override;
    // The font dialog for the selection of rich text.
    void orderFrontFontPanel();
    // Markdown: the heading level (0 body text, 1 to 6) of the selection's line, through the
    // processor's size steps.
    void setHeadingLevel(int level);
    void changeAttributes(QObject* sender);

    // --- Host interface -------------------------------------------------------------------
    platform::Range selectedRange() const override { return m_selectedRange; }
    void setSelectedRange(platform::Range range) override;
    void setSelectedRange(platform::Range range, bool stillSelecting);
    bool shouldChangeTextInRange(platform::Range range, const std::optional<QString>& replacement) override;
    // The same for a replacement of that many characters, which need not be at hand as a string.
    bool shouldChangeTextInRange(platform::Range range, qsizetype replacementLength);
    void didChangeText() override;
    TextAttributes typingAttributes() const override;
    void setTypingAttributes(const TextAttributes& attributes) override
    {
        m_typingAttributes = attributes;
        emit typingAttributesChanged();
    }
    ParagraphStyle defaultParagraphStyle() const override { return m_defaultParagraphStyle; }
    void setDefaultParagraphStyle(const ParagraphStyle& style) override { m_defaultParagraphStyle = style; }
    TextAlignment alignment() const override;
    QFont font() const override;
    void setFont(const QFont& font) override;
    bool isRichText() const override { return m_richText; }
    void setRichText(bool richText) override { m_richText = richText; }
    void beep() override;
    void scrollRangeToVisible(platform::Range range) override;
    QRectF documentVisibleRect() const override;
    QSizeF textContainerInset() const override { return m_inset; }
    void setTextContainerInset(const QSizeF& inset);
    QString representedFilePath() const override;

    // --- Editing commands (each forwarded to the processor first) ----------------------------
    void insertText(const QString& text) override;
    // Text the user typed: inserted as insertText does, then smart quotes and dashes, each
    // substitution an undo step of its own.
    void typeText(const QString& text);
    void insertTab() override;
    void insertBacktab() override;
    void insertNewline() override;
    void insertNewlineIgnoringFieldEditor();
    void insertTabIgnoringFieldEditor();
    void deleteBackward() override;
    void deleteForward() override;
    void deleteToBeginningOfLine();
    void deleteWordBackward();
    void deleteWordForward();
    void cut();
    void copy();
    void paste();
    void undo();
    void redo();
    void alignLeft();
    void alignCenter();
    void alignRight();
    void alignJustified();
    void insertBulletedList();
    void insertNumberedList();
    void toggleListType();
    void increaseQuoteLevel();
    void decreaseQuoteLevel();
    void insertLinkPlaceholder();
    void insertImagePlaceholder();
    void insertHardLineBreak();
    void moveSelectionUp();
    void moveSelectionDown();
    void indentSelection();
    void outdentSelection();
    void increaseParagraphFirstLineIndent();
    void decreaseParagraphFirstLineIndent();
    void toggleHighlight();
    // Rich text: a single underline over the selection (and for typing), or none when the
    // selection's start is underlined already.
    void underline();
    void convertLineEndings();
    void toggleFormattingPopover(QObject* sender);
    // Replaces the ranges (ascending, apart) by the texts, each taking the attributes of the
    // text it replaces, in one edit and one undo step.
    void replaceCharactersInRanges(const QList<platform::Range>& ranges, const QStringList& replacements) override;
    void replaceWholeText(const AttributedString& text, std::shared_ptr<TextBlockSplit> blocks,
                          std::optional<qint64> wordCount, platform::Range selection,
                          const ReplacedPieces* replaced = nullptr) override;

    // --- Find and replace ------------------------------------------------------------------------
    TextFinder* textFinder() const { return m_textFinder; }
    // The find menu items' action: the item's tag is a TextFinderAction.
    void performTextFinderAction(QObject* sender);

    // Selection and caret movement.
    void selectWord() override;
    void selectSentence();
    void selectParagraph() override;
    void selectAll() override;
    void setMark() override;
    void deleteToMark() override;
    void yank() override;
    void swapWithMark() override;
    void selectToMark() override;
    void moveUp() override;
    void moveDown() override;
    void moveLeft() override;
    void moveRight() override;
    void moveToBeginningOfParagraph() override;
    void moveToEndOfParagraph() override;
    void moveToBeginningOfParagraphAndModifySelection() override;
    void moveToEndOfParagraphAndModifySelection() override;
    void moveToBeginningOfLineAndModifySelection() override;
    void orderFrontLinkPanel() override;

    // --- Selection expansion and history ---------------------------------------------------
    void increaseCustomSelect();
    void decreaseCustomSelect();
    bool canUndo() const { return !m_undoCommands.isEmpty(); }
    void undoAll();
    void clearSelectionCommands();

    // --- Selection geometry (window coordinates; there are no screens to convert to) --------
    QRectF selectionRect();
    void notifyOfSelectionRectChangeWithOldRect(const QRectF& oldRect);
    QPointF convertTextContainerToScreen(const QPointF& point) const;
    QPointF convertPointToWindow(const QPointF& point) const override;
    QPointF locationOfFirstCharacterOfSelection();
    QPointF locationOfLastCharacterOfSelection();
    bool visibleSelectionContainsPoint(const QPointF& point);
    bool isInsertionPointVisible();
    bool isSelectionVisible();
    void clearSelection();
    void clearSelectionForSingleClickAtPoint(const QPointF& point);
    QRectF rectFromCharacterIndex(qsizetype index, qsizetype numberOfLines);
    QRectF rectForParagraphWithCharacterIndex(qsizetype index);
    QRectF rectForCharacterRange(platform::Range range);

    // --- Scrolling and typewriter mode --------------------------------------------------------
    void centerSelectionInVisibleArea() override;
    // Where the writer is looking: the caret if it is on the screen, or else the first line
    // shown, and how far below the top of the view it stands. A whole new text put in the view
    // takes the place back on the same characters, so that the screen shows what it showed.
    struct ViewPlace {
        qsizetype index = 0;
        double offset = 0;
        bool caret = false;
    };
    ViewPlace viewPlace();
    void scrollToPlace(qsizetype index, double offset);
    void toggleTypewriterMode();
    void enableTypewriterMode();
    void disableTypewriterMode();
    void focus(QObject* sender);

    // --- Menus --------------------------------------------------------------------------------
    // Runs the command named by a menu item's action name ("insertBulletedList:" ...); false
    // for names the view does not know.
    bool performAction(const QString& actionName, QObject* sender = nullptr);
    bool validateMenuItem(QAction* item);
    QMenu* menuForEvent(const QPoint& position);
    static QStringList readablePasteboardTypes();
    QStringList writablePasteboardTypes();

    // --- Queries -------------------------------------------------------------------------------
    TextAttributes attributesForRange(platform::Range range) const;
    TextAttributes selectionAttributes() const { return attributesForRange(m_selectedRange); }
    AttributedString selectionAttributedString() const;
    void setTextInsetWidth(double width);
    platform::Range visibleTextRange() override;
    void setNeedsDisplay() override;
    platform::Range markedRange() const { return m_markedRange; }
    bool hasMarkedText() const { return !m_markedRange.isNotFound(); }
    TextAttributes temporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base);
    // The view's coordinates of a point in the viewport, and back.
    QPointF viewportToView(const QPointF& point) const;
    QPointF viewToViewport(const QPointF& point) const;

    // --- Layout manager client ------------------------------------------------------------------
    void layoutManagerDidInvalidateLayout(QuilloLayoutManager& layoutManager) override;
    void layoutManagerTextStorageEdited(QuilloLayoutManager& layoutManager, int editMask, platform::Range newRange,
                                        qsizetype changeInLength) override;
    TextAttributes temporaryAttributesForDrawing(qsizetype index, const TextAttributes& base) override;

    // --- The writer's input -------------------------------------------------------------------
    // How many keys, input-method texts and pastes have reached any text view of the process so
    // far. Whatever makes the writer wait notes it when the wait begins: another count when the
    // wait is over means the writer went on typing somewhere meanwhile.
    static quint64 writerInputCount();

signals:
    void selectionChanged(platform::Range range);
    void textChanged();
    // The attributes new text would get changed: the selection moved or a command set them.
    void typingAttributesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF proposedClipFrame(const QSize& size) const;
    double contentViewHeight() const;
    void setup();
    // The standard behaviours the processor can claim.
    void standardInsertText(const QString& text, bool typing);
    void standardDeleteBackward();
    void replaceSelection(const QString& text, bool typing);
    bool readSelectionFromPasteboard(const QMimeData* data, const QString& type);
    static void noteWriterInput();
    // The writer acted in the text (a key other than a modifier alone, a click, a command): the
    // find commands still waiting for a search are called off.
    void callOffWaitingFinds(const QKeyEvent* key = nullptr);
    bool standardReadSelectionFromPasteboard(const QMimeData* data, const QString& type);
    QMimeData* selectionMimeData();
    void writeSelectionToPasteboard(QMimeData* data);
    bool performDragOperation(const QMimeData* data, const QPointF& viewPoint, bool fromThisView, bool move);
    void alignmentCommand(bool (TextInputProcessor::*handler)(), TextInputProcessor::Operation operation,
                          TextAlignment alignment);
    bool forward(TextInputProcessor::Operation operation, bool (TextInputProcessor::*handler)());
    // One undo step: the processor's handler, or else the standard text inserted.
    void insertCommand(TextInputProcessor::Operation operation, bool (TextInputProcessor::*handler)(),
                       const QString& standardText);

    // Undo groups: one per key event or command.
    void beginUndoGroup(bool typing = false);
    void endUndoGroup();
    void finishPendingChange();
    // Opens the undo step's record of a change of the range into that many characters (the
    // replacement's own characters, when given, shared by the record).
    bool shouldChangeText(platform::Range range, qsizetype replacementLength, const std::optional<QString>& replacement);
    // The characters of a range and their attributes, as an undo step keeps them; the given
    // characters when they are those of the range.
    TextEditUndoText undoText(platform::Range range, const std::optional<QString>& characters = std::nullopt) const;
    // From this length on, a text replaced whole is kept by the undo step as the text itself.
    static constexpr qsizetype wholeTextRecordLength = 256 * 1024;
    TextEditUndoText wholeUndoText() const;
    // Puts an undo step's text in place of the range; a whole text displaced goes to `displaced`.
    void putUndoText(platform::Range range, TextEditUndoText& text, TextEditUndoText* displaced);
    // Puts the pieces of a change that starts at the location back, or in again, in text order.
    void putUndoPieces(qsizetype location, TextEditUndoPieces& change, bool back);
    // A change recorded for undo: what was undone before cannot be redone over it.
    void writerDidEdit();
    // The counters' word count, when they have one.
    std::optional<qint64> countedWords() const;
    // The undo text that takes the blocks of the text an undo or redo replaces whole.
    TextEditUndoText* m_blocksOfDisplaced = nullptr;
    void applyUndoChanges(const QList<Replacement>& replacements) override;

    // Geometry.
    QPointF containerOrigin() const { return QPointF(m_inset.width(), m_inset.height()); }
    QRectF visibleRect() const;
    void updateScrollRange();
    void updateContainerWidth();
    void scrollToRect(const QRectF& viewRect);
    // Lays out a screenful above and below an index, so that a scroll to it ends where the
    // text stands once drawn: what is laid out there for the first time takes its exact
    // height, and that moves everything after it.
    void layOutAround(qsizetype index);
    // The text an input method is told surrounds the caret.
    platform::Range surroundingTextRange() const;
    void scrollToY(double y);
    void moveCaretTo(qsizetype index, bool extend);
    // The ends of the characters the writer sees (a letter with its marks, a flag, an emoji with
    // its skin tone ...), which the keys step over whole.
    qsizetype previousCharacterBoundary(qsizetype index) const;
    qsizetype nextCharacterBoundary(qsizetype index) const;
    // The index itself between two characters, else the nearer end of the character it falls in.
    qsizetype nearestCharacterBoundary(qsizetype index) const;
    // Where Backspace starts deleting before a caret at the index.
    qsizetype backspaceStart(qsizetype index) const;
    qsizetype wordBoundary(qsizetype index, bool forward) const;
    // Where a keyboard motion (a Motion of the key table) takes the caret from an index.
    qsizetype motionTarget(int motion, qsizetype from);
    // Deletes a non-empty range, when the edit bracket accepts, and puts the caret where it was.
    void deleteCharacters(platform::Range range);
    // The same as one undo step.
    void deleteRangeCommand(platform::Range range);
    void updateTypingAttributesFromSelection();
    void resetCaretBlink();
    void postFrameChange();

    TextStorage m_ownStorage;
    TextStorage* m_storage = nullptr;
    std::unique_ptr<QuilloLayoutManager> m_layoutManager;
    QIClipView m_clipView;
    QUndoStack* m_undoStack = nullptr;
    QUndoStack* m_ownUndoStack = nullptr;

    TextViewFormattingDelegate* m_formattingDelegate = nullptr;
    std::unique_ptr<TextInputProcessor> m_processor;
    HTMLReader m_htmlReader;
    QList<UndoCommand> m_undoCommands;
    qint64 m_selectionGranularity = 0;
    qint64 m_documentFormat = 2;
    bool m_typewriterMode = false;
    TextFocus* m_textFocus = nullptr;
    TextFinder* m_textFinder = nullptr;
    TextSpelling* m_spelling = nullptr;

    bool m_smartInsertDelete = true;
    bool m_quoteSubstitution = false;
    bool m_dashSubstitution = false;
    bool m_linkDetection = false;
    bool m_textReplacement = false;
    bool m_spellChecking = false;
    bool m_grammarChecking = false;
    bool m_dataDetection = false;
    bool m_spellingCorrection = false;
    QuoteMarks m_quoteMarks;

    QColor m_backgroundColor = Qt::white;
    QColor m_insertionPointColor = Qt::black;
    QColor m_selectionColor;
    QColor m_linkColor;
    QColor m_spellingColor = QColor(214, 55, 48);
    QColor m_textColor = Qt::black;
    bool m_richText = true;

    platform::Range m_selectedRange{0, 0};
    qsizetype m_anchor = 0;                 // the fixed end while the selection is extended
    double m_desiredCaretX = -1;             // kept over vertical moves
    platform::Range m_markedRange{platform::Range::notFound, 0};
    // What the input method put there.
    QString m_markedText;
    TextAttributes m_typingAttributes;
    ParagraphStyle m_defaultParagraphStyle = ParagraphStyle::defaultParagraphStyle();
    QSizeF m_inset{50, 0};
    qsizetype m_mark = 0;
    AttributedString m_killBuffer;

    // Undo bookkeeping.
    int m_undoGroupDepth = 0;
    bool m_implicitGroup = false;
    bool m_groupIsTyping = false;
    bool m_undoRegistrationEnabled = true;
    TextEditUndoCommand* m_openCommand = nullptr;
    bool m_pendingChange = false;
    platform::Range m_pendingRange;
    std::optional<QString> m_pendingText;
    bool m_lastCommandWasTyping = false;
    qsizetype m_lastTypingEnd = -1;

    // Caret and mouse.
    QTimer m_caretTimer;
    bool m_caretVisible = true;
    bool m_mouseSelecting = false;
    bool m_mayStartDrag = false;
    QPointF m_pressPoint;
    int m_clickGranularity = 0;  // 0 characters, 1 words, 2 paragraphs
    qsizetype m_dropCaret = -1;
    // The text being dragged out of this view, while the drag lasts: where it stands (followed
    // through every change of the text, as the selection is), what it was, and the text's
    // generation when it was taken.
    struct DragSource {
        platform::Range range;
        QString text;
        quint64 generation = 0;
    };
    std::optional<DragSource> m_dragSource;
    // Where the text being dragged stands, when its characters are still those that were taken.
    std::optional<platform::Range> standingDragSource() const;
};
