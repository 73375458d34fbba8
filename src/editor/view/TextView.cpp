#include "editor/view/TextView.h"

#include "editor/find/TextFinder.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/spelling/SpellChecker.h"
#include "editor/spelling/TextSpelling.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextEditUndoCommand.h"
#include "editor/view/TextFocus.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QFontDialog>
#include <QPainter>
#include <QScrollBar>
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
    if (!m_undoRegistrationEnabled)
        return true;
    if (m_undoGroupDepth == 0) {
        beginUndoGroup();
        m_implicitGroup = true;
    }
    finishPendingChange();
    range.location = qBound<qsizetype>(0, range.location, m_storage->length());
    range.length = qBound<qsizetype>(0, range.length, m_storage->length() - range.location);
    TextEditUndoCommand::Change change;
    change.before = range;
    change.oldText = m_storage->attributedSubstring(range);
    m_openCommand->addChange(std::move(change));
    m_pendingRange = Range(range.location, replacement ? replacement->size() : range.length);
    m_pendingChange = true;
    return true;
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
    change.newText = m_storage->attributedSubstring(after);
}

void TextView::didChangeText()
{
    finishPendingChange();
    m_spelling->textDidChange();
    m_textFinder->textDidChange();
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

void TextView::applyUndoChange(Range range, const AttributedString& text)
{
    const bool wasEnabled = m_undoRegistrationEnabled;
    m_undoRegistrationEnabled = false;
    range.length = qBound<qsizetype>(0, range.length, m_storage->length() - range.location);
    m_storage->replaceCharacters(range, text);
    didChangeText();
    m_undoRegistrationEnabled = wasEnabled;
}

void TextView::undo()
{
    if (m_undoStack->canUndo())
        m_undoStack->undo();
}

void TextView::redo()
{
    if (m_undoStack->canRedo())
        m_undoStack->redo();
}

// --- Editing commands --------------------------------------------------------------------------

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
    setSelectedRange(Range(range.location + text.size(), 0));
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

void TextView::insertTab()
{
    beginUndoGroup();
    if (!forward(Op::HandleInsertTab, &TextInputProcessor::handleInsertTab))
        standardInsertText(QStringLiteral("\t"), false);
    endUndoGroup();
}

void TextView::insertBacktab()
{
    // A back tab has no standard edit in a text view.
    beginUndoGroup();
    forward(Op::HandleInsertBacktab, &TextInputProcessor::handleInsertBacktab);
    endUndoGroup();
}

void TextView::insertNewline()
{
    beginUndoGroup();
    if (!forward(Op::HandleInsertNewline, &TextInputProcessor::handleInsertNewline))
        standardInsertText(QStringLiteral("\n"), false);
    endUndoGroup();
}

void TextView::insertNewlineIgnoringFieldEditor()
{
    beginUndoGroup();
    if (!forward(Op::HandleInsertNewlineIgnoringFieldEditor, &TextInputProcessor::handleInsertNewlineIgnoringFieldEditor))
        standardInsertText(QStringLiteral("\n"), false);
    endUndoGroup();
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
    if (index <= 0)
        return 0;
    qsizetype previous = index - 1;
    const QChar c = m_storage->characterAt(previous);
    if (previous > 0) {
        const QChar before = m_storage->characterAt(previous - 1);
        if ((c.isLowSurrogate() && before.isHighSurrogate()) || (c == u'\n' && before == u'\r'))
            --previous;
    }
    return previous;
}

qsizetype TextView::nextCharacterBoundary(qsizetype index) const
{
    const qsizetype length = m_storage->length();
    if (index >= length)
        return length;
    qsizetype next = index + 1;
    if (next < length) {
        const QChar c = m_storage->characterAt(index);
        const QChar after = m_storage->characterAt(next);
        if ((c.isHighSurrogate() && after.isLowSurrogate()) || (c == u'\r' && after == u'\n'))
            ++next;
    }
    return next;
}

void TextView::standardDeleteBackward()
{
    Range range = m_selectedRange;
    if (range.length == 0) {
        if (range.location == 0)
            return;
        const qsizetype previous = previousCharacterBoundary(range.location);
        range = Range(previous, range.location - previous);
    }
    if (!shouldChangeTextInRange(range, QString()))
        return;
    m_storage->deleteCharacters(range);
    setSelectedRange(Range(range.location, 0));
    didChangeText();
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
        if (range.length > 0 && shouldChangeTextInRange(range, QString())) {
            m_storage->deleteCharacters(range);
            setSelectedRange(Range(range.location, 0));
            didChangeText();
        }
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
    if (range.length > 0 && shouldChangeTextInRange(range, QString())) {
        m_storage->deleteCharacters(range);
        setSelectedRange(Range(range.location, 0));
        didChangeText();
    }
    // At the start of a line nothing went: the line break before it does.
    if (before.length == 0 && before.location > 0 && m_selectedRange == before)
        deleteBackward();
    endUndoGroup();
}

namespace {
// Word motion sees three kinds of character: word characters, white space (line breaks
// included) and everything else, each run of one kind a stop.
int characterClass(QChar c)
{
    if (c.isLetterOrNumber() || c == u'_' || c.isMark())
        return 0;
    if (c.isSpace() || isLineTerminator(c))
        return 1;
    return 2;
}
} // namespace

qsizetype TextView::wordBoundary(qsizetype index, bool forwardDirection) const
{
    // Forward: to the start of the next word; backward: to the start of this or the previous
    // word. Spaces after a word belong to it, as in the desktop's text fields.
    const qsizetype length = m_storage->length();
    qsizetype i = index;
    if (forwardDirection) {
        if (i < length && characterClass(m_storage->characterAt(i)) != 1) {
            const int kind = characterClass(m_storage->characterAt(i));
            while (i < length && characterClass(m_storage->characterAt(i)) == kind)
                ++i;
        }
        while (i < length && characterClass(m_storage->characterAt(i)) == 1)
            ++i;
        return i;
    }
    while (i > 0 && characterClass(m_storage->characterAt(i - 1)) == 1)
        --i;
    if (i > 0) {
        const int kind = characterClass(m_storage->characterAt(i - 1));
        while (i > 0 && characterClass(m_storage->characterAt(i - 1)) == kind)
            --i;
    }
    return i;
}

void TextView::deleteRangeCommand(Range range)
{
    beginUndoGroup();
    if (range.length > 0 && shouldChangeTextInRange(range, QString())) {
        m_storage->deleteCharacters(range);
        setSelectedRange(Range(range.location, 0));
        didChangeText();
    }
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
    const Range span(ranges.first().location, ranges.last().end() - ranges.first().location);
    // The new text of the whole span, which the undo step keeps.
    QString spanText;
    qsizetype at = span.location;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        spanText += m_storage->view(Range(at, ranges[i].location - at));
        spanText += replacements[i];
        at = ranges[i].end();
    }
    // The selection stays on the same characters; inside a replaced range it goes to its end.
    auto map = [&](qsizetype position) {
        qsizetype shift = 0;
        for (qsizetype i = 0; i < ranges.size() && ranges[i].location < position; ++i) {
            if (ranges[i].end() > position)
                return ranges[i].location + shift + replacements[i].size();
            shift += replacements[i].size() - ranges[i].length;
        }
        return position + shift;
    };
    const qsizetype selectionStart = map(m_selectedRange.location);
    const Range selection(selectionStart, std::max(selectionStart, map(m_selectedRange.end())) - selectionStart);
    beginUndoGroup();
    if (shouldChangeTextInRange(span, spanText)) {
        // Replaced one by one from the start: the text buffer's gap follows along, and every
        // piece keeps the attributes around it.
        m_storage->beginEditing();
        qsizetype shift = 0;
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            m_storage->replaceCharacters(Range(ranges[i].location + shift, ranges[i].length), replacements[i]);
            shift += replacements[i].size() - ranges[i].length;
        }
        m_storage->endEditing();
        setSelectedRange(selection);
        didChangeText();
    }
    endUndoGroup();
}

void TextView::performTextFinderAction(QObject* sender)
{
    m_textFinder->performAction(TextFinderAction(platform::tag(sender)));
}

void TextView::toggleFormattingPopover(QObject* sender)
{
    if (m_documentFormat != 1)
        return;
    bool shown = false;
    if (m_formattingDelegate
        && m_formattingDelegate->implements(TextViewFormattingDelegate::Operation::TextViewShouldToggleFormattingPopover))
        shown = m_formattingDelegate->textViewShouldToggleFormattingPopover(this);
    if (auto* item = qobject_cast<QAction*>(sender))
        item->setText(platform::localized(shown ? "Hide Popover" : "Show Popover"));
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
    if (!(editMask & TextStorageEditedCharacters))
        return;
    // Keep the selection, the marked text and the mark on the same characters.
    const Range oldRange(newRange.location, newRange.length - changeInLength);
    auto map = [&](qsizetype position) {
        if (position <= oldRange.location)
            return position;
        if (position >= oldRange.end())
            return position + changeInLength;
        return newRange.end();
    };
    const qsizetype start = map(m_selectedRange.location);
    const qsizetype end = map(m_selectedRange.end());
    m_selectedRange = Range(start, std::max(start, end) - start);
    m_anchor = map(m_anchor);
    m_mark = map(m_mark);
    if (!m_markedRange.isNotFound()) {
        const qsizetype markedStart = map(m_markedRange.location);
        m_markedRange = Range(markedStart, std::max(markedStart, map(m_markedRange.end())) - markedStart);
    }
}
