#pragma once
// Find and replace in one text view (through its host interface): the search (plain or an ICU regular expression through the
// regular-expression facade, with case and whole-word switches), the document's matches, the
// next and previous match with wrap-around, replace and replace-all (one undo step), and the
// highlighting of the matches in view as temporary attributes of the layout manager, never
// stored. The find bar that shows it is the finder's TextFinderBar.

#include "platform/Range.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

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

    // The view's text changed: the matches are stale.
    void textDidChange();

    TextFinderBar* bar() const { return m_bar; }
    void setBar(TextFinderBar* bar) { m_bar = bar; }

    const FindOptions& options() const { return m_options; }
    void setSearchString(const QString& string);
    void setReplacementString(const QString& string) { m_options.replacementString = string; }
    // The case switch is a setting: every later search starts with it.
    void setIgnoresCase(bool ignoresCase);
    void setWholeWords(bool wholeWords);
    void setRegularExpression(bool regularExpression);

    // The action of a find menu item; true when it could be carried out.
    bool performAction(TextFinderAction action);

    // Selects the next (or previous) match after (before) the selection, wrapping around the
    // document's end; scrolls it into view. False when nothing matches.
    bool findNext(bool forward);
    // Replaces the selection when it is a match, then finds the next one.
    bool replace(bool thenFind = true);
    // Replaces every match (in the selection only, when asked) in one undo step; the count.
    qsizetype replaceAll(bool inSelection = false);

    // The matches in the whole text, in order (empty matches of a pattern included).
    const QList<platform::Range>& matches();
    // The position (from 0) of the selected match, -1 when the selection is none.
    qsizetype currentMatchIndex();
    // The last findNext went round the document's end.
    bool didWrap() const { return m_wrapped; }
    // How many matches the last Replace All replaced, -1 when the last command was another.
    qsizetype lastReplacedCount() const { return m_replacedCount; }
    // Why the pattern cannot search (it does not compile); empty otherwise.
    QString errorMessage() const { return m_error; }
    // The last search gave up: the regular expression needed more time or memory on this text
    // than a search may take (ICU's limits, or a second on the clock), so nothing counts as
    // found. Edits do not search again on their own while it holds; a new search, or Next and
    // Previous, do.
    bool isTooCostly() const { return m_tooCostly; }

    // Matches are highlighted while the bar shows.
    void setHighlighting(bool on);
    bool isHighlighting() const { return m_highlighting; }

private:
    struct Match {
        platform::Range range;
        QString replacement;
    };
    // Sets a switch of the search; a change makes the matches stale.
    void setSwitch(bool FindOptions::*option, bool on);
    void invalidate();
    void computeMatches();
    struct SearchResult {
        QList<platform::Range> matches;
        QString error;
        bool tooCostly = false;
    };
    // Every match in the range, with its replacement text when asked. Nothing when the search
    // gave up (*tooCostly then says so).
    static QList<Match> collect(const QString& text, const FindOptions& options, platform::Range within,
                                bool withReplacements, QString* error, bool* tooCostly);
    QList<Match> collect(platform::Range within, bool withReplacements, QString* error, bool* tooCostly) const;
    // After edits: the search runs on a copy of the text on a pool thread, so that typing never
    // waits for it, and its matches are taken when neither the text nor the search changed
    // meanwhile.
    void searchAgainAwayFromTheEventLoop();
    void searchEnded(quint64 generation, const SearchResult& found);
    void updateHighlights();
    void clearHighlights();
    void revealSelection();
    void notifyBar();

    TextHost& m_view;
    TextFinderBar* m_bar = nullptr;
    FindOptions m_options;
    QList<platform::Range> m_matches;
    bool m_dirty = true;
    bool m_wrapped = false;
    qsizetype m_replacedCount = -1;
    QString m_error;
    bool m_tooCostly = false;
    bool m_highlighting = false;
    platform::Range m_highlighted{0, 0};
    QTimer m_refresh;
    quint64 m_generation = 0;     // counts the changes of the text and of the search
    bool m_searching = false;     // a search runs away from the event loop
    bool m_searchAgain = false;   // and the text changed while it did
};
