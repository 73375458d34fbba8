// The editor view's menus: the commands it answers for from menu items, their validation and
// titles, the find, popover and focus items, and its context menu.

#include "editor/find/TextFinder.h"
#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/spelling/SpellChecker.h"
#include "editor/spelling/TextSpelling.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextView.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QUndoStack>

#include <functional>

using platform::Range;

// Runs a menu command named by its selector-style string, such as "cut:", on this view. It returns
// false for any name not in the table, so the caller can offer the command elsewhere. It returns
// true once the command has run.
bool TextView::performAction(const QString& name, QObject* sender)
{
    // The table is a function-local static, built once on the first call and shared by every view,
    // so the lambdas take the view as an argument. The toggle entries flip the current getter
    // value through the matching setter. Only the entries that need the sender read it, for
    // example its tag for setHeadingLevel:.
    static const QHash<QString, std::function<void(TextView*, QObject*)>> actions = {
        {QStringLiteral("cut:"), [](TextView* v, QObject*) { v->cut(); }},
        {QStringLiteral("copy:"), [](TextView* v, QObject*) { v->copy(); }},
        {QStringLiteral("paste:"), [](TextView* v, QObject*) { v->paste(); }},
        {QStringLiteral("undo:"), [](TextView* v, QObject*) { v->undo(); }},
        {QStringLiteral("redo:"), [](TextView* v, QObject*) { v->redo(); }},
        {QStringLiteral("selectAll:"), [](TextView* v, QObject*) { v->selectAll(); }},
        {QStringLiteral("alignLeft:"), [](TextView* v, QObject*) { v->alignLeft(); }},
        {QStringLiteral("alignCenter:"), [](TextView* v, QObject*) { v->alignCenter(); }},
        {QStringLiteral("alignRight:"), [](TextView* v, QObject*) { v->alignRight(); }},
        {QStringLiteral("alignJustified:"), [](TextView* v, QObject*) { v->alignJustified(); }},
        {QStringLiteral("insertBulletedList:"), [](TextView* v, QObject*) { v->insertBulletedList(); }},
        {QStringLiteral("insertNumberedList:"), [](TextView* v, QObject*) { v->insertNumberedList(); }},
        {QStringLiteral("toggleListType:"), [](TextView* v, QObject*) { v->toggleListType(); }},
        {QStringLiteral("increaseQuoteLevel:"), [](TextView* v, QObject*) { v->increaseQuoteLevel(); }},
        {QStringLiteral("decreaseQuoteLevel:"), [](TextView* v, QObject*) { v->decreaseQuoteLevel(); }},
        {QStringLiteral("insertLinkPlaceholder:"), [](TextView* v, QObject*) { v->insertLinkPlaceholder(); }},
        {QStringLiteral("insertImagePlaceholder:"), [](TextView* v, QObject*) { v->insertImagePlaceholder(); }},
        {QStringLiteral("insertHardLineBreak:"), [](TextView* v, QObject*) { v->insertHardLineBreak(); }},
        {QStringLiteral("moveSelectionUp:"), [](TextView* v, QObject*) { v->moveSelectionUp(); }},
        {QStringLiteral("moveSelectionDown:"), [](TextView* v, QObject*) { v->moveSelectionDown(); }},
        {QStringLiteral("indentSelection:"), [](TextView* v, QObject*) { v->indentSelection(); }},
        {QStringLiteral("outdentSelection:"), [](TextView* v, QObject*) { v->outdentSelection(); }},
        {QStringLiteral("increaseParagraphFirstLineIndent:"), [](TextView* v, QObject*) { v->increaseParagraphFirstLineIndent(); }},
        {QStringLiteral("decreaseParagraphFirstLineIndent:"), [](TextView* v, QObject*) { v->decreaseParagraphFirstLineIndent(); }},
        {QStringLiteral("toggleHighlight:"), [](TextView* v, QObject*) { v->toggleHighlight(); }},
        {QStringLiteral("convertLineEndings:"), [](TextView* v, QObject*) { v->convertLineEndings(); }},
        {QStringLiteral("toggleFormattingPopover:"), [](TextView* v, QObject* s) { v->toggleFormattingPopover(s); }},
        {QStringLiteral("increaseCustomSelect:"), [](TextView* v, QObject*) { v->increaseCustomSelect(); }},
        {QStringLiteral("decreaseCustomSelect:"), [](TextView* v, QObject*) { v->decreaseCustomSelect(); }},
        {QStringLiteral("toggleTypewriterMode:"), [](TextView* v, QObject*) { v->toggleTypewriterMode(); }},
        {QStringLiteral("focus:"), [](TextView* v, QObject* s) { v->focus(s); }},
        {QStringLiteral("setSmartPairsEnabled:"), [](TextView* v, QObject* s) { v->setSmartPairsEnabled(s); }},
        {QStringLiteral("toggleSmartInsertDelete:"),
         [](TextView* v, QObject*) { v->setSmartInsertDeleteEnabled(!v->smartInsertDeleteEnabled()); }},
        {QStringLiteral("toggleAutomaticQuoteSubstitution:"),
         [](TextView* v, QObject*) { v->setAutomaticQuoteSubstitutionEnabled(!v->automaticQuoteSubstitutionEnabled()); }},
        {QStringLiteral("toggleAutomaticDashSubstitution:"),
         [](TextView* v, QObject*) { v->setAutomaticDashSubstitutionEnabled(!v->automaticDashSubstitutionEnabled()); }},
        {QStringLiteral("toggleAutomaticLinkDetection:"),
         [](TextView* v, QObject*) { v->setAutomaticLinkDetectionEnabled(!v->automaticLinkDetectionEnabled()); }},
        {QStringLiteral("toggleAutomaticTextReplacement:"),
         [](TextView* v, QObject*) { v->setAutomaticTextReplacementEnabled(!v->automaticTextReplacementEnabled()); }},
        {QStringLiteral("toggleContinuousSpellChecking:"),
         [](TextView* v, QObject*) { v->setContinuousSpellCheckingEnabled(!v->continuousSpellCheckingEnabled()); }},
        {QStringLiteral("toggleGrammarChecking:"),
         [](TextView* v, QObject*) { v->setGrammarCheckingEnabled(!v->grammarCheckingEnabled()); }},
        {QStringLiteral("toggleAutomaticDataDetection:"),
         [](TextView* v, QObject*) { v->setAutomaticDataDetectionEnabled(!v->automaticDataDetectionEnabled()); }},
        {QStringLiteral("toggleAutomaticSpellingCorrection:"),
         [](TextView* v, QObject*) { v->setAutomaticSpellingCorrectionEnabled(!v->automaticSpellingCorrectionEnabled()); }},
        {QStringLiteral("changeAttributes:"), [](TextView* v, QObject* s) { v->changeAttributes(s); }},
        {QStringLiteral("underline:"), [](TextView* v, QObject*) { v->underline(); }},
        {QStringLiteral("performTextFinderAction:"), [](TextView* v, QObject* s) { v->performTextFinderAction(s); }},
        {QStringLiteral("orderFrontFontPanel:"), [](TextView* v, QObject*) { v->orderFrontFontPanel(); }},
        {QStringLiteral("setHeadingLevel:"), [](TextView* v, QObject* s) { v->setHeadingLevel(int(platform::tag(s))); }},
    };
    // The lookup is an exact string match that includes the trailing colon, so "cut" without the
    // colon is not found and the method returns false.
    const auto it = actions.constFind(name);
    if (it == actions.constEnd())
        return false;
    // A command of the text is the writer moving on; the find menu's own commands queue behind
    // the ones waiting.
    if (name != QLatin1String("performTextFinderAction:"))
        callOffWaitingFinds();
    (*it)(this, sender);
    // The true result only means the name was recognised; it does not depend on whether the
    // command changed anything.
    return true;
}

// Decides whether a menu item is enabled and updates its title and checked state. It first takes a
// default answer, then applies the action-specific branches below, and finally lets the formatting
// delegate override the result when the delegate implements that hook.
bool TextView::validateMenuItem(QAction* item)
{
    // The action name and tag are read from the item once; the tag tells apart items that share
    // one action, such as the focus and font-trait items.
    const QString action = platform::actionName(item);
    const qint64 tag = platform::tag(item);
    // The standard answer: the commands the view knows are enabled, undo and redo by the stack.
    bool answer = true;
    // A Replace All on its way is a step to undo, and one undone before it landed a step to redo.
    if (action == QLatin1String("undo:"))
        answer = m_undoStack->canUndo() || m_textFinder->isReplacingAll();
    else if (action == QLatin1String("redo:"))
        answer = m_textFinder->canRedoReplaceAll(m_undoStack->index())
                 || (m_undoStack->canRedo() && !m_textFinder->isReplacingAll());
    else if (action == QLatin1String("cut:") || action == QLatin1String("copy:"))
        answer = m_selectedRange.length > 0;
    else if (action == QLatin1String("decreaseCustomSelect:"))
        answer = canUndo();
    // Replaces the item's current text with its localized form. Only some branches call it; the
    // others keep their text or set a new one.
    auto localize = [item] { item->setText(platform::localized(item->text())); };

    // Finder items return true here, before the delegate is consulted, so the delegate never
    // validates them.
    if (action == QLatin1String("performTextFinderAction:")) {
        // An item tagged 5 is retagged 12, so a later performTextFinderAction on that item reads
        // 12 as its tag.
        if (tag == 5)
            platform::setTag(item, 12);
        return true;
    }
    // The checked mark shows whether the storage already has Windows-compatible line endings. The
    // item is enabled for every format except 1, and the early return skips the delegate.
    if (action == QLatin1String("convertLineEndings:")) {
        localize();
        item->setCheckable(true);
        item->setChecked(hasWindowsCompatibleLineEndings(*m_storage));
        return m_documentFormat != 1;
    }
    // These three lists are tested only after the specific names above them in the else-if chain.
    // Moving a name into a list ahead of its own branch would change how that item is validated.
    static const QStringList richTextOnly = {
        QStringLiteral("underline:"), QStringLiteral("toggleHighlight:"), QStringLiteral("alignLeft:"),
        QStringLiteral("alignCenter:"), QStringLiteral("alignRight:"), QStringLiteral("alignJustified:"),
        QStringLiteral("increaseParagraphFirstLineIndent:"), QStringLiteral("decreaseParagraphFirstLineIndent:")};
    static const QStringList markdownOnly = {QStringLiteral("increaseQuoteLevel:"), QStringLiteral("decreaseQuoteLevel:"),
                                             QStringLiteral("insertImagePlaceholder:"),
                                             QStringLiteral("insertHardLineBreak:")};
    static const QStringList always = {QStringLiteral("insertLinkPlaceholder:"), QStringLiteral("insertNumberedList:"),
                                       QStringLiteral("insertBulletedList:"), QStringLiteral("toggleListType:"),
                                       QStringLiteral("indentSelection:"), QStringLiteral("outdentSelection:")};
    // The switches show their state.
    static const QHash<QString, bool (TextView::*)() const> switches = {
        {QStringLiteral("toggleSmartInsertDelete:"), &TextView::smartInsertDeleteEnabled},
        {QStringLiteral("toggleAutomaticQuoteSubstitution:"), &TextView::automaticQuoteSubstitutionEnabled},
        {QStringLiteral("toggleAutomaticDashSubstitution:"), &TextView::automaticDashSubstitutionEnabled},
        {QStringLiteral("toggleContinuousSpellChecking:"), &TextView::continuousSpellCheckingEnabled},
    };
    // This only sets the checked mark. Enabling is decided in the chain below, so
    // toggleAutomaticDashSubstitution:, which has no branch there, keeps the default answer of
    // true.
    if (const auto it = switches.constFind(action); it != switches.constEnd()) {
        item->setCheckable(true);
        item->setChecked((this->*(*it))());
    }
    if (action == QLatin1String("toggleSmartInsertDelete:") || action == QLatin1String("toggleAutomaticQuoteSubstitution:")) {
        answer = true;
    } else if (action == QLatin1String("toggleContinuousSpellChecking:")) {
        // The spell-checking switch can still show a checked mark while it is disabled because
        // spelling is unavailable.
        answer = spellCheckingAvailable();
    } else if (action == QLatin1String("orderFrontFontPanel:")) {
        answer = m_documentFormat == 1;
    } else if (action == QLatin1String("setHeadingLevel:")) {
        answer = m_documentFormat == 2;
    } else if (richTextOnly.contains(action)) {
        localize();
        answer = m_documentFormat == 1;
        // The underline item is checkable only in format 1. It is checked when the selected
        // range's underline style attribute is nonzero; a missing attribute converts to 0 and
        // reads as unchecked.
        if (action == QLatin1String("underline:")) {
            item->setCheckable(m_documentFormat == 1);
            item->setChecked(m_documentFormat == 1
                             && attributesForRange(m_selectedRange).value(TextAttribute::UnderlineStyle).toInt() != 0);
        }
    } else if (markdownOnly.contains(action)) {
        localize();
        answer = m_documentFormat == 2;
    } else if (always.contains(action)) {
        localize();
        answer = true;
    } else if (action == QLatin1String("toggleFormattingPopover:")) {
        // The popover counts as visible only when a delegate exists, implements the query and
        // returns true. With no delegate the title reads "Show Popover".
        const bool visible = m_formattingDelegate
                             && m_formattingDelegate->implements(
                                 TextViewFormattingDelegate::Operation::IsFormattingPopoverVisibleForTextView)
                             && m_formattingDelegate->isFormattingPopoverVisibleForTextView(this);
        item->setText(platform::localized(visible ? "Hide Popover" : "Show Popover"));
        answer = m_documentFormat == 1;
    } else if (action == QLatin1String("focus:")) {
        // With no focus object the scope reads 0, so no tag matches and every item reads "Enable".
        // For example, with scope 3 the item tagged 3 reads "Disable Three-Line Focus" and the
        // item tagged 1 reads "Enable Line Focus". Tags other than 1, 3 and 10 keep their text.
        const quint64 scope = m_textFocus ? m_textFocus->focusScope() : 0;
        if (tag == 1)
            item->setText(platform::localized(scope == 1 ? "Disable Line Focus" : "Enable Line Focus"));
        else if (tag == 3)
            // The three-line item reads like its neighbours.
            item->setText(platform::localized(scope == 3 ? "Disable Three-Line Focus" : "Enable Three-Line Focus"));
        else if (tag == 10)
            item->setText(platform::localized(scope == 10 ? "Disable Paragraph Focus" : "Enable Paragraph Focus"));
        answer = true;
    } else if (action == QLatin1String("addFontTrait:") && (tag == 1 || tag == 2)) {
        // Enabling follows the typing attributes' font, or the layout manager's default font when
        // they name none. Tag 2 needs the family to have bold and tag 1 needs italic; outside
        // format 1 the item is always disabled.
        const QFont typing = TextAttributeValues::font(typingAttributes(), m_layoutManager->defaultFont());
        const quint32 mask = FontManager::traitsOfFontFamily(typing.family());
        answer = m_documentFormat == 1
                 && (tag == 2 ? FontManager::traitMaskHasBold(mask) : FontManager::traitMaskHasItalic(mask));
        // In rich text the item shows whether the selection has the trait, which it then removes.
        item->setCheckable(m_documentFormat == 1);
        // The tag doubles as a trait bit tested against the selected font's traits. When
        // selectedFont gives no font, the checked state is left as it was.
        if (const std::optional<QFont> selected = selectedFont())
            item->setChecked(FontManager::traitsOfFont(*selected) & quint32(tag));
    } else if (action == QLatin1String("toggleTypewriterMode:")) {
        // Only the title changes; enabling stays at the default of true.
        item->setText(platform::localized(m_typewriterMode ? "Disable Typewriter Mode" : "Enable Typewriter Mode"));
    } else if (action == QLatin1String("setSmartPairsEnabled:")) {
        item->setCheckable(true);
        // The checked mark reads the shared user defaults, not any per-view state.
        item->setChecked(QuilloUserDefaults::standardUserDefaults().smartPairs());
        answer = true;
    }
    // The delegate receives the computed answer and may return a different one. Items that
    // returned early above never reach this call.
    if (m_formattingDelegate
        && m_formattingDelegate->implements(TextViewFormattingDelegate::Operation::TextViewValidateMenuItem))
        return m_formattingDelegate->textViewValidateMenuItem(this, item, answer);
    return answer;
}

// --- Find, popover and focus items ----------------------------------------------------------------

void TextView::performTextFinderAction(QObject* sender)
{
    // The sender's tag is converted directly into a TextFinderAction, so the item's tag alone
    // chooses the finder operation.
    m_textFinder->performAction(TextFinderAction(platform::tag(sender)));
}

// Does nothing outside format 1. The shown state is whatever the delegate returns after toggling,
// or false when there is no delegate or it lacks the hook. Only a sender that is a QAction gets
// its title updated.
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

// Toggles a focus scope chosen by the sender's tag. Picking the current scope turns focus off: the
// scope is set to 0 and focus is cleared. Any other tag switches to that scope and activates
// focus. For example, going from scope 1 to tag 10 switches straight to 10.
void TextView::focus(QObject* sender)
{
    // Without a focus object the command is ignored, which matches the validation above where the
    // scope reads 0.
    if (!m_textFocus)
        return;
    const quint64 tag = quint64(platform::tag(sender));
    if (tag == m_textFocus->focusScope()) {
        m_textFocus->setFocusScope(0);
        m_textFocus->clearFocus();
    } else {
        m_textFocus->setFocusScope(tag);
        m_textFocus->activateFocus();
    }
}

// --- Context menu ---------------------------------------------------------------------------------

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    // A new menu is built for every event. exec blocks until the menu is dismissed, and the
    // explicit delete stops the menus, which are parented to this view, from piling up.
    QMenu* menu = menuForEvent(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

QMenu* TextView::menuForEvent(const QPoint& position)
{
    // The standard editing items, after the spelling items of a misspelt word under the pointer;
    // no font or list-panel items are ever offered.
    auto* menu = new QMenu(this);
    // Converts the event's widget position into view coordinates, then makes it relative to the
    // text container, which is the space the layout manager's hit test uses.
    const QPointF point = viewportToView(position) - containerOrigin();
    const qsizetype index = m_layoutManager->characterIndexForPoint(point);
    // A not-found range means there is no misspelt word at that index, and the spelling section is
    // skipped.
    const Range word = m_spelling->misspelledWordAtIndex(index);
    if (!word.isNotFound()) {
        const QString misspelled = m_storage->substring(word);
        SpellChecker& checker = SpellChecker::sharedSpellChecker();
        const QStringList guesses = checker.suggestions(misspelled);
        for (const QString& guess : guesses) {
            // The word's range, its text and the guess are captured by value. When chosen, the
            // item re-reads the storage and replaces the word only if the range still fits and
            // still holds the same text; otherwise nothing happens.
            QAction* item = menu->addAction(guess, this, [this, word, misspelled, guess] {
                // Only while the word is still there.
                if (word.end() <= m_storage->length() && m_storage->substring(word) == misspelled) {
                    replaceCharactersInRanges({word}, {guess});
                    // The caret lands just after the inserted guess. For example, a word at 10
                    // with length 4 replaced by a 5-character guess puts the caret at 15.
                    setSelectedRange(Range(word.location + guess.size(), 0));
                }
            });
            // Naming the action lets validateMenuItem and the delegate recognise the item. The
            // name is not in the performAction table, so the item runs only through its own
            // lambda.
            platform::setActionName(item, QStringLiteral("replaceWithSuggestion:"));
        }
        if (guesses.isEmpty())
            menu->addAction(platform::localized("No Guesses Found"))->setEnabled(false);
        menu->addSeparator();
        // Learn and Ignore act on the shared spell checker with the word's text, not its range, so
        // they do not depend on the storage being unchanged.
        platform::setActionName(menu->addAction(platform::localized("Learn Spelling"), this,
                                                [misspelled] { SpellChecker::sharedSpellChecker().learnWord(misspelled); }),
                                QStringLiteral("learnSpelling:"));
        platform::setActionName(menu->addAction(platform::localized("Ignore Spelling"), this,
                                                [misspelled] { SpellChecker::sharedSpellChecker().ignoreWord(misspelled); }),
                                QStringLiteral("ignoreSpelling:"));
        menu->addSeparator();
    }
    // Builds a localized item wired to a TextView member, sets its shortcut and returns it so the
    // caller can adjust enabling.
    auto add = [menu, this](const char* title, void (TextView::*command)(), const QKeySequence& shortcut) {
        QAction* item = menu->addAction(platform::localized(title), this, command);
        item->setShortcut(shortcut);
        return item;
    };
    // Cut and Copy are disabled on an empty selection, the same rule validateMenuItem applies;
    // Paste and Select All are always enabled.
    add("Cut", &TextView::cut, QKeySequence::Cut)->setEnabled(m_selectedRange.length > 0);
    add("Copy", &TextView::copy, QKeySequence::Copy)->setEnabled(m_selectedRange.length > 0);
    add("Paste", &TextView::paste, QKeySequence::Paste);
    menu->addSeparator();
    add("Select All", &TextView::selectAll, QKeySequence::SelectAll);
    // The caller owns the returned menu; contextMenuEvent deletes it after exec.
    return menu;
}
