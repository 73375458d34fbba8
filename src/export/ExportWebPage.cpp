#include "export/ExportWebPage.h"

#include "export/ExportResourceAccess.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEngineUrlRequestInterceptor>

// Sees every request of its page before it is made; local files that will be refused are noted.
class RefusedResourceWatcher : public QWebEngineUrlRequestInterceptor {
public:
    explicit RefusedResourceWatcher(ExportWebPage* page) : QWebEngineUrlRequestInterceptor(page), m_page(page) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (!url.isLocalFile())
            return;
        QPointer<ExportWebPage> page = m_page;
        QMetaObject::invokeMethod(
            m_page, [page, url] { if (page) page->noteRequest(url); }, Qt::AutoConnection);
    }

private:
    ExportWebPage* m_page;
};

namespace {

// A page that loads when something opens a new window: it hands the first URL to the owner
// and goes away.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, ExportWebPage::NewWindowHandler handler, QObject* parent)
        : QWebEnginePage(profile, parent), m_handler(std::move(handler))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (!m_done) {
            m_done = true;
            if (m_handler)
                m_handler(url);
            deleteLater();
        }
        return false;
    }

private:
    ExportWebPage::NewWindowHandler m_handler;
    bool m_done = false;
};

} // namespace

ExportWebPage::ExportWebPage(QObject* parent) : QWebEnginePage(parent)
{
    m_interceptor = new RefusedResourceWatcher(this);
    setUrlRequestInterceptor(m_interceptor);
}

ExportWebPage::~ExportWebPage()
{
    setUrlRequestInterceptor(nullptr);
}

void ExportWebPage::loadHTML(const QString& html, const QUrl& baseURL)
{
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= inlineLimit) {
        setHtml(html, baseURL);
        return;
    }
    m_largePageFolder = std::make_unique<QTemporaryDir>();
    const QString path = m_largePageFolder->filePath(QStringLiteral("page.html"));
    QByteArray page = bytes;
    if (baseURL.isValid() && !baseURL.isEmpty()) {
        const QByteArray base = "<base href=\"" + QString::fromLatin1(baseURL.toEncoded()).toHtmlEscaped().toLatin1() + "\">";
        const qsizetype head = page.indexOf("<head>");
        if (head >= 0)
            page.insert(head + 6, base);
        else
            page.prepend(base);
    }
    QFile file(path);
    if (m_largePageFolder->isValid() && file.open(QIODevice::WriteOnly) && file.write(page) == page.size()) {
        file.close();
        load(QUrl::fromLocalFile(path));
    } else {
        // No room for the temporary file: what fits inline is better than nothing.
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

bool ExportWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    return m_policy ? m_policy(url, type, isMainFrame) : true;
}

QWebEnginePage* ExportWebPage::createWindow(WebWindowType)
{
    return new NewWindowCatcher(profile(), m_newWindow, this);
}
