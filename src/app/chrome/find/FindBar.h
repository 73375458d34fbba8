#pragma once
// The find and replace bar of a document window: the search field with previous and next,
// the case, whole-word and regular-expression switches, the count of matches, and a replace row
// with Replace and Replace All. It is the text view's TextFinderBar; the window makes room for
// it above the text while it shows.

#include "editor/find/TextFinder.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TextView;

class FindBar : public QWidget, public TextFinderBar {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);
    ~FindBar() override;

    // The view whose finder the bar shows; the bar becomes that finder's bar.
    void setTextView(TextView* view);
    TextView* textView() const { return m_view; }

    void showFindBar(bool withReplace) override;
    void hideFindBar() override;
    bool isFindBarVisible() const override { return isVisible(); }
    void finderDidUpdate() override;
    bool isReplaceVisible() const;

    QLineEdit* findField() const { return m_findField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    QCheckBox* caseSwitch() const { return m_matchCase; }
    QCheckBox* wholeWordSwitch() const { return m_wholeWords; }
    QCheckBox* regularExpressionSwitch() const { return m_regularExpression; }
    QLabel* statusLabel() const { return m_status; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* doneButton() const { return m_done; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* replaceAllButton() const { return m_replaceAll; }
    // Colours from the current theme.
    void updateResources();
    // Arranges the bar for a width and answers its height there: in a narrow window the
    // switches and the count move below the field (two or more to a row), so no title is cut.
    int heightForBarWidth(int width);

signals:
    // Shown or hidden: the window lays its content out again.
    void visibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape anywhere in the bar closes it.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TextFinder* finder() const;
    void searchStringEdited(const QString& text);
    void setReplaceVisible(bool visible);
    void arrangeForWidth(int width);

    QPointer<TextView> m_view;
    QHBoxLayout* m_findRow = nullptr;
    QGridLayout* m_options = nullptr;
    int m_optionColumns = -1; // 0 while the switches share the field's row
    QLineEdit* m_findField = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QCheckBox* m_regularExpression = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_done = nullptr;
    QWidget* m_replaceRow = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replaceAll = nullptr;
    qsizetype m_searchOrigin = 0;  // where find-as-you-type starts from
};
