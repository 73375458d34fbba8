#pragma once
// The live word and character counts of a document's text, kept without recounting the whole
// text on each keystroke: before a replacement the words of the stretch around it are taken
// off, after it the words of the same stretch in the new text are added. Every update posts
// "QuilloTextCountersDidUpdate" with the counted text as object; receivers match that object
// by identity (it is the document's TextStorage), so two documents with equal text never
// share counts.

#include "editor/text/WordBreaker.h"
#include "platform/Range.h"

#include <QString>

#include <memory>
#include <optional>

class AttributedString;

namespace platform {
class Progress;
}

inline const QString QuilloTextCountersDidUpdateNotification = QStringLiteral("QuilloTextCountersDidUpdate");

class TextCounters {
public:
    TextCounters();
    ~TextCounters();

    // The text being counted: the document's storage.
    const AttributedString* attributedString() const { return m_text; }
    void setAttributedString(const AttributedString* text) { m_text = text; }

    qint64 wordCount() const { return m_wordCount; }
    qint64 characterCount() const { return m_characterCount; }
    bool isReady() const { return m_ready; }
    void setIsReady(bool ready) { m_ready = ready; }
    // The stretch, in the coordinates after the pending replacement, whose words were taken
    // off and are added back after it.
    platform::Range changedRange() const { return m_changedRange; }

    // A full count; makes the counters ready and posts the update.
    void updateCounters();
    // The words of a whole text, counted on any thread a stretch at a time, so that the
    // progress (which has the characters counted added to it) moves and a cancel is seen
    // between stretches; nothing when cancelled. The same count as updateCounters makes.
    static std::optional<qint64> countWords(const AttributedString& text, platform::Progress* progress);
    // Takes a full count of the counted text made elsewhere (by countWords on a worker thread):
    // ready, and the update posted.
    void takeWordCount(qint64 words);
    // The two halves of an incremental update around the replacement of `range` by
    // `replacementLength` characters.
    void willReplaceTextInRange(platform::Range range, qsizetype replacementLength);
    // Posts the update unless told not to (a replacement within an editing pass of many, whose
    // storage posts once at the pass's end).
    void didReplaceTextInRange(platform::Range range, bool notify = true);
    void notifyCountersUpdate();

    // The notification's object for a text: its address as the counted AttributedString.
    static const void* notificationObject(const AttributedString* text) { return text; }

private:
    const AttributedString* m_text = nullptr;
    qint64 m_wordCount = 0;
    qint64 m_characterCount = 0;
    platform::Range m_changedRange{platform::Range::notFound, 0};
    bool m_ready = false;
    std::unique_ptr<WordBreaker> m_breaker;
};
