#pragma once
// The account view of a Medium account in the publishing preferences: who is signed in, the
// profile address, and sign-out.

#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"

class QLabel;
class QPMedium;
class QPushButton;

class QPMediumConfigViewController : public QuilloPublishingConfigViewController {
    Q_OBJECT
public:
    explicit QPMediumConfigViewController(const std::shared_ptr<QPPublishingService>& service, QWidget* parent = nullptr);

    void prepareForPresentation() override;
    void signOut();

    QLabel* signedInAsLabel() const { return m_signedInAsLabel; }
    QLabel* profileLabel() const { return m_profileLabel; }
    QPushButton* signOutButton() const { return m_signOutButton; }

private:
    QPMedium* medium() const;

    QLabel* m_signedInAsLabel;
    QLabel* m_profileLabel;
    QPushButton* m_signOutButton;
};
