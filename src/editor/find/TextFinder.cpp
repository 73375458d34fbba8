#include "editor/find/TextFinder.h"

#include "editor/layout/QuilloLayoutManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/GuardedRegex.h"
#include "editor/text/TextBlocks.h"
#include "editor/text/TextCounters.h"
#include "editor/text/TextEditTrail.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextHost.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "regex/RegexFacadeAdditions.h"

#include <QEventLoop>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <memory>

using platform::Range;

namespace {

// Highlights reach this far past the visible part, so a short scroll shows them at once.
constexpr qsizetype highlightMargin = 4000;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

// A replacement template of a regular expression: "$n" is capture n, "\" takes the next
// character as it stands.
QString expandTemplate(const QString& pattern, qsizetype count, const QString* captures)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()) {
            out += pattern.at(++i);
        } else if (c == u'$' && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            // As many digits as still name a capture.
            qsizetype group = 0;
            qsizetype j = i + 1;
            while (j < pattern.size() && pattern.at(j).isDigit()) {
                const qsizetype next = group * 10 + pattern.at(j).digitValue();
                if (next >= count && j > i + 1)
                    break;
                group = next;
                ++j;
            }
            if (group < count && captures)
                out += captures[group];
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

QString patternOf(const FindOptions& options)
{
    return options.searchString;
}

quint32 regexOptionsOf(const FindOptions& options)
{
    RXRegexOptions regexOptions = options.regularExpression ? RXMultiline : RXLiteral;
    if (options.ignoresCase)
        regexOptions |= RXCaseless;
    return regexOptions;
}

bool isWholeWord(const QString& text, Range range)
{
    if (range.length == 0)
        return false;
    const bool startsWord = isWordCharacter(text.at(range.location));
    const bool endsWord = isWordCharacter(text.at(range.end() - 1));
    if (startsWord && range.location > 0 && isWordCharacter(text.at(range.location - 1)))
        return false;
    if (endsWord && range.end() < text.size() && isWordCharacter(text.at(range.end())))
        return false;
    return true;
}

QList<qsizetype> lengthsOf(const QStringList& replacements)
{
    QList<qsizetype> lengths;
    lengths.reserve(replacements.size());
    for (const QString& replacement : replacements)
        lengths.append(replacement.size());
    return lengths;
}

// Pieces of the text the edits lead from (in order, apart, each to be replaced by its text),
// carried to the text as it stands: those no edit reached, where they stand now.
void carryThrough(const TextEditTrail& edits, QList<Range>& ranges, QStringList& replacements)
{
    if (edits.isEmpty() || ranges.isEmpty())
        return;
    const TextEditTrail::Carried carried = edits.carry(ranges, lengthsOf(replacements));
    QStringList kept;
    kept.reserve(carried.kept.size());
    for (const qsizetype i : carried.kept)
        kept.append(replacements[i]);
    ranges = carried.keptNow;
    replacements = kept;
}

} // namespace

// Every match of the search in the range of the text, with its replacement text when asked.
// Nothing when the search gave up (*tooCostly then says so) or was cancelled. It reads only its
// arguments, so that it runs on a copy of the text away from the event loop.
QList<Range> TextFinder::collect(const QString& text, const FindOptions& options, Range within,
                                 QStringList* replacements, QString* error, bool* tooCostly,
                                 const std::atomic<bool>* cancelled)
{
    QList<Range> found;
    if (tooCostly)
        *tooCostly = false;
    const QString& search = options.searchString;
    if (search.isEmpty())
        return found;
    within = within.intersection(Range(0, text.size()));
    platform::Error failure;
    const bool captures = replacements && options.regularExpression;
    // A plain search costs what the text's length costs; a regular expression can cost far more.
    const qint32 limit = options.regularExpression ? GuardedRegex::wholeTextTimeLimit : GuardedRegex::noTimeLimit;
    const auto budget = options.regularExpression ? GuardedRegex::searchTimeBudget : std::chrono::milliseconds::zero();
    bool stopped = false;
    const bool completed = GuardedRegex::run(limit, budget, [&] {
        RegexFacadeAdditions::enumerateStringsMatchedByRegex(
            text, patternOf(options), regexOptionsOf(options), within, &failure,
            captures ? RXEnumerationNoOptions : RXEnumerationNoCapturedStrings,
            [&](qsizetype count, const QString* strings, const Range* ranges, bool* stop) {
                // An overtaken search stops at its next match; what it found is dropped.
                if (cancelled && cancelled->load(std::memory_order_relaxed)) {
                    stopped = *stop = true;
                    return;
                }
                const Range range = ranges[0];
                if (options.wholeWords && !isWholeWord(text, range))
                    return;
                found.append(range);
                if (replacements)
                    replacements->append(captures ? expandTemplate(options.replacementString, count, strings)
                                                  : options.replacementString);
            });
    }, nullptr, cancelled);
    if (error)
        *error = failure.domain.isEmpty() ? QString() : failure.localizedDescription();
    stopped = stopped || (cancelled && cancelled->load());
    if (!completed || stopped) {
        // The matches found before ICU gave up are not all of them: replacing or counting
        // them would mislead.
        found.clear();
        if (replacements)
            replacements->clear();
        if (tooCostly)
            *tooCostly = !completed && !stopped;
    }
    return found;
}

TextFinder::TextFinder(TextHost& view, QObject* parent) : QObject(parent), m_view(view)
{
    m_options.ignoresCase = QuilloUserDefaults::standardUserDefaults().findOptionsIgnoresCase();
    // Edits make the matches stale; they are found again once typing pauses, or at once when a
    // command needs them.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(150);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (m_highlighting && m_dirty)
            search(false);
    });
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    for (const QString& name : {TextViewBoundsDidChangeNotification, TextViewFrameDidChangeNotification})
        center.addObserver(name, &m_view, [this](const platform::Notification&) {
            catchUpWithText();
            if (m_highlighting && !m_dirty)
                updateHighlights();
        }, this);
}

TextFinder::~TextFinder()
{
    if (m_cancel)
        m_cancel->store(true);
    platform::NotificationCenter::defaultCenter().removeObservers(this);
}

TextFinder::TextStamp TextFinder::currentText() const
{
    const TextStorage* storage = m_view.textStorage();
    return TextStamp{storage, storage ? storage->changeGeneration() : 0};
}

void TextFinder::catchUpWithText()
{
    // Told of the change already, the finder is searching the text anew (or will be): telling it
    // again would only call that search off.
    if (!m_dirty && !matchesDescribeText())
        textDidChange();
}

void TextFinder::textStorageEdited(int editMask, Range newRange, qsizetype changeInLength)
{
    const TextStorage* storage = m_view.textStorage();
    const bool following = m_aside || m_searchForReplaceAll || !m_undone.isEmpty()
                           || std::any_of(m_pending.cbegin(), m_pending.cend(),
                                          [](const Pending& pending) { return pending.sinceGiven != nullptr; });
    if (storage && following) {
        // The characters edit by edit: a match between two edits of one pass is no more reached
        // than one between two passes.
        std::vector<TextStorageEditedRange> single;
        const std::vector<TextStorageEditedRange>* edited = &storage->editedRanges();
        const std::vector<TextStorageEditedRange>* characters = &storage->editedCharacterRanges();
        if (edited->empty()) {
            single.push_back({newRange, changeInLength});
            edited = characters = &single;
        }
        if (m_aside)
            m_aside->follow(*storage, editMask, *characters, *edited);
        for (const Undone& undone : std::as_const(m_undone)) {
            if (undone.given)
                undone.given->sinceGiven->follow(*storage, editMask, *characters, *edited);
            else if (undone.sinceTaken != m_aside)
                undone.sinceTaken->follow(*storage, editMask, *characters, *edited);
        }
        if (m_searchForReplaceAll)
            m_searchForReplaceAll->sinceSearched->follow(*storage, editMask, *characters, *edited);
        for (const Pending& pending : std::as_const(m_pending))
            if (pending.sinceGiven)
                pending.sinceGiven->follow(*storage, editMask, *characters, *edited);
    }
    if (editMask & TextStorageEditedCharacters)
        textDidChange();
}

void TextFinder::textDidChange()
{
    ++m_generation;
    m_haveReplacements = false;
    m_replacements.clear();
    if (m_options.searchString.isEmpty()) {
        // Nothing is searched for: no matches, whatever the text.
        m_matchesText = currentText();
        return;
    }
    m_dirty = true;
    // A search that gave up would give up again after nearly every edit, each time after as
    // long: typing goes on undisturbed.
    if (m_highlighting && !m_tooCostly)
        m_refresh.start();
}

// --- Options ----------------------------------------------------------------------------------

void TextFinder::invalidate()
{
    ++m_generation;
    ++m_optionChanges;
    m_dirty = true;
    m_replacedCount = -1;
    m_tooCostly = false;
    m_error.clear();
    m_haveReplacements = false;
    m_replacements.clear();
    // Commands given for the search that was are not carried out for this one, and its
    // highlights go until this one's matches come.
    const bool replacing = isReplacingAll();
    m_pending.clear();
    m_undone.removeIf([](const Undone& undone) { return undone.given.has_value(); });
    if (replacing && !isReplacingAll())
        emit replaceAllEnded();
    if (m_highlighting) {
        clearHighlights();
        search(false);
    }
    notifyBar();
}

void TextFinder::setSearchString(const QString& string)
{
    if (string == m_options.searchString)
        return;
    m_options.searchString = string;
    invalidate();
}

void TextFinder::setSwitch(bool FindOptions::*option, bool on)
{
    if (on == m_options.*option)
        return;
    m_options.*option = on;
    invalidate();
}

void TextFinder::setIgnoresCase(bool ignoresCase)
{
    QuilloUserDefaults::standardUserDefaults().setFindOptionsIgnoresCase(ignoresCase);
    setSwitch(&FindOptions::ignoresCase, ignoresCase);
}

void TextFinder::setWholeWords(bool wholeWords) { setSwitch(&FindOptions::wholeWords, wholeWords); }

void TextFinder::setRegularExpression(bool regularExpression)
{
    setSwitch(&FindOptions::regularExpression, regularExpression);
}

// --- Searching ------------------------------------------------------------------------------------

void TextFinder::updateMatches()
{
    catchUpWithText();
    if (m_dirty && !m_searching)
        search(false);
}

bool TextFinder::isSearching() const
{
    return m_searching || m_aside || !m_pending.isEmpty() || m_refresh.isActive();
}

void TextFinder::search(bool withReplacements)
{
    m_refresh.stop();
    if (m_options.searchString.isEmpty()) {
        // Nothing to search for: no matches, at once.
        m_matches.clear();
        m_replacements.clear();
        m_emptyInside.clear();
        m_replacementsSelection = m_view.selectedRange();
        m_haveReplacements = true;
        m_matchesText = currentText();
        m_dirty = false;
        return;
    }
    // While a Replace All is made aside the count waits for it: it will change it all, and a
    // second look at the text while the first is copied would have the next key copy it too.
    if (m_aside)
        return;
    // One search at a time: one for a text or a search that no longer stands is told to stop,
    // and the next starts when it has.
    if (m_searching) {
        // A search a Replace All waits for goes on whatever changes: its matches are carried on.
        const bool forWaitingReplaceAll = m_searchForReplaceAll && !m_pending.isEmpty()
                                          && m_pending.first().sinceGiven.get() == m_searchForReplaceAll->given;
        if (m_searchGeneration != m_generation && m_cancel && !forWaitingReplaceAll)
            m_cancel->store(true);
        m_searchAgain = true;
        return;
    }
    m_searching = true;
    m_searchAgain = false;
    m_searchGeneration = m_generation;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = m_generation;
    const TextStamp textSearched = currentText();
    const bool inSelection =
        withReplacements && !m_pending.isEmpty() && m_pending.first().command == Command::ReplaceAllInSelection;
    // Searched for a Replace All: the edits from here on, and those since it was given, are kept.
    if (!m_pending.isEmpty() && m_pending.first().sinceGiven
        && (withReplacements || !needsReplacements(m_pending.first().command))) {
        const TextEditTrail& given = *m_pending.first().sinceGiven;
        m_searchForReplaceAll =
            SearchForReplaceAll{&given, given, given.follows(*m_view.textStorage()), m_view.selectedRange(),
                                std::make_shared<TextEditTrail>(*m_view.textStorage())};
    }
    const Range selection = inSelection ? m_view.selectedRange() : Range(Range::notFound, 0);
    // The text is taken without copying it here; the copy is made away from the event loop, and
    // the snapshot let go at once. An edit that would write where the copy still reads (a Replace
    // All, an undo) takes the snapshot back rather than copy the text: the search then ends
    // called off, and the text as it stands is searched again.
    AttributedString::Snapshot snapshot =
        m_view.textStorage()->snapshot(false, TextBuffer::SnapshotUse::MayBeTakenBack);
    const FindOptions options = m_options;
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    const QPointer<TextFinder> finder(this);
    platform::Dispatch::globalAsync([finder, generation, textSearched, withReplacements, selection, snapshot, options,
                                     cancel]() mutable {
        bool takenBack = false;
        const QString text = snapshot.string(&takenBack);
        snapshot = {};
        auto found = std::make_shared<SearchResult>();
        if (takenBack)
            cancel->store(true);
        found->matches = collect(text, options, Range(0, text.size()), withReplacements ? &found->replacements : nullptr,
                                 &found->error, &found->tooCostly, cancel.get());
        if (!selection.isNotFound() && !found->tooCostly) {
            // An empty match on an edge of the selection belongs to the text on one side of it:
            // it counts when the selected text alone makes it.
            for (const Range& match : collect(text, options, selection, nullptr, nullptr, &found->tooCostly, cancel.get()))
                if (match.length == 0)
                    found->emptyInside.append(match.location);
        }
        found->cancelled = cancel->load();
        platform::Dispatch::mainAsync([finder, generation, textSearched, withReplacements, selection, found] {
            if (finder)
                finder->searchEnded(generation, textSearched, withReplacements, selection, *found);
        });
    });
}

void TextFinder::searchEnded(quint64 generation, TextStamp textSearched, bool withReplacements, Range selection,
                             const SearchResult& found)
{
    m_searching = false;
    const std::optional<SearchForReplaceAll> forReplaceAll = std::exchange(m_searchForReplaceAll, std::nullopt);
    // Whatever changed the text meanwhile, told or not, the matches found are of another text.
    catchUpWithText();
    const TextStorage* storage = m_view.textStorage();
    // Found in the text and for the search that still stand: the matches are current.
    if (generation == m_generation && textSearched == currentText() && !found.cancelled) {
        m_matches = found.matches;
        m_matchesText = textSearched;
        m_error = found.error;
        m_tooCostly = found.tooCostly;
        m_dirty = false;
        if (withReplacements) {
            m_replacements = found.replacements;
            m_emptyInside = found.emptyInside;
            m_replacementsSelection = selection;
            m_haveReplacements = true;
        }
        if (m_highlighting)
            updateHighlights();
        notifyBar();
        runCommands();
    } else if (forReplaceAll && !found.cancelled && !m_pending.isEmpty()
               && m_pending.first().sinceGiven.get() == forReplaceAll->given && storage
               && forReplaceAll->sinceSearched->follows(*storage)) {
        // The writer typed on while the Replace All waited for its search: rather than search
        // again (and again, while the typing goes on), it takes the matches of the text the
        // search read, leaves those the writer's edits before the search reached, and carries the
        // others through the edits since.
        const Pending given = m_pending.takeFirst();
        if (forReplaceAll->givenFollowed) {
            const Found inSearched{found.matches, found.replacements, found.emptyInside, forReplaceAll->selection,
                                   found.tooCostly};
            const QList<bool> reached = forReplaceAll->sinceGiven.changes().empty()
                                            ? QList<bool>()
                                            : forReplaceAll->sinceGiven.reachedNow(found.matches);
            replaceMatches(given.command == Command::ReplaceAllInSelection, inSearched, reached,
                           forReplaceAll->sinceSearched.get());
        } else {
            notifyBar();
        }
        if (!m_aside)
            emit replaceAllEnded();
        runCommands();
    }
    // Asked for meanwhile, or still wanted: the text or the search changed.
    if (!m_searching && (m_searchAgain || !m_pending.isEmpty() || (m_highlighting && m_dirty && !m_tooCostly))) {
        m_searchAgain = false;
        if (m_dirty || !m_pending.isEmpty())
            search(!m_pending.isEmpty() && needsReplacements(m_pending.first().command));
    }
    if (!isSearching())
        emit searchesEnded();
}

qsizetype TextFinder::currentMatchIndex() const
{
    const Range selection = m_view.selectedRange();
    const auto it = std::lower_bound(m_matches.begin(), m_matches.end(), selection,
                                     [](const Range& a, const Range& b) { return a.location < b.location; });
    return (it != m_matches.end() && *it == selection) ? qsizetype(it - m_matches.begin()) : -1;
}

// --- Commands -------------------------------------------------------------------------------------

bool TextFinder::command(Command command)
{
    catchUpWithText();
    Pending pending{command, nullptr};
    if (isReplaceAll(command) && m_view.textStorage())
        pending.sinceGiven = std::make_shared<TextEditTrail>(*m_view.textStorage());
    m_pending.append(std::move(pending));
    if (m_pending.size() > 1 || m_searching || m_aside)
        return true;
    return runCommands();
}

void TextFinder::callOffWaitingFinds()
{
    const qsizetype before = m_pending.size();
    m_pending.removeIf([](const Pending& pending) { return !isReplaceAll(pending.command); });
    if (m_pending.size() == before)
        return;
    notifyBar();
    if (!isSearching())
        emit searchesEnded();
}

bool TextFinder::isReplacingAll() const
{
    return (m_aside && !m_asideUndone) || std::any_of(m_pending.cbegin(), m_pending.cend(), [](const Pending& pending) {
               return isReplaceAll(pending.command);
           });
}

void TextFinder::undoReplaceAll(int undoIndex)
{
    // The last one given: the last waiting, or else the one being made aside.
    Undone undone;
    undone.undoIndex = undoIndex;
    const auto last = std::find_if(m_pending.rbegin(), m_pending.rend(),
                                   [](const Pending& pending) { return isReplaceAll(pending.command); });
    if (last != m_pending.rend()) {
        undone.given = *last;
        m_pending.erase(std::next(last).base());
    } else if (m_aside && !m_asideUndone) {
        // It goes on to its end on the pool; its text is dropped when it comes.
        m_asideUndone = true;
        undone.sinceTaken = m_aside;
        undone.ranges = m_asideRanges;
        undone.replacements = m_asideReplacements;
    } else {
        return;
    }
    m_undone.append(std::move(undone));
    m_replacedCount = -1;
    notifyBar();
    if (!isReplacingAll())
        emit replaceAllEnded();
    // What was given after it no longer waits for it.
    if (!m_searching)
        runCommands();
    if (!isSearching())
        emit searchesEnded();
}

bool TextFinder::canRedoReplaceAll(int undoIndex) const
{
    // Redone only while the edits since it was given can be followed (not over a text read anew).
    if (m_undone.isEmpty() || m_undone.last().undoIndex != undoIndex || !m_view.textStorage())
        return false;
    const Undone& undone = m_undone.last();
    const TextEditTrail& since = undone.given ? *undone.given->sinceGiven : *undone.sinceTaken;
    return since.follows(*m_view.textStorage());
}

bool TextFinder::redoReplaceAll(int undoIndex)
{
    if (!canRedoReplaceAll(undoIndex))
        return false;
    Undone undone = m_undone.takeLast();
    m_wrapped = false;
    m_replacedCount = -1;
    if (undone.given) {
        // Given again as it was, for the text as it stood then.
        m_pending.append(std::move(*undone.given));
        if (m_pending.size() == 1 && !m_searching && !m_aside)
            runCommands();
    } else if (undone.sinceTaken == m_aside) {
        // Still on its way: it lands as it would have.
        m_asideUndone = false;
    } else {
        // Come back while undone: its pieces are replaced again where they stand now, but for those
        // the writer's edits since reached.
        const QScopedValueRollback<bool> own(m_replacing, true);
        replacePieces(undone.ranges, undone.replacements, undone.sinceTaken.get());
        if (!m_aside)
            emit replaceAllEnded();
    }
    notifyBar();
    if (!isSearching())
        emit searchesEnded();
    return true;
}

void TextFinder::writerDidEdit()
{
    if (!m_replacing)
        m_undone.clear();
}

void TextFinder::waitForReplaceAll()
{
    // The writer's input stays with the window system meanwhile and comes, in its order, once
    // the loop is left; the pool's results and the window's painting come as ever.
    const QPointer<TextFinder> finder(this);
    while (finder && isReplacingAll()) {
        QEventLoop loop;
        connect(this, &TextFinder::replaceAllEnded, &loop, &QEventLoop::quit);
        connect(this, &TextFinder::searchesEnded, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

// A regular expression's replacement depends on the match's captures: they are searched for
// (away from the event loop) with the matches. A plain search's replacement is the same for all,
// and a Replace that has no match selected only goes to the next one.
bool TextFinder::needsReplacements(Command command) const
{
    if (!m_options.regularExpression)
        return false;
    switch (command) {
    case Command::Replace:
    case Command::ReplaceAndFind:
        return currentMatchIndex() >= 0;
    case Command::ReplaceAll:
    case Command::ReplaceAllInSelection:
        return true;
    case Command::Next:
    case Command::Previous:
        break;
    }
    return false;
}

// Carries out the waiting commands in order while the matches allow; the first that needs a
// search starts it and waits. The result is the last command's own, when it was carried out.
bool TextFinder::runCommands()
{
    bool result = true;
    // The commands after a Replace All made aside wait for it to be in place.
    if (m_aside)
        return true;
    while (!m_pending.isEmpty()) {
        // Each command acts on the matches of the text as it stands now: a reading put in place
        // or a revert since the last search makes them stale, as an edit does.
        catchUpWithText();
        const Command next = m_pending.first().command;
        const bool selectionMoved = next == Command::ReplaceAllInSelection
            && m_replacementsSelection != m_view.selectedRange();
        if (m_dirty || (needsReplacements(next) && !m_tooCostly && (!m_haveReplacements || selectionMoved))) {
            search(needsReplacements(next));
            // Nothing to search for ends at once; anything else comes back later.
            if (m_searching || m_dirty)
                return true;
        }
        const Pending given = m_pending.takeFirst();
        result = carryOut(given);
        if (m_aside)
            return true;
    }
    return result;
}

bool TextFinder::carryOut(const Pending& pending)
{
    switch (pending.command) {
    case Command::Next:
    case Command::Previous:
        return selectNext(pending.command == Command::Next);
    case Command::Replace:
    case Command::ReplaceAndFind:
        return replaceSelection(pending.command == Command::ReplaceAndFind);
    case Command::ReplaceAll:
    case Command::ReplaceAllInSelection:
        replaceEveryMatch(pending.command == Command::ReplaceAllInSelection, pending.sinceGiven.get());
        if (!m_aside)
            emit replaceAllEnded();
        return true;
    }
    return false;
}

bool TextFinder::findNext(bool forward)
{
    return command(forward ? Command::Next : Command::Previous);
}

bool TextFinder::replace(bool thenFind)
{
    return command(thenFind ? Command::ReplaceAndFind : Command::Replace);
}

void TextFinder::replaceAll(bool inSelection)
{
    m_wrapped = false;
    m_replacedCount = -1;
    // A new command of the writer's: what was undone before cannot be redone over it.
    m_undone.clear();
    command(inSelection ? Command::ReplaceAllInSelection : Command::ReplaceAll);
}

bool TextFinder::selectNext(bool forward)
{
    m_wrapped = false;
    m_replacedCount = -1;
    const QList<Range>& all = m_matches;
    const Range selection = m_view.selectedRange();
    const Range* chosen = nullptr;
    // Empty matches of a pattern are passed over: there is nothing to select.
    const auto nonEmpty = [](const Range& match) { return match.length > 0; };
    if (forward) {
        // Matches are in order and never overlap: the first that starts after the selection.
        auto it = std::lower_bound(all.begin(), all.end(), selection.end(),
                                   [](const Range& match, qsizetype at) { return match.location < at; });
        it = std::find_if(it, all.end(), nonEmpty);
        if (it == all.end()) {
            it = std::find_if(all.begin(), all.end(), nonEmpty);
            m_wrapped = it != all.end();
        }
        chosen = it != all.end() ? &*it : nullptr;
    } else {
        auto it = std::lower_bound(all.begin(), all.end(), selection.location,
                                   [](const Range& match, qsizetype at) { return match.end() <= at; });
        const auto before = std::find_if(std::make_reverse_iterator(it), all.rend(), nonEmpty);
        if (before != all.rend()) {
            chosen = &*before;
        } else {
            const auto last = std::find_if(all.rbegin(), all.rend(), nonEmpty);
            m_wrapped = last != all.rend();
            chosen = last != all.rend() ? &*last : nullptr;
        }
    }
    if (!chosen) {
        notifyBar();
        return false;
    }
    m_view.setSelectedRange(*chosen);
    revealSelection();
    if (m_highlighting)
        updateHighlights();
    notifyBar();
    return true;
}

void TextFinder::revealSelection()
{
    // In typewriter mode the current line keeps the middle of the view.
    if (m_view.isInTypewriterMode())
        m_view.centerSelectionInVisibleArea();
    else
        m_view.scrollRangeToVisible(m_view.selectedRange());
}

bool TextFinder::replaceSelection(bool thenFind)
{
    const Range selection = m_view.selectedRange();
    m_wrapped = false;
    if (m_tooCostly) {
        notifyBar();
        return false;
    }
    if (currentMatchIndex() < 0) {
        // Nothing selected to replace yet: the first press goes to the next match.
        return thenFind && selectNext(true);
    }
    // The match as the whole text's search found it: look-behinds and line anchors saw what
    // stands before the selection, and the captures fill the template.
    const qsizetype index = currentMatchIndex();
    const QString replacement = m_options.regularExpression && m_haveReplacements && index < m_replacements.size()
        ? m_replacements.at(index)
        : m_options.replacementString;
    m_view.replaceCharactersInRanges({selection}, {replacement});
    m_view.setSelectedRange(Range(selection.location + replacement.size(), 0));
    // The next match is chosen among the matches of the text as it is now, once they are found.
    if (thenFind)
        m_pending.prepend(Pending{Command::Next, nullptr});
    else
        notifyBar();
    return true;
}

void TextFinder::replaceEveryMatch(bool inSelection, const TextEditTrail* sinceGiven)
{
    // The text as it was given for: what the writer changed since is theirs, and the matches
    // there are left alone. Had a change come that could not be followed, which the writer's
    // is no longer known: nothing is replaced.
    const TextStorage* storage = m_view.textStorage();
    if (sinceGiven && (!storage || !sinceGiven->follows(*storage))) {
        m_wrapped = false;
        m_replacedCount = -1;
        notifyBar();
        return;
    }
    Found found{m_matches, m_replacements, m_emptyInside, m_view.selectedRange(), m_tooCostly};
    m_haveReplacements = false;
    m_replacements.clear();
    const QList<bool> reached =
        sinceGiven && !sinceGiven->changes().empty() ? sinceGiven->reachedNow(found.matches) : QList<bool>();
    replaceMatches(inSelection, found, reached, nullptr);
}

void TextFinder::replaceMatches(bool inSelection, const Found& found, const QList<bool>& reached,
                                const TextEditTrail* sinceFound)
{
    m_wrapped = false;
    m_replacedCount = -1;
    const Range selection = found.selection;
    // A search that gave up on this text gives up again: nothing is replaced.
    if ((inSelection && selection.length == 0) || found.tooCostly) {
        notifyBar();
        return;
    }
    // Matched in the whole text, so that the selection's edges are no line starts or ends and
    // look-arounds see past them; within a selection, the matches that lie inside it count.
    // An empty match on an edge of the selection belongs to the text on one side of it: "^"
    // after whole lines chosen with Shift+Down starts the line below, "$" there ends the last
    // line chosen. It counts when it still holds with the text beyond that edge cut away, that
    // is, when the selected text alone makes it.
    const auto inside = [&](Range range) {
        if (range.location < selection.location || range.end() > selection.end())
            return false;
        const bool onEdge = range.location == selection.location || range.location == selection.end();
        return range.length > 0 || !onEdge || found.emptyInside.contains(range.location);
    };
    const QList<Range>& all = found.matches;
    QList<Range> ranges;
    QStringList replacements;
    if (!inSelection && reached.isEmpty() && (!m_options.regularExpression || found.replacements.size() == all.size())) {
        // Every match: the matches as found, not a copy of them.
        ranges = all;
        if (m_options.regularExpression)
            replacements = found.replacements;
        else
            replacements.fill(m_options.replacementString, all.size());
    } else {
        ranges.reserve(all.size());
        replacements.reserve(all.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            if ((inSelection && !inside(all[i])) || (!reached.isEmpty() && reached[i]))
                continue;
            ranges.append(all[i]);
            replacements.append(m_options.regularExpression ? found.replacements.value(i) : m_options.replacementString);
        }
    }
    replacePieces(std::move(ranges), std::move(replacements), sinceFound);
}

void TextFinder::replacePieces(QList<Range> ranges, QStringList replacements, const TextEditTrail* sinceFound)
{
    // Found in the text as it stood before the latest edits: carried to the text as it stands.
    if (sinceFound)
        carryThrough(*sinceFound, ranges, replacements);
    if (ranges.isEmpty()) {
        notifyBar();
        return;
    }
    if (ranges.size() >= piecesReplacedAside) {
        replaceAside(ranges, replacements);
        return;
    }
    {
        const QScopedValueRollback<bool> own(m_replacing, true);
        m_view.replaceCharactersInRanges(ranges, replacements);
    }
    m_replacedCount = ranges.size();
    // The count of what is left comes once it is found.
    if (m_highlighting)
        search(false);
    notifyBar();
}

struct TextFinder::ReplacedText {
    AttributedString text;
    std::shared_ptr<TextBlockSplit> blocks;
    std::optional<qint64> wordCount;
    // The writer edited where the copy of the text still read before it was made.
    bool takenBack = false;
};

void TextFinder::replaceAside(const QList<Range>& ranges, const QStringList& replacements)
{
    replaceAside(ranges, replacements, m_optionChanges);
}

void TextFinder::replaceAside(const QList<Range>& ranges, const QStringList& replacements, quint64 optionChanges)
{
    // From here on the edits are followed: they go into the replaced text when it comes.
    m_aside = std::make_shared<TextEditTrail>(*m_view.textStorage());
    m_asideRanges = ranges;
    m_asideReplacements = replacements;
    m_asideUndone = false;
    // The characters are shared, not copied, here; the copy is made on the pool thread. A key
    // typed away from the last edits before it is made takes the snapshot back rather than copy
    // the text; the Replace All is then made again from the text as it stands.
    AttributedString::Snapshot snapshot = m_view.textStorage()->snapshot(true, TextBuffer::SnapshotUse::MayBeTakenBack);
    const QPointer<TextFinder> finder(this);
    platform::Dispatch::globalAsync([finder, optionChanges, ranges, replacements, snapshot]() mutable {
        auto replaced = std::make_shared<ReplacedText>();
        replaced->text = snapshot.attributedString(&replaced->takenBack);
        snapshot = {};
        if (replaced->takenBack) {
            platform::Dispatch::mainAsync([finder, optionChanges, ranges, replacements, replaced] {
                if (finder)
                    finder->replacedAsideEnded(optionChanges, ranges, replacements, replaced);
            });
            return;
        }
        // Each piece as the view would replace it: the new characters take the attributes of
        // the first they replace; the text's gap follows along, one pass over it.
        qsizetype shift = 0;
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            replaced->text.replaceCharacters(Range(ranges[i].location + shift, ranges[i].length), replacements[i]);
            shift += replacements[i].size() - ranges[i].length;
        }
        replaced->text.reserveEditingRoom();
        replaced->wordCount = TextCounters::countWords(replaced->text, nullptr);
        replaced->blocks = std::make_shared<TextBlockSplit>(TextBlockSplit::ofText(replaced->text));
        platform::Dispatch::mainAsync([finder, optionChanges, ranges, replacements, replaced] {
            if (finder)
                finder->replacedAsideEnded(optionChanges, ranges, replacements, replaced);
        });
    });
}

void TextFinder::replacedAsideEnded(quint64 optionChanges, const QList<Range>& ranges, const QStringList& replacements,
                                    const std::shared_ptr<ReplacedText>& replaced)
{
    const std::shared_ptr<TextEditTrail> trail = std::exchange(m_aside, nullptr);
    const bool undone = std::exchange(m_asideUndone, false);
    m_asideRanges.clear();
    m_asideReplacements.clear();
    catchUpWithText();
    // The writer gave it before whatever came since, a new search included: it is put in place.
    // Only a change that could not be followed (another storage shown) leaves the text alone, and
    // an undo given before it came: its text is dropped, its pieces kept while it may be redone.
    const TextStorage* storage = m_view.textStorage();
    if (trail && storage && trail->follows(*storage) && !undone) {
        const QScopedValueRollback<bool> own(m_replacing, true);
        if (replaced->takenBack) {
            // Made again from the text as it stands, its pieces carried through the edits since.
            QList<Range> keptNow = ranges;
            QStringList kept = replacements;
            carryThrough(*trail, keptNow, kept);
            if (!keptNow.isEmpty()) {
                replaceAside(keptNow, kept, optionChanges);
                return;
            }
            m_replacedCount = optionChanges == m_optionChanges ? 0 : -1;
        } else {
            putReplacedInPlace(*trail, ranges, replacements, *replaced, optionChanges == m_optionChanges);
        }
    }
    replaced->text = AttributedString();
    notifyBar();
    emit replaceAllEnded();
    runCommands();
    if (!isSearching())
        emit searchesEnded();
}

void TextFinder::putReplacedInPlace(const TextEditTrail& trail, const QList<Range>& ranges,
                                    const QStringList& replacements, ReplacedText& replaced, bool sameSearch)
{
    AttributedString& text = replaced.text;
    std::optional<qint64> wordCount = replaced.wordCount;
    // Where the pieces replaced stand now, and by what.
    QList<Range> keptNow = ranges;
    QStringList kept = replacements;
    if (!trail.isEmpty()) {
        const TextEditTrail::Carried carried = trail.carry(ranges, lengthsOf(replacements));
        if (carried.kept.isEmpty()) {
            m_replacedCount = sameSearch ? 0 : -1;
            return;
        }
        keptNow = carried.keptNow;
        kept.clear();
        kept.reserve(carried.kept.size());
        for (const qsizetype i : carried.kept)
            kept.append(replacements[i]);
        // What the writer changed since the text was taken goes into the replaced text: each
        // stretch as it stands now, with the pieces in it that are still to be replaced replaced
        // again. The word count and the blocks follow those few stretches rather than the whole.
        const TextStorage& storage = *m_view.textStorage();
        TextCounters counted;
        counted.setAttributedString(&text);
        std::vector<TextBlockEdit> edits;
        edits.reserve(carried.patches.size());
        qsizetype shift = 0;
        for (const TextEditTrail::Carried::Patch& patch : carried.patches) {
            // The pieces within replaced from the first on, as the pool thread replaced them: an
            // empty one after another takes the attributes that one's replacement got.
            AttributedString now = storage.attributedSubstring(patch.now);
            qsizetype within = -patch.now.location;
            for (const qsizetype k : patch.kept) {
                now.replaceCharacters(Range(keptNow[k].location + within, keptNow[k].length), kept[k]);
                within += kept[k].size() - keptNow[k].length;
            }
            const Range range(patch.replaced.location + shift, patch.replaced.length);
            counted.willReplaceTextInRange(range, now.length());
            text.replaceCharacters(range, now);
            counted.didReplaceTextInRange(range, false);
            edits.push_back({Range(range.location, now.length()), now.length() - range.length});
            shift += now.length() - range.length;
        }
        if (wordCount)
            *wordCount += counted.wordCount();
        if (replaced.blocks)
            replaced.blocks->followEdits(text, edits);
    }
    const Range selection = selectionAfterReplacing(m_view.selectedRange(), keptNow, kept);
    // The replaced text differs from the text as it stands in the pieces replaced, and there
    // alone: the undo step keeps those.
    const TextHost::ReplacedPieces pieces{keptNow, kept};
    m_view.replaceWholeText(text, replaced.blocks, wordCount, selection, &pieces);
    // The storage shares the characters now: held here too, the next key would copy them all.
    text = AttributedString();
    m_replacedCount = sameSearch ? keptNow.size() : -1;
    // The count of what is left comes once it is found.
    if (m_highlighting)
        search(false);
}

bool TextFinder::performAction(TextFinderAction action)
{
    switch (action) {
    case TextFinderAction::ShowFindInterface:
    case TextFinderAction::ShowReplaceInterface:
        if (!m_bar)
            return false;
        m_bar->showFindBar(action == TextFinderAction::ShowReplaceInterface);
        return true;
    case TextFinderAction::HideFindInterface:
        if (m_bar)
            m_bar->hideFindBar();
        return m_bar != nullptr;
    case TextFinderAction::HideReplaceInterface:
        if (m_bar && m_bar->isFindBarVisible())
            m_bar->showFindBar(false);
        return m_bar != nullptr;
    case TextFinderAction::NextMatch:
    case TextFinderAction::PreviousMatch:
        if (m_options.searchString.isEmpty() && m_bar) {
            m_bar->showFindBar(false);
            return true;
        }
        return findNext(action == TextFinderAction::NextMatch);
    case TextFinderAction::SetSearchString: {
        const Range selection = m_view.selectedRange();
        if (selection.length == 0)
            return false;
        setSearchString(m_view.textStorage()->substring(selection));
        return true;
    }
    case TextFinderAction::Replace:
    case TextFinderAction::ReplaceAndFind:
        return replace(action == TextFinderAction::ReplaceAndFind);
    case TextFinderAction::ReplaceAll:
    case TextFinderAction::ReplaceAllInSelection:
        replaceAll(action == TextFinderAction::ReplaceAllInSelection);
        return true;
    case TextFinderAction::SelectAll:
    case TextFinderAction::SelectAllInSelection:
        // One selection only: the first match stands for all of them.
        return findNext(true);
    }
    return false;
}

// --- Highlighting ---------------------------------------------------------------------------------

void TextFinder::setHighlighting(bool on)
{
    if (on == m_highlighting)
        return;
    m_highlighting = on;
    if (on) {
        updateMatches();  // which first catches up with the text
        if (!m_dirty)
            updateHighlights();
    } else {
        m_refresh.stop();
        clearHighlights();
    }
}

void TextFinder::clearHighlights()
{
    // Edits move highlights with the text, so the whole text is cleared, not the old place.
    QuilloLayoutManager* layout = m_view.layoutManager();
    const qsizetype length = m_view.textStorage()->length();
    if (layout && m_highlighted.length > 0 && length > 0)
        layout->removeTemporaryAttribute(TextAttribute::BackgroundColor, Range(0, length));
    m_highlighted = Range(0, 0);
    m_view.setNeedsDisplay();
}

void TextFinder::updateHighlights()
{
    clearHighlights();
    QuilloLayoutManager* layout = m_view.layoutManager();
    if (!layout || m_matches.isEmpty())
        return;
    const qsizetype length = m_view.textStorage()->length();
    const Range visible = m_view.visibleTextRange();
    const qsizetype from = std::max<qsizetype>(0, visible.location - highlightMargin);
    const qsizetype to = std::min(length, visible.end() + highlightMargin);
    QColor colour(255, 221, 102);
    if (const auto theme = QuilloThemeController::sharedThemeController().currentTheme())
        if (auto match = theme->themeFindMatchColor())
            colour = *match;
    auto it = std::lower_bound(m_matches.cbegin(), m_matches.cend(), from,
                               [](const Range& match, qsizetype at) { return match.end() <= at; });
    for (; it != m_matches.cend() && it->location < to; ++it) {
        const Range match = it->intersection(Range(0, length));
        if (match.length > 0)
            layout->addTemporaryAttribute(TextAttribute::BackgroundColor, colour, match);
    }
    m_highlighted = Range(from, to - from);
    m_view.setNeedsDisplay();
}

void TextFinder::notifyBar()
{
    if (m_bar)
        m_bar->finderDidUpdate();
}
