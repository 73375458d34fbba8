#pragma once
// The setup of a Scriptogram account, shown in the preferences' setup sheet: the user types the
// Scriptogram user id and signs in; a refused id is shown in place and the sheet stays open.

#include "publishing-ui/common/QPSetupViewController.h"

class QLineEdit;
class QPScriptogram;

class QPScriptogramSetupViewController : public QPSetupViewController {
    Q_OBJECT
public:
    // A new account is made when none is given.
    explicit QPScriptogramSetupViewController(const std::shared_ptr<QPScriptogram>& scriptogram = nullptr,
                                              QWidget* parent = nullptr);

    std::shared_ptr<QPScriptogram> scriptogram() const { return m_scriptogram; }
    QLineEdit* scriptogramIdTextField() const { return m_idField; }
    QPushButton* signInButton() const { return primaryButton(); }

private:
    std::shared_ptr<QPScriptogram> m_scriptogram;
    QLineEdit* m_idField;
};
