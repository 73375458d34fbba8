#pragma once
// The Evernote sign-in page: a web view on the service's authorization page. When the page goes
// to the application's callback address, the navigation is stopped and the address handed to the
// delegate, once; the callback is never loaded. The page is the service's own: it may run its
// scripts, but it cannot leave the view for anything but a web address.

#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QWebEnginePage;
class QPEvernoteOAuthViewController;

namespace platform {
struct Error;
}

class QPEvernoteOAuthDelegate {
public:
    virtual ~QPEvernoteOAuthDelegate() = default;
    virtual void oauthViewControllerDidCancel(QPEvernoteOAuthViewController* controller) = 0;
    virtual void oauthViewControllerDidFailWithError(QPEvernoteOAuthViewController* controller,
                                                     const platform::Error& error) = 0;
    virtual void oauthViewControllerReceivedOAuthCallbackURL(QPEvernoteOAuthViewController* controller,
                                                             const QUrl& callbackURL) = 0;
    virtual void oauthViewControllerDidFinishLoadingView(QPEvernoteOAuthViewController* controller) = 0;
};

class QPEvernoteOAuthViewController : public QWidget {
    Q_OBJECT
public:
    QPEvernoteOAuthViewController(const QUrl& authorizationURL, const QString& oauthCallbackPrefix,
                                  QPEvernoteOAuthDelegate* delegate, QWidget* parent = nullptr);
    ~QPEvernoteOAuthViewController() override;

    void setDelegate(QPEvernoteOAuthDelegate* delegate) { m_delegate = delegate; }
    QPEvernoteOAuthDelegate* delegate() const { return m_delegate; }
    QUrl authorizationURL() const { return m_authorizationURL; }
    QString oauthCallbackPrefix() const { return m_oauthCallbackPrefix; }
    QWebEngineView* webView() const { return m_webView; }

    // Whether a navigation to the address may go on; a callback is handed over instead (once).
    bool decidePolicyForNavigation(const QUrl& url);

private:
    class CallbackSchemeHandler;
    class Page;

    QUrl m_authorizationURL;
    QString m_oauthCallbackPrefix;
    QPEvernoteOAuthDelegate* m_delegate;
    QWebEngineView* m_webView = nullptr;
    bool m_callbackReceived = false;
};
