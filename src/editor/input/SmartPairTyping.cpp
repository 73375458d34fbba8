/*
 * Routes typing and backward deletes through the smart-pairs engine: insertText puts the engine's
 * completed text over the selection and sets the caret it proposes, and deleteBackward clears the
 * pair range it finds; either answers false when the engine declines, so the view acts on its own.
 */
#include "editor/input/SmartPairTyping.h"

#include "editor/input/InputEditing.h"
#include "editor/input/TextCompletion.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"

using platform::Range;

namespace SmartPairTyping {

bool insertText(TextCompletion& completion, TextHost& textView, const QString& text)
{
    const Range selection = textView.selectedRange();
    // When the engine sets no caret, the selection stays where the edit leaves it.
    Range caret(Range::notFound, 0);
    const std::optional<QString> replacement =
        completion.completeInput(text, *textView.textStorage(), selection, &caret);
    if (!replacement)
        return false;
    InputEditing::replaceCharacters(textView, selection, *replacement);
    if (!caret.isNotFound())
        textView.setSelectedRange(caret);
    return true;
}

bool deleteBackward(TextCompletion& completion, TextHost& textView)
{
    const Range pair = completion.completionRangeForProposedRange(textView.selectedRange(), *textView.textStorage());
    if (pair.isNotFound())
        return false;
    InputEditing::replaceCharacters(textView, pair, QString());
    return true;
}

} // namespace SmartPairTyping
