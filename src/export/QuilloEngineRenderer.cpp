#include "export/QuilloEngineRenderer.h"

#include "engine/markdown.hpp"
#include "export/QuilloExportTheme.h"
#include "export/RenderingEnvironment.h"
#include "export/Utf8PieceDecoder.h"
#include "platform/Dispatch.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcEngineRenderer, "quillo.export.engine")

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

namespace {

// The engine's text decoded as it is written, a piece of about a megabyte at a time, so the
// whole text is held once (as UTF-16) and not also as the UTF-8 it was written in.
class DecodingSink final : public markdown::output_sink {
public:
    bool write(std::string_view piece) override
    {
        m_decoder.add(QByteArrayView(piece.data(), qsizetype(piece.size())));
        return true;
    }
    bool finish(QString& text) { return m_decoder.finish(text); }

private:
    Utf8PieceDecoder m_decoder;
};

} // namespace

std::optional<QString> QuilloEngineRenderer::convert(const QByteArray& utf8Source, quint64 options, int format) const
{
    std::vector<std::string> problems;
    DecodingSink sink;
    const bool complete = markdown::convert_markdown_to_sink(
        std::string_view(utf8Source.constData(), size_t(utf8Source.size())), options, format, sink, &problems);
    for (const std::string& problem : problems)
        qCWarning(lcEngineRenderer).noquote() << "format" << format << ":" << QString::fromStdString(problem);
    // The engine gives no whole text when what it met left the text incomplete (an unknown
    // format, output that could not grow), and says so; a source of blank lines gives no text
    // either, and that is its whole rendering.
    QString text;
    const bool utf8 = sink.finish(text);
    if (!complete || (text.isEmpty() && !problems.empty()))
        return std::nullopt;
    if (!utf8) {
        qCWarning(lcEngineRenderer) << "format" << format << ": the engine wrote text that is not UTF-8";
        return std::nullopt;
    }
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
