/*
 * Turns Markdown into attributed text in two steps. First an HTML renderer with this renderer's
 * theme produces the page. Then an HTMLRichTextReader reads the page on a background thread,
 * taking notes as footnotes and resolving pictures against the base URL, and the result is posted
 * back to the main thread. The completion in m_completion is the only way out, and once it is
 * cleared by stopRenderer or by delivery, later results are dropped. The base URL and theme are
 * read and set under m_mutex.
 */
#include "export/QuilloRTFRenderer.h"

#include "export/HTMLRichTextReader.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportTheme.h"
#include "platform/Dispatch.h"
#include "platform/Locked.h"

#include <QMutexLocker>

using platform::lockedAssign;
using platform::lockedCopy;

void QuilloRTFRenderer::renderString(const QString& text, CompletionBlock completion)
{
    // A new render replaces any pending completion, so only the latest caller is answered.
    m_completion.set(std::move(completion));
    auto htmlRenderer = std::make_shared<QuilloHTMLRenderer>();
    htmlRenderer->setExportTheme(exportTheme());
    // Held in a member as well, so the HTML renderer stays alive at least until the next render.
    m_htmlRenderer = htmlRenderer;
    // The shared pointer keeps this renderer alive until the HTML step answers; shared_from_this
    // needs the object to be owned by a shared_ptr.
    std::shared_ptr<QuilloRTFRenderer> self = shared_from_this();
    htmlRenderer->renderString(text, [self](std::optional<RenderOutput> output) {
        self->didRenderHTML(renderedText(output));
    });
}

void QuilloRTFRenderer::stopRenderer()
{
    m_completion.set({});
}

void QuilloRTFRenderer::didRenderHTML(const std::optional<QString>& html)
{
    if (!html) {
        // A failed HTML render is delivered as absent output.
        didFinishRendering(std::nullopt);
        return;
    }
    // A render that was stopped before the HTML arrived skips the costly read.
    if (!m_completion.isSet())
        return;
    // Reading the page and its pictures can take a while for long documents: off the main thread.
    const QFont font = HTMLRichTextReader::defaultBaseFont();
    // Font and base URL are copied here on the main thread, so the background task touches no
    // members.
    const QUrl base = baseResourcesURL();
    std::shared_ptr<QuilloRTFRenderer> self = shared_from_this();
    platform::Dispatch::globalAsync([self, font, base, page = *html] {
        HTMLRichTextReader reader(font, base);
        reader.setReadsNotesAsFootnotes(true);
        AttributedString text = reader.read(page);
        platform::Dispatch::mainAsync([self, text = std::move(text)]() mutable { self->didFinishRendering(std::move(text)); });
    });
}

void QuilloRTFRenderer::didFinishRendering(std::optional<AttributedString> text)
{
    // Delivered once: the completion is cleared as it is called.
    CompletionBlock completion = m_completion.get();
    if (!completion)
        return;
    // Cleared before the call, so a completion that starts a new render does not have its new
    // completion wiped afterwards.
    m_completion.set({});
    if (text)
        completion(RenderOutput(std::move(*text)));
    else
        completion(std::nullopt);
}

QUrl QuilloRTFRenderer::baseResourcesURL() const { return lockedCopy(m_mutex, m_baseResourcesURL); }
void QuilloRTFRenderer::setBaseResourcesURL(const QUrl& url) { lockedAssign(m_mutex, m_baseResourcesURL, url); }
std::shared_ptr<QuilloExportTheme> QuilloRTFRenderer::exportTheme() const { return lockedCopy(m_mutex, m_exportTheme); }
void QuilloRTFRenderer::setExportTheme(std::shared_ptr<QuilloExportTheme> theme)
{
    lockedAssign(m_mutex, m_exportTheme, std::move(theme));
}
