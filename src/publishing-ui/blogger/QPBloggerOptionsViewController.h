#pragma once
// The post options of a Blogger account: the post's title (the document's title to start with)
// and its labels, typed comma separated; the post goes out as the rendered HTML.

#include "publishing-ui/common/QPHTMLOptionsViewController.h"

class QLabel;
class QLineEdit;

class QPBloggerOptionsViewController : public QPHTMLOptionsViewController {
    Q_OBJECT
public:
    static QPBloggerOptionsViewController* bloggerOptionsViewController();

    QLabel* titleLabel() const { return m_titleLabel; }
    QLineEdit* titleTextField() const { return m_titleTextField; }
    QLabel* labelsLabel() const { return m_labelsLabel; }
    QLineEdit* labelsTextField() const { return m_labelsTextField; }

protected:
    void buildView() override;
    std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) override;

private:
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_titleTextField = nullptr;
    QLabel* m_labelsLabel = nullptr;
    QLineEdit* m_labelsTextField = nullptr;
};
