#pragma once
// Typing and backward deletes through the smart-pairs engine, as the Markdown and rich-text
// processors do them: the pair's text goes in as one bracketed edit and the caret lands where
// the engine says.

class QString;
class TextCompletion;
class TextHost;

namespace SmartPairTyping {

// The typed text with its pair, a wrapped selection, or a step over a closing token; false
// when smart pairs do not apply and the view types the text itself.
bool insertText(TextCompletion& completion, TextHost& textView, const QString& text);

// Deletes an empty pair around the caret; false when the delete is an ordinary one.
bool deleteBackward(TextCompletion& completion, TextHost& textView);

} // namespace SmartPairTyping
