#pragma once
// The setup of a WordPress (MetaWeblog) account, in two steps that slide sideways in the
// preferences' setup sheet: the blog's address, which the service turns into a tested XML-RPC
// endpoint, then user name and password, with which it signs in and lists the blogs. A failed
// step is shown in place; a sign-in that finds no blog goes back to the address.

#include "publishing-ui/common/QPSetupViewController.h"

class QLabel;
class QLineEdit;
class QPMetaWeblog;

class QPWordPressSetupViewController : public QPSetupViewController {
    Q_OBJECT
public:
    // A new, empty account is made when none is given.
    explicit QPWordPressSetupViewController(const std::shared_ptr<QPMetaWeblog>& wordpress = nullptr,
                                            QWidget* parent = nullptr);

    std::shared_ptr<QPMetaWeblog> wordpress() const { return m_wordpress; }
    qint64 currentSetupStep() const { return m_currentSetupStep; }
    QWidget* stepOneView() const { return m_stepOneView; }
    QWidget* stepTwoView() const { return m_stepTwoView; }
    QLineEdit* hostTextField() const { return m_hostTextField; }
    QLineEdit* usernameTextField() const { return m_usernameTextField; }
    QLineEdit* passwordTextField() const { return m_passwordTextField; }
    QLabel* stepLabel() const { return m_stepLabel; }
    QPushButton* nextButton() const { return primaryButton(); }

    void nextAction();
    void presentStepOne();
    void presentStepTwo();
    void updateNextButtonState();

private:
    void validateWordPressSite(const QString& site);
    void authenticate(const QString& username, const QString& password);
    void slideTo(QWidget* shown, QWidget* hidden, int direction, QLineEdit* focus);

    std::shared_ptr<QPMetaWeblog> m_wordpress;
    qint64 m_currentSetupStep = 0;
    QWidget* m_stepOneView;
    QWidget* m_stepTwoView;
    QLineEdit* m_hostTextField;
    QLineEdit* m_usernameTextField;
    QLineEdit* m_passwordTextField;
    QLabel* m_stepLabel;
};
