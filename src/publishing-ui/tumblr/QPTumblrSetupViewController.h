#pragma once
// The setup of a Tumblr account, shown in the preferences' setup sheet: user name and password,
// exchanged once for the account's tokens (the password itself is not kept). A refused sign-in
// is shown in place, with the password emptied.

#include "publishing-ui/common/QPSetupViewController.h"

class QLineEdit;
class QPTumblr;

class QPTumblrSetupViewController : public QPSetupViewController {
    Q_OBJECT
public:
    // A new account is made when none is given.
    explicit QPTumblrSetupViewController(const std::shared_ptr<QPTumblr>& tumblr = nullptr, QWidget* parent = nullptr);
    ~QPTumblrSetupViewController() override;

    std::shared_ptr<QPTumblr> tumblr() const { return m_tumblr; }
    QLineEdit* usernameTextField() const { return m_usernameField; }
    QLineEdit* passwordTextField() const { return m_passwordField; }
    QPushButton* signInButton() const { return primaryButton(); }

    void signInAction();

private:
    void controlTextDidChange();

    std::shared_ptr<QPTumblr> m_tumblr;
    QLineEdit* m_usernameField;
    QLineEdit* m_passwordField;
};
