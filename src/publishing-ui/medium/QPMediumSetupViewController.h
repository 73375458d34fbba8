#pragma once
// The setup of a Medium account, shown in the preferences' setup sheet: it explains where to get
// an integration token, takes it and signs in; a refused token is shown in place.

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPMedium;
class QPushButton;
class QuilloPublishingActivityView;
class SetupErrorLine;

class QPMediumSetupViewController : public QWidget {
    Q_OBJECT
public:
    // A new account is made when none is given.
    explicit QPMediumSetupViewController(const std::shared_ptr<QPMedium>& medium = nullptr, QWidget* parent = nullptr);

    std::shared_ptr<QPMedium> medium() const { return m_medium; }
    QLineEdit* mediumTokenTextField() const { return m_tokenField; }
    QLabel* descriptionLabel() const { return m_descriptionLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* signInButton() const { return m_signInButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QuilloPublishingActivityView* activityView() const { return m_activityView; }
    SetupErrorLine* errorLine() const { return m_errorLine; }

    void signInAction();
    void cancelAction();

private:
    std::shared_ptr<QPMedium> m_medium;
    QLineEdit* m_tokenField;
    QLabel* m_descriptionLabel;
    QLabel* m_errorLabel;
    QPushButton* m_cancelButton;
    QPushButton* m_signInButton;
    QuilloPublishingActivityView* m_activityView;
    SetupErrorLine* m_errorLine;
    bool m_signingIn = false;
};
