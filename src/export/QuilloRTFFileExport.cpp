/*
 * Exports the Markdown as rich text. exportDocument renders it with the RTF renderer and the print
 * theme and stores the attributed text. Only then does it enter the inherited save flow, whose
 * renderContentAndSaveToURL writes the stored text. The RTF export writes a single file
 * atomically; the RTFD subclass overrides only the writer and makes a package instead.
 */
#include "export/QuilloRTFFileExport.h"

#include "export/ExportFileWriting.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloMarkdownExportData.h"
#include "export/QuilloRTFRenderer.h"
#include "platform/Localization.h"

#include <QPointer>

std::shared_ptr<QuilloRenderer> QuilloRTFFileExport::setupRenderer()
{
    auto renderer = std::make_shared<QuilloRTFRenderer>();
    auto theme = std::make_shared<QuilloPrintExportTheme>();
    theme->setExportTitle(outputTitle());
    renderer->setExportTheme(theme);
    // Relative picture paths resolve against the document's folder; an unsaved document passes an
    // empty URL.
    renderer->setBaseResourcesURL(documentFolderURLOfWindow(outputWindow()));
    return renderer;
}

void QuilloRTFFileExport::exportDocument()
{
    prepareForRendering();
    QPointer<QuilloRTFFileExport> self(this);
    renderer()->renderString(sanitizedOutputContent(), [self](std::optional<RenderOutput> output) {
        if (!self)
            return;
        std::optional<AttributedString> text = renderedRichText(output);
        // A failed render, or one that delivered plain text, reports a rendering failure and never
        // opens the save flow.
        if (!text) {
            self->notifyRenderingDidFail();
            return;
        }
        self->m_renderedContent = std::move(text);
        self->QuilloFileExport::exportDocument();
    });
}

RichTextData::DocumentType QuilloRTFFileExport::documentTypeForAttributedString(const AttributedString& text)
{
    return RichTextData::documentType(text);
}

void QuilloRTFFileExport::renderContentAndSaveToURL(const QUrl& url)
{
    // When nothing was rendered, an empty attributed string is written.
    saveAttributedStringToURL(m_renderedContent.value_or(AttributedString()), url);
}

void QuilloRTFFileExport::saveAttributedStringToURL(const AttributedString& text, const QUrl& url)
{
    notifySaved(writeFileAtomically(url.toLocalFile(), RichTextData::rtf(text)));
}

void QuilloRTFFileExport::notifySaved(const std::optional<platform::Error>& error)
{
    if (error)
        notifyExportDidFailWithMessage(platform::localized("Failed to save RTF file."), error);
    else
        notifyExportDidFinish();
}

void QuilloRTFDFileExport::saveAttributedStringToURL(const AttributedString& text, const QUrl& url)
{
    notifySaved(RichTextData::writeRTFDPackage(text, url.toLocalFile()));
}
