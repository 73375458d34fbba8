#pragma once
// The post options of a WordPress (MetaWeblog) account: title, status and categories, and behind
// "More options" the custom address part, tags and custom fields (the latter only where the site
// offers them). The document's local images are listed and can be uploaded first; their links in
// the document then point to the blog.

#include "publishing-ui/common/QPHTMLOptionsViewController.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPResourceUploads;

class QPWordPressOptionsViewController : public QPHTMLOptionsViewController {
    Q_OBJECT
public:
    static QPWordPressOptionsViewController* wordPressOptionsViewController();

    bool wantsDocumentProxy() const override { return true; }
    // The menu title of a status; null for any other text.
    static QString postStatusTitle(const QString& status);

    QComboBox* statusPopUpButton() const { return m_statusPopUpButton; }
    QLabel* categoriesLabel() const { return m_categoriesLabel; }
    QLineEdit* categoriesTextField() const { return m_categoriesTextField; }
    QLineEdit* customURLTextField() const { return m_customURLTextField; }
    QLineEdit* tagsTextField() const { return m_tagsTextField; }
    QLineEdit* customFieldsTextField() const { return m_customFieldsTextField; }
    QPResourceUploads* resourceUploads() const { return m_uploads; }

protected:
    void buildView() override;
    std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) override;

private:
    QComboBox* m_statusPopUpButton = nullptr;
    QLabel* m_categoriesLabel = nullptr;
    QLineEdit* m_categoriesTextField = nullptr;
    QLineEdit* m_customURLTextField = nullptr;
    QLineEdit* m_tagsTextField = nullptr;
    QLineEdit* m_customFieldsTextField = nullptr;
    QPResourceUploads* m_uploads = nullptr;
};
