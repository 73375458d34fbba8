#pragma once
// The one way an input processor changes text: ask the view, replace the characters in the
// storage, tell the view. Undo, the counters and the highlighter all see the change through
// that bracket, and every change made during one command becomes one undo step.

#include "platform/Range.h"

#include <QString>

#include <initializer_list>

class AttributedString;
class TextHost;

namespace InputEditing {

// What the new characters look like.
enum class NewTextAttributes {
    Surrounding,        // plain characters taking the attributes around them
    TypingWhenEmpty,    // the view's typing attributes when the text is empty, else Surrounding
    Typing,             // always the view's typing attributes
};

// Replaces the range with the text. A caret or selection inside the replaced range (a caret
// at an insertion point included) ends up as a caret after the new text, the way typing
// pushes the caret; any other selection keeps its characters. Returns the view's answer to
// the change; a change that replaces nothing with nothing is skipped and answers true.
bool replaceCharacters(TextHost& host, platform::Range range, const QString& text,
                       NewTextAttributes attributes = NewTextAttributes::TypingWhenEmpty);

// The same with attributed text, which keeps its own attributes.
bool replaceCharacters(TextHost& host, platform::Range range, const AttributedString& text);

// Asks the view first and changes nothing when it refuses; answers whether the change was made.
bool replaceCharactersIfAccepted(TextHost& host, platform::Range range, const QString& text,
                                 NewTextAttributes attributes = NewTextAttributes::TypingWhenEmpty);

// The same over the current selection.
bool replaceSelection(TextHost& host, const QString& text,
                      NewTextAttributes attributes = NewTextAttributes::TypingWhenEmpty);

// Replaces "%@" placeholders in order with the arguments, the way the platform's string
// formats do for object arguments.
QString format(const QString& pattern, std::initializer_list<QString> arguments);

} // namespace InputEditing
