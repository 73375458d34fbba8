// The editing commands of the editor view: typing and its substitutions, tabs and line breaks,
// deletion by character, word and line, alignment, the commands only an input processor carries
// out, highlight and underline, and replacing several ranges at once. Each is one undo step and
// goes to the input processor first.

#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/CharacterBoundaries.h"
#include "editor/text/TextBlocks.h"
#include "editor/text/TextCounters.h"
#include "editor/view/TextView.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>

using platform::Range;
using Op = TextInputProcessor::Operation;

bool TextView::forward(Op operation, bool (TextInputProcessor::*handler)())
{
    return m_processor && m_processor->implements(operation) && (m_processor.get()->*handler)();
}

void TextView::replaceSelection(const QString& text, bool typing)
{
    standardInsertText(text, typing);
}

void TextView::standardInsertText(const QString& text, bool typing)
{
    const Range range = hasMarkedText() ? m_markedRange : m_selectedRange;
    if (!shouldChangeTextInRange(range, text))
        return;
    m_storage->replaceCharacters(range, AttributedString(text, typingAttributes()));
    m_markedRange = Range(Range::notFound, 0);
    // Text that joins the character after it (a letter before a lone mark, a joiner before an
    // emoji) puts the caret after the character it became part of.
    qsizetype caret = range.location + text.size();
    if (TextCharacterBoundaries characters(*m_storage); !characters.isBoundary(caret))
        caret = characters.following(caret);
    setSelectedRange(Range(caret, 0));
    didChangeText();
    if (typing)
        m_lastTypingEnd = range.location + text.size();
}

void TextView::insertText(const QString& text)
{
    const bool typingGroup = m_undoGroupDepth == 0;
    beginUndoGroup(typingGroup);
    if (!(m_processor && m_processor->implements(Op::HandleInsertText) && m_processor->handleInsertText(text)))
        standardInsertText(text, true);
    endUndoGroup();
}

void TextView::typeText(const QString& text)
{
    const qsizetype lengthBefore = m_storage->length() - m_selectedRange.length;
    insertText(text);
    if (text.size() != 1 || m_selectedRange.length != 0 || hasMarkedText())
        return;
    // Only a character inserted as typed is substituted: quotes that the smart pairs paired or
    // stepped over stay straight, so the pair's halves still match.
    const qsizetype caret = m_selectedRange.location;
    const QChar typed = text.at(0);
    if (m_storage->length() != lengthBefore + 1 || caret == 0 || m_storage->characterAt(caret - 1) != typed)
        return;
    std::optional<TextSubstitution> substitution;
    if (m_quoteSubstitution && (typed == u'"' || typed == u'\''))
        substitution = quoteSubstitution(*m_storage, caret, m_quoteMarks);
    else if (m_dashSubstitution && typed == u'-')
        substitution = dashSubstitution(*m_storage, caret);
    if (!substitution)
        return;
    beginUndoGroup();
    if (shouldChangeTextInRange(substitution->range, substitution->replacement)) {
        m_storage->replaceCharacters(substitution->range, substitution->replacement);
        setSelectedRange(Range(substitution->range.location + substitution->replacement.size(), 0));
        didChangeText();
    }
    endUndoGroup();
}

void TextView::insertCommand(Op operation, bool (TextInputProcessor::*handler)(), const QString& standardText)
{
    beginUndoGroup();
    if (!forward(operation, handler))
        standardInsertText(standardText, false);
    endUndoGroup();
}

void TextView::insertTab() { insertCommand(Op::HandleInsertTab, &TextInputProcessor::handleInsertTab, QStringLiteral("\t")); }

void TextView::insertBacktab()
{
    // A back tab has no standard edit in a text view.
    beginUndoGroup();
    forward(Op::HandleInsertBacktab, &TextInputProcessor::handleInsertBacktab);
    endUndoGroup();
}

void TextView::insertNewline()
{
    insertCommand(Op::HandleInsertNewline, &TextInputProcessor::handleInsertNewline, QStringLiteral("\n"));
}

void TextView::insertNewlineIgnoringFieldEditor()
{
    insertCommand(Op::HandleInsertNewlineIgnoringFieldEditor,
                  &TextInputProcessor::handleInsertNewlineIgnoringFieldEditor, QStringLiteral("\n"));
}

void TextView::insertTabIgnoringFieldEditor()
{
    beginUndoGroup();
    if (m_processor && m_processor->implements(Op::HandleInsertTabIgnoringFieldEditor))
        m_processor->handleInsertTabIgnoringFieldEditor();  // it alone handles the key
    else
        standardInsertText(QStringLiteral("\t"), false);
    endUndoGroup();
}

qsizetype TextView::previousCharacterBoundary(qsizetype index) const
{
    return TextCharacterBoundaries(*m_storage).preceding(index);
}

qsizetype TextView::nextCharacterBoundary(qsizetype index) const
{
    return TextCharacterBoundaries(*m_storage).following(index);
}

qsizetype TextView::nearestCharacterBoundary(qsizetype index) const
{
    return TextCharacterBoundaries(*m_storage).nearest(index);
}

namespace {

bool isJoinControl(UChar32 c) { return c == 0x200C || c == 0x200D; }

// How much of a character Backspace leaves: nothing, or, after a letter of a script other than
// Latin, Cyrillic and Greek, all but its last code point, so that a writer of those scripts
// takes back the last vowel sign, mark or letter of a conjunct as typed, as the desktop's own
// text fields do. A character with a part of an emoji in it (a skin tone, a joined person, a
// flag's letters, a keycap) goes whole, and so does a joiner the last code point leaves at the
// end.
qsizetype backspaceKeeps(QStringView character)
{
    const char16_t* s = character.utf16();
    const qsizetype n = character.size();
    qsizetype i = 0;
    UChar32 base;
    U16_NEXT(s, i, n, base);
    if (i == n || !u_isalpha(base))
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(base, &status);
    if (U_FAILURE(status) || script == USCRIPT_LATIN || script == USCRIPT_CYRILLIC || script == USCRIPT_GREEK)
        return 0;
    for (qsizetype j = 0; j < n;) {
        UChar32 c;
        U16_NEXT(s, j, n, c);
        if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)
            || u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) || c == 0x20E3)
            return 0;
    }
    qsizetype keep = n;
    U16_BACK_1(s, 0, keep);
    while (keep > i) {
        qsizetype before = keep;
        UChar32 c;
        U16_PREV(s, 0, before, c);
        if (!isJoinControl(c))
            break;
        keep = before;
    }
    return keep;
}

} // namespace

qsizetype TextView::backspaceStart(qsizetype index) const
{
    const qsizetype start = previousCharacterBoundary(index);
    if (index - start < 2)
        return start;
    return start + backspaceKeeps(m_storage->substring(Range(start, index - start)));
}

void TextView::standardDeleteBackward()
{
    Range range = m_selectedRange;
    if (range.length == 0) {
        if (range.location == 0)
            return;
        const qsizetype start = backspaceStart(range.location);
        range = Range(start, range.location - start);
    }
    deleteCharacters(range);
}

void TextView::deleteBackward()
{
    beginUndoGroup();
    if (!forward(Op::HandleDeleteBackwards, &TextInputProcessor::handleDeleteBackwards))
        standardDeleteBackward();
    if (m_processor && m_processor->implements(Op::HandleDidDeleteBackwards))
        m_processor->handleDidDeleteBackwards();
    endUndoGroup();
}

void TextView::deleteForward()
{
    beginUndoGroup();
    if (!forward(Op::HandleDeleteForward, &TextInputProcessor::handleDeleteForward)) {
        Range range = m_selectedRange;
        if (range.length == 0)
            range = Range(range.location, nextCharacterBoundary(range.location) - range.location);
        deleteCharacters(range);
    }
    endUndoGroup();
}

void TextView::deleteToBeginningOfLine()
{
    beginUndoGroup();
    const Range before = m_selectedRange;
    Range range = before;
    if (range.length == 0) {
        const Range line = m_layoutManager->lineRangeAtIndex(range.location);
        const qsizetype start = std::min(line.location, range.location);
        range = Range(start, range.location - start);
    }
    deleteCharacters(range);
    // At the start of a line nothing went: the line break before it does.
    if (before.length == 0 && before.location > 0 && m_selectedRange == before)
        deleteBackward();
    endUndoGroup();
}

namespace {
// Word motion sees three kinds of character, by the first code point of each: word characters,
// white space (line breaks included) and everything else, each run of one kind a stop.
int characterClass(char32_t c)
{
    if (QChar::isLetterOrNumber(c) || c == u'_' || QChar::isMark(c))
        return 0;
    if (QChar::isSpace(c) || (c <= 0xFFFF && isLineTerminator(QChar(char16_t(c)))))
        return 1;
    return 2;
}
} // namespace

qsizetype TextView::wordBoundary(qsizetype index, bool forwardDirection) const
{
    // Forward: to the start of the next word; backward: to the start of this or the previous
    // word. Spaces after a word belong to it, as in the desktop's text fields. The steps go by
    // whole characters, so that a stop never falls inside one.
    TextCharacterBoundaries characters(*m_storage);
    const qsizetype length = m_storage->length();
    auto classAt = [&](qsizetype i) {
        const QChar c = m_storage->characterAt(i);
        if (c.isHighSurrogate() && i + 1 < length && m_storage->characterAt(i + 1).isLowSurrogate())
            return characterClass(QChar::surrogateToUcs4(c, m_storage->characterAt(i + 1)));
        return characterClass(c.unicode());
    };
    qsizetype i = index;
    if (forwardDirection) {
        if (i < length && classAt(i) != 1) {
            const int kind = classAt(i);
            while (i < length && classAt(i) == kind)
                i = characters.following(i);
        }
        while (i < length && classAt(i) == 1)
            i = characters.following(i);
        return i;
    }
    auto stepBackOver = [&](auto&& inRun) {
        while (i > 0) {
            const qsizetype previous = characters.preceding(i);
            if (!inRun(classAt(previous)))
                break;
            i = previous;
        }
    };
    stepBackOver([](int kind) { return kind == 1; });
    if (i > 0) {
        const int kind = classAt(characters.preceding(i));
        stepBackOver([kind](int other) { return other == kind; });
    }
    return i;
}

void TextView::deleteCharacters(Range range)
{
    if (range.length == 0 || !shouldChangeTextInRange(range, QString()))
        return;
    m_storage->deleteCharacters(range);
    setSelectedRange(Range(range.location, 0));
    didChangeText();
}

void TextView::deleteRangeCommand(Range range)
{
    beginUndoGroup();
    deleteCharacters(range);
    endUndoGroup();
}

void TextView::deleteWordBackward()
{
    Range range = m_selectedRange;
    if (range.length == 0) {
        const qsizetype start = wordBoundary(range.location, false);
        range = Range(start, range.location - start);
    }
    deleteRangeCommand(range);
}

void TextView::deleteWordForward()
{
    Range range = m_selectedRange;
    if (range.length == 0)
        range = Range(range.location, wordBoundary(range.location, true) - range.location);
    deleteRangeCommand(range);
}

void TextView::alignmentCommand(bool (TextInputProcessor::*handler)(), Op operation, TextAlignment alignment)
{
    beginUndoGroup();
    if (!forward(operation, handler)) {
        const Range paragraphs = m_storage->paragraphRangeForRange(m_selectedRange);
        if (paragraphs.length > 0 && shouldChangeTextInRange(paragraphs, std::nullopt)) {
            m_storage->beginEditing();
            m_storage->enumerateAttribute(TextAttribute::ParagraphStyle, paragraphs,
                                          [&](const QVariant& value, Range run, bool&) {
                                              ParagraphStyle style = value.isValid() ? value.value<ParagraphStyle>()
                                                                                     : m_defaultParagraphStyle;
                                              style.alignment = alignment;
                                              m_storage->addAttribute(TextAttribute::ParagraphStyle,
                                                                      QVariant::fromValue(style), run);
                                          });
            m_storage->endEditing();
            didChangeText();
        }
        ParagraphStyle typing = TextAttributeValues::hasParagraphStyle(m_typingAttributes)
                                    ? TextAttributeValues::paragraphStyle(m_typingAttributes)
                                    : m_defaultParagraphStyle;
        typing.alignment = alignment;
        m_typingAttributes.insert(TextAttribute::ParagraphStyle, QVariant::fromValue(typing));
    }
    notifyOfSelectionRectChangeWithOldRect(QRectF());
    endUndoGroup();
    emit typingAttributesChanged();
}

void TextView::alignLeft() { alignmentCommand(&TextInputProcessor::handleAlignLeft, Op::HandleAlignLeft, TextAlignment::Left); }
void TextView::alignCenter() { alignmentCommand(&TextInputProcessor::handleAlignCenter, Op::HandleAlignCenter, TextAlignment::Center); }
void TextView::alignRight() { alignmentCommand(&TextInputProcessor::handleAlignRight, Op::HandleAlignRight, TextAlignment::Right); }
void TextView::alignJustified() { alignmentCommand(&TextInputProcessor::handleAlignJustified, Op::HandleAlignJustified, TextAlignment::Justified); }

// Commands without a standard behaviour: forwarded only.
#define QUILLO_FORWARD_ONLY(command, operation, handler)                                                               \
    void TextView::command()                                                                                          \
    {                                                                                                                 \
        beginUndoGroup();                                                                                             \
        forward(Op::operation, &TextInputProcessor::handler);                                                         \
        endUndoGroup();                                                                                               \
    }
QUILLO_FORWARD_ONLY(insertBulletedList, HandleInsertBulletedList, handleInsertBulletedList)
QUILLO_FORWARD_ONLY(insertNumberedList, HandleInsertNumberedList, handleInsertNumberedList)
QUILLO_FORWARD_ONLY(toggleListType, HandleToggleListType, handleToggleListType)
QUILLO_FORWARD_ONLY(increaseQuoteLevel, HandleIncreaseQuoteLevel, handleIncreaseQuoteLevel)
QUILLO_FORWARD_ONLY(decreaseQuoteLevel, HandleDecreaseQuoteLevel, handleDecreaseQuoteLevel)
QUILLO_FORWARD_ONLY(insertLinkPlaceholder, HandleInsertLinkPlaceholder, handleInsertLinkPlaceholder)
QUILLO_FORWARD_ONLY(insertImagePlaceholder, HandleInsertImagePlaceholder, handleInsertImagePlaceholder)
QUILLO_FORWARD_ONLY(insertHardLineBreak, HandleInsertHardLineBreak, handleInsertHardLineBreak)
QUILLO_FORWARD_ONLY(moveSelectionUp, HandleMoveSelectionUp, handleMoveSelectionUp)
QUILLO_FORWARD_ONLY(moveSelectionDown, HandleMoveSelectionDown, handleMoveSelectionDown)
QUILLO_FORWARD_ONLY(indentSelection, HandleIndentSelection, handleIndentSelection)
QUILLO_FORWARD_ONLY(outdentSelection, HandleOutdentSelection, handleOutdentSelection)
QUILLO_FORWARD_ONLY(increaseParagraphFirstLineIndent, HandleIncreaseFirstLineIndent, handleIncreaseFirstLineIndent)
QUILLO_FORWARD_ONLY(decreaseParagraphFirstLineIndent, HandleDecreaseFirstLineIndent, handleDecreaseFirstLineIndent)
QUILLO_FORWARD_ONLY(convertLineEndings, HandleConvertLineEndings, handleConvertLineEndings)
#undef QUILLO_FORWARD_ONLY

void TextView::toggleHighlight()
{
    if (!m_processor || !m_processor->implements(Op::HandleInsertHighlight))
        return;
    beginUndoGroup();
    m_processor->handleInsertHighlight();
    endUndoGroup();
    if (m_formattingDelegate
        && m_formattingDelegate->implements(TextViewFormattingDelegate::Operation::TextViewDidToggleHighlight))
        m_formattingDelegate->textViewDidToggleHighlight(this);
}

void TextView::underline()
{
    if (m_documentFormat != 1)
        return;
    const bool on = attributesForRange(m_selectedRange).value(TextAttribute::UnderlineStyle).toInt() == 0;
    beginUndoGroup();
    const Range range = m_selectedRange;
    if (range.length > 0 && shouldChangeTextInRange(range, std::nullopt)) {
        m_storage->beginEditing();
        if (on)
            m_storage->addAttribute(TextAttribute::UnderlineStyle, 1, range);
        else
            m_storage->removeAttribute(TextAttribute::UnderlineStyle, range);
        m_storage->endEditing();
        didChangeText();
    }
    if (on)
        m_typingAttributes.insert(TextAttribute::UnderlineStyle, 1);
    else
        m_typingAttributes.remove(TextAttribute::UnderlineStyle);
    endUndoGroup();
    emit typingAttributesChanged();
    viewport()->update();
}

void TextView::replaceCharactersInRanges(const QList<Range>& ranges, const QStringList& replacements)
{
    if (ranges.isEmpty() || ranges.size() != replacements.size())
        return;
    const Range selection = selectionAfterReplacing(m_selectedRange, ranges, replacements);
    beginUndoGroup();
    // The undo step keeps each replaced piece and what replaced it, one after another in one text
    // each, not the text between them, nor a record of its own for each piece.
    std::shared_ptr<TextEditUndoPieces> pieces;
    const qsizetype first = ranges.first().location;
    if (m_undoRegistrationEnabled && m_openCommand) {
        writerDidEdit();
        finishPendingChange();
        pieces = std::make_shared<TextEditUndoPieces>();
        pieces->pieces.reserve(ranges.size());
        qsizetype oldCharacters = 0;
        for (const Range& range : ranges)
            oldCharacters += range.length;
        pieces->away.characters.reserve(oldCharacters);
        qsizetype end = first;
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            pieces->add(ranges[i].location - end, ranges[i].length, replacements[i].size());
            pieces->away.append(*m_storage, ranges[i]);
            end = ranges[i].end();
        }
        pieces->oldWordCount = countedWords();
    }
    // Replaced one by one from the start in one editing pass: the text buffer's gap follows
    // along, so the whole costs one pass over the text; and every piece keeps the attributes
    // around it. The storage tells the pass as its pieces, so what reacts to it (the layout, the
    // selection) goes through the pieces, not through the text between them.
    m_storage->beginEditing();
    qsizetype shift = 0;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        m_storage->replaceCharacters(Range(ranges[i].location + shift, ranges[i].length), replacements[i]);
        shift += replacements[i].size() - ranges[i].length;
    }
    m_storage->endEditing();
    if (pieces) {
        pieces->newWordCount = countedWords();
        TextEditUndoCommand::Change change;
        change.before = Range(first, ranges.last().end() - first);
        change.after = Range(first, change.before.length + shift);
        change.pieces = std::move(pieces);
        m_openCommand->addChange(std::move(change));
    }
    setSelectedRange(selection);
    didChangeText();
    endUndoGroup();
}

namespace {

// Where a whole text put in place differs from the one that stood: the pieces of a comparison of
// the two, or the pieces replaced in the old one and their texts. Each is handed on in text order
// as a comparison's piece.
class WholeTextDifferences {
public:
    explicit WholeTextDifferences(const std::vector<TextChangeMap::Piece>& pieces) : m_pieces(&pieces) {}
    explicit WholeTextDifferences(const TextHost::ReplacedPieces& replaced) : m_replaced(&replaced) {}
    qsizetype size() const { return m_pieces ? qsizetype(m_pieces->size()) : m_replaced->ranges.size(); }
    // Calls the function with each piece; stops at the first it answers false to.
    template <class Function>
    bool forEach(Function function) const
    {
        if (m_pieces)
            return std::all_of(m_pieces->begin(), m_pieces->end(), function);
        qsizetype shift = 0;
        for (qsizetype i = 0; i < m_replaced->ranges.size(); ++i) {
            const Range range = m_replaced->ranges[i];
            const qsizetype length = m_replaced->replacements.value(i).size();
            if (!function(TextChangeMap::Piece{range.location, range.end(), range.location + shift,
                                               range.location + shift + length}))
                return false;
            shift += length - range.length;
        }
        return true;
    }

private:
    const std::vector<TextChangeMap::Piece>* m_pieces = nullptr;
    const TextHost::ReplacedPieces* m_replaced = nullptr;
};

// What an undo step keeps of a whole text put in place of the storage's: the storage's side of the
// pieces in which the two differ, or null when that is about as much as the old text (the step
// keeps it whole then), or when, in a rich text, formatting alone changed between them.
std::shared_ptr<TextEditUndoPieces> undoPiecesOfWholeText(const TextStorage& storage, const AttributedString& text,
                                                          const WholeTextDifferences& differing, bool richText)
{
    const qsizetype oldLength = storage.length();
    // A piece costs its characters and a record of three numbers; the old text kept whole costs
    // its characters.
    constexpr qsizetype pieceCost = qsizetype(sizeof(TextEditUndoPieces::Piece) / sizeof(QChar));
    qsizetype oldCharacters = 0;
    qsizetype newCharacters = 0;
    qsizetype oldAt = 0;
    qsizetype newAt = 0;
    // Pieces that do not describe these two texts leave the old text kept whole.
    const bool apart = differing.forEach([&](const TextChangeMap::Piece& piece) {
        if (piece.oldStart < oldAt || piece.oldEnd < piece.oldStart || piece.newEnd < piece.newStart
            || piece.oldStart - oldAt != piece.newStart - newAt)
            return false;
        oldCharacters += piece.oldEnd - piece.oldStart;
        newCharacters += piece.newEnd - piece.newStart;
        oldAt = piece.oldEnd;
        newAt = piece.newEnd;
        return true;
    });
    if (!apart || oldAt > oldLength || newAt > text.length() || oldLength - oldAt != text.length() - newAt
        || oldCharacters + newCharacters + differing.size() * pieceCost >= oldLength)
        return nullptr;
    // Rich text is compared by its characters alone: where formatting alone changed between the
    // pieces, the old text is kept whole. (Plain text takes its attributes from the processor.)
    if (richText) {
        const auto agree = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype length) {
            for (qsizetype done = 0; done < length;) {
                Range oldRun;
                Range newRun;
                if (storage.attributesAtIndex(oldFrom + done, &oldRun) != text.attributesAtIndex(newFrom + done, &newRun))
                    return false;
                done = std::min({length, oldRun.end() - oldFrom, newRun.end() - newFrom});
            }
            return true;
        };
        qsizetype oldFrom = 0;
        qsizetype newFrom = 0;
        const bool same = differing.forEach([&](const TextChangeMap::Piece& piece) {
            if (!agree(oldFrom, newFrom, piece.oldStart - oldFrom))
                return false;
            oldFrom = piece.oldEnd;
            newFrom = piece.newEnd;
            return true;
        });
        if (!same || !agree(oldFrom, newFrom, oldLength - oldFrom))
            return nullptr;
    }
    auto pieces = std::make_shared<TextEditUndoPieces>();
    pieces->pieces.reserve(differing.size());
    pieces->away.characters.reserve(oldCharacters);
    qsizetype end = -1;
    differing.forEach([&](const TextChangeMap::Piece& piece) {
        pieces->add(end < 0 ? 0 : piece.oldStart - end, piece.oldEnd - piece.oldStart, piece.newEnd - piece.newStart);
        end = piece.oldEnd;
        pieces->away.append(storage, Range(piece.oldStart, piece.oldEnd - piece.oldStart));
        return true;
    });
    return pieces;
}

} // namespace

void TextView::replaceWholeText(const AttributedString& text, std::shared_ptr<TextBlockSplit> blocks,
                                std::optional<qint64> wordCount, Range selection, const ReplacedPieces* replaced)
{
    beginUndoGroup();
    // The undo step keeps the stretches in which the two texts differ, as given or as the
    // comparison offered with the text has them; the old text whole only when they are about all
    // of it, or not known.
    std::optional<WholeTextDifferences> differing;
    if (replaced)
        differing.emplace(*replaced);
    else if (const TextChangeMap* offered = m_storage->offeredWholeTextChanges(text.length()))
        differing.emplace(offered->pieces());
    std::shared_ptr<TextEditUndoPieces> pieces;
    if (m_undoRegistrationEnabled && m_openCommand && differing) {
        pieces = undoPiecesOfWholeText(*m_storage, text, *differing, m_documentFormat == 1);
        if (pieces) {
            writerDidEdit();
            finishPendingChange();
            pieces->oldWordCount = countedWords();
            // From the start of the first piece to the end of the last, on either side.
            TextEditUndoCommand::Change change;
            qsizetype oldStart = -1;
            qsizetype newStart = 0;
            differing->forEach([&](const TextChangeMap::Piece& piece) {
                if (oldStart < 0) {
                    oldStart = piece.oldStart;
                    newStart = piece.newStart;
                }
                change.before = Range(oldStart, piece.oldEnd - oldStart);
                change.after = Range(newStart, piece.newEnd - newStart);
                return true;
            });
            change.pieces = pieces;
            m_openCommand->addChange(std::move(change));
        }
    }
    if (pieces || shouldChangeTextInRange(Range(0, m_storage->length()), text.length())) {
        // The characters are shared rather than copied, the layout takes the blocks, and the
        // counters the count, rather than reading every character again here.
        TextCounters* counters = m_storage->textCounters();
        const bool counted = wordCount && counters;
        if (counted)
            counters->setIsReady(false);
        // An undo step that keeps the old text whole keeps the blocks its layout had too.
        m_storage->setKeepsDisplacedBlocks(!pieces);
        m_storage->setAttributedString(text, std::move(blocks));
        m_storage->setKeepsDisplacedBlocks(false);
        std::shared_ptr<TextBlockSplit> displaced = m_storage->takeDisplacedBlocks();
        if (!pieces && m_openCommand && !m_openCommand->changes().isEmpty() && m_openCommand->changes().last().oldText.isWhole)
            m_openCommand->changes().last().oldText.blocks = std::move(displaced);
        if (counted)
            counters->takeWordCount(*wordCount);
        if (pieces)
            pieces->newWordCount = countedWords();
        setSelectedRange(selection);
        didChangeText();
    }
    endUndoGroup();
}
