#pragma once
// The note options of an Evernote account: the note's title (the document's title to start with)
// and its tags, typed comma separated. The note goes to the notebook chosen in the account view.

#include "publishing-ui/common/QPTitleAndListOptionsViewController.h"

class QPEvernoteOptionsViewController : public QPTitleAndListOptionsViewController {
    Q_OBJECT
public:
    QPEvernoteOptionsViewController();
    static QPEvernoteOptionsViewController* evernoteOptionsViewController();

    QLabel* tagsLabel() const { return listLabel(); }
    QLineEdit* tagsTextField() const { return listTextField(); }

protected:
    std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) override;
};
