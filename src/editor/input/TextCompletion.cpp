/*
 * Decides what typing an opening or closing token inserts: completeInput returns the text to put
 * over the selection and where the caret goes, and records each pair it inserts without a
 * selection in a newest-first history. Each node remembers the text length just after its
 * insertion, so updateCompletionRangesWithTextStorage can grow or shrink the pair by any later
 * change in length. didChangeSelectedRange forgets the pairs the caret has left, except on the one
 * selection change that follows an insertion, which m_justInserted marks.
 * completionRangeForProposedRange turns a backward delete in the newest empty pair into removing
 * both of its tokens.
 */
#include "editor/input/TextCompletion.h"

#include "editor/text/AttributedString.h"

using platform::Range;

// The table is searched in order, so the first pair listed for a token wins; the two quotes open
// and close with the same token.
TextCompletion::TextCompletion()
    : m_completionTokens{{QStringLiteral("("), QStringLiteral(")")},
                         {QStringLiteral("["), QStringLiteral("]")},
                         {QStringLiteral("{"), QStringLiteral("}")},
                         {QStringLiteral("<"), QStringLiteral(">")},
                         {QStringLiteral("\""), QStringLiteral("\"")},
                         {QStringLiteral("'"), QStringLiteral("'")}}
{
}

std::optional<QString> TextCompletion::closingTokenFor(const QString& opening) const
{
    // Returns the first matching pair's closing token; nullopt for any string that opens no pair,
    // closing tokens such as ")" included.
    for (const auto& [start, end] : m_completionTokens) {
        if (start == opening)
            return end;
    }
    return std::nullopt;
}

bool TextCompletion::isClosingToken(const QString& token) const
{
    for (const auto& pair : m_completionTokens) {
        if (pair.second == token)
            return true;
    }
    return false;
}

std::optional<QString> TextCompletion::completeInput(const QString& input, const AttributedString& text,
                                                     Range selectedRange, Range* insertionPoint)
{
    const qsizetype p = selectedRange.location;
    const qsizetype n = selectedRange.length;
    const qsizetype length = text.length();
    Range caret(Range::notFound, 0);
    // Every return goes through answer, so insertionPoint is written on each path; it keeps the
    // not-found location except when the caret steps over a closing token or lands inside a new
    // pair.
    auto answer = [&](std::optional<QString> result) {
        if (insertionPoint)
            *insertionPoint = caret;
        return result;
    };

    // Without a selection the setting decides; a selection is wrapped whatever it says.
    if (n == 0 && !m_smartPairs)
        return answer(std::nullopt);
    const std::optional<QString> closing = closingTokenFor(input);
    // A quote is both an opening and a closing token, so both flags can hold at once.
    const bool closes = isClosingToken(input);
    if (!closing && !closes)
        return answer(std::nullopt);
    if (closes) {
        // Example: "(" typed at 5 records a pair at (5, 2); with the caret at 6, typing ")" finds
        // that pair ending at 7, and the caret moves to 7 while an empty string is inserted.
        if (hasEndToken(input, p)) {
            // A selection starting at the pending closing token is typed over like any other:
            // stepping over it would delete the selection and drop the typed character.
            if (n > 0)
                return answer(std::nullopt);
            // Step over the closing token that the pair put there.
            caret = Range(p + 1, 0);
            return answer(QString());
        }
        // A pure closing token has no closing partner, so nothing is inserted for it; a quote,
        // which closes itself, goes on to be paired.
        if (closing != input)
            return answer(std::nullopt);
    }
    // No pair right before a letter or digit: the opening token then starts a word that is already
    // there.
    if (n == 0 && p < length && text.characterAt(p).isLetterOrNumber())
        return answer(std::nullopt);
    // A quote pairs only at the start of a word.
    if ((*closing == QLatin1String("\"") || *closing == QLatin1String("'")) && n == 0 && p > 0
        && !text.characterAt(p - 1).isSpace())
        return answer(std::nullopt);

    QString result;
    // A selection is wrapped without a history node, and the caret is left to the caller.
    if (n > 0) {
        result = input + text.substring(selectedRange) + *closing;
    } else {
        result = input + *closing;
        // The caret goes between the two tokens.
        caret = Range(p + input.size(), 0);
        QString start = input;
        // The opening token is looked up from the closing one; for the table's pairs it is the
        // token typed.
        for (const auto& pair : m_completionTokens) {
            if (pair.second == *closing) {
                start = pair.first;
                break;
            }
        }
        // The node's range covers both tokens, and its storage length is the text length once the
        // result is in: typing "[" at 5 in a 10-character text records (5, 2) and 12.
        addCompletionHistoryItem(start, *closing, Range(p, result.size()), length + result.size());
    }
    // Set in both cases, so the selection change that this insertion causes does not drop the
    // newest pair.
    m_justInserted = true;
    return answer(result);
}

void TextCompletion::addCompletionHistoryItem(const QString& start, const QString& end, Range range,
                                              qsizetype storageLength)
{
    TextCompletionNode node;
    node.setRange(range);
    node.setStorageLength(storageLength);
    node.setStartToken(start);
    node.setEndToken(end);
    // Prepended, keeping the history newest first.
    m_completionHistory.prepend(node);
}

bool TextCompletion::hasEndToken(const QString& token, qsizetype location) const
{
    for (const TextCompletionNode& node : m_completionHistory) {
        // Only the newest node ending just after location counts: its end token decides, and older
        // nodes ending there are not looked at.
        if (node.range().end() == location + 1)
            return node.endToken() == token;
    }
    return false;
}

bool TextCompletion::hasCompletionInRange(Range range) const
{
    for (const TextCompletionNode& node : m_completionHistory) {
        // True when some node's opening token sits just before range.location, where the caret
        // stands in an empty pair.
        if (node.range().location + 1 == range.location)
            return true;
    }
    return false;
}

Range TextCompletion::completionRangeForProposedRange(Range range, const AttributedString& text)
{
    const Range none(Range::notFound, 0);
    const qsizetype p = range.location;
    // Only a caret with no selection, just after some pair's opening token, can delete a pair.
    if (p <= 0 || range.length != 0 || !hasCompletionInRange(Range(p, 0)) || m_completionHistory.isEmpty())
        return none;
    if (p >= text.length())
        return none;
    const TextCompletionNode newest = m_completionHistory.first();
    // The character at the caret must be the first character of the newest pair's end token; only
    // then is that node removed.
    if (newest.endToken().isEmpty() || text.characterAt(p) != newest.endToken().at(0))
        return none;
    m_completionHistory.removeFirst();
    const qsizetype startLength = newest.startToken().size();
    // Example: a "(" pair at 5 with the caret at 6 gives (5, 2), both tokens.
    return Range(p - startLength, startLength + newest.endToken().size());
}

// Example: a pair recorded with length 2 and storage length 12 becomes 5 long once the text holds
// 15 characters, wherever those 3 characters went.
void TextCompletion::updateCompletionRangesWithTextStorage(const AttributedString& text)
{
    // Every change of length is taken to have happened inside the pairs.
    for (TextCompletionNode& node : m_completionHistory)
        node.setLength(text.length() - node.storageLength());
}

void TextCompletion::didChangeSelectedRange(Range range, const AttributedString& text)
{
    if (m_completionHistory.isEmpty())
        return;
    updateCompletionRangesWithTextStorage(text);
    // The selection change that follows an insertion is skipped once, and the flag cleared.
    if (m_justInserted) {
        m_justInserted = false;
        return;
    }
    const qsizetype p = range.location;
    QList<qsizetype> gone;
    // Nodes are checked newest first: one whose opening token starts at the caret, or that ends at
    // or before it, is forgotten; the first node holding the caret, or lying after it, stops the
    // scan, so every older pair stays.
    for (qsizetype i = 0; i < m_completionHistory.size(); ++i) {
        const Range node = m_completionHistory.at(i).range();
        if (node.location == p || node.end() <= p) {
            gone.append(i);
            continue;
        }
        break;  // the caret is before the pair or inside it
    }
    // The collected indices increase, so removing from the last keeps the others pointing at the
    // same nodes.
    for (qsizetype i = gone.size() - 1; i >= 0; --i)
        m_completionHistory.removeAt(gone.at(i));
}
