#pragma once
// The setup of an Evernote account, shown in the preferences' setup sheet: it starts the OAuth
// sign-in at once, shows the service's authorization page when the sign-in asks for it, hands the
// callback back, then lists the notebooks and hands the account over. The user cancels with the
// sheet's own button.

#include "publishing-ui/common/QPSetupViewController.h"
#include "publishing-ui/evernote/QPEvernoteOAuthViewController.h"

#include "platform/NotificationCenter.h"

#include <QPointer>

class QPEvernote;

class QPEvernoteSetupViewController : public QPSetupViewController, public QPEvernoteOAuthDelegate {
    Q_OBJECT
public:
    // A new account is made when none is given. The sign-in starts once control returns to the
    // event loop.
    explicit QPEvernoteSetupViewController(const std::shared_ptr<QPEvernote>& evernote = nullptr,
                                           QWidget* parent = nullptr);
    ~QPEvernoteSetupViewController() override;

    std::shared_ptr<QPEvernote> evernote() const { return m_evernote; }
    QWidget* wrapperView() const { return m_wrapperView; }
    QPEvernoteOAuthViewController* authenticationViewController() const { return m_authenticationViewController; }

    // QPEvernoteOAuthDelegate
    void oauthViewControllerDidCancel(QPEvernoteOAuthViewController* controller) override;
    void oauthViewControllerDidFailWithError(QPEvernoteOAuthViewController* controller,
                                             const platform::Error& error) override;
    void oauthViewControllerReceivedOAuthCallbackURL(QPEvernoteOAuthViewController* controller,
                                                     const QUrl& callbackURL) override;
    void oauthViewControllerDidFinishLoadingView(QPEvernoteOAuthViewController* controller) override;

private:
    void startEvernoteAuthorization(const platform::Notification& notification);
    void authenticationDidComplete(bool success, const platform::Error& error);

    std::shared_ptr<QPEvernote> m_evernote;
    QWidget* m_wrapperView;
    QPointer<QPEvernoteOAuthViewController> m_authenticationViewController;
    QObject m_observations;
};
