#pragma once
// The post options of a Blogger account: the post's title (the document's title to start with)
// and its labels, typed comma separated; the post goes out as the rendered HTML.

#include "publishing-ui/common/QPTitleAndListOptionsViewController.h"

class QPBloggerOptionsViewController : public QPTitleAndListOptionsViewController {
    Q_OBJECT
public:
    QPBloggerOptionsViewController();
    static QPBloggerOptionsViewController* bloggerOptionsViewController();

    QLabel* labelsLabel() const { return listLabel(); }
    QLineEdit* labelsTextField() const { return listTextField(); }

protected:
    std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) override;
};
