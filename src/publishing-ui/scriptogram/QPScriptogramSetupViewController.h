#pragma once
// The setup of a Scriptogram account, shown in the preferences' setup sheet: the user types the
// Scriptogram user id and signs in; a refused id is shown in place and the sheet stays open.

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPScriptogram;
class QPushButton;
class QuilloPublishingActivityView;
class SetupErrorLine;

class QPScriptogramSetupViewController : public QWidget {
    Q_OBJECT
public:
    // A new account is made when none is given.
    explicit QPScriptogramSetupViewController(const std::shared_ptr<QPScriptogram>& scriptogram = nullptr,
                                              QWidget* parent = nullptr);

    std::shared_ptr<QPScriptogram> scriptogram() const { return m_scriptogram; }
    QLineEdit* scriptogramIdTextField() const { return m_idField; }
    QLabel* descriptionLabel() const { return m_descriptionLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* signInButton() const { return m_signInButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QuilloPublishingActivityView* activityView() const { return m_activityView; }
    SetupErrorLine* errorLine() const { return m_errorLine; }

    void signInAction();
    void cancelAction();

private:
    std::shared_ptr<QPScriptogram> m_scriptogram;
    QLineEdit* m_idField;
    QLabel* m_descriptionLabel;
    QLabel* m_errorLabel;
    QPushButton* m_cancelButton;
    QPushButton* m_signInButton;
    QuilloPublishingActivityView* m_activityView;
    SetupErrorLine* m_errorLine;
    bool m_signingIn = false;
};
