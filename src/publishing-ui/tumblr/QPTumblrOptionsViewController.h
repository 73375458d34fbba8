#pragma once
// The post options of a Tumblr account: title, state (published, draft, queue, private) and tags,
// and behind "More options" the custom part of the post's address. The post goes out as HTML.

#include "publishing-ui/common/QPHTMLOptionsViewController.h"

class QComboBox;
class QLabel;
class QLineEdit;

class QPTumblrOptionsViewController : public QPHTMLOptionsViewController {
    Q_OBJECT
public:
    static QPTumblrOptionsViewController* tumblrOptionsViewController();

    // The menu title of a state; null for any other text.
    static QString postStateTitleForEntryState(const QString& state);

    QComboBox* statePopUpButton() const { return m_statePopUpButton; }
    QLineEdit* tagsTextField() const { return m_tagsTextField; }
    QLineEdit* customURLTextField() const { return m_customURLTextField; }

protected:
    void buildView() override;
    std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) override;

private:
    QComboBox* m_statePopUpButton = nullptr;
    QLineEdit* m_tagsTextField = nullptr;
    QLineEdit* m_customURLTextField = nullptr;
};
