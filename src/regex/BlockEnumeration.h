#pragma once
// The core of the block forms: enumeration of matches or pieces, and replacement by block. The
// blocks run on a private clone of the compiled pattern and a private copy of the subject, so
// the shared cache stays free while they run and a block may call the facade itself.

#include "platform/Error.h"
#include "platform/Range.h"
#include "regex/RegexCache.h"
#include "regex/RegexTypes.h"

enum RXBlockEnumerationOp : int {
    RXBlockEnumerationOpEnumerate = 1,
    RXBlockEnumerationOpReplace = 2,
};

struct RXEnumerationRequest {
    int regexOp = 6;                    // 6: matches, 1: pieces between matches
    int blockOp = RXBlockEnumerationOpEnumerate;
    const char* selector = nullptr;
    const QString* regex = nullptr;
    RXRegexOptions options = 0;
    const QString* subject = nullptr;
    platform::Range range = RXWholeRange;
    platform::Error* error = nullptr;
    RXRegexEnumerationOptions enumerationOptions = 0;
    const RXEnumerationBlock* enumerationBlock = nullptr;
    const RXReplacementBlock* replacementBlock = nullptr;
    QString* replaced = nullptr;        // replacement: the text of the range with the matches replaced
    qint64* replacedCount = nullptr;
    platform::Range* searchedRange = nullptr;   // the range searched, its length resolved
};

// A private compiled pattern and subject copy for one enumeration.
class RXBlockEnumerationHelper {
public:
    // Clones the cached pattern under the cache lock; on failure isReady() is false and the
    // failure says why.
    RXBlockEnumerationHelper(const QString& regex, RXRegexOptions options, const QString& subject,
                             platform::Range range, RXPendingFailure& failure);
    ~RXBlockEnumerationHelper();
    RXBlockEnumerationHelper(const RXBlockEnumerationHelper&) = delete;
    RXBlockEnumerationHelper& operator=(const RXBlockEnumerationHelper&) = delete;

    bool isReady() const { return m_entry.setToUniChar != nullptr; }
    RXCachedRegex& entry() { return m_entry; }
    const QString& subject() const { return m_subject; }

private:
    RXCachedRegex m_entry;
    QString m_subject;
};

// Runs the block for every match (or piece). True when the enumeration completed; false when the
// pattern does not compile (with *error filled when given). Argument faults and ICU failures
// raise RXException.
bool rx_performEnumerationUsingBlock(const RXEnumerationRequest& request);
