#include "editor/find/TextFinder.h"

#include "editor/layout/QuilloLayoutManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/GuardedRegex.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextHost.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "regex/RegexFacadeAdditions.h"

#include <QPointer>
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

} // namespace

// Every match of the search in the range of the text, with its replacement text when asked.
// Nothing when the search gave up (*tooCostly then says so). It reads only its arguments, so a
// search may run on a copy of the text away from the event loop.
QList<TextFinder::Match> TextFinder::collect(const QString& text, const FindOptions& options, Range within,
                                             bool withReplacements, QString* error, bool* tooCostly)
{
    QList<Match> found;
    if (tooCostly)
        *tooCostly = false;
    const QString& search = options.searchString;
    if (search.isEmpty())
        return found;
    within = within.intersection(Range(0, text.size()));
    platform::Error failure;
    const bool captures = withReplacements && options.regularExpression;
    // A plain search costs what the text's length costs; a regular expression can cost far more.
    const qint32 limit = options.regularExpression ? GuardedRegex::wholeTextTimeLimit : GuardedRegex::noTimeLimit;
    const auto budget = options.regularExpression ? GuardedRegex::searchTimeBudget : std::chrono::milliseconds::zero();
    const bool completed = GuardedRegex::run(limit, budget, [&] {
        RegexFacadeAdditions::enumerateStringsMatchedByRegex(
            text, patternOf(options), regexOptionsOf(options), within, &failure,
            captures ? RXEnumerationNoOptions : RXEnumerationNoCapturedStrings,
            [&](qsizetype count, const QString* strings, const Range* ranges, bool*) {
                const Range range = ranges[0];
                if (options.wholeWords && !isWholeWord(text, range))
                    return;
                Match match{range, {}};
                if (withReplacements)
                    match.replacement = captures ? expandTemplate(options.replacementString, count, strings)
                                                 : options.replacementString;
                found.append(match);
            });
    });
    if (error)
        *error = failure.domain.isEmpty() ? QString() : failure.localizedDescription();
    if (!completed) {
        // The matches found before ICU gave up are not all of them: replacing or counting
        // them would mislead.
        found.clear();
        if (tooCostly)
            *tooCostly = true;
    }
    return found;
}

TextFinder::TextFinder(TextHost& view, QObject* parent) : QObject(parent), m_view(view)
{
    m_options.ignoresCase = QuilloUserDefaults::standardUserDefaults().findOptionsIgnoresCase();
    // Edits make the matches stale; they are found again once typing pauses (away from the event
    // loop), or at once when asked.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(150);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (m_highlighting && m_dirty)
            searchAgainAwayFromTheEventLoop();
    });
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    for (const QString& name : {TextViewBoundsDidChangeNotification, TextViewFrameDidChangeNotification})
        center.addObserver(name, &m_view, [this](const platform::Notification&) {
            if (m_highlighting && !m_dirty)
                updateHighlights();
        }, this);
}

TextFinder::~TextFinder()
{
    platform::NotificationCenter::defaultCenter().removeObservers(this);
}

void TextFinder::textDidChange()
{
    ++m_generation;
    if (m_options.searchString.isEmpty())
        return;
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
    m_dirty = true;
    m_replacedCount = -1;
    m_tooCostly = false;
    if (m_highlighting) {
        computeMatches();
        updateHighlights();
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

// --- Matching -----------------------------------------------------------------------------------

QList<TextFinder::Match> TextFinder::collect(Range within, bool withReplacements, QString* error, bool* tooCostly) const
{
    return collect(m_view.textStorage()->string(), m_options, within, withReplacements, error, tooCostly);
}

void TextFinder::computeMatches()
{
    m_refresh.stop();
    // A search that runs away from the event loop would find what this one finds, or older.
    ++m_generation;
    m_matches.clear();
    m_error.clear();
    for (const Match& match : collect(Range(0, m_view.textStorage()->length()), false, &m_error, &m_tooCostly))
        m_matches.append(match.range);
    m_dirty = false;
}

void TextFinder::searchAgainAwayFromTheEventLoop()
{
    // One search at a time: edits made meanwhile search again when it ends.
    if (m_searching) {
        m_searchAgain = true;
        return;
    }
    m_searching = true;
    m_searchAgain = false;
    const quint64 generation = m_generation;
    // The text is taken without copying it here; the copy is made away from the event loop, and
    // the snapshot let go at once (while it lives, an edit far from the last ones copies the text).
    AttributedString::Snapshot snapshot = m_view.textStorage()->snapshot(false);
    const FindOptions options = m_options;
    const QPointer<TextFinder> finder(this);
    platform::Dispatch::globalAsync([finder, generation, snapshot, options]() mutable {
        const QString text = snapshot.string();
        snapshot = {};
        auto found = std::make_shared<SearchResult>();
        for (const Match& match : collect(text, options, Range(0, text.size()), false, &found->error, &found->tooCostly))
            found->matches.append(match.range);
        platform::Dispatch::mainAsync([finder, generation, found] {
            if (finder)
                finder->searchEnded(generation, *found);
        });
    });
}

void TextFinder::searchEnded(quint64 generation, const SearchResult& found)
{
    m_searching = false;
    // Found in the text and for the search that still stand: the matches are current.
    if (generation == m_generation && m_dirty) {
        m_matches = found.matches;
        m_error = found.error;
        m_tooCostly = found.tooCostly;
        m_dirty = false;
        if (m_highlighting)
            updateHighlights();
        notifyBar();
    }
    if (m_searchAgain && m_highlighting && m_dirty && !m_tooCostly)
        searchAgainAwayFromTheEventLoop();
    m_searchAgain = false;
}

const QList<Range>& TextFinder::matches()
{
    if (m_dirty)
        computeMatches();
    return m_matches;
}

qsizetype TextFinder::currentMatchIndex()
{
    const Range selection = m_view.selectedRange();
    const QList<Range>& all = matches();
    const auto it = std::lower_bound(all.begin(), all.end(), selection,
                                     [](const Range& a, const Range& b) { return a.location < b.location; });
    return (it != all.end() && *it == selection) ? qsizetype(it - all.begin()) : -1;
}

// --- Commands -------------------------------------------------------------------------------------

bool TextFinder::findNext(bool forward)
{
    m_wrapped = false;
    m_replacedCount = -1;
    const QList<Range>& all = matches();
    const Range selection = m_view.selectedRange();
    const Range* chosen = nullptr;
    if (forward) {
        for (const Range& match : all) {
            if (match.length > 0 && match.location >= selection.end()) {
                chosen = &match;
                break;
            }
        }
        if (!chosen) {
            for (const Range& match : all) {
                if (match.length > 0) {
                    chosen = &match;
                    m_wrapped = true;
                    break;
                }
            }
        }
    } else {
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all[i].length > 0 && all[i].end() <= selection.location) {
                chosen = &all[i];
                break;
            }
        }
        if (!chosen) {
            for (qsizetype i = all.size() - 1; i >= 0; --i) {
                if (all[i].length > 0) {
                    chosen = &all[i];
                    m_wrapped = true;
                    break;
                }
            }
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

bool TextFinder::replace(bool thenFind)
{
    const Range selection = m_view.selectedRange();
    m_wrapped = false;
    if (currentMatchIndex() < 0) {
        // Nothing selected to replace yet: the first press goes to the next match.
        return thenFind && findNext(true);
    }
    // The match found again in the whole text, as Replace All finds it: look-behinds and line
    // anchors see what stands before the selection, and the captures fill the template.
    QString replacement = m_options.replacementString;
    bool tooCostly = false;
    const QList<Match> found = collect(Range(0, m_view.textStorage()->length()), true, nullptr, &tooCostly);
    if (tooCostly) {
        m_tooCostly = true;
        notifyBar();
        return false;
    }
    for (const Match& match : found) {
        if (match.range == selection) {
            replacement = match.replacement;
            break;
        }
        if (match.range.location > selection.location)
            break;
    }
    m_view.replaceCharactersInRanges({selection}, {replacement});
    m_view.setSelectedRange(Range(selection.location + replacement.size(), 0));
    computeMatches();
    if (thenFind)
        findNext(true);
    else
        notifyBar();
    if (m_highlighting)
        updateHighlights();
    return true;
}

qsizetype TextFinder::replaceAll(bool inSelection)
{
    m_wrapped = false;
    const Range selection = m_view.selectedRange();
    if (inSelection && selection.length == 0) {
        notifyBar();
        return 0;
    }
    // A search that gave up on this text gives up again: nothing is replaced.
    if (m_tooCostly && !m_dirty) {
        notifyBar();
        return 0;
    }
    // Matched in the whole text, so that the selection's edges are no line starts or ends and
    // look-arounds see past them; within a selection, the matches that lie inside it count.
    QList<Match> found = collect(Range(0, m_view.textStorage()->length()), true, &m_error, &m_tooCostly);
    if (m_tooCostly) {
        notifyBar();
        return 0;
    }
    if (inSelection) {
        // An empty match on an edge of the selection belongs to the text on one side of it: "^"
        // after whole lines chosen with Shift+Down starts the line below, "$" there ends the
        // last line chosen. It counts when it still holds with the text beyond that edge cut
        // away, that is, when the selected text alone makes it.
        QList<qsizetype> emptyInside;
        bool tooCostly = false;
        const QList<Match> inside = collect(selection, false, nullptr, &tooCostly);
        if (tooCostly) {
            m_tooCostly = true;
            notifyBar();
            return 0;
        }
        for (const Match& match : inside)
            if (match.range.length == 0)
                emptyInside.append(match.range.location);
        found.removeIf([&](const Match& match) {
            const Range range = match.range;
            if (range.location < selection.location || range.end() > selection.end())
                return true;
            const bool onEdge = range.location == selection.location || range.location == selection.end();
            return range.length == 0 && onEdge && !emptyInside.contains(range.location);
        });
    }
    if (found.isEmpty()) {
        notifyBar();
        return 0;
    }
    QList<Range> ranges;
    QStringList replacements;
    ranges.reserve(found.size());
    replacements.reserve(found.size());
    for (const Match& match : found) {
        ranges.append(match.range);
        replacements.append(match.replacement);
    }
    m_view.replaceCharactersInRanges(ranges, replacements);
    computeMatches();
    m_replacedCount = found.size();
    if (m_highlighting)
        updateHighlights();
    notifyBar();
    return found.size();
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
        return replace(false);
    case TextFinderAction::ReplaceAndFind:
        return replace(true);
    case TextFinderAction::ReplaceAll:
        return replaceAll(false) > 0;
    case TextFinderAction::ReplaceAllInSelection:
        return replaceAll(true) > 0;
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
        matches();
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
