#include "export/MarkdownPreviewController.h"

#include "editor/settings/QuilloUserDefaults.h"
#include "export/ExportResourceAccess.h"
#include "export/ExportWebPage.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloMarkdownExportData.h"
#include "platform/ChildEnvironment.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <utility>

namespace {

// Gives every group of blocks of a long page (see PreviewBlockGroups.h) an estimate of its
// height: groups spread over the page are laid out, and a least-squares fit of their heights
// to their text, code lines and blocks sizes the others. The sampled groups keep their
// measured height. Returns the number of groups sized.
const char* const estimateGroupSizesScript = R"JS((function () {
  var content = document.getElementById('content');
  if (!content) return 0;
  var groups = [];
  for (var i = 0; i < content.children.length; ++i) {
    var node = content.children[i];
    if (!node.classList.contains('quillo-blocks')) continue;
    var x = (node.getAttribute('data-quillo-size') || '').split(' ').map(Number);
    if (x.length === 3 && x.every(isFinite)) groups.push({node: node, x: x});
  }
  if (groups.length === 0) return 0;
  var step = Math.max(1, Math.floor(groups.length / 48)), samples = [];
  for (var j = 0; j < groups.length; j += step) {
    samples.push(groups[j]);
    groups[j].node.classList.add('quillo-measured');
  }
  samples.forEach(function (g) { g.h = g.node.getBoundingClientRect().height; });
  // Normal equations of h = a * text + b * code lines + c * blocks, solved by elimination.
  var m = [[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]];
  samples.forEach(function (g) {
    for (var r = 0; r < 3; ++r) {
      for (var c = 0; c < 3; ++c) m[r][c] += g.x[r] * g.x[c];
      m[r][3] += g.x[r] * g.h;
    }
  });
  var coefficients = null;
  for (var col = 0; col < 3; ++col) {
    var pivot = col;
    for (var row = col + 1; row < 3; ++row) if (Math.abs(m[row][col]) > Math.abs(m[pivot][col])) pivot = row;
    var t = m[col]; m[col] = m[pivot]; m[pivot] = t;
    if (Math.abs(m[col][col]) < 1e-9) { m = null; break; }
    for (var row2 = 0; row2 < 3; ++row2) {
      if (row2 === col) continue;
      var f = m[row2][col] / m[col][col];
      for (var k = col; k < 4; ++k) m[row2][k] -= f * m[col][k];
    }
  }
  if (m) coefficients = [m[0][3] / m[0][0], m[1][3] / m[1][1], m[2][3] / m[2][2]];
  if (!coefficients || !coefficients.every(function (c) { return isFinite(c) && c >= 0; })) {
    // Too few or too alike samples: one ratio over a plain weighing of the three.
    var sumH = 0, sumX = 0;
    samples.forEach(function (g) { sumH += g.h; sumX += g.x[0] + 20 * g.x[1] + 30 * g.x[2]; });
    var ratio = sumX > 0 ? sumH / sumX : 0;
    coefficients = [ratio, 20 * ratio, 30 * ratio];
  }
  groups.forEach(function (g) {
    var h = g.h !== undefined ? g.h : coefficients[0] * g.x[0] + coefficients[1] * g.x[1] + coefficients[2] * g.x[2];
    g.node.style.containIntrinsicSize = 'auto ' + Math.max(1, h).toFixed(2) + 'px';
    g.node.classList.remove('quillo-measured');
  });
  return groups.length;
})())JS";

} // namespace

std::unique_ptr<MarkdownPreviewController> MarkdownPreviewController::markdownPreviewController()
{
    return std::make_unique<MarkdownPreviewController>();
}

MarkdownPreviewController::MarkdownPreviewController(QObject* parent)
    : QObject(parent),
      m_contentWidth(QuilloUserDefaults::standardUserDefaults().currentTextWidth()),
      m_renderer(std::make_shared<QuilloHTMLRenderer>()),
      m_theme(std::make_shared<QuilloPreviewExportTheme>()),
      m_opener([](const QUrl& url) { platform::openWithDesktop(url); })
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

void MarkdownPreviewController::warmUpInWindow(QWidget* window)
{
    if (!window)
        return;
    auto* page = new ExportWebPage(window);
    page->setObjectName(QLatin1String(warmUpPageName));
    // A page without a view counts as hidden, and the engine runs hidden pages at background
    // priority: on a busy machine its start would wait behind everything else.
    page->setVisible(true);
    connect(page, &QWebEnginePage::loadFinished, page, &QObject::deleteLater);
    QTimer::singleShot(30000, page, &QObject::deleteLater);
    page->loadHTML(QStringLiteral("<!DOCTYPE html><html><body></body></html>"), QUrl());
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
    // Only loads of the page's own document count: a clicked link or a refresh the page refused
    // leaves the page as it is.
    connect(page, &ExportWebPage::documentReady, this, [this] { webViewDidReadDocument(); });
    connect(page, &ExportWebPage::pageLoadFinished, this, [this](bool ok) { webViewDidFinishLoad(ok); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { rendererDidEnd(); });
    // A page no renderer has laid out yet is not loaded again when its renderer ends: its load
    // ends as a failed one (see rendererDidEnd).
    m_reloadsWhenRendererEnds = false;
    m_webView = webView;
    m_page = page;
    webView->show();

    if (isTooLongToPreview(markdown)) {
        m_prepared.reset();
        m_loading = false;
        post(PreviewNotification::DidStopLoading);
        showUndrawnMessage(platform::localized("This document is too long to preview. Press Esc to go back to the text."));
        return;
    }
    const QVariantMap attributes = themeAttributes();
    if (m_prepared && m_prepared->markdown == markdown && m_prepared->attributes == attributes) {
        // Rendered while the editor faded out: load it now, or as soon as it is done.
        if (m_prepared->done) {
            std::optional<QString> html = std::move(m_prepared->html);
            m_prepared.reset();
            loadHTML(html);
        } else {
            m_prepared->presented = true;
        }
        return;
    }
    m_prepared.reset();
    m_theme->setExportAttributes(attributes);
    QPointer<MarkdownPreviewController> self(this);
    m_renderer->renderString(markdown, [self](std::optional<RenderOutput> output) {
        if (self)
            self->loadHTML(renderedText(output));
    });
}

QVariantMap MarkdownPreviewController::themeAttributes() const
{
    return {{ExportAttribute::TopMargin, m_topMargin},
            {ExportAttribute::BottomMargin, m_bottomMargin},
            {ExportAttribute::LeftMargin, m_leftMargin},
            {ExportAttribute::RightMargin, m_rightMargin},
            {ExportAttribute::ContentWidth, m_contentWidth}};
}

bool MarkdownPreviewController::isTooLongToPreview(QStringView markdown)
{
    if (markdown.size() > longestPreviewText)
        return true;
    // The web engine lays out a paragraph as a whole, on screen or not: one of millions of
    // characters takes minutes and gigabytes. Paragraphs end at blank lines, whatever the text's
    // line ends (LF, CR or CR LF).
    qsizetype start = 0;
    bool lineBlank = true;
    const QChar* text = markdown.data();
    for (qsizetype i = 0, n = markdown.size(); i <= n; ++i) {
        const QChar c = i < n ? text[i] : QChar(u'\n');
        // A CR LF pair ends one line, at its LF.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            continue;
        if (c == u'\n' || c == u'\r') {
            if (lineBlank)
                start = i + 1;
            else if (i - start > longestPreviewParagraph)
                return true;
            lineBlank = true;
        } else if (lineBlank && c != u' ' && c != u'\t') {
            lineBlank = false;
        }
    }
    return false;
}

void MarkdownPreviewController::prepareMarkdown(const QString& markdown)
{
    if (isTooLongToPreview(markdown))
        return;
    m_prepared = PreparedRender{markdown, themeAttributes()};
    m_theme->setExportAttributes(m_prepared->attributes);
    QPointer<MarkdownPreviewController> self(this);
    m_renderer->renderString(markdown, [self](std::optional<RenderOutput> output) {
        if (!self || !self->m_prepared)
            return;
        if (self->m_prepared->presented) {
            self->m_prepared.reset();
            self->loadHTML(renderedText(output));
            return;
        }
        self->m_prepared->done = true;
        self->m_prepared->html = renderedText(output);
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
    m_pageShown = false;
    m_appeared = false;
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

void MarkdownPreviewController::webViewDidFinishLoad(bool ok)
{
    if (m_dismissed || !m_loading)
        return;
    if (ok)
        m_reloadsWhenRendererEnds = true;
    m_loading = false;
    m_previewLoaded = true;
    if (m_page && m_collectingRestricted)
        m_securityRestrictedURLs.append(m_page->takeRefusedResources());
    if (m_page)
        m_page->history()->clear();
    post(PreviewNotification::DidStopLoading);
    if (!ok) {
        showUndrawnMessage();
        return;
    }
    if (!m_pageShown) {
        showLoadedPage();
        return;
    }
    // Shown before its pictures came; the widget takes the frames they made (see showWebViewAnew).
    showWebViewAnew();
    // Local files the page was refused are known now that it has loaded.
    if (m_appeared)
        presentSecurityRestrictionsWindowIfNeeded();
}

void MarkdownPreviewController::webViewDidReadDocument()
{
    // The text is there: it shows without waiting for pictures, which can take long to come (or
    // never answer) from a server elsewhere.
    if (m_dismissed || !m_loading || m_pageShown)
        return;
    showLoadedPage();
}

void MarkdownPreviewController::showLoadedPage()
{
    m_pageShown = true;
    hideUndrawnMessage();
    showWebViewAnew();
    scrollToVisibleContent();
    // The page fades itself in (its stylesheet animates it on screen); the preview has appeared
    // once that animation has run.
    QTimer::singleShot(fadeInDuration, this, [this] { fadeInDidEnd(); });
}

void MarkdownPreviewController::rendererDidEnd()
{
    if (m_dismissed || m_htmlContent.isEmpty())
        return;
    // The page went blank with its renderer. It loads again with a new one, once for each time
    // a renderer laid it out: when none can start (the engine's helper processes ended with the
    // session, as a logout's SIGTERM to the process group ends them) the preview says so in words
    // rather than trying for ever (its load ends as a failed one).
    if (!std::exchange(m_reloadsWhenRendererEnds, false)) {
        showUndrawnMessage();
        return;
    }
    QTimer::singleShot(0, this, [self = QPointer<MarkdownPreviewController>(this)] {
        if (self && !self->m_dismissed)
            self->showPreview();
    });
}

void MarkdownPreviewController::showWebViewAnew()
{
    // On screen, the web engine's widget takes the page's frames through a scene of its own. When
    // the page loaded while the widget was on screen, that scene can stop taking new frames: the
    // widget goes on drawing the page's first, empty frame until it is resized or shown again (a
    // long page, with many frames during its load, meets this on most showings; grabbing the
    // widget shows the page, the window does not). Shown anew once the page is there, the widget
    // takes the page's current frame and those after it. The page is still hidden by its own
    // stylesheet at this point, so nothing flickers.
    if (!m_webView || !m_webView->isVisible())
        return;
    putEachFrameOnScreen();
    QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == m_webView || m_webView->isAncestorOf(focus));
    m_webView->hide();
    m_webView->show();
    if (hadFocus)
        m_webView->setFocus(Qt::OtherFocusReason);
}

void MarkdownPreviewController::putEachFrameOnScreen()
{
    // The page's transparent frames are drawn into the web view's scene and laid over the
    // window. On a busy machine a frame drawn there can miss the window's flush, and every
    // later one too until the view is repainted whole (resized or shown again): the preview
    // then stays blank, or keeps an old frame while it scrolls. Each frame the scene renders
    // asks for that whole repaint of the view; it is queued so that it merges with the repaint
    // the frame asks for itself.
    auto* scene = m_webView ? m_webView->findChild<QQuickWidget*>() : nullptr;
    if (!scene || !scene->quickWindow() || scene->quickWindow() == m_frameScene)
        return;
    m_frameScene = scene->quickWindow();
    connect(scene->quickWindow(), &QQuickWindow::afterRendering, m_webView,
            [view = m_webView] { view->update(); }, Qt::QueuedConnection);
}

void MarkdownPreviewController::showUndrawnMessage(const QString& text)
{
    if (!m_view)
        return;
    if (!m_undrawnMessage) {
        // It fills the preview's area and follows it as the window is resized; the web view is
        // no part of the layout.
        auto* layout = new QVBoxLayout(m_view);
        layout->setContentsMargins(0, 0, 0, 0);
        m_undrawnMessage = new QLabel(m_view);
        m_undrawnMessage->setObjectName(QStringLiteral("PreviewNotDrawn"));
        m_undrawnMessage->setAlignment(Qt::AlignCenter);
        m_undrawnMessage->setWordWrap(true);
        m_undrawnMessage->setTextFormat(Qt::PlainText);
        layout->addWidget(m_undrawnMessage);
    }
    m_undrawnMessage->setText(text.isEmpty() ? platform::localized("The preview could not be drawn. Press Esc to go back to the text.")
                                             : text);
    if (m_webView)
        m_webView->hide();
    m_undrawnMessage->show();
    m_undrawnMessage->raise();
}

void MarkdownPreviewController::hideUndrawnMessage()
{
    if (!m_undrawnMessage || m_undrawnMessage->isHidden())
        return;
    m_undrawnMessage->hide();
    if (m_webView)
        m_webView->show();
}

void MarkdownPreviewController::scrollToVisibleContent()
{
    if (!m_page)
        return;
    // A long page lays out only what is near the view; the rest gets sizes estimated from its
    // text first, so that the height the place is taken from is close to the laid-out one.
    if (QuilloPreviewExportTheme::isLongPage(m_htmlContent.size()))
        m_page->runApplicationScript(QString::fromUtf8(estimateGroupSizesScript));
    // The same share of the page's height as of the editor's, taken in the page: a round trip
    // to this thread and back would hold the first frame there up. Only then does the page show.
    const QString scroll = m_contentHeight > 0
        ? QString::asprintf("if (w) { var y = w.scrollHeight / %.17g * %.17g; if (y > 0) w.scrollTop = y; }",
                            m_contentHeight, m_contentOffset)
        : QString();
    // The page scrolls inside the wrapper, and the keys that move through a page (Page Down,
    // Space, the arrows, Home and End) scroll what holds the focus: the wrapper takes it, so
    // that they move the page from the start.
    m_page->runApplicationScript(QStringLiteral("(function () { var w = document.getElementById('wrapper'); %1"
                                                " if (w && !w.contains(document.activeElement)) w.focus({preventScroll: true});"
                                                " if (document.body) document.body.classList.add('quillo-shown'); })()")
                                     .arg(scroll));
}

void MarkdownPreviewController::fadeInDidEnd()
{
    if (!m_webView || m_dismissed)
        return;
    m_appeared = true;
    // Once more after the fade-in: some first showings (those of a document opened from the Open
    // dialog after the launch, 5 of 12 times) keep the page's empty first frame even though the
    // widget was shown anew when the page loaded.
    showWebViewAnew();
    m_webView->setFocus(Qt::OtherFocusReason);
    post(PreviewNotification::DidAppear);
    // Refused local files are asked about once the page has loaded, if it has not yet.
    if (!m_loading)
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
    m_prepared.reset();
    m_dismissed = true;
    if (m_loading) {
        m_loading = false;
        post(PreviewNotification::DidStopLoading);
    }
    if (m_webView)
        m_webView->stop();
}
