// The editor view itself: its making, its text, undo stack and helpers, the editing switches,
// theme and fonts, the host interface with the bracket around every edit and the undo groups,
// queries, and the layout manager's client.

#include "editor/view/TextView.h"

#include "editor/find/TextFinder.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/spelling/SpellChecker.h"
#include "editor/spelling/TextSpelling.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextCounters.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextEditUndoCommand.h"
#include "editor/view/TextFocus.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QFontDialog>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using platform::Range;
using Op = TextInputProcessor::Operation;

namespace {

// Desktops make their highlight colour to lie under highlighted-text colours, mostly white on a
// strong blue. The editor draws selected text in its own colours, links in blue as well, so it
// selects with a light tint of the desktop's highlight hue, under which every text colour of a
// light page stays readable.
QColor platformSelectionColor(const QPalette& palette)
{
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight).toHsl();
    return QColor::fromHslF(std::max(0.0f, highlight.hslHueF()), std::min(highlight.hslSaturationF(), 0.6f), 0.85f);
}

} // namespace

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent), m_layoutManager(std::make_unique<QuilloLayoutManager>())
{
    setup();
}

TextView::~TextView()
{
    setTextFocus(nullptr);
    platform::NotificationCenter::defaultCenter().removeObservers(this);
    m_formattingDelegate = nullptr;
    m_processor.reset();
    m_undoCommands.clear();
    m_layoutManager->setClient(nullptr);
    m_layoutManager->setTextStorage(nullptr);
}

void TextView::setup()
{
    m_documentFormat = 2;
    m_selectionGranularity = 0;
    m_typewriterMode = false;

    m_ownUndoStack = new QUndoStack(this);
    m_undoStack = m_ownUndoStack;

    m_layoutManager->setClient(this);
    setTextStorage(&m_ownStorage);

    platform::NotificationCenter::defaultCenter().addObserver(
        QuilloFontScaleFactorDidChangeNotification, nullptr,
        [this](const platform::Notification&) { fontScaleFactorDidChange(); }, this);

    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    m_inset = QSizeF(50, 0);

    m_quoteMarks = QuoteMarks::forLocale(QLocale());
    m_spelling = new TextSpelling(*this, this);
    m_textFinder = new TextFinder(*this, this);
    reloadSwitches();
    platform::NotificationCenter::defaultCenter().addObserver(
        TextViewSwitchesDidChangeNotification, nullptr, [this](const platform::Notification&) { reloadSwitches(); },
        this);

    m_caretTimer.setInterval(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500);
    connect(&m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretVisible = !m_caretVisible;
        viewport()->update();
    });

    updateResourcesAndApplyChanges(false);
    updateContainerWidth();
}

void TextView::setTextStorage(TextStorage* storage)
{
    m_storage = storage ? storage : &m_ownStorage;
    m_layoutManager->setTextStorage(m_storage);
    m_selectedRange = Range(0, 0);
    m_anchor = 0;
    m_markedRange = Range(Range::notFound, 0);
    updateScrollRange();
    viewport()->update();
}

void TextView::setTextFocus(TextFocus* focus)
{
    if (m_textFocus && m_textFocus != focus && m_textFocus->textView() == this)
        m_textFocus->setTextView(nullptr);
    m_textFocus = focus;
    if (focus)
        focus->setTextView(this);
}

void TextView::setUndoStack(QUndoStack* stack) { m_undoStack = stack ? stack : m_ownUndoStack; }

void TextView::setInputProcessor(std::unique_ptr<TextInputProcessor> processor)
{
    m_processor = std::move(processor);
    if (m_processor && m_processor->implements(Op::SetSmartPairs))
        m_processor->setSmartPairs(QuilloUserDefaults::standardUserDefaults().smartPairs());
}

// --- Settings switches ------------------------------------------------------------------------

void TextView::reloadSwitches()
{
    // The settings are applied to the switches directly: nothing is written back here.
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    m_smartInsertDelete = defaults.smartInsertDelete();
    m_quoteSubstitution = defaults.automaticQuoteSubstitution();
    m_dashSubstitution = defaults.automaticDashSubstitution();
    m_linkDetection = defaults.automaticLinkDetection();
    m_textReplacement = defaults.automaticTextReplacement();
    m_spellChecking = defaults.continuousSpellChecking();
    m_grammarChecking = defaults.grammarChecking();
    m_dataDetection = defaults.automaticDataDetection();
    m_spellingCorrection = defaults.automaticSpellingCorrection();
    m_spelling->setEnabled(m_spellChecking && spellCheckingAvailable());
    if (m_processor && m_processor->implements(Op::SetSmartPairs))
        m_processor->setSmartPairs(defaults.smartPairs());
}

bool TextView::spellCheckingAvailable()
{
    return SpellChecker::sharedSpellChecker().isAvailable();
}

#define QUILLO_SWITCH(setter, member, store)                                                                           \
    void TextView::setter(bool on)                                                                                    \
    {                                                                                                                 \
        member = on;                                                                                                  \
        QuilloUserDefaults::standardUserDefaults().store(on);                                                         \
        platform::NotificationCenter::defaultCenter().post(TextViewSwitchesDidChangeNotification,                     \
                                                           static_cast<TextHost*>(this));                             \
    }
QUILLO_SWITCH(setSmartInsertDeleteEnabled, m_smartInsertDelete, setSmartInsertDelete)
QUILLO_SWITCH(setAutomaticQuoteSubstitutionEnabled, m_quoteSubstitution, setAutomaticQuoteSubstitution)
QUILLO_SWITCH(setAutomaticDashSubstitutionEnabled, m_dashSubstitution, setAutomaticDashSubstitution)
QUILLO_SWITCH(setAutomaticLinkDetectionEnabled, m_linkDetection, setAutomaticLinkDetection)
QUILLO_SWITCH(setAutomaticTextReplacementEnabled, m_textReplacement, setAutomaticTextReplacement)
QUILLO_SWITCH(setContinuousSpellCheckingEnabled, m_spellChecking, setContinuousSpellChecking)
QUILLO_SWITCH(setGrammarCheckingEnabled, m_grammarChecking, setGrammarChecking)
QUILLO_SWITCH(setAutomaticDataDetectionEnabled, m_dataDetection, setAutomaticDataDetection)
QUILLO_SWITCH(setAutomaticSpellingCorrectionEnabled, m_spellingCorrection, setAutomaticSpellingCorrection)
#undef QUILLO_SWITCH

void TextView::setSmartPairsEnabled(QObject* sender)
{
    const QAction* item = qobject_cast<QAction*>(sender);
    const bool on = !(item && item->isCheckable() && item->isChecked());
    QuilloUserDefaults::standardUserDefaults().setSmartPairs(on);
    if (m_processor && m_processor->implements(Op::SetSmartPairs))
        m_processor->setSmartPairs(on);
    platform::NotificationCenter::defaultCenter().post(TextViewSwitchesDidChangeNotification, static_cast<TextHost*>(this));
}

// --- Theme and fonts --------------------------------------------------------------------------

void TextView::updateResourcesAndApplyChanges(bool apply)
{
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    if (theme) {
        if (auto color = theme->themeContentBackgroundColor())
            m_backgroundColor = *color;
        if (auto color = theme->themeCursorColor())
            m_insertionPointColor = *color;
        auto selection = theme->themeTextSelectionColor();
        m_selectionColor = selection ? *selection : platformSelectionColor(palette());
        if (auto link = theme->themeTextLinkColor())
            m_linkColor = *link;
        if (auto text = theme->themeTextColor())
            m_textColor = *text;
        if (auto spelling = theme->themeSpellingUnderlineColor())
            m_spellingColor = *spelling;
    } else if (!m_selectionColor.isValid()) {
        m_selectionColor = platformSelectionColor(palette());
    }
    viewport()->update();
    if (apply && m_processor && m_processor->implements(Op::HandleThemeChange))
        m_processor->handleThemeChange();
}

void TextView::fontScaleFactorDidChange()
{
    m_storage->edited(TextStorageEditedAttributes, Range(0, m_storage->length()), 0);
    m_layoutManager->invalidateAllLayout();
    centerSelectionInVisibleArea();
    if (m_textFocus && m_textFocus->active())
        m_textFocus->activateFocus();
}

void TextView::applyNewFont(const QFont& font, const QVariantList& oldSizes)
{
    if (m_processor && m_processor->implements(Op::HandleApplyNewFont))
        m_processor->handleApplyNewFont(font, oldSizes);
}

void TextView::didFinishFirstLayout()
{
    if (m_processor && m_processor->implements(Op::HandleDidFinishFirstLayout))
        m_processor->handleDidFinishFirstLayout();
}

void TextView::changeFont(FontManager& manager)
{
    beginUndoGroup();
    const QRectF oldRect = m_selectedRange.length > 0 ? selectionRect() : QRectF();
    const bool handled = m_processor && m_processor->implements(Op::HandleChangeFont)
                         && m_processor->handleChangeFont(manager);
    if (!handled && m_storage->length() > 0) {
        // The standard font change: every font run of the selection through the manager.
        const Range range = m_selectedRange;
        if (range.length > 0) {
            shouldChangeTextInRange(range, std::nullopt);
            m_storage->beginEditing();
            m_storage->enumerateAttribute(TextAttribute::Font, range, [&](const QVariant& value, Range run, bool&) {
                const QFont font = value.isValid() ? value.value<QFont>() : m_layoutManager->defaultFont();
                m_storage->addAttribute(TextAttribute::Font, QVariant::fromValue(manager.convertFont(font)), run);
            });
            m_storage->endEditing();
            didChangeText();
        }
        m_typingAttributes.insert(TextAttribute::Font,
                                  QVariant::fromValue(manager.convertFont(TextAttributeValues::font(
                                      typingAttributes(), m_layoutManager->defaultFont()))));
    }
    if (m_processor && m_processor->implements(Op::HandleDidChangeFont))
        m_processor->handleDidChangeFont();
    if (!oldRect.isNull())
        notifyOfSelectionRectChangeWithOldRect(oldRect);
    endUndoGroup();
    emit typingAttributesChanged();
}

bool TextView::handlesModifyFont(QObject* sender)
{
    if (!m_processor || !m_processor->implements(Op::HandleModifyFont))
        return false;
    beginUndoGroup();
    const bool handled = m_processor->handleModifyFont(sender);
    endUndoGroup();
    return handled;
}

std::optional<QFont> TextView::selectedFont() const
{
    if (m_documentFormat != 1)
        return std::nullopt;
    return TextAttributeValues::font(attributesForRange(m_selectedRange), m_layoutManager->defaultFont());
}

void TextView::orderFrontFontPanel()
{
    const std::optional<QFont> current = selectedFont();
    if (!current)
        return;
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, *current, this, platform::localized("Fonts"));
    if (accepted)
        FontManager::sharedFontManager().changeFontFromPanel(chosen);
}

void TextView::setHeadingLevel(int level)
{
    if (m_documentFormat != 2 || !m_processor || !m_processor->implements(Op::HandleModifyFont))
        return;
    level = std::clamp(level, 0, 6);
    // The level of the caret's line: its leading hashes.
    auto currentLevel = [this] {
        const Range line = m_storage->paragraphRangeForRange(Range(m_selectedRange.location, 0));
        int hashes = 0;
        while (hashes < line.length && m_storage->characterAt(line.location + hashes) == u'#')
            ++hashes;
        return hashes;
    };
    QObject step;
    beginUndoGroup();
    for (int guard = 0; guard < 8; ++guard) {
        const int current = currentLevel();
        if (current == level)
            break;
        platform::setTag(&step, current < level ? qint64(FontAction::SizeUp) : qint64(FontAction::SizeDown));
        m_processor->handleModifyFont(&step);
        if (currentLevel() == current)
            break;
    }
    endUndoGroup();
}

void TextView::changeAttributes(QObject* sender)
{
    if (sender && QString::fromLatin1(sender->metaObject()->className()) == QLatin1String("NSTypographyPanel")
        && m_processor && m_processor->implements(Op::HandleTypographyChanges)) {
        m_processor->handleTypographyChanges(sender);
    }
}

// --- Host interface -----------------------------------------------------------------------------

void TextView::setSelectedRange(Range range) { setSelectedRange(range, false); }

void TextView::setSelectedRange(Range range, bool stillSelecting)
{
    const qsizetype length = m_storage->length();
    range.location = qBound<qsizetype>(0, range.location, length);
    range.length = qBound<qsizetype>(0, range.length, length - range.location);
    m_selectedRange = range;
    m_anchor = range.location;
    updateTypingAttributesFromSelection();
    resetCaretBlink();
    viewport()->update();
    if (m_formattingDelegate
        && m_formattingDelegate->implements(TextViewFormattingDelegate::Operation::TextViewWillChangeSelectionToRange))
        m_formattingDelegate->textViewWillChangeSelectionToRange(this, range);
    if (m_processor && m_processor->implements(Op::HandleDidChangeSelectionRange))
        m_processor->handleDidChangeSelectionRange(range);
    m_spelling->selectionDidChange();
    emit selectionChanged(range);
    emit typingAttributesChanged();
}

void TextView::updateTypingAttributesFromSelection()
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return;
    const qsizetype index = m_selectedRange.length > 0 ? m_selectedRange.location
                            : m_selectedRange.location > 0 ? m_selectedRange.location - 1
                                                           : 0;
    if (index >= length)
        return;
    m_typingAttributes = m_storage->attributesAtIndex(index);
    // A picture belongs to its own character; text typed beside it is text.
    m_typingAttributes.remove(TextAttribute::Attachment);
    // A caret at the end of a link types plain text: what a writer adds after a link is not part
    // of it. Only a caret with the same link on both sides (inside the link's text) keeps it.
    if (m_selectedRange.length == 0 && m_typingAttributes.contains(TextAttribute::Link)) {
        const qsizetype caret = m_selectedRange.location;
        if (caret == 0 || caret >= length
            || m_storage->attributeAtIndex(TextAttribute::Link, caret) != m_typingAttributes.value(TextAttribute::Link))
            m_typingAttributes.remove(TextAttribute::Link);
    }
}

TextAttributes TextView::typingAttributes() const
{
    if (m_processor && m_processor->implements(Op::HandleTypingAttributesWithBaseAttributes))
        return m_processor->handleTypingAttributesWithBaseAttributes(m_typingAttributes);
    return m_typingAttributes;
}

TextAlignment TextView::alignment() const
{
    return TextAttributeValues::paragraphStyle(m_typingAttributes).alignment;
}

QFont TextView::font() const { return TextAttributeValues::font(m_typingAttributes, m_layoutManager->defaultFont()); }

void TextView::setFont(const QFont& font)
{
    if (m_storage->length() > 0)
        m_storage->addAttribute(TextAttribute::Font, QVariant::fromValue(font), Range(0, m_storage->length()));
    m_typingAttributes.insert(TextAttribute::Font, QVariant::fromValue(font));
}

void TextView::beep() { QApplication::beep(); }

QString TextView::representedFilePath() const
{
    return window() ? window()->windowFilePath() : QString();
}

bool TextView::shouldChangeTextInRange(Range range, const std::optional<QString>& replacement)
{
    return shouldChangeText(range, replacement ? replacement->size() : range.length, replacement);
}

bool TextView::shouldChangeTextInRange(Range range, qsizetype replacementLength)
{
    return shouldChangeText(range, replacementLength, std::nullopt);
}

bool TextView::shouldChangeText(Range range, qsizetype replacementLength, const std::optional<QString>& replacement)
{
    if (!m_undoRegistrationEnabled)
        return true;
    writerDidEdit();
    if (m_undoGroupDepth == 0) {
        beginUndoGroup();
        m_implicitGroup = true;
    }
    finishPendingChange();
    range.location = qBound<qsizetype>(0, range.location, m_storage->length());
    range.length = qBound<qsizetype>(0, range.length, m_storage->length() - range.location);
    TextEditUndoCommand::Change change;
    change.before = range;
    change.oldText = range.location == 0 && range.length == m_storage->length() && range.length >= wholeTextRecordLength
                         ? wholeUndoText()
                         : undoText(range);
    m_openCommand->addChange(std::move(change));
    m_pendingRange = Range(range.location, replacementLength);
    m_pendingText = replacement;
    m_pendingChange = true;
    return true;
}

void TextView::writerDidEdit()
{
    if (m_textFinder)
        m_textFinder->writerDidEdit();
}

std::optional<qint64> TextView::countedWords() const
{
    const TextCounters* counters = m_storage->textCounters();
    return counters && counters->isReady() ? std::optional<qint64>(counters->wordCount()) : std::nullopt;
}

TextEditUndoText TextView::wholeUndoText() const
{
    // Shared with the storage only until the change puts another text in its place.
    TextEditUndoText text;
    text.isWhole = true;
    text.whole = std::make_shared<AttributedString>(m_storage->text().keptCopy());
    text.wordCount = countedWords();
    return text;
}

void TextView::putUndoText(Range range, TextEditUndoText& text, TextEditUndoText* displaced)
{
    const bool wholeRange = range.location == 0 && range.length == m_storage->length();
    // The other side of a whole change stands in the range: it is kept for the way back, handed
    // over rather than copied when it is the storage's whole text.
    if (displaced && displaced->isWhole && !displaced->whole) {
        displaced->whole = std::make_shared<AttributedString>(wholeRange ? m_storage->text().keptCopy()
                                                                         : m_storage->attributedSubstring(range));
        displaced->wordCount = wholeRange ? countedWords() : std::nullopt;
    }
    if (!text.isWhole) {
        if (text.runs)
            m_storage->replaceCharacters(range, text.characters, *text.runs);
        else
            m_storage->replaceCharacters(range, text.characters, text.attributes);
        return;
    }
    if (!text.whole)
        return;  // stands in the storage already
    if (!wholeRange) {
        m_storage->replaceCharacters(range, *text.whole);
        return;
    }
    // Counted when it was kept: the counters take that count rather than reading every word.
    TextCounters* counters = m_storage->textCounters();
    const bool counted = text.wordCount && counters && counters->isReady();
    if (counted)
        counters->setIsReady(false);
    // The layout hands over the blocks of the text that goes when the pass ends
    // (applyUndoChanges): they go with it.
    if (displaced) {
        m_storage->setKeepsDisplacedBlocks(true);
        m_blocksOfDisplaced = displaced;
    }
    // Handed over, not shared: making room for edits in it copies nothing.
    m_storage->setAttributedString(std::move(*text.whole), std::move(text.blocks));
    text.whole.reset();
    if (counted)
        counters->takeWordCount(*text.wordCount);
}

TextEditUndoText TextView::undoText(Range range, const std::optional<QString>& characters) const
{
    TextEditUndoText text;
    // The replacement as given shares its characters with every other piece given the same.
    if (characters && characters->size() == range.length && m_storage->view(range) == *characters)
        text.characters = *characters;
    else
        text.characters = m_storage->substring(range);
    if (range.length == 0)
        return text;
    Range run;
    text.attributes = m_storage->attributesAtIndex(range.location, &run);
    if (run.end() < range.end())
        text.runs = std::make_shared<const AttributeRuns>(m_storage->attributeRuns(range));
    return text;
}

void TextView::finishPendingChange()
{
    if (!m_pendingChange || !m_openCommand)
        return;
    m_pendingChange = false;
    TextEditUndoCommand::Change& change = m_openCommand->changes().last();
    Range after = m_pendingRange;
    after.location = qBound<qsizetype>(0, after.location, m_storage->length());
    after.length = qBound<qsizetype>(0, after.length, m_storage->length() - after.location);
    change.after = after;
    // A long text replaced whole stands in the storage as it is: the step takes it when undone.
    if (change.oldText.isWhole && after.location == 0 && after.length == m_storage->length()) {
        change.newText.isWhole = true;
        change.newText.wordCount = countedWords();
    } else {
        change.newText = undoText(after, m_pendingText);
    }
    m_pendingText.reset();
}

void TextView::didChangeText()
{
    finishPendingChange();
    m_spelling->textDidChange();
    emit textChanged();
    updateScrollRange();
    viewport()->update();
    if (m_processor && m_processor->implements(Op::HandleDidChangeText))
        m_processor->handleDidChangeText();
    if (m_typewriterMode)
        centerSelectionInVisibleArea();
    if (m_implicitGroup && m_undoGroupDepth == 1) {
        m_implicitGroup = false;
        endUndoGroup();
    }
}

void TextView::beginUndoGroup(bool typing)
{
    if (m_undoGroupDepth++ == 0) {
        m_groupIsTyping = typing;
        m_openCommand = new TextEditUndoCommand(this, typing, m_selectedRange);
    }
}

void TextView::endUndoGroup()
{
    if (m_undoGroupDepth == 0 || --m_undoGroupDepth > 0)
        return;
    finishPendingChange();
    m_implicitGroup = false;
    TextEditUndoCommand* command = m_openCommand;
    m_openCommand = nullptr;
    if (!command)
        return;
    if (command->isEmpty()) {
        delete command;
        return;
    }
    command->setSelectionAfter(m_selectedRange);
    m_undoStack->push(command);
}

void TextView::putUndoPieces(qsizetype location, TextEditUndoPieces& change, bool back)
{
    TextCounters* counters = m_storage->textCounters();
    const std::optional<qint64> standing = back ? change.newWordCount : change.oldWordCount;
    const std::optional<qint64> coming = back ? change.oldWordCount : change.newWordCount;
    const bool counted = standing && coming && counters && counters->isReady() && counters->wordCount() == *standing;
    if (counted)
        counters->setIsReady(false);
    const TextEditUndoPieces::Side& side = change.away;
    const QStringView characters(side.characters);
    // What stands in the text is taken out as the pieces go in, and is the side away after.
    TextEditUndoPieces::Side taken;
    qsizetype takenLength = 0;
    for (const TextEditUndoPieces::Piece& piece : change.pieces)
        takenLength += back ? piece.newLength : piece.oldLength;
    taken.characters.reserve(takenLength);
    qsizetype from = 0;
    // Put back in text order, the pieces before this one stand as they were before the change;
    // put in again, as they are after it.
    qsizetype at = location;
    for (const TextEditUndoPieces::Piece& piece : change.pieces) {
        const qsizetype length = back ? piece.oldLength : piece.newLength;
        at += piece.gap;
        Range range(std::min(at, m_storage->length()), back ? piece.newLength : piece.oldLength);
        range.length = qBound<qsizetype>(0, range.length, m_storage->length() - range.location);
        taken.append(*m_storage, range);
        at += length;
        // Most pieces lie within one run of attributes: they take its set, not runs of their own.
        Range run;
        const TextAttributes& attributes = side.runs.attributesAt(from, &run);
        if (length == 0 || run.end() >= from + length)
            m_storage->replaceCharacters(range, characters.sliced(from, length), attributes);
        else
            m_storage->replaceCharacters(range, characters.sliced(from, length), side.runs.slice(Range(from, length)));
        from += length;
    }
    change.away = std::move(taken);
    if (counted)
        counters->takeWordCount(*coming);
}

void TextView::applyUndoChanges(const QList<Replacement>& replacements)
{
    const bool wasEnabled = m_undoRegistrationEnabled;
    m_undoRegistrationEnabled = false;
    m_storage->beginEditing();
    for (const Replacement& replacement : replacements) {
        if (replacement.pieces) {
            putUndoPieces(replacement.range.location, *replacement.pieces, replacement.back);
            continue;
        }
        Range range = replacement.range;
        range.length = qBound<qsizetype>(0, range.length, m_storage->length() - range.location);
        putUndoText(range, *replacement.text, replacement.displaced);
    }
    m_storage->endEditing();
    if (m_blocksOfDisplaced) {
        m_blocksOfDisplaced->blocks = m_storage->takeDisplacedBlocks();
        m_blocksOfDisplaced = nullptr;
    }
    m_storage->setKeepsDisplacedBlocks(false);
    didChangeText();
    m_undoRegistrationEnabled = wasEnabled;
}

void TextView::undo()
{
    // A Replace All on its way is the writer's last command: undone, it is called off before it
    // lands, and the keys that come next land at once.
    if (m_textFinder && m_textFinder->isReplacingAll()) {
        m_textFinder->undoReplaceAll(m_undoStack->index());
        return;
    }
    if (m_undoStack->canUndo())
        m_undoStack->undo();
}

void TextView::redo()
{
    // A Replace All undone before it landed comes back first; one on its way is the writer's last
    // command, over which nothing undone before it is redone.
    if (m_textFinder && (m_textFinder->redoReplaceAll(m_undoStack->index()) || m_textFinder->isReplacingAll()))
        return;
    if (m_undoStack->canRedo())
        m_undoStack->redo();
}

// --- Queries -------------------------------------------------------------------------------------

TextAttributes TextView::attributesForRange(Range range) const
{
    if (range.length > 0 && range.location < m_storage->length())
        return m_storage->attributesAtIndex(range.location);
    return typingAttributes();
}

AttributedString TextView::selectionAttributedString() const
{
    return m_storage->attributedSubstring(m_selectedRange);
}

void TextView::setTextInsetWidth(double width)
{
    if (width != m_inset.width())
        setTextContainerInset(QSizeF(width, m_inset.height()));
}

void TextView::setTextContainerInset(const QSizeF& inset)
{
    m_inset = inset;
    updateContainerWidth();
    updateScrollRange();
    viewport()->update();
}

void TextView::setNeedsDisplay() { viewport()->update(); }

Range TextView::visibleTextRange()
{
    QRectF visible = visibleRect().translated(-containerOrigin());
    const Range range = m_layoutManager->characterRangeForRect(visible);
    const Range first = m_layoutManager->lineRangeAtIndex(range.location);
    const Range last = m_layoutManager->lineRangeAtIndex(std::min(range.end(), m_storage->length()));
    return Range(first.location, std::max(last.end(), first.location) - first.location);
}

TextAttributes TextView::temporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base)
{
    if (m_processor && m_processor->implements(Op::HandleTemporaryAttributesAtCharacterIndex))
        return m_processor->handleTemporaryAttributesAtCharacterIndex(index, base);
    return base;
}

TextAttributes TextView::temporaryAttributesForDrawing(qsizetype index, const TextAttributes& base)
{
    TextAttributes attributes = temporaryAttributesAtCharacterIndex(index, base);
    if (m_linkColor.isValid() && index < m_storage->length()
        && m_storage->attributesAtIndex(index).contains(TextAttribute::Link)) {
        attributes.insert(TextAttribute::ForegroundColor, m_linkColor);
        attributes.insert(TextAttribute::UnderlineStyle, 1);
    }
    return attributes;
}

void TextView::layoutManagerDidInvalidateLayout(QuilloLayoutManager&)
{
    updateScrollRange();
    viewport()->update();
}

void TextView::layoutManagerTextStorageEdited(QuilloLayoutManager&, int editMask, Range newRange,
                                              qsizetype changeInLength)
{
    // Whoever changed the text (this view, a reading put in place, a revert, a conversion), the
    // finder's matches are of the text that was, and a Replace All on its way follows the edits.
    if (m_textFinder)
        m_textFinder->textStorageEdited(editMask, newRange, changeInLength);
    if (!(editMask & TextStorageEditedCharacters))
        return;
    // Keep the selection, the marked text and the mark on the same characters: a position moves
    // by what the edits before it changed, and one inside an edit goes to the end of its new
    // text. The pass's edits are taken one by one, so a position between two pieces the pass
    // replaced far apart stays where it was.
    std::vector<TextStorageEditedRange> single;
    const std::vector<TextStorageEditedRange>* edits = &m_storage->editedRanges();
    if (edits->empty()) {
        single.push_back({newRange, changeInLength});
        edits = &single;
    }
    auto map = [&](qsizetype position) {
        qsizetype shift = 0;
        for (const TextStorageEditedRange& edit : *edits) {
            const qsizetype oldStart = edit.range.location - shift;
            if (position <= oldStart)
                break;
            if (position < oldStart + edit.range.length - edit.changeInLength)
                return edit.range.end();
            shift += edit.changeInLength;
        }
        return position + shift;
    };
    auto mapRange = [&](Range range) {
        const qsizetype start = map(range.location);
        return Range(start, std::max(start, map(range.end())) - start);
    };
    // A whole text put in place of this one by anything but the writer's own keys (a reading, a
    // revert, another program's version taken, a Replace All made aside) leaves an input
    // method's composition, and the text being dragged away, on their own characters: the two
    // texts are compared for them. Whoever puts the text in place places the selection.
    const bool holdsPlaces = !m_markedRange.isNotFound() || m_dragSource;
    const TextChangeMap* whole = holdsPlaces ? m_storage->wholeTextChanges() : nullptr;
    const qsizetype start = map(m_selectedRange.location);
    const qsizetype end = map(m_selectedRange.end());
    m_selectedRange = Range(start, std::max(start, end) - start);
    m_anchor = map(m_anchor);
    m_mark = map(m_mark);
    if (!m_markedRange.isNotFound()) {
        if (whole) {
            // The composition goes on over its own characters where they still stand as the input
            // method left them; where they went, the composed text comes where they were.
            const Range marked = whole->selection(m_markedRange);
            const bool standing = m_storage->view(marked) == QStringView(m_markedText);
            m_markedRange = standing ? marked : Range(marked.end(), 0);
        } else {
            m_markedRange = mapRange(m_markedRange);
        }
    }
    if (m_dragSource)
        m_dragSource->range = whole ? whole->selection(m_dragSource->range) : mapRange(m_dragSource->range);
}

std::optional<Range> TextView::standingDragSource() const
{
    if (!m_dragSource)
        return std::nullopt;
    const Range range = m_dragSource->range;
    if (m_dragSource->generation == m_storage->changeGeneration()
        || (range.end() <= m_storage->length() && m_storage->view(range) == QStringView(m_dragSource->text)))
        return range;
    return std::nullopt;
}
