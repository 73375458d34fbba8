#pragma once
// The bottom bar's counters line: the document kind, then the word and character counts of the
// whole document or of the selection ("Markdown • 12 words • 68 characters").

#include <QString>

namespace CountersText {

// The kind shown for a document format: "Rich Text" for 1, "Markdown" otherwise.
QString kindForDocumentFormat(qint64 format);
QString labelText(qint64 documentFormat, qint64 words, qint64 characters, bool selection);

} // namespace CountersText
