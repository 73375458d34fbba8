/*
 * Builds the find bar's controls and connects each one to the TextFinder of the current text view.
 * The finder is looked up anew on every action. The finder calls back through the TextFinderBar
 * methods: showFindBar, hideFindBar, and finderDidUpdate, which rebuilds the status text from the
 * finder's error, count and replacement state. arrangeForWidth moves the three switches and the
 * status label between the field's row and a grid below it. Both heightForBarWidth and resizeEvent
 * call it, and visibilityChanged asks the window for a new layout whenever the bar's height or
 * visibility changes.
 */
#include "app/chrome/find/FindBar.h"

#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"
#include "platform/Localization.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

using platform::localized;
using platform::Range;

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(6);

    m_findRow = new QHBoxLayout;
    m_findField = new QLineEdit(this);
    m_findField->setPlaceholderText(localized("Find"));
    m_findField->setClearButtonEnabled(true);
    m_previous = new QToolButton(this);
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setToolTip(localized("Find Previous"));
    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setToolTip(localized("Find Next"));
    m_matchCase = new QCheckBox(localized("Match Case"), this);
    m_wholeWords = new QCheckBox(localized("Whole Words"), this);
    m_regularExpression = new QCheckBox(localized("Regular Expression"), this);
    m_status = new QLabel(this);
    // Room for the longest count or message the bar shows, so that the switches never move as
    // it changes.
    const QFontMetrics metrics = m_status->fontMetrics();
    // The width is measured on the wrapped count with four-digit numbers ("Wrapped, 9999 of 9999")
    // and on the longest error text; 90 is the floor for short translations.
    m_status->setMinimumWidth(std::max({90, metrics.horizontalAdvance(localized("Wrapped, %1").arg(localized("%1 of %2").arg(9999).arg(9999))),
                                        metrics.horizontalAdvance(localized("Too costly for this text"))}));
    m_done = new QToolButton(this);
    m_done->setText(localized("Done"));
    m_findRow->addWidget(m_findField, 1);
    m_findRow->addWidget(m_previous);
    m_findRow->addWidget(m_next);
    m_findRow->addWidget(m_done);
    rows->addLayout(m_findRow);
    // The switches and the count: beside the field in a wide window, below it in a narrow one.
    arrangeForWidth(width());

    m_replaceRow = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    m_replaceField = new QLineEdit(m_replaceRow);
    m_replaceField->setPlaceholderText(localized("Replace"));
    m_replace = new QPushButton(localized("Replace"), m_replaceRow);
    m_replaceAll = new QPushButton(localized("Replace All"), m_replaceRow);
    replaceRow->addWidget(m_replaceField, 1);
    replaceRow->addWidget(m_replace);
    replaceRow->addWidget(m_replaceAll);
    rows->addWidget(m_replaceRow);
    // A click on a button or a switch leaves the keyboard where it was, in a field of the bar or
    // in the text: the letters typed next go there, and a space never presses the button again.
    // Tab still reaches them.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             m_previous, m_next, m_done, m_matchCase, m_wholeWords, m_regularExpression, m_replace, m_replaceAll})
        button->setFocusPolicy(Qt::TabFocus);

    // The filter sees Return and Escape in both fields before QLineEdit handles them; see
    // eventFilter.
    m_findField->installEventFilter(this);
    m_replaceField->installEventFilter(this);
    // textEdited fires only for the user's typing, not for setText, so filling the field from the
    // selection in showFindBar does not start find as you type.
    connect(m_findField, &QLineEdit::textEdited, this, &FindBar::searchStringEdited);
    // Every control speaks to the finder of the text the bar serves at the time, if there is one.
    const auto toFinder = [this](auto action) {
        // The inner lambda forwards whatever the signal passes, such as the checked flag of
        // clicked; actions that want nothing take it with auto....
        return [this, action](auto... value) {
            if (TextFinder* f = finder())
                action(*f, value...);
        };
    };
    // textChanged also fires on setText, so the finder's replacement string follows every change
    // to the field, typed or not.
    connect(m_replaceField, &QLineEdit::textChanged, this,
            toFinder([](TextFinder& f, const QString& text) { f.setReplacementString(text); }));
    connect(m_previous, &QToolButton::clicked, this, toFinder([](TextFinder& f, auto...) { f.findNext(false); }));
    connect(m_next, &QToolButton::clicked, this, toFinder([](TextFinder& f, auto...) { f.findNext(true); }));
    // The switch says Match Case while the finder stores ignoresCase, hence the negation;
    // setTextView sets the switch the opposite way.
    connect(m_matchCase, &QCheckBox::toggled, this, toFinder([](TextFinder& f, bool on) { f.setIgnoresCase(!on); }));
    connect(m_wholeWords, &QCheckBox::toggled, this, toFinder([](TextFinder& f, bool on) { f.setWholeWords(on); }));
    connect(m_regularExpression, &QCheckBox::toggled, this,
            toFinder([](TextFinder& f, bool on) { f.setRegularExpression(on); }));
    connect(m_replace, &QPushButton::clicked, this, toFinder([](TextFinder& f, auto...) { f.replace(true); }));
    connect(m_replaceAll, &QPushButton::clicked, this, toFinder([](TextFinder& f, auto...) { f.replaceAll(false); }));
    connect(m_done, &QToolButton::clicked, this, [this] { hideFindBar(); });
    // The bar starts hidden; showFindBar is the only way in here, and it shows nothing when the
    // view has no finder.
    hide();
    updateResources();
}

FindBar::~FindBar()
{
    // The bar detaches only while the finder still points at it, so a finder that has moved to
    // another bar keeps that bar.
    if (TextFinder* f = finder(); f && f->bar() == this)
        f->setBar(nullptr);
}

void FindBar::setTextView(TextView* view)
{
    // The old finder is released before m_view changes, because finder() reads m_view.
    if (TextFinder* old = finder(); old && old->bar() == this)
        old->setBar(nullptr);
    m_view = view;
    if (TextFinder* f = finder()) {
        f->setBar(this);
        // The blocker stops toggled from firing, which would otherwise write the same value
        // straight back to the finder.
        const QSignalBlocker blocker(m_matchCase);
        m_matchCase->setChecked(!f->options().ignoresCase);
    }
}

TextFinder* FindBar::finder() const
{
    return m_view ? m_view->textFinder() : nullptr;
}

void FindBar::updateResources()
{
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    // Without a theme the palette is left as it was.
    if (!theme)
        return;
    QPalette colours = palette();
    if (auto background = theme->themePopoverBackgroundColor())
        colours.setColor(QPalette::Window, *background);
    if (auto text = theme->themeTextColor()) {
        colours.setColor(QPalette::WindowText, *text);
        // The buttons draw their arrows and titles in the text colour: they take the page's
        // colour, so that the light text of the dark theme never lands on a light button.
        colours.setColor(QPalette::ButtonText, *text);
        if (auto page = theme->themeContentBackgroundColor())
            colours.setColor(QPalette::Button, *page);
    }
    setPalette(colours);
}

int FindBar::heightForBarWidth(int width)
{
    // The bar is rearranged first so that sizeHint gives the height of the arrangement at this
    // width, not at the current one.
    arrangeForWidth(width);
    return sizeHint().height();
}

void FindBar::resizeEvent(QResizeEvent* event)
{
    arrangeForWidth(width());
    QWidget::resizeEvent(event);
}

void FindBar::arrangeForWidth(int width)
{
    QWidget* const options[] = {m_matchCase, m_wholeWords, m_regularExpression, m_status};
    // A negative spacing means the style picks it; 6 is then used for the arithmetic.
    const int spacing = m_findRow->spacing() >= 0 ? m_findRow->spacing() : 6;
    const QMargins margins = layout()->contentsMargins();
    const int available = width - margins.left() - margins.right();
    int optionsWidth = 0;
    int widestPair = 0;
    // The loop sums the four widths with spacing between them. For the pairs (0,1) and (2,3) it
    // keeps the wider pair, which is the width a two-column grid needs.
    for (int i = 0; i < 4; ++i) {
        optionsWidth += options[i]->sizeHint().width() + (i > 0 ? spacing : 0);
        if (i % 2 == 1)
            widestPair = std::max(widestPair, options[i - 1]->sizeHint().width() + spacing + options[i]->sizeHint().width());
    }
    // The field keeps room for a few words before the switches leave its row.
    const int fieldRow = 160 + m_previous->sizeHint().width() + m_next->sizeHint().width() + m_done->sizeHint().width()
                         + 3 * spacing;
    int columns = 0; // 0: the switches sit in the field's row
    // Example: with 300 points available, an optionsWidth of 400 and a widestPair of 220, the
    // options go two to a row; at 200 available they go one to a row. They stay in the field's row
    // only when the field row, a spacing and all four fit.
    if (fieldRow + spacing + optionsWidth > available)
        columns = optionsWidth <= available ? 4 : widestPair <= available ? 2 : 1;
    // An unchanged arrangement moves nothing, so a resize that crosses no threshold costs no
    // relayout.
    if (columns == m_optionColumns)
        return;
    m_optionColumns = columns;
    // Deleting the old grid only frees the layout; the widgets stay children of the bar and are
    // placed again below.
    for (QWidget* option : options)
        m_findRow->removeWidget(option);
    // A grid of its own for each arrangement: a grid keeps the rows it once had.
    delete m_options;
    m_options = nullptr;
    if (columns == 0) {
        // The options go right after the next button, so Done stays last in the row.
        int at = m_findRow->indexOf(m_next) + 1;
        for (QWidget* option : options)
            m_findRow->insertWidget(at++, option);
        return;
    }
    auto* rows = static_cast<QVBoxLayout*>(layout());
    m_options = new QGridLayout;
    m_options->setContentsMargins(0, 0, 0, 0);
    m_options->setHorizontalSpacing(spacing);
    m_options->setVerticalSpacing(rows->spacing());
    // The options fill row by row: with 2 columns, options 0 and 1 share row 0 and options 2 and 3
    // share row 1; with 1 column, each option has a row of its own.
    for (int i = 0; i < 4; ++i)
        m_options->addWidget(options[i], i / columns, i % columns);
    // The last column takes the spare width, so the options stay packed to the left.
    m_options->setColumnStretch(columns - 1, 1);
    // The grid goes just under the find row, above the replace row.
    rows->insertLayout(rows->indexOf(m_findRow) + 1, m_options);
}

bool FindBar::isReplaceVisible() const
{
    // isHidden rather than isVisible, so the answer holds while the bar itself is hidden.
    return !m_replaceRow->isHidden();
}

void FindBar::setReplaceVisible(bool visible)
{
    if (visible == isReplaceVisible())
        return;
    m_replaceRow->setVisible(visible);
    // The bar's height changed: the window makes room again.
    if (isVisible())
        emit visibilityChanged(true);
}

void FindBar::showFindBar(bool withReplace)
{
    TextFinder* f = finder();
    if (!f)
        return;
    const bool wasVisible = isVisible();
    // A replace row that is already showing stays: reopening the plain find bar while it is
    // visible keeps it.
    setReplaceVisible(withReplace || (wasVisible && isReplaceVisible()));
    // A selection on one line is what the writer wants to find.
    const Range selection = m_view->selectedRange();
    // The search origin is the selection's start, even when the selection is not taken as the
    // search string.
    m_searchOrigin = selection.location;
    // Example: a 50-character selection without line breaks replaces both the field's text and the
    // finder's search string; an empty selection, or one of 200 or more characters, leaves both
    // alone.
    if (selection.length > 0 && selection.length < 200) {
        const QString selected = m_view->textStorage()->substring(selection);
        if (!selected.contains(u'\n') && !selected.contains(u'\r')) {
            m_findField->setText(selected);
            f->setSearchString(selected);
        }
    }
    // Colours are refreshed and the window is told only on the change from hidden to shown.
    if (!wasVisible) {
        updateResources();
        show();
        raise();
        emit visibilityChanged(true);
    }
    f->setHighlighting(true);
    // This call comes after show because finderDidUpdate does nothing while the bar is hidden.
    finderDidUpdate();
    // When replace is asked for and the find field already holds text, the keyboard goes to the
    // replace field; otherwise it goes to the find field. The text is selected, so typing replaces
    // it.
    QLineEdit* field = withReplace && !m_findField->text().isEmpty() ? m_replaceField : m_findField;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void FindBar::hideFindBar()
{
    // The writer turned back to the text: a match still being looked for is no longer wanted.
    if (TextFinder* f = finder()) {
        f->callOffWaitingFinds();
        f->setHighlighting(false);
    }
    // The finder is quietened even when the bar was already hidden.
    if (!isVisible())
        return;
    hide();
    emit visibilityChanged(false);
    // Focus goes back to the text only if the view still exists, since m_view is a QPointer.
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

void FindBar::searchStringEdited(const QString& text)
{
    TextFinder* f = finder();
    if (!f)
        return;
    f->setSearchString(text);
    // An empty search string leaves the selection where it is.
    if (text.isEmpty())
        return;
    // Find as you type: the first match from where the search started.
    m_view->setSelectedRange(Range(std::min(m_searchOrigin, m_view->textStorage()->length()), 0));
    // When nothing is found, the caret is put back at the origin.
    if (!f->findNext(true))
        m_view->setSelectedRange(Range(std::min(m_searchOrigin, m_view->textStorage()->length()), 0));
}

void FindBar::finderDidUpdate()
{
    TextFinder* f = finder();
    if (!f || !isVisible())
        return;
    QString status;
    // The status is chosen in this order: pattern error, too costly, then the count. With an empty
    // search string and no error, the label is cleared.
    if (!f->errorMessage().isEmpty()) {
        status = localized("Invalid pattern");
        m_status->setToolTip(f->errorMessage());
    } else if (f->isTooCostly()) {
        status = localized("Too costly for this text");
        m_status->setToolTip(localized("This regular expression needs too much time or memory to search this text. "
                                       "A simpler one may find what you are looking for."));
    } else if (!f->options().searchString.isEmpty()) {
        m_status->setToolTip(QString());
        const qsizetype count = f->matches().size();
        const qsizetype current = f->currentMatchIndex();
        // A negative lastReplacedCount means there is no replacement to report, and the count is
        // shown instead.
        if (f->lastReplacedCount() >= 0)
            status = localized("%1 replaced").arg(f->lastReplacedCount());
        else if (!f->hasCurrentMatches())
            status = QString();   // the count of this search is still coming
        else if (count == 0)
            status = localized("Not found");
        else if (current >= 0)
            status = localized("%1 of %2").arg(current + 1).arg(count);
        else
            status = count == 1 ? localized("1 match") : localized("%1 matches").arg(count);
        // Only a count with a current match gets the wrap prefix, as in "Wrapped, 3 of 7".
        if (f->didWrap() && current >= 0)
            status = localized("Wrapped, %1").arg(status);
    }
    m_status->setText(status);
    // The replace buttons follow the search string, not the count, so they stay enabled when
    // nothing is found.
    m_replace->setEnabled(!f->options().searchString.isEmpty());
    m_replaceAll->setEnabled(!f->options().searchString.isEmpty());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are caught in the fields themselves, before QLineEdit handles them.
    if (event->type() == QEvent::KeyPress && (watched == m_findField || watched == m_replaceField)) {
        auto* key = static_cast<QKeyEvent*>(event);
        TextFinder* f = finder();
        if (key->key() == Qt::Key_Escape) {
            hideFindBar();
            return true;
        }
        // Without a finder, Return falls through to the field. In the find field, Shift+Return
        // searches backward; in the replace field, Return replaces.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && f) {
            if (watched == m_replaceField)
                f->replace(true);
            else
                f->findNext(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hideFindBar();
        return;
    }
    QWidget::keyPressEvent(event);
}
