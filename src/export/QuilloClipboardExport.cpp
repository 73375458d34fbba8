/*
 * Clipboard exports render the document's Markdown and put the result on the system clipboard.
 * Each exportDocument() first calls prepareForRendering(), which stops the renderer held and takes
 * a fresh one from setupRenderer(); a subclass then renders through renderer(). HTML goes through
 * copyStringToClipboard(), which may read pictures on a worker thread and sets the clipboard back
 * on the main thread. Rich text goes through copyAttributedStringToClipboard(). Setting the
 * clipboard posts the finish notification.
 */
#include "export/QuilloClipboardExport.h"

#include "editor/additions/QMStringAdditions.h"
#include "export/PastedPictures.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloRTFRenderer.h"
#include "export/RichTextData.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

QuilloClipboardExport::QuilloClipboardExport(QObject* parent)
    : QuilloExport(ExportNotification::ClipboardExportDidFinish, ExportNotification::ClipboardExportDidFail, parent)
{
}

void QuilloClipboardExport::exportDocument()
{
    prepareForRendering();
}

void QuilloClipboardExport::prepareForRendering()
{
    replaceRenderer(setupRenderer());
}

std::shared_ptr<QuilloRenderer> QuilloClipboardExport::setupRenderer()
{
    // With no renderer from the base, the base exportDocument() only stops and drops the renderer
    // held.
    return nullptr;
}

void QuilloClipboardExport::copyStringToClipboard(const QString& html)
{
    // The markup as text, for editors and source views, and as HTML, so that a mail or office
    // program pastes it formatted. Such a program cannot resolve the document's own picture
    // sources, so the HTML carries the pictures themselves; they are read on a worker thread.
    const QString body = QMStringAdditions::HTMLBody(html);
    // A body that names no pictures needs no files read, so the clipboard is set at once, with the
    // body as both the text and the HTML.
    if (!pageNamesPictures(body)) {
        setClipboardText(body, body);
        return;
    }
    // The worker may finish after the export is gone; the QPointer then reads null on the main
    // thread, and nothing is set or posted. The folder is copied out so that the worker never
    // reads the export.
    QPointer<QuilloClipboardExport> self(this);
    const QUrl folder = m_baseResourcesURL;
    platform::Dispatch::globalAsync([self, body, folder] {
        QString pastable = pageWithPastablePictures(body, folder);
        platform::Dispatch::mainAsync([self, body, pastable = std::move(pastable)] {
            if (self)
                self->setClipboardText(body, pastable);
        });
    });
}

void QuilloClipboardExport::setClipboardText(const QString& text, const QString& html)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setHtml(html);
    // QClipboard takes ownership of the mime data, so it is never deleted here; each call posts
    // one finish notification.
    QGuiApplication::clipboard()->setMimeData(data);
    notifyExportDidFinish();
}

void QuilloClipboardExport::copyAttributedStringToClipboard(const AttributedString& text)
{
    auto* data = new QMimeData;
    const QByteArray rtf = RichTextData::rtf(text);
    // The same RTF bytes go under both RTF types, so a program that asks for either finds them.
    data->setData(RichTextData::rtfMimeType, rtf);
    data->setData(RichTextData::applicationRTFMimeType, rtf);
    data->setText(RichTextData::plainText(text));
    QGuiApplication::clipboard()->setMimeData(data);
    notifyExportDidFinish();
}

// HTML

std::shared_ptr<QuilloRenderer> QuilloHTMLClipboardExport::setupRenderer()
{
    return std::make_shared<QuilloHTMLRenderer>();
}

void QuilloHTMLClipboardExport::exportDocument()
{
    prepareForRendering();
    renderTextThen(*renderer(), outputContent(), [this](const QString& html) { copyStringToClipboard(html); });
}

// Rich text

std::shared_ptr<QuilloRenderer> QuilloRTFClipboardExport::setupRenderer()
{
    auto renderer = std::make_shared<QuilloRTFRenderer>();
    renderer->setBaseResourcesURL(baseResourcesURL());
    renderer->setExportTheme(std::make_shared<QuilloPrintExportTheme>());
    return renderer;
}

void QuilloRTFClipboardExport::exportDocument()
{
    prepareForRendering();
    QPointer<QuilloRTFClipboardExport> self(this);
    renderer()->renderString(outputContent(), [self](std::optional<RenderOutput> output) {
        // A result that arrives after the export is destroyed is dropped without a notification.
        if (!self)
            return;
        if (std::optional<AttributedString> text = renderedRichText(output))
            self->copyAttributedStringToClipboard(*text);
        else
            self->notifyExportDidFailWithMessage(platform::localized("Failed to render rich text content."),
                                                 std::nullopt);
    });
}
