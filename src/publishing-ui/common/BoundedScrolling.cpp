/*
 * Sizes a scrolling view to show its content whole, up to maximumShownLines lines, plus its frame.
 */
#include "publishing-ui/common/BoundedScrolling.h"

#include <QAbstractScrollArea>

#include <algorithm>

namespace BoundedScrolling {

int height(const QAbstractScrollArea* view, qint64 contentHeight, int lineHeight)
{
    return int(std::min<qint64>(contentHeight, maximumShownLines * lineHeight)) + 2 * view->frameWidth();
}

} // namespace BoundedScrolling
