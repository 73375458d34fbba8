#include "export/QuilloEngineRenderer.h"

#include "engine/markdown.hpp"
#include "export/QuilloExportTheme.h"
#include "export/RenderingEnvironment.h"
#include "platform/Dispatch.h"

#include <QMutexLocker>
#include <QStringDecoder>

quint64 QuilloEngineRenderer::optionsForSource(const QByteArray& utf8Source)
{
    return utf8Source.contains("{{TOC}}") ? optionsWithTableOfContents : optionsWithoutTableOfContents;
}

void QuilloEngineRenderer::renderString(const QString& text, CompletionBlock completion)
{
    m_completion.set(std::move(completion));
    prepareRenderingEnvironment();
    std::shared_ptr<QuilloEngineRenderer> self = shared_from_this();
    platform::Dispatch::globalAsync([self, text] { self->runJob(text); });
}

void QuilloEngineRenderer::stopRenderer()
{
    m_completion.set({});
}

std::shared_ptr<QuilloExportTheme> QuilloEngineRenderer::exportTheme() const
{
    QMutexLocker lock(&m_themeMutex);
    return m_exportTheme;
}

void QuilloEngineRenderer::setExportTheme(std::shared_ptr<QuilloExportTheme> theme)
{
    QMutexLocker lock(&m_themeMutex);
    m_exportTheme = std::move(theme);
}

std::optional<QString> QuilloEngineRenderer::convert(const QByteArray& utf8Source, quint64 options, int format) const
{
    std::string written = markdown::convert_markdown_text(
        std::string_view(utf8Source.constData(), size_t(utf8Source.size())), options, format);
    // The engine answers an empty text for an empty source, and also when it could not write
    // anything; only the second is a failure.
    if (written.empty() && !utf8Source.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(written.data(), qsizetype(written.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void QuilloEngineRenderer::runJob(const QString& text)
{
    const QByteArray source = text.toUtf8();
    std::optional<QString> output = convert(source, optionsForSource(source), int(engineFormat()));
    if (output) {
        if (std::shared_ptr<QuilloExportTheme> theme = exportTheme())
            output = theme->stringByAddingThemeToString(*output);
    }
    if (!m_completion.isSet())
        return;
    std::optional<RenderOutput> result;
    if (output)
        result = RenderOutput(std::move(*output));
    std::shared_ptr<QuilloEngineRenderer> self = shared_from_this();
    platform::Dispatch::mainAsync([self, result = std::move(result)] { self->deliver(result); });
}

void QuilloEngineRenderer::deliver(std::optional<RenderOutput> output)
{
    // The callback stored now is the one called: a later render or stopRenderer() wins.
    if (CompletionBlock completion = m_completion.get())
        completion(std::move(output));
}
