#pragma once
// Find and replace in one text view (through its host interface): the search (plain or an ICU regular expression through the
// regular-expression facade, with case and whole-word switches), the document's matches, the
// next and previous match with wrap-around, replace and replace-all (one undo step), and the
// highlighting of the matches in view as temporary attributes of the layout manager, never
// stored. The find bar that shows it is the finder's TextFinderBar.

#include "editor/text/TextEditTrail.h"
#include "platform/Range.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class TextHost;

// The actions of the find menu items, carried as their tags.
enum class TextFinderAction : int {
    ShowFindInterface = 1,
    NextMatch = 2,
    PreviousMatch = 3,
    ReplaceAll = 4,
    Replace = 5,
    ReplaceAndFind = 6,
    SetSearchString = 7,
    ReplaceAllInSelection = 8,
    SelectAll = 9,
    SelectAllInSelection = 10,
    HideFindInterface = 11,
    ShowReplaceInterface = 12,
    HideReplaceInterface = 13,
};

// The find bar as the finder sees it.
class TextFinderBar {
public:
    virtual ~TextFinderBar() = default;
    // Shows the bar (with the replace row or without) and puts the keyboard in its find field.
    virtual void showFindBar(bool withReplace) = 0;
    virtual void hideFindBar() = 0;
    virtual bool isFindBarVisible() const = 0;
    // The search, the matches or the current match changed.
    virtual void finderDidUpdate() {}
};

struct FindOptions {
    QString searchString;
    QString replacementString;
    bool ignoresCase = true;
    bool wholeWords = false;
    bool regularExpression = false;
};

class TextFinder : public QObject {
    Q_OBJECT

public:
    TextFinder(TextHost& view, QObject* parent = nullptr);
    ~TextFinder() override;

    // The storage reported a pass of edits (its mask, and its range and change in length as a
    // whole; the edits one by one are the storage's editedRanges() meanwhile). The view tells
    // the finder of every pass its storage reports: changed characters make the matches stale,
    // and a Replace All given before them carries its pieces through them. The finder also checks
    // the storage's change generation before it uses its matches, so a change it was not told of
    // is never acted on.
    void textStorageEdited(int editMask, platform::Range newRange, qsizetype changeInLength);

    // The writer moved on in the text (a key, a click, a command of the text) or closed the bar:
    // a Next, Previous or Replace still waiting for its search is called off, so that no match
    // is selected or replaced under what the writer does next. A Replace All goes on: it acts
    // on the text as it stood when it was given.
    void callOffWaitingFinds();

    TextFinderBar* bar() const { return m_bar; }
    void setBar(TextFinderBar* bar) { m_bar = bar; }

    const FindOptions& options() const { return m_options; }
    void setSearchString(const QString& string);
    void setReplacementString(const QString& string) { m_options.replacementString = string; }
    // The case switch is a setting: every later search starts with it.
    void setIgnoresCase(bool ignoresCase);
    void setWholeWords(bool wholeWords);
    void setRegularExpression(bool regularExpression);

    // Every search runs away from the event loop, on a snapshot of the text, and its result is
    // taken only when neither the text nor the search changed meanwhile; a search overtaken by
    // a newer one is dropped. The commands below wait for the matches while they are coming, in
    // the order they were given, and are carried out on the text as it stands when they come.

    // The action of a find menu item; true when it could be carried out (or waits to be).
    bool performAction(TextFinderAction action);

    // Selects the next (or previous) match after (before) the selection, wrapping around the
    // document's end; scrolls it into view. False when it was carried out at once and nothing
    // matched.
    bool findNext(bool forward);
    // Replaces the selection when it is a match, then finds the next one. False when it was
    // carried out at once and there was nothing to replace or find.
    bool replace(bool thenFind = true);
    // Replaces every match (in the selection only, when asked) in one undo step; lastReplacedCount()
    // tells how many once it is done. It acts on the text as it stood when it was given: what
    // the writer changed since (keys typed while its search or its replacing goes on) stays as
    // the writer made it, and the matches there are left alone.
    // From this many pieces on, editing them in place would hold the window: the replaced text is
    // made on a pool thread from a snapshot, counted and split into its blocks there, and put in
    // place whole once it comes, with what the writer changed meanwhile taken into it from the
    // text as it then stands. Either way it is one undo step, after the writer's own.
    static constexpr qsizetype piecesReplacedAside = 32 * 1024;
    void replaceAll(bool inSelection = false);
    // A Replace All was given and is not in place yet (nor undone).
    bool isReplacingAll() const;
    // Waits until every Replace All given is in place, taking none of the writer's input
    // meanwhile: keys and clicks wait behind it, in their order. A revert or Take Theirs given
    // after a Replace All waits so, and then acts on the text with it in place.
    void waitForReplaceAll();

    // An undo given while a Replace All is on its way undoes it before it lands: the last one given
    // is called off, and the text stays as it stands, the keys that come next landing in it at once.
    // A redo given it again while the undo stack stands where it stood then (undoIndex, the stack's
    // index) and the writer has made no edit of their own since; from that edit on, it is gone.
    void undoReplaceAll(int undoIndex);
    bool canRedoReplaceAll(int undoIndex) const;
    // Gives the Replace All undone last again; false when there is none to redo at that index.
    bool redoReplaceAll(int undoIndex);
    // The writer edited the text: the Replace Alls undone before they landed cannot be redone.
    void writerDidEdit();

    // Starts a search for the matches when they are stale and none runs.
    void updateMatches();
    // The matches in the whole text, in order (empty matches of a pattern included), as the last
    // search that still describes the text found them; empty before it.
    const QList<platform::Range>& matches() const { return m_matches; }
    // The matches describe the text and the search as they stand.
    bool hasCurrentMatches() const { return !m_dirty && matchesDescribeText(); }
    // A search runs or is due, or commands wait for one.
    bool isSearching() const;
    // The position (from 0) of the selected match, -1 when the selection is none.
    qsizetype currentMatchIndex() const;
    // The last findNext went round the document's end.
    bool didWrap() const { return m_wrapped; }
    // How many matches the last Replace All replaced, -1 when the last command was another or
    // it found nothing.
    qsizetype lastReplacedCount() const { return m_replacedCount; }
    // Why the pattern cannot search (it does not compile); empty otherwise.
    QString errorMessage() const { return m_error; }
    // The last search gave up: the regular expression needed more work or memory on this text
    // than a search may take (ICU's limits, or its budget of CPU time), so nothing counts as
    // found. Edits do not search again on their own while it holds; a new search, or a command,
    // do.
    bool isTooCostly() const { return m_tooCostly; }

    // Matches are highlighted while the bar shows.
    void setHighlighting(bool on);
    bool isHighlighting() const { return m_highlighting; }

signals:
    // A search came back and was taken (or dropped), the commands waiting for it were carried
    // out, and nothing more is searching.
    void searchesEnded();
    // A Replace All was put in place (or came to nothing).
    void replaceAllEnded();

private:
    enum class Command { Next, Previous, Replace, ReplaceAndFind, ReplaceAll, ReplaceAllInSelection };
    static bool isReplaceAll(Command command)
    {
        return command == Command::ReplaceAll || command == Command::ReplaceAllInSelection;
    }
    struct Pending {
        Command command;
        // A Replace All's: the edits made since it was given.
        std::shared_ptr<TextEditTrail> sinceGiven;
    };
    struct SearchResult {
        QList<platform::Range> matches;
        QStringList replacements;       // of each match, when asked for
        QList<qsizetype> emptyInside;   // empty matches of the selection searched alone
        QString error;
        bool tooCostly = false;
        bool cancelled = false;
    };
    // Which text a search read: the storage and its change generation then.
    struct TextStamp {
        const void* storage = nullptr;
        quint64 generation = 0;
        bool operator==(const TextStamp&) const = default;
    };
    TextStamp currentText() const;
    bool matchesDescribeText() const { return m_matchesText == currentText(); }
    // Marks the matches stale when the text moved on since they were found.
    void catchUpWithText();
    void textDidChange();
    // Sets a switch of the search; a change makes the matches stale.
    void setSwitch(bool FindOptions::*option, bool on);
    void invalidate();
    // Every match in the range, and its replacement text when asked (`replacements` not null).
    // Nothing when the search gave up (*tooCostly then says so) or was cancelled.
    static QList<platform::Range> collect(const QString& text, const FindOptions& options, platform::Range within,
                                          QStringList* replacements, QString* error, bool* tooCostly,
                                          const std::atomic<bool>* cancelled = nullptr);
    // Searches a snapshot of the text on a pool thread: the matches, with their replacement
    // texts (and those of the selection alone) when asked.
    void search(bool withReplacements);
    void searchEnded(quint64 generation, TextStamp text, bool withReplacements, platform::Range selection,
                     const SearchResult& found);
    // Queues a command and carries out what the matches allow.
    bool command(Command command);
    bool runCommands();
    bool needsReplacements(Command command) const;
    bool carryOut(const Pending& pending);
    // See piecesReplacedAside.
    void replaceAside(const QList<platform::Range>& ranges, const QStringList& replacements);
    void replaceAside(const QList<platform::Range>& ranges, const QStringList& replacements, quint64 optionChanges);
    struct ReplacedText;
    void replacedAsideEnded(quint64 optionChanges, const QList<platform::Range>& ranges, const QStringList& replacements,
                            const std::shared_ptr<ReplacedText>& replaced);
    // Puts the text replaced aside in place, with what the writer changed since it was taken.
    void putReplacedInPlace(const TextEditTrail& trail, const QList<platform::Range>& ranges,
                            const QStringList& replacements, ReplacedText& replaced, bool sameSearch);
    // Replaces the pieces (of the text the edits `sinceFound` lead from, when given) by the texts,
    // in place or aside by their number.
    void replacePieces(QList<platform::Range> ranges, QStringList replacements, const TextEditTrail* sinceFound);
    bool selectNext(bool forward);
    bool replaceSelection(bool thenFind);
    // A Replace All of the matches as they stand, leaving those the edits since it was given
    // reached.
    void replaceEveryMatch(bool inSelection, const TextEditTrail* sinceGiven);
    // Matches of a text, with what their replacement needs, and the selection there.
    struct Found {
        QList<platform::Range> matches;
        QStringList replacements;
        QList<qsizetype> emptyInside;
        platform::Range selection;
        bool tooCostly = false;
    };
    // Replaces the matches found (in the selection only, when asked) but those reached; found in
    // a text the edits `sinceFound` lead from, when given, they are carried through them first.
    void replaceMatches(bool inSelection, const Found& found, const QList<bool>& reached,
                        const TextEditTrail* sinceFound);
    void updateHighlights();
    void clearHighlights();
    void revealSelection();
    void notifyBar();

    TextHost& m_view;
    TextFinderBar* m_bar = nullptr;
    FindOptions m_options;
    QList<platform::Range> m_matches;
    TextStamp m_matchesText;      // the text the matches (and their replacements) were found in
    bool m_dirty = true;
    bool m_wrapped = false;
    qsizetype m_replacedCount = -1;
    QString m_error;
    bool m_tooCostly = false;
    bool m_highlighting = false;
    platform::Range m_highlighted{0, 0};
    QTimer m_refresh;
    quint64 m_generation = 0;     // counts the changes of the search (and those of the text it was told of)
    QList<Pending> m_pending;     // commands waiting for the matches
    // The replacement texts of the matches, from the last search that asked for them, while the
    // text and the search still stand.
    QStringList m_replacements;
    QList<qsizetype> m_emptyInside;
    platform::Range m_replacementsSelection{platform::Range::notFound, 0};
    bool m_haveReplacements = false;
    // The search on its way: its generation, and what cancels it once it is overtaken.
    bool m_searching = false;
    quint64 m_searchGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_searchAgain = false;   // a search was asked for while one ran
    // A Replace All being made on a pool thread, with the edits made since its text was taken,
    // and its pieces in that text; the commands after it wait for it. Undone before it lands, it
    // lands without putting its text in place.
    std::shared_ptr<TextEditTrail> m_aside;
    QList<platform::Range> m_asideRanges;
    QStringList m_asideReplacements;
    bool m_asideUndone = false;
    // The Replace Alls undone before they landed, the last undone last, with the undo stack's
    // index then: one not made yet as it was given, one made aside by its pieces and the edits
    // since its text was taken (its text was dropped, or will be when it comes).
    struct Undone {
        int undoIndex = 0;
        std::optional<Pending> given;
        std::shared_ptr<TextEditTrail> sinceTaken;
        QList<platform::Range> ranges;
        QStringList replacements;
    };
    QList<Undone> m_undone;
    // The finder's own edits (a Replace All carried out) are no edits of the writer's.
    bool m_replacing = false;
    // The search on its way was started for the Replace All at the head of the queue (`given`,
    // its edits since it was given): those edits as they stood then, whether they described the
    // text, and the edits since the search took its text.
    struct SearchForReplaceAll {
        const TextEditTrail* given = nullptr;
        TextEditTrail sinceGiven;
        bool givenFollowed = false;
        platform::Range selection;  // when the search took its text
        std::shared_ptr<TextEditTrail> sinceSearched;
    };
    std::optional<SearchForReplaceAll> m_searchForReplaceAll;
    quint64 m_optionChanges = 0;  // counts the changes of the search alone
};
