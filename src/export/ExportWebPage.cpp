#include "export/ExportWebPage.h"

#include "export/ExportResourceAccess.h"
#include "export/PageFileResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <memory>
#include <utility>

#include <signal.h>

void applyDocumentPageSettings(QWebEngineSettings* settings)
{
    using S = QWebEngineSettings;
    // The document's own scripts never run; the app's scripts use the application world,
    // which this switch leaves alone.
    settings->setAttribute(S::JavascriptEnabled, false);
    settings->setAttribute(S::JavascriptCanOpenWindows, false);
    settings->setAttribute(S::JavascriptCanAccessClipboard, false);
    settings->setAttribute(S::JavascriptCanPaste, false);
    settings->setAttribute(S::AllowWindowActivationFromJavaScript, false);
    // A page based on the document's file still shows remote pictures and styles. Local files
    // stay reachable for the pictures, styles and fonts the page references (a page handed
    // over inline is data, which reaches no file without this switch); the interceptor below
    // sends those to the app's own reader and refuses every other kind of local request.
    settings->setAttribute(S::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(S::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(S::AutoLoadImages, true);
    settings->setAttribute(S::AllowRunningInsecureContent, false);
    settings->setAttribute(S::PluginsEnabled, false);
    settings->setAttribute(S::PdfViewerEnabled, false);
    settings->setAttribute(S::LocalStorageEnabled, false);
    settings->setAttribute(S::HyperlinkAuditingEnabled, false);
    settings->setAttribute(S::DnsPrefetchEnabled, false);
    settings->setAttribute(S::AutoLoadIconsForPage, false);
    settings->setAttribute(S::TouchIconsEnabled, false);
    settings->setAttribute(S::FullScreenSupportEnabled, false);
    settings->setAttribute(S::ScreenCaptureEnabled, false);
    settings->setAttribute(S::WebGLEnabled, false);
    settings->setAttribute(S::NavigateOnDropEnabled, false);
    settings->setAttribute(S::ErrorPageEnabled, false);
    settings->setUnknownUrlSchemePolicy(S::AllowUnknownUrlSchemesFromUserInteraction);
}

// Sees every request of its page before it is made: local files that page content may not read
// are blocked, those it may read are sent to the app's own reader instead of the engine's, and
// those that will be refused for lack of a grant are noted.
class RefusedResourceWatcher : public QWebEngineUrlRequestInterceptor {
public:
    explicit RefusedResourceWatcher(ExportWebPage* page) : QWebEngineUrlRequestInterceptor(page), m_page(page) {}

    void setPageFile(const QUrl& url)
    {
        QMutexLocker lock(&m_mutex);
        m_pageFile = url;
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const bool viaReader = url.scheme() == QLatin1String(PageFileResources::scheme);
        if (!url.isLocalFile() && !viaReader)
            return;
        if (!viaReader) {
            QMutexLocker lock(&m_mutex);
            if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && !m_pageFile.isEmpty() &&
                url.adjusted(QUrl::RemoveFragment) == m_pageFile) {
                return;
            }
        }
        const QUrl file = viaReader ? PageFileResources::fileURLForResourceURL(url) : url;
        if (!ExportWebPage::isLocalReadAllowed(info.resourceType()) || file.isEmpty()) {
            info.block(true);
            return;
        }
        if (!viaReader) {
            const QUrl resource = PageFileResources::resourceURLForFileURL(url);
            if (resource.isEmpty()) {
                info.block(true);
                return;
            }
            // The redirected request comes through here once more and is noted then.
            info.redirect(resource);
            return;
        }
        QPointer<ExportWebPage> page = m_page;
        QMetaObject::invokeMethod(
            m_page, [page, file] { if (page) page->noteRequest(file); }, Qt::AutoConnection);
    }

private:
    ExportWebPage* m_page;
    QMutex m_mutex;
    QUrl m_pageFile;
};

namespace {

bool opensOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

} // namespace

namespace {

// How long after the user's click or key a link may still leave: the engine asks a moment later.
constexpr qint64 userGestureMilliseconds = 2000;

const QString documentReadyToken = QStringLiteral("quillo:document-ready");

} // namespace

ExportWebPage::ExportWebPage(QObject* parent) : QWebEnginePage(parent)
{
    applyDocumentPageSettings(settings());
    PageFileResources::installOn(profile());
    m_interceptor = new RefusedResourceWatcher(this);
    setUrlRequestInterceptor(m_interceptor);
    connect(this, &QWebEnginePage::newWindowRequested, this, &ExportWebPage::newWindowWanted);
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            emit pageLoadFinished(true);
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            emit pageLoadFinished(false);
    });
    // The app's own script tells, through the console, when a document has been read: the page's
    // own scripts never run, so none can speak for it.
    QWebEngineScript ready;
    ready.setName(QStringLiteral("quillo-document-ready"));
    ready.setInjectionPoint(QWebEngineScript::DocumentReady);
    ready.setWorldId(QWebEngineScript::ApplicationWorld);
    ready.setRunsOnSubFrames(false);
    ready.setSourceCode(QStringLiteral("console.log('%1')").arg(documentReadyToken));
    scripts().insert(ready);
    // The engine reports a script's click on a link as a clicked link: the user's own clicks and
    // keys are watched where they arrive, in the view's widgets.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

void ExportWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                             const QString&)
{
    if (level == InfoMessageLevel && message == documentReadyToken)
        emit documentReady();
}

bool ExportWebPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick
        && type != QEvent::KeyPress)
        return false;
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    QWebEngineView* view = widget ? QWebEngineView::forPage(this) : nullptr;
    if (!view || (widget != view && !view->isAncestorOf(widget)))
        return false;
    switch (type) {
    case QEvent::MouseButtonPress:
        m_secondClick = false;
        break;
    case QEvent::MouseButtonDblClick:
        m_secondClick = true;
        break;
    case QEvent::MouseButtonRelease:
        // The page takes the second click of a double click on a link as a click on it once
        // more: the link the first click let out goes once.
        if (!m_secondClick)
            m_userGesture.start();
        break;
    default:
        m_userGesture.start();
        break;
    }
    return false;
}

bool ExportWebPage::hasPendingUserGesture() const
{
    return m_userGesture.isValid() && m_userGesture.elapsed() <= userGestureMilliseconds;
}

ExportWebPage::~ExportWebPage()
{
    setUrlRequestInterceptor(nullptr);
}

void ExportWebPage::loadHTML(const QString& html, const QUrl& baseURL)
{
    m_baseURL = baseURL;
    m_ownLoadPending = true;
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= inlineLimit) {
        m_pageFileURL.clear();
        m_interceptor->setPageFile({});
        setHtml(html, baseURL);
        return;
    }
    m_largePageFolder = std::make_unique<QTemporaryDir>();
    const QString path = m_largePageFolder->filePath(QStringLiteral("page.html"));
    // The base goes in after "<head>" as the file is written, not into a copy of the page.
    QByteArray base;
    qsizetype split = 0;
    if (baseURL.isValid() && !baseURL.isEmpty()) {
        base = "<base href=\"" + QString::fromLatin1(baseURL.toEncoded()).toHtmlEscaped().toLatin1() + "\">";
        const qsizetype head = bytes.indexOf("<head>");
        split = head >= 0 ? head + 6 : 0;
    }
    const QByteArrayView before(bytes.constData(), split);
    const QByteArrayView after(bytes.constData() + split, bytes.size() - split);
    QFile file(path);
    if (m_largePageFolder->isValid() && file.open(QIODevice::WriteOnly) && file.write(before.data(), before.size()) == before.size()
        && file.write(base) == base.size() && file.write(after.data(), after.size()) == after.size()) {
        file.close();
        m_pageFileURL = QUrl::fromLocalFile(path);
        m_interceptor->setPageFile(m_pageFileURL);
        load(m_pageFileURL);
    } else {
        // No room for the temporary file: what fits inline is better than nothing.
        m_pageFileURL.clear();
        m_interceptor->setPageFile({});
        setHtml(html, baseURL);
    }
}

QList<QUrl> ExportWebPage::takeRefusedResources()
{
    return std::exchange(m_refused, {});
}

void ExportWebPage::noteRequest(const QUrl& url)
{
    if (!m_collecting || m_refused.contains(url))
        return;
    if (ExportResourceAccess::shared()->isRefusedLocalResource(url))
        m_refused.append(url);
}

bool ExportWebPage::isLocalReadAllowed(int resourceType)
{
    switch (resourceType) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return true;
    default:
        return false;
    }
}

bool ExportWebPage::isOwnPage(const QUrl& url) const
{
    const QUrl page = url.adjusted(QUrl::RemoveFragment);
    if (page.isEmpty())
        return false;
    if (!m_pageFileURL.isEmpty())
        return page == m_pageFileURL;
    // Pages handed over inline come as data, shown under the base.
    return page.scheme() == QLatin1String("data") || (!m_baseURL.isEmpty() && page == m_baseURL.adjusted(QUrl::RemoveFragment));
}

ExportWebPage::NavigationDecision ExportWebPage::navigationDecision(const QUrl& url, NavigationType type,
                                                                    bool isMainFrame) const
{
    if (!isMainFrame) {
        // Frames inside the document may show remote pages (under the same settings); never
        // local files or other schemes.
        const QString scheme = url.scheme().toLower();
        const bool remote = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        return remote || url.toString() == QLatin1String("about:blank") || url.toString() == QLatin1String("about:srcdoc")
                   ? NavigationDecision::Load
                   : NavigationDecision::Refuse;
    }
    if (m_ownLoadPending && type != NavigationTypeLinkClicked && type != NavigationTypeRedirect &&
        type != NavigationTypeFormSubmitted && isOwnPage(url))
        return NavigationDecision::Load;
    if (type != NavigationTypeLinkClicked)
        return NavigationDecision::Refuse;
    // A link to a place in this page scrolls it.
    if (url.hasFragment() && (isOwnPage(url) || url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment)))
        return NavigationDecision::Load;
    // A clicked link to a file goes to the opener too, which opens documents in the editor and
    // other files with the desktop's application; the page itself never shows the file.
    return opensOutside(url) || url.isLocalFile() ? NavigationDecision::Open : NavigationDecision::Refuse;
}

bool ExportWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const NavigationDecision decision = navigationDecision(url, type, isMainFrame);
    if (decision == NavigationDecision::Load && isMainFrame && m_ownLoadPending && type != NavigationTypeLinkClicked)
        m_ownLoadPending = false;
    // One gesture lets one link out.
    if (decision == NavigationDecision::Open && m_opener && hasPendingUserGesture()) {
        m_userGesture.invalidate();
        m_opener(url);
    }
    return decision == NavigationDecision::Load;
}

void ExportWebPage::newWindowWanted(QWebEngineNewWindowRequest& request)
{
    // Never opened here: a window the user asked for with a click goes to the opener.
    const QUrl url = request.requestedUrl();
    if (request.isUserInitiated() && (opensOutside(url) || url.isLocalFile()) && m_opener)
        m_opener(url);
}

void ExportWebPage::runApplicationScript(const QString& script, const std::function<void(const QVariant&)>& result)
{
    runJavaScript(script, QWebEngineScript::ApplicationWorld, result);
}

bool ExportWebPage::hasRenderer() const
{
    // The engine hears of a renderer's end a moment after the system does: a process that is
    // gone already counts as ended.
    const qint64 pid = renderProcessPid();
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

void ExportWebPage::printToPDF(std::function<void(const QByteArray& pdf)> done, const QPageLayout& layout,
                               const QPageRanges& ranges)
{
    if (!hasRenderer()) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done({}); });
        return;
    }
    struct Pending {
        std::function<void(const QByteArray&)> done;
        QMetaObject::Connection rendererEnded;
        void answer(const QByteArray& pdf)
        {
            QObject::disconnect(rendererEnded);
            if (auto answering = std::exchange(done, {}))
                answering(pdf);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    pending->rendererEnded = connect(this, &QWebEnginePage::renderProcessTerminated, this, [pending] {
        QTimer::singleShot(0, [pending] { pending->answer({}); });
    });
    printToPdf([pending](const QByteArray& pdf) { pending->answer(pdf); }, layout, ranges);
}
