/*
 * The base of every export keeps the names of its finish and failure notifications, the document's
 * window, title and Markdown, and one renderer. Notifications go to the default center with the
 * export as their object. A renderer held is stopped before it is replaced and when the export is
 * destroyed, so each render is told to stop once its export lets it go.
 */
#include "export/QuilloExport.h"

#include "export/QuilloRenderer.h"

#include "platform/Localization.h"
#include "platform/NotificationCenter.h"

QuilloExport::QuilloExport(QString didFinish, QString didFail, QObject* parent)
    : QObject(parent)
    , m_didFinish(std::move(didFinish))
    , m_didFail(std::move(didFail))
{
}

QuilloExport::~QuilloExport()
{
    if (m_renderer)
        m_renderer->stopRenderer();
}

void QuilloExport::replaceRenderer(std::shared_ptr<QuilloRenderer> renderer)
{
    // setRenderer() does not stop the old renderer; this does.
    if (m_renderer)
        m_renderer->stopRenderer();
    m_renderer = std::move(renderer);
}

void QuilloExport::notifyExportDidFinish()
{
    platform::NotificationCenter::defaultCenter().post(m_didFinish, notificationObject());
}

void QuilloExport::notifyExportDidFailWithMessage(const std::optional<QString>& message,
                                                  const std::optional<platform::Error>& error)
{
    platform::NotificationCenter::defaultCenter().post(m_didFail, notificationObject(), failureUserInfo(message, error));
}

void QuilloExport::notifyRenderingDidFail()
{
    notifyExportDidFailWithMessage(platform::localized("Failed to render HTML content."), std::nullopt);
}

void QuilloExport::renderTextThen(QuilloRenderer& renderer, const QString& text,
                                  std::function<void(const QString&)> rendered)
{
    QPointer<QuilloExport> self(this);
    // The callback may run after the export is destroyed; the QPointer makes it do nothing then.
    renderer.renderString(text, [self, rendered = std::move(rendered)](std::optional<RenderOutput> output) {
        if (!self)
            return;
        if (const std::optional<QString> html = renderedText(output))
            rendered(*html);
        else
            self->notifyRenderingDidFail();
    });
}

QVariantMap QuilloExport::failureUserInfo(const std::optional<QString>& message,
                                          const std::optional<platform::Error>& error)
{
    QVariantMap info;
    // With neither value the map is empty, which listeners read as a cancellation.
    if (message)
        info.insert(platform::LocalizedDescriptionKey, *message);
    if (error)
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(*error));
    return info;
}
