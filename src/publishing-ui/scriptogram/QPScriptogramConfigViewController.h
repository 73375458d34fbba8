#pragma once
// The account view of a Scriptogram account in the publishing preferences: who is signed in, the
// blog's address, and sign-out.

#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"

class QLabel;
class QPScriptogram;
class QPushButton;

class QPScriptogramConfigViewController : public QuilloPublishingConfigViewController {
    Q_OBJECT
public:
    explicit QPScriptogramConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                               QWidget* parent = nullptr);

    void prepareForPresentation() override;
    void signOut();

    QLabel* signedInAsLabel() const { return m_signedInAsLabel; }
    QLabel* domainLabel() const { return m_domainLabel; }
    QPushButton* signOutButton() const { return m_signOutButton; }

private:
    QPScriptogram* scriptogram() const;

    QLabel* m_signedInAsLabel;
    QLabel* m_domainLabel;
    QPushButton* m_signOutButton;
};
