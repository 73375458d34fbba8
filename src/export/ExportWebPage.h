#pragma once
// The web page that lays out a rendered document for the preview, PDF export and print. A
// document is written by others, so the page is built like a mail reader's: none of its
// scripts run (the app's own run in the application world), it reads no local file except the
// pictures, style sheets and fonts it references, and those only through the app's own reader
// (PageFileResources); remote pictures and styles load, and the only way out of it is a link
// the user clicked (http, https, mailto or a local file), handed to the URL opener: only after a
// click or key of the user's in its view, never at a script's request. It also notes the local
// resources that no grant covers, which fail to load.

#include <QElapsedTimer>
#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <memory>

class QTemporaryDir;
class QWebEngineNewWindowRequest;
class QWebEngineSettings;
class RefusedResourceWatcher;

// Settings of every page that shows a document: the one place where they are chosen.
void applyDocumentPageSettings(QWebEngineSettings* settings);

class ExportWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Where a link the user clicked goes; none keeps every navigation in (or out of) the page.
    using URLOpener = std::function<void(const QUrl& url)>;
    enum class NavigationDecision { Load, Open, Refuse };

    explicit ExportWebPage(QObject* parent = nullptr);
    ~ExportWebPage() override;

    // Loads the page with relative resources resolving against the base URL. Pages too large to
    // hand over inline are loaded from a temporary file that names the base itself.
    void loadHTML(const QString& html, const QUrl& baseURL);

    // Whether refused resources are being noted, and those noted since the last call.
    void setCollectsRefusedResources(bool collects) { m_collecting = collects; }
    bool collectsRefusedResources() const { return m_collecting; }
    QList<QUrl> takeRefusedResources();

    void setURLOpener(URLOpener opener) { m_opener = std::move(opener); }

    // What becomes of a navigation: the page's own load and in-page links load; a clicked http,
    // https, mailto or local file link opens outside; everything else is refused.
    NavigationDecision navigationDecision(const QUrl& url, NavigationType type, bool isMainFrame) const;
    // Whether a request of page content may reach the given local file.
    static bool isLocalReadAllowed(int resourceType);

    // Runs one of the app's own scripts, apart from anything the page holds. A page whose
    // renderer ended never answers.
    void runApplicationScript(const QString& script, const std::function<void(const QVariant&)>& result = {});

    // Whether a renderer process lays the page out: none before the page first loaded, and none
    // once it ended (a crash, or the engine's helper processes ending with the session, as a
    // logout's SIGTERM to the whole process group ends them).
    bool hasRenderer() const;
    // Prints the page to PDF data. The answer comes once, later, on this thread: the PDF, or
    // empty when the page has no renderer or its renderer ends before the PDF is made. The
    // engine itself stops the application when a page without a renderer is printed, and never
    // answers when the renderer ends while it prints.
    void printToPDF(std::function<void(const QByteArray& pdf)> done, const QPageLayout& layout,
                    const QPageRanges& ranges = {});

    // Inline pages above this size (UTF-8 bytes) go through a temporary file.
    static constexpr qsizetype inlineLimit = 1536 * 1024;

    // Whether the user clicked or pressed a key in the page's view a moment ago, and that gesture
    // has not yet let a navigation out: a script's click or change of address is no gesture.
    bool hasPendingUserGesture() const;

signals:
    // The page's document has been read whole (its pictures and styles may still be loading):
    // it can be shown. Once per load.
    void documentReady();
    // A load of the page's own document has ended, loaded or failed. A navigation the page
    // refused (a clicked link handed to the opener, a refresh the document asked for) ends too,
    // as a stopped load; it leaves the page as it was and is not told here.
    void pageLoadFinished(bool ok);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class RefusedResourceWatcher;
    void noteRequest(const QUrl& url);
    void newWindowWanted(QWebEngineNewWindowRequest& request);
    bool isOwnPage(const QUrl& url) const;

    URLOpener m_opener;
    QElapsedTimer m_userGesture;
    // The second click of a double click is no gesture of its own: it would hand the link over again.
    bool m_secondClick = false;
    bool m_collecting = false;
    bool m_ownLoadPending = false;
    QUrl m_baseURL;
    QUrl m_pageFileURL;
    QList<QUrl> m_refused;
    RefusedResourceWatcher* m_interceptor = nullptr;
    std::unique_ptr<QTemporaryDir> m_largePageFolder;
};
