#pragma once
// Renders Markdown into rich text: HTML from the engine (through an HTML renderer with this
// renderer's theme), read into attributed text with the pictures beside the document as
// attachments. The text is delivered once on the main thread, or nothing when the HTML render
// failed. The clipboard is never touched.
//
// Make it with std::make_shared: a render in flight keeps its renderer alive.

#include "export/QuilloRenderer.h"
#include "export/RendererCompletion.h"

#include <QMutex>
#include <QUrl>

#include <memory>

class QuilloExportTheme;
class QuilloHTMLRenderer;

class QuilloRTFRenderer : public QuilloRenderer, public std::enable_shared_from_this<QuilloRTFRenderer> {
public:
    void renderString(const QString& text, CompletionBlock completion) override;
    void stopRenderer() override;

    // The folder that relative picture paths resolve against (the document's).
    QUrl baseResourcesURL() const;
    void setBaseResourcesURL(const QUrl& url);
    std::shared_ptr<QuilloExportTheme> exportTheme() const;
    void setExportTheme(std::shared_ptr<QuilloExportTheme> theme);

    CompletionBlock completionBlock() const { return m_completion.get(); }
    void setCompletionBlock(CompletionBlock block) { m_completion.set(std::move(block)); }

private:
    void didRenderHTML(const std::optional<QString>& html);
    void didFinishRendering(std::optional<AttributedString> text);

    RendererCompletion m_completion;
    mutable QMutex m_mutex;
    QUrl m_baseResourcesURL;
    std::shared_ptr<QuilloExportTheme> m_exportTheme;
    std::shared_ptr<QuilloHTMLRenderer> m_htmlRenderer;
};
