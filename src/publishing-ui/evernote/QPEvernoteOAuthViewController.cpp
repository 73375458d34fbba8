#include "publishing-ui/evernote/QPEvernoteOAuthViewController.h"

#include "net/ServerTrust.h"
#include "platform/Error.h"
#include "platform/Localization.h"

#include <QHostAddress>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

// The certificate is anchored in an authority that the networking layer has been told to trust
// for private test hosts, names the host and is within its dates: the page is then as trusted as
// any request of the application.
bool isTrustedByTheNetworkingLayer(const QWebEngineCertificateError& error)
{
    const QList<QSslCertificate> anchors = net::additionalTrustedCertificates();
    const QList<QSslCertificate> presented = error.certificateChain();
    if (anchors.isEmpty() || presented.isEmpty())
        return false;
    const QList<QSslCertificate> chain = net::certifyingChain(presented, anchors);
    if (chain.isEmpty() || !anchors.contains(chain.last()))
        return false;
    const QSslCertificate& leaf = chain.first();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (leaf.isBlacklisted() || now < leaf.effectiveDate() || now > leaf.expiryDate())
        return false;
    const QString host = error.url().host();
    const auto names = leaf.subjectAlternativeNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (it.key() == QSsl::DnsEntry && it.value().compare(host, Qt::CaseInsensitive) == 0)
            return true;
        if (it.key() == QSsl::IpAddressEntry && QHostAddress(it.value()) == QHostAddress(host))
            return true;
    }
    return false;
}

} // namespace

// The callback's own scheme, on the sign-in's profile: a server redirect to the callback never
// reaches the page's navigation hook (the web engine would hand an address of an unknown scheme
// to the desktop instead), so the callback is caught where the engine would load it.
class QPEvernoteOAuthViewController::CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    CallbackSchemeHandler(QPEvernoteOAuthViewController* owner, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_owner(owner)
    {
    }
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        if (m_owner)
            m_owner->decidePolicyForNavigation(url);
    }

private:
    QPointer<QPEvernoteOAuthViewController> m_owner;
};

class QPEvernoteOAuthViewController::Page : public QWebEnginePage {
public:
    Page(QPEvernoteOAuthViewController* owner, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), m_owner(owner)
    {
        connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
                if (isTrustedByTheNetworkingLayer(error))
                error.acceptCertificate();
            else
                error.rejectCertificate();
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!m_owner)
            return false;
        if (!m_owner->decidePolicyForNavigation(url))
            return false;
        // Frames and pages stay on the web.
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("https") || scheme == QLatin1String("http")
               || (!isMainFrame && scheme == QLatin1String("about"));
    }
    // Pop-ups stay in this view.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
    QPointer<QPEvernoteOAuthViewController> m_owner;
};

QPEvernoteOAuthViewController::QPEvernoteOAuthViewController(const QUrl& authorizationURL,
                                                             const QString& oauthCallbackPrefix,
                                                             QPEvernoteOAuthDelegate* delegate, QWidget* parent)
    : QWidget(parent), m_authorizationURL(authorizationURL), m_oauthCallbackPrefix(oauthCallbackPrefix),
      m_delegate(delegate)
{
    resize(400, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new QWebEngineView(this);
    // A profile of its own, kept in memory: the sign-in leaves no cookies behind. It is made after
    // the view, so that the view and its page go first.
    auto* profile = new QWebEngineProfile(this);
    auto* page = new Page(this, profile, m_webView);
    const QString scheme = QUrl(oauthCallbackPrefix).scheme();
    if (!scheme.isEmpty())
        profile->installUrlSchemeHandler(scheme.toLatin1(), new CallbackSchemeHandler(this, profile));
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_webView->setPage(page);
    layout->addWidget(m_webView);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            if (m_delegate)
                m_delegate->oauthViewControllerDidFinishLoadingView(this);
            return;
        }
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || m_callbackReceived)
            return;
        // A load that was stopped (by the callback, or by the user leaving) is no failure.
        if (info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain
            || (info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain && info.errorCode() == -3))
            return;
        if (m_delegate)
            m_delegate->oauthViewControllerDidFailWithError(
                this, platform::Error::withDescription(QStringLiteral("QuilloWebPageErrorDomain"), info.errorCode(),
                                                       info.errorString().isEmpty()
                                                           ? platform::localized("The sign-in page could not be loaded.")
                                                           : info.errorString()));
    });
    page->load(authorizationURL);
}

QPEvernoteOAuthViewController::~QPEvernoteOAuthViewController()
{
    m_delegate = nullptr;
}

bool QPEvernoteOAuthViewController::decidePolicyForNavigation(const QUrl& url)
{
    if (m_oauthCallbackPrefix.isEmpty() || !url.toString(QUrl::FullyEncoded).startsWith(m_oauthCallbackPrefix))
        return true;
    if (!m_callbackReceived) {
        m_callbackReceived = true;
        m_webView->hide();
        if (m_delegate)
            m_delegate->oauthViewControllerReceivedOAuthCallbackURL(this, url);
    }
    return false;
}
