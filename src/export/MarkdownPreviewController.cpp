#include "export/MarkdownPreviewController.h"

#include "editor/settings/QuilloUserDefaults.h"
#include "export/ExportResourceAccess.h"
#include "export/ExportWebPage.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloMarkdownExportData.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineView>

std::unique_ptr<MarkdownPreviewController> MarkdownPreviewController::markdownPreviewController()
{
    return std::make_unique<MarkdownPreviewController>();
}

MarkdownPreviewController::MarkdownPreviewController(QObject* parent)
    : QObject(parent),
      m_contentWidth(QuilloUserDefaults::standardUserDefaults().currentTextWidth()),
      m_renderer(std::make_shared<QuilloHTMLRenderer>()),
      m_theme(std::make_shared<QuilloPreviewExportTheme>()),
      m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    m_renderer->setExportTheme(m_theme);
}

MarkdownPreviewController::~MarkdownPreviewController()
{
    m_renderer->stopRenderer();
    if (m_webView)
        m_webView->stop();
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* MarkdownPreviewController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

void MarkdownPreviewController::loadView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("MarkdownPreview"));
    m_view->setGeometry(0, 0, 0, 0);
}

const void* MarkdownPreviewController::notificationObject() const
{
    const QWidget* window = m_view ? m_view->window() : nullptr;
    return static_cast<const QWidget*>(window);
}

void MarkdownPreviewController::post(const QString& name) const
{
    platform::NotificationCenter::defaultCenter().post(name, notificationObject());
}

void MarkdownPreviewController::presentWithMarkdown(const QString& markdown, const QRect& contentFrame)
{
    m_previewLoaded = false;
    m_dismissed = false;
    m_securityRestrictedURLs.clear();
    m_collectingRestricted = true;
    post(PreviewNotification::WillStartLoading);

    if (m_webView)
        m_webView->deleteLater();
    auto* webView = new QWebEngineView(view());
    webView->setObjectName(platform::localized("Preview"));
    webView->setGeometry(contentFrame);
    auto* page = new ExportWebPage(webView);
    page->setBackgroundColor(Qt::transparent);
    page->setCollectsRefusedResources(true);
    // A link the user clicked leaves through the controller's opener, read when it is used.
    page->setURLOpener([this](const QUrl& url) {
        if (m_opener)
            m_opener(url);
    });
    webView->setPage(page);
    webView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(webView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!m_webView)
            return;
        QMenu* standard = m_webView->createStandardContextMenu();
        if (!standard)
            return;
        const QList<QAction*> kept = contextMenuActions(standard->actions());
        for (QAction* action : standard->actions())
            if (!kept.contains(action))
                standard->removeAction(action);
        standard->setAttribute(Qt::WA_DeleteOnClose);
        standard->popup(m_webView->mapToGlobal(at));
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { webViewDidFinishLoad(ok); });
    m_webView = webView;
    m_page = page;
    webView->show();

    m_theme->setExportAttributes({{ExportAttribute::TopMargin, m_topMargin},
                                  {ExportAttribute::BottomMargin, m_bottomMargin},
                                  {ExportAttribute::LeftMargin, m_leftMargin},
                                  {ExportAttribute::RightMargin, m_rightMargin},
                                  {ExportAttribute::ContentWidth, m_contentWidth}});
    QPointer<MarkdownPreviewController> self(this);
    m_renderer->renderString(markdown, [self](std::optional<RenderOutput> output) {
        if (self)
            self->loadHTML(renderedText(output));
    });
}

void MarkdownPreviewController::loadHTML(const std::optional<QString>& html)
{
    if (!html || html->isEmpty()) {
        dismissPreview();
        return;
    }
    m_htmlContent = *html;
    showPreview();
}

void MarkdownPreviewController::showPreview()
{
    if (!m_page)
        return;
    m_loading = true;
    m_page->setCollectsRefusedResources(m_collectingRestricted);
    m_page->loadHTML(m_htmlContent, representedURLOfWindow(m_view));
}

QList<QAction*> MarkdownPreviewController::contextMenuActions(const QList<QAction*>& defaults) const
{
    QList<QAction*> kept;
    QAction* reload = m_page ? m_page->action(QWebEnginePage::Reload) : nullptr;
    for (QAction* action : defaults)
        if (action != reload)
            kept.append(action);
    return kept;
}

void MarkdownPreviewController::webViewDidFinishLoad(bool)
{
    if (m_dismissed)
        return;
    m_loading = false;
    m_previewLoaded = true;
    if (m_page && m_collectingRestricted)
        m_securityRestrictedURLs.append(m_page->takeRefusedResources());
    if (m_page)
        m_page->history()->clear();
    post(PreviewNotification::DidStopLoading);
    scrollToVisibleContent();
    // The page fades itself in (its stylesheet animates it on screen); the preview has appeared
    // once that animation has run.
    QTimer::singleShot(fadeInDuration, this, [this] { fadeInDidEnd(); });
}

void MarkdownPreviewController::scrollToVisibleContent()
{
    if (!m_page)
        return;
    QPointer<MarkdownPreviewController> self(this);
    m_page->runApplicationScript(QStringLiteral("document.getElementById('wrapper').scrollHeight"),
                          [self](const QVariant& result) {
                              if (!self || !self->m_page)
                                  return;
                              bool ok = false;
                              const double height = result.toDouble(&ok);
                              if (!ok || self->m_contentHeight <= 0)
                                  return;
                              const double y = height / self->m_contentHeight * self->m_contentOffset;
                              if (y > 0)
                                  self->m_page->runApplicationScript(
                                      QString::asprintf("document.getElementById('wrapper').scrollTop = '%f';", y));
                          });
}

void MarkdownPreviewController::fadeInDidEnd()
{
    if (!m_webView || m_dismissed)
        return;
    m_webView->setFocus(Qt::OtherFocusReason);
    post(PreviewNotification::DidAppear);
    presentSecurityRestrictionsWindowIfNeeded();
}

void MarkdownPreviewController::presentSecurityRestrictionsWindowIfNeeded()
{
    if (m_securityRestrictedURLs.isEmpty())
        return;
    const QList<QUrl> urls = std::exchange(m_securityRestrictedURLs, {});
    // Asked once per showing: failures of a second load are not collected.
    m_collectingRestricted = false;
    QPointer<MarkdownPreviewController> self(this);
    ExportResourceAccess::shared()->presentAccessWindow(m_view ? m_view->window() : nullptr, urls, [self](bool continueLoading) {
        if (self && continueLoading)
            self->showPreview();
    });
}

void MarkdownPreviewController::dismissPreview()
{
    m_renderer->stopRenderer();
    m_dismissed = true;
    if (m_loading) {
        m_loading = false;
        post(PreviewNotification::DidStopLoading);
    }
    if (m_webView)
        m_webView->stop();
}
