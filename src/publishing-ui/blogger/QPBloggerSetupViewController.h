#pragma once
// The setup of a Blogger account, shown in the preferences' setup sheet. Google signs users in
// only in their own browser: the setup opens the sign-in page there and waits, with a Cancel
// button, until the browser comes back to Quillo's loopback address (the account's sign-in client
// checks that answer); it then lists the user's blogs and hands the account over. A sign-in that
// ends without the account (Google refused it, the exchange failed, its address was loaded
// twice) shows why in the error line and the setup stays: "Open the page again" starts anew.

#include "publishing-ui/common/QPSetupViewController.h"

#include "platform/NotificationCenter.h"

#include <QUrl>

#include <memory>

class QLineEdit;
class QPBlogger;

class QPBloggerSetupViewController : public QPSetupViewController {
    Q_OBJECT
public:
    // A new account is made when none is given. The sign-in starts once control returns to the
    // event loop.
    explicit QPBloggerSetupViewController(const std::shared_ptr<QPBlogger>& blogger = nullptr, QWidget* parent = nullptr);
    ~QPBloggerSetupViewController() override;

    std::shared_ptr<QPBlogger> blogger() const { return m_blogger; }
    // The sign-in page the browser was sent to; empty until the client asked for one.
    QUrl authorizationURL() const { return m_authorizationURL; }
    // "Open the page again" (after the user closed the tab, say): a new sign-in replaces the one
    // that waits, so that what the first one's address handed out is refused, and its page opens.
    // Once a sign-in has ended without the account, a new one starts.
    void openAuthorizationPageAgain();
    QLineEdit* addressField() const { return m_addressField; }

private:
    // Opens the sign-in's page in the browser. The page's address carries the sign-in's secrets,
    // so it never goes on a command line: the browser is opened on a one-time address of Quillo's
    // own that forwards it there. When the page is asked for again, or no browser can be started,
    // the page's own address is also shown for copying.
    void openAuthorizationPage();
    // Signs in, the first time as the account can (its tokens, else the browser), again always
    // in the browser.
    void signIn(bool again);
    void startBloggerAuthorization(const platform::Notification& notification);
    void authenticationDidComplete(bool success, const platform::Error& error);

    std::shared_ptr<QPBlogger> m_blogger;
    QUrl m_authorizationURL;
    QLineEdit* m_addressField;
    bool m_pageOpened = false;
    QObject m_observations;
};
