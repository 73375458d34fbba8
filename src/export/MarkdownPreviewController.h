#pragma once
// Shows the rendered Markdown of a document in a web view laid over the editor: renders with
// the preview theme, loads the page against the document's file, scrolls it to where the
// editor was, lets it fade in, opens links outside, and asks for access to local files that
// could not be read. One controller serves one showing of the preview.
//
// Notifications ("QuilloMarkdownPreviewWillStartLoading", "...DidStopLoading", "...DidAppear")
// carry the window of the controller's view (a const QWidget*) as object.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

#include "export/ExportWebPage.h"
class QAction;
class QLabel;

class QWidget;
class QuilloHTMLRenderer;
class QuilloPreviewExportTheme;

namespace PreviewNotification {
inline const QString WillStartLoading = QStringLiteral("QuilloMarkdownPreviewWillStartLoading");
inline const QString DidStopLoading = QStringLiteral("QuilloMarkdownPreviewDidStopLoading");
inline const QString DidAppear = QStringLiteral("QuilloMarkdownPreviewDidAppear");
} // namespace PreviewNotification

class MarkdownPreviewController : public QObject {
    Q_OBJECT
public:
    using URLOpener = std::function<void(const QUrl&)>;

    static std::unique_ptr<MarkdownPreviewController> markdownPreviewController();

    explicit MarkdownPreviewController(QObject* parent = nullptr);
    ~MarkdownPreviewController() override;

    // The controller's view: a plain view that follows its parent's size; made on first use.
    QWidget* view();
    QWebEngineView* webView() const { return m_webView; }

    double contentWidth() const { return m_contentWidth; }
    void setContentWidth(double width) { m_contentWidth = width; }
    double contentHeight() const { return m_contentHeight; }
    void setContentHeight(double height) { m_contentHeight = height; }
    double contentOffset() const { return m_contentOffset; }
    void setContentOffset(double offset) { m_contentOffset = offset; }
    double topContentMargin() const { return m_topMargin; }
    void setTopContentMargin(double margin) { m_topMargin = margin; }
    double bottomContentMargin() const { return m_bottomMargin; }
    void setBottomContentMargin(double margin) { m_bottomMargin = margin; }
    double leftContentMargin() const { return m_leftMargin; }
    void setLeftContentMargin(double margin) { m_leftMargin = margin; }
    double rightContentMargin() const { return m_rightMargin; }
    void setRightContentMargin(double margin) { m_rightMargin = margin; }

    // Starts rendering a text before it is presented (the window fades the editor out in the
    // meantime); presenting the same text with the same settings then takes that render.
    void prepareMarkdown(const QString& markdown);
    void presentWithMarkdown(const QString& markdown, const QRect& contentFrame);
    void dismissPreview();
    // A copy of the last page loaded.
    QString processedContent() const { return m_htmlContent; }
    bool previewLoaded() const { return m_previewLoaded; }
    bool isLoading() const { return m_loading; }
    QList<QUrl> securityRestrictedURLs() const { return m_securityRestrictedURLs; }

    // Where links the user clicked in the preview go (the desktop's opener by default); the
    // page decides which navigations those are.
    void setURLOpener(URLOpener opener) { m_opener = std::move(opener); }
    ExportWebPage* page() const { return m_page; }
    // The context-menu actions offered: the page's own, less reload.
    QList<QAction*> contextMenuActions(const QList<QAction*>& defaults) const;

    // Starts the web engine ahead of a first showing in `window`: a throw-away page without a
    // view, owned by `window`, loads an empty document and goes. The engine's start otherwise
    // holds up the first showing by a few tenths of a second or more. No web view enters the
    // window, so until a preview shows, the window keeps drawing without OpenGL (a web view
    // would switch it for good, doubling the cost of scrolling the text, and add 30 MB).
    static void warmUpInWindow(QWidget* window);
    static constexpr const char* warmUpPageName = "PreviewWarmUpPage";

    // Text the preview does not try to lay out, in UTF-16 units: all of it, and one paragraph.
    static constexpr qsizetype longestPreviewText = 48 * 1024 * 1024;
    static constexpr qsizetype longestPreviewParagraph = 1024 * 1024;
    static bool isTooLongToPreview(QStringView markdown);

    // The length of the fade-in, in milliseconds.
    static constexpr int fadeInDuration = 250;

private:
    void loadView();
    void loadHTML(const std::optional<QString>& html);
    QVariantMap themeAttributes() const;
    void showPreview();
    void webViewDidReadDocument();
    void webViewDidFinishLoad(bool ok);
    void showLoadedPage();
    void rendererDidEnd();
    void showWebViewAnew();
    void putEachFrameOnScreen();
    void showUndrawnMessage(const QString& text = QString());
    void hideUndrawnMessage();
    void scrollToVisibleContent();
    void fadeInDidEnd();
    void presentSecurityRestrictionsWindowIfNeeded();
    const void* notificationObject() const;
    void post(const QString& name) const;

    QPointer<QWidget> m_view;
    QPointer<QWebEngineView> m_webView;
    QPointer<ExportWebPage> m_page;
    QPointer<QLabel> m_undrawnMessage;  // in place of a page that cannot be drawn
    QPointer<QObject> m_frameScene;      // the scene whose frames put the page on screen
    QString m_htmlContent;
    double m_topMargin = 0;
    double m_bottomMargin = 0;
    double m_leftMargin = 0;
    double m_rightMargin = 0;
    double m_contentWidth = 0;
    double m_contentHeight = 0;
    double m_contentOffset = 0;
    QList<QUrl> m_securityRestrictedURLs;
    bool m_collectingRestricted = false;
    bool m_previewLoaded = false;
    bool m_loading = false;
    // Of the current load: the page is shown (once its document is read, before its pictures
    // have loaded), and its fade-in has ended.
    bool m_pageShown = false;
    bool m_appeared = false;
    bool m_dismissed = false;
    // A renderer that ends may be replaced: set again by each page a renderer loaded.
    bool m_reloadsWhenRendererEnds = false;
    // A render started by prepareMarkdown: its text and settings, and its result once done.
    struct PreparedRender {
        QString markdown;
        QVariantMap attributes;
        bool done = false;
        bool presented = false;  // presentWithMarkdown waits for it
        std::optional<QString> html;
    };
    std::optional<PreparedRender> m_prepared;
    std::shared_ptr<QuilloHTMLRenderer> m_renderer;
    std::shared_ptr<QuilloPreviewExportTheme> m_theme;
    URLOpener m_opener;
};
