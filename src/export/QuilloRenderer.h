#pragma once
// The renderer interface: Markdown goes in, the output comes back later on the main thread,
// once per render, or nothing when the render failed. The engine renderers deliver text
// (HTML or LaTeX); the rich-text renderer delivers attributed text.

#include "editor/text/AttributedString.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

using RenderOutput = std::variant<QString, AttributedString>;

class QuilloRenderer {
public:
    // Absent output means the render failed.
    using CompletionBlock = std::function<void(std::optional<RenderOutput>)>;

    virtual ~QuilloRenderer() = default;

    // Returns at once; the completion runs later on the main thread.
    virtual void renderString(const QString& text, CompletionBlock completion) = 0;
    // Forgets the completion: a render still in flight then delivers nothing.
    virtual void stopRenderer() = 0;
};

// The text of a delivered output; nothing when the render failed or delivered rich text.
inline std::optional<QString> renderedText(const std::optional<RenderOutput>& output)
{
    if (output)
        if (const QString* text = std::get_if<QString>(&*output))
            return *text;
    return std::nullopt;
}

// The rich text of a delivered output; nothing when the render failed or delivered text.
inline std::optional<AttributedString> renderedRichText(const std::optional<RenderOutput>& output)
{
    if (output)
        if (const AttributedString* text = std::get_if<AttributedString>(&*output))
            return *text;
    return std::nullopt;
}
