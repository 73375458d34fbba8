#pragma once
// The post options of a Medium account: title, publish status (public, draft, unlisted) and tags.
// The document's local images are listed and can be uploaded first; their links in the document
// then point to Medium.

#include "publishing-ui/common/QPHTMLOptionsViewController.h"

class QComboBox;
class QLineEdit;
class QPResourceUploads;

class QPMediumOptionsViewController : public QPHTMLOptionsViewController {
    Q_OBJECT
public:
    static QPMediumOptionsViewController* mediumOptionsViewController();

    bool wantsDocumentProxy() const override { return true; }
    // The menu title of a status; null for any other text.
    static QString publishStatusTitleForEntryState(const QString& status);

    QComboBox* publishStatusPopUpButton() const { return m_publishStatusPopUpButton; }
    QLineEdit* tagsTextField() const { return m_tagsTextField; }
    QPResourceUploads* resourceUploads() const { return m_uploads; }

protected:
    void buildView() override;
    std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) override;

private:
    QComboBox* m_publishStatusPopUpButton = nullptr;
    QLineEdit* m_tagsTextField = nullptr;
    QPResourceUploads* m_uploads = nullptr;
};
