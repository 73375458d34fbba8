#pragma once
// The common part of the account setups shown in the publishing preferences' sheet: a grey
// description over the bottom buttons, where a failure fades in in red until it is answered; an
// activity strip; Cancel, which ends the setup; and the primary button, which starts one sign-in
// at a time (pressed again while one runs, it does nothing).

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QPPublishingService;
class QScrollArea;
class QuilloPublishingActivityView;
class SetupErrorLine;

namespace platform {
struct Error;
}

class QPSetupViewController : public QWidget {
    Q_OBJECT
public:
    QLabel* descriptionLabel() const { return m_descriptionLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    // The error label stands in it: a failure too long for a few lines scrolls there.
    QScrollArea* errorArea() const { return m_errorArea; }
    QuilloPublishingActivityView* activityView() const { return m_activityView; }
    SetupErrorLine* errorLine() const { return m_errorLine; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // Sign In, Next: absent in setups that sign in by themselves.
    QPushButton* primaryButton() const { return m_primaryButton; }
    bool isBusy() const { return m_busy; }
    // Once the account was handed over it belongs to the preferences: nothing of it is torn down.
    bool didFinish() const { return m_finished; }

    void cancelAction();
    // The failure in the error line, whole: a few lines on show, the rest scrolling, with the
    // links given (markup) before its Dismiss.
    void showError(const platform::Error& error, const QString& linksHtml = QString());
    void setDescriptionText(const QString& html);

protected:
    QPSetupViewController(int width, int height, const QString& primaryTitle, QWidget* parent = nullptr);

    // Runs work unless a sign-in is under way; the activity strip shows the text meanwhile.
    bool beginBusy(const QString& activityText);
    void endBusy();
    void notifyDidFinishServiceSetup(const std::shared_ptr<QPPublishingService>& service);
    void notifyDidFailServiceSetup(const platform::Error& error);
    // The end of a sign-in in a browser or a web page: a cancelled one (code -1001) ends the setup
    // quietly, another failure ends it with its error, and a success lists the account's blogs
    // or notebooks before the account is handed over.
    using ListCall = std::function<void(std::function<void(bool, const platform::Error&)>)>;
    void completeSignIn(bool success, const platform::Error& error, const std::shared_ptr<QPPublishingService>& account,
                        const QString& listingText, ListCall list);
    // A text field across the view with its caption above it, both in the field's own parent.
    void placeField(QLineEdit* field, const QString& caption, int captionY, int fieldY);
    // Tab goes through the kind's fields, the last one given, before Cancel and the primary button.
    void placeButtonsAfter(QWidget* lastField);
    // The description and error line across the view at the given height.
    void placeMessageLines(int y, int height);
    // A sign-in that needs no browser: one at a time, "Authenticating…" on show and the primary
    // button off meanwhile. The kind's settling step (the button's state again, a password the
    // service refused cleared) runs first; then a success hands the account over and a failure is shown in place.
    using SignInCall = std::function<void(std::function<void(bool, const platform::Error&)>)>;
    void signIn(const std::shared_ptr<QPPublishingService>& account, SignInCall call,
                std::function<void(bool success, const platform::Error& error)> settle);
    // A setup signed in with the text of one field (a token, an ID): the primary button is on
    // while the field holds text and no sign-in runs; pressing it signs in with that text.
    using TextSignInCall =
        std::function<void(const QString& text, std::function<void(bool, const platform::Error&)> done)>;
    void signInWithFieldText(QLineEdit* field, const std::shared_ptr<QPPublishingService>& account,
                             TextSignInCall call);

private:
    void fitErrorLine();

    QLabel* m_descriptionLabel;
    QLabel* m_errorLabel;
    QScrollArea* m_errorArea;
    QuilloPublishingActivityView* m_activityView;
    SetupErrorLine* m_errorLine = nullptr;
    QPushButton* m_cancelButton;
    QPushButton* m_primaryButton = nullptr;
    bool m_busy = false;
    bool m_finished = false;
};
