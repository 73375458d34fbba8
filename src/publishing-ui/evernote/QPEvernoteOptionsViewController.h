#pragma once
// The note options of an Evernote account: the note's title (the document's title to start with)
// and its tags, typed comma separated. The note goes to the notebook chosen in the account view.

#include "publishing-ui/common/QPHTMLOptionsViewController.h"

class QLabel;
class QLineEdit;

class QPEvernoteOptionsViewController : public QPHTMLOptionsViewController {
    Q_OBJECT
public:
    static QPEvernoteOptionsViewController* evernoteOptionsViewController();

    QLabel* titleLabel() const { return m_titleLabel; }
    QLineEdit* titleTextField() const { return m_titleTextField; }
    QLabel* tagsLabel() const { return m_tagsLabel; }
    QLineEdit* tagsTextField() const { return m_tagsTextField; }

protected:
    void buildView() override;
    std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) override;

private:
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_titleTextField = nullptr;
    QLabel* m_tagsLabel = nullptr;
    QLineEdit* m_tagsTextField = nullptr;
};
