#pragma once
// Shared by the input-processor tests: texts with the selection marked in them ("a|b" is a
// caret after "a", "a«bc»d" selects "bc"), and an unshown editor view over a real text storage
// on which a processor is installed and driven through the view's own commands.

#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

#include <QUndoStack>

#include <memory>
#include <string>
#include <utility>

namespace inputtest {

inline constexpr char16_t caretMark = u'|';
inline constexpr char16_t selectionStart = u'«';
inline constexpr char16_t selectionEnd = u'»';

// The text without its marks, and the selection they stand for (a caret at the end when the
// text has none).
inline std::pair<QString, platform::Range> parseMarked(const QString& marked)
{
    QString text;
    qsizetype start = -1;
    qsizetype end = -1;
    for (const QChar c : marked) {
        if (c == caretMark) {
            start = end = text.size();
        } else if (c == selectionStart) {
            start = text.size();
        } else if (c == selectionEnd) {
            end = text.size();
        } else {
            text.append(c);
        }
    }
    if (start < 0)
        start = end = text.size();
    return {text, platform::Range(start, end - start)};
}

inline QString renderMarked(const QString& text, platform::Range selection)
{
    QString out = text;
    if (selection.length == 0) {
        out.insert(selection.location, QChar(caretMark));
    } else {
        out.insert(selection.end(), QChar(selectionEnd));
        out.insert(selection.location, QChar(selectionStart));
    }
    return out;
}

// The text with its line breaks and tabs spelled out, for readable failures.
inline std::string shown(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return out.toStdString();
}

// An editor view that is never shown, with its own storage and undo stack.
struct EditorHarness {
    TextStorage storage;
    TextView view;

    EditorHarness()
    {
        view.resize(600, 400);
        view.setTextStorage(&storage);
    }

    template <typename Processor>
    Processor* install()
    {
        auto processor = std::make_unique<Processor>(view, storage);
        Processor* raw = processor.get();
        view.setInputProcessor(std::move(processor));
        return raw;
    }

    // Puts the marked text into the storage and selects what it marks; forgets undo history.
    void load(const QString& marked)
    {
        const auto [text, selection] = parseMarked(marked);
        storage.setText(AttributedString(text));
        view.setTextStorage(&storage);
        view.setSelectedRange(selection);
        view.undoStack()->clear();
    }

    // The text with the selection marked, line breaks and tabs spelled out.
    std::string state() const { return shown(renderMarked(storage.string(), view.selectedRange())); }
};

} // namespace inputtest
