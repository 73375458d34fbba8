#pragma once
// Continuous spell checking of one text view (through its host interface): misspelt words in view (plus a margin either
// side) carry the temporary spelling state on the layout manager, drawn as the theme's wavy
// underline and never stored. Only the visible part is checked, so a keystroke costs the same in
// a long text as in a short one. The word being typed waits until the caret leaves it.

#include "platform/Range.h"

#include <QObject>
#include <QString>

class TextHost;

class TextSpelling : public QObject {
    Q_OBJECT

public:
    TextSpelling(TextHost& view, QObject* parent = nullptr);
    ~TextSpelling() override;

    // The view tells of its edits and of selection changes.
    void textDidChange();
    void selectionDidChange();

    bool isEnabled() const { return m_enabled; }
    // On: the part in view is checked at once; off: every mark goes.
    void setEnabled(bool enabled);

    // Checks the part in view again (after an edit, a scroll or a change of the dictionary).
    void checkVisibleText();
    // The misspelt word at an index, or the not-found range.
    platform::Range misspelledWordAtIndex(qsizetype index) const;
    // The range that the last check covered.
    platform::Range checkedRange() const { return m_checked; }

private:
    void check(platform::Range range);
    void clearMarks();

    TextHost& m_view;
    bool m_enabled = false;
    platform::Range m_checked{0, 0};
    // The word left unmarked because the caret was at its end while it was typed.
    platform::Range m_pendingWord{platform::Range::notFound, 0};
};
