#pragma once
// The setup of a Medium account, shown in the preferences' setup sheet: it explains where to get
// an integration token, takes it and signs in; a refused token is shown in place.

#include "publishing-ui/common/QPSetupViewController.h"

class QLineEdit;
class QPMedium;

class QPMediumSetupViewController : public QPSetupViewController {
    Q_OBJECT
public:
    // A new account is made when none is given.
    explicit QPMediumSetupViewController(const std::shared_ptr<QPMedium>& medium = nullptr, QWidget* parent = nullptr);

    std::shared_ptr<QPMedium> medium() const { return m_medium; }
    QLineEdit* mediumTokenTextField() const { return m_tokenField; }
    QPushButton* signInButton() const { return primaryButton(); }

private:
    std::shared_ptr<QPMedium> m_medium;
    QLineEdit* m_tokenField;
};
