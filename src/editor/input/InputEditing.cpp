/*
 * Sends every replacement through bracketedChange: clip the range, ask the view, replace in the
 * storage, move the selection, tell the view. The public variants differ only in whether a refusal
 * stops the change and whether new text takes the typing attributes; format is a separate
 * placeholder substitution.
 */
#include "editor/input/InputEditing.h"

#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"

#include <algorithm>

using platform::Range;

namespace InputEditing {

namespace {

// Clamps the location to 0..length and the length to what follows it: with 10 characters, (8, 5)
// becomes (8, 2).
Range clipped(const TextStorage& storage, Range range)
{
    const qsizetype length = storage.length();
    range.location = qBound<qsizetype>(0, range.location, length);
    range.length = qBound<qsizetype>(0, range.length, length - range.location);
    return range;
}

// Asks, replaces and tells; the replacement is made by the callable once the view has been
// asked (and, when refusals count, has agreed).
template <typename Replace>
bool bracketedChange(TextHost& host, Range range, const QString& newText, bool honourRefusal, Replace replace)
{
    const Range selection = host.selectedRange();
    const bool accepted = host.shouldChangeTextInRange(range, newText);
    if (!accepted && honourRefusal)
        return false;
    replace();
    // The selection follows the characters that changed, whatever else the pass touched.
    const qsizetype delta = newText.size() - range.length;
    // Positions at or before the start stay, those at or after the old end move by the size
    // change, those inside go to the end of the new text. Replacing (5, 3) with two characters
    // moves 10 to 9 and 6 to 7.
    auto map = [&](qsizetype position) {
        if (position <= range.location)
            return position;
        if (position >= range.end())
            return position + delta;
        return range.location + newText.size();
    };
    Range after;
    // A caret at either end of the range counts as inside, so inserting two characters at caret 5
    // leaves the caret at 7.
    if (selection.location >= range.location && selection.end() <= range.end()) {
        after = Range(range.location + newText.size(), 0);
    } else {
        const qsizetype start = map(selection.location);
        after = Range(start, std::max(start, map(selection.end())) - start);
    }
    if (host.selectedRange() != after)
        host.setSelectedRange(after);
    host.didChangeText();
    // When refusals are ignored the change is made, but the view's refusal is still returned.
    return accepted;
}

bool replaceString(TextHost& host, Range range, const QString& text, NewTextAttributes attributes,
                   bool honourRefusal)
{
    TextStorage* storage = host.textStorage();
    range = clipped(*storage, range);
    // Nothing replaced by nothing returns before the view is asked.
    if (range.length == 0 && text.isEmpty())
        return true;
    const bool typed = attributes == NewTextAttributes::Typing
                       || (attributes == NewTextAttributes::TypingWhenEmpty && storage->length() == 0);
    return bracketedChange(host, range, text, honourRefusal, [&] {
        if (typed)
            storage->replaceCharacters(range, AttributedString(text, host.typingAttributes()));
        else
            storage->replaceCharacters(range, text);
    });
}

} // namespace

bool replaceCharacters(TextHost& host, Range range, const QString& text, NewTextAttributes attributes)
{
    return replaceString(host, range, text, attributes, false);
}

bool replaceCharactersIfAccepted(TextHost& host, Range range, const QString& text, NewTextAttributes attributes)
{
    return replaceString(host, range, text, attributes, true);
}

bool replaceCharacters(TextHost& host, Range range, const AttributedString& text)
{
    TextStorage* storage = host.textStorage();
    range = clipped(*storage, range);
    if (range.length == 0 && text.isEmpty())
        return true;
    return bracketedChange(host, range, text.string(), false,
                           [&] { storage->replaceCharacters(range, text); });
}

bool replaceSelection(TextHost& host, const QString& text, NewTextAttributes attributes)
{
    return replaceCharacters(host, host.selectedRange(), text, attributes);
}

QString format(const QString& pattern, std::initializer_list<QString> arguments)
{
    QString result;
    auto argument = arguments.begin();
    qsizetype from = 0;
    for (;;) {
        // Each placeholder takes the next argument; once they run out the rest is copied as is,
        // and extra arguments are dropped: the argument 3 over "%@ of %@" gives "3 of %@".
        const qsizetype at = pattern.indexOf(QLatin1String("%@"), from);
        if (at < 0 || argument == arguments.end()) {
            result += pattern.mid(from);
            return result;
        }
        result += pattern.mid(from, at - from);
        result += *argument++;
        from = at + 2;
    }
}

} // namespace InputEditing
