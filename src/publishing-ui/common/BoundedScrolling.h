#pragma once
// What a question or a message holds may run to any length (thousands of file names, a server's
// whole page): it stands in a view that shows a few lines and scrolls the rest, so the buttons
// under it stay on the screen however long it is.

#include <QtGlobal>

class QAbstractScrollArea;

namespace BoundedScrolling {

// Lines on show at most; the rest is a scroll away.
inline constexpr int maximumShownLines = 10;

// The height of the view that shows its content (contentHeight pixels) whole, or, when that is
// more than maximumShownLines lines of lineHeight, that many lines.
int height(const QAbstractScrollArea* view, qint64 contentHeight, int lineHeight);

} // namespace BoundedScrolling
