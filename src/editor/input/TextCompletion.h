#pragma once
// Smart pairs: typing an opening bracket or quote inserts its closing partner too, a selection
// is wrapped in the pair, a closing token that was inserted this way is typed over, and an
// empty pair goes with one backward delete. TextCompletion keeps the pair table and the pairs
// it inserted that are still open, newest first.

#include "platform/Range.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class AttributedString;

// One inserted pair: its range covers the two tokens and whatever has been typed between them.
class TextCompletionNode {
public:
    platform::Range range() const { return m_range; }
    // Also records the new length as the one the node grows and shrinks from.
    void setRange(platform::Range range)
    {
        m_range = range;
        m_initialRangeLength = range.length;
    }
    // The range's length becomes the initial length plus the delta.
    void setLength(qsizetype delta) { m_range.length = m_initialRangeLength + delta; }
    qsizetype initialRangeLength() const { return m_initialRangeLength; }
    qsizetype storageLength() const { return m_storageLength; }
    void setStorageLength(qsizetype length) { m_storageLength = length; }
    QString startToken() const { return m_startToken; }
    void setStartToken(const QString& token) { m_startToken = token; }
    QString endToken() const { return m_endToken; }
    void setEndToken(const QString& token) { m_endToken = token; }

private:
    platform::Range m_range{0, 0};
    qsizetype m_initialRangeLength = 0;
    qsizetype m_storageLength = 0;
    QString m_startToken;
    QString m_endToken;
};

class TextCompletion {
public:
    using TokenTable = QList<QPair<QString, QString>>;  // opening token, closing token

    TextCompletion();

    // The text to put over the selected range for the typed string, or nothing when smart
    // pairs do not apply. insertionPoint receives where the caret goes afterwards, or a range
    // at the not-found location when the caller leaves the caret alone.
    std::optional<QString> completeInput(const QString& input, const AttributedString& text,
                                         platform::Range selectedRange, platform::Range* insertionPoint);
    // The range a backward delete should remove instead of one character (an empty pair
    // around the caret), or a range at the not-found location.
    platform::Range completionRangeForProposedRange(platform::Range range, const AttributedString& text);
    // Keeps the pending pairs in step with the text and forgets those the caret has left.
    void didChangeSelectedRange(platform::Range range, const AttributedString& text);

    void updateCompletionRangesWithTextStorage(const AttributedString& text);
    bool hasCompletionInRange(platform::Range range) const;
    bool hasEndToken(const QString& token, qsizetype location) const;
    void addCompletionHistoryItem(const QString& start, const QString& end, platform::Range range,
                                  qsizetype storageLength);

    bool smartPairs() const { return m_smartPairs; }
    void setSmartPairs(bool on) { m_smartPairs = on; }
    const TokenTable& completionTokens() const { return m_completionTokens; }
    void setCompletionTokens(const TokenTable& tokens) { m_completionTokens = tokens; }
    const QList<TextCompletionNode>& completionHistory() const { return m_completionHistory; }
    void setCompletionHistory(const QList<TextCompletionNode>& history) { m_completionHistory = history; }
    bool justInserted() const { return m_justInserted; }

private:
    std::optional<QString> closingTokenFor(const QString& opening) const;
    bool isClosingToken(const QString& token) const;

    bool m_justInserted = false;
    TokenTable m_completionTokens;
    QList<TextCompletionNode> m_completionHistory;
    bool m_smartPairs = true;
};
