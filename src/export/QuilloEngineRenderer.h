#pragma once
// Renders Markdown with the engine away from the main thread and hands the text back on the
// main thread, wrapped by an export theme when one is set. Only the subclasses, which choose
// the engine's output format, are rendered with.
//
// Renderers are shared objects (make them with std::make_shared): a render in flight keeps its
// renderer alive until it has delivered.

#include "export/QuilloRenderer.h"
#include "export/RendererCompletion.h"

#include <QByteArray>
#include <QMutex>

#include <memory>

class QuilloExportTheme;

class QuilloEngineRenderer : public QuilloRenderer, public std::enable_shared_from_this<QuilloEngineRenderer> {
public:
    // Option bits of every render; headings get ids only when the text asks for a table of contents.
    static constexpr quint64 optionsWithTableOfContents = 0x20832;
    static constexpr quint64 optionsWithoutTableOfContents = 0x20872;
    static quint64 optionsForSource(const QByteArray& utf8Source);

    void renderString(const QString& text, CompletionBlock completion) override;
    void stopRenderer() override;

    // The engine's output format; 0 here, 1 (HTML) or 3 (LaTeX) in the subclasses.
    virtual qint64 engineFormat() const { return 0; }

    std::shared_ptr<QuilloExportTheme> exportTheme() const;
    void setExportTheme(std::shared_ptr<QuilloExportTheme> theme);

    CompletionBlock completionBlock() const { return m_completion.get(); }
    void setCompletionBlock(CompletionBlock block) { m_completion.set(std::move(block)); }

protected:
    // The engine call on the worker thread: the written text, or nothing when the engine could
    // not write the whole text (it says why; that is logged) or gave text that is not UTF-8.
    virtual std::optional<QString> convert(const QByteArray& utf8Source, quint64 options, int format) const;

private:
    void runJob(const QString& text);
    void deliver(std::optional<RenderOutput> output);

    RendererCompletion m_completion;
    mutable QMutex m_themeMutex;
    std::shared_ptr<QuilloExportTheme> m_exportTheme;
};

// Markdown to HTML.
class QuilloHTMLRenderer : public QuilloEngineRenderer {
public:
    qint64 engineFormat() const override { return 1; }
};

// Markdown to LaTeX.
class QuilloLaTeXRenderer : public QuilloEngineRenderer {
public:
    qint64 engineFormat() const override { return 3; }
};
