#pragma once
// Groups the top-level blocks of a long rendered page, so that the page can leave the layout of
// groups far off screen until they come near without changing how anything looks.
//
// A group ends only before a top-level paragraph, code block or table as the engine writes them
// ("<p>", "<pre>", "<table>" with no attributes): their top margin is zero and nothing inside
// reaches through their top edge, so enclosing the blocks before and after them in separate
// containers leaves every margin where it was. Groups end only where no element is open;
// markup the scan cannot follow (a closing "div" it never saw open, which would close a group,
// a comment or raw text that does not end) ends the grouping: what follows stays in the last
// group.
//
// Each group is <div class="quillo-blocks" data-quillo-size="T C B">: T characters of text
// outside code blocks, C lines of code, B top-level blocks; the page estimates sizes from them.

#include <QString>

namespace previewblocks {

inline const QString groupClass = QStringLiteral("quillo-blocks");

// The body with its top-level blocks in groups of about `groupLength` UTF-16 units; the body
// itself when it cannot be split.
QString groupTopLevelBlocks(const QString& body, qsizetype groupLength = 4096);

} // namespace previewblocks
