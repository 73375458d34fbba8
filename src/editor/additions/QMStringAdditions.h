#pragma once
// Small string operations the editor shares: line ranges around a range, the head and body
// cut out of an HTML page, and an MD5 fingerprint. Ranges are UTF-16 offsets; none of these
// keeps state, so they may run on any thread.

#include "platform/Range.h"

#include <QString>

#include <optional>

namespace QMStringAdditions {

// True for the characters that end a line: "\n", "\r" (alone or before "\n"), U+0085, U+2028
// and U+2029.
bool isLineTerminator(QChar c);

// The whole lines that the range touches, each with its terminator ("\r\n" counts as one).
// An empty range names the line it stands in; a range past the end is taken at the end.
platform::Range lineRangeForRange(const QString& text, platform::Range range);

// The line before the lines enclosing the range, terminator included; not found at the first line.
platform::Range previousLineRangeForRange(const QString& text, platform::Range range);

// The line that encloses the index one past the end of the lines enclosing the range: the next
// line when it holds at least one character before its terminator or is the last one. An empty
// line right after the enclosing lines is passed over. Not found at the last line.
platform::Range nextLineRangeForRange(const QString& text, platform::Range range);

// The text between the first "<head>" and the first "</head>", less the one character before
// "</head>" (the line break the page writer puts there); empty when the tags touch or stand the
// wrong way round; nothing when either tag is missing.
std::optional<QString> HTMLHead(const QString& html);

// The same cut between "<body>" and "</body>", with line feeds trimmed from both ends; the whole
// text when either tag is missing.
QString HTMLBody(const QString& html);

// The MD5 digest of the UTF-8 bytes (up to the first zero byte) as 32 uppercase hex digits.
QString MD5String(const QString& text);

} // namespace QMStringAdditions
