#pragma once
// The web page that lays out a rendered document for the preview, PDF export and print: it
// loads HTML against the document's folder, notes the local resources that no grant covers
// (they fail to load), and lets its owner decide where navigations go.

#include <QList>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <memory>

class QTemporaryDir;
class QWebEngineUrlRequestInterceptor;

class ExportWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Answers whether a navigation loads in this page.
    using NavigationPolicy = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;
    // Asked for each new window the page wants; the page itself never opens one.
    using NewWindowHandler = std::function<void(const QUrl& url)>;

    explicit ExportWebPage(QObject* parent = nullptr);
    ~ExportWebPage() override;

    // Loads the page with relative resources resolving against the base URL. Pages too large to
    // hand over inline are loaded from a temporary file that names the base itself.
    void loadHTML(const QString& html, const QUrl& baseURL);

    // Whether refused resources are being noted, and those noted since the last call.
    void setCollectsRefusedResources(bool collects) { m_collecting = collects; }
    bool collectsRefusedResources() const { return m_collecting; }
    QList<QUrl> takeRefusedResources();

    void setNavigationPolicy(NavigationPolicy policy) { m_policy = std::move(policy); }
    void setNewWindowHandler(NewWindowHandler handler) { m_newWindow = std::move(handler); }

    // Inline pages above this size (UTF-8 bytes) go through a temporary file.
    static constexpr qsizetype inlineLimit = 1536 * 1024;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    friend class RefusedResourceWatcher;
    void noteRequest(const QUrl& url);

    NavigationPolicy m_policy;
    NewWindowHandler m_newWindow;
    bool m_collecting = false;
    QList<QUrl> m_refused;
    QWebEngineUrlRequestInterceptor* m_interceptor = nullptr;
    std::unique_ptr<QTemporaryDir> m_largePageFolder;
};
